#pragma once
// Reads the text description of a sample glossary (see samples/de-en.txt)
// into a fixture description for the compiled-glossary fixture writer,
// hashed with the search's folding.

#include "engine/glossary/testing/tvd_fixture_writer.h"

#include <istream>
#include <string>

// False with a message naming the line when the description is malformed.
bool ReadSampleDescription(std::istream& in, STVDFixture& fixture, std::string& error);

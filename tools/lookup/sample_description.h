#pragma once
// Reads the text description of a sample glossary (see samples/de-en.txt)
// into a fixture description for the compiled-glossary fixture writer,
// hashed with the search's folding.

#include "engine/glossary/testing/tvd_fixture_writer.h"

#include <istream>
#include <string>

// False with a message naming the line when the description is malformed.
// The conjugation texts a description names (conj-rules, conj-titles) are
// read from folder unless their paths are absolute.
bool ReadSampleDescription(std::istream& in, STVDFixture& fixture, std::string& error,
                           const std::string& folder = ".");

// The folder of a description's path ("." for a bare name or "-").
std::string SampleDescriptionFolder(const std::string& path);

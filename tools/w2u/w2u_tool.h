#pragma once
// tvo-w2u: builds the words-to-glossary index over a folder of compiled
// glossaries, tells whether it is fresh, and lists the glossaries of the
// folder that hold the word clicked in a text, ordered for a client.

#include <ostream>

// The phonetic data and its key default to the files of the build or
// installation (tools/common/data_paths.h); engine failures are printed
// with the message the engine reported.
// Exit status: 0 done, 1 failed, 2 bad usage, 3 find found no glossary.
// argv as main receives it.
int RunW2UTool(int argc, char** argv, std::ostream& out, std::ostream& err);

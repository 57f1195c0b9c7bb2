#pragma once

// A segmentation for tests of the pipeline: it gives the grouped characters
// scripted codes instead of recognizing them, answering at once.
//
// Script text "ORIENTATION:CODES" (or "fail" to refuse the line): every
// character node in list order takes the next code of CODES; '~' leaves a
// node without candidates, ' ' inserts a space node, and "{HHHH}" (four hex
// digits) is one code as a kernel gives it, a two-byte code with its lead
// byte low. A letter gets its other case as second candidate. Nodes past the end of CODES get no
// candidates. Lines of Latin character sets (0x0600 and up) are marked as
// Latin lines, others as CJK lines. The shared build reads the script from
// TVO_TEST_GLYPHCUT when no script was set.

#include <string>

namespace testglyphcut {

void SetScript(const std::string& script);
// How many times TestSegment ran since the last SetScript.
int Calls();

}  // namespace testglyphcut

#pragma once
// tvo-lookup --line: translates the word clicked in a line through one
// glossary (and a second one for cross translations) and prints the result
// XML, or a readable form of the result.

#include <ostream>
#include <string>

class CGlossarySearch;

struct SLineLookupOptions {
  std::string line;
  int click = 0;
  bool whole = false;
  bool summary = false;
  bool text = false;
  // Empty: no cross translations.
  std::string crossGlossary;
};

// Exit status as the tool's: 0 with something found, 3 (kExitNotFound)
// when nothing was, 1 when the cross glossary cannot be used or the lookup
// fails.
int RunLineLookup(CGlossarySearch& search, const SLineLookupOptions& options, std::ostream& out, std::ostream& err);

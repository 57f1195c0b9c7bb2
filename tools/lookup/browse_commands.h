#pragma once
// The walking modes of tvo-lookup: auto-complete, initial letters, words
// pages as page XML, browsing in definition order, context analysis, parts
// of speech, embedded and property files, and the dump of every definition.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

class CGlossarySearch;
class IBSTransContext;

struct SBrowseRequest {
  // The mode's option name without its dashes ("complete", "page" ...).
  std::string mode;
  // The mode's arguments, the ones that follow the glossary.
  std::vector<std::string> values;
  int64_t max = 20;
  int64_t count = 5;
  bool whole = false;
};

// The modes, each with the names of its arguments ("" for none) and what it
// does, for the parser and the help.
struct SBrowseMode {
  const char* name;
  const char* arguments;
  const char* help;
};
const std::vector<SBrowseMode>& BrowseModes();

// What is wrong with the mode's arguments (their count, a number), or ""
// when they are good; checked before the glossary is opened.
std::string CheckBrowseRequest(const SBrowseRequest& request);

// Runs a checked request on an attached search. Exit status as the tool's:
// 0 done, 1 failure (a file not written, the glossary damaged), 3 nothing
// found.
int RunBrowseMode(const SBrowseRequest& request, CGlossarySearch& search, IBSTransContext& context,
                  std::ostream& out, std::ostream& err);

#pragma once
// The walking modes of tvo-lookup: auto-complete, initial letters, words
// pages as page XML, browsing in definition order, context analysis, parts
// of speech, embedded and property files, and the dump of every definition.

#include <ostream>
#include <string>
#include <vector>

// True when the arguments ask for one of the walking modes.
bool IsBrowseInvocation(const std::vector<std::string>& arguments);
// Exit status as the lookup tool's: 0 done, 1 usage error, 2 glossary
// unusable or the operation failed.
int RunBrowseTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

#pragma once
// tvo-lookup: looks words up in a compiled glossary and prints the terms
// found with their definitions.

#include <ostream>
#include <string>
#include <vector>

// Exit status: 0 after the lookups (misses included), 1 for a usage error
// or an unreadable word list, 2 when the glossary cannot be used.
int RunLookupTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

#pragma once
// The checks of what other programs send over the session bus, before any
// of it reaches a lookup or an installation: Open's text and index, and
// OpenFiles' paths. Any program of the session can call, so nothing here
// trusts the caller.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace talvero {

// Nothing when Open may look the text up; else the error answered: text
// longer than the limit or not UTF-8, or an index outside -1..length
// (length in code points).
std::optional<std::string> CheckOpenRequest(const std::string& text, int32_t index);

// Nothing when every path is absolute and names a regular file (links
// followed); else the error answered, naming the first path refused. An
// empty list is refused too.
std::optional<std::string> CheckOpenFilesRequest(const std::vector<std::string>& paths);

}  // namespace talvero

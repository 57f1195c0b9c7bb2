#pragma once
// Wide paths to the UTF-8 bytes the system calls take. A path that has no
// exact UTF-8 form (a surrogate, a value beyond U+10FFFF) is refused rather
// than turned into a different path.

#include <string>

bool WidePathToUtf8(const wchar_t* path, std::string& out);

#pragma once

// The public stamp key of the tools' --stamp-key / --key options: a file
// holding the key as hexadecimal text (the output of tvo-stamp public-key),
// with or without a line end.

#include <string>

namespace ToolArgs {

// Makes the key in path the stamp key. False with "path: cause" in error
// when the file cannot be read or holds no public key; the key is then
// unchanged.
bool UseStampKeyFile(const std::string& path, std::string& error);

// For tools that check the phonetic data: the key file given, or else
// stamp_key.txt of the data places (data_paths.h), or else the built-in
// project key. used receives the file read, "" for the built-in key.
bool UseStampKeyOrDefault(const std::string& given, std::string& used, std::string& error);

// The path of a data file: given when not empty, else the first place that
// holds name; false with the places tried in error when there is none.
bool ResolveDataFile(const std::string& given, const std::string& name, std::string& path, std::string& error);

}  // namespace ToolArgs

#pragma once
// The key that signs the user's own glossary source files when no pass
// phrase is given: a random pass phrase made on first use and kept in the
// user's data folder ($XDG_DATA_HOME/talvero, else ~/.local/share/talvero),
// readable by the user alone. Files of versions 1 and 2 carry the public
// key that checks them, so the compiler accepts what it signs; the key is
// the user's own and is never shipped.

#include <string>

namespace TVGWriter {

inline constexpr char kLocalKeyFolderName[] = "talvero";
inline constexpr char kLocalKeyFileName[] = "glossary-signing-key";

// The key file's path; empty when neither XDG_DATA_HOME nor HOME is set.
std::string LocalSigningKeyPath();

// The pass phrase of the key file, made (folders with mode 0700, the file
// with 0600, written atomically) when there is none; `made` tells which.
// Fails with the path and the reason, also for a key file that others may
// read.
bool LocalSigningPassPhrase(std::string& pass_phrase, std::string& path, bool& made, std::string& error);

// The pass phrase a tool signs its output with: the pass file's or the
// environment variable's when either is given, else the user's own key;
// a key made by this call is named on standard output.
bool ToolSigningPassPhrase(const std::string& pass_file, std::string& pass_phrase, std::string& error);

}  // namespace TVGWriter

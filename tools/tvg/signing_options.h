#pragma once
// The signing options every converter into glossary source files shares:
// --format-version and --pass-file, and the private-key record they lead to
// (the pass phrase of the file or of the environment, else the user's own
// key, made on first use).

#include "tools/common/args.h"

#include <cstdint>
#include <optional>
#include <string>

namespace TVGWriter {

// Wipes a key record (or pass phrase) when it goes out of scope, whatever
// way the tool returns.
struct SWipeOnExit {
  std::string& text;
  ~SWipeOnExit();
};

class CSigningOptions {
 public:
  // Declares --format-version N and --pass-file FILE.
  void Declare(ToolArgs::CParser& args);
  // After parsing: the private-key record in *key_record, or the tool's
  // exit status (a usage error for a version-0 file without a pass phrase,
  // a failure naming the file that could not be read). Says so on standard
  // output when the user's own key was made.
  std::optional<int> Resolve(const ToolArgs::CParser& args, const char* program, std::string& key_record) const;
  int Version() const { return static_cast<int>(version_); }

 private:
  int64_t version_ = 1;
  std::string pass_file_;
};

}  // namespace TVGWriter

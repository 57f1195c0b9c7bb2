/*
 * Reads the public key from a file and makes it the one in force, and settles which key or data
 * file a tool uses: the one given, else one found in the data places.
 */
#include "tools/common/stamp_key_file.h"

#include "engine/services/signature/stamp_key_setting.h"
#include "tools/common/args.h"
#include "tools/common/data_paths.h"

namespace ToolArgs {

bool UseStampKeyFile(const std::string& path, std::string& error) {
  std::string text;
  if (!ReadInput(path, text, error)) return false;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
    text.pop_back();
  if (text.empty() || !TVO::SetStampPublicKey(text)) {
    error = path + ": does not hold a public key";
    return false;
  }
  return true;
}

bool UseStampKeyOrDefault(const std::string& given, std::string& used, std::string& error) {
  used = given.empty() ? FindToolData(kStampKeyName) : given;
  // With no key file found, used is empty and the key in force stays as it is.
  return used.empty() || UseStampKeyFile(used, error);
}

bool ResolveDataFile(const std::string& given, const std::string& name, std::string& path, std::string& error) {
  std::vector<std::string> tried;
  // given and path may be the same string, as in RunCompileTool: given is not read after this
  // assignment.
  path = given.empty() ? FindToolData(name, &tried) : given;
  if (path.empty()) {
    error = MissingDataText(name, tried);
    return false;
  }
  return CheckDataFile(path, error);
}

}  // namespace ToolArgs

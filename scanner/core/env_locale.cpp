/*
 * Takes the first variable that yields a name, passing over empty ones.
 */
#include "scanner/core/env_locale.h"

namespace Lumenta {

std::string LocaleNameFromEnvironment(const std::function<const char*(const char*)>& getenv) {
  std::string code;
  if (const char* language = getenv("LANGUAGE"); language && *language) {
    code = language;
    // "de:en" gives "de"; ":en" gives an empty code, so the loop below goes on looking.
    code = code.substr(0, code.find(':'));
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (!code.empty()) break;
    if (const char* value = getenv(name); value && *value) code = value;
  }
  return code;
}

}  // namespace Lumenta

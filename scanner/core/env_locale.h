#pragma once

// The locale name the environment gives the user's messages: the first
// entry of LANGUAGE, else LC_ALL, LC_MESSAGES or LANG, the first set and
// not empty. The scanner application and the setup launcher both read
// the user's language from it.

#include <functional>
#include <string>

namespace Lumenta {

std::string LocaleNameFromEnvironment(const std::function<const char*(const char*)>& getenv);

}  // namespace Lumenta

#include "app/core/languages.h"

#include "app/core/app_log.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace talvero {
namespace {

using platform::CPlistValue;

// "fr_FR.UTF-8@euro" → "fr"; empty for "C" and "POSIX".
std::string LanguageOfLocale(std::string locale) {
  const size_t end = locale.find_first_of("_.@-");
  if (end != std::string::npos) locale.resize(end);
  if (locale == "C" || locale == "POSIX") return "";
  for (char& c : locale) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return locale;
}

}  // namespace

std::vector<std::string> InputLanguages() {
  std::vector<std::string> codes;
  auto add = [&codes](const std::string& code) {
    if (!code.empty() && std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
  };
  if (const char* list = std::getenv("LANGUAGE")) {
    std::string text = list;
    size_t start = 0;
    for (size_t at = text.find(':'); ; at = text.find(':', start)) {
      add(LanguageOfLocale(text.substr(start, at == std::string::npos ? std::string::npos : at - start)));
      if (at == std::string::npos) break;
      start = at + 1;
    }
  }
  if (codes.empty()) {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      if (const char* value = std::getenv(name); value != nullptr && *value != 0) {
        add(LanguageOfLocale(value));
        break;
      }
    }
  }
  return codes;
}

std::string NativeLanguageName(const std::string& code) {
  const icu::Locale locale(code.c_str());
  icu::UnicodeString name;
  locale.getDisplayLanguage(locale, name);
  std::string out;
  name.toUTF8String(out);
  return out.empty() ? code : out;
}

bool RestoreDefaultLanguages(const IResources& resources, platform::IDefaults& defaults,
                             const std::vector<std::string>& inputLanguages) {
  std::string text, error;
  CPlistValue list;
  if (!resources.Text("Languages", "plist", text) || !platform::ParsePlist(text, list, error) || !list.IsDict()) {
    AppLog("The resource Languages.plist is missing or does not parse" + (error.empty() ? "" : ": " + error));
    return false;
  }
  struct SLanguage {
    int64_t position;
    std::string name;
    CPlistValue entry;
  };
  std::vector<SLanguage> languages;
  for (const auto& [code, value] : list.Entries()) {
    const auto found = std::find(inputLanguages.begin(), inputLanguages.end(), code);
    const bool input = found != inputLanguages.end();
    SLanguage language{input ? found - inputLanguages.begin() : INT32_MAX, NativeLanguageName(code),
                       CPlistValue::Dict()};
    language.entry.Set(kLanguageCode, CPlistValue::String(code));
    language.entry.Set(kLanguageName, CPlistValue::String(language.name));
    language.entry.Set(kLanguageValue, CPlistValue::Integer(value.IntegerValue()));
    language.entry.Set(kLanguageOn, CPlistValue::Boolean(input));
    languages.push_back(std::move(language));
  }
  std::stable_sort(languages.begin(), languages.end(), [](const SLanguage& a, const SLanguage& b) {
    if (a.position != b.position) return a.position < b.position;
    return a.name < b.name;
  });
  CPlistValue array = CPlistValue::Array();
  for (SLanguage& language : languages) array.Items().push_back(std::move(language.entry));
  defaults.Set(kLanguagesKey, std::move(array));
  return true;
}

}  // namespace talvero

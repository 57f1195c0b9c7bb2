/*
 * Finds out which languages the user types in and builds the default of the "Languages" setting
 * around them. InputLanguages gathers codes from the environment, the keyboard file and xkb's
 * rules. RestoreDefaultLanguages takes such a list, joins it with the bundle's language list,
 * names each language through NativeLanguageName and stores the sorted result. The only state kept
 * between calls is the parsed rules document in LayoutLanguage.
 */
#include "app/core/languages.h"

#include "app/core/app_log.h"
#include "app/core/lookup_text.h"
#include "engine/foundation/languages/language_tables.h"
#include "platform/files/file_environment.h"
#include "platform/xml/xml_document.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

namespace talvero {
namespace {

using platform::CPlistValue;

// "fr_FR.UTF-8@euro" → "fr"; empty for "C" and "POSIX".
std::string LanguageOfLocale(std::string locale) {
  // The cut comes before the comparison, so "C.UTF-8" is recognised as "C" too.
  const size_t end = locale.find_first_of("_.@-");
  if (end != std::string::npos) locale.resize(end);
  if (locale == "C" || locale == "POSIX") return "";
  for (char& c : locale) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return locale;
}

// False when the file cannot be opened or grows past kXmlMaxBytes. In the second case text already
// holds a part of it, so callers use text only after true.
bool ReadSmallFile(const std::string& path, std::string& text) {
  std::unique_ptr<IFile> file = FileEnvironment().Open(path, "r", 0);
  if (!file) return false;
  text.clear();
  char buffer[16384];
  for (int64_t got; (got = file->Read(buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<size_t>(got));
    if (text.size() > platform::kXmlMaxBytes) return false;
  }
  return true;
}

// Empty pieces are dropped: "us, fr," gives "us" and "fr".
std::vector<std::string> SplitLayouts(const std::string& list) {
  std::vector<std::string> layouts;
  size_t start = 0;
  for (;;) {
    const size_t end = list.find(',', start);
    std::string layout = TrimBlanksAndLineEnds(list.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (!layout.empty()) layouts.push_back(layout);
    if (end == std::string::npos) return layouts;
    start = end + 1;
  }
}

// XKB_DEFAULT_LAYOUT, else XKBLAYOUT of the keyboard file.
std::vector<std::string> ConfiguredLayouts(const std::string& keyboardFile) {
  // An empty variable counts as unset and leaves the choice to the keyboard file.
  if (const char* set = std::getenv("XKB_DEFAULT_LAYOUT"); set != nullptr && *set != 0) return SplitLayouts(set);
  std::string text;
  if (!ReadSmallFile(keyboardFile, text)) return {};
  for (size_t at = text.find("XKBLAYOUT="); at != std::string::npos; at = text.find("XKBLAYOUT=", at + 1)) {
    // Only a match at the start of a line counts, which passes over "#XKBLAYOUT=" in a comment.
    if (at > 0 && text[at - 1] != '\n') continue;
    // 10 is the length of "XKBLAYOUT=". For the line XKBLAYOUT="us,fr" at position 0 the line end
    // is at 17, so 7 characters are taken and lose their quotes. Without a line end the count is
    // huge and substr stops at the end of the text.
    std::string value = text.substr(at + 10, text.find('\n', at) - at - 10);
    value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
    return SplitLayouts(value);
  }
  return {};
}

// The layout's first language in xkb's rules, as the engine's short code;
// empty when the rules do not say.
std::string LayoutLanguage(const std::string& rulesFile, const std::string& layout) {
  static std::string cachedPath;
  static std::unique_ptr<platform::CXmlDocument> rules;
  // The path is remembered even when reading or parsing fails, so a missing file is not tried
  // again for each layout. A file that changes under the same path is not read again either.
  if (cachedPath != rulesFile) {
    cachedPath = rulesFile;
    std::string text, error;
    rules = ReadSmallFile(rulesFile, text) ? platform::CXmlDocument::Parse(text, error) : nullptr;
  }
  if (!rules) return "";
  for (platform::CXmlDocument::Node item : rules->Select("/xkbConfigRegistry/layoutList/layout/configItem")) {
    if (TrimBlanksAndLineEnds(platform::CXmlDocument::StringValue(rules->Last("name", item))) != layout) continue;
    const std::vector<platform::CXmlDocument::Node> languages = rules->Select("languageList/iso639Id", item);
    // The first entry with the layout's name decides; later ones are not searched.
    if (languages.empty()) return "";
    const std::string three = TrimBlanksAndLineEnds(platform::CXmlDocument::StringValue(languages.front()));
    for (int i = 0; i < TargetLanguage::kCount; ++i) {
      const SLanguageInfo& info = TargetLanguage::Info[i];
      // Table entries without a three-letter code are passed over, since comparing a string with a
      // null pointer is undefined.
      if (info.threeLetterCode != nullptr && three == info.threeLetterCode) {
        std::string code;
        for (const wchar_t* p = info.shortCode; p != nullptr && *p != 0; ++p) code += static_cast<char>(*p);
        return code;
      }
    }
    return "";
  }
  return "";
}

}  // namespace

std::vector<std::string> InputLanguages(const SInputSources& sources) {
  std::vector<std::string> codes;
  // Keeps the first place of each code and ignores empty ones, so two layouts of one language give
  // one entry.
  auto add = [&codes](const std::string& code) {
    if (!code.empty() && std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
  };
  for (const std::string& layout : ConfiguredLayouts(sources.keyboardFile)) add(LayoutLanguage(sources.rulesFile, layout));
  // The sources are not mixed: one language found through the layouts is enough to ignore the
  // locale variables.
  if (!codes.empty()) return codes;
  if (const char* list = std::getenv("LANGUAGE")) {
    std::string text = list;
    size_t start = 0;
    // Takes the pieces between colons, the last one ending at the end of the text: "fr_FR:en:fr"
    // gives "fr" and "en".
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
        // The first variable that is set decides even when it yields no language: LC_ALL=C hides
        // LANG=fr_FR.UTF-8 and the list stays empty.
        break;
      }
    }
  }
  return codes;
}

std::string NativeLanguageName(const std::string& code) {
  const icu::Locale locale(code.c_str());
  icu::UnicodeString name;
  // The locale is passed both as the language to name and as the one to name it in.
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
    // Returns before anything is stored, so the setting stays as it was.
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
    // The position is the index among the input languages, or INT32_MAX to sort after all of them.
    // With "fr" and "en" as input, "fr" gets 0, "en" 1 and "de" INT32_MAX. An input language
    // missing from the bundle's list gets no entry.
    SLanguage language{input ? found - inputLanguages.begin() : INT32_MAX, NativeLanguageName(code),
                       CPlistValue::Dict()};
    language.entry.Set(kLanguageCode, CPlistValue::String(code));
    language.entry.Set(kLanguageName, CPlistValue::String(language.name));
    language.entry.Set(kLanguageValue, CPlistValue::Integer(value.IntegerValue()));
    language.entry.Set(kLanguageOn, CPlistValue::Boolean(input));
    languages.push_back(std::move(language));
  }
  // Names compare by their UTF-8 bytes, so one that begins with a non-ASCII letter follows those
  // that begin with an ASCII one.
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

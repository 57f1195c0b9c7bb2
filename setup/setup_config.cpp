/*
 * Turns the text of the launcher's ini file into the values its window is built from. An
 * environment locale becomes a language tag, the tag picks a section named in [MAIN], and that
 * section yields the window's values and its control lines. Lookups go through Need, which turns
 * any failed read into an SSetupError, so callers just return false and leave the error as it was
 * filled. GetLanguageSection has to run first when the section name is not known, since
 * GetInfoAndCreateControls takes it as input.
 */
#include "setup/setup_config.h"

#include "scanner/core/env_locale.h"
#include "setup/setup_misc.h"

#include <cstdio>
#include <cstdlib>

namespace LumentaSetup {
namespace {

constexpr const char* kMainSection = "MAIN";
constexpr const char* kClickPrefix = "OnCtlClick_ID";
constexpr size_t kControlFields = 11;

SSetupError IniError(const std::string& explanation) { return {kIniErrorMessage, explanation}; }

// A value that must be there; the error names the section and key.
bool Need(ULMiniMac& ini, const std::string& path, const std::string& section, const std::string& key,
          std::string& value, SSetupError& error) {
  std::string why;
  if (ini.Read(section, key, path, value, why) != ERead::found) {
    error = IniError(why);
    return false;
  }
  // The ini reader strips only blanks and tabs around a value; this trims further, and on the
  // failure path value is left as the reader set it.
  TrimPlus(value);
  return true;
}

bool InRange(const std::string& section, const std::string& key, int32_t value, int32_t low, int32_t high,
             SSetupError& error) {
  if (value >= low && value <= high) return true;
  error = IniError("[" + section + "] " + key + ": " + std::to_string(value) + " is outside " + std::to_string(low) +
                   "-" + std::to_string(high));
  return false;
}

}  // namespace

std::vector<std::string> SplitFields(const std::string& text, const char* separators) {
  std::vector<std::string> fields;
  size_t at = 0;
  while (at < text.size()) {
    // Skipping a whole run of separators here is what drops empty fields: with " ,\t\n", "en,
    // en-GB\tfr" gives "en", "en-GB" and "fr". Text made only of separators gives an empty list.
    const size_t start = text.find_first_not_of(separators, at);
    if (start == std::string::npos) break;
    const size_t end = text.find_first_of(separators, start);
    fields.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return fields;
}

std::string LanguageTagFromLocale(const std::string& locale) {
  // Cuts the charset and the modifier first, so the comparisons below see a bare name:
  // "zh_CN.GB2312" becomes "zh_CN" and then "zh-Hans", while "de_DE@euro" becomes "de_DE" and then
  // "de".
  std::string name = locale.substr(0, locale.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return {};
  if (name == "zh_CN" || name == "zh_SG") return "zh-Hans";
  if (name == "zh_TW" || name == "zh_HK") return "zh-Hant";
  return name.substr(0, name.find_first_of("_-"));
}

bool GetNowLangStr(const GetEnvFunction& getenv, std::string& language) {
  language = LanguageTagFromLocale(Lumenta::LocaleNameFromEnvironment(getenv));
  TrimPlus(language);
  return !language.empty();
}

bool GetLanguageSection(ULMiniMac& ini, const std::string& iniPath, const std::string& language,
                        std::string& section, SSetupError& error) {
  std::string value;
  if (!Need(ini, iniPath, kMainSection, "NumberLang", value, error)) return false;
  const int32_t count = GetString2Value(value);
  // An empty language skips the loop and goes straight to DefaultSection. Entries are read only up
  // to the first match, so a missing Sname is an error only when the search reaches it.
  for (int32_t i = 1; i <= count && !language.empty(); ++i) {
    const std::string key = "Lang" + std::to_string(i);
    if (!Need(ini, iniPath, kMainSection, key + "Sname", value, error)) return false;
    for (std::string name : SplitFields(value, " ,\t\n")) {
      TrimPlus(name);
      // The match is exact and case counts, unlike section and key names in the reader.
      if (name == language) {
        if (!Need(ini, iniPath, kMainSection, key + "Section", section, error)) return false;
        return true;
      }
    }
  }
  return Need(ini, iniPath, kMainSection, "DefaultSection", section, error);
}

bool ParseAndCreateCtrl(const std::string& line, const std::string& where, std::vector<SetupControl>& controls,
                        SSetupError& error) {
  std::vector<std::string> fields = SplitFields(line, ",\n");
  for (std::string& field : fields) TrimPlus(field);
  // The kind is tested before the field count, so a line of another kind is accepted however few
  // fields it has.
  if (fields.empty() || GetString2Value(fields[0]) != 1) return true;
  if (fields.size() < kControlFields) {
    error = IniError(where + ": " + std::to_string(fields.size()) + " fields, a control needs " +
                     std::to_string(kControlFields));
    return false;
  }
  if (fields[1].compare(0, std::char_traits<char>::length(kClickPrefix), kClickPrefix) != 0) {
    error = IniError(where + ": the second field \"" + fields[1] + "\" does not start with \"" + kClickPrefix + "\"");
    return false;
  }
  // Only lines of kind 1 count towards the limit: the 256th control is still added and the 257th
  // fails.
  if (controls.size() >= kMaxControls) {
    error = IniError(where + ": more than " + std::to_string(kMaxControls) + " controls");
    return false;
  }
  SetupControl control;
  control.inUse = 1;
  control.clickId = GetString2Value(fields[1].substr(std::char_traits<char>::length(kClickPrefix)));
  // The sums below are made in 64 bits, so a large left plus width is compared with the limit
  // before it could overflow 32 bits.
  const int64_t left = GetString2Value(fields[2]);
  const int64_t top = GetString2Value(fields[3]);
  const int64_t width = GetString2Value(fields[4]);
  const int64_t height = GetString2Value(fields[5]);
  if (width < 0 || height < 0) {
    error = IniError(where + ": the control's size " + std::to_string(width) + " x " + std::to_string(height) +
                     " is negative");
    return false;
  }
  // With a side limit of 8192, left and top may go down to -8192 and the far edges up to 16384, so
  // the casts below lose nothing.
  if (left < -kMaxDialogSide || top < -kMaxDialogSide || left + width > 2 * kMaxDialogSide ||
      top + height > 2 * kMaxDialogSide) {
    error = IniError(where + ": the control lies far outside the window");
    return false;
  }
  control.left = static_cast<int32_t>(left);
  control.top = static_cast<int32_t>(top);
  control.right = static_cast<int32_t>(left + width);
  control.bottom = static_cast<int32_t>(top + height);
  // Fields 7 to 9 hold the colours and field 10 the caption; field 6 must be present but is not
  // read.
  for (int k = 0; k < 3; ++k) control.colours[k] = static_cast<uint32_t>(GetString2Value(fields[7 + k]));
  std::string why;
  if (!Hex2StringU(fields[10], control.caption, why)) {
    error = IniError(where + ": the caption: " + why);
    return false;
  }
  // A NUL unit ends the caption, as in a 0-terminated string.
  control.caption.resize(std::char_traits<char16_t>::length(control.caption.c_str()));
  // The control is added only after its last check, so a bad line leaves the list as it was.
  controls.push_back(std::move(control));
  return true;
}

bool GetInfoAndCreateControls(ULMiniMac& ini, const std::string& iniPath, const std::string& section,
                              SSetupWindowInfo& info, SSetupError& error) {
  // Clears what an earlier call left, above all the controls, which would otherwise add up. After
  // a failure info may be partly filled, so use it only when the result is true.
  info = SSetupWindowInfo();
  info.section = section;
  std::string value;
  std::string why;
  if (!Need(ini, iniPath, section, "CaptionName", value, error)) return false;
  if (!Hex2StringU(value, info.title, why)) {
    error = IniError("[" + section + "] CaptionName: " + why);
    return false;
  }
  info.title.resize(std::char_traits<char16_t>::length(info.title.c_str()));
  if (!Need(ini, iniPath, section, "DialogWidth", value, error)) return false;
  info.width = GetString2Value(value);
  if (!InRange(section, "DialogWidth", info.width, 1, kMaxDialogSide, error)) return false;
  if (!Need(ini, iniPath, section, "DialogHeight", value, error)) return false;
  info.height = GetString2Value(value);
  if (!InRange(section, "DialogHeight", info.height, 1, kMaxDialogSide, error)) return false;
  if (!Need(ini, iniPath, section, "BackgroundBmp", info.background, error)) return false;
  if (!Need(ini, iniPath, section, "ControlNo", value, error)) return false;
  const int32_t count = GetString2Value(value);
  if (!Need(ini, iniPath, section, "MacFontName", info.fontName, error)) return false;
  if (!Need(ini, iniPath, section, "MacFontSize", value, error)) return false;
  info.fontSize = GetString2Value(value);
  if (!InRange(section, "MacFontSize", info.fontSize, 1, kMaxFontSize, error)) return false;
  // Control lines are numbered from 1 without gaps: ControlNo=4 with no Ctl4 is an error. The
  // number is not the index in info.controls, because lines of another kind add nothing.
  for (int32_t n = 1; n <= count; ++n) {
    const std::string key = "Ctl" + std::to_string(n);
    if (!Need(ini, iniPath, section, key, value, error)) return false;
    if (!ParseAndCreateCtrl(value, "[" + section + "] " + key, info.controls, error)) return false;
  }
  return true;
}

}  // namespace LumentaSetup

#pragma once

// What the launcher's window is made of, read from its ini file: the
// section of the user's language, the window's title and size, the
// background picture, the caption font and the control lines.

#include "setup/setup_ini.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace LumentaSetup {

inline constexpr const char* kIniErrorMessage = "Setup.ini error";
inline constexpr const char* kReadIniErrorMessage = "Read ini Error!";
constexpr size_t kMaxControls = 256;
constexpr int32_t kMaxDialogSide = 8192;
constexpr int32_t kMaxFontSize = 512;

// What the user is told: the alert's message and its explanation.
struct SSetupError {
  std::string message;
  std::string explanation;
};

// Control states, and the pressed flag's values.
constexpr int32_t kStateNormal = 1;
constexpr int32_t kStatePressed = 2;
constexpr int32_t kStateMouseOver = 3;
constexpr int32_t kReleased = 0;
constexpr int32_t kPressedFlag = 1;
constexpr int32_t kPressedBackOver = 2;

// One text control. Rectangles are in window content coordinates (origin
// top left, y down) with every bound inclusive: right = left + width.
struct SetupControl {
  int32_t inUse = 0;
  int32_t clickId = 0;
  int32_t pressed = kReleased;
  int32_t hidden = 0;
  int32_t state = kStateNormal;
  int32_t lastDrawn = kStateNormal;
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  // 0x00BBGGRR, for the normal, mouse-over and pressed states.
  uint32_t colours[3] = {0, 0, 0};
  std::u16string caption;
  bool Contains(int32_t x, int32_t y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

struct SSetupWindowInfo {
  std::string section;
  std::u16string title;
  int32_t width = 0;
  int32_t height = 0;
  std::string background;  // the file name in the data folder
  std::string fontName;
  int32_t fontSize = 0;
  std::vector<SetupControl> controls;
};

using GetEnvFunction = std::function<const char*(const char*)>;

// A locale name (ja_JP.UTF-8, zh_TW, en_US@euro ...) as the language tag
// the ini file lists: ja_JP -> ja, zh_CN -> zh-Hans, zh_TW and zh_HK ->
// zh-Hant, otherwise the language part; empty for C and POSIX.
std::string LanguageTagFromLocale(const std::string& locale);
// The user's first language as such a tag; false when the environment
// names none.
bool GetNowLangStr(const GetEnvFunction& getenv, std::string& language);

// The section for language (empty: none), or false with the error.
bool GetLanguageSection(ULMiniMac& ini, const std::string& iniPath, const std::string& language,
                        std::string& section, SSetupError& error);
// The window's values and controls of that section, or false with the error.
bool GetInfoAndCreateControls(ULMiniMac& ini, const std::string& iniPath, const std::string& section,
                              SSetupWindowInfo& info, SSetupError& error);
// Adds the control of one control line ("Ctl<n>" of section); a line of
// another kind adds nothing. False with the error for a bad line.
bool ParseAndCreateCtrl(const std::string& line, const std::string& where, std::vector<SetupControl>& controls,
                        SSetupError& error);
// Splits at any of the separators, dropping empty fields (as strtok does).
std::vector<std::string> SplitFields(const std::string& text, const char* separators);

}  // namespace LumentaSetup

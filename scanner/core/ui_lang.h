#pragma once

// Interface texts by number, in nine languages (tables generated from
// ui_strings.txt), and the order of the recognition-language menu in each
// interface language.
//
// Interface languages: 1 Simplified Chinese, 2 Traditional Chinese,
// 3 English, 4 French, 5 German, 6 Italian, 7 Spanish, 8 Japanese, 9 Korean.

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace Lumenta {

constexpr int32_t kUILangEnglish = 3;

class CMacUILang {
public:
  CMacUILang() = default;
  bool SetCurrentUILangID(int32_t language);
  int32_t GetCurrentUILangID() const { return m_current.load(); }
  int32_t GetLanguageCount() const { return 9; }
  // The text of id (1..79) in the current language, or in language; none
  // for a language outside 1..9 or an id outside 1..79.
  std::optional<std::string> GetUIString(int32_t id) const;
  static std::optional<std::string> GetUIString(int32_t language, int32_t id);

private:
  std::atomic<int32_t> m_current{kUILangEnglish};
};

// The process's interface language and texts.
CMacUILang& UILang();

// String identifiers of the recognition-language menu's items, in menu
// order, for an interface language (English's order for one outside 1..9):
// 37 Traditional Chinese, 39 Simplified Chinese, 40 Japanese, 41 Korean,
// 42 English, 43 French, 44 German, 45 Italian, 46 Spanish.
using RecogMenuOrder = std::array<int32_t, 9>;
const RecogMenuOrder& RecognitionMenuOrder(int32_t uiLanguage);

}  // namespace Lumenta

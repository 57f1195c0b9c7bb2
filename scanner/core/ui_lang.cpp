/*
 * Looks up interface texts in the generated tables and gives the order of the recognition-language
 * menu. UILang holds the process's current language; the one-argument GetUIString reads it and
 * passes it to the static lookup, which does the range checks.
 */
#include "scanner/core/ui_lang.h"

#include "scanner/core/ui_strings_table.h"

namespace Lumenta {

bool CMacUILang::SetCurrentUILangID(int32_t language) {
  // Any number is stored as it is; after 12, for example, GetUIString finds no text.
  m_current.store(language);
  return true;
}

std::optional<std::string> CMacUILang::GetUIString(int32_t id) const { return GetUIString(m_current.load(), id); }

std::optional<std::string> CMacUILang::GetUIString(int32_t language, int32_t id) {
  if (language < 1 || language > kUILanguageCount || id < 1 || id > kUIStringCount) return std::nullopt;
  // Numbers start at 1 and the tables at 0, so language 3, id 79 reads [2][78].
  return std::string(kUIStringTables[language - 1][id - 1]);
}

CMacUILang& UILang() {
  static CMacUILang lang;
  return lang;
}

const RecogMenuOrder& RecognitionMenuOrder(int32_t uiLanguage) {
  static const RecogMenuOrder kChineseJapaneseKorean = {39, 37, 42, 40, 41, 43, 44, 45, 46};
  static const RecogMenuOrder kEnglish = {42, 43, 44, 45, 40, 41, 46, 39, 37};
  static const RecogMenuOrder kFrench = {44, 42, 41, 46, 43, 45, 40, 39, 37};
  static const RecogMenuOrder kGerman = {44, 42, 43, 45, 40, 41, 46, 37, 39};
  static const RecogMenuOrder kItalian = {41, 43, 40, 42, 45, 44, 46, 39, 37};
  static const RecogMenuOrder kSpanish = {44, 41, 46, 43, 42, 45, 40, 39, 37};
  switch (uiLanguage) {
    case 1:
    case 2:
    case 8:
    case 9:
      return kChineseJapaneseKorean;
    case 4:
      return kFrench;
    case 5:
      return kGerman;
    case 6:
      return kItalian;
    case 7:
      return kSpanish;
    default:
      return kEnglish;
  }
}

}  // namespace Lumenta

/*
 * Turns the built-in letter rows into tables that give a character's key position by direct
 * indexing. A map gathers the layouts under their language index, and a layout writes out its
 * table on request. The global accessor builds a temporary map, keeps only the table of the
 * language asked for and hands out the same pointer from then on.
 */
#include "engine/linguistics/corrections/engine/keyboard_layouts.h"

#include "engine/foundation/languages/language_tables.h"
#include "engine/services/unicode/unicode_table.h"

#include <algorithm>
#include <array>
#include <mutex>

wchar_t LayoutUpperCase(wchar_t c) {
  const uint32_t code = static_cast<uint32_t>(c);
  const STvoUnicodeCharacterEntry* first = g_uctTvoUnicodeCharactersTable;
  const STvoUnicodeCharacterEntry* last = first + g_iTvoUnicodeCharactersCount;
  // The binary search relies on the character table being sorted by code.
  const STvoUnicodeCharacterEntry* at =
      std::lower_bound(first, last, code, [](const STvoUnicodeCharacterEntry& e, uint32_t v) { return e.code < v; });
  // Characters inside the table's long ranges (ideographs, syllables) have no case.
  if (at == last || at->code != code) {
    return c;
  }
  return static_cast<wchar_t>(at->upper);
}

CQwertyLanguageLayout::CQwertyLanguageLayout(int32_t language, const QwertyLayoutStructure& layout)
    : m_language(language) {
  // The rows are kept as characters already, so the language's code page
  // has nothing to convert.
  m_rows[0] = layout.row0;
  m_rows[1] = layout.row1;
  m_rows[2] = layout.row2;
}

std::unique_ptr<uint16_t[]> CQwertyLanguageLayout::GetCharacterLayoutCodes() const {
  // The trailing parentheses zero the array, which is what makes characters on no key read as 0.
  std::unique_ptr<uint16_t[]> codes(new uint16_t[kLayoutCodesCount]());
  for (uint32_t r = 0; r < 3; ++r) {
    const TVO::BaseString<wchar_t>& row = m_rows[r];
    for (uint32_t p = 0; p < row.size(); ++p) {
      // For s, at position 1 of row 1, this is 0x80 + 32 + 1 + 2 = 0xA3. The rows are short enough
      // for the column to stay below 32, so it never spills into the row bits.
      const uint16_t code = static_cast<uint16_t>((0x80u + r * 32u + r + 2u * p) & 0xFFu);
      const wchar_t c = row[p];
      codes[static_cast<uint32_t>(c) & 0xFFFFu] = code;
      // Both cases share a key's code, so a capital is as near as its small letter. A character
      // without case just writes the same entry twice.
      codes[static_cast<uint32_t>(LayoutUpperCase(c)) & 0xFFFFu] = code;
    }
  }
  return codes;
}

void CQwertyKeyboardsMap::AddAllKnownLanguageLayouts() {
  for (const QwertyLayoutStructure& layout : languageLayouts) {
    AddLanguageLayout(layout);
  }
}

void CQwertyKeyboardsMap::AddLanguageLayout(const QwertyLayoutStructure& layout) {
  TVO::BaseString<wchar_t> name;
  for (const char* c = layout.name; *c != 0; ++c) {
    // Going through unsigned char keeps a byte above 0x7F from being sign-extended.
    name.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*c)));
  }
  for (int32_t language = 0; language < TargetLanguage::kCount; ++language) {
    const wchar_t* known = TargetLanguage::GetName(language);
    // An index may have no name, hence the null test. Adding a second layout for a language
    // replaces the first.
    if (known != nullptr && my_wcsicmp(known, name.c_str()) == 0) {
      (*this)[language] = std::make_unique<CQwertyLanguageLayout>(language, layout);
      return;
    }
  }
}

std::unique_ptr<uint16_t[]> CQwertyKeyboardsMap::GetCharacterLayoutCodes(int32_t language) const {
  const auto at = find(language);
  if (at == end()) {
    return nullptr;
  }
  return at->second->GetCharacterLayoutCodes();
}

const uint16_t* GetQwertyCharacterLayoutCodes(int32_t language) {
  // Must come first, since the language indexes both arrays below.
  if (!TargetLanguage::IsInRange(language)) {
    return nullptr;
  }
  // Built once per language on first use; later seeds, from any thread,
  // read the table without taking a lock.
  static std::array<std::unique_ptr<uint16_t[]>, TargetLanguage::kCount> tables;
  static std::array<std::once_flag, TargetLanguage::kCount> built;
  // Each language has its own flag and slot, so different languages can be built at once. A null
  // result is kept too, so a language without a layout is not tried again. The table is a separate
  // allocation and survives the temporary map.
  std::call_once(built[language], [language] { tables[language] = CQwertyKeyboardsMap().GetCharacterLayoutCodes(language); });
  return tables[language].get();
}

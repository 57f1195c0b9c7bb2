#pragma once
// The built-in keyboard layouts of ten languages and the layout-code table
// of one language: for every UTF-16 code unit on a key, 0x80 + row x 32 +
// column, where the column of the character at position p of row r is
// r + 2p (each row half a key right of the one above, neighbouring keys of
// a row two columns apart); 0 for a character on no key. The nearest-words
// generator's neighbour test is a lookup in it.

#include "engine/foundation/strings/base_string.h"

#include <cstdint>
#include <map>
#include <memory>

// One built-in layout: the language's English name and its three letter
// rows, top row first.
struct QwertyLayoutStructure {
  const char* name;
  wchar_t row0[13];
  wchar_t row1[12];
  wchar_t row2[11];
};

inline constexpr int kBuiltInLayoutsCount = 10;
// Generated from tools/morphology_tables/layouts.md (keyboard_layout_tables.cpp).
extern const QwertyLayoutStructure languageLayouts[kBuiltInLayoutsCount];

inline constexpr uint32_t kLayoutCodesCount = 0x10000;

class CQwertyLanguageLayout {
public:
  CQwertyLanguageLayout(int32_t language, const QwertyLayoutStructure& layout);
  virtual ~CQwertyLanguageLayout() = default;
  // A new table of kLayoutCodesCount entries. Upper case comes from the
  // engine's character table, so the table never depends on the locale.
  std::unique_ptr<uint16_t[]> GetCharacterLayoutCodes() const;
  const TVO::BaseString<wchar_t>& GetRow(int row) const { return m_rows[row]; }
  int32_t GetLanguage() const { return m_language; }

private:
  int32_t m_language;
  TVO::BaseString<wchar_t> m_rows[3];
};

// The built-in layouts by language index.
class CQwertyKeyboardsMap : public std::map<int32_t, std::unique_ptr<CQwertyLanguageLayout>> {
public:
  CQwertyKeyboardsMap() { AddAllKnownLanguageLayouts(); }
  virtual ~CQwertyKeyboardsMap() = default;
  void AddAllKnownLanguageLayouts();
  // Skipped when the name is no language of the language table.
  void AddLanguageLayout(const QwertyLayoutStructure& layout);
  // Null when the language has no layout.
  std::unique_ptr<uint16_t[]> GetCharacterLayoutCodes(int32_t language) const;
};

// The language's table, built once per language and kept for the process
// (read-only, shared by every thread); null when the language has no layout.
const uint16_t* GetQwertyCharacterLayoutCodes(int32_t language);

// The engine's simple upper-case mapping of a character.
wchar_t LayoutUpperCase(wchar_t c);

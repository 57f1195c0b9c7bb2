#pragma once
// STAND-IN, to be replaced by engine/glossary/search when glossary search
// lands: the search-term types the morphologies fill and the few calls they
// make into a glossary search (case sensitivity, type flags and the source
// similar-character folding). Everything here lives in namespace standin so
// that it can never clash with the real types; switching over means
// including glossary search's header and dropping the "standin::" prefix.

#include "engine/foundation/strings/base_string.h"

#include <cstdint>
#include <set>

namespace standin {

class CSearchOrigins : public std::set<int32_t> {
public:
  // The origin itself; any language origin when the cleaned word (-999) is
  // in; a Chinese one (9, 10) when a Chinese segment (-994) is in.
  bool Contains(int32_t origin) const {
    return count(origin) != 0 || (origin >= 0 && count(-999) != 0) ||
           ((origin == 9 || origin == 10) && count(-994) != 0);
  }
};

class CSearchTerm {
public:
  CSearchTerm(int32_t origin, const TVO::BaseString<wchar_t>& text, int32_t from, int32_t to, int32_t mask)
      : m_text(text), m_from(from), m_to(to), m_mask(mask) {
    m_origins.insert(origin);
  }
  CSearchTerm(int32_t origin, const wchar_t* text, int32_t length, int32_t from, int32_t to, int32_t mask)
      : m_text(text, length > 0 ? static_cast<size_t>(length) : 0), m_from(from), m_to(to), m_mask(mask) {
    m_origins.insert(origin);
  }
  CSearchTerm(int32_t origin, const wchar_t* text, int32_t length) : CSearchTerm(origin, text, length, 0, 0, 0) {}

  bool operator<(const CSearchTerm& other) const { return m_text.compare(other.m_text) < 0; }

  const TVO::BaseString<wchar_t>& GetText() const { return m_text; }
  int32_t GetFrom() const { return m_from; }
  int32_t GetTo() const { return m_to; }
  int32_t GetMask() const { return m_mask; }
  int32_t GetWordRecordOffset() const { return m_wordRecordOffset; }
  const CSearchOrigins& GetOrigins() const { return m_origins; }

private:
  TVO::BaseString<wchar_t> m_text;
  int32_t m_from;
  int32_t m_to;
  int32_t m_mask;
  int32_t m_wordRecordOffset = -1;
  CSearchOrigins m_origins;
};

// Ordered by text; inserting a text already present changes nothing, so the
// first term of a text keeps its origin, positions and mask.
class CSearchTermSet : public std::set<CSearchTerm> {};

// The calls into glossary search that the morphologies make. The defaults
// describe a glossary compared without case, with no type flags, whose
// source folding writes letters in upper case and Turkish letters as their
// plain Latin capitals (what a Turkish glossary's folding does).
class CGlossarySearch {
public:
  virtual ~CGlossarySearch() = default;

  virtual bool IsCaseSensitive() const { return m_caseSensitive; }
  virtual uint32_t GetTypeFlags() const { return m_typeFlags; }
  virtual void TranslateSourceSimilarCharacters(const TVO::BaseString<wchar_t>& text,
                                                TVO::BaseString<wchar_t>& folded) const {
    folded = text;
    for (wchar_t& c : folded) {
      switch (c) {
        case 0x131: case 0x130: c = L'I'; break;  // dotless i, dotted capital I
        case 0x15F: case 0x15E: c = L'S'; break;  // s cedilla
        case 0xFC: case 0xDC: c = L'U'; break;    // u diaeresis
        case 0xF6: case 0xD6: c = L'O'; break;    // o diaeresis
        case 0xE7: case 0xC7: c = L'C'; break;    // c cedilla
        case 0x11F: case 0x11E: c = L'G'; break;  // g breve
        default: c = TVO::TypeManipulate<wchar_t>::ToUp(c); break;
      }
    }
  }

  void SetCaseSensitive(bool caseSensitive) { m_caseSensitive = caseSensitive; }
  void SetTypeFlags(uint32_t flags) { m_typeFlags = flags; }

private:
  bool m_caseSensitive = false;
  uint32_t m_typeFlags = 0;
};

}  // namespace standin

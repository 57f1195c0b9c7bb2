#pragma once
// Search terms: one candidate text to look up in one compiled glossary,
// with the span of the searched text it stands for, a part-of-speech
// restriction, the word record's offset when already known, and the codes
// of the analyses that produced it.

#include "engine/foundation/strings/base_string.h"

#include <cstdint>
#include <set>

// Origin codes besides the language indices 0 to 68.
enum ESearchOrigin : int32_t {
  kOriginChinese = -994,
  kOriginAutoComplete = -995,
  kOriginCorrections = -996,
  kOriginPrefixSearch = -997,
  kOriginSubstringSearch = -998,
  kOriginAnyLanguage = -999,
  kOriginPartOfSpeechQuery = -1000,
};

class CSearchOrigins {
public:
  void AddOrigin(int32_t code) { m_codes.insert(code); }
  bool HasSpecific(int32_t code) const { return m_codes.count(code) != 0; }
  // Membership with wildcards: -999 stands for every code of 0 or more, -994
  // for the two Chinese language indices 9 and 10.
  bool Contains(int32_t code) const;
  bool IsFoundAsSubstring() const { return HasSpecific(kOriginSubstringSearch) || HasSpecific(kOriginPrefixSearch); }
  void UniteWith(const CSearchOrigins& other) { m_codes.insert(other.m_codes.begin(), other.m_codes.end()); }
  // Keeps the codes that other Contains; false when either set is empty
  // (this set then stays) or when nothing is left.
  bool IntersectWith(const CSearchOrigins& other);
  void Reset() { m_codes.clear(); }
  size_t size() const { return m_codes.size(); }
  bool empty() const { return m_codes.empty(); }
  const std::set<int32_t>& Codes() const { return m_codes; }
  bool operator==(const CSearchOrigins& other) const = default;

private:
  std::set<int32_t> m_codes;
};

class CSearchTerm {
public:
  static constexpr uint32_t kNoOffset = 0xFFFFFFFFu;

  CSearchTerm(int32_t origin, const TVO::BaseString<wchar_t>& text, int32_t from, int32_t to, int32_t posMask);
  CSearchTerm(int32_t origin, const wchar_t* text, int length, int32_t from, int32_t to, int32_t posMask);
  CSearchTerm(int32_t origin, const wchar_t* text, int length);

  // Ordered by text alone, as signed 32-bit code values.
  bool operator<(const CSearchTerm& other) const;

  TVO::BaseString<wchar_t> m_text;
  int32_t m_from = 0;
  int32_t m_to = 0;
  int32_t m_posMask = 0;
  // Offset of the word record in the words table; kNoOffset while the lookup
  // goes by the text. Widened to 64 bits without sign.
  uint32_t m_wordRecordOffset = kNoOffset;
  CSearchOrigins m_origins;
};

using CSearchTermSet = std::set<CSearchTerm>;

/*
 * Matches search origins with wildcards and orders search terms. Wildcards count only in the set
 * being asked: IntersectWith asks other about its own codes, so swapping the sets can change the
 * answer. Order ignores origins and span, so a CSearchTermSet keeps one term per text.
 */
#include "engine/glossary/search/search_terms.h"

#include <algorithm>

bool CSearchOrigins::Contains(int32_t code) const {
  if (HasSpecific(code)) {
    return true;
  }
  // A set holding just -999 contains 0 and 9 but not -995: negative codes need an exact match.
  if (code >= 0 && HasSpecific(kOriginAnyLanguage)) {
    return true;
  }
  return (code == 9 || code == 10) && HasSpecific(kOriginChinese);
}

bool CSearchOrigins::IntersectWith(const CSearchOrigins& other) {
  if (m_codes.empty() || other.m_codes.empty()) {
    return false;
  }
  if (std::all_of(m_codes.begin(), m_codes.end(), [&](int32_t c) { return other.Contains(c); })) {
    return true;
  }
  // {3, 9} against {-994} keeps 9; {-999} against {3} keeps nothing and leaves this set empty.
  std::set<int32_t> kept;
  for (int32_t c : m_codes) {
    if (other.Contains(c)) {
      kept.insert(c);
    }
  }
  m_codes.swap(kept);
  return !m_codes.empty();
}

CSearchTerm::CSearchTerm(int32_t origin, const TVO::BaseString<wchar_t>& text, int32_t from, int32_t to,
                         int32_t posMask)
    : m_text(text), m_from(from), m_to(to), m_posMask(posMask) {
  m_origins.AddOrigin(origin);
}

CSearchTerm::CSearchTerm(int32_t origin, const wchar_t* text, int length, int32_t from, int32_t to, int32_t posMask)
    : m_text(text, length > 0 ? static_cast<size_t>(length) : 0), m_from(from), m_to(to), m_posMask(posMask) {
  m_origins.AddOrigin(origin);
}

CSearchTerm::CSearchTerm(int32_t origin, const wchar_t* text, int length) : CSearchTerm(origin, text, length, 0, 0, 0) {}

bool CSearchTerm::operator<(const CSearchTerm& other) const {
  // wchar_t is a signed 32-bit type here, so the standard comparison of the
  // strings compares signed code values.
  return std::lexicographical_compare(m_text.begin(), m_text.end(), other.m_text.begin(), other.m_text.end(),
                                      [](wchar_t a, wchar_t b) { return static_cast<int32_t>(a) < static_cast<int32_t>(b); });
}

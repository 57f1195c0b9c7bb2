/*
 * Turns stored word forms into scrambled records, one Add call per form, and builds the index and
 * maximum lengths per initial along the way. Each record is scrambled with its own offset in the
 * section, so the caller must append every record it gets, in order and with nothing in between.
 * Forms must arrive grouped by first character, because a change of initial closes the previous
 * group; Finish closes the last one.
 */
#include "engine/glossary/compiler/words_sequence_encoder.h"

#include "engine/foundation/strings/code_page.h"
#include "platform/files/byte_order.h"
#include "engine/glossary/tvd/tvd_format.h"

#include <algorithm>

namespace {

// A words-sequence record holds at most this many 16-bit units.
constexpr uint64_t kMaxSequenceUnits = 1000000;

}  // namespace

CWordsSequenceEncoder::CWordsSequenceEncoder(CMetaphone& metaphone, uint32_t codePage, int language)
    : m_metaphone(metaphone), m_codePage(codePage), m_language(language) {}

const std::vector<unsigned char>* CWordsSequenceEncoder::Add(const unsigned char* form, size_t length) {
  const uint32_t first = GetLeU32(form) & 0xFFFFu;
  // Zero means that no group is open yet, so the first form closes nothing.
  if (first != m_initial) {
    if (m_initial != 0) {
      m_maxLengths.Append(static_cast<uint16_t>(m_initial), m_maximum);
      m_maximum = 0;
    }
    m_initial = first;
    m_index.Append(static_cast<uint16_t>(m_initial), m_running);
  }
  m_units.resize(length);
  bool hasSpace = false;
  TVO::BaseString<wchar_t> wide;
  wide.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    const uint32_t c = GetLeU32(form + 4 * i);
    m_units[i] = static_cast<uint16_t>(c & 0xFFFFu);
    hasSpace = hasSpace || c == 0x20;
    wide.push_back(static_cast<wchar_t>(c));
  }
  if (m_hasPrevious && m_units == m_previous) {
    return nullptr;
  }
  TVO::BaseString<wchar_t> key;
  if (!hasSpace) {
    TVO::BaseString<char> narrow;
    TVO::BaseString<char> narrowKey;
    // A form that cannot be narrowed or yields no key is still written, with an empty key.
    if (AllocatePString(wide, m_codePage, narrow) &&
        m_metaphone.GetMetaphone(narrow, m_language, narrowKey, m_cache) == 1 && !narrowKey.empty()) {
      if (!AllocatePWString(narrowKey, m_codePage, key)) {
        return nullptr;
      }
    }
  }
  if (key.size() + length + 2 > kMaxSequenceUnits) {
    return nullptr;
  }
  m_maximum = std::max(m_maximum, static_cast<uint32_t>(length));
  // The two extra units are the zeros after form and key, supplied by the fill: 3 characters and a
  // 2-unit key take 14 bytes, with the key at byte 8.
  m_record.assign(2 * (length + key.size() + 2), 0);
  size_t at = 0;
  for (const uint16_t unit : m_units) {
    PutLeU16(m_record.data() + at, unit);
    at += 2;
  }
  at += 2;
  for (const wchar_t c : key) {
    PutLeU16(m_record.data() + at, static_cast<uint32_t>(c) & 0xFFFFu);
    at += 2;
  }
  // Needs the offset where this record starts, so it must come before m_running advances.
  TVDFormat::Scramble(m_record.data(), m_record.data(), m_record.size(), m_running & 0xFFFFFFFFu);
  m_running += m_record.size();
  m_previous = m_units;
  m_hasPrevious = true;
  return &m_record;
}

void CWordsSequenceEncoder::Finish() {
  if (m_initial != 0) {
    m_maxLengths.Append(static_cast<uint16_t>(m_initial), m_maximum);
    m_initial = 0;
  }
}

/*
 * Builds one block of seven 256-entry maps, indexed by lead byte, and hands out pointers into it
 * by charset. The constructor and GetByteSequenceMap walk kLeadByteTable in the same way, so a
 * record's position is also the number of its map. A guide keeps a charset and the matching map
 * pointer, which must change together; a length lookup is then one array read, while IsRTLLetter
 * goes by the charset alone.
 */
#include "engine/foundation/strings/multibyte_guide.h"

#include <cstring>

namespace {

constexpr unsigned char kHebrewCharset = 177;
constexpr unsigned char kArabicCharset = 178;
constexpr unsigned char kUtf8Charset = 253;

// Each record: the charset, then pairs of a first lead byte and the byte
// after the last lead byte of a range, ended by 0. In map order.
constexpr unsigned char kLeadByteTable[] = {
    128, 0x81, 0xA0, 0xE0, 0xFD, 0,              // Shift-JIS (932)
    136, 0x81, 0xFF, 0,                          // Big5 (950)
    134, 0x81, 0xFF, 0,                          // GBK (936)
    129, 0x81, 0xFF, 0,                          // Korean (949)
    130, 0x81, 0xD4, 0xD8, 0xDF, 0xE0, 0xFA, 0,  // Johab (1361)
};
// Must match the number of records above: a larger count would read past the table, and map 5 is
// already the single-byte one.
constexpr int kDoubleByteCharsets = 5;

}  // namespace

CMultiByteSequenceMaps::CMultiByteSequenceMaps() : m_maps(std::make_unique<uint8_t[]>(kMapCount * 256)) {
  // Length 1 is the default, so the single-byte map is finished here and a byte outside the ranges
  // counts as one.
  memset(m_maps.get(), 1, kMapCount * 256);
  size_t at = 0;
  for (int map = 0; map < kDoubleByteCharsets; ++map) {
    uint8_t* entries = m_maps.get() + map * 256;
    ++at;  // the charset
    while (kLeadByteTable[at] != 0) {
      for (int b = kLeadByteTable[at]; b < kLeadByteTable[at + 1]; ++b) {
        entries[b] = 2;
      }
      at += 2;
    }
    ++at;  // the end mark
  }
  uint8_t* utf8 = m_maps.get() + kUtf8Map * 256;
  // Bytes below 0xC0, continuation bytes included, keep length 1; 0xE4 falls in 0xE0 to 0xEF and
  // gets 3.
  for (int b = 0xC0; b <= 0xFF; ++b) {
    utf8[b] = b <= 0xDF ? 2 : b <= 0xEF ? 3 : b <= 0xF7 ? 4 : b <= 0xFB ? 5 : 6;
  }
}

const CMultiByteSequenceMaps* CMultiByteSequenceMaps::Get() {
  // Built on the first call, which the language makes thread-safe, and kept until exit, so guides
  // can hold raw pointers into it.
  static const CMultiByteSequenceMaps maps;
  return &maps;
}

const uint8_t* CMultiByteSequenceMaps::GetByteSequenceMap(unsigned char charset) const {
  if (charset == kUtf8Charset) {
    return m_maps.get() + kUtf8Map * 256;
  }
  size_t at = 0;
  for (int map = 0; map < kDoubleByteCharsets; ++map) {
    if (kLeadByteTable[at] == charset) {
      return m_maps.get() + map * 256;
    }
    ++at;
    while (kLeadByteTable[at] != 0) {
      at += 2;
    }
    ++at;
  }
  return m_maps.get() + kSingleByteMap * 256;
}

CWinCSMultiByteGuide::CWinCSMultiByteGuide(unsigned char charset)
    : m_charset(charset), m_map(CMultiByteSequenceMaps::Get()->GetByteSequenceMap(charset)) {}

CWinCSMultiByteGuide& CWinCSMultiByteGuide::SetCharset(unsigned char charset) {
  m_charset = charset;
  m_map = CMultiByteSequenceMaps::Get()->GetByteSequenceMap(charset);
  return *this;
}

bool CWinCSMultiByteGuide::IsRTLLetter(unsigned char byte) const {
  switch (m_charset) {
    case kHebrewCharset:
      return byte >= 0xE0;
    case kArabicCharset:
      return byte == 0x81 || (byte >= 0x8D && byte <= 0x90) || byte == 0x98 || (byte >= 0xC1 && byte <= 0xED);
    default:
      return false;
  }
}

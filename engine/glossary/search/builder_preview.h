#pragma once
// The builder preview: a small buffer holding one sample entry as a
// glossary builder makes it (a first text, a term, a definition and
// property records), which the engine shows as a lookup result.
//
// Buffer: 4 bytes big-endian version (2), then the content scrambled with
// the preview table of tvg_format.h. Content: anything up to 0x1C; a
// charset letter and the first text up to 0x1D; anything up to '{'; a
// charset letter and the term up to '}'; a charset letter and the
// definition (short layout) up to 0x1B; a 0 byte; records in the source
// file encoding to the end.

#include "engine/foundation/io/stream_interfaces.h"
#include "engine/foundation/strings/base_string.h"

#include <cstdint>
#include <memory>

// Errors are thrown as int.
inline constexpr int kPreviewBadVersion = -1;   // also a bad separator or a property too short for its id
inline constexpr int kPreviewCutShort = -2;     // the content ends inside a field or a record
inline constexpr int kPreviewNoDelimiter = -3;  // a delimiter is missing

// One record of the preview's tail.
class CPreviewTVGRecord {
public:
  // Reads one record; invalid when the content had ended. Throws
  // kPreviewCutShort when the length or the data is cut short: a length is
  // checked against the bytes left before anything is allocated.
  CPreviewTVGRecord(BReader& reader, uint32_t bytesLeft);
  bool IsValid() const { return m_valid; }
  int GetType() const { return m_type; }
  uint32_t GetLength() const { return m_length; }
  const unsigned char* GetData() const { return m_data.get(); }
  // Head, length bytes and data.
  uint32_t GetSize() const { return m_size; }

private:
  int m_type = 0;
  uint32_t m_length = 0;
  uint32_t m_size = 0;
  std::unique_ptr<unsigned char[]> m_data;
  bool m_valid = false;
};

// Parses a preview buffer. The definition output is the definition's text,
// without its term properties, formatted as a lookup result's XML text
// (word links, file links and phonetic marks as result elements, other
// markup escaped). Throws the int codes above.
bool ParsePreviewContent(const unsigned char* bytes, uint32_t length, TVO::BaseString<wchar_t>& term,
                         TVO::BaseString<wchar_t>& definition, TVO::BaseString<wchar_t>& firstText,
                         TVO::BaseString<wchar_t>& fileName, TVO::BaseString<wchar_t>& utf8Text);

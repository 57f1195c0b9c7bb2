/*
 * Turns a scrambled preview buffer into five output texts. The parser checks the version,
 * unscrambles the rest into a cursor object, then takes delimited fields strictly in stored order,
 * because each field starts where the previous one stopped. What remains goes to a record reader
 * that is constructed once per record until the bytes run out. Failures leave as thrown ints, so
 * outputs converted before a throw may already be set.
 */
#include "engine/glossary/search/builder_preview.h"

#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/glossary/attributes/charset.h"
#include "engine/glossary/definitions/translation_decoder.h"
#include "engine/glossary/search/translation_records.h"
#include "engine/glossary/source/tvg_format.h"

#include <algorithm>
#include <vector>

namespace {

using WText = TVO::BaseString<wchar_t>;

// A cursor over the unscrambled content. Field and Byte both advance the one position, so the
// order of calls decides what each of them sees.
class CContent {
public:
  explicit CContent(std::vector<unsigned char> bytes) : m_bytes(std::move(bytes)) {}

  // Moves past the next `delimiter`; the bytes before it are the field.
  void Field(unsigned char delimiter, uint32_t& start, uint32_t& length) {
    const auto begin = m_bytes.begin() + m_at;
    const auto found = std::find(begin, m_bytes.end(), delimiter);
    // Content that has already ended also lands here, while Byte reports the same state as
    // kPreviewCutShort.
    if (found == m_bytes.end()) {
      throw kPreviewNoDelimiter;
    }
    start = m_at;
    length = static_cast<uint32_t>(found - begin);
    // The extra 1 steps over the delimiter. It was found inside the bytes, so the position can
    // reach the size but not pass it.
    m_at += length + 1;
  }
  unsigned char Byte() {
    if (m_at >= m_bytes.size()) {
      throw kPreviewCutShort;
    }
    return m_bytes[m_at++];
  }
  const unsigned char* At(uint32_t position) const { return m_bytes.data() + position; }
  uint32_t Position() const { return m_at; }
  uint32_t Size() const { return static_cast<uint32_t>(m_bytes.size()); }

private:
  std::vector<unsigned char> m_bytes;
  uint32_t m_at = 0;
};

void Convert(const unsigned char* text, uint32_t length, uint32_t codePage, WText& out) {
  // An unmapped character still converts, with a substitute.
  ConvertTextFormat(reinterpret_cast<const char*>(text), length, codePage, out);
}

uint32_t CodePageOf(unsigned char letter) { return CCharset(static_cast<char>(letter)).GetCodePage(); }

// The definition is stored in the short layout; links name their files.
// Its text, without the term properties, is formatted as a lookup result's
// definition (the XML text). A definition the formatting refuses (a bad
// digit in a hexadecimal charset) gives an empty definition rather than a
// part of one.
void FormatPreviewDefinition(const unsigned char* bytes, uint32_t length, const CCharset& charset, WText& out) {
  const CBinaryTranslationDecoder decoder(0);
  const CWinCSMultiByteGuide guide(charset.ToByte());
  SCommonStringPointer text;
  SCommonStringPointer properties;
  XMLLookupEventsList events;
  // Cleared first, so that the early return below also leaves an empty definition.
  out.clear();
  if (!decoder.SplitShortTranslation(kAllEvents, bytes, length, guide, text, properties, events)) {
    return;
  }
  // The formatter fills a plain text as well; only the XML text is handed back.
  WText plain;
  if (!CTVDTranslationRecord::FormatDefinition(reinterpret_cast<const unsigned char*>(text.text),
                                               static_cast<uint32_t>(text.length), events, nullptr, charset,
                                               CTVDTranslationRecord::kFull, plain, out)) {
    out.clear();
  }
}

}  // namespace

CPreviewTVGRecord::CPreviewTVGRecord(BReader& reader, uint32_t bytesLeft) {
  TVO_CRASH_GUARD(guard, L"CPRVTVGR::Ctor()");
  unsigned char head = 0;
  if (reader.ReadBytes(&head, 1) != 1) {
    return;
  }
  // The low four bits of the head are the type and the high four describe the length. From 4 up
  // they hold it directly, as high - 4, so 0x53 is type 3 with 1 byte of data. Below 4, high + 1
  // big-endian length bytes follow, so 0x03 0x40 is type 3 with 64 bytes.
  m_type = head & 0x0F;
  const int high = head >> 4;
  uint32_t used = 1;
  if (high >= 4) {
    m_length = static_cast<uint32_t>(high - 4);
  } else {
    unsigned char bytes[4];
    if (reader.ReadBytes(bytes, high + 1) != high + 1) {
      throw kPreviewCutShort;
    }
    for (int i = 0; i <= high; ++i) {
      m_length = (m_length << 8) | bytes[i];
    }
    used += static_cast<uint32_t>(high + 1);
  }
  // The first test keeps the subtraction from wrapping around. With 5 bytes left and 2 used, a
  // length of 64 exceeds the remaining 3 and is refused.
  if (bytesLeft < used || m_length > bytesLeft - used) {
    throw kPreviewCutShort;
  }
  // At least one byte is allocated, so a valid record has a data pointer even when its length is
  // 0.
  m_data.reset(new unsigned char[m_length == 0 ? 1 : m_length]);
  if (reader.ReadBytes(m_data.get(), static_cast<int>(m_length)) != static_cast<int>(m_length)) {
    throw kPreviewCutShort;
  }
  m_size = used + m_length;
  m_valid = true;
}

bool ParsePreviewContent(const unsigned char* bytes, uint32_t length, WText& term, WText& definition, WText& firstText,
                         WText& fileName, WText& utf8Text) {
  TVO_CRASH_GUARD(guard, L"CS_Preview::Parse()");
  // At least 13 bytes are needed: the version and 9 bytes of content.
  if (bytes == nullptr || length <= 12) {
    throw kPreviewBadVersion;
  }
  // The bytes are widened before shifting, since a high bit shifted as a signed int could
  // overflow.
  const uint32_t version =
      (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
  if (version != TVGFormat::kPreviewVersion) {
    throw kPreviewBadVersion;
  }
  std::vector<unsigned char> plain(length - 4);
  // The table is indexed by the position in the whole buffer. As the version takes 4 bytes, the
  // first content byte still meets table entry 0.
  for (uint32_t i = 4; i < length; ++i) {
    plain[i - 4] = bytes[i] ^ TVGFormat::kPreviewScramble[i % 4];
  }
  CContent content(std::move(plain));
  uint32_t start = 0;
  uint32_t size = 0;

  // The start and size of this field are overwritten unused; the call only moves to the charset
  // letter.
  content.Field(TVGFormat::kPreviewFirstTextStart, start, size);
  const unsigned char firstLetter = content.Byte();
  content.Field(TVGFormat::kPreviewFirstTextEnd, start, size);
  Convert(content.At(start), size, CodePageOf(firstLetter), firstText);

  content.Field('{', start, size);
  const unsigned char termLetter = content.Byte();
  content.Field('}', start, size);
  Convert(content.At(start), size, CodePageOf(termLetter), term);

  const unsigned char definitionLetter = content.Byte();
  content.Field(TVGFormat::kPreviewDefinitionEnd, start, size);
  FormatPreviewDefinition(content.At(start), size, CCharset(static_cast<char>(definitionLetter)), definition);

  if (content.Byte() != 0) {
    throw kPreviewBadVersion;
  }

  uint32_t left = content.Size() - content.Position();
  BufferReader reader(content.At(content.Position()), static_cast<int>(left));
  for (;;) {
    CPreviewTVGRecord record(reader, left);
    // An invalid record means that no head byte could be read, which is the normal end; a damaged
    // record throws instead.
    if (!record.IsValid()) {
      break;
    }
    // This cannot wrap, because the record checked its full size against the same count.
    left -= record.GetSize();
    if (record.GetType() != TVGFormat::kGlossaryProperty) {
      continue;
    }
    if (record.GetLength() <= 1) {
      throw kPreviewBadVersion;
    }
    const unsigned char* data = record.GetData();
    const uint32_t id = (uint32_t(data[0]) << 8) | data[1];
    const unsigned char* value = data + 2;
    const uint32_t valueLength = record.GetLength() - 2;
    if (id == TVGFormat::kPreviewFileNameProperty) {
      const uint32_t nameLength = static_cast<uint32_t>(std::find(value, value + valueLength, 0) - value);
      Convert(value, nameLength, 0, fileName);
    } else if (id == TVGFormat::kPreviewUtf8TextProperty) {
      // One closing zero is dropped if present, whereas the file name above stops at its first
      // zero.
      const uint32_t textSize = valueLength > 0 && value[valueLength - 1] == 0 ? valueLength - 1 : valueLength;
      Convert(value, textSize, kUtf8CodePage, utf8Text);
    }
  }
  return true;
}

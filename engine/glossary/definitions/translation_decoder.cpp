/*
 * Splits a glossary definition into its text and its property block, and decodes such a block into
 * values by id. SplitTranslation picks the splitter for the layout: the long one follows stored
 * lengths, the short one has to find the separator, and both use CXMLLookupEventsBuilder::Scan for
 * markup events. The views they hand out point into the caller's bytes, which must outlive them.
 * FromBinaryEncoding then fills the map that Find searches, while UnEscapeString works alone on a
 * text value.
 */
#include "engine/glossary/definitions/translation_decoder.h"

#include "engine/foundation/threads/crash_guard.h"
#include "platform/files/byte_order.h"

#include <algorithm>
#include <cstring>

namespace {

// The length is tested first because an empty definition may come with a null pointer, which
// memchr must not be given.
bool HasByte(const unsigned char* bytes, uint32_t length, char byte) {
  return length > 0 && memchr(bytes, static_cast<unsigned char>(byte), length) != nullptr;
}

SCommonStringPointer View(const unsigned char* bytes, uint32_t length) {
  return SCommonStringPointer(reinterpret_cast<const char*>(bytes), static_cast<int32_t>(length));
}

}  // namespace

bool CBinaryTranslationDecoder::SplitTranslation(bool longLayout, int requirements, const unsigned char* bytes,
                                                 uint32_t length, const CWinCSMultiByteGuide& guide,
                                                 SCommonStringPointer& text, SCommonStringPointer& properties,
                                                 XMLLookupEventsList& events) const {
  return longLayout ? SplitLongTranslation(requirements, bytes, length, guide, text, properties, events)
                    : SplitShortTranslation(requirements, bytes, length, guide, text, properties, events);
}

bool CBinaryTranslationDecoder::SplitLongTranslation(int requirements, const unsigned char* bytes, uint32_t length,
                                                     const CWinCSMultiByteGuide& guide, SCommonStringPointer& text,
                                                     SCommonStringPointer& properties,
                                                     XMLLookupEventsList& events) const {
  text = SCommonStringPointer();
  properties = SCommonStringPointer();
  // Both lengths are checked against the bytes, so that a damaged
  // definition is refused instead of read past.
  if (length < 8 || length > static_cast<uint32_t>(INT32_MAX)) {
    return false;
  }
  const uint32_t textLength = GetBeU32(bytes);
  // The subtraction cannot wrap, as length is at least 8 here. A 19-byte block with a text length
  // of 11 passes (11 <= 11) and leaves exactly the four bytes of the second length.
  if (textLength > length - 8) {
    return false;
  }
  const uint32_t propertiesLength = GetBeU32(bytes + 4 + textLength);
  if (propertiesLength > length - 8 - textLength) {
    return false;
  }
  text = View(bytes + 4, textLength);
  properties = View(bytes + 8 + textLength, propertiesLength);
  // Skipping the scan leaves events as the caller passed it, whereas the short layout empties the
  // list on its early return.
  if (requirements == kSplitOnly ||
      (requirements == kEventsIfLinksOrSeparator && !HasByte(bytes + 4, textLength, DefinitionBytes::kFileLink))) {
    return true;
  }
  // A separator in a long text ends the scan early; the split stays.
  CXMLLookupEventsBuilder::Scan(text.text, text.length, guide, m_linkNumberWidth, events);
  return true;
}

bool CBinaryTranslationDecoder::SplitShortTranslation(int requirements, const unsigned char* bytes, uint32_t length,
                                                      const CWinCSMultiByteGuide& guide, SCommonStringPointer& text,
                                                      SCommonStringPointer& properties,
                                                      XMLLookupEventsList& events) const {
  text = SCommonStringPointer();
  properties = SCommonStringPointer();
  if (length > static_cast<uint32_t>(INT32_MAX)) {
    return false;
  }
  const bool separator = HasByte(bytes, length, DefinitionBytes::kTermProperties);
  // A byte search can only prove absence, since a 0x14 inside a script string is text. So a
  // definition holding that byte is scanned even for kSplitOnly, and one without it is returned
  // whole.
  if ((requirements == kEventsIfLinksOrSeparator && !separator && !HasByte(bytes, length, DefinitionBytes::kFileLink)) ||
      (requirements == kSplitOnly && !separator)) {
    text = View(bytes, length);
    events.clear();
    return true;
  }
  const int32_t start = CXMLLookupEventsBuilder::Scan(reinterpret_cast<const char*>(bytes),
                                                      static_cast<int32_t>(length), guide, m_linkNumberWidth, events);
  // For "<b>x" followed by a property block, start is 4: the text takes four bytes and the
  // properties view begins with the 0x14 itself. A start outside the bytes makes everything text.
  if (start >= 0 && static_cast<uint32_t>(start) < length) {
    text = View(bytes, static_cast<uint32_t>(start));
    properties = View(bytes + start, length - static_cast<uint32_t>(start));
  } else {
    text = View(bytes, length);
  }
  return true;
}

// Header bit 0x40 says that the id follows in a byte of its own, and bits 4 and 5 count the length
// bytes, 0 to 3. Entries are added to what the map already holds.
bool CBinaryTermPropertiesMap::FromBinaryEncoding(const unsigned char* bytes, uint32_t length) {
  TVO_CRASH_GUARD(guard, L"TPM::FromBE len=%d", static_cast<int>(length));
  uint32_t at = 0;
  while (at < length) {
    const unsigned char header = bytes[at++];
    const bool keyByte = (header & 0x40) != 0;
    const uint32_t lengthBytes = (header >> 4) & 0x03;
    int32_t key = 0;
    if (keyByte) {
      if (at >= length) {
        return false;
      }
      key = bytes[at++];
    } else {
      // Without length bytes, bit 0 is taken by the value length, so the id has bits 1 to 3: 0x03
      // gives id 1 and two value bytes, 0x0E id 7 and one. Otherwise the low nibble is the id, 10
      // for 0x1A.
      key = lengthBytes == 0 ? (header >> 1) & 0x07 : header & 0x0F;
    }
    uint32_t valueLength = 0;
    if (lengthBytes == 0) {
      valueLength = keyByte ? (header & 0x0F) + 1u : ((header & 0x01) != 0 ? 2u : 1u);
    } else {
      if (length - at < lengthBytes) {
        return false;
      }
      valueLength = static_cast<uint32_t>(GetBeN(bytes + at, static_cast<int>(lengthBytes)));
      at += lengthBytes;
    }
    if (length - at < valueLength) {
      return false;
    }
    (*this)[key] = CBufferPointer(bytes + at, valueLength);
    at += valueLength;
  }
  return true;
}

bool CBinaryTermPropertiesMap::Find(int32_t id, CBufferPointer& value) const {
  const auto found = find(id);
  if (found == end()) {
    value.Clear();
    return false;
  }
  value = found->second;
  return true;
}

void CBinaryTermPropertiesMap::UnEscapeString(TVO::BaseString<char>& text, unsigned char windowsCharset) {
  TVO_CRASH_GUARD(guard, L"TPM::UnEsc len=%d", static_cast<int>(text.size()));
  const CWinCSMultiByteGuide guide(windowsCharset);
  size_t in = 0;
  size_t out = 0;
  const size_t size = text.size();
  // The length of the character at a position, cut at the end of the text.
  const auto characterLength = [&](size_t at) {
    const int sequence = guide.GetByteSequenceLength(static_cast<unsigned char>(text[at]));
    return sequence < 2 ? size_t{1} : std::min(static_cast<size_t>(sequence), size - at);
  };
  while (in < size) {
    size_t n = characterLength(in);
    if (n == 1) {
      // Both tests apply to one-byte characters only, so a trail byte equal to '<' or a backslash
      // is not taken for one.
      if (text[in] == '<') {
        break;
      }
      if (text[in] == '\\') {
        ++in;  // the escaped character stays without being looked at
        if (in == size) {
          break;
        }
        n = characterLength(in);
      }
    }
    for (; n > 0; --n) {
      text[out++] = text[in++];
    }
  }
  // For \<b\c<i>\d the walk stops with in at 5 and out at 3; the last five bytes move up and the
  // text shrinks from 10 to 8. Equal positions mean that nothing was dropped.
  if (out != in) {
    // The rest after an unescaped '<' moves up unchanged.
    while (in < size) {
      text[out++] = text[in++];
    }
    text.resize(out);
  }
}

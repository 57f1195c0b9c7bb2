#pragma once
// Definitions and their term properties. A definition comes in one of two
// layouts: the short one is the markup text, optionally followed by the
// byte 0x14 and the property block; the long one (RawTranslationBlock) is
//   u32 L, L bytes of text, u32 P, P bytes of property block
// (big-endian lengths). A property block starts with a lead byte that is
// not read, then packed entries of id and value bytes.

#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/strings/base_string.h"
#include "engine/foundation/strings/multibyte_guide.h"
#include "engine/glossary/definitions/lookup_events.h"

#include <cstdint>
#include <map>

// What a caller needs besides the split of a definition.
enum DefinitionRequirements : int {
  kAllEvents = 0,             // the full list of markup events
  kEventsIfLinksOrSeparator = 1,  // events only when a file link (or, short layout, a separator) may need them
  kSplitOnly = 2,             // the split alone
};

class CBinaryTranslationDecoder {
public:
  // linkNumberWidth: the byte count of an embedded-file number in the
  // markup (0 when links name their files).
  explicit CBinaryTranslationDecoder(uint32_t linkNumberWidth) : m_linkNumberWidth(linkNumberWidth) {}
  virtual ~CBinaryTranslationDecoder() = default;

  // Splits a definition into views of its text and property block (nothing
  // is copied) and appends markup events as the requirements ask. False,
  // with empty views, when the lengths of a long definition overrun its
  // bytes (the definition is damaged).
  bool SplitTranslation(bool longLayout, int requirements, const unsigned char* bytes, uint32_t length,
                        const CWinCSMultiByteGuide& guide, SCommonStringPointer& text,
                        SCommonStringPointer& properties, XMLLookupEventsList& events) const;
  bool SplitLongTranslation(int requirements, const unsigned char* bytes, uint32_t length,
                            const CWinCSMultiByteGuide& guide, SCommonStringPointer& text,
                            SCommonStringPointer& properties, XMLLookupEventsList& events) const;
  bool SplitShortTranslation(int requirements, const unsigned char* bytes, uint32_t length,
                             const CWinCSMultiByteGuide& guide, SCommonStringPointer& text,
                             SCommonStringPointer& properties, XMLLookupEventsList& events) const;

  uint32_t GetLinkNumberWidth() const { return m_linkNumberWidth; }

private:
  uint32_t m_linkNumberWidth;
};

// A decoded property block: value bytes by term property id, ordered by id.
class CBinaryTermPropertiesMap : public std::map<int32_t, CBufferPointer> {
public:
  // Decodes the packed entries (the bytes after the block's lead byte); a
  // later entry with the same id replaces the earlier one. False when an
  // entry runs past the end; the entries read before it stay.
  bool FromBinaryEncoding(const unsigned char* bytes, uint32_t length);
  // The value of an id; false and an emptied buffer when it is absent.
  bool Find(int32_t id, CBufferPointer& value) const;

  // Removes escape backslashes from a text value in place: a backslash is
  // dropped and the character after it kept as it is; a '<' that is not
  // escaped ends the walk (the rest, markup included, stays as it is).
  // Two-byte characters of the charset are stepped over whole.
  static void UnEscapeString(TVO::BaseString<char>& text, unsigned char windowsCharset);
};

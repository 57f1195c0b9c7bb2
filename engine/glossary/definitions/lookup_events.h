#pragma once
// The events of one definition's markup: the places a definition formatter
// must rewrite (links, charset switches, embedded-file links, oversized
// images) and every other tag, each with its byte positions in the
// definition, in the order they were met. The builder rides on the markup
// tag scanner: the scanner reads tags, the builder reads free text, comment
// bodies and attribute values (by whole multibyte characters of the charset
// in force) and turns each finished tag into events. It also finds the
// separator byte before the term properties of a short definition.

#include "engine/foundation/io/stream_interfaces.h"
#include "engine/foundation/strings/base_string.h"
#include "engine/foundation/strings/multibyte_guide.h"
#include "engine/services/markup/xml_tag_marks.h"
#include "engine/services/markup/xml_text_reader.h"

#include <cstdint>
#include <vector>

enum ELookupXMLEventType : int32_t {
  kLookupEventFileLink = 0,         // a 0x1e byte and the file number or name after it
  kLookupEventCharset = 1,          // a charset tag; charset holds the charset now in force
  kLookupEventOversizedImage = 2,   // a width or height attribute of an img tag beyond 1500
  kLookupEventTag = 3,              // any other tag; title holds its name
  kLookupEventLinkStart = 4,        // an opening A tag with href
  kLookupEventLinkEnd = 5,          // the closing tag of such an A
  kLookupEventNone = 6,             // a fresh event, never listed
};

// Bytes of definition markup with a meaning of their own.
namespace DefinitionBytes {
inline constexpr char kFileLink = 0x1E;       // followed by a file number or a name
inline constexpr char kFileNameEnd = 0x1F;    // ends the name of a named file link
inline constexpr char kTermProperties = 0x14; // separates a short definition's properties
}  // namespace DefinitionBytes

struct SLookupXMLEvent {
  int32_t type = kLookupEventNone;
  uint32_t start = UINT32_MAX;
  uint32_t end = UINT32_MAX;
  uint32_t fileNumber = UINT32_MAX;  // 0 when the link names its file
  uint8_t charset = 0;
  TVO::BaseString<char> text;         // file name, link target or attribute value
  TVO::BaseString<char> glossaryURI;  // a link's "glossuri"
  TVO::BaseString<char> title;        // a link's "title", or a tag event's tag name
};

using XMLLookupEventsList = std::vector<SLookupXMLEvent>;

class CXMLLookupEventsBuilder : public CBasicInternalXMLTextReader<char> {
public:
  // The reader and the guide are borrowed; charset tags switch the guide.
  // linkNumberWidth is the byte count of a file link's number (0: links
  // name their files, ended by 0x1f).
  CXMLLookupEventsBuilder(BPositionBasedReader& reader, CWinCSMultiByteGuide& guide, uint32_t linkNumberWidth);
  ~CXMLLookupEventsBuilder() override = default;

  void SetEventsList(XMLLookupEventsList* events) { m_events = events; }
  // The position of the separator byte, or -1 when the scan met none.
  int32_t GetTermPropsStartPos() const { return m_termPropsStart; }

  char ReadXMLAttributeValue(int position, const TVO::BaseString<char>& tagName,
                             const TVO::BaseString<char>& attributeName, const char* skip,
                             TVO::BaseString<char>& value, const char* delimiters) override;
  char ReadFreeText(const TVO::BaseString<char>& element, const char* delimiters) override;
  char ReadCommentText(TVO::BaseString<char>& text, const char* delimiters) override;
  void Tag(const CBasicXMLTagMark<char>& tag) override;

  void AppendTagMark(const CBasicXMLTagMark<char>& tag);
  // Reads one file link; the reader stands just after its 0x1e byte.
  void AppendLinkToFile();
  // Reads up to one of terminators; a quoted string is read whole, so that
  // a terminator inside it does not end the read. Appends what was read.
  char ParseQuotedStrings(const char* terminators, TVO::BaseString<char>& text);

  // Runs the tag scanner over bytes [0, length) and appends the events to
  // the list; the separator's position (or -1) is returned.
  static int32_t Scan(const char* bytes, int32_t length, const CWinCSMultiByteGuide& guide,
                      uint32_t linkNumberWidth, XMLLookupEventsList& events);

private:
  char Read(const char* skip, TVO::BaseString<char>& piece, const char* delimiters);
  void Append(SLookupXMLEvent&& event);

  CWinCSMultiByteGuide& m_guide;
  std::vector<uint8_t> m_savedCharsets;
  std::vector<bool> m_openLinks;
  BPositionBasedReader* m_reader;
  uint32_t m_linkNumberWidth;
  int32_t m_termPropsStart = -1;
  XMLLookupEventsList* m_events = nullptr;
};

// True for a whole decimal number (an optional sign, then digits) below 0
// or above 1500; any count of digits is handled without overflow.
bool IsOversizedImageDimension(const TVO::BaseString<char>& value);

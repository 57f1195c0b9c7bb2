/*
 * Scans one definition's markup and lists the places a formatter has to handle, with their byte
 * ranges. Scan drives the tag scanner, which calls back into the builder for free text, comments
 * and attribute values, and then passes each finished tag to Tag. Both sides share one reader, so
 * whatever a callback consumes is gone for the scanner. They also depend on one charset guide,
 * which Tag switches in mid-scan, so tags must be handled in document order. A file link inside an
 * attribute value is listed before the tag that holds it, because the tag is finished later.
 */
#include "engine/glossary/definitions/lookup_events.h"

#include "engine/foundation/io/memory_streams.h"
#include "engine/glossary/attributes/glossary_attributes.h"

#include <utility>

namespace {

bool SameName(const TVO::BaseString<char>& name, const char* expected) {
  return name.CompareI(TVO::BaseString<char>(expected)) == 0;
}

// A self-closing tag has both flags set and counts as neither opening nor closing here, so it
// leaves the charset and link stacks alone.
bool IsOpening(const CBasicXMLTagMark<char>& tag) { return tag.m_bOpening && !tag.m_bClosing; }
bool IsClosing(const CBasicXMLTagMark<char>& tag) { return tag.m_bClosing && !tag.m_bOpening; }

// The terminating zero is never matched, so a zero c gives false.
bool Contains(const char* set, char c) {
  for (; *set != 0; ++set) {
    if (*set == c) {
      return true;
    }
  }
  return false;
}

// The end is exclusive: a <b> at offset 2 covers 2 to 5.
SLookupXMLEvent EventOfTag(int32_t type, const CBasicXMLTagMark<char>& tag) {
  SLookupXMLEvent event;
  event.type = type;
  event.start = static_cast<uint32_t>(tag.m_iInitialPos);
  event.end = static_cast<uint32_t>(tag.m_iNextPos);
  return event;
}

}  // namespace

bool IsOversizedImageDimension(const TVO::BaseString<char>& value) {
  size_t i = 0;
  bool negative = false;
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) {
    negative = value[i] == '-';
    ++i;
  }
  // An empty value or a lone sign is no number.
  if (i == value.size()) {
    return false;
  }
  // Leading zeros are passed over; more than four significant digits is
  // above 1500 whatever they are.
  uint32_t number = 0;
  int significant = 0;
  for (; i < value.size(); ++i) {
    const char c = value[i];
    if (c < '0' || c > '9') {
      return false;
    }
    // Only the first four significant digits are added up, so number stays at or below 9999. For
    // "10000" it stops at 1000, and the count of five decides; "0001501" has four and gives 1501.
    if (significant > 0 || c != '0') {
      if (++significant <= 4) {
        number = number * 10 + static_cast<uint32_t>(c - '0');
      }
    }
  }
  // A single nonzero digit makes the value negative; "-0" has none and passes as zero.
  if (negative) {
    return significant > 0;
  }
  return significant > 4 || number > 1500;
}

CXMLLookupEventsBuilder::CXMLLookupEventsBuilder(BPositionBasedReader& reader, CWinCSMultiByteGuide& guide,
                                                 uint32_t linkNumberWidth)
    : m_guide(guide), m_reader(&reader), m_linkNumberWidth(linkNumberWidth) {}

char CXMLLookupEventsBuilder::Read(const char* skip, TVO::BaseString<char>& piece, const char* delimiters) {
  return m_reader->ReadUntilDelimiter(skip, piece, delimiters, m_guide);
}

void CXMLLookupEventsBuilder::Append(SLookupXMLEvent&& event) {
  if (m_events != nullptr) {
    m_events->push_back(std::move(event));
  }
}

char CXMLLookupEventsBuilder::ReadXMLAttributeValue(int, const TVO::BaseString<char>&,
                                                    const TVO::BaseString<char>&, const char* skip,
                                                    TVO::BaseString<char>& value, const char* delimiters) {
  // The file link byte becomes an extra stop, since the number bytes after it are binary and could
  // otherwise be taken for a delimiter.
  TVO::BaseString<char> stops(delimiters);
  stops.push_back(DefinitionBytes::kFileLink);
  TVO::BaseString<char> piece;
  char c = Read(skip, piece, stops.c_str());
  value += piece;
  while (c == DefinitionBytes::kFileLink) {
    AppendLinkToFile();
    // Nothing is skipped after a link, so the text behind it joins the value unchanged: x, a link
    // and y give "xy".
    c = Read("", piece, stops.c_str());
    value += piece;
  }
  return c;
}

char CXMLLookupEventsBuilder::ReadFreeText(const TVO::BaseString<char>& element, const char* delimiters) {
  TVO::BaseString<char> scratch;
  // Script text is read with its quoted strings whole, so a delimiter inside a string does not end
  // it. The properties separator is not looked for here and counts as script text.
  if (SameName(element, "script")) {
    return ParseQuotedStrings(delimiters, scratch);
  }
  TVO::BaseString<char> stops(delimiters);
  stops.push_back(DefinitionBytes::kTermProperties);
  const char c = Read("", scratch, stops.c_str());
  if (c == DefinitionBytes::kTermProperties) {
    // The reader has already passed the separator, hence the minus one. The zero returned is the
    // same answer as at the end of the text, so the scan stops here.
    m_termPropsStart = m_reader->GetPosition() - 1;
    return 0;
  }
  return c;
}

char CXMLLookupEventsBuilder::ReadCommentText(TVO::BaseString<char>& text, const char* delimiters) {
  return ParseQuotedStrings(delimiters, text);
}

char CXMLLookupEventsBuilder::ParseQuotedStrings(const char* terminators, TVO::BaseString<char>& text) {
  // The terminating quote: a quote among the terminators, the apostrophe first.
  const char terminatingQuote = Contains(terminators, '\'') ? '\'' : Contains(terminators, '"') ? '"' : 0;
  TVO::BaseString<char> outside(terminators);
  outside += "\"'";
  outside.push_back(DefinitionBytes::kFileLink);
  TVO::BaseString<char> stops = outside;
  char open = 0;
  TVO::BaseString<char> piece;
  for (;;) {
    const char c = Read("", piece, stops.c_str());
    text += piece;
    // A link leaves the open quote and the current stops as they were, so a string continues after
    // it.
    if (c == DefinitionBytes::kFileLink) {
      AppendLinkToFile();
      continue;
    }
    if (c != '"' && c != '\'') {
      return c;  // a terminator, or 0 at the end of the text
    }
    if (c == terminatingQuote) {
      return c;
    }
    text.push_back(c);
    // For "a>b"> with > as terminator, the first quote narrows the stops, the inner > is read as
    // text, the second quote restores them and the last > ends the read. A string left open runs
    // to the end of the text.
    if (c == open) {
      open = 0;
      stops = outside;
    } else {
      open = c;
      stops.clear();
      if (terminatingQuote != 0) {
        stops.push_back(terminatingQuote);
      }
      stops.push_back(c);
      stops.push_back(DefinitionBytes::kFileLink);
    }
  }
}

void CXMLLookupEventsBuilder::AppendLinkToFile() {
  SLookupXMLEvent event;
  event.type = kLookupEventFileLink;
  // Counts the 0x1e byte in, which the reader has just passed.
  event.start = static_cast<uint32_t>(m_reader->GetPosition() - 1);
  if (m_linkNumberWidth > 0) {
    uint32_t number = 0;
    for (uint32_t i = 0; i < m_linkNumberWidth; ++i) {
      unsigned char byte = 0;
      if (m_reader->ReadBytes(&byte, 1) != 1) {
        return;  // the number is cut: no link
      }
      // The number is stored with its high byte first: 00 00 00 07 gives 7, and the event spans 5
      // bytes with the marker.
      number = (number << 8) | byte;
    }
    event.fileNumber = number;
  } else {
    const char end[2] = {DefinitionBytes::kFileNameEnd, 0};
    if (Read("", event.text, end) != DefinitionBytes::kFileNameEnd) {
      return;  // the name is not ended: no link
    }
    event.fileNumber = 0;
  }
  event.end = static_cast<uint32_t>(m_reader->GetPosition());
  Append(std::move(event));
}

void CXMLLookupEventsBuilder::AppendTagMark(const CBasicXMLTagMark<char>& tag) {
  SLookupXMLEvent event = EventOfTag(kLookupEventTag, tag);
  event.title = tag.m_name;
  Append(std::move(event));
}

void CXMLLookupEventsBuilder::Tag(const CBasicXMLTagMark<char>& tag) {
  if (SameName(tag.m_name, "charset")) {
    if (IsOpening(tag)) {
      for (const CBasicXMLAttributeMark<char>& attribute : tag.m_attributes) {
        if (SameName(attribute.m_name, "C") && attribute.m_value.size() == 1) {
          // The charset in force is saved before the switch, so that the matching closing tag can
          // bring it back; nested switches unwind in reverse order.
          m_savedCharsets.push_back(m_guide.GetCharset());
          const int letter = TVO::TypeManipulate<char>::ToUp(attribute.m_value[0]);
          // The letter is an index counted from A, in either case: "l" gives 11. The switch takes
          // effect for the text read after this tag.
          m_guide.SetCharset(static_cast<unsigned char>(GetWindowsCharsetByIndex(letter - 'A')));
          SLookupXMLEvent event = EventOfTag(kLookupEventCharset, tag);
          event.charset = m_guide.GetCharset();
          Append(std::move(event));
          return;
        }
      }
      return;  // a charset tag without a one-letter C changes nothing
    }
    // A closing tag with no saved charset falls through and is listed as a plain tag.
    if (IsClosing(tag) && !m_savedCharsets.empty()) {
      m_guide.SetCharset(m_savedCharsets.back());
      m_savedCharsets.pop_back();
      SLookupXMLEvent event = EventOfTag(kLookupEventCharset, tag);
      event.charset = m_guide.GetCharset();
      Append(std::move(event));
      return;
    }
    AppendTagMark(tag);
    return;
  }
  if (SameName(tag.m_name, "A")) {
    if (IsOpening(tag)) {
      SLookupXMLEvent event = EventOfTag(kLookupEventTag, tag);
      bool link = false;
      TVO::BaseString<char> title;
      // If an attribute is repeated, the last one wins.
      for (const CBasicXMLAttributeMark<char>& attribute : tag.m_attributes) {
        if (SameName(attribute.m_name, "href")) {
          link = true;
          event.text = attribute.m_value;
        } else if (SameName(attribute.m_name, "glossuri")) {
          event.glossaryURI = attribute.m_value;
        } else if (SameName(attribute.m_name, "title")) {
          title = attribute.m_value;
        }
      }
      if (link) {
        event.type = kLookupEventLinkStart;
        event.title = title;
        Append(std::move(event));
      } else {
        AppendTagMark(tag);
      }
      // Anchors without href are pushed too, so that each closing tag is paired with its own
      // opening tag and only the end of a real link gives a link end event.
      m_openLinks.push_back(link);
      return;
    }
    if (IsClosing(tag) && !m_openLinks.empty()) {
      const bool link = m_openLinks.back();
      m_openLinks.pop_back();
      if (link) {
        Append(EventOfTag(kLookupEventLinkEnd, tag));
      } else {
        AppendTagMark(tag);
      }
      return;
    }
    AppendTagMark(tag);
    return;
  }
  AppendTagMark(tag);
  // Tests the opening flag alone, so that a self-closing img is checked as well. The dimension
  // events follow the tag's own event, and their range covers the whole attribute, name included.
  if (tag.m_bOpening && SameName(tag.m_name, "img")) {
    for (const CBasicXMLAttributeMark<char>& attribute : tag.m_attributes) {
      if ((SameName(attribute.m_name, "width") || SameName(attribute.m_name, "height")) &&
          IsOversizedImageDimension(attribute.m_value)) {
        SLookupXMLEvent event;
        event.type = kLookupEventOversizedImage;
        event.start = static_cast<uint32_t>(attribute.m_iInitialPos);
        event.end = static_cast<uint32_t>(attribute.m_iNextPos);
        event.text = attribute.m_value;
        Append(std::move(event));
      }
    }
  }
}

int32_t CXMLLookupEventsBuilder::Scan(const char* bytes, int32_t length, const CWinCSMultiByteGuide& guide,
                                      uint32_t linkNumberWidth, XMLLookupEventsList& events) {
  BufferReader reader(bytes, length);
  // Charset switches act on this copy, so the caller's guide keeps its charset.
  CWinCSMultiByteGuide working = guide;
  CXMLLookupEventsBuilder builder(reader, working, linkNumberWidth);
  // Must be set before the scan, as events are dropped while there is no list. New events are
  // added behind those already in it.
  builder.SetEventsList(&events);
  // The events are all the scan is for: its tags are not kept.
  ScanXMLTags<char>(reader, builder, nullptr);
  return builder.GetTermPropsStartPos();
}

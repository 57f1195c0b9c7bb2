/*
 * Turns the bytes of a stored definition into a list of positioned markup events and checks the
 * binary layout around that text. BuildEvents hands a builder to the tag scanner, which calls it
 * back for stretches of text and for finished tags. The callbacks read through one shared reader
 * and append to one list, so events stand in order of discovery: a file link inside an attribute
 * comes before the event of its own tag, although it starts later. The layout checks work on raw
 * bytes and share nothing with the scan.
 */
#include "engine/glossary/search/definition_markup.h"

#include "engine/foundation/io/memory_streams.h"
#include "engine/glossary/attributes/glossary_attributes.h"
#include "engine/services/markup/xml_tag_marks.h"
#include "engine/services/markup/xml_text_reader.h"

#include <climits>
#include <cstring>
#include <strings.h>

namespace DefinitionMarkup {
namespace {

constexpr char kSeparator = '\x14';
constexpr char kFileLinkByte = '\x1e';
constexpr char kFileNameEnd = '\x1f';

bool SameName(const TVO::BaseString<char>& name, const char* expected) {
  return strcasecmp(name.c_str(), expected) == 0;
}

// A whole decimal number below 0 or above 1500; many digits count as large
// without overflow.
bool IsOversizedDimension(const std::string& value) {
  // A lone sign or an empty value is no number and gives false, as does "12px" at its first
  // letter. "1500" passes as normal, "1501" is oversized, "-1" is oversized and "-0" is not.
  size_t i = 0;
  bool negative = false;
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) {
    negative = value[i] == '-';
    ++i;
  }
  if (i == value.size()) {
    return false;
  }
  uint64_t n = 0;
  for (; i < value.size(); ++i) {
    if (value[i] < '0' || value[i] > '9') {
      return false;
    }
    // Once n has six digits it stops growing, yet the loop goes on so that a later non-digit still
    // rejects the value.
    if (n < 100000) {
      n = n * 10 + static_cast<uint64_t>(value[i] - '0');
    }
  }
  return negative ? n > 0 : n > 1500;
}

// Holds the state that must survive between callbacks: the charset in force, the charsets to
// return to, and whether each open A element was a link.
class CEventsBuilder : public CBasicInternalXMLTextReader<char> {
public:
  CEventsBuilder(BufferReader& reader, const CWinCSMultiByteGuide& guide, uint32_t linkWidth, EventList& events)
      : m_guide(guide), m_reader(reader), m_linkWidth(linkWidth), m_events(events) {}

  int32_t GetTermPropsStartPos() const { return m_separator; }

  char ReadXMLAttributeValue(int, const TVO::BaseString<char>&, const TVO::BaseString<char>&, const char* skip,
                             TVO::BaseString<char>& value, const char* delimiters) override {
    // The file link byte is added to the stops so that an embedded link is consumed as a unit; its
    // number bytes could otherwise be mistaken for a closing quote or another delimiter.
    std::string stops = std::string(delimiters) + kFileLinkByte;
    const char* skipNow = skip;
    for (;;) {
      const char c = m_reader.ReadUntilDelimiter(skipNow, value, stops.c_str(), m_guide);
      // The characters to skip apply only before the value; after an embedded link the same
      // characters belong to the value.
      skipNow = "";
      if (c != kFileLinkByte) {
        return c;
      }
      AppendLinkToFile();
    }
  }

  char ReadFreeText(const TVO::BaseString<char>& element, const char* delimiters) override {
    TVO::BaseString<char> scratch;
    // Script text is read for its file links only and the text itself is dropped. A 0x14 byte in a
    // script is not taken as the separator, because this branch returns before that stop is added.
    if (SameName(element, "script")) {
      return ParseQuotedStrings(delimiters, scratch);
    }
    const std::string stops = std::string(delimiters) + kSeparator;
    const char c = m_reader.ReadUntilDelimiter("", scratch, stops.c_str(), m_guide);
    if (c == kSeparator) {
      // The reader already stands behind the separator, hence the step back by one. Returning 0
      // instead of a delimiter ends the scan, so the property bytes that follow are not parsed as
      // markup.
      m_separator = m_reader.GetPosition() - 1;
      return 0;
    }
    return c;
  }

  char ReadCommentText(TVO::BaseString<char>& text, const char* delimiters) override {
    return ParseQuotedStrings(delimiters, text);
  }

  void Tag(const CBasicXMLTagMark<char>& tag) override {
    // A tag with both flags set, such as a self-closed one, is neither opening nor closing here
    // and falls through to the plain tag event.
    const bool opening = tag.m_bOpening && !tag.m_bClosing;
    const bool closing = tag.m_bClosing && !tag.m_bOpening;
    SEvent e;
    e.start = static_cast<uint32_t>(tag.m_iInitialPos);
    e.end = static_cast<uint32_t>(tag.m_iNextPos);
    if (SameName(tag.m_name, "charset")) {
      if (opening) {
        for (const auto& a : tag.m_attributes) {
          if (SameName(a.m_name, "C") && a.m_value.size() == 1) {
            // The old charset is saved before the switch so that the matching closing tag can
            // restore it; nested charset tags unwind in reverse order.
            m_saved.push_back(m_guide.GetCharset());
            char letter = a.m_value[0];
            if (letter >= 'a' && letter <= 'z') {
              letter = static_cast<char>(letter - 32);
            }
            // Letters A to U map to indexes 0 to 20, so "c" becomes "C" and index 2. Any other
            // single character selects charset 1.
            const int index = letter >= 'A' && letter <= 'U' ? letter - 'A' : -1;
            const int charset = index >= 0 ? GetWindowsCharsetByIndex(index) : 1;
            // The guide must change now, not when the events are used, because the reads that
            // follow pass it to the reader to step through multi-byte characters.
            m_guide.SetCharset(static_cast<unsigned char>(charset));
            e.type = kCharsetSwitch;
            e.charset = static_cast<uint8_t>(charset);
            m_events.push_back(e);
            return;
          }
        }
        return;
      }
      if (closing && !m_saved.empty()) {
        const unsigned char previous = m_saved.back();
        m_saved.pop_back();
        m_guide.SetCharset(previous);
        e.type = kCharsetSwitch;
        e.charset = previous;
        m_events.push_back(e);
        return;
      }
      AppendTag(tag, e);
      return;
    }
    if (SameName(tag.m_name, "A")) {
      if (opening) {
        bool link = false;
        for (const auto& a : tag.m_attributes) {
          if (SameName(a.m_name, "href")) {
            link = true;
            e.text = a.m_value;
          } else if (SameName(a.m_name, "glossuri")) {
            e.glossaryURI = a.m_value;
          } else if (SameName(a.m_name, "title")) {
            e.title = a.m_value;
          }
        }
        // One flag is pushed for each opening A, link or not, so that closing tags pair up. An A
        // with href inside an A without it gives kTag, kLinkStart, kLinkEnd, kTag.
        m_links.push_back(link);
        if (link) {
          e.type = kLinkStart;
          m_events.push_back(e);
        } else {
          // A fresh event is used because e may already hold a glossuri value, which a plain tag
          // must not carry.
          SEvent plainTag;
          plainTag.start = e.start;
          plainTag.end = e.end;
          AppendTag(tag, plainTag);
        }
        return;
      }
      if (closing && !m_links.empty()) {
        const bool link = m_links.back();
        m_links.pop_back();
        if (link) {
          e.type = kLinkEnd;
          m_events.push_back(e);
        } else {
          AppendTag(tag, e);
        }
        return;
      }
      AppendTag(tag, e);
      return;
    }
    AppendTag(tag, e);
    // This tests the raw flag rather than `opening`, so an image tag that also closes itself is
    // checked too. The extra event follows the tag's own event and covers just the attribute, one
    // event for each oversized dimension.
    if (SameName(tag.m_name, "img") && tag.m_bOpening) {
      for (const auto& a : tag.m_attributes) {
        if ((SameName(a.m_name, "width") || SameName(a.m_name, "height")) && IsOversizedDimension(a.m_value)) {
          SEvent image;
          image.type = kOversizedImage;
          image.start = static_cast<uint32_t>(a.m_iInitialPos);
          image.end = static_cast<uint32_t>(a.m_iNextPos);
          image.text = a.m_value;
          m_events.push_back(image);
        }
      }
    }
  }

private:
  void AppendTag(const CBasicXMLTagMark<char>& tag, SEvent e) {
    e.type = kTag;
    e.title = tag.m_name;
    m_events.push_back(e);
  }

  // Called with the reader just behind the 0x1e byte, so start is the position of that byte and
  // end lies behind the number or the name's end byte. With a width of 4 and the byte at 100, the
  // event spans 100 to 105. A link cut off by the end of the data adds no event.
  void AppendLinkToFile() {
    SEvent e;
    e.type = kFileLink;
    e.start = static_cast<uint32_t>(m_reader.GetPosition() - 1);
    if (m_linkWidth > 0) {
      unsigned char bytes[8];
      const uint32_t width = m_linkWidth > 8 ? 8 : m_linkWidth;
      if (m_reader.ReadBytes(bytes, static_cast<int>(width)) != static_cast<int>(width)) {
        return;
      }
      uint64_t number = 0;
      for (uint32_t i = 0; i < width; ++i) {
        // The first byte is the highest: 00 00 01 02 gives 258.
        number = (number << 8) | bytes[i];
      }
      e.fileNumber = static_cast<uint32_t>(number);
    } else {
      TVO::BaseString<char> name;
      const char stops[] = {kFileNameEnd, 0};
      if (m_reader.ReadUntilDelimiter("", name, stops, m_guide) != kFileNameEnd) {
        return;
      }
      e.fileNumber = 0;
      e.text = name;
    }
    e.end = static_cast<uint32_t>(m_reader.GetPosition());
    m_events.push_back(e);
  }

  // Reads up to a delimiter but passes over delimiters inside quoted strings. With "<" as
  // delimiter, x="a<b"< stops at the last "<", since the first one lies between quotes. File links
  // are recorded inside and outside quotes.
  char ParseQuotedStrings(const char* delimiters, TVO::BaseString<char>& text) {
    std::string base = std::string(delimiters) + "\"'" + kFileLinkByte;
    char terminatingQuote = 0;
    // When a quote is itself a delimiter, the text sits inside that quote, and meeting it outside
    // a nested string ends the read.
    if (std::strchr(delimiters, '\'') != nullptr) {
      terminatingQuote = '\'';
    } else if (std::strchr(delimiters, '"') != nullptr) {
      terminatingQuote = '"';
    }
    std::string stops = base;
    char open = 0;
    for (;;) {
      const char c = m_reader.ReadUntilDelimiter("", text, stops.c_str(), m_guide);
      if (c == 0) {
        return 0;
      }
      if (c == kFileLinkByte) {
        AppendLinkToFile();
        continue;
      }
      if (c == '"' || c == '\'') {
        if (c == terminatingQuote && open == 0) {
          return c;
        }
        // The reader consumed the quote as a stop, so it is put back into the text. A terminating
        // quote met inside a string of the other kind is also added here and leaves `open`
        // unchanged.
        text += c;
        if (open == c) {
          open = 0;
          stops = base;
        } else if (open == 0) {
          open = c;
          stops.clear();
          // Only quotes and the file link byte stop the read from here on; `base` comes back when
          // the string closes.
          if (terminatingQuote != 0) {
            stops += terminatingQuote;
          }
          stops += c;
          stops += kFileLinkByte;
        }
        continue;
      }
      return c;
    }
  }

  // The builder's own copy, so charset switches during the scan do not reach the caller's guide.
  CWinCSMultiByteGuide m_guide;
  std::vector<unsigned char> m_saved;
  std::vector<bool> m_links;
  BufferReader& m_reader;
  uint32_t m_linkWidth;
  int32_t m_separator = -1;
  EventList& m_events;
};

uint32_t BigEndian32(const unsigned char* b) {
  // The bytes are widened before the shift because a first byte of 0x80 or more would not fit a
  // signed int when shifted by 24.
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

}  // namespace

int32_t BuildEvents(const unsigned char* text, uint32_t length, const CWinCSMultiByteGuide& guide, uint32_t linkWidth,
                    EventList& events) {
  // The upper limit exists because the reader takes an int length. Events already in the list are
  // kept, as the scan only appends.
  if (length == 0 || length > static_cast<uint32_t>(INT_MAX)) {
    return -1;
  }
  BufferReader reader(text, static_cast<int>(length));
  CEventsBuilder builder(reader, guide, linkWidth, events);
  try {
    // Constructing the list runs the whole scan and drives the builder; the list itself is not
    // used afterwards.
    CBasicXMLTagMarksList<char> tags(reader, builder);
  } catch (...) {
    // The scanner reports damaged markup by throwing; the events found so
    // far stand, the rest of the text is plain text.
  }
  return builder.GetTermPropsStartPos();
}

bool SplitLongDefinition(const unsigned char* block, uint32_t length, const unsigned char*& text, uint32_t& textLength,
                         const unsigned char*& properties, uint32_t& propertiesLength) {
  if (length < 8) {
    return false;
  }
  textLength = BigEndian32(block);
  // Subtracting from the known length instead of adding to the stored one keeps a huge stored
  // value from wrapping. With length 20 and a text of 5, the second length is read at offset 9 and
  // may be at most 7.
  if (textLength > length - 8) {
    return false;
  }
  propertiesLength = BigEndian32(block + 4 + textLength);
  if (propertiesLength > length - 8 - textLength) {
    return false;
  }
  // Both pointers refer into the caller's block, which must outlive them. They are set only on
  // success, whereas the lengths may have changed on failure.
  text = block + 4;
  properties = block + 8 + textLength;
  return true;
}

bool CheckTermProperties(const unsigned char* entries, uint32_t length) {
  uint32_t i = 0;
  while (i < length) {
    // Bit 0x40 announces a key byte and bits 4 and 5 give the number of length bytes. Without
    // length bytes the low bits hold the size: 0x43 means a key byte and 4 value bytes, 0x01 means
    // 2 value bytes and no key.
    const unsigned char h = entries[i++];
    const bool keyByte = (h & 0x40) != 0;
    const uint32_t n = (h >> 4) & 3u;
    uint64_t valueLength = 0;
    // Checked before the step so that i never passes length; the later `length - i` would wrap
    // otherwise.
    if (keyByte && i >= length) {
      return false;
    }
    if (keyByte) {
      ++i;
    }
    if (n == 0) {
      valueLength = keyByte ? (h & 0x0Fu) + 1 : ((h & 1u) != 0 ? 2 : 1);
    } else {
      if (length - i < n) {
        return false;
      }
      for (uint32_t k = 0; k < n; ++k) {
        valueLength = (valueLength << 8) | entries[i++];
      }
    }
    if (valueLength > length - i) {
      return false;
    }
    i += static_cast<uint32_t>(valueLength);
  }
  return true;
}

}  // namespace DefinitionMarkup

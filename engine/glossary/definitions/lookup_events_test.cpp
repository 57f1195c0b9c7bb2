/*
 * Checks the markup event scan by running short texts through Scan and comparing the events,
 * flattened to one string, with the expected string. Since the whole string is compared, a
 * missing, extra, misplaced or reordered event fails the case. Separate tests cover attribute
 * values around a file link, double-byte text and the image dimension limit.
 */
#include "engine/glossary/definitions/lookup_events.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Scanned {
  XMLLookupEventsList events;
  int32_t termProps = -1;
};

// The text is passed with its size, so zero bytes inside it reach the scanner. The default
// charset, 1, is the one that the charset cases expect to be restored.
Scanned ScanText(const std::string& text, uint32_t width, unsigned char charset = 1) {
  Scanned out;
  out.termProps = CXMLLookupEventsBuilder::Scan(text.data(), static_cast<int32_t>(text.size()),
                                                CWinCSMultiByteGuide(charset), width, out.events);
  return out;
}

// type:start-end[/extra] for each event, extra being the file number, the
// charset or the text.
std::string Describe(const XMLLookupEventsList& events) {
  std::string out;
  for (const SLookupXMLEvent& e : events) {
    out += std::to_string(e.type) + ":" + std::to_string(e.start) + "-" + std::to_string(e.end);
    switch (e.type) {
      case kLookupEventFileLink:
        // A numbered link prints as "/7" and a named one as "/0=pic.gif", so the two forms cannot
        // be confused.
        out += "/" + std::to_string(e.fileNumber) + (e.text.empty() ? "" : "=" + std::string(e.text.c_str()));
        break;
      case kLookupEventCharset:
        out += "/" + std::to_string(e.charset);
        break;
      case kLookupEventOversizedImage:
        out += "/" + std::string(e.text.c_str());
        break;
      case kLookupEventTag:
        out += "/" + std::string(e.title.c_str());
        break;
      case kLookupEventLinkStart:
        out += "/" + std::string(e.text.c_str()) + "|" + e.glossaryURI.c_str() + "|" + e.title.c_str();
        break;
      // A link end has nothing but its positions to show.
      default:
        break;
    }
    out += " ";
  }
  return out;
}

TEST(CXMLLookupEventsBuilder, ProducesTheEventsOfEachKindWithTheirPositions) {
  // The text is a std::string because some cases hold zero bytes, which would end a plain C string
  // early.
  struct Case {
    const char* name;
    std::string text;
    uint32_t width;
    const char* expected;
    int32_t termProps;
  };
  // Texts with zero bytes give their length explicitly. Ends are exclusive: in the first case <b>
  // covers 2 to 5, the separator stands at 6 and the <i> behind it yields nothing. In the restore
  // case the first closing tag returns to charset 1, while the second finds nothing saved and is
  // listed as a plain tag. Cut file links expect an empty list, since neither the link nor its
  // unfinished tag is complete.
  const Case cases[] = {
      {"separator stops the scan", std::string("ab<b>c\x14<i>", 9), 4, "3:2-5/b ", 6},
      {"file link N=4 in a value", std::string("<img src=\"\x1e\x00\x00\x00\x07.\">", 18), 4,
       "0:10-15/7 3:0-18/img ", -1},
      {"file link N=0 with a name", "<img src=\"\x1epic.gif\x1f\">", 0, "0:10-19/0=pic.gif 3:0-21/img ", -1},
      {"file link N=0 cut at the end", "<img src=\x1epic", 0, "", -1},
      {"file link N=4 cut", std::string("<img src=\x1e\x00\x00", 12), 4, "", -1},
      {"img width 1501", "<img width=1501 height=\"1500\">", 4, "3:0-30/img 2:5-16/1501 ", -1},
      {"img width percent and negative", "<img width=\"80%\" height=-3/>", 4, "3:0-28/img 2:17-27/-3 ", -1},
      {"img dimension of many digits", "<IMG Height=99999999999999999999999>", 4,
       "3:0-36/IMG 2:5-36/99999999999999999999999 ", -1},
      {"charset switch and restore",
       "<charset c=\"l\">x</charset></charset>", 4, "1:0-15/177 1:16-26/1 3:26-36/charset ", -1},
      {"charset without a one-letter C", "<charset c=\"lm\">x<charset>", 4, "", -1},
      {"charset letter outside A-U", "<charset C=z>", 4, "1:0-13/1 ", -1},
      {"link with href, glossuri and title", "<a href=\"tvword://x\" glossuri=g title=t>w</A>", 4,
       "4:0-40/tvword://x|g|t 5:41-45 ", -1},
      {"A without href", "<a name=x>w</a>", 4, "3:0-10/a 3:11-15/a ", -1},
      {"closing A with nothing open", "</a>", 4, "3:0-4/a ", -1},
      {"quoted '>' inside a comment", "<!-- \"a>b\" -->x<b>", 4, "3:0-14/ 3:15-18/b ", -1},
      {"0x14 inside a script's quoted string", "<script>s=\"\x14\"</script>y\x14z", 4,
       "3:0-8/script 3:13-22/script ", 23},
      {"0x14 inside a script outside quotes is no separator", "<script>\x14</script>", 4,
       "3:0-8/script 3:9-18/script ", -1},
  };
  for (const Case& c : cases) {
    // Names the failing case, as all of them share the same two checks.
    SCOPED_TRACE(c.name);
    const Scanned s = ScanText(c.text, c.width);
    EXPECT_EQ(Describe(s.events), c.expected);
    EXPECT_EQ(s.termProps, c.termProps);
  }
}

TEST(CXMLLookupEventsBuilder, FileLinkBytesStayOutOfTheAttributeValue) {
  // The link takes 5 of the 18 bytes, from the 0x1e at offset 10 up to 15, with a character of the
  // value on either side.
  const std::string text("<a href=\"x\x1e\x00\x00\x00\x07y\">", 18);
  XMLLookupEventsList events;
  CXMLLookupEventsBuilder::Scan(text.data(), static_cast<int32_t>(text.size()), CWinCSMultiByteGuide(1), 4, events);
  // Stops the test here on a wrong count, so that the indexing below stays within the list.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].start, 10u);
  EXPECT_EQ(events[0].end, 15u);
  EXPECT_EQ(std::string(events[1].text.c_str()), "xy");
}

TEST(CXMLLookupEventsBuilder, ReadsTrailBytesOfDoubleByteCharactersAsText) {
  // In a double-byte charset the trail bytes 0x3C ('<') and 0x14 belong to
  // their characters; in a single-byte one 0x14 is the separator.
  const Scanned wide = ScanText("\x81\x3C\x81\x14<b>", 4, 128);
  // Only the real tag at offset 4 is listed; the 0x3C at offset 1 opened nothing.
  EXPECT_EQ(Describe(wide.events), "3:4-7/b ");
  EXPECT_EQ(wide.termProps, -1);
  // The same two bytes read one at a time put the separator at offset 1.
  EXPECT_EQ(ScanText("\x81\x14", 4, 1).termProps, 1);
}

TEST(IsOversizedImageDimension, AcceptsOnlyWholeNumbersOutsideTheRange) {
  // The pairs sit on both sides of each limit: 1500 and 1501, "-0" and "-1". Leading zeros must
  // not count as digits, and a percent sign or letter disqualifies the whole value.
  const struct {
    const char* value;
    bool oversized;
  } cases[] = {{"1501", true}, {"1500", false}, {"0", false}, {"-1", true}, {"-0", false},
               {"0001501", true}, {"00001500", false}, {"80%", false}, {"", false}, {"-", false},
               {"12a", false}, {"10000", true}, {"+2000", true}};
  for (const auto& c : cases) {
    EXPECT_EQ(IsOversizedImageDimension(c.value), c.oversized) << c.value;
  }
}

}  // namespace

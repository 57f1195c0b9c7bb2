#include "engine/services/markup/xml_links_charsets.h"

#include "engine/foundation/io/memory_streams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Runs(const std::string& markup, unsigned char charset = 0) {
  BufferReader reader(markup.data(), static_cast<int>(markup.size()));
  CWinCSMultiByteGuide guide(charset);
  CXMLTextCharsetsList runs(reader, guide);
  CBasicXMLTagMarksList<char> tags(reader, runs);
  runs.CompleteCharsetList();
  std::string text;
  for (const SCharsetLocation& run : runs.m_runs) {
    text += "{" + std::to_string(run.charset) + "," + std::to_string(run.start) + "," + std::to_string(run.end) + "}";
  }
  return text;
}

std::string Describe(const std::list<SFileLinkLocation>& links) {
  std::string text;
  for (const SFileLinkLocation& link : links) {
    text += "{" + std::to_string(link.start) + "," + std::to_string(link.end) + "," +
            std::to_string(link.prefixLength) + "}";
  }
  return text;
}

std::string NarrowLinks(const std::string& markup, unsigned char charset = 0) {
  BufferReader reader(markup.data(), static_cast<int>(markup.size()));
  CWinCSMultiByteGuide guide(charset);
  CXMLTextLinksList links(reader, guide);
  CBasicXMLTagMarksList<char> tags(reader, links);
  return Describe(links.m_links);
}

std::string WideLinks(const std::wstring& markup) {
  BufferReader reader(markup.data(), static_cast<int>(markup.size() * sizeof(wchar_t)));
  CWXMLTextLinksList links(reader);
  CBasicXMLTagMarksList<wchar_t> tags(reader, links);
  return Describe(links.m_links);
}

TEST(CharsetRuns, CutTextAtCharsetTags) {
  struct Case {
    const char* markup;
    const char* runs;
  };
  const Case cases[] = {
      {"ab<charset c=D>cd</charset>ef", "{0,0,2}{204,15,17}{0,27,29}"},
      {"<charset c=d>x</charset>", "{0,0,0}{204,13,14}{0,24,24}"},  // the letter is upper-cased
      {"<charset c=Z>x", "{0,0,0}{1,13,14}"},
      {"a<charset c=DD>b<charset>c</charset>d", "{0,0,37}"},  // unusable letters split nothing
      {"<charset c=E>1<charset c='F'>2</charset>3</charset>4",
       "{0,0,0}{128,13,14}{136,29,30}{128,40,41}{0,51,52}"},
      {"<b>x</b><charset c=K/>y", "{0,0,23}"},  // empty-element charset tags change nothing
      {"plain", "{0,0,5}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Runs(c.markup), c.runs) << c.markup;
  }
}

TEST(CharsetRuns, ReadsTextByCharactersOfTheCharsetInForce) {
  // In Shift-JIS 0x83 starts a two-byte character, so the '<' after it is
  // its trail byte and does not open the inner tag; read byte by byte it
  // would.
  EXPECT_EQ(Runs("<charset c=E>\x83<charset c=K>x</charset>y"), "{0,0,0}{128,13,28}{0,38,39}");
  EXPECT_EQ(Runs("<charset c=A>\x83<charset c=K>x</charset>y"), "{0,0,0}{0,13,14}{162,27,28}{0,38,39}");
}

TEST(Links, ClassifiesByScheme) {
  struct Case {
    const char* link;
    int type;
    int prefix;
  };
  const Case cases[] = {
      {"HTTP://example.org", kLinkExternal, 5}, {"tvword://word", kLinkToWord, 9},
      {"pic.gif", kLinkRelative, 0},           {"file:x.wav", kLinkToFile, 5},
      {"JavaScript:go()", kLinkExternal, 11},  {"fil", kLinkRelative, 0},
  };
  for (const Case& c : cases) {
    int prefix = -1;
    EXPECT_EQ(GetLinkType(c.link, prefix), c.type) << c.link;
    EXPECT_EQ(prefix, c.prefix) << c.link;
    const std::wstring wide(c.link, c.link + strlen(c.link));
    prefix = -1;
    EXPECT_EQ(GetLinkType(wide.c_str(), prefix), c.type) << c.link;
    EXPECT_EQ(prefix, c.prefix) << c.link;
  }
  int untouched = 7;
  EXPECT_EQ(GetLinkType("", untouched), kLinkNone);
  EXPECT_EQ(untouched, 7);
}

TEST(Links, FindsFileLinksInNarrowMarkup) {
  struct Case {
    const char* markup;
    const char* links;
  };
  const Case cases[] = {
      // file scheme with "//" passed over; the anchor is not part of the file
      {"<a href='file://dir/x.htm#top'>", "{9,25,7}"},
      {"<img src=pic.gif>", "{9,16,0}"},
      {"<a href=\"http://example.org/x.gif\">", ""},
      {"<body background='bg.png'><embed src='s.wav'>", "{18,24,0}{38,43,0}"},
      {"<a href='#top'>", "{9,9,0}"},  // a bare anchor is kept in narrow text
      // an ordinary attribute counts only as a whole file-scheme link
      {"<p title='file:a.txt'><p title='b.txt'>", "{10,20,5}"},
      // quoted strings of a script that name files by the file scheme
      {"<script>open('file:s.htm'); x=\"y.htm\"</script>", "{14,24,5}"},
      // a bracket inside a quoted string of a comment does not end it
      {"<!-- '>' --><img src='i.gif'>", "{22,27,0}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NarrowLinks(c.markup), c.links) << c.markup;
  }
}

TEST(Links, NarrowListFollowsOnlyUpperCaseCharsetLetters) {
  // Under Shift-JIS the quote after 0x83 is a trail byte and the value goes
  // on; under the default charset of a lower-case letter it ends the value.
  EXPECT_EQ(NarrowLinks("<charset c=E><img src='\x83'x.gif'></charset><img src='y.gif'>"), "{23,30,0}{52,57,0}");
  EXPECT_EQ(NarrowLinks("<charset c=d><img src='\x83'x.gif'></charset><img src='y.gif'>"), "{23,24,0}{52,57,0}");
}

TEST(Links, WideListCountsBytesAndDropsBareAnchors) {
  EXPECT_EQ(WideLinks(L"<a href='file:x.htm#a'><a href='#top'><img src=\u05d0.gif>"), "{36,76,5}{188,208,0}");
}

}  // namespace

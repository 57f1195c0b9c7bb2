/*
 * Checks the tag scanner by turning each scanned tag into one line of text and comparing it with a
 * written expectation. Narrow markup goes through a small recording reader defined here, wide
 * markup through the plain wide reader. The scan runs inside the list's constructor, so the tests
 * examine list and reader afterwards. The later tests cover the element names handed to the
 * reader, attributes written back as text, and the wide reader used alone.
 */
#include "engine/services/markup/xml_tag_marks.h"

#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/strings/code_page.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

namespace {

// Reads narrow text plainly and remembers the element names it was given.
class CPlainNarrowReader : public CBasicInternalXMLTextReader<char> {
public:
  explicit CPlainNarrowReader(BPositionBasedReader& reader) : m_reader(reader) {}

  char ReadXMLAttributeValue(int, const TVO::BaseString<char>&, const TVO::BaseString<char>&, const char* skip,
                             TVO::BaseString<char>& value, const char* delimiters) override {
    return m_reader.ReadUntilDelimiter(skip, value, delimiters);
  }
  char ReadFreeText(const TVO::BaseString<char>& element, const char* delimiters) override {
    // Recorded before the read, so the last read, which meets the end of the input, leaves an
    // entry too: a complete scan of n tags gives n + 1.
    elements.push_back(element);
    TVO::BaseString<char> scratch;
    return m_reader.ReadUntilDelimiter("", scratch, delimiters);
  }
  char ReadCommentText(TVO::BaseString<char>& text, const char* delimiters) override {
    return m_reader.ReadUntilDelimiter("", text, delimiters);
  }
  void Tag(const CBasicXMLTagMark<char>&) override { ++tags; }

  std::vector<std::string> elements;
  int tags = 0;

private:
  BPositionBasedReader& m_reader;
};

// A narrow scan's text as it stands, a wide scan's one byte per character.
template <class T>
std::string TagText(const TVO::BaseString<T>& text) {
  if constexpr (std::is_same_v<T, char>) {
    return text;
  } else {
    return BytesFromWide(text);
  }
}

// "name flags start-next [attr=value quote end ...] [text]"; flags o, c, !.
template <class T>
std::string Describe(const CBasicXMLTagMark<T>& tag) {
  std::string text = TagText(tag.m_name) + " ";
  text += tag.m_bOpening ? "o" : "";
  text += tag.m_bClosing ? "c" : "";
  text += tag.m_bComment ? "!" : "";
  text += " " + std::to_string(tag.m_iInitialPos) + "-" + std::to_string(tag.m_iNextPos);
  for (const auto& attribute : tag.m_attributes) {
    // q0 marks an unquoted value. The ending character is printed as it is, so a value ended by a
    // blank leaves a trailing blank.
    text += " " + TagText(attribute.m_name) + "=" + TagText(attribute.m_value) + " q" +
            (attribute.m_quote != 0 ? std::string(1, attribute.m_quote) : "0") + " e" + attribute.m_end;
  }
  if (tag.m_bComment) {
    text += " [" + TagText(tag.m_text) + "]";
  }
  return text;
}

struct SScan {
  bool valid;
  std::vector<std::string> tags;
};

SScan ScanNarrow(const std::string& markup) {
  BufferReader reader(markup.data(), static_cast<int>(markup.size()));
  CPlainNarrowReader textReader(reader);
  CBasicXMLTagMarksList<char> list(reader, textReader);
  SScan scan{list.m_bValid, {}};
  for (const auto& tag : list) {
    scan.tags.push_back(Describe(tag));
  }
  // The scanner calls Tag only for a tag read to its end, just before storing it, so the counts
  // agree even when the scan breaks off.
  EXPECT_EQ(textReader.tags, static_cast<int>(list.size()));
  return scan;
}

SScan ScanWide(const std::wstring& markup) {
  BufferReader reader(markup.data(), static_cast<int>(markup.size() * sizeof(wchar_t)));
  CBasicInternalXMLTextReaderImpl textReader(reader);
  CBasicXMLTagMarksList<wchar_t> list(reader, textReader);
  SScan scan{list.m_bValid, {}};
  for (const auto& tag : list) {
    scan.tags.push_back(Describe(tag));
  }
  return scan;
}

struct SCase {
  const char* markup;
  bool valid;
  std::vector<std::string> tags;
};

TEST(XMLTagMarks, ScansNarrowMarkupIntoTagsWithPositions) {
  // With x y='1' the blank after x sends the scanner on to the equals sign, so y is dropped and x
  // gets 1. A name without a value, as in a b, loses the attribute but keeps the tag, and the scan
  // stays valid. Only input that ends inside a tag makes a list invalid here; the tags before it
  // are kept.
  const SCase cases[] = {
      {"<a href='x.htm'>", true, {"a o 0-16 href=x.htm q' e'"}},
      {"ab<br/>c</b>", true, {"br oc 2-7", "b c 8-12"}},
      {"< b >", true, {"b o 0-5"}},
      {"<!-- a > b -->", true, {" ! 0-8 [-- a ]"}},
      {"<!DOCTYPE x>", true, {" ! 0-12 [DOCTYPE x]"}},
      {"<a x = \"1\">", true, {"a o 0-11 x=1 q\" e\""}},
      {"<a x y='1'>", true, {"a o 0-11 x=1 q' e'"}},
      {"<a href=dir/x.htm>", true, {"a oc 0-18 href=dir q0 e/"}},  // unquoted values end at a slash
      {"<a b>", true, {"a o 0-5"}},
      {"<a b/>", true, {"a o 0-6"}},
      {"<td width=5 nowrap>", true, {"td o 0-19 width=5 q0 e "}},
      {"<>x>", true, {"x c 0-4"}},
      {"<br/ x>", true, {"br oc 0-7"}},
      {"<a v=x'y'>", true, {"a o 0-10"}},  // a value glued to text before its quote
      {"<b>one</b><a href='x", false, {"b o 0-3", "b c 6-10"}},
      {"<b>one<a", false, {"b o 0-3"}},
      {"just text", true, {}},
      {"", true, {}},
  };
  for (const SCase& c : cases) {
    const SScan scan = ScanNarrow(c.markup);
    EXPECT_EQ(scan.valid, c.valid) << c.markup;
    EXPECT_EQ(scan.tags, c.tags) << c.markup;
  }
}

// Sixteen characters make the 64 bytes of the first case. In the third, the unquoted value stops
// at the slash of dir/x.htm, and the x.htm left before the bracket ends the scan, where narrow
// text yields a tag with the value dir.
TEST(XMLTagMarks, WideTextCountsFourBytesAndIsStricterAfterASlash) {
  const struct {
    const wchar_t* markup;
    bool valid;
    std::vector<std::string> tags;
  } cases[] = {
      {L"<a href='x.htm'>", true, {"a o 0-64 href=x.htm q' e'"}},
      {L"x<i>\u05d0</i>", true, {"i o 4-16", "i c 20-36"}},
      {L"<b><a href=dir/x.htm>", false, {"b o 0-12"}},
      {L"<b><br/ x>", false, {"b o 0-12"}},
      {L"<br />", true, {"br oc 0-24"}},
  };
  for (const auto& c : cases) {
    const SScan scan = ScanWide(c.markup);
    EXPECT_EQ(scan.valid, c.valid);
    EXPECT_EQ(scan.tags, c.tags);
  }
}

// Five tags need six reads. The br is opening and closing at once and the comment is neither, so
// both leave script in force. The end tag clears the name instead of going back to p.
TEST(XMLTagMarks, ReaderLearnsTheLastOpenedElement) {
  const std::string markup = "<p><script>a<br/>b<!--c-->d</script>e";
  BufferReader reader(markup.data(), static_cast<int>(markup.size()));
  CPlainNarrowReader textReader(reader);
  CBasicXMLTagMarksList<char> list(reader, textReader);
  EXPECT_TRUE(list.m_bValid);
  EXPECT_EQ(textReader.elements, (std::vector<std::string>{"", "p", "script", "script", "script", ""}));
}

TEST(XMLTagMarks, AttributesWriteThemselvesBack) {
  const std::string markup = "<x b='1' c=\"2\" d=3>";
  BufferReader reader(markup.data(), static_cast<int>(markup.size()));
  CPlainNarrowReader textReader(reader);
  CBasicXMLTagMarksList<char> list(reader, textReader);
  ASSERT_EQ(list.size(), 1u);
  std::vector<std::string> written;
  for (const auto& attribute : list.front().m_attributes) {
    TVO::BaseString<char> text;
    attribute.GetString(text);
    written.push_back(text);
  }
  EXPECT_EQ(written, (std::vector<std::string>{"b='1'", "c=\"2\"", "d=3"}));
  // Positions let a caller cut the attribute out of the text.
  const auto& second = *std::next(list.front().m_attributes.begin());
  // Here c starts at 9 and its closing quote ends at 14, so five characters are cut. For the
  // unquoted d=3 the next position lies past the bracket that ended it, and a cut would include
  // that bracket.
  EXPECT_EQ(markup.substr(static_cast<size_t>(second.m_iInitialPos),
                          static_cast<size_t>(second.m_iNextPos - second.m_iInitialPos)),
            "c=\"2\"");
}

TEST(XMLTextReaderImpl, ReadsValuesInTwoStepsAndStopsAtTheEnd) {
  const std::wstring text = L" \"a b\" rest";
  BufferReader reader(text.data(), static_cast<int>(text.size() * sizeof(wchar_t)));
  CBasicInternalXMLTextReaderImpl textReader(reader);
  TVO::BaseString<wchar_t> value;
  const TVO::BaseString<wchar_t> none;
  EXPECT_EQ(textReader.ReadXMLAttributeValue(0, none, none, L" ", value, L"\"'/> \t\r\n"), L'"');
  EXPECT_TRUE(value.empty());
  // The first call already consumed the opening quote. The empty skip set keeps blanks at the
  // start of a quoted value.
  EXPECT_EQ(textReader.ReadXMLAttributeValue(0, none, none, L"", value, L"\""), L'"');
  EXPECT_EQ(value, L"a b");
  TVO::BaseString<wchar_t> comment;
  EXPECT_EQ(textReader.ReadCommentText(comment, L">"), 0);
  EXPECT_EQ(comment, L" rest");
  EXPECT_EQ(textReader.ReadFreeText(none, L"<"), 0);
}

}  // namespace

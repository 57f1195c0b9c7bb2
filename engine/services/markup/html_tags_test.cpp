/*
 * Checks the markup tag service through the object GetHT returns, comparing return codes, lengths
 * and texts with literal expectations. Tests that need attribute records take them from
 * parse_html_tag, or build them by hand for shapes such as an array without a terminator. The
 * records point into the text they came from, so that text has to live as long as they are used.
 * Capacity limits are checked by telling a method less than the buffer really holds and then
 * looking at what lies behind the limit.
 */
#include "engine/services/markup/html_tags.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct SParsed {
  int result;
  int length;
  std::string name;
  std::vector<std::string> attrs;  // "name" or "name=value"
};

// Runs one parse and turns the records into strings, so that a whole attribute list compares in
// one step. nameSize must not exceed 64, the size of the local name buffer.
SParsed Parse(const char* text, int capacity = 10, int nameSize = 32, int upper = 0) {
  SParsed parsed;
  char name[64];
  // One entry more than the parser is told about: the last one must still read "sentinel"
  // afterwards, or the parser wrote past its capacity.
  std::vector<s_tag_info> attrs(static_cast<size_t>(capacity) + 1, s_tag_info{"sentinel", 8, nullptr, 0});
  parsed.result = GetHT()->parse_html_tag(text, name, nameSize, &parsed.length, attrs.data(), capacity, upper);
  parsed.name = name;
  size_t i = 0;
  for (; i < static_cast<size_t>(capacity) && attrs[i].name != nullptr; ++i) {
    std::string attr(attrs[i].name, static_cast<size_t>(attrs[i].name_len));
    // Keeps a null value apart from an empty one: a bare attribute gives "b", while x='' gives
    // "x=".
    if (attrs[i].value != nullptr) {
      attr += "=" + std::string(attrs[i].value, static_cast<size_t>(attrs[i].value_len));
    }
    parsed.attrs.push_back(attr);
  }
  if (parsed.length != 0) {  // a text that does not start a tag leaves the array alone
    // The loop above stops at the capacity, so reaching it means that no entry with a null name
    // was found.
    EXPECT_LT(i, static_cast<size_t>(capacity)) << "no terminator for " << text;
  }
  EXPECT_STREQ(attrs[static_cast<size_t>(capacity)].name, "sentinel") << "array overrun for " << text;
  return parsed;
}

TEST(HtmlTags, ParsesTagsIntoRecordsThatPointIntoTheText) {
  struct Case {
    const char* text;
    int result;
    int length;
    const char* name;
    std::vector<std::string> attrs;
  };
  // The lengths count from "<" through the closing ">", and a ">" inside quotes does not end the
  // tag, hence 33 for the td case. A slash before ">" comes out as an attribute of its own, while
  // a leading slash belongs to the name.
  const Case cases[] = {
      {"<a href='x' b>rest", 0, 14, "a", {"href=x", "b"}},
      {"<br/>", 0, 5, "br", {"/"}},
      {"<br />", 0, 6, "br", {"/"}},
      {"</b>", 0, 4, "/b", {}},
      {"<td width=5 nowrap title=\"a > b\">", 0, 33, "td", {"width=5", "nowrap", "title=a > b"}},
      {"<img src = pic.gif/>", 0, 20, "img", {"src=pic.gif", "/"}},
      {"<a x=''>", 0, 8, "a", {"x="}},
      {"<a href='x>", 1, 11, "a", {"href=x>"}},  // unterminated quote
      {"<a =x> tail", 1, 6, "a", {}},             // equals sign where a name was expected
      {"<a b", 1, 4, "a", {"b"}},                 // no closing bracket
      {"text <a>", 1, 0, "", {}},
  };
  for (const Case& c : cases) {
    const SParsed parsed = Parse(c.text);
    EXPECT_EQ(parsed.result, c.result) << c.text;
    EXPECT_EQ(parsed.length, c.length) << c.text;
    // With length 0 the array still holds sentinels, so name and attributes are compared only when
    // a tag was started.
    if (c.length != 0) {
      EXPECT_EQ(parsed.name, c.name) << c.text;
      EXPECT_EQ(parsed.attrs, c.attrs) << c.text;
    }
  }
}

TEST(HtmlTags, ParsingKeepsToTheCallersCapacities) {
  const SParsed upper = Parse("</b>", 10, 32, 1);
  EXPECT_EQ(upper.name, "/B");

  // Capacity 3 leaves room for two attributes and the terminator. The parse still succeeds and its
  // length covers all 23 characters.
  const SParsed few = Parse("<p a=1 b=2 c=3 d=4 e=5>", 3);
  EXPECT_EQ(few.result, 0);
  EXPECT_EQ(few.length, 23);
  EXPECT_EQ(few.attrs, (std::vector<std::string>{"a=1", "b=2"}));

  // A name size of 6 keeps five characters and the terminator. The attributes must still be found
  // after the full name, not after the cut one.
  const SParsed cut = Parse("<blockquote cite=x>", 10, 6);
  EXPECT_EQ(cut.name, "block");
  EXPECT_EQ(cut.attrs, (std::vector<std::string>{"cite=x"}));

  int length = -1;
  EXPECT_EQ(GetHT()->parse_html_tag("<a b=1>", nullptr, 0, &length, nullptr, 0, 0), 0);
  EXPECT_EQ(length, 7);

  // 40,000 characters do not fit the int16_t value_len of a record, so the parse has to fail
  // instead of storing a wrapped length.
  std::string huge = "<a v='" + std::string(40000, 'x') + "'>";
  s_tag_info attrs[4];
  EXPECT_EQ(GetHT()->parse_html_tag(huge.c_str(), nullptr, 0, &length, attrs, 4, 0), 1);
}

TEST(HtmlTags, FindsAttributesAndReadsIntegers) {
  const char* text = "<x Num=42 neg=-0x1F plus=+7 bad=12a long=12345678901234567890 flag hex=0X>";
  s_tag_info attrs[10];
  int length = 0;
  ASSERT_EQ(GetHT()->parse_html_tag(text, nullptr, 0, &length, attrs, 10, 0), 0);

  // Starts with values the service would not deliver, so a result that is not written shows up.
  const char* value = "stale";
  int valueLength = -1;
  EXPECT_EQ(GetHT()->get_flag_value(attrs, const_cast<char*>("NUM"), &value, &valueLength), 0);
  EXPECT_EQ(std::string(value, static_cast<size_t>(valueLength)), "42");
  EXPECT_EQ(GetHT()->get_flag_value(attrs, const_cast<char*>("flag"), &value, &valueLength), 0);
  EXPECT_EQ(value, nullptr);
  // "nu" is the beginning of "Num": a match needs equal lengths, not just equal leading
  // characters.
  EXPECT_EQ(GetHT()->get_flag_value(attrs, const_cast<char*>("nu"), &value, &valueLength), 1);
  EXPECT_EQ(valueLength, 0);

  struct Case {
    const char* name;
    int result;
    int value;
  };
  // "bad" fails at the "a" but keeps the 12 read before it, and "long" has exactly 20 characters,
  // the first length refused. An attribute without a value and a bare "0X" both succeed with 0.
  const Case cases[] = {{"num", 0, 42},  {"neg", 0, -31}, {"plus", 0, 7},     {"bad", 1, 12},
                        {"long", 1, 0},  {"flag", 0, 0},  {"hex", 0, 0},      {"missing", 1, 0}};
  for (const Case& c : cases) {
    // No case expects -99, so the result must be written on failure as well.
    int number = -99;
    EXPECT_EQ(GetHT()->int_get_flag_value(attrs, const_cast<char*>(c.name), &number), c.result) << c.name;
    EXPECT_EQ(number, c.value) << c.name;
  }
}

TEST(HtmlTags, WritesTagsWithTheQuoteEachValueNeeds) {
  const char* text = "<td width=5 title='a b' q='say \"hi\"' s=\"it's\" s2=\"it's here\" n>";
  s_tag_info attrs[10];
  int length = 0;
  ASSERT_EQ(GetHT()->parse_html_tag(text, nullptr, 0, &length, attrs, 10, 0), 0);
  char out[128];
  int written = 0;
  ASSERT_EQ(GetHT()->write_html_tag(out, const_cast<char*>("td"), attrs, &written, sizeof out), 0);
  // Equal to the input, because the input already uses the quotes the writer picks: none for 5,
  // apostrophes for a space or double quotes, double quotes for a value with an apostrophe.
  const std::string expected = "<td width=5 title='a b' q='say \"hi\"' s=\"it's\" s2=\"it's here\" n>";
  EXPECT_EQ(std::string(out), expected);
  EXPECT_EQ(written, static_cast<int>(expected.size()));

  // Too small a buffer is refused before anything is written past it.
  char small[20];
  memset(small, 'Z', sizeof small);
  // The buffer has 20 bytes but the call is told 19, so the last byte must keep its 'Z'.
  EXPECT_EQ(GetHT()->write_html_tag(small, const_cast<char*>("td"), attrs, &written, 19), 1);
  EXPECT_EQ(small[0], 0);
  EXPECT_EQ(small[19], 'Z');

  char both[] = "a\"b'c";
  s_tag_info mixed[2] = {{"v", 1, both, 5}, {nullptr, 0, nullptr, 0}};
  EXPECT_EQ(GetHT()->write_html_tag(out, const_cast<char*>("x"), mixed, &written, sizeof out), 1);
}

TEST(HtmlTags, ChangesAddsAndRemovesAttributes) {
  s_tag_info attrs[4];
  int length = 0;
  ASSERT_EQ(GetHT()->parse_html_tag("<a href=x>", nullptr, 0, &length, attrs, 4, 0), 0);
  char newValue[] = "y.htm";
  char empty[] = "";
  char name[] = "HREF";
  char other[] = "title";
  char third[] = "alt";
  EXPECT_EQ(GetHT()->change_html_flag(attrs, name, newValue, 4), 0);
  EXPECT_EQ(std::string(attrs[0].value, static_cast<size_t>(attrs[0].value_len)), "y.htm");
  // Adding with an empty text gives a null value, whereas setting an existing attribute to an
  // empty text, as done for href below, gives a non-null value of length 0.
  EXPECT_EQ(GetHT()->change_html_flag(attrs, other, empty, 4), 0);
  EXPECT_EQ(attrs[1].value, nullptr);
  EXPECT_EQ(GetHT()->change_html_flag(attrs, third, newValue, 4), 0);
  EXPECT_EQ(attrs[3].name, nullptr);
  // Full: the terminator stands in the last entry.
  EXPECT_EQ(GetHT()->change_html_flag(attrs, const_cast<char*>("more"), newValue, 4), 1);
  EXPECT_EQ(std::string(attrs[2].name, 3), "alt");
  EXPECT_EQ(GetHT()->change_html_flag(attrs, name, empty, 4), 0);
  EXPECT_NE(attrs[0].value, nullptr);
  EXPECT_EQ(attrs[0].value_len, 0);

  EXPECT_EQ(GetHT()->change_html_flag(attrs, name, nullptr, 4), 0);
  EXPECT_EQ(GetHT()->change_html_flag(attrs, other, nullptr, 4), 0);
  EXPECT_EQ(GetHT()->change_html_flag(attrs, third, nullptr, 4), 0);
  // Removal closes the gap: after three removals the terminator has moved from entry 3 to entry 0.
  // Removing an absent attribute then still returns 0.
  EXPECT_EQ(attrs[0].name, nullptr);
  EXPECT_EQ(GetHT()->change_html_flag(attrs, third, nullptr, 4), 0);

  // With no null name within the capacity, the search must stop at entry 2 and report failure.
  s_tag_info noTerminator[2] = {{"a", 1, nullptr, 0}, {"b", 1, nullptr, 0}};
  EXPECT_EQ(GetHT()->change_html_flag(noTerminator, other, newValue, 2), 1);
}

TEST(HtmlTags, QuotesWordsInPlace) {
  struct Case {
    const char* word;
    int size;
    const char* quoted;
  };
  // For "abcdef" with size 5, two quotes and the terminator take three bytes, which leaves two for
  // the text: "ab".
  const Case cases[] = {
      {"plain", 32, "\"plain\""},
      {"say \"hi\"", 32, "'say \"hi\"'"},
      {"it's", 32, "\"it's\""},
      {"\"a\" b's", 32, "\"'a' b's\""},
      {"abcdef", 5, "\"ab\""},
      {"ab", 2, "ab"},  // no room for two quotes: unchanged
  };
  for (const Case& c : cases) {
    char buffer[40];
    memset(buffer, 'Z', sizeof buffer);
    strcpy(buffer, c.word);
    char before[sizeof buffer];
    memcpy(before, buffer, sizeof buffer);
    EXPECT_STREQ(GetHT()->quote_word(buffer, c.size), c.quoted) << c.word;
    const size_t capacity = static_cast<size_t>(c.size);
    // Bytes from the stated capacity on must equal the snapshot, even where the original word
    // reached past it, as "abcdef" does with size 5.
    EXPECT_EQ(memcmp(buffer + capacity, before + capacity, sizeof buffer - capacity), 0) << c.word;
  }
}

TEST(HtmlTags, UnescapesOneCharacter) {
  struct Case {
    const char* text;
    int code;
    int span;
  };
  // Codes above 127 come back negative: 233 - 256 = -23. A numeric entity of 0 or 300 is not
  // decoded and yields the ampersand with span 1. The semicolon is optional and counted when
  // present, so "&copyx" spans 5 and leaves the x.
  const Case cases[] = {
      {"&amp;", 38, 5},      {"&amp x", 38, 4},     {"&#65;", 65, 5},       {"&#0;", '&', 1},
      {"&#300;", '&', 1},    {"&#233", -23, 5},     {"&AACUTE;", -63, 8},   {"&aacute;", -31, 8},
      {"&Ecirc;", -54, 7},   {"&copyx", -87, 5},    {"&yen;", -91, 5},      {"&Yacute;", -35, 8},
      {"&nosuch;", '&', 1},  {"&", '&', 1},         {"   x", ' ', 3},       {"\t\n x", ' ', 3},
      {"x", 'x', 1},         {"&apos;", '\'', 6},
  };
  for (const Case& c : cases) {
    int span = 0;
    EXPECT_EQ(GetHT()->html_unescape(c.text, &span), c.code) << c.text;
    EXPECT_EQ(span, c.span) << c.text;
  }
}

TEST(HtmlTags, OneServiceObject) { EXPECT_EQ(GetHT(), GetHTImpl()); }

}  // namespace

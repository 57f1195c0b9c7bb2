#include "engine/services/regex/reg_exp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A NUL-separated pattern list ending with an empty text.
std::string List(const std::vector<std::string>& patterns) {
  std::string list;
  for (const std::string& p : patterns) {
    list += p;
    list.push_back('\0');
  }
  list.push_back('\0');
  return list;
}

TEST(RegExp, CompilesMatchesAndReportsErrors) {
  IBRegExp* re = nullptr;
  ASSERT_EQ(CreateRegExpObject(&re), kReOk);
  ASSERT_NE(re, nullptr);
  _rng range{-1, -1};
  EXPECT_EQ(re->Match("abc", 0, &range), kReFailure);  // no pattern yet
  ASSERT_EQ(re->InitRE("b+c", kReUtf8), kReOk);
  EXPECT_EQ(re->Match("abbc", 0, &range), kReOk);
  EXPECT_EQ(range.start, 1);
  EXPECT_EQ(range.end, 4);
  EXPECT_EQ(re->Match("xyz", 0, &range), kReNoMatch);
  int last = 0;
  re->GetError(nullptr, 0, &last);
  EXPECT_LT(last, 0);
  EXPECT_EQ(re->Match(nullptr, 0, &range), kReInvalidArgument);
  EXPECT_EQ(re->Match("abc", 0, nullptr), kReInvalidArgument);
  EXPECT_EQ(re->InitRE(nullptr, 0), kReInvalidObject);

  // A failed compile keeps the library's message; GetError always terminates.
  EXPECT_EQ(re->InitRE("a(b", 0), kReFailure);
  char message[64] = "untouched";
  re->GetError(message, sizeof(message), nullptr);
  EXPECT_NE(std::string(message).find("missing"), std::string::npos) << message;
  char one[1] = {'x'};
  re->GetError(one, 1, nullptr);
  EXPECT_EQ(one[0], 0);
  EXPECT_EQ(re->Match("abc", 0, &range), kReFailure);
  EXPECT_EQ(re->Close(), 0);

  EXPECT_EQ(CreateRegExpObject(nullptr), kReInvalidArgument);
}

TEST(RegExp, StaticCreateStoresTheObjectEvenWhenCompilingFails) {
  BRegExp* re = nullptr;
  EXPECT_EQ(BRegExp::Create("(", &re, 0), 1);
  ASSERT_NE(re, nullptr);
  re->Close();
  EXPECT_EQ(BRegExp::Create(nullptr, &re, 0), kReInvalidArgument);
  EXPECT_EQ(BRegExp::Create("a", nullptr, 0), kReInvalidArgument);
  // Classic option bits: caseless, and UTF-8 where . takes a whole character.
  ASSERT_EQ(BRegExp::Create("^.B", &re, kReCaseless | kReUtf8), 0);
  _rng range{};
  EXPECT_EQ(re->Match("\xC3\xA9" "b", 0, &range), kReOk);
  EXPECT_EQ(range.end, 3);
  EXPECT_EQ(re->GetMatchCount(), 1);
  EXPECT_EQ(re->Match("", kReNotEmpty, &range), kReNoMatch);
  // Option bits without a meaning here are refused, not ignored.
  EXPECT_EQ(re->Match("ab", 0x40000000, &range), kReInvalidArgument);
  EXPECT_EQ(re->InitRE("a", 0x40000000), kReFailure);
  re->Close();
}

TEST(RegExp, CatastrophicPatternHitsTheLimitAndCountsAsNoMatch) {
  BRegExp* re = nullptr;
  ASSERT_EQ(BRegExp::Create("^(a+)+$", &re, 0), 0);
  std::string subject(40, 'a');
  subject += 'b';
  _rng range{};
  EXPECT_EQ(re->Match(subject.c_str(), 0, &range), kReNoMatch);
  int last = 0;
  re->GetError(nullptr, 0, &last);
  EXPECT_EQ(last, -47);  // PCRE2_ERROR_MATCHLIMIT
  re->Close();
}

TEST(ParseLine, RefusesBadArguments) {
  _rng ranges[2];
  std::string longText(257, 'a');
  EXPECT_EQ(ParseLineWithRE(longText.c_str(), 0, nullptr, 0, 3, 0, nullptr, ranges, 2, 0), -1);
  EXPECT_EQ(ParseLineWithRE("abc", 0, nullptr, 0, -1, 0, nullptr, ranges, 2, 0), -1);
  EXPECT_EQ(ParseLineWithRE("abc", 0, nullptr, 0, 3, 0, nullptr, ranges, 2, 0), -1);
  EXPECT_EQ(ParseLineWithRE("abc", 0, nullptr, 0, 1, 0, nullptr, nullptr, 2, 0), -1);
  EXPECT_EQ(ParseLineWithRE("abc", 0, nullptr, 0, 1, 0, nullptr, ranges, 0, 0), -1);
  EXPECT_EQ(ParseLineWithRE(nullptr, 0, nullptr, 0, 1, 0, nullptr, ranges, 1, 0), -1);
  // A position on a delimiter.
  EXPECT_EQ(ParseLineWithRE("abc def", 0, nullptr, 0, 3, 0, ReDefaultDelimiters(), ranges, 1, 0), -1);
  std::string longest(256, 'a');
  EXPECT_EQ(ParseLineWithRE(longest.c_str(), 0, nullptr, 0, 255, 0, nullptr, ranges, 1, 0), 1);
}

TEST(ParseLine, FindsTheRangesAroundThePosition) {
  struct Case {
    const char* text;
    int position;
    char insert;
    const char* delimiters;
    std::vector<std::string> patterns;  // empty: no pattern list
    int count;
    std::vector<_rng> ranges;
  };
  const std::vector<Case> cases = {
      // Without patterns: the delimited segment, inclusive end.
      {"abc def", 5, 0, ReDefaultDelimiters(), {}, 1, {{4, 6}}},
      {"abc def", 1, 0, ReDefaultDelimiters(), {}, 1, {{0, 2}}},
      {"abc def", 5, 0, nullptr, {}, 1, {{0, 6}}},
      {"ab-cd+ef", 4, 0, "+", {}, 1, {{0, 4}}},
      {"ab-cd+ef", 6, 0, "+", {}, 1, {{6, 7}}},
      // The segment is cut at delimiters; ranges are offsets in the text.
      {"abc def", 5, 0, ReDefaultDelimiters(), {"[a-z]+"}, 1, {{4, 7}}},
      // A match before the position is searched past one byte at a time.
      {"ab cd", 3, 0, nullptr, {"[a-z]+"}, 1, {{3, 5}}},
      // Several patterns, each giving its best match, up to count.
      {"foo-bar baz", 5, 0, nullptr, {"[a-z]+", "[a-z]+-[a-z]+", "x+"}, 2, {{4, 7}, {0, 7}}},
      {"foo-bar baz", 5, 0, nullptr, {"[a-z]+", "[a-z]+-[a-z]+"}, 1, {{4, 7}}},
      // A pattern that does not compile is passed over.
      {"abc", 1, 0, nullptr, {"(", "b"}, 2, {{1, 2}}},
      // No pattern matching at the position.
      {"abc", 1, 0, nullptr, {"c"}, 1, {}},
      // With an inserted character, the end is one smaller.
      {"ab cd", 2, 'x', nullptr, {"[a-z]+"}, 1, {{0, 2}}},
      {"abcd", 2, '|', ReDefaultDelimiters(), {}, 1, {}},
  };
  for (const Case& c : cases) {
    std::string list = List(c.patterns);
    _rng ranges[4] = {{-9, -9}, {-9, -9}, {-9, -9}, {-9, -9}};
    int n = ParseLineWithRE(c.text, 0, c.patterns.empty() ? nullptr : list.c_str(), 0, c.position, c.insert,
                            c.delimiters, ranges, c.count, kReUtf8);
    if (c.insert == '|') {
      EXPECT_EQ(n, -1) << c.text;  // the inserted character is a delimiter at the position
      continue;
    }
    ASSERT_EQ(n, static_cast<int>(c.ranges.size())) << c.text << " @" << c.position;
    for (size_t i = 0; i < c.ranges.size(); ++i) {
      EXPECT_EQ(ranges[i].start, c.ranges[i].start) << c.text << " #" << i;
      EXPECT_EQ(ranges[i].end, c.ranges[i].end) << c.text << " #" << i;
    }
  }
}

TEST(ParseLine, UtfEightWordsAfterMultibyteMatchesAreFound) {
  // The first match (the two-byte letter) ends before the position; the
  // next search starts at the following character, not inside it.
  _rng range{};
  std::string list = List({"\\S+"});
  ASSERT_EQ(ParseLineWithRE("\xC3\xA9 xy", 0, list.c_str(), 0, 3, 0, nullptr, &range, 1, kReUtf8), 1);
  EXPECT_EQ(range.start, 3);
  EXPECT_EQ(range.end, 5);
  // Through the object interface too.
  IBRegExp* re = nullptr;
  ASSERT_EQ(CreateRegExpObject(&re), kReOk);
  ASSERT_EQ(re->ParseLine("\xC3\xA9 xy", 6, list.c_str(), 0, 4, 0, nullptr, &range, 1, kReUtf8), 1);
  EXPECT_EQ(range.start, 3);
  re->Close();
}

TEST(RegExpHelpers, SplitsListsAndFindsDelimiters) {
  const char* list[4];
  generateListOfsubString(list, 4, "ab\0c\0\0zz\0");
  EXPECT_STREQ(list[0], "ab");
  EXPECT_STREQ(list[1], "c");
  EXPECT_EQ(list[2], nullptr);
  EXPECT_EQ(list[3], nullptr);

  const char* text = "ab,c d";
  EXPECT_EQ(FindNextDelim(text, 0, nullptr), text + 2);
  EXPECT_EQ(FindNextDelim(text, 0, " "), text + 4);
  EXPECT_EQ(FindNextDelim("abc", 0, nullptr), nullptr);
  EXPECT_EQ(FindNextDelim("", 0, nullptr), nullptr);
  EXPECT_TRUE(IsDelim("/x", 0, nullptr));
  EXPECT_FALSE(IsDelim("x/", 0, nullptr));
  EXPECT_FALSE(IsDelim(nullptr, 0, nullptr));
}

}  // namespace

#include "engine/services/query/http_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SSplit {
  int count;
  std::vector<std::string> params;
};

SSplit Split(const std::string& body, bool unescape) {
  HttpParser parser(unescape);
  parser.SetBuff(static_cast<unsigned int>(body.size()));
  EXPECT_TRUE(parser.Load(body.data(), static_cast<unsigned int>(body.size())));
  SSplit result{parser.GetParamsNum(), {}};
  while (char* param = parser.GetNextParam()) {
    result.params.emplace_back(param);
  }
  return result;
}

TEST(HttpParser, SplitsQueryStrings) {
  struct Case {
    std::string body;
    bool unescape;
    int count;
    std::vector<std::string> params;
  };
  const std::vector<Case> cases = {
      {"a=1&b=2", false, 2, {"a=1", "b=2"}},
      {"a&b=1", false, 1, {"a&b=1"}},               // ampersand in a name stays
      {"a=1&&b=2", false, 2, {"a=1", "&b=2"}},      // the second ampersand begins the next text
      {"a=1&", false, 2, {"a=1"}},                  // the empty tail counts but is not handed out
      {"a=1", false, 1, {"a=1"}},
      {"q=x=y&r=", false, 2, {"q=x=y", "r="}},
      {"q=a+b%41&r=%4", true, 2, {"q=a bA", "r=?"}},  // unescaped in place
      {"q=a+b%41", false, 1, {"q=a+b%41"}},
      {"", false, 0, {}},
  };
  for (const Case& c : cases) {
    SSplit split = Split(c.body, c.unescape);
    EXPECT_EQ(split.count, c.count) << c.body;
    EXPECT_EQ(split.params, c.params) << c.body;
  }
}

TEST(HttpParser, LoadRespectsTheCapacity) {
  HttpParser parser(false);
  EXPECT_FALSE(parser.Load("a"));  // no buffer yet
  EXPECT_FALSE(parser.Load(""));
  parser.SetBuff(6);
  EXPECT_TRUE(parser.Load("a=1"));
  EXPECT_TRUE(parser.Load("&b="));  // exactly the capacity
  EXPECT_FALSE(parser.Load("x"));   // one byte more
  EXPECT_FALSE(parser.Load(nullptr));
  EXPECT_EQ(parser.GetParamsNum(), 2);
  EXPECT_STREQ(parser.GetNextParam(), "a=1");
  EXPECT_STREQ(parser.GetNextParam(), "b=");
  EXPECT_EQ(parser.GetNextParam(), nullptr);

  // A size whose terminator byte would not fit the allocation is refused.
  parser.SetBuff(0xFFFFFFFFu);
  EXPECT_FALSE(parser.Load("a"));
  EXPECT_FALSE(parser.Load("x", 0xFFFFFFFFu));
  EXPECT_TRUE(parser.Load(""));
  EXPECT_EQ(parser.GetParamsNum(), 0);
}

TEST(HttpParser, CountsOnceAndStartsAgainAfterClean) {
  HttpParser parser(false);
  parser.SetBuff(16);
  ASSERT_TRUE(parser.Load("a=1&b=2"));
  EXPECT_EQ(parser.GetParamsNum(), 2);
  // The split bytes are not scanned again: the cached count comes back.
  ASSERT_TRUE(parser.Load("&c=3"));
  EXPECT_EQ(parser.GetParamsNum(), 2);
  parser.Clean();
  EXPECT_EQ(parser.GetParamsNum(), 0);
  EXPECT_EQ(parser.GetNextParam(), nullptr);
  parser.SetBuff(8);
  ASSERT_TRUE(parser.Load("x=%"));
  EXPECT_EQ(parser.GetParamsNum(), 1);
  EXPECT_STREQ(parser.GetNextParam(), "x=%");
}

TEST(HttpParser, WithoutCountingTheRestComesBackAsOneText) {
  HttpParser parser(false);
  parser.SetBuff(16);
  ASSERT_TRUE(parser.Load("a=1&b=2"));
  EXPECT_STREQ(parser.GetNextParam(), "a=1&b=2");
  EXPECT_EQ(parser.GetNextParam(), nullptr);
}

}  // namespace

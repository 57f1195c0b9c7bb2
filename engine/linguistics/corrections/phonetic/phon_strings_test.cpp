/*
 * Pins down the growth steps, refusals and edge cases of the string, the map and the line readers.
 * Capacities and bucket counts are compared as exact numbers, so a change to the growth rule or
 * the prime table shows up here even when the contents stay right.
 */
#include "engine/linguistics/corrections/phonetic/phon_strings.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace phon {
namespace {

TEST(PhonString, CapacityGrowsToTheLargerOfNeedAndDouble) {
  PhonString s;
  EXPECT_EQ(s.capacity(), 16u);
  // 20 bytes and the terminator need 21, less than twice 16, so the capacity becomes 32. The next
  // append needs 61, less than twice 32, and gives 64.
  s.append(std::string(20, 'a').c_str(), 20);
  EXPECT_EQ(s.capacity(), 32u);
  s.append(std::string(40, 'b').c_str(), 40);
  EXPECT_EQ(s.capacity(), 64u);
  EXPECT_EQ(s.size(), 60u);
  EXPECT_EQ(s.c_str()[60], 0);
  s.append("", 0);
  EXPECT_EQ(s.capacity(), 64u);

  PhonString copy(s);
  EXPECT_EQ(copy.capacity(), 61u);
  copy.assign("xy", 2);  // fits: the array stays
  EXPECT_EQ(copy.capacity(), 61u);
  EXPECT_STREQ(copy.c_str(), "xy");
  EXPECT_EQ(PhonString("abc").capacity(), 4u);

  // Appending a string's own bytes to itself while it grows.
  PhonString self("abcdefghijklmno");
  // 15 bytes fill the capacity of 16, and doubling them needs 31, so the source lies in the very
  // array that is being replaced.
  self.append(self.c_str(), self.size());
  EXPECT_STREQ(self.c_str(), "abcdefghijklmnoabcdefghijklmno");
  EXPECT_THROW(self[self.size() + 1], std::out_of_range);
  EXPECT_EQ(self[self.size()], 0);
}

TEST(PhonString, LengthsPastThirtyTwoBitsAreRefused) {
  PhonString s("ab");
  // The length is refused before a byte is read, so the short literal is never overrun and the
  // string keeps its contents.
  EXPECT_THROW(s.append("x", 0xFFFFFFFFu), std::length_error);
  EXPECT_THROW(s.assign("x", 0xFFFFFFFFu), std::length_error);
  EXPECT_STREQ(s.c_str(), "ab");
}

TEST(PhonStringMap, GrowsFrom53To97AtThe54thKeyKeepingEveryEntry) {
  PhonStringMapImpl map;
  EXPECT_EQ(map.bucket_count(), 53u);
  // As many keys as buckets do not yet trigger growth; the count has to exceed the bucket count,
  // which the 54th key does.
  for (int i = 0; i < 53; ++i) {
    ASSERT_TRUE(map.insert(("k" + std::to_string(i)).c_str(), "v"));
  }
  EXPECT_EQ(map.bucket_count(), 53u);
  ASSERT_TRUE(map.insert("k53", "v"));
  EXPECT_EQ(map.bucket_count(), 97u);
  EXPECT_EQ(map.size(), 54u);
  for (int i = 0; i < 54; ++i) {
    EXPECT_TRUE(map.have(("k" + std::to_string(i)).c_str())) << i;
  }
  EXPECT_FALSE(map.insert("k7", "other"));
  EXPECT_STREQ(map.lookup("k7"), "v");
  EXPECT_TRUE(map.remove("k7"));
  EXPECT_FALSE(map.remove("k7"));
  EXPECT_EQ(map.size(), 53u);
  map.clear();
  // Clearing returns to the first size, whereas removing keys leaves the table at 97.
  EXPECT_EQ(map.bucket_count(), 53u);
  EXPECT_TRUE(map.empty());
}

TEST(PhonStringMap, PrimeSizesEndAndTheTableStopsGrowingThere) {
  EXPECT_EQ(PhonStringMapImpl::NextPrimeSize(53), 97u);
  EXPECT_EQ(PhonStringMapImpl::NextPrimeSize(402653189), 805306457u);
  EXPECT_EQ(PhonStringMapImpl::NextPrimeSize(805306457), 0u);
  // A number outside the table gives the same 0 as the last size.
  EXPECT_EQ(PhonStringMapImpl::NextPrimeSize(54), 0u);
}

TEST(PhonStringMap, HashTakesBytesAsSignedValues) {
  EXPECT_EQ(PhonStringMapImpl::Hash(""), 0u);
  EXPECT_EQ(PhonStringMapImpl::Hash("ab"), 97u * 5 + 98);
  EXPECT_EQ(PhonStringMapImpl::Hash("\xff"), 0xFFFFFFFFu);
}

TEST(PhonStringMap, EmptyValuesAndDeepCopiesInChainOrder) {
  PhonStringMapImpl map;
  // An empty value is stored as no value: lookup gives an empty text for it, but the walk below
  // reports null, just as for the bare key.
  ASSERT_TRUE(map.replace("empty", ""));
  ASSERT_TRUE(map.add("bare"));
  ASSERT_TRUE(map.replace("full", "x"));
  ASSERT_TRUE(map.replace("full", "y"));
  EXPECT_STREQ(map.lookup("empty"), "");
  EXPECT_TRUE(map.have("empty"));
  EXPECT_EQ(map.lookup("missing"), nullptr);

  std::unique_ptr<PhonStringMap> copy(map.clone());
  // Changed after the clone was taken, so the walk must still find y in the copy.
  map.replace("full", "changed");
  std::vector<std::string> walked;
  std::unique_ptr<PhonStringPairEmulation> walk(copy->elements());
  for (PhonStringPair pair = walk->next(); pair.key != nullptr; pair = walk->next()) {
    walked.push_back(std::string(pair.key) + "=" + (pair.value ? pair.value : "(null)"));
  }
  EXPECT_TRUE(walk->at_end());
  // The walk follows bucket order, which depends on the hash, so the entries are sorted before
  // comparing.
  std::sort(walked.begin(), walked.end());
  EXPECT_EQ(walked, (std::vector<std::string>{"bare=(null)", "empty=(null)", "full=y"}));
  EXPECT_EQ(walk->next().key, nullptr);
}

TEST(PhonGetLine, StringAndStreamReaders) {
  struct Case {
    const char* text;
    char delimiter;
    bool stream;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a;b;", ';', false, {"a", "b"}},
      {"a;;b", ';', false, {"a", "", "b"}},
      {"", ';', false, {}},
      {"x\r\ny", '\n', true, {"x", "y"}},
      {"x\n\ny\n", '\n', true, {"x", "", "y"}},
      {"", '\n', true, {}},
  };
  for (const Case& c : cases) {
    // Both readers keep only a reference or pointer to their input, so the stream and the text
    // have to outlive the reader.
    std::istringstream in(c.text);
    std::unique_ptr<PhonGetLine> reader;
    if (c.stream) {
      reader = std::make_unique<PhonGetLineFromStream>(in, c.delimiter);
    } else {
      reader = std::make_unique<PhonGetLineFromString>(c.text, c.delimiter);
    }
    std::vector<std::string> lines;
    PhonString line;
    while (reader->getline(line)) {
      lines.emplace_back(line.c_str());
      // Stops a reader that never reports its end from looping forever.
      ASSERT_LT(lines.size(), 10u);
    }
    EXPECT_EQ(lines, c.lines) << c.text;
    // A further call after the end must still report no line.
    EXPECT_FALSE(reader->getline(line));
  }
}

}  // namespace
}  // namespace phon

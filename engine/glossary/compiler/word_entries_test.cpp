#include "engine/glossary/compiler/word_entries.h"

#include "engine/foundation/io/read_ahead_readers.h"
#include "engine/foundation/utils/byte_order.h"
#include "engine/glossary/compiler/in_memory_strategy.h"
#include "engine/glossary/compiler/memory_estimate_strategy.h"
#include "engine/glossary/compiler/tvd_writer.h"
#include "engine/glossary/compiler/word_buckets_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(GetBaseWordExtent, CountsTheWordWithoutIdentifiers) {
  const CWinCSMultiByteGuide guide(1);
  const struct {
    const char* word;
    int expected;
  } cases[] = {{"bank$2$", 4}, {"bank$2", 6}, {"a$b$c", 2}, {"$x$", 0}, {"plain", 5}, {"", 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(GetBaseWordExtent(guide, c.word, c.word + strlen(c.word), '$'), c.expected) << c.word;
  }
  // The walk stops at a zero byte inside the given extent.
  const char zero[] = {'a', 'b', 0, 'c'};
  EXPECT_EQ(GetBaseWordExtent(guide, zero, zero + 4, '$'), 2);
}

TEST(GetTokenExtents, SkipsRunsOfDelimitersAndEndsWithAnEmptyWord) {
  const CWinCSMultiByteGuide guide(1);
  const CWordDelimitersMap delimiters(" -");
  const std::string term = "  big  cat";
  const char* position = term.data();
  const char* end = term.data() + term.size();
  std::vector<std::string> words;
  for (int i = 0; i < 3; ++i) {
    SCommonStringPointer word;
    position = GetTokenExtents(position, end, delimiters, guide, word);
    words.emplace_back(word.text, static_cast<size_t>(word.length));
  }
  EXPECT_EQ(words, (std::vector<std::string>{"big", "cat", ""}));
  EXPECT_EQ(position, end);
}

TEST(GetTokenExtents, CutsAMultibyteCharacterThatRunsPastTheEnd) {
  CWinCSMultiByteGuide guide(128);  // Shift-JIS: 0x81 leads a two-byte character
  const CWordDelimitersMap delimiters(" ");
  const char text[] = {'a', static_cast<char>(0x81)};
  SCommonStringPointer word;
  EXPECT_EQ(GetTokenExtents(text, text + 2, delimiters, guide, word), text + 2);
  EXPECT_EQ(word.length, 2);
}

}  // namespace

// The in-memory strategy through whole builds: buckets, merging, updates and
// deletions, the words sequence and its keys.
#include "engine/glossary/compiler/in_memory_strategy.h"

#include "engine/glossary/compiler/compiler_test_support.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using namespace compiler_test;

class InMemoryStrategy : public CompilerTest {};

TEST_F(InMemoryStrategy, BucketCountFollowsTheEntries) {
  const struct {
    int entries;
    uint32_t buckets;
  } cases[] = {{0, 1}, {19, 1}, {20, 2}, {39, 2}, {41, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entries);
    auto builder = NewBuilder();
    SetWestern(*builder);
    for (int i = 0; i < c.entries; ++i) {
      Add(*builder, "w" + std::to_string(i), "d" + std::to_string(i));
    }
    builder->Complete();
    const std::string file = Get("out.tvd");
    EXPECT_EQ(Section(file, 2).size(), 4 * (c.buckets + 1));
    EXPECT_EQ(ReadDefinitions(P("out.tvd")).size(), static_cast<size_t>(c.entries));
  }
}

TEST_F(InMemoryStrategy, AnnouncedEntriesBeyondTheFixedMemoryAreRefused) {
  const struct {
    int announced;
    bool refused;
  } cases[] = {{4473924, false}, {4473925, true}, {INT_MAX, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.announced);
    auto builder = NewBuilder();
    bool refused = false;
    try {
      builder->ExpectNumberOfWordEntries(c.announced);
    } catch (const COutOfMemoryException&) {
      refused = true;
    }
    EXPECT_EQ(refused, c.refused);
  }
}

TEST_F(InMemoryStrategy, SameTermTwiceInOneInputIsOneRecordWithBothDefinitions) {
  auto builder = NewBuilder();
  SetWestern(*builder);
  Add(*builder, "cat", "chat");
  Add(*builder, "cat", "matou");
  builder->Complete();
  const std::string file = Get("out.tvd");
  EXPECT_EQ(Section(file, 12), "\x44" + Be(3, 4) + Scrambled("cat", 0) + Be(0, 4) + Be(2, 4) + Be(0, 4) + Be(17, 4));
  EXPECT_EQ(ReadDefinitions(P("out.tvd")), (std::vector<std::string>{"cat | chat", "cat | matou"}));
  EXPECT_EQ(SequenceOf(file).size(), 1u);
}

TEST_F(InMemoryStrategy, WordTwiceInAnExpressionListsItOnce) {
  auto builder = NewBuilder();
  SetWestern(*builder);
  Add(*builder, "a b a", "x");
  builder->Complete();
  const std::string records = Section(Get("out.tvd"), 12);
  // a, b, then the expression, whose first and third words are a's record.
  EXPECT_EQ(records, "\x41" + Be(1, 4) + Scrambled("a", 0) + Be(1, 4) + Be(36, 4) + Be(0, 4) +  //
                         "\x41" + Be(1, 4) + Scrambled("b", 0) + Be(1, 4) + Be(36, 4) + Be(0, 4) +  //
                         "\x46" + Be(3, 4) + Be(0, 4) + Be(18, 4) + Be(0, 4) + Be(1, 4) + Be(0, 4));
}

TEST_F(InMemoryStrategy, TermSplittingCases) {
  const struct {
    const char* term;
    uint32_t typeFlags;
    uint32_t entries;
    const char* source;  // the term the reader names for the definition
  } cases[] = {
      {"--", 0, 1, "--"},                // only delimiters: the whole term is the word
      {" cat", 0, 1, "cat"},             // one leading space is regular
      {"  cat", 0, 2, "  cat"},          // two make the whole term an entry of its own
      {"big cat", 0x20000, 1, "big cat"},  // no splitting
      {"a/b", 0x80000, 4, "a/b"},        // '/' a delimiter: a, b, "a b", the whole term
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term);
    auto builder = NewBuilder();
    SetWestern(*builder);
    if (c.typeFlags != 0) {
      SetTypeFlags(*builder, c.typeFlags);
    }
    EXPECT_EQ(Add(*builder, c.term, "def"), 0);
    builder->Complete();
    const std::string file = Get("out.tvd");
    EXPECT_EQ(HeaderEntries(file), c.entries);
    EXPECT_EQ(ReadDefinitions(P("out.tvd")), std::vector<std::string>{std::string(c.source) + " | def"});
  }
}

TEST_F(InMemoryStrategy, UpdateReplacesTheDefinitionsOfAMainTerm) {
  auto builder = NewBuilder();
  SetWestern(*builder);
  Add(*builder, "cat", "chat");
  Add(*builder, "dog", "chien");
  builder->SetNextSession();
  Add(*builder, "cat", "matou");
  builder->Complete();
  const std::string file = Get("out.tvd");
  EXPECT_EQ(HeaderEntries(file), 3u);
  EXPECT_EQ(ReadDefinitions(P("out.tvd")), (std::vector<std::string>{"dog | chien", "cat | matou"}));
  EXPECT_EQ(SequenceOf(file).size(), 2u);
}

TEST_F(InMemoryStrategy, DeletedExpressionTakesItsWordsAndLeavesTheWordsSequence) {
  auto builder = NewBuilder();
  SetWestern(*builder);
  Add(*builder, "big cat", "gros chat");
  Add(*builder, "dog", "chien");
  builder->SetNextSession();
  builder->DeleteTerm(Term("big cat"), false);
  builder->Complete();
  const std::string file = Get("out.tvd");
  EXPECT_EQ(ReadDefinitions(P("out.tvd")), std::vector<std::string>{"dog | chien"});
  EXPECT_EQ(Section(file, 12), "\x44" + Be(3, 4) + Scrambled("dog", 0) + Be(0, 4) + Be(1, 4) + Be(0, 4));
  // The deleted form is gone from the words sequence, its index and its
  // lengths; its characters stay among the source characters.
  const auto sequence = SequenceOf(file);
  ASSERT_EQ(sequence.size(), 1u);
  EXPECT_EQ(sequence[0].first.size(), 3u);
  EXPECT_EQ(Section(file, 10).size(), 2u * 9);  // B I G space C A T D O
  EXPECT_EQ(Section(file, 14).size(), 4u + 6);
  EXPECT_EQ(Section(file, 15).size(), 6u);
}

TEST_F(InMemoryStrategy, WordsKeepTheirOwnDefinitionsWhenTheirExpressionGoes) {
  const struct {
    const char* deleted;
    std::string catRecord;
  } cases[] = {
      // The expression goes: cat keeps its definition, now in no expression.
      {"big cat", "\x44" + Be(3, 4) + Scrambled("cat", 0) + Be(0, 4) + Be(1, 4) + Be(0, 4)},
      // cat's own definition goes: it keeps its record for the expression.
      {"cat", "\x41" + Be(3, 4) + Scrambled("cat", 0) + Be(1, 4) + Be(40, 4) + Be(0, 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deleted);
    auto builder = NewBuilder();
    SetWestern(*builder);
    Add(*builder, "cat", "chat");
    Add(*builder, "big cat", "gros chat");
    builder->SetNextSession();
    builder->DeleteTerm(Term(c.deleted), false);
    builder->Complete();
    const std::string records = Section(Get("out.tvd"), 12);
    EXPECT_NE(records.find(c.catRecord), std::string::npos);
  }
}

TEST_F(InMemoryStrategy, DeletionInTheFirstInputLeavesNoRecord) {
  auto builder = NewBuilder();
  SetWestern(*builder);
  Add(*builder, "cat", "chat");
  builder->DeleteTerm(Term("dog"), false);
  builder->DeleteTerm(Term("big dog"), false);
  builder->Complete();
  EXPECT_EQ(Section(Get("out.tvd"), 12), "\x44" + Be(3, 4) + Scrambled("cat", 0) + Be(0, 4) + Be(1, 4) + Be(0, 4));
}

TEST_F(InMemoryStrategy, WordsSequenceFollowsTheStoredUnitsAboveTheBasicPlane) {
  auto builder = NewBuilder();
  SetTypeFlags(*builder, 0x8000 | 0x1000);  // UTF-8, case-sensitive
  Add(*builder, "\xEF\xBC\xA1", "fullwidth A", true);      // U+FF21
  Add(*builder, "\xF0\x9F\x98\x80", "grinning face", true);  // U+1F600, stored as 0xF600
  builder->Complete();
  const std::string file = Get("out.tvd");
  const auto sequence = SequenceOf(file);
  ASSERT_EQ(sequence.size(), 2u);
  EXPECT_EQ(sequence[0].first, std::u16string(1, char16_t(0xF600)));
  EXPECT_EQ(sequence[1].first, std::u16string(1, char16_t(0xFF21)));
  const std::string index = Section(file, 14);
  EXPECT_EQ(index, Be(1, 4) + Be(0xF600, 2) + Be(0, 4) + Be(0xFF21, 2) + Be(6, 4));
  EXPECT_EQ(Section(file, 10), Le16(0xF600) + Le16(0xFF21));
  // A reader that stops at the first greater entry finds both.
  CWordsSequenceIndex table;
  ASSERT_TRUE(table.ReadTable(index.data(), static_cast<uint32_t>(index.size()), 4));
  EXPECT_EQ(table.GetEntries().size(), 2u);
}

TEST_F(InMemoryStrategy, WordsSequenceOrdersFormsSharingTheirFirstUnitsByTheRest) {
  auto builder = NewBuilder();
  SetTypeFlags(*builder, 0x8000 | 0x1000);  // UTF-8, case-sensitive
  // Added out of order: forms equal in their first four units, a proper
  // prefix, and forms whose second unit comes from above the basic plane.
  for (const char* term : {"abcdz", "a\xEF\xBC\xA1", "abcda", "a", "abcd", "a\xF0\x9F\x98\x80", "abcdaa"}) {
    Add(*builder, term, "x", true);
  }
  builder->Complete();
  const auto sequence = SequenceOf(Get("out.tvd"));
  std::vector<std::u16string> forms;
  for (const auto& entry : sequence) {
    forms.push_back(entry.first);
  }
  const std::vector<std::u16string> expected = {u"a", u"abcd", u"abcda", u"abcdaa", u"abcdz", u"a\xF600", u"a\xFF21"};
  EXPECT_EQ(forms, expected);
}

TEST_F(InMemoryStrategy, WordsCarryPhoneticKeysAndExpressionsNone) {
  auto builder = NewBuilder();
  SetWestern(*builder, 0);  // English
  Add(*builder, "knight", "chevalier");
  Add(*builder, "big cat", "gros chat");
  builder->Complete();
  const auto sequence = SequenceOf(Get("out.tvd"));
  ASSERT_EQ(sequence.size(), 2u);
  EXPECT_EQ(sequence[0].first.size(), 7u);  // the expression sorts first
  EXPECT_TRUE(sequence[0].second.empty());
  EXPECT_FALSE(sequence[1].second.empty());
}

TEST_F(InMemoryStrategy, WordsSequenceEntriesStopAtAMillionUnits) {
  // Without a language there is no key: the entry is the form, 0 and 0.
  for (const size_t length : {999998u, 999999u}) {
    SCOPED_TRACE(length);
    auto builder = NewBuilder();
    SetWestern(*builder);
    Add(*builder, std::string(length, 'a'), "long");
    builder->Complete();
    const std::string file = Get("out.tvd");
    EXPECT_EQ(Section(file, 11).size(), length == 999998u ? 2000000u : 0u);
    EXPECT_EQ(Section(file, 15), Be('A', 2) + Be(length == 999998u ? length : 0, 4));
    EXPECT_EQ(ReadDefinitions(P("out.tvd")).size(), 1u);
  }
}

TEST(RemoveIDsFromString, DropsClosedIdentifiersOnly) {
  const CWinCSMultiByteGuide guide(1);
  const struct {
    std::string in;
    std::string out;
  } cases[] = {{"bank$2$ account", "bank account"}, {"cost $5", "cost $5"}, {"a$1$b$2$", "ab"}, {"x$y", "x$y"}, {"", ""}};
  for (const auto& c : cases) {
    std::vector<char> output(c.in.size() + 1);
    const int length = RemoveIDsFromString(guide, c.in.data(), c.in.data() + c.in.size(), '$', output.data());
    EXPECT_EQ(std::string(output.data(), static_cast<size_t>(length)), c.out) << c.in;
    EXPECT_EQ(output[static_cast<size_t>(length)], 0);
  }
}

}  // namespace


/*
 * Checks the scanners that cut terms into words, the byte layout of a word entry as it is built,
 * grown and read back, and the comparison of expression words by their marks. The entry tests
 * share SEntryFixture, which puts a Unicode form behind the entry and leaves little spare room, so
 * that a few additions outgrow it. Expected sizes are written as sums of the layout's parts, so a
 * change to the stored layout has to be carried over here.
 */
#include "engine/glossary/compiler/word_entries.h"

#include "engine/foundation/io/read_ahead_readers.h"
#include "platform/files/byte_order.h"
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
  // A pair of '$' encloses an identifier, which is left out together with both signs: a$b$c counts
  // a and c, 2 bytes. A '$' without a partner is ordinary text, so bank$2 keeps all 6.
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
  // Two words take three calls: the last finds only the end, gives length 0 and leaves the
  // position there.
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
  // No zero closes this array, so only the end pointer bounds the walk. The lead byte announces a
  // second byte that is not there; the word keeps the lone lead byte and the position stops at
  // text + 2.
  const char text[] = {'a', static_cast<char>(0x81)};
  SCommonStringPointer word;
  EXPECT_EQ(GetTokenExtents(text, text + 2, delimiters, guide, word), text + 2);
  EXPECT_EQ(word.length, 2);
}

// An entry over a term with its 8-byte header and a Unicode suffix of 8
// bytes (one character and its zero), plus 8 spare bytes.
struct SEntryFixture {
  CBlocksListAllocator allocator{4096};
  SSourceLinks entry;
  explicit SEntryFixture(const std::string& term, const CExpWordsPosition* words = nullptr) {
    // 8 bytes are set aside ahead of the buffer for the header and 16 behind it. The input index 3
    // and the record flags 0x40 are read back by a test.
    entry.Build(allocator, 8, 16, term.data(), static_cast<int>(term.size()), static_cast<uint32_t>(term.size()), words,
                3, 0x40);
    // Claims 8 of the 16 bytes behind the buffer for the Unicode form; the other 8 stay free for
    // additions.
    entry.suffixSize = 8;
    PutLeU32(entry.unicodeForm, 'X');
    PutLeU32(entry.unicodeForm + 4, 0);
  }
  std::vector<uint32_t> Definitions() const {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < entry.numDefinitions; ++i) {
      out.push_back(entry.GetDefinition(i));
    }
    return out;
  }
};

TEST(SSourceLinks, BuildsTheEntryBufferAndCutsTheTermAtAZero) {
  // The explicit length carries the inner zero into the string; a plain literal would end at "ca".
  SEntryFixture f(std::string("ca\0t", 4));
  EXPECT_EQ(std::string(f.entry.term.text), "ca");
  // Input index and two flag bytes make 6, the letters kept make 2, and their zero with the 4-byte
  // extent makes 5. Neither the header nor the Unicode form counts.
  EXPECT_EQ(f.entry.GetInternalBufferSize(), 6u + 2 + 5);
  EXPECT_EQ(f.entry.GetInputIndex(), 3u);
  EXPECT_EQ(f.entry.GetRecordFlags(), 0x40);
  EXPECT_EQ(f.entry.GetEntryFlags(), kEntryHasTerm);
}

TEST(SSourceLinks, DefinitionsGrowTheBufferAndKeepTheUnicodeFormBehindIt) {
  SEntryFixture f("cat");
  const uint32_t size = f.entry.GetInternalBufferSize();
  const uint32_t first = 7;
  f.entry.AddDefinitions(f.allocator, 1, &first);
  // The first definition brings the list's 4-byte count with it: 4 + 4.
  EXPECT_EQ(f.entry.GetInternalBufferSize(), size + 8);
  const uint32_t more[] = {8, 9};
  f.entry.AddDefinitions(f.allocator, 2, more);
  // The count is already there, so two more definitions add 4 bytes each: 4 + 3 * 4 = 16 in all.
  // That exceeds the 8 spare bytes, and the Unicode form has to survive the growth.
  EXPECT_EQ(f.entry.GetInternalBufferSize(), size + 16);
  EXPECT_EQ(f.Definitions(), (std::vector<uint32_t>{7, 8, 9}));
  EXPECT_EQ(f.entry.GetUnicodeLength(), 1u);
  EXPECT_EQ(f.entry.GetUnicodeCharacter(0), L'X');
  // Set over the same bytes again, the entry reads the same lists.
  SSourceLinks again;
  again.SetPointers(f.entry.GetEntryBuffer());
  EXPECT_EQ(again.numDefinitions, 3u);
}

TEST(SSourceLinks, FirstExpressionMovesTheDefinitionsUpAndKeepsThem) {
  SEntryFixture f("cat");
  const uint32_t definitions[] = {4, 5};
  f.entry.AddDefinitions(f.allocator, 2, definitions);
  const ptrdiff_t before = f.entry.definitions - f.entry.GetEntryBuffer();
  const uint32_t expression = 11;
  f.entry.AddExpressions(f.allocator, 1, &expression);
  // Expressions lie ahead of the definitions, so the new list's count and its one number push the
  // definitions up by 4 + 4 bytes.
  EXPECT_EQ(f.entry.definitions - f.entry.GetEntryBuffer(), before + 8);
  EXPECT_EQ(f.Definitions(), (std::vector<uint32_t>{4, 5}));
  ASSERT_EQ(f.entry.numExpressions, 1u);
  EXPECT_EQ(f.entry.GetExpression(0), 11u);
  EXPECT_EQ(f.entry.GetEntryFlags(), kEntryHasTerm | kEntryHasDefinitions | kEntryHasExpressions);
  EXPECT_EQ(f.entry.GetUnicodeCharacter(0), L'X');
}

TEST(SSourceLinks, GrowingAStoredEntryCopiesItFirst) {
  SEntryFixture f("cat");
  // Header and buffer only, as in a stored record: with no room behind the buffer, growing it in
  // place would change the record or run past its end.
  std::vector<unsigned char> stored(f.entry.GetAllocationStart(),
                                    f.entry.GetAllocationStart() + 8 + f.entry.GetInternalBufferSize());
  const std::vector<unsigned char> original = stored;
  SSourceLinks view;
  SetWordEntryPointers(view, stored.data());
  const uint32_t definition = 1;
  view.AddDefinitions(f.allocator, 1, &definition);
  EXPECT_EQ(stored, original);
  EXPECT_EQ(view.numDefinitions, 1u);
  EXPECT_EQ(std::string(view.term.text), "cat");
}

TEST(CompareExpressionWordConjSigns, CountsThenMarksInOrder) {
  auto words = [](std::vector<uint32_t> values) {
    std::vector<unsigned char> out(4 * values.size());
    for (size_t i = 0; i < values.size(); ++i) {
      PutLeU32(out.data() + 4 * i, values[i]);
    }
    return out;
  };
  const auto plain = words({1, 2});
  const auto secondMarked = words({1, 2 | kWordMarkBit});
  const auto three = words({1, 2, 3});
  EXPECT_EQ(CompareExpressionWordConjSigns(2, plain.data(), 2, plain.data()), 0);
  // Counts and word numbers agree here, so the mark on the second word decides: marked sorts after
  // unmarked.
  EXPECT_EQ(CompareExpressionWordConjSigns(2, secondMarked.data(), 2, plain.data()), 1);
  EXPECT_EQ(CompareExpressionWordConjSigns(2, plain.data(), 2, secondMarked.data()), -1);
  EXPECT_EQ(CompareExpressionWordConjSigns(2, plain.data(), 3, three.data()), -1);
}

}  // namespace

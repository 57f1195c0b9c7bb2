/*
 * Compares the two tables with literal bytes, so that the stored layout is fixed as well as the
 * round trip. Cut and refused input is checked both for its result and for the number of entries
 * kept.
 */
#include "engine/glossary/tvd/words_sequence_tables.h"

#include "engine/foundation/io/memory_streams.h"

#include <gtest/gtest.h>

#include <vector>

TEST(CWordsSequenceIndex, WritesAndReadsBothOffsetWidths) {
  CWordsSequenceIndex index;
  index.Append('a', 0);
  index.Append('b', 120);
  CDynamicBufferWriter writer;
  // Four version bytes and two entries of six bytes.
  EXPECT_EQ(index.WriteTable(4, writer), 16u);
  const std::vector<uint8_t> expected = {0, 0, 0, 1, 0, 0x61, 0, 0, 0, 0, 0, 0x62, 0, 0, 0, 120};
  ASSERT_EQ(std::vector<uint8_t>(writer.GetBuffer(), writer.GetBuffer() + writer.GetPosition()), expected);

  CWordsSequenceIndex read;
  ASSERT_TRUE(read.ReadTable(expected.data(), static_cast<uint32_t>(expected.size()), 4));
  ASSERT_EQ(read.GetEntries().size(), 2u);
  EXPECT_EQ(read.GetEntries()[1].letter, 'b');
  EXPECT_EQ(read.GetEntries()[1].offset, 120u);

  CWordsSequenceIndex wide;
  // This offset needs more than 32 bits, so only the eight-byte width can carry it; the table
  // takes 4 + 10 = 14 bytes.
  wide.Append(0x05D0, 0x123456789ull);
  CDynamicBufferWriter wideWriter;
  EXPECT_EQ(wide.WriteTable(8, wideWriter), 14u);
  CWordsSequenceIndex wideRead;
  ASSERT_TRUE(wideRead.ReadTable(wideWriter.GetBuffer(), wideWriter.GetPosition(), 8));
  EXPECT_EQ(wideRead.GetEntries()[0].offset, 0x123456789ull);
}

TEST(CWordsSequenceIndex, RefusesDamagedTablesAndKeepsWhatItRead) {
  struct Case {
    std::vector<uint8_t> bytes;
    uint32_t width;
    bool ok;
    size_t entries;
  };
  // The fourth table has one whole entry and half a letter, the fifth a letter with only two of
  // its four offset bytes; both keep the first entry. Width 3 is refused before anything is read.
  const Case cases[] = {
      {{0, 0, 0, 1}, 4, true, 0},
      {{0, 0, 0, 2}, 4, false, 0},
      {{0, 0, 1}, 4, false, 0},
      {{0, 0, 0, 1, 0, 0x61, 0, 0, 0, 0, 0}, 4, false, 1},
      {{0, 0, 0, 1, 0, 0x61, 0, 0, 0, 0, 0, 0x62, 0, 0}, 4, false, 1},
      {{0, 0, 0, 1, 0, 0x61, 0, 0, 0}, 3, false, 0},
      {{0, 0, 0, 1, 0, 0x61, 0, 0, 0, 0, 0, 0, 0, 7}, 8, true, 1},
  };
  for (const Case& c : cases) {
    CWordsSequenceIndex index;
    EXPECT_EQ(index.ReadTable(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), c.width), c.ok);
    EXPECT_EQ(index.GetEntries().size(), c.entries);
  }
}

TEST(CWordsSequenceMaxLengths, AnswersTheFirstEntryOfALetter) {
  CWordsSequenceMaxLengths empty;
  // Without a version to check, no bytes at all make a valid empty table.
  EXPECT_TRUE(empty.ReadTable(nullptr, 0));
  EXPECT_EQ(empty.GetMaxTermLengthForInitialCharacter('a'), 0);

  // 'a' is listed twice, with 7 and then 9, and 7 must win. The length bytes 0 0 1 0 for 'b' are
  // 256.
  const std::vector<uint8_t> bytes = {0, 0x61, 0, 0, 0, 7, 0, 0x61, 0, 0, 0, 9, 0, 0x62, 0, 0, 1, 0};
  CWordsSequenceMaxLengths lengths;
  ASSERT_TRUE(lengths.ReadTable(bytes.data(), static_cast<uint32_t>(bytes.size())));
  EXPECT_EQ(lengths.GetMaxTermLengthForInitialCharacter('a'), 7);
  EXPECT_EQ(lengths.GetMaxTermLengthForInitialCharacter('b'), 256);
  CDynamicBufferWriter writer;
  EXPECT_EQ(lengths.WriteTable(writer), 18);
  EXPECT_EQ(std::vector<uint8_t>(writer.GetBuffer(), writer.GetBuffer() + 18), bytes);

  CWordsSequenceMaxLengths shortLength;
  // Nine bytes hold one entry, a second letter and one of its four length bytes; the seven bytes
  // further down end within the second letter.
  EXPECT_FALSE(shortLength.ReadTable(bytes.data(), 9));
  EXPECT_EQ(shortLength.GetEntries().size(), 1u);
  CWordsSequenceMaxLengths halfLetter;
  EXPECT_FALSE(halfLetter.ReadTable(bytes.data(), 7));
}

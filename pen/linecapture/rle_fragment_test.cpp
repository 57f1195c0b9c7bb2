/*
 * Checks the fragment format by writing with CRleFragmentWriter and reading back through the
 * block, first one fragment, then a linked strip. The cases cover white runs around the 16-pixel
 * limit of one code pair, empty and oversized fragments, coordinates beyond 16 bits, and a broken
 * link.
 */
#include "pen/linecapture/rle_fragment.h"

#include <gtest/gtest.h>

namespace {

TEST(RleFragment, WriterAndDecoderAgreeOnRunsOfEveryLength) {
  // Whites of 1, 15, 16, 17 and 33 between grays, and a white tail.
  std::vector<uint8_t> gray;
  for (uint32_t run : {1u, 15u, 16u, 17u, 33u}) {
    gray.insert(gray.end(), run, kGrayWhite);
    gray.push_back(static_cast<uint8_t>(run % 15));
  }
  // The white tail has no gray after it, so only Finish can write it out.
  gray.insert(gray.end(), 5, kGrayWhite);
  std::unique_ptr<CFragmentBlock> block = CFragmentBlock::Create(4096);
  CRleFragmentWriter writer(block.get(), 0);
  for (uint8_t g : gray) writer.PutGray(g);
  uint32_t next = 0;
  ASSERT_TRUE(writer.Finish(-3, 7, 1, static_cast<uint32_t>(gray.size()), &next));
  EXPECT_EQ(next % 4, 0u);
  RleFragment f;
  ASSERT_TRUE(block->ReadFragment(0, &f));
  EXPECT_EQ(f.next, next);
  EXPECT_EQ(f.u, -3);
  EXPECT_EQ(f.v, 7);
  std::vector<uint8_t> back;
  ASSERT_TRUE(block->DecodePixels(f, &back));
  EXPECT_EQ(back, gray);
  // Exactly 16 whites are the two nibbles 15, 15.
  std::unique_ptr<CFragmentBlock> sixteen = CFragmentBlock::Create(64);
  CRleFragmentWriter w16(sixteen.get(), 0);
  for (int i = 0; i < 16; ++i) w16.PutGray(kGrayWhite);
  ASSERT_TRUE(w16.Finish(0, 0, 1, 16, &next));
  EXPECT_EQ(sixteen->Data()[12], 0xFF);
  EXPECT_EQ(sixteen->Data()[13], 0x00);
}

TEST(RleFragment, EmptyFragmentsAndOverflow) {
  std::unique_ptr<CFragmentBlock> block = CFragmentBlock::Create(40);
  CRleFragmentWriter empty(block.get(), 0);
  uint32_t next = 0;
  ASSERT_TRUE(empty.Finish(5, 5, 9, 0, &next));
  RleFragment f;
  ASSERT_TRUE(block->ReadFragment(0, &f));
  EXPECT_EQ(f.rows, 0);
  EXPECT_EQ(f.rowLength, 0);
  EXPECT_EQ(next, kRleFragmentHeaderSize);
  // The header takes bytes 12 to 23 of the 40, leaving 16 bytes, or 32 nibbles, for 100 one-nibble
  // grays.
  CRleFragmentWriter full(block.get(), next);
  for (int i = 0; i < 100; ++i) full.PutGray(static_cast<uint8_t>(i % 15));
  EXPECT_FALSE(full.Finish(0, 0, 1, 100, &next));
  CRleFragmentWriter far(block.get(), 0);
  EXPECT_FALSE(far.Finish(40000, 0, 0, 0, &next)) << "u does not fit 16 bits";
  // A header at 30 would end at byte 42, past the block's 40.
  EXPECT_FALSE(block->ReadFragment(30, &f));
}

TEST(RleFragment, StripPlacesEveryFragmentAndRejectsLoops) {
  std::unique_ptr<CFragmentBlock> block = CFragmentBlock::Create(256);
  uint32_t at = 0;
  CRleFragmentWriter a(block.get(), at);
  for (uint8_t g : {0, 1, 2, 3}) a.PutGray(g);
  // Four grays fill two bytes behind the 12-byte header, and padding to a whole word puts the next
  // header at 16.
  ASSERT_TRUE(a.Finish(10, 20, 2, 2, &at));
  CRleFragmentWriter b(block.get(), at);
  b.PutGray(9);
  ASSERT_TRUE(b.Finish(12, 21, 1, 1, &at));
  SGrayStrip strip;
  ASSERT_TRUE(DecodeStrip(*block, &strip));
  EXPECT_EQ(strip.alongMin, 10);
  EXPECT_EQ(strip.alongCount, 3);
  EXPECT_EQ(strip.acrossCount, 2);
  EXPECT_EQ(strip.At(10, 20), 0);
  EXPECT_EQ(strip.At(11, 21), 3);
  EXPECT_EQ(strip.At(12, 21), 9);
  // Fragment b covers only across 21 of this row, so across 20 keeps the white fill.
  EXPECT_EQ(strip.At(12, 20), kGrayWhite);
  // A link that points backwards is a damaged list.
  RleFragment second;
  ASSERT_TRUE(block->ReadFragment(16, &second));
  ASSERT_EQ(second.u, 12);
  // The header at 16 now links to 4. The value must not be 0, which would read as a normal end of
  // the list.
  block->MutableData()[16] = 4;
  block->MutableData()[17] = block->MutableData()[18] = block->MutableData()[19] = 0;
  EXPECT_FALSE(DecodeStrip(*block, &strip));
}

}  // namespace

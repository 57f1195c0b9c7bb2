/*
 * Checks the converters in two ways: small hand-written strings with known bytes, and sweeps over
 * all 65536 inputs. The sweeps compare the table lookups with the searches in the reference
 * namespace, first code by code and then through the string converters. The small cases pin down
 * what is dropped, what becomes 0 and when the output must stay untouched.
 */
#include "scanner/codeconv/code_conv.h"
#include "scanner/codeconv/code_conv_reference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace codeconv {
namespace {

// Puts the low byte first, so 0x4E2D becomes 0x2D, 0x4E. The converters read units in host order,
// so the expected values hold on a little-endian host.
std::vector<uint8_t> Units(std::initializer_list<uint16_t> units) {
  std::vector<uint8_t> bytes;
  for (uint16_t u : units) {
    bytes.push_back(static_cast<uint8_t>(u));
    bytes.push_back(static_cast<uint8_t>(u >> 8));
  }
  return bytes;
}

TEST(CodeConv, IdeographsBothWaysOthersDropped) {
  const auto text = Units({0x4E2D, 0x41, 0x3002, 0xD800, 0x6587});  // 中 A 。 lone surrogate 文
  uint8_t gb[10] = {}, big5[10] = {};
  ASSERT_TRUE(TranStrUni2GB(text.data(), text.size(), gb));
  // Five units go in and two codes come out. The fifth byte is still the initial 0, which shows
  // that the dropped units left no gap or filler.
  EXPECT_EQ(std::vector<uint8_t>(gb, gb + 5), (std::vector<uint8_t>{0xD6, 0xD0, 0xCE, 0xC4, 0}));
  ASSERT_TRUE(TranStrUni2Big5(text.data(), text.size(), big5));
  EXPECT_EQ(std::vector<uint8_t>(big5, big5 + 5), (std::vector<uint8_t>{0xA4, 0xA4, 0xA4, 0xE5, 0}));
  uint8_t back[4];
  ASSERT_TRUE(TranStrGB2Uni(gb, 4, back));
  EXPECT_EQ(std::vector<uint8_t>(back, back + 4), Units({0x4E2D, 0x6587}));
  ASSERT_TRUE(TranStrBig52Uni(big5, 4, back));
  EXPECT_EQ(std::vector<uint8_t>(back, back + 4), Units({0x4E2D, 0x6587}));
}

TEST(CodeConv, GbCodesOutsideAndInsideTheRows) {
  const uint8_t gb[] = {0xA1, 0xA1, 0xAA, 0xA1, 0x00, 0x41, 0xA2, 0xA1, 0xA6, 0xB9};
  uint8_t out[10];
  ASSERT_TRUE(TranStrGB2Uni(gb, sizeof gb, out));
  // row 1's first, row 10 (outside all rows), a code below 255, row 2 before
  // its first character, a gap inside row 6
  EXPECT_EQ(std::vector<uint8_t>(out, out + 10), Units({0x3000, 0x3000, 0x41, 0x3000, 0}));
  // The same gap that the string converter turns into 0 is a plain failure here, while 0xAAA1,
  // outside the rows, succeeds with U+3000.
  uint16_t u = 1;
  EXPECT_FALSE(GetUnicode(0xA6B9, &u));
  EXPECT_TRUE(GetUnicode(0xAAA1, &u));
  EXPECT_EQ(u, 0x3000);
}

TEST(CodeConv, OddLengthsAndShortBuffersWriteNothing) {
  const auto text = Units({0x4E2D, 0x4E2D});
  uint8_t out[4] = {7, 7, 7, 7};
  EXPECT_FALSE(TranStrUni2GB(text.data(), 3, out));
  EXPECT_FALSE(TranStrGB2Uni(text.data(), 3, out));
  EXPECT_FALSE(TranStrUni2Big5(text.data(), 1, out));
  EXPECT_FALSE(TranStrBig52Uni(text.data(), 3, out));
  // The length is even, so only the size check can refuse this call: 2 bytes of room for 4 of
  // input.
  EXPECT_FALSE(TranStrGB2Uni(text.data(), 4, out, 2));
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{7, 7, 7, 7}));
}

// Every mapped ideograph converts back to the code it came from.
TEST(CodeConv, EveryMappedCodeRoundTrips) {
  size_t gb = 0, big5 = 0;
  // The counter is wider than 16 bits because a uint16_t could never exceed 0xFFFF and the loop
  // would not end.
  for (uint32_t u = 0; u <= 0xFFFF; ++u) {
    uint16_t code, back;
    if (GetGBcode(static_cast<uint16_t>(u), &code)) {
      ++gb;
      ASSERT_TRUE(GetUnicode(code, &back));
      ASSERT_EQ(back, u);
    }
    if (GetBig5Code(static_cast<uint16_t>(u), &code)) {
      ++big5;
      ASSERT_TRUE(GetBig5Unicode(code, &back));
      ASSERT_EQ(back, u);
    }
  }
  // The totals equal the pair counts the reference searches, so a table that lost an entry fails
  // here even though the codes left still round-trip.
  EXPECT_EQ(gb, 6763u);
  EXPECT_EQ(big5, 13053u);
}

// The direct lookups answer every 16-bit input as the binary searches and
// the row scan do, including leaving the output alone when there is no answer;
// the string converters write the same units.
TEST(CodeConv, DirectLookupsEqualTheReferenceForEveryInput) {
  using Lookup = bool (*)(uint16_t, uint16_t*);
  struct SCase {
    const char* name;
    Lookup direct, reference;
  };
  const SCase cases[] = {{"GetGBcode", GetGBcode, reference::GetGBcode},
                         {"GetBig5Code", GetBig5Code, reference::GetBig5Code},
                         {"GetBig5Unicode", GetBig5Unicode, reference::GetBig5Unicode},
                         {"GetUnicode", GetUnicode, reference::GetUnicode}};
  for (const auto& c : cases)
    for (uint32_t in = 0; in <= 0xFFFF; ++in) {
      // Both start from the same non-zero marker, so a lookup that stores 0 on a miss shows up as
      // a difference.
      uint16_t direct = 0xBEEF, ref = 0xBEEF;
      const bool found = c.direct(static_cast<uint16_t>(in), &direct);
      ASSERT_EQ(found, c.reference(static_cast<uint16_t>(in), &ref)) << c.name << " " << std::hex << in;
      ASSERT_EQ(direct, ref) << c.name << " " << std::hex << in;
    }
  // One long input holding every code in ascending order, lead byte first. Each code gives exactly
  // one unit, so the result for code n sits at byte 2 * n.
  std::vector<uint8_t> codes, gb(2 * 65536), big5(2 * 65536);
  for (uint32_t in = 0; in <= 0xFFFF; ++in) {
    codes.push_back(static_cast<uint8_t>(in >> 8));
    codes.push_back(static_cast<uint8_t>(in));
  }
  ASSERT_TRUE(TranStrGB2Uni(codes.data(), codes.size(), gb.data()));
  ASSERT_TRUE(TranStrBig52Uni(codes.data(), codes.size(), big5.data()));
  for (uint32_t in = 0; in <= 0xFFFF; ++in) {
    // Set to 0 again for each code, because the reference leaves it alone when it finds nothing
    // and 0 is what the converter writes then.
    uint16_t gbUnit, big5Unit, want = 0;
    std::memcpy(&gbUnit, &gb[2 * in], 2);
    std::memcpy(&big5Unit, &big5[2 * in], 2);
    ASSERT_EQ(gbUnit, reference::Gb2Uni(static_cast<uint16_t>(in))) << std::hex << in;
    reference::GetBig5Unicode(static_cast<uint16_t>(in), &want);
    ASSERT_EQ(big5Unit, want) << std::hex << in;
  }
}

}  // namespace
}  // namespace codeconv

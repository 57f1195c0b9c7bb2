/*
 * Checks the reading and writing of integers in both byte orders, at fixed widths and at widths of
 * 1 to 8 bytes, and the UTF-8 encoding of single code points. Buffers are mostly filled with 0xEE
 * before a call, so that a byte written out of bounds or by a refused call becomes visible.
 */
#include "platform/files/byte_order.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Distinct bytes with the high bit set in some, so a swapped pair, a lost
// byte or a sign extension changes the value.
constexpr uint8_t kBytes[8] = {0x81, 0x02, 0xF3, 0x44, 0x05, 0xA6, 0x77, 0xE8};

TEST(ByteOrder, FixedWidthReadsTakeTheStatedOrder) {
  // The first byte is the lowest: 0x81 + 0x02 * 256 = 0x0281.
  EXPECT_EQ(GetLeU16(kBytes), 0x0281u);
  EXPECT_EQ(GetLeU32(kBytes), 0x44F30281u);
  EXPECT_EQ(GetBeU16(kBytes), 0x8102u);
  EXPECT_EQ(GetBeU32(kBytes), 0x8102F344u);
  EXPECT_EQ(GetBeU64(kBytes), 0x8102F34405A677E8ull);
}

TEST(ByteOrder, FixedWidthWritesTouchOnlyTheirBytes) {
  struct Case {
    const char* name;
    void (*put)(uint8_t*);
    std::vector<uint8_t> want;
  };
  // The 16-bit cases pass a wider number to show that the upper half is dropped. The 0xEE that
  // ends each expectation is the byte just behind the written ones.
  const Case cases[] = {
      {"le16", [](uint8_t* p) { PutLeU16(p, 0xABCD1234); }, {0x34, 0x12, 0xEE}},
      {"le32", [](uint8_t* p) { PutLeU32(p, 0x8899AABB); }, {0xBB, 0xAA, 0x99, 0x88, 0xEE}},
      {"be16", [](uint8_t* p) { PutBeU16(p, 0xABCD1234); }, {0x12, 0x34, 0xEE}},
      {"be32", [](uint8_t* p) { PutBeU32(p, 0x8899AABB); }, {0x88, 0x99, 0xAA, 0xBB, 0xEE}},
      {"be64", [](uint8_t* p) { PutBeU64(p, 0x0102030405060708ull); }, {1, 2, 3, 4, 5, 6, 7, 8, 0xEE}},
  };
  for (const auto& c : cases) {
    // Eight bytes for the widest write and one to guard the end.
    uint8_t buffer[9];
    std::memset(buffer, 0xEE, sizeof buffer);
    c.put(buffer);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + c.want.size()), c.want) << c.name;
  }
}

TEST(ByteOrder, VariableWidthRoundTripsEveryWidthInBothOrders) {
  for (int n = 1; n <= 8; ++n) {
    // Takes the first n bytes as one number, 0x8102F3 for n = 3, so writing it back in big-endian
    // order must reproduce them.
    const uint64_t value = GetBeN(kBytes, n);
    uint8_t be[8] = {}, le[8] = {};
    PutBeN(be, value, n);
    PutLeN(le, value, n);
    EXPECT_EQ(std::memcmp(be, kBytes, static_cast<size_t>(n)), 0) << n;
    EXPECT_EQ(GetLeN(le, n), value) << n;
    for (int i = 0; i < n; ++i) EXPECT_EQ(le[i], be[n - 1 - i]) << n;
  }
  // Fixed values are needed as well, since the round trip would also pass if reading and writing
  // both had the two orders exchanged.
  EXPECT_EQ(GetBeN(kBytes, 3), 0x8102F3u);
  EXPECT_EQ(GetLeN(kBytes, 3), 0xF30281u);
}

TEST(ByteOrder, VariableWidthOutsideOneToEightIsRefused) {
  for (int n : {-1, 0, 9}) {
    EXPECT_EQ(GetBeN(kBytes, n), 0u) << n;
    EXPECT_EQ(GetLeN(kBytes, n), 0u) << n;
    // Larger than the widest width tried, 9, so a write that was not refused would stay inside the
    // buffer and be noticed.
    uint8_t buffer[16];
    std::memset(buffer, 0xEE, sizeof buffer);
    PutBeN(buffer, ~0ull, n);
    PutLeN(buffer, ~0ull, n);
    for (uint8_t b : buffer) EXPECT_EQ(b, 0xEE) << n;
  }
}

TEST(ByteOrder, Utf8FormsAtEachLengthBoundary) {
  struct Case {
    uint32_t codePoint;
    std::string want;  // empty: no UTF-8 form
  };
  // The length grows at 0x80, 0x800 and 0x10000. The surrogates 0xD800 to 0xDFFF and numbers above
  // 0x10FFFF have no form, while their direct neighbours do. Code point 0 needs the counted
  // constructor, because a literal would end at the zero byte and read as "no form".
  const Case cases[] = {
      {0x00, std::string(1, '\0')},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xD7FF, "\xED\x9F\xBF"},
      {0xD800, ""},
      {0xDFFF, ""},
      {0xE000, "\xEE\x80\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0x110000, ""},
      {0xFFFFFFFF, ""},
  };
  for (const auto& c : cases) {
    uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    const int n = EncodeUtf8(c.codePoint, out);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), static_cast<size_t>(n)), c.want) << std::hex
                                                                                            << c.codePoint;
    if (n == 0) {
      EXPECT_EQ(out[0], 0xEE) << std::hex << c.codePoint;
    }
    // Existing text must survive, and a refused code point must add nothing to it.
    std::string text = "x";
    EXPECT_EQ(AppendUtf8(text, c.codePoint), !c.want.empty()) << std::hex << c.codePoint;
    EXPECT_EQ(text, "x" + c.want) << std::hex << c.codePoint;
  }
}

}  // namespace

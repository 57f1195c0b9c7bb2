/*
 * Checks the registry value type from the outside: how setters choose stored codes, how numbers
 * convert, and what the binary and XML forms look like. Many tests take one path: fill a value,
 * write it, compare the output with spelled-out bytes or text, read it back and compare again.
 * Because the expected output is literal, a change made to writer and reader alike still fails
 * here. The two helpers build byte vectors for these comparisons, and the tests share no state.
 */
#include "engine/registry/c_val.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace TVO::Registry;

namespace {

// Starts from an empty vector, because to_buffer appends and would otherwise leave earlier bytes
// in the comparison.
ByteVector binary(const c_val& v) {
  ByteVector out;
  v.to_buffer(out);
  return out;
}

ByteVector bytes(std::initializer_list<int> list) {
  ByteVector out;
  for (int b : list) out.push_back(static_cast<unsigned char>(b));
  return out;
}

}  // namespace

// The lengths sit on both sides of each storage border: 4 and 5 bytes give 15 + 4 = 19 and 15 + 5
// = 20, 135 gives 150, and 136 is the first to switch to code 12.
TEST(CValTest, BufferLengthsPickTheirStoredCodes) {
  struct {
    int len;
    int code;
  } cases[] = {{0, 15}, {4, 19}, {5, 20}, {135, 150}, {136, 12}, {1000, 12}};
  for (const auto& c : cases) {
    std::vector<unsigned char> data(static_cast<size_t>(c.len));
    // The pattern steps by 7 and wraps at 256, so a shifted or cut copy does not compare equal by
    // chance.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7);
    c_val v;
    ASSERT_NE(v.set_buf(data.data(), c.len), nullptr);
    EXPECT_EQ(v.get_code(), c.code) << c.len;
    EXPECT_EQ(v.get_type(), kTypeBuffer);
    // Starting at -1 makes the zero-length case fail too if get_buf_ptr leaves the length unset.
    int n = -1;
    const unsigned char* p = v.get_buf_ptr(&n);
    ASSERT_EQ(n, c.len);
    EXPECT_TRUE(c.len == 0 || std::memcmp(p, data.data(), data.size()) == 0);
    // Round trip through the binary form.
    ByteVector out = binary(v);
    CByteCursor in(out.data(), out.size());
    c_val back;
    ASSERT_TRUE(back.from_buffer(in));
    EXPECT_TRUE(back.equal(&v)) << c.len;
    EXPECT_EQ(in.left(), 0u);
  }
  c_val text;
  text.set_buf("abc", -1);
  EXPECT_EQ(text.get_code(), 19);  // the NUL is kept
}

// The cases show that only 0 to 0x7FFFFFFF style values stay ints, and that larger ones keep just
// the bytes they need: 0x80000000 takes 4 (15 + 4 = 19) and 0x10000000000 takes 6 (21). A negative
// value such as -1 fills all 8 bytes, giving 23.
TEST(CValTest, Int64KeepsSmallValuesAsIntAndOthersAsLittleEndianBytes) {
  struct {
    long long value;
    int code;
  } cases[] = {{0x7FFFFFFFLL, kTypeInt}, {0x80000000LL, 19}, {-1, 23}, {0x100000000LL, 20}, {0x123456789ALL, 20},
               {0x10000000000LL, 21}, {0x7FFFFFFFFFFFFFFFLL, 23}};
  for (const auto& c : cases) {
    c_val v;
    v.set_int64(c.value);
    EXPECT_EQ(v.get_code(), c.code) << c.value;
    EXPECT_EQ(v.get_int64(0), c.value);
  }
  // A float has no 64-bit integer reading, so the caller's default comes back.
  c_val f;
  f.set_float(2.5f);
  EXPECT_EQ(f.get_int64(-7), -7);
}

// The pairs mark where the encoding grows: one byte holds up to 6 bits, two bytes 14, three bytes
// 22, and anything larger or negative takes five.
TEST(CValTest, VariableLengthNumbers) {
  struct {
    int32_t value;
    size_t size;
  } cases[] = {{63, 1}, {64, 2}, {0x3FFF, 2}, {0x4000, 3}, {0x3FFFFF, 3}, {0x400000, 5}, {-1, 5}, {0, 1}};
  for (const auto& c : cases) {
    ByteVector out;
    put_num(out, c.value);
    EXPECT_EQ(out.size(), c.size) << c.value;
    EXPECT_EQ(num_size(c.value), static_cast<int>(c.size));
    CByteCursor in(out.data(), out.size());
    int32_t back = 0;
    ASSERT_TRUE(in.get_num(back));
    EXPECT_EQ(back, c.value);
  }
  ByteVector minus;
  put_num(minus, -1);
  EXPECT_EQ(minus, bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  // A number cut short is refused rather than read past the end.
  CByteCursor cut(minus.data(), 3);
  int32_t v = 0;
  EXPECT_FALSE(cut.get_num(v));
}

// An int's type byte is 3 plus the count of value bytes that follow, highest first and without
// leading zero bytes: 0 is the lone byte 03, while 0x12345 needs three bytes and so starts with
// 06. Floats and doubles follow their type byte with their IEEE bits, also highest first.
TEST(CValTest, BinaryFormsOfNumbers) {
  c_val v;
  EXPECT_EQ(binary(*v.set_int(0)), bytes({0x03}));
  EXPECT_EQ(binary(*v.set_int(255)), bytes({0x04, 0xFF}));
  EXPECT_EQ(binary(*v.set_int(0x12345)), bytes({0x06, 0x01, 0x23, 0x45}));
  EXPECT_EQ(binary(*v.set_int(-1)), bytes({0x07, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(binary(*v.set_float(1.0f)), bytes({0x08, 0x3F, 0x80, 0x00, 0x00}));
  EXPECT_EQ(binary(*v.set_double(1.0)), bytes({0x09, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
  v.set_empty();
  EXPECT_TRUE(binary(v).empty());
  // The length form writes type 2 and the length 5 without the text, so the reader gets a
  // length-only value and not a buffer.
  ByteVector len;
  v.set_buf("hello", 5);
  v.to_buffer_len(len);
  EXPECT_EQ(len, bytes({0x02, 0x05}));
  CByteCursor in(len.data(), len.size());
  c_val back;
  ASSERT_TRUE(back.from_buffer(in));
  EXPECT_EQ(back.get_code(), kTypeLength);
}

TEST(CValTest, PointersNeverLeaveTheProcess) {
  int target = 0;
  c_val p;
  p.set_ptr(&target);
  EXPECT_EQ(p.get_ptr(), &target);
  ByteVector out = binary(p);
  EXPECT_EQ(out, bytes({0x0A, 0, 0, 0, 0}));
  // Whatever address bytes a buffer carries, reading gives no usable pointer.
  ByteVector foreign = bytes({0x0A, 0x12, 0x34, 0x56, 0x78});
  CByteCursor in(foreign.data(), foreign.size());
  c_val back;
  ASSERT_TRUE(back.from_buffer(in));
  EXPECT_EQ(back.get_code(), kTypePtr);
  EXPECT_EQ(back.get_ptr(), nullptr);
  std::string xml;
  p.to_xml(xml, 5, 0);
  EXPECT_EQ(xml, "<IT_CALLBACK type=\"ptr\">\n  0\n</IT_CALLBACK>\n");
  c_val parsed;
  // Without a tag, the type comes from the separate type argument.
  ASSERT_EQ(parsed.from_xml(nullptr, "0x7ffd1234", 10, nullptr, "ptr", 3), 0);
  EXPECT_EQ(parsed.get_ptr(), nullptr);
}

// Each input promises more than it holds: 06 wants three bytes, 09 eight, 0C 05 five, and 14 (20 =
// 15 + 5) five. The last one carries the length -1.
TEST(CValTest, TruncatedBinaryValuesAreRefused) {
  const ByteVector cases[] = {bytes({0x06, 0x01}), bytes({0x09, 0x3F}), bytes({0x0C, 0x05, 'a'}),
                              bytes({0x14, 'a', 'b'}), bytes({0x0C, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})};
  for (const ByteVector& c : cases) {
    CByteCursor in(c.data(), c.size());
    c_val v;
    EXPECT_FALSE(v.from_buffer(in));
    EXPECT_EQ(v.get_code(), kTypeEmpty);
  }
}

// A result of -1 means the first argument sorts earlier. A longer buffer comes before its own
// prefix, so "abc" precedes "ab", while numbers ascend.
TEST(CValTest, ComparisonRanksBuffersThenNumbersThenAbsent) {
  c_val abc;
  abc.set_buf("abc", 3);
  c_val ab;
  ab.set_buf("ab", 2);
  c_val two;
  two.set_int(2);
  c_val half;
  half.set_double(1.5);
  c_val empty;
  EXPECT_EQ(c_val::cmp(&abc, &ab), -1);
  EXPECT_EQ(c_val::cmp(&ab, &abc), 1);
  EXPECT_EQ(c_val::cmp(&two, &half), 1);
  EXPECT_EQ(c_val::cmp(&ab, &two), -1);
  EXPECT_EQ(c_val::cmp(&two, &ab), 1);
  EXPECT_EQ(c_val::cmp(&two, nullptr), -1);
  EXPECT_EQ(c_val::cmp(&empty, &ab), 1);  // no bytes is greater than bytes
  // An empty value and a null pointer differ here: the empty value sorts before 2, the null
  // pointer after it.
  EXPECT_EQ(c_val::cmp(&empty, &two), -1);
  EXPECT_EQ(c_val::cmp(nullptr, nullptr), 0);
}

TEST(CValTest, StampsAndSavedForms) {
  c_val empty;
  EXPECT_EQ(empty.get_stamp(), 1234u);
  c_val text;
  text.set_buf("123456789", 9);
  EXPECT_EQ(text.get_stamp(), 0xCBF43926u);  // the CRC-32 check value
  // make_save replaces the nine-byte text by an int holding its CRC-32, but keeps the two-byte one
  // as it is.
  c_val saved;
  saved.make_save(&text);
  EXPECT_EQ(saved.get_code(), kTypeInt);
  // The checksum has its top bit set, so get_int returns it negative and the cast restores the 32
  // bits for comparison.
  EXPECT_EQ(static_cast<uint32_t>(saved.get_int(0)), 0xCBF43926u);
  c_val small;
  small.set_buf("ab", 2);
  saved.make_save(&small);
  EXPECT_TRUE(saved.equal(&small));
}

TEST(CValTest, ArithmeticAndBits) {
  c_val v;
  EXPECT_EQ(v.add(3), 3);
  EXPECT_EQ(v.get_code(), kTypeInt);
  c_val f;
  f.set_float(1.5f);
  f.add(1);
  EXPECT_FLOAT_EQ(f.get_float(0), 2.5f);
  // The return value is the masked bits as they were before the change. 2.5 truncates to 2, which
  // lacks bit 4, so 0 comes back and 2 | 4 = 6 is stored.
  EXPECT_EQ(f.set_bit(4), 0u);  // a float becomes an int when bits change
  EXPECT_EQ(f.get_code(), kTypeInt);
  EXPECT_EQ(f.get_int(0), 6);
  EXPECT_EQ(f.unset_bit(2), 2u);
  EXPECT_EQ(f.get_int(0), 4);
  c_val big;
  big.set_double(1e12);
  EXPECT_EQ(big.get_int(0), 2147483647);  // clamped, not undefined
}

TEST(CValTest, GetBufConversions) {
  c_val text;
  text.set_buf("abc", 3);
  char small[3];
  int len = 0;
  ASSERT_NE(text.get_buf(small, 3, &len, CONV_ADD_NUL), nullptr);
  EXPECT_STREQ(small, "ab");
  // The length reports the full need, three characters and the added NUL, although only two
  // characters and a NUL fitted.
  EXPECT_EQ(len, 4);
  c_val number;
  number.set_int(-42);
  EXPECT_EQ(number.get_buf(small, 3, &len, CONV_AS_STORED), nullptr);
  char* copy = number.get_buf(&len, CONV_NUMBER_TEXT);
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "-42");
  // The allocating overload hands its malloc block to the caller.
  std::free(copy);
}

// The quote style carries the last byte: double quotes mean a NUL followed the text, single quotes
// mean none did. Without that difference the first two cases would read back the same.
TEST(CValTest, XmlFormsOfValues) {
  struct {
    const char* name;
    std::vector<unsigned char> data;
    const char* xml;
  } cases[] = {
      {"text with NUL", {'a', 'b', 'c', 0}, "<IT_VAL>\n  \"abc\"\n</IT_VAL>\n"},
      {"text without NUL", {'a', 'b', 'c'}, "<IT_VAL>\n  'abc'\n</IT_VAL>\n"},
      {"escaped", {'a', '<', 'b', 0}, "<IT_VAL>\n  \"a%3Cb\"\n</IT_VAL>\n"},
      {"binary", {0, 1, 2}, "<IT_VAL type=\"buf\">\n  00 01 02 \n</IT_VAL>\n"},
      {"empty buffer", {}, "<IT_VAL>\n  ''\n</IT_VAL>\n"},
  };
  for (const auto& c : cases) {
    c_val v;
    v.set_buf(c.data.data(), static_cast<int>(c.data.size()));
    std::string xml;
    v.to_xml(xml, 1, 0);
    EXPECT_EQ(xml, c.xml) << c.name;
    // Read back from the element text.
    std::string tag = xml.substr(0, xml.find('>') + 1);
    // Skips the line break and the two blanks of indentation to reach the value.
    size_t start = xml.find('\n') + 3;
    std::string body = xml.substr(start, xml.find('\n', start) - start);
    while (!body.empty() && body.back() == ' ') body.pop_back();
    c_val back;
    int id = -1;
    ASSERT_EQ(back.from_xml(tag.c_str(), body.c_str(), static_cast<int>(body.size()), &id, nullptr, 0), 0) << c.name;
    EXPECT_EQ(id, 1);
    EXPECT_TRUE(back.equal(&v)) << c.name;
  }
  // Hex output breaks after 16 bytes, so the seventeenth starts a new line. An indent of 2 moves
  // the tags by two blanks and the bytes by four.
  c_val hex;
  std::string long_xml;
  std::vector<unsigned char> seventeen(17, 0xAB);
  hex.set_buf(seventeen.data(), 17);
  hex.to_xml(long_xml, 12, 2);
  EXPECT_EQ(long_xml,
            "  <IT_SUB_SAVE_TYPE type=\"buf\">\n"
            "    AB AB AB AB AB AB AB AB AB AB AB AB AB AB AB AB \n"
            "    AB \n"
            "  </IT_SUB_SAVE_TYPE>\n");
}

// Without a type the text itself decides, and without a tag the id is 1. Type names ignore case, a
// tag such as IT_42 gives its number as the id, and hex bytes may have one digit, so "0 1 ab"
// makes three bytes (code 18).
TEST(CValTest, XmlReading) {
  struct {
    const char* tag;
    const char* text;
    int id;
    int code;
    int int_value;
  } good[] = {
      {nullptr, "0x1F", 1, kTypeInt, 31},
      {nullptr, "-12", 1, kTypeInt, -12},
      {"<INFO id=\"7\" type=\"float\">", "1.5", 7, kTypeFloat, 1},
      {"<IT_SORT_VAL>", "3", 17, kTypeInt, 3},
      {"<IT_42>", "5", 42, kTypeInt, 5},
      {"<IT_VAL type=\"BUF\">", "'%41%42'", 1, 17, 0},
      {"<IT_VAL type=\"buf\">", "0 1 ab", 1, 18, 0},
      {"<IT_VAL type=\"Empty\">", "", 1, kTypeEmpty, 0},
  };
  for (const auto& c : good) {
    c_val v;
    int id = 0;
    ASSERT_EQ(v.from_xml(c.tag, c.text, static_cast<int>(std::strlen(c.text)), &id, nullptr, 0), 0) << c.text;
    EXPECT_EQ(id, c.id) << c.text;
    EXPECT_EQ(v.get_code(), c.code) << c.text;
    // The int_value of the other rows is only a filler, so it is not compared.
    if (c.code == kTypeInt || c.code == kTypeFloat) {
      EXPECT_EQ(v.get_int(0), c.int_value) << c.text;
    }
  }
  c_val ab;
  ab.from_xml("<IT_VAL type=\"buf\">", "'%41%42'", 8, nullptr, nullptr, 0);
  int n = 0;
  const unsigned char* p = ab.get_buf_ptr(&n);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 2), "AB");

  // Each row breaks one rule, among them a half-finished escape, an unknown name or type, trailing
  // letters, quotes that do not pair and a number beyond 32 bits.
  struct {
    const char* tag;
    const char* text;
  } bad[] = {
      {"<IT_VAL type=\"buf\">", "'%4'"},  {"<IT_BOGUS>", "1"},          {"<OTHER>", "1"},
      {nullptr, "12abc"},                 {"<IT_VAL type=\"long\">", "1"}, {nullptr, "'abc\""},
      {"<IT_VAL type=\"buf\">", "0g"},    {"<IT_VAL type=\"float\">", "x"}, {nullptr, "99999999999"},
  };
  for (const auto& c : bad) {
    c_val v;
    EXPECT_EQ(v.from_xml(c.tag, c.text, static_cast<int>(std::strlen(c.text)), nullptr, nullptr, 0), 1) << c.text;
  }
}

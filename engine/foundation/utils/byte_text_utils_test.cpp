/*
 * Checks the byte and text helpers against small worked values and round trips, and the sorts
 * against std::sort. Cost is tested too: a counting comparator holds the quicksort to a multiple
 * of n log n on lopsided inputs, including one built by the adversary from quicksort_adversary.h.
 * The guarded-block test damages guards on purpose and repairs them, as the later calls depend on
 * intact guards.
 */
#include "engine/foundation/utils/byte_text_utils.h"
#include "engine/foundation/utils/quicksort_adversary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

namespace {

TEST(ByteUtils, IntegersInBothByteOrders) {
  const unsigned char bytes[] = {0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(bytes2int(bytes, 3), 0x123456u);
  // Five bytes do not fit the result, so the length is refused with 0 before the buffer is read.
  EXPECT_EQ(bytes2int(bytes, 5), 0u);
  EXPECT_EQ(bytes2intLE(bytes, 4), 0x78563412u);
  unsigned char out[4] = {};
  int2bytes(out, 0xA1B2C3u, 3);
  EXPECT_EQ(bytes2int(out, 3), 0xA1B2C3u);
  EXPECT_EQ(int2bytesLE(out, 0x0102u, 2), 2);
  EXPECT_EQ(out[0], 0x02);
}

TEST(ByteUtils, BitsRoundTripAndGrowTheBuffer) {
  int capacity = 1;
  // The buffer has to come from the C heap because set_buf_bits may pass it to realloc.
  auto* buf = static_cast<unsigned char*>(calloc(1, 1));
  int p = 0;
  ASSERT_NE(set_buf_bits(buf, capacity, p, 3, 0b101), nullptr);
  // 35 bits need 5 bytes, so this call must grow the one-byte buffer and keep the 3 bits already
  // in it.
  ASSERT_NE(set_buf_bits(buf, capacity, p, 32, 0xDEADBEEFu), nullptr);
  EXPECT_EQ(p, 35);
  EXPECT_GE(capacity, 5);
  EXPECT_EQ(buf[0] >> 5, 0b101);
  int q = 0;
  EXPECT_EQ(get_buf_bits(buf, q, 3), 0b101u);
  EXPECT_EQ(get_buf_bits(buf, q, 32), 0xDEADBEEFu);
  free(buf);
}

TEST(ByteUtils, Digits) {
  int pos = 0;
  int stop = 0;
  EXPECT_EQ(get_hex("1fz", pos, stop, 4), 0x1F);
  EXPECT_EQ(stop, 'z');
  EXPECT_EQ(pos, 3);
  pos = 0;
  EXPECT_EQ(get_hex("abcdef", pos, stop, 2), 0xAB);
  EXPECT_EQ(stop, -1);
  pos = 0;
  EXPECT_EQ(get_dec("x", pos, stop, 2), -1);
  // Past 31 bits the value stays at the largest int, never "no digit".
  const struct {
    const char* text;
    bool hex;
    int count;
    int value;
  } wide_values[] = {{"7FFFFFFF", true, 8, 0x7FFFFFFF},   {"80000000", true, 8, 0x7FFFFFFF},
                     {"FFFFFFFF", true, 8, 0x7FFFFFFF},   {"123456789ABC", true, 12, 0x7FFFFFFF},
                     {"2147483647", false, 10, 2147483647}, {"2147483648", false, 10, 2147483647},
                     {"99999999999", false, 11, 2147483647}};
  for (const auto& c : wide_values) {
    pos = 0;
    stop = 0;
    EXPECT_EQ(c.hex ? get_hex(c.text, pos, stop, c.count) : get_dec(c.text, pos, stop, c.count), c.value) << c.text;
    // Saturation does not end the scan: the remaining digits are still consumed, so pos reaches
    // count.
    EXPECT_EQ(pos, c.count) << c.text;
    EXPECT_EQ(stop, -1) << c.text;
  }
  int length = 0;
  EXPECT_EQ(TVO_atoi("-12ab", length), -12);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(int2hex(11), 'B');
  EXPECT_EQ(int2hex(16), '0');
}

TEST(ByteUtils, LetterAlphabets) {
  EXPECT_EQ(small_uu2int('o'), small_uu2int('0'));
  // 23 letters come before '0' in the five-bit alphabet.
  EXPECT_EQ(small_uu2int('o'), 23);
  EXPECT_EQ(small_uu2int('I'), -1);
  EXPECT_EQ(uu2int('&'), 63);
  EXPECT_EQ(int2uu(64), 0);
  for (int v = 0; v < 32; ++v) {
    EXPECT_EQ(small_uu2int(int2small_uu(v)), v);
  }

  const unsigned char six[] = {0xFF, 0x00, 0xA5, 0x5A, 0x12, 0x37};
  int written = 0;
  char* text = buf2ascii(six, 48, 5, &written, 0);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(strlen(text), 10u);
  // Ten letters and the terminator.
  EXPECT_EQ(written, 11);
  // The last letter carries the 3 remaining bits (111) and two zero bits.
  EXPECT_EQ(small_uu2int(text[9]), 0b11100);
  int nbits = 0;
  unsigned char* back = ascii2buf(text, nbits, 5);
  // Decoding counts 5 bits for each of the ten letters, so the two padding bits are included; the
  // comparison below covers the 6 original bytes.
  EXPECT_EQ(nbits, 50);
  EXPECT_EQ(memcmp(back, six, 6), 0);
  free(back);
  free(text);

  char small[4];
  // 48 bits at 6 per letter need 8 letters and a terminator, more than the 4 bytes offered.
  EXPECT_EQ(buf2ascii(small, 4, six, 48, 6, nullptr, 0), nullptr);
}

TEST(ByteUtils, GuardedBlocksNoticeOverruns) {
  auto* p = static_cast<unsigned char*>(TVO_malloc(8));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(TVO_mem_err(p), 0);
  p = static_cast<unsigned char*>(TVO_realloc(p, 16));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(TVO_mem_err(p), 0);
  // This is the first byte of the tail guard, just past the 16-byte payload, so the write still
  // lands inside the allocation.
  p[16] = 0;
  EXPECT_EQ(TVO_mem_err(p), 2);
  TVO_free(p);  // kept: the block is damaged
  EXPECT_EQ(TVO_realloc(p, 4), nullptr);
  // Putting the guard byte back makes the block intact again; without it the TVO_free below would
  // keep the memory.
  p[16] = 0xAA;
  EXPECT_EQ(TVO_mem_err(p), 0);
  TVO_free(p);
  EXPECT_EQ(TVO_malloc(0), nullptr);

  unsigned char block[20] = {};
  // 8 bytes of head, 8 of payload and 4 of tail guard fill the 20 bytes exactly.
  auto* payload = static_cast<unsigned char*>(TVO_mark(block, 16));
  EXPECT_EQ(payload, block + 8);
  EXPECT_EQ(TVO_mem_err(payload), 0);
  memcpy(payload, "12345678", 8);
  block[0] = 0;
  EXPECT_EQ(TVO_mem_err(payload), 3);
  // TVO_unmark moves nothing while the head is damaged, so the guard is restored first.
  block[0] = 0x55;
  TVO_unmark(block);
  EXPECT_EQ(memcmp(block, "12345678", 8), 0);
}

TEST(ByteUtils, QuicksortsSortLikeTheStandardLibrary) {
  std::mt19937 random(7);
  // The small counts cover the empty range, the single item and the shortest partitions.
  for (unsigned count : {0u, 1u, 2u, 3u, 17u, 1000u}) {
    std::vector<int> values(count);
    for (auto& v : values) {
      // 50 distinct values over 1000 items force many duplicates. The small range also keeps the
      // subtraction in the comparator from overflowing.
      v = static_cast<int>(random() % 50);
    }
    std::vector<int> expected = values;
    std::sort(expected.begin(), expected.end());
    my_quicksort(reinterpret_cast<char*>(values.data()), count, sizeof(int), [](const void* a, const void* b) {
      return *static_cast<const int*>(a) - *static_cast<const int*>(b);
    });
    EXPECT_EQ(values, expected) << count;
  }
  // Records of 3 bytes ordered by their first 2.
  unsigned char records[] = {2, 1, 9, 1, 9, 8, 2, 0, 7, 1, 9, 6};
  my_quicksort_zugot(reinterpret_cast<char*>(records), 4, 3);
  // The two records starting 1, 9 share a key, so their third bytes may come in either order and
  // are not checked.
  EXPECT_EQ(records[0], 1);
  EXPECT_EQ(records[6], 2);
  EXPECT_EQ(records[7], 0);
  EXPECT_EQ(records[10], 1);
}

// The comparator is a plain function pointer without a context argument, so the count lives in a
// global that is reset before each measured sort.
size_t g_comparisons = 0;
int CountingCompare(const void* a, const void* b) {
  ++g_comparisons;
  const int x = *static_cast<const int*>(a);
  const int y = *static_cast<const int*>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

TEST(ByteUtils, QuicksortStaysNearNLogNOnHostileInput) {
  constexpr unsigned n = 20000;
  // About 1.43 million comparisons for 20000 items, while a quadratic sort would need around n * n
  // / 2 = 200 million.
  const double bound = 5.0 * n * std::log2(n);
  std::vector<std::pair<const char*, std::vector<int>>> inputs;
  std::vector<int> pipe(n);
  for (unsigned i = 0; i < n; ++i) {
    // Climbs from 0 to 10000 at the middle and falls back to 1 at the end.
    pipe[i] = static_cast<int>(i < n / 2 ? i : n - i);
  }
  inputs.emplace_back("organ pipe", pipe);
  std::vector<int> sorted(n);
  std::iota(sorted.begin(), sorted.end(), 0);
  inputs.emplace_back("sorted", sorted);
  inputs.emplace_back("reversed", std::vector<int>(sorted.rbegin(), sorted.rend()));
  inputs.emplace_back("equal", std::vector<int>(n, 5));

  // The adversary's values, once fixed, are the killer input of this
  // very pivot rule; sorting them again must be as cheap.
  size_t adversary_comparisons = 0;
  std::vector<int> killer = MakeQuicksortKillerInput(n, &adversary_comparisons);
  // Bounds the sort that ran while the adversary was still choosing values; the loop below
  // measures the fixed values separately.
  EXPECT_LE(static_cast<double>(adversary_comparisons), bound) << "adversary";
  inputs.emplace_back("killer", killer);

  for (auto& [name, values] : inputs) {
    // The expected order is taken from a copy because my_quicksort works in place.
    std::vector<int> expected = values;
    std::sort(expected.begin(), expected.end());
    g_comparisons = 0;
    my_quicksort(reinterpret_cast<char*>(values.data()), n, sizeof(int), CountingCompare);
    EXPECT_EQ(values, expected) << name;
    EXPECT_LE(static_cast<double>(g_comparisons), bound) << name;
  }
}

TEST(ByteUtils, CaseAndStrings) {
  EXPECT_EQ(my_tolower(0xC9), 0xE9);
  EXPECT_EQ(my_towlower(0x0416), 0x0436);
  EXPECT_EQ(my_towlower(0x03A3), 0x03C3);
  EXPECT_EQ(my_stricmp("ABC\xC9", "abc\xE9"), 0);
  // Without folding the case 'd' would sort after 'E', so the sign shows that lowered bytes are
  // compared.
  EXPECT_LT(my_strnicmp("abd", "ABE", 3), 0);
  EXPECT_EQ(my_strnicmp("abd", "ABE", 2), 0);
  char text[] = "keep  ";
  EXPECT_STREQ(trim(text), "keep");
  // Three characters plus the terminator that Bstrncpy writes at dst[3].
  char dst[4];
  EXPECT_STREQ(Bstrncpy(dst, "abcdef", 3), "abc");
  const unsigned char wide[] = {0, 'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0, 0, 0};
  // Starting one byte in gives the 4-byte units 'a', 'b' and zero at an odd offset.
  EXPECT_EQ(GetUnalignedStringLength(wide + 1, 4), 2);
  EXPECT_EQ(GetUnalignedStringLength(wide, 3), 0);
}

TEST(ByteUtils, ScrambleKeepsLowBitsAndUndoesItself) {
  unsigned char buffer[10];
  for (int i = 0; i < 10; ++i) {
    buffer[i] = static_cast<unsigned char>(i * 37);
  }
  unsigned char copy[10];
  memcpy(copy, buffer, 10);
  EXPECT_EQ(ScrambleBuff(buffer, 10), 2);
  EXPECT_NE(memcmp(buffer, copy, 8), 0);
  // The low byte of a little-endian word comes first in memory and is the one scramble keeps.
  EXPECT_EQ(buffer[0], copy[0]);
  // The last two bytes do not make a whole word and must stay as they were.
  EXPECT_EQ(memcmp(buffer + 8, copy + 8, 2), 0);
  ScrambleBuff(buffer, 10);
  EXPECT_EQ(memcmp(buffer, copy, 10), 0);
}

}  // namespace

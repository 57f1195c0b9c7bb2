/*
 * Converts between bytes, bits, digits and letters, and adds guarded heap blocks, an in-place sort
 * and a reversible word scrambler. The functions keep no state between calls; those that walk
 * through input or bits take the position by reference, so consecutive calls continue where the
 * last one stopped. Encoding runs from get_buf_bits through int2ascii to letters, and ascii2buf
 * goes back through ascii2int and set_buf_bit. The guarded-block calls share one layout, written
 * by TVO_mark and checked by TVO_mem_err, so a payload pointer goes back to TVO_free or
 * TVO_realloc and not to free.
 */
#include "engine/foundation/utils/byte_text_utils.h"

#include "engine/foundation/strings/base_string.h"
#include "engine/foundation/strings/path_helpers.h"
#include "engine/foundation/threads/crash_guard.h"
#include "platform/files/byte_order.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// A letter's index is its value, so reordering the string changes the encoded format.
constexpr char kSmallAlphabet[] = "ABCDEFGHJKMNPQRSTUVWXYZ023456789";
constexpr char kSixBitAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789@&";
constexpr unsigned char kHeadGuard[4] = {0x55, 0x56, 0x57, 0x58};
constexpr unsigned char kTailGuard[4] = {0xAA, 0xAB, 0xAC, 0xAD};
constexpr int kGuardHead = 8;  // guard and length before the payload
constexpr int kGuardTail = 4;

unsigned char* BlockOf(void* payload) {
  return static_cast<unsigned char*>(payload) - kGuardHead;
}

// Rounds up so that leftover bits still get a letter: 48 bits at 5 per letter give 52 / 5 = 10. A
// zero or negative nbits gives 0.
int Letters(int nbits, int bits) {
  return nbits > 0 ? (nbits + bits - 1) / bits : 0;
}

template <int Base>
int ReadDigits(const char* text, int& pos, int& stop, int count) {
  // Starts at -1 so that "no digit read" stays distinct from a parsed zero.
  int value = -1;
  for (int read = 0; read < count; ++read) {
    // The character that ends the number is consumed as well: "1fz" with count 4 leaves pos at 3,
    // past the 'z'.
    const char c = text[pos++];
    const int digit = Base == 16 ? hex2int(static_cast<unsigned char>(c)) : dec2int(c);
    if (digit < 0) {
      stop = static_cast<unsigned char>(c);
      return value;
    }
    // A value beyond 31 bits stays at INT32_MAX: a negative answer would
    // read as "no digit".
    const int so_far = value < 0 ? 0 : value;
    // The limit is tested before multiplying, so the signed product cannot overflow. In decimal,
    // 214748364 followed by 7 still fits, while a following 8 exceeds (INT32_MAX - 8) / 10 =
    // 214748363 and saturates. Once saturated, further digits keep it there.
    value = so_far > (INT32_MAX - digit) / Base ? INT32_MAX : so_far * Base + digit;
  }
  stop = -1;
  return value;
}

void Swap(char* a, char* b, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    const char t = a[i];
    a[i] = b[i];
    b[i] = t;
  }
}

template <class Compare>
void HeapSort(char* base, size_t count, size_t size, Compare compare) {
  auto at = [base, size](size_t i) { return base + i * size; };
  // Moves the item at root down, swapping with its larger child, until no child is larger. n is
  // the heap's size, which keeps sorted items behind it out of reach.
  auto sift_down = [&](size_t root, size_t n) {
    for (;;) {
      size_t child = 2 * root + 1;
      if (child >= n) {
        return;
      }
      if (child + 1 < n && compare(at(child), at(child + 1)) < 0) {
        ++child;
      }
      if (compare(at(root), at(child)) >= 0) {
        return;
      }
      Swap(at(root), at(child), size);
      root = child;
    }
  };
  // Slots from count / 2 on have no children, so building the heap starts just before them. The
  // test runs before the decrement, so the loop ends at zero without using a wrapped index.
  for (size_t i = count / 2; i-- > 0;) {
    sift_down(i, count);
  }
  for (size_t n = count; n > 1; --n) {
    Swap(at(0), at(n - 1), size);
    sift_down(0, n - 1);
  }
}

// Quicksort with the middle element as pivot, recursing into the smaller
// part. Inputs such as organ pipes make every partition lopsided; once a
// range has been split depth times it is finished by heapsort, which keeps
// the whole sort within O(n log n) comparisons.
template <class Compare>
void QuickSort(char* base, size_t count, size_t size, Compare compare, int depth) {
  while (count > 1) {
    if (depth == 0) {
      HeapSort(base, count, size, compare);
      return;
    }
    --depth;
    // The pivot is parked in slot 0, which the partition loop does not swap, so the pivot pointer
    // keeps naming the same item.
    Swap(base, base + (count / 2) * size, size);
    const char* pivot = base;
    size_t i = 0;
    size_t j = count;
    for (;;) {
      // Needs no lower bound: at the latest it stops at slot 0, where the pivot compares equal to
      // itself. This relies on compare returning 0 for an item against itself.
      do {
        --j;
      } while (compare(pivot, base + j * size) < 0);
      // Both scans stop at items equal to the pivot, so equal runs split near the middle: four
      // equal items leave parts of 2 and 1.
      do {
        ++i;
      } while (i < j && compare(pivot, base + i * size) > 0);
      if (i >= j) {
        break;
      }
      Swap(base + i * size, base + j * size, size);
    }
    // Slot j now holds an item not greater than the pivot, so this swap puts the pivot in its
    // final place between the two parts.
    Swap(base, base + j * size, size);
    const size_t left = j;
    const size_t right = count - j - 1;
    // The recursive call gets at most half the range and the loop takes the rest, which limits the
    // stack to about log2(count) levels.
    if (left < right) {
      QuickSort(base, left, size, compare, depth);
      base += (j + 1) * size;
      count = right;
    } else {
      QuickSort(base + (j + 1) * size, right, size, compare, depth);
      count = left;
    }
  }
}

template <class Compare>
void IntroSort(char* base, unsigned count, unsigned size, Compare compare) {
  int log2 = 0;
  for (unsigned n = count; n > 1; n >>= 1) {
    ++log2;
  }
  // Allows twice the splits of a perfectly even sort before heapsort takes over: 1000 items give
  // log2 = 9 and a depth of 18.
  QuickSort(base, count, size, compare, 2 * log2);
}

}  // namespace

unsigned char my_tolower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE) ? static_cast<unsigned char>(c + 0x20) : c;
}

// The Latin-1, Cyrillic and Greek ranges listed here have their small letters 0x20 higher;
// characters outside them come back unchanged.
wchar_t my_towlower(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= 0xC0 && c <= 0xDE) || (c >= 0x410 && c <= 0x42F) ||
                 (c >= 0x391 && c <= 0x3A9)
             ? c + 0x20
             : c;
}

// dst needs room for the text and its terminator. It may be src itself, since a character is read
// before its slot is written. Returns the length without the terminator.
int my_wcslwr(const wchar_t* src, wchar_t* dst) {
  int n = 0;
  for (; src[n] != L'\0'; ++n) {
    dst[n] = my_towlower(src[n]);
  }
  dst[n] = L'\0';
  return n;
}

char* strlwr(char* text) {
  for (char* p = text; *p != '\0'; ++p) {
    if (*p >= 'A' && *p <= 'Z') {
      *p = static_cast<char>(*p + 0x20);
    }
  }
  return text;
}

// Differs from strlwr by also lowering 0xC0 to 0xDE. The cast to unsigned char matters because
// plain char may be signed.
char* to_lower(char* text) {
  for (char* p = text; *p != '\0'; ++p) {
    *p = static_cast<char>(my_tolower(static_cast<unsigned char>(*p)));
  }
  return text;
}

int my_stricmp(const char* a, const char* b) {
  return my_strnicmp(a, b, -1);
}

// A negative n means no limit, which is how my_stricmp uses it. The result is the difference of
// the first unequal lowered bytes, so "abd" against "ABE" gives -1 for n = 3 and 0 for n = 2.
int my_strnicmp(const char* a, const char* b, int n) {
  for (int i = 0; n < 0 || i < n; ++i) {
    const int x = my_tolower(static_cast<unsigned char>(a[i]));
    const int y = my_tolower(static_cast<unsigned char>(b[i]));
    if (x != y) {
      return x - y;
    }
    if (x == 0) {
      break;
    }
  }
  return 0;
}

unsigned bytes2int(const unsigned char* p, int n) {
  if (n < 1 || n > 4) {
    return 0;
  }
  return static_cast<unsigned>(GetBeN(p, n));
}

// Fills from the last byte backwards, so bits of value above n bytes are dropped.
void int2bytes(unsigned char* p, unsigned value, int n) {
  for (int i = n - 1; i >= 0; --i) {
    p[i] = static_cast<unsigned char>(value);
    value >>= 8;
  }
}

unsigned bytes2intLE(const unsigned char* p, int n) {
  if (n < 1 || n > 4) {
    return 0;
  }
  return static_cast<unsigned>(GetLeN(p, n));
}

int int2bytesLE(unsigned char* p, unsigned value, int n) {
  for (int i = 0; i < n; ++i) {
    p[i] = static_cast<unsigned char>(value);
    value >>= 8;
  }
  return n;
}

// Position 10 lies in byte 1 under mask 0x20, the third bit from the top.
bool get_buf_bit(const unsigned char* buf, int p) {
  return (buf[p / 8] & count2bit(p)) != 0;
}

void set_buf_bit(unsigned char* buf, int p, bool value) {
  if (value) {
    buf[p / 8] |= count2bit(p);
  } else {
    buf[p / 8] &= static_cast<unsigned char>(~count2bit(p));
  }
}

// Advances p by n. The caller must make sure that the buffer holds p + n bits; past 32 bits the
// earliest ones are shifted out.
unsigned get_buf_bits(const unsigned char* buf, int& p, int n) {
  unsigned value = 0;
  for (int i = 0; i < n; ++i, ++p) {
    value = (value << 1) | (get_buf_bit(buf, p) ? 1u : 0u);
  }
  return value;
}

unsigned char* set_buf_bits(unsigned char*& buf, int& capacity, int& p, int n, unsigned value) {
  // One growth step is enough while p lies within the buffer and n is at most 32, as the need is
  // then no more than capacity + 4 bytes. With capacity 1, p = 3 and n = 32 the need is 5 bytes
  // and the block grows to 6.
  if (capacity < (n + p + 7) / 8) {
    const int grown = capacity * 2 + 4;
    auto* bigger = static_cast<unsigned char*>(realloc(buf, static_cast<size_t>(grown)));
    if (bigger == nullptr) {
      return nullptr;
    }
    // realloc leaves the added bytes undefined; zeroing them makes bits not yet written read as 0.
    memset(bigger + capacity, 0, static_cast<size_t>(grown - capacity));
    buf = bigger;
    capacity = grown;
  }
  for (int i = n - 1; i >= 0; --i, ++p) {
    set_buf_bit(buf, p, ((value >> i) & 1u) != 0);
  }
  return buf;
}

int hex2int(wchar_t c) {
  return GetHexCharValue(c);
}

int dec2int(char c) {
  return c >= '0' && c <= '9' ? c - '0' : -1;
}

char int2hex(int value) {
  return value >= 0 && value <= 15 ? "0123456789ABCDEF"[value] : '0';
}

int get_hex(const char* text, int& pos, int& stop, int count) {
  return ReadDigits<16>(text, pos, stop, count);
}

int get_dec(const char* text, int& pos, int& stop, int count) {
  return ReadDigits<10>(text, pos, stop, count);
}

int hex_2_int(const char* text, int count) {
  int pos = 0;
  int stop = 0;
  return get_hex(text, pos, stop, count);
}

// Accepts a leading '-' but no spaces or '+'. length counts the sign too, so "-12ab" gives -12
// with length 3, and text without digits gives 0.
int TVO_atoi(const char* text, int& length) {
  int i = 0;
  const bool negative = text[0] == '-';
  if (negative) {
    ++i;
  }
  // Accumulates unsigned because wrapping is defined there, unlike signed overflow.
  uint32_t value = 0;
  while (text[i] >= '0' && text[i] <= '9') {
    value = value * 10u + static_cast<uint32_t>(text[i] - '0');
    ++i;
  }
  length = i;
  return static_cast<int>(negative ? 0u - value : value);
}

char int2small_uu(int value) {
  // Takes the low five bits of value, so -1 maps to the last letter instead of failing.
  return kSmallAlphabet[static_cast<unsigned>(value) % 32];
}

int small_uu2int(char c) {
  if (c == 'o' || c == 'O') {
    c = '0';
  }
  const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c;
  // strchr also finds the string's terminator, so a zero character must be kept out or it would
  // decode as 32.
  const char* at = upper != '\0' ? strchr(kSmallAlphabet, upper) : nullptr;
  return at != nullptr ? static_cast<int>(at - kSmallAlphabet) : -1;
}

char int2uu(int value) {
  return value >= 0 && value < 64 ? kSixBitAlphabet[value] : 0;
}

int uu2int(char c) {
  const char* at = c != '\0' ? strchr(kSixBitAlphabet, c) : nullptr;
  return at != nullptr ? static_cast<int>(at - kSixBitAlphabet) : -1;
}

char int2ascii(int value, int bits) {
  return bits == 5 ? int2small_uu(value) : bits == 6 ? int2uu(value) : 0;
}

int ascii2int(char c, int bits) {
  return bits == 5 ? small_uu2int(c) : bits == 6 ? uu2int(c) : 0;
}

// Leaves the first offset characters of out as they are and appends the letters and a terminator.
// *written counts the prefix, the letters and the terminator.
char* buf2ascii(char* out, int outlen, const unsigned char* in, int nbits, int bits, int* written, int offset) {
  TVO_CRASH_GUARD(guard, L"::B2A outlen=%d nbits=%d", outlen, nbits);
  if (bits != 5 && bits != 6) {
    return nullptr;
  }
  const int letters = Letters(nbits, bits);
  if (outlen < offset + letters + 1) {
    return nullptr;
  }
  int p = 0;
  for (int k = 0; k < letters; ++k) {
    // The last letter may have fewer bits left; they are shifted to its top and the rest is zero.
    // With 48 bits at 5, the tenth letter takes 3 bits and shifts them by 2.
    const int take = nbits - p < bits ? nbits - p : bits;
    const unsigned value = get_buf_bits(in, p, take) << (bits - take);
    out[offset + k] = int2ascii(static_cast<int>(value), bits);
  }
  out[offset + letters] = '\0';
  if (written != nullptr) {
    *written = offset + letters + 1;
  }
  return out;
}

// Allocates exactly what the other overload asks for. The caller releases the result with free and
// has to fill the first offset characters, which malloc leaves undefined.
char* buf2ascii(const unsigned char* in, int nbits, int bits, int* written, int offset) {
  TVO_CRASH_GUARD(guard, L"::B2A nbits=%d", nbits);
  const int size = offset + Letters(nbits, bits) + 1;
  auto* out = static_cast<char*>(malloc(static_cast<size_t>(size)));
  if (out == nullptr) {
    return nullptr;
  }
  if (buf2ascii(out, size, in, nbits, bits, written, offset) == nullptr) {
    free(out);
    return nullptr;
  }
  return out;
}

// Characters outside the alphabet are skipped, so separators do not disturb the bits. nbits
// includes the padding of the last letter: 10 five-bit letters give 50 even if 48 were encoded.
// The caller frees the result.
unsigned char* ascii2buf(const char* text, int& nbits, int bits) {
  const int length = static_cast<int>(strlen(text));
  // The extra byte keeps the size above zero for empty text, so null means that the allocation
  // failed.
  const size_t size = static_cast<size_t>((bits * length + 7) / 8 + 1);
  auto* out = static_cast<unsigned char*>(calloc(size, 1));
  nbits = 0;
  if (out == nullptr) {
    return nullptr;
  }
  for (int i = 0; i < length; ++i) {
    const int value = ascii2int(text[i], bits);
    if (value < 0) {
      continue;
    }
    for (int b = bits - 1; b >= 0; --b, ++nbits) {
      set_buf_bit(out, nbits, ((value >> b) & 1) != 0);
    }
  }
  return out;
}

void* memdup(const void* p, int n) {
  // Asks for at least one byte, so an empty copy is still a block that the caller can free.
  void* copy = malloc(n > 0 ? static_cast<size_t>(n) : 1);
  if (copy != nullptr && n > 0) {
    memcpy(copy, p, static_cast<size_t>(n));
  }
  return copy;
}

void* TVO_malloc(int n) {
  if (n <= 0) {
    return nullptr;
  }
  auto* block = static_cast<unsigned char*>(malloc(static_cast<size_t>(n) + kGuardHead + kGuardTail));
  if (block == nullptr) {
    return nullptr;
  }
  return TVO_mark(block, n + kGuardHead);
}

// Reads the 8 bytes before payload, so the pointer must come from TVO_mark or a call that uses it.
int TVO_mem_err(void* payload) {
  if (payload == nullptr) {
    return 0;
  }
  const unsigned char* block = BlockOf(payload);
  // With the head damaged the stored length cannot be trusted to find the
  // tail, so the tail counts as damaged too rather than being looked for.
  if (memcmp(block, kHeadGuard, 4) != 0) {
    return 3;
  }
  const unsigned length = bytes2int(block + 4, 4);
  return memcmp(block + kGuardHead + length, kTailGuard, 4) != 0 ? 2 : 0;
}

// A block whose guards do not match stays allocated. The heap knows the block by its start, 8
// bytes before the payload.
void TVO_free(void* payload) {
  if (payload != nullptr && TVO_mem_err(payload) == 0) {
    free(BlockOf(payload));
  }
}

// After a null result the old payload still belongs to the caller, except for n == 0, which frees
// an intact block.
void* TVO_realloc(void* payload, int n) {
  if (payload == nullptr) {
    return TVO_malloc(n);
  }
  if (n < 0 || TVO_mem_err(payload) != 0) {
    return nullptr;
  }
  if (n == 0) {
    TVO_free(payload);
    return nullptr;
  }
  auto* block = static_cast<unsigned char*>(realloc(BlockOf(payload), static_cast<size_t>(n) + kGuardHead + kGuardTail));
  if (block == nullptr) {
    return nullptr;
  }
  // The guards must be written again: the stored length is the old one, and the tail belongs at a
  // new offset.
  return TVO_mark(block, n + kGuardHead);
}

// tail is the offset of the tail guard from the start of buffer, not the payload length. The
// buffer needs tail + 4 bytes: tail 16 means an 8-byte payload in a 20-byte block.
void* TVO_mark(void* buffer, int tail) {
  auto* block = static_cast<unsigned char*>(buffer);
  memcpy(block, kHeadGuard, 4);
  int2bytes(block + 4, static_cast<unsigned>(tail - kGuardHead), 4);
  memcpy(block + tail, kTailGuard, 4);
  return block + kGuardHead;
}

void TVO_unmark(void* block) {
  auto* bytes = static_cast<unsigned char*>(block);
  if (TVO_mem_err(bytes + kGuardHead) == 0) {
    // Source and target can overlap, hence memmove. The payload then begins at the block's own
    // address and the head guard is overwritten when the payload is long enough.
    memmove(bytes, bytes + kGuardHead, bytes2int(bytes + 4, 4));
  }
}

unsigned GetAvailablePhysicalMemorySize() {
  return 0x20000000u;
}

// dst needs n + 1 bytes. strncpy adds no terminator when src has n or more characters, so it is
// written here; a negative n leaves dst untouched.
char* Bstrncpy(char* dst, const char* src, int n) {
  if (n >= 0) {
    strncpy(dst, src, static_cast<size_t>(n));
    dst[n] = '\0';
  }
  return dst;
}

char* trim(char* text) {
  size_t n = strlen(text);
  while (n > 0 && text[n - 1] == ' ') {
    text[--n] = '\0';
  }
  return text;
}

// Compares single bytes, so p needs no alignment. A unit ends the string when its width bytes are
// all zero; a lone zero byte inside a wider unit does not.
int GetUnalignedStringLength(const void* p, int width) {
  if (width != 1 && width != 2 && width != 4) {
    return 0;
  }
  const auto* bytes = static_cast<const unsigned char*>(p);
  for (int n = 0;; ++n) {
    bool zero = true;
    for (int b = 0; b < width; ++b) {
      zero = zero && bytes[n * width + b] == 0;
    }
    if (zero) {
      return n;
    }
  }
}

void my_quicksort(char* base, unsigned count, unsigned size, int (*compare)(const void*, const void*)) {
  TVO_CRASH_GUARD(guard, L"Mqsrt( 0x%p, %d, %d )", base, count, size);
  IntroSort(base, count, size, compare);
}

void my_quicksort_zugot(char* base, unsigned count, unsigned size) {
  TVO_CRASH_GUARD(guard, L"MqsrtZgt( 0x%p, %d, %d )", base, count, size);
  // Bytes past the key are moved with their record but not compared, so records with equal keys
  // end up in no defined order.
  const unsigned key = (2 * size) / 3;
  IntroSort(base, count, size, [key](const void* a, const void* b) { return memcmp(a, b, key); });
}

unsigned scramble(unsigned word) {
  // Multiplying the low byte by an odd constant spreads it over the upper
  // 24 bits; XOR with it is undone by applying the rule again.
  const unsigned low = word & 0xFFu;
  // Adding 1 gives a low byte of 0 a mask as well, 0x9E377900. Clearing the mask's low 8 bits
  // keeps the selecting byte intact, which makes the second application find the same mask.
  const unsigned mask = ((low + 1u) * 0x9E3779B1u) & 0xFFFFFF00u;
  return word ^ mask;
}

// Works on whole 4-byte words and leaves length % 4 trailing bytes alone: 10 bytes give 2 words.
// Fixed little-endian access makes the result the same on hosts of either byte order.
int ScrambleBuff(unsigned char* buffer, int length) {
  const int words = length / 4;
  for (int i = 0; i < words; ++i) {
    int2bytesLE(buffer + 4 * i, scramble(bytes2intLE(buffer + 4 * i, 4)), 4);
  }
  return words;
}

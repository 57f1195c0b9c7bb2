// The word dictionary image of the recognizers (recognizer_dictionary_format.md):
// its check at map time, the order check shared with the English spell
// dictionary's, and the searches that read nothing but the image.
#include "ocr/alpharec/spell_candidates.h"
#include "ocr/alpharec/word_format.h"

#include "platform/files/byte_order.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Header words are little-endian and 32 bits wide: word 1 is the offset of the word area, word n
// where the group of n-letter words starts inside that area, and word n + 1 where it ends. The
// letters follow packed, without terminators. The check walks the groups length by length; a
// search takes the one group of its word's length and halves over it, which works only in the
// folded order the check demands.
constexpr int32_t kShortestImageWord = 2;
constexpr int32_t kLongestImageWord = 30;

// Read as signed, so an offset of 2^31 or more turns negative and CheckWordImage refuses it.
int32_t Word32(const uint8_t* data, int32_t index) {
  return static_cast<int32_t>(GetLeU32(data + 4 * index));
}

// The search by halving over count words of a length in folded order: 1
// found, -1 not.
int32_t HalveFoldedGroup(const uint8_t* words, int64_t count, int32_t length, const uint8_t* fold, const char* word) {
  // Both bounds are inclusive: an empty group starts with high = -1 and returns -1 at once.
  int64_t low = 0, high = count - 1;
  while (low <= high) {
    const int64_t middle = low + (high - low) / 2;
    const char* entry = reinterpret_cast<const char*>(words + middle * length);
    // Both sides are folded, so the stored spelling may keep its capitals: among cat, Dog, eel, a
    // search for DOG hits at middle = 1.
    const int32_t c = CompareFoldedBytes(fold, word, entry, length);
    if (c == 0) return 1;
    if (c < 0) {
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  return -1;
}

}  // namespace

namespace {

// A word loaded from memory, its first byte in the low bits.
inline uint64_t LittleEndianBytes(uint64_t loaded) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  // Swapped so that the lowest set bit belongs to the earliest differing byte in memory.
  return __builtin_bswap64(loaded);
#else
  return loaded;
#endif
}

}  // namespace

bool FoldedGroupSorted(const uint8_t* group, int64_t count, int32_t length, int64_t bytesAfter, const uint8_t* fold) {
  const char* words = reinterpret_cast<const char*>(group);
  // Neighbours in a sorted list share long beginnings, and equal bytes
  // fold equally: the folded comparison starts at the first byte that
  // differs. Where 32 bytes can be read past a word, all of its bytes are
  // compared with the next word's at once.
  const int64_t wideEnd = bytesAfter - 32;  // last word start that allows it
  for (int64_t i = 1; i < count; ++i) {
    const char* a = words + (i - 1) * length;
    const char* b = words + i * length;
    int32_t same = 0;
#if defined(__SSE2__)
    // Testing b alone is enough, as a starts length bytes earlier. With length 5 and bytesAfter
    // 50, wideEnd is 18: the pairs up to i = 3 (start 15) go wide, i = 4 (start 20) takes the
    // other branch.
    if (length <= 32 && i * length <= wideEnd) {
      const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
      const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
      const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16));
      const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16));
      const uint32_t equal = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a0, b0))) |
                             static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a1, b1))) << 16;
      // Masks off bytes that belong to the following words; length 32 stands apart because a shift
      // by 32 is undefined.
      const uint32_t inWord = length == 32 ? ~0u : (1u << length) - 1;
      const uint32_t differ = ~equal & inWord;
      // For hours and house, differ is 0x18 and same becomes 3. Equal words need the other arm,
      // since the builtin is undefined for 0.
      same = differ != 0 ? __builtin_ctz(differ) : length;
    } else
#endif
    {
      while (same + 8 <= length) {
        uint64_t x, y;
        std::memcpy(&x, a + same, 8);
        std::memcpy(&y, b + same, 8);
        if (x != y) {
          // The bit position divided by 8 is the byte: lowest set bit 26 means byte 3.
          same += __builtin_ctzll(LittleEndianBytes(x ^ y)) / 8;
          break;
        }
        same += 8;
      }
      while (same < length && a[same] == b[same]) ++same;  // the tail; at once after a difference
    }
    // The first differing byte may differ in case only, so the rest of the word is still compared.
    // Words that fold alike give 0 and pass.
    if (CompareFoldedBytes(fold, a + same, b + same, length - same) > 0) return false;
  }
  return true;
}

int32_t SearchWordImage(const uint8_t* data, uint32_t size, const SWordFormat& format, const char* word) {
  const int32_t longest = std::clamp(format.maxLength, kShortestImageWord, kLongestImageWord);
  const int32_t length = static_cast<int32_t>(std::strlen(word));
  if (length < kShortestImageWord || length > longest || data == nullptr) return -2;
  uint8_t fold[256];
  MakeFoldBytes(format.fold, fold);
  // These reads come before size is looked at, so the image must have passed CheckWordImage with
  // the same format.
  const int64_t area = Word32(data, 1), start = Word32(data, length), end = Word32(data, length + 1);
  if (area + end > static_cast<int64_t>(size)) return -2;
  // An empty group gives -1 here, while WordSearch_neu answers -2 for it.
  return HalveFoldedGroup(data + area + start, (end - start) / length, length, fold, word);
}

bool CheckWordImage(const uint8_t* data, uint32_t size, const SWordFormat& format, const char** reason) {
  auto fail = [reason](const char* why) {
    if (reason != nullptr) *reason = why;
    return false;
  };
  uint8_t fold[256];
  MakeFoldBytes(format.fold, fold);
  const int32_t longest = std::clamp(format.maxLength, kShortestImageWord, kLongestImageWord);
  // The slots run from 0 to longest + 1, as the last group needs its end: a longest word of 25
  // takes 27 slots, 108 bytes.
  const int32_t headerBytes = 4 * (longest + 2);
  if (data == nullptr || size < static_cast<uint32_t>(headerBytes)) return fail("shorter than its header");
  const int64_t area = Word32(data, 1);
  if (area < headerBytes || area > size) return fail("word area outside the file");
  for (int32_t length = kShortestImageWord; length <= longest; ++length) {
    const int64_t start = Word32(data, length), end = Word32(data, length + 1);
    if (start < 0 || end < start) return fail("word offsets not increasing");
    if (area + end > static_cast<int64_t>(size)) return fail("word group beyond the end of the file");
    if ((end - start) % length != 0) return fail("word group not a whole number of words");
    // Counted to the end of the file, not of the group, so the wide comparison may read into the
    // groups behind.
    const int64_t bytesAfter = static_cast<int64_t>(size) - area - start;
    if (!FoldedGroupSorted(data + area + start, (end - start) / length, length, bytesAfter, fold)) {
      return fail("words not sorted");
    }
  }
  return true;
}

void MakeWordImage(const uint8_t* data, uint32_t size, const SWordFormat& format, SWordImage* image) {
  *image = SWordImage{};
  // The bytes are not copied: they must outlive the image. The fold table is built once here and
  // serves every later search.
  image->data = data;
  image->size = data != nullptr ? size : 0;
  image->maxLength = std::clamp(format.maxLength, kShortestImageWord, kLongestImageWord);
  MakeFoldBytes(format.fold, image->fold);
}

int32_t WordSearch_neu(const char* word, uint16_t /*mask*/, const SWordImage& image) {
  if (word == nullptr || image.data == nullptr) return -2;
  // Stops after 31 characters, which is already longer than any maxLength.
  const int32_t length = static_cast<int32_t>(strnlen(word, kLongestImageWord + 1));
  const int32_t headerBytes = 4 * (image.maxLength + 2);
  if (length < kShortestImageWord || length > image.maxLength || image.size < static_cast<uint32_t>(headerBytes)) return -2;
  // Unsigned 32-bit values held in 64 bits, so area + end cannot wrap past the size test below.
  const int64_t area = GetLeU32(image.data + 4), start = GetLeU32(image.data + 4 * length);
  const int64_t end = GetLeU32(image.data + 4 * (length + 1));
  if (end < start || area + end > static_cast<int64_t>(image.size)) return -2;
  const int64_t count = (end - start) / length;
  if (count <= 0) return -2;
  return HalveFoldedGroup(image.data + area + start, count, length, image.fold, word);
}

namespace {

int32_t SearchImage(const void* context, const char* word) {
  return WordSearch_neu(word, 0xFFFF, *static_cast<const SWordImage*>(context));
}

}  // namespace

// Hands out the image's address as the context SearchImage casts back, so the image must stay in
// place while the dictionary is used.
SSpellDictionary WordImageDictionary(const SWordImage& image) { return SSpellDictionary{&image, SearchImage, nullptr}; }

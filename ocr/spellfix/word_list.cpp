// The English word list: read in one pass over the mapped file into one
// buffer of words, searched by halving. The recognition loads and frees it
// around every line, so the load does no more than it must.

#include "ocr/spellfix/word_list.h"

#include "platform/files/file_environment.h"
#include "ocr/libfolder/lib_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct SEngDictionary {
  // The words with their terminators, and room for the reader's whole-block
  // copies and comparisons past the last one.
  char words[spellfix::kWordBufferBytes + spellfix::kWordSlack];
  // The words in file order; the first `count` are filled.
  const char* medium[spellfix::kMaxWords];
  int32_t count;
};

namespace spellfix {
namespace {

// The list the searches read; null when none is loaded (or the loaded one
// was freed).
SEngDictionary* g_loaded = nullptr;

inline uint8_t Folded(char c) {
  const auto u = static_cast<uint8_t>(c);
  return u >= 'A' && u <= 'Z' ? static_cast<uint8_t>(u + 32) : u;
}

// The bytes around a token: the blanks, and the blanks with the line feed.
struct SByteClasses {
  bool blank[256];
  bool stop[256];
};
constexpr SByteClasses kClasses = [] {
  SByteClasses t{};
  for (const uint8_t c : {' ', '\t', '\r', '\v', '\f', '\0'}) t.blank[c] = t.stop[c] = true;
  t.stop[static_cast<uint8_t>('\n')] = true;
  return t;
}();

// The first byte from p on that ends a token (a blank or a line feed), or
// end. Every such byte is 0x20 or below, so sixteen bytes at a time are
// screened for those first.
inline const unsigned char* TokenEnd(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__)
  const __m128i limit = _mm_set1_epi8(0x20);
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    uint32_t low = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, limit), v)));
    for (; low != 0; low &= low - 1) {
      const int i = __builtin_ctz(low);
      if (kClasses.stop[p[i]]) return p + i;
    }
    p += 16;
  }
#endif
  while (p < end && !kClasses.stop[*p]) ++p;
  return p;
}

// The line feed that ends the line at p, or end. The rest of a list's line
// is a few bytes (" 0"), so those are looked at one by one.
inline const unsigned char* LineEnd(const unsigned char* p, const unsigned char* end) {
  for (int i = 0; i < 8; ++i, ++p) {
    if (p >= end || *p == '\n') return p;
  }
  const void* found = std::memchr(p, '\n', static_cast<size_t>(end - p));
  return found != nullptr ? static_cast<const unsigned char*>(found) : end;
}

// CompareFolded of two words of the buffer, the first of `length` bytes,
// each followed by at least eight readable bytes: equal bytes fold equally,
// so the folded comparison starts at the first byte that differs, found
// eight bytes at a time.
inline int32_t CompareAdjacent(const char* a, size_t length, const char* b) {
  size_t same = 0;
  while (same <= length) {
    uint64_t x, y;
    std::memcpy(&x, a + same, 8);
    std::memcpy(&y, b + same, 8);
    if (x != y) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
      same += static_cast<size_t>(__builtin_clzll(x ^ y) / 8);
#else
      same += static_cast<size_t>(__builtin_ctzll(x ^ y) / 8);
#endif
      // Past the first word's terminator both words ended there.
      return same > length ? 0 : CompareFolded(a + same, b + same);
    }
    same += 8;
  }
  return 0;
}

// Letters equal ASCII case aside.
inline bool SameChar(char a, char b) { return Folded(a) == Folded(b); }

int32_t CommonPrefix(const char* a, const char* b) {
  int32_t n = 0;
  while (a[n] != 0 && b[n] != 0 && SameChar(a[n], b[n])) ++n;
  return n;
}

// The first position whose word is not below `word`.
int32_t LowerBound(const SEngDictionary& list, const char* word, bool& found) {
  int32_t low = 0, high = list.count;
  found = false;
  while (low < high) {
    const int32_t middle = low + (high - low) / 2;
    const int32_t c = CompareFolded(list.medium[middle], word);
    if (c < 0) {
      low = middle + 1;
    } else {
      if (c == 0) found = true;
      high = middle;
    }
  }
  return low;
}

}  // namespace

int32_t CompareFolded(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const uint8_t x = Folded(*a), y = Folded(*b);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

int32_t LoadWordListBytes(const unsigned char* data, size_t size, const char* name, SEngDictionary** handle) {
  if (handle == nullptr) return kNoMemory;
  *handle = nullptr;
  std::unique_ptr<SEngDictionary> list(new (std::nothrow) SEngDictionary);
  if (!list) return kNoMemory;
  list->count = 0;
  size_t used = 0;
  size_t previousLength = 0;
  int32_t lineNumber = 0;
  const unsigned char* p = data;
  const unsigned char* const end = data + size;
  while (p < end && list->count < kMaxWords) {
    ++lineNumber;
    while (p < end && kClasses.blank[*p]) ++p;
    const unsigned char* token = p;
    p = TokenEnd(p, end);
    const size_t length = static_cast<size_t>(p - token);
    p = LineEnd(p, end);
    if (p < end) ++p;  // past the line feed
    // A blank line holds no word; a token too long for a word is left out
    // whole rather than read as two words. Only the first token counts.
    if (length == 0 || length > static_cast<size_t>(kMaxToken)) continue;
    if (length == 2 && token[0] == kEndWord[0] && token[1] == kEndWord[1]) break;
    if (used + length + 1 > static_cast<size_t>(kWordBufferBytes)) break;
    char* word = list->words + used;
    // The whole token in one block where the file and the buffer have room
    // (the bytes after the terminator are the next word's to overwrite).
    if (end - token >= kWordSlack) {
      std::memcpy(word, token, kWordSlack);
    } else {
      std::memcpy(word, token, length);
    }
    word[length] = 0;
    // Out of order, every search would miss silently: the list is refused.
    if (list->count > 0 && CompareAdjacent(list->medium[list->count - 1], previousLength, word) > 0) {
      std::fprintf(stderr, "spellfix: %s: line %d: \"%s\" is out of order; no word list loaded\n", name, lineNumber,
                   word);
      return kOutOfOrder;
    }
    list->medium[list->count++] = word;
    used += length + 1;
    previousLength = length;
  }
  g_loaded = list.get();
  *handle = list.release();
  return kLoaded;
}

int32_t LoadWordListFile(const std::string& path, SEngDictionary** handle) {
  if (handle == nullptr) return kNoMemory;
  *handle = nullptr;
  if (path.empty()) return kCannotOpen;
  std::unique_ptr<IFileMap> map;
  if (const int error = FileEnvironment().MapFile(path, map, true); error != 0) {
    return error == ENOMEM ? kNoMemory : kCannotOpen;
  }
  return LoadWordListBytes(map->Data(), map->Size(), path.c_str(), handle);
}

int32_t LoadedWordCount() { return g_loaded != nullptr ? g_loaded->count : 0; }

const char* LoadedWord(int32_t index) {
  return g_loaded != nullptr && index >= 0 && index < g_loaded->count ? g_loaded->medium[index] : nullptr;
}

int32_t FindWordWithPrefix(const char* word, int32_t& prefix) {
  prefix = 0;
  if (word == nullptr) return 0;
  if (g_loaded == nullptr) return 0;
  bool found = false;
  const int32_t at = LowerBound(*g_loaded, word, found);
  if (found) {
    prefix = static_cast<int32_t>(std::strlen(word));
    return 1;
  }
  // The longest start shared with any list word is shared with one of the
  // two words around the place the word would take.
  if (at > 0) prefix = CommonPrefix(word, g_loaded->medium[at - 1]);
  if (at < g_loaded->count) prefix = std::max(prefix, CommonPrefix(word, g_loaded->medium[at]));
  return 0;
}

int32_t CheckInflection(const char* word) {
  if (word == nullptr) return 0;
  char w[kMaxToken + 1];
  size_t n = 0;
  while (n < static_cast<size_t>(kMaxToken) && word[n] != 0) {
    w[n] = static_cast<char>(Folded(word[n]));
    ++n;
  }
  w[n] = 0;
  char stem[kMaxToken + 2];
  // The stem of the word without its last `cut` letters, with `add` after.
  auto tried = [&](size_t cut, const char* add) {
    if (cut >= n) return false;
    std::memcpy(stem, w, n - cut);
    std::strcpy(stem + (n - cut), add);
    return StringInDict(stem, nullptr) != 0;
  };
  auto endsWith = [&](const char* ending) {
    const size_t e = std::strlen(ending);
    return n >= e && std::memcmp(w + n - e, ending, e) == 0;
  };
  if (endsWith("s")) {
    return tried(1, "") || (endsWith("es") && tried(2, "")) || (endsWith("ies") && tried(3, "y"));
  }
  if (endsWith("d")) {
    return tried(1, "") || (endsWith("ed") && tried(2, "")) || (endsWith("ied") && tried(3, "y"));
  }
  if (endsWith("er")) return tried(1, "") || tried(2, "") || (endsWith("ier") && tried(3, "y"));
  if (endsWith("est")) return tried(2, "") || tried(3, "") || (endsWith("iest") && tried(4, "y"));
  if (endsWith("ing")) {
    // "running": the doubled consonant goes with the ending.
    return tried(3, "") || tried(3, "e") || (n >= 5 && w[n - 4] == w[n - 5] && tried(4, ""));
  }
  return 0;
}

}  // namespace spellfix

using namespace spellfix;

extern "C" int32_t EngLoadDictionary(SEngDictionary** handle) {
  if (handle == nullptr) return kNoMemory;
  *handle = nullptr;
  const std::string path = DataFilePath(kWordListFile);
  if (path.empty()) return kCannotOpen;
  return LoadWordListFile(path, handle);
}

extern "C" int32_t EngFreeDictionary(SEngDictionary** handle) {
  if (handle == nullptr || *handle == nullptr) return 0;
  // The searches must not read freed words: with no list they answer 0.
  if (g_loaded == *handle) g_loaded = nullptr;
  delete *handle;
  *handle = nullptr;
  return 0;
}

extern "C" int32_t EngInsertWordInDictionary() { return 0; }

extern "C" int32_t StringInDict(const char* word, SEngDictionary* /*handle*/) {
  if (word == nullptr || g_loaded == nullptr) return 0;
  bool found = false;
  LowerBound(*g_loaded, word, found);
  return found ? 1 : 0;
}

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

struct SEngDictionary {
  char words[spellfix::kWordBufferBytes];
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

inline bool IsBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == 0; }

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
  size_t at = 0;
  int32_t lineNumber = 0;
  while (at < size && list->count < kMaxWords) {
    ++lineNumber;
    const unsigned char* end = static_cast<const unsigned char*>(std::memchr(data + at, '\n', size - at));
    const size_t lineEnd = end != nullptr ? static_cast<size_t>(end - data) : size;
    size_t start = at;
    while (start < lineEnd && IsBlank(data[start])) ++start;
    size_t stop = start;
    while (stop < lineEnd && !IsBlank(data[stop])) ++stop;
    at = lineEnd + 1;
    const size_t length = stop - start;
    // A blank line holds no word; a token too long for a word is left out
    // whole rather than read as two words. Only the first token counts.
    if (length == 0 || length > static_cast<size_t>(kMaxToken)) continue;
    const char* token = reinterpret_cast<const char*>(data + start);
    if (length == 2 && std::memcmp(token, kEndWord, 2) == 0) break;
    if (used + length + 1 > static_cast<size_t>(kWordBufferBytes)) break;
    char* word = list->words + used;
    std::memcpy(word, token, length);
    word[length] = 0;
    // Out of order, every search would miss silently: the list is refused.
    if (list->count > 0 && CompareFolded(list->medium[list->count - 1], word) > 0) {
      std::fprintf(stderr, "spellfix: %s: line %d: \"%s\" is out of order; no word list loaded\n", name, lineNumber,
                   word);
      return kOutOfOrder;
    }
    list->medium[list->count++] = word;
    used += length + 1;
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

// The word dictionary and the decisions built on it: search, the current
// word of a line, correction of one character by the dictionary, Greek or
// Latin for every word, and small or capital forms of Greek letters whose
// two cases look alike. Words are code page 1253 bytes. The file's layout
// and checks: recognizer_dictionary_format.md.
#include "ocr/alpharec/steps.h"

#include "platform/files/byte_order.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int32_t kMinWord = 2;
constexpr int32_t kMaxWord = 30;
constexpr int32_t kStoredWord = 21;  // characters GetWord_grr keeps of a word

// The longest word a build's dictionary holds (at most kMaxWord).
int32_t MaxWordLength() { return std::clamp(AlphaBuild().words.maxLength, kMinWord, kMaxWord); }
// The characters the current word of a line keeps (at most kStoredWord).
int32_t StoredWordLength() { return std::clamp(AlphaBuild().words.storedLength, 1, kStoredWord); }

const uint8_t* g_dict = nullptr;
uint32_t g_dictSize = 0;

int32_t Word32(const uint8_t* data, int32_t index) {
  return static_cast<int32_t>(GetLeU32(data + 4 * index));
}

bool IsSeparator(const _BNODE* n) { return RuleOf(kRuleWordSeparate, TopClass(n)) != 0; }
bool EndsWord(const _BNODE* n) { return n->blank != 0 || n->result.count == 0 || IsSeparator(n); }

bool IsLetterClass(uint16_t cls) {
  return cls < static_cast<uint32_t>(AlphaBuild().classCount) && (AlphaBuild().validChars[cls] & 1) != 0;
}
bool IsGreekClass(uint16_t cls) { return cls > 93 && IsLetterClass(cls); }

// The other case of a Greek letter class; -1 when it has none.
int32_t OtherCase(uint16_t cls) {
  const uint16_t code = CodeOfClass(cls);
  if (code >= 0xC1 && code <= 0xD1) return cls + 31;
  if (code >= 0xE1 && code <= 0xF1) return cls - 31;
  if (code >= 0xD3 && code <= 0xDA) return cls + 32;
  if (code >= 0xF3 && code <= 0xFA) return cls - 32;
  return -1;
}

// Brings a class to the front: as a candidate when it is one, else in place
// of the last candidate, whose score it keeps.
void TurnInto(_BNODE* n, uint16_t cls) { BringClassToHead(&n->result, cls, true); }

}  // namespace

namespace {

// The build's case folding of every byte, made once: the dictionary search
// folds each byte it compares, and the spell checker searches many times per
// word.
struct SFoldTable {
  uint8_t to[256];
};

SFoldTable MakeFoldTable() {
  SFoldTable t{};
  MakeFoldBytes(AlphaBuild().words.fold, t.to);
  return t;
}

const SFoldTable& FoldTable() {
  static const SFoldTable kTable = MakeFoldTable();
  return kTable;
}

// StrNiCmp with the table in hand.
inline int32_t CompareFolded(const uint8_t* fold, const char* a, const char* b, int32_t n) {
  return CompareFoldedBytes(fold, a, b, n);
}

}  // namespace

uint8_t FoldByte(uint8_t c) { return FoldTable().to[c]; }

uint8_t LineWordFold(uint8_t c) {
  // Thorn folds in the words of a line but not in the dictionary's order;
  // the stored words are small letters, so both agree on every stored word.
  if (c == 0xDE && AlphaBuild().words.fold == EWordFold::kLatin1) return 0xFE;
  return FoldTable().to[c];
}

int32_t StrNiCmp(const char* a, const char* b, int16_t n) { return CompareFolded(FoldTable().to, a, b, n); }

bool CheckDictionaryImage(const uint8_t* data, uint32_t size, const char** reason) {
  const SAlphaBuild& build = AlphaBuild();
  const SWordFormat format{build.code2Index, build.classCount, build.words.fold, build.words.maxLength, false};
  return CheckWordImage(data, size, format, reason);
}

namespace {

// Where the words of each length and first two folded bytes begin, made
// when a dictionary is set. The spell checker searches thousands of
// spellings per line; the index replaces the first half of each binary
// search, whose probes are spread over megabytes, with one look-up in the
// table of beginnings, and turns away at once a word whose first two bytes
// begin no word: most spellings tried are, so a bit per length and pair,
// small enough to stay in the processor's cache, answers those before the
// table is read. Answers are those of the plain search.
class CPrefixIndex {
 public:
  void Build(const uint8_t* data, uint32_t size, const uint8_t* fold);
  void Clear() {
    begin_.clear();
    present_.clear();
    classes_ = 0;
  }
  bool Ready() const { return classes_ != 0; }
  // Whether some word of a length starts with the folded bytes a and b.
  bool Present(int32_t length, uint8_t a, uint8_t b) const { return Bit(length, class_[a], class_[b]); }
  // Present for the bytes as written (folded here) and any length; false
  // as well for a length the dictionary has no words of.
  bool PresentUnfolded(int32_t length, uint8_t a, uint8_t b) const {
    return length >= kMinWord && length <= longest_ && Bit(length, rawClass_[a], rawClass_[b]);
  }
  // The first and one past the last word of a length whose folded first
  // bytes are a and b; an empty range when no word starts so.
  void Range(int32_t length, uint8_t a, uint8_t b, int32_t& first, int32_t& end) const {
    const uint8_t ca = class_[a], cb = class_[b];
    if (ca == kNone || cb == kNone) {
      first = end = 0;
      return;
    }
    const uint32_t* begin = &begin_[static_cast<size_t>(length) * Stride()];
    const size_t key = static_cast<size_t>(ca) * classes_ + cb;
    first = static_cast<int32_t>(begin[key]);
    end = static_cast<int32_t>(begin[key + 1]);
  }

 private:
  static constexpr uint8_t kNone = 0xFF;
  static constexpr int32_t kMaxClasses = 96;  // beyond this the index would be too large to help
  size_t Stride() const { return static_cast<size_t>(classes_) * classes_ + 1; }
  // Bits of one length in present_, a whole number of words.
  size_t Bits() const { return (static_cast<size_t>(classes_) * classes_ + 63) / 64 * 64; }
  // The bit of a length and two byte classes.
  bool Bit(int32_t length, uint8_t ca, uint8_t cb) const {
    if (ca == kNone || cb == kNone) return false;
    const size_t bit = static_cast<size_t>(length) * Bits() + static_cast<size_t>(ca) * classes_ + cb;
    return (present_[bit >> 6] >> (bit & 63)) & 1;
  }

  uint8_t class_[256] = {};
  uint8_t rawClass_[256] = {};  // class_ of the folded byte
  int32_t longest_ = 0;
  int32_t classes_ = 0;
  std::vector<uint32_t> begin_;    // per length (0 to the longest), Stride() entries
  std::vector<uint64_t> present_;  // per length, Bits() bits: a word starts with the pair
};

void CPrefixIndex::Build(const uint8_t* data, uint32_t size, const uint8_t* fold) {
  Clear();
  const int32_t longest = MaxWordLength();
  if (data == nullptr || size < static_cast<uint32_t>(4 * (longest + 2))) return;
  const int64_t area = Word32(data, 1);
  for (int32_t length = kMinWord; length <= longest; ++length) {
    const int64_t start = Word32(data, length), end = Word32(data, length + 1);
    if (area < 0 || start < 0 || end < start || area + end > static_cast<int64_t>(size)) return;
  }
  // The runs of words with the same first two folded bytes. In a sorted
  // group each run is one block, found by galloping from its first word,
  // so that the index costs a few probes a run instead of a read of every
  // word. (In a group that is not sorted the runs are wrong, but every word
  // still falls in exactly one; the search of such a file fails anyway.)
  struct SRun {
    int32_t length;
    uint16_t pair;
    uint32_t count;
  };
  std::vector<SRun> runs;
  bool seen[256] = {};
  try {
    for (int32_t length = kMinWord; length <= longest; ++length) {
      const int64_t start = Word32(data, length), end = Word32(data, length + 1);
      const uint8_t* words = data + area + start;
      const int64_t count = (end - start) / length;
      auto pairAt = [&](int64_t i) {
        const uint8_t* w = words + i * length;
        return static_cast<uint16_t>(fold[w[0]] << 8 | fold[w[1]]);
      };
      for (int64_t first = 0; first < count;) {
        const uint16_t pair = pairAt(first);
        int64_t same = first, step = 1;  // pairAt(same) == pair
        while (same + step < count && pairAt(same + step) == pair) {
          same += step;
          step *= 2;
        }
        int64_t other = std::min(same + step, count);  // the first other pair lies in (same, other]
        while (other - same > 1) {
          const int64_t mid = same + (other - same) / 2;
          (pairAt(mid) == pair ? same : other) = mid;
        }
        runs.push_back(SRun{length, pair, static_cast<uint32_t>(other - first)});
        seen[pair >> 8] = true;
        seen[pair & 0xFF] = true;
        first = other;
      }
    }
  } catch (const std::bad_alloc&) {
    return;
  }
  // Classes numbered in the order of the folded bytes, so that the keys of
  // sorted words never decrease.
  int32_t classes = 0;
  for (int32_t c = 0; c < 256; ++c) {
    class_[c] = seen[c] && classes < kMaxClasses ? static_cast<uint8_t>(classes) : kNone;
    if (seen[c]) ++classes;
  }
  if (classes == 0 || classes > kMaxClasses) return;
  classes_ = classes;
  try {
    begin_.assign(static_cast<size_t>(longest + 1) * Stride(), 0);
    present_.assign(static_cast<size_t>(longest + 1) * Bits() / 64, 0);
  } catch (const std::bad_alloc&) {
    Clear();
    return;
  }
  // Counts per key, then their running sums: where each key's words begin.
  int32_t length = 0;
  size_t previous = 0;
  for (const SRun& run : runs) {
    if (run.length != length) {
      length = run.length;
      previous = 0;
    }
    const size_t key = static_cast<size_t>(class_[run.pair >> 8]) * static_cast<size_t>(classes_) +
                       class_[run.pair & 0xFF];
    if (key < previous) {  // not sorted as the search expects: no index
      Clear();
      return;
    }
    previous = key;
    begin_[static_cast<size_t>(length) * Stride() + key + 1] += run.count;
    const size_t bit = static_cast<size_t>(length) * Bits() + key;
    present_[bit >> 6] |= uint64_t{1} << (bit & 63);
  }
  for (int32_t l = kMinWord; l <= longest; ++l) {
    uint32_t* begin = &begin_[static_cast<size_t>(l) * Stride()];
    for (size_t k = 1; k < Stride(); ++k) begin[k] += begin[k - 1];
  }
  for (int32_t c = 0; c < 256; ++c) rawClass_[c] = class_[fold[c]];
  longest_ = longest;
}

CPrefixIndex g_prefixes;

}  // namespace

void SetDictionaryImage(const uint8_t* data, uint32_t size) {
  g_dict = data;
  g_dictSize = data != nullptr ? size : 0;
  if (data != nullptr) {
    g_prefixes.Build(data, size, FoldTable().to);
  } else {
    g_prefixes.Clear();
  }
}

bool HaveDictionary() { return g_dict != nullptr; }

namespace {

// The case-insensitive search of WordSearch_grr; *entry gets the stored
// spelling of a word found (its length is the word's).
int32_t FindWord(const char* word, const char** entry) {
  *entry = nullptr;
  if (g_dict == nullptr || word == nullptr) return -2;
  const size_t length = std::strlen(word);
  if (length < static_cast<size_t>(kMinWord) || length > static_cast<size_t>(MaxWordLength())) return -2;
  const int32_t len = static_cast<int32_t>(length);
  const uint8_t* fold = FoldTable().to;
  const int32_t area = Word32(g_dict, 1);
  const int32_t start = Word32(g_dict, len), end = Word32(g_dict, len + 1);
  const int32_t count = (end - start) / len;
  if (count <= 0) return -2;
  const uint8_t first0 = fold[static_cast<uint8_t>(word[0])], first1 = fold[static_cast<uint8_t>(word[1])];
  if (g_prefixes.Ready() && !g_prefixes.Present(len, first0, first1)) return -1;
  char folded[kMaxWord + 1];
  for (int32_t i = 0; i < len; ++i) folded[i] = static_cast<char>(fold[static_cast<uint8_t>(word[i])]);
  const char* words = reinterpret_cast<const char*>(g_dict + area + start);
  int32_t lo = 0, hi = count - 1;
  // Every word of the index's range starts with the word's first two bytes.
  int32_t from = 0;
  if (g_prefixes.Ready()) {
    int32_t first = 0, end = 0;
    g_prefixes.Range(len, first0, first1, first, end);
    if (first >= end) return -1;
    lo = first;
    hi = end - 1;
    from = 2;
  }
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const char* probe = words + static_cast<size_t>(mid) * len;
    int32_t c = 0;
    for (int32_t i = from; i < len; ++i) {
      const uint8_t x = static_cast<uint8_t>(folded[i]), y = fold[static_cast<uint8_t>(probe[i])];
      if (x != y) {
        c = x > y ? 1 : -1;
        break;
      }
    }
    if (c == 0) {
      *entry = probe;
      return 1;
    }
    if (c > 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return -1;
}

}  // namespace

bool WordMayBeInDictionary(int32_t length, uint8_t first, uint8_t second) {
  // The index holds the answer whole: a length without words has no pair.
  if (g_prefixes.Ready()) return g_prefixes.PresentUnfolded(length, first, second);
  // Without it, only the length's group says anything.
  if (g_dict == nullptr || length < kMinWord || length > MaxWordLength()) return false;
  return static_cast<int64_t>(Word32(g_dict, length + 1)) - Word32(g_dict, length) >= length;
}

int32_t WordSearch_grr(const char* word, int32_t /*unused*/) {
  const char* entry = nullptr;
  return FindWord(word, &entry);
}

int32_t WordSearchSpelling(const char* word, bool* exact) {
  const char* entry = nullptr;
  const int32_t found = FindWord(word, &entry);
  *exact = found == 1 && std::memcmp(entry, word, std::strlen(word)) == 0;
  return found;
}

int32_t GetNumberCount_grr(const char* word) {
  int32_t n = 0;
  for (const char* p = word; *p != 0; ++p) n += *p >= '0' && *p <= '9' ? 1 : 0;
  return n;
}

int32_t GetWord_grr(_BNODE* from, _BNODE*& first, _BNODE*& after, char* word, bool slash, bool* cutShort) {
  if (cutShort != nullptr) *cutShort = false;
  first = nullptr;
  after = nullptr;
  word[0] = 0;
  _BNODE* n = from;
  while (n != nullptr && EndsWord(n)) n = n->next;
  if (n == nullptr) return 1;
  first = n;
  int32_t length = 0;
  const uint16_t slashClass = ClassOfCode('/');
  for (; n != nullptr; n = n->next) {
    if (EndsWord(n)) {
      const bool keep = slash && n->blank == 0 && n->result.count > 0 && TopClass(n) == slashClass &&
                        n->next != nullptr && !EndsWord(n->next);
      if (!keep) break;
    }
    if (length < StoredWordLength()) {
      word[length++] = static_cast<char>(LineWordFold(static_cast<uint8_t>(TopCode(n))));
    } else if (cutShort != nullptr) {
      *cutShort = true;
    }
  }
  word[length] = 0;
  after = n != nullptr ? n->next : nullptr;
  return 1;
}

int32_t ReviseByDict_grr(_BNODE* node, char* word, int32_t position, bool slash) {
  if (node == nullptr || word == nullptr || node->blank != 0 || node->result.count == 0) return 0;
  const int32_t length = static_cast<int32_t>(std::strlen(word));
  if (position < 0 || position >= length) return 0;
  _RESULT& r = node->result;
  const int32_t count = std::min<int32_t>(r.count, kMaxCandidates);
  const uint16_t top = r.codes[0];
  const uint16_t topCode = CodeOfClass(top);
  uint32_t threshold = 2300;
  if (word[position] != '/') {
    uint32_t base = r.scores[0];
    if (count > 1 && top < 52 && r.codes[1] < 52 && (top + 26 == r.codes[1] || r.codes[1] + 26 == top) &&
        r.scores[1] < base) {
      base = r.scores[1];
    }
    const bool hard = RuleOf(kRuleLayoutEasyWrong, top) != 0 || (node->layoutAttr & 0x40) != 0 || topCode == '5' ||
                      topCode == '6' || topCode == '8' || (slash && topCode == '/');
    const uint32_t factor = hard ? 9 : 7;
    threshold = base * (static_cast<uint32_t>(length) * factor + 128) / 128;
  }
  auto oneOfTrc = [](uint16_t code) { return code == 't' || code == 'r' || code == 'c'; };
  char trial[kMaxWord + 2];
  std::memcpy(trial, word, static_cast<size_t>(std::min(length, kMaxWord + 1)));
  trial[std::min(length, kMaxWord + 1)] = 0;
  for (int32_t i = 1; i < count; ++i) {
    const uint16_t cand = r.codes[i];
    const uint16_t candCode = CodeOfClass(cand);
    if (topCode == 'c' && candCode == 'e') threshold = threshold * 11 / 10;
    const bool admitted =
        IsLayoutFit_grr(cand, node->layoutAttr) != 0 || node->layoutLevel <= 1 ||
        (10 * static_cast<uint32_t>(r.scores[i]) < 9 * static_cast<uint32_t>(r.scores[0]) &&
         (r.scores[0] > AlphaBuild().words.reviseTopLimit || RuleOf(kRuleSimilarUpLower, cand) == 0)) ||
        (oneOfTrc(topCode) && oneOfTrc(candCode) && topCode != candCode) ||
        (AlphaBuild().words.symbolTopRevisable && CategoryOf(top) == 16);
    const bool letter = AlphaBuild().words.reviseLettersByAttribute
                            ? cand < AlphaBuild().classCount && (CharSetAttr()[cand] & 1) != 0
                            : IsLetterClass(cand);
    if (!admitted || !letter || r.scores[i] >= threshold) continue;
    if (position >= kMaxWord + 1) continue;
    const char saved = trial[position];
    trial[position] = static_cast<char>(FoldByte(static_cast<uint8_t>(candCode)));
    if (WordSearch_grr(trial, 0) == 1) {
      MoveToHead_grr(&r, static_cast<uint16_t>(i));
      return 1;
    }
    trial[position] = saved;
  }
  return 0;
}

void DictProof(_BNODE* line, _BLIST_GRR& /*list*/, _OCRENGINE* /*engine*/, bool slash) {
  if (line == nullptr) return;
  char word[kStoredWord + 1];
  // Words one shorter than the stored word length (20 letters in the Greek
  // build, 14 in the English one) bound the proofreading and its joins.
  const int32_t longest = StoredWordLength() - 1;
  _BNODE* from = line->child;
  while (from != nullptr) {
    _BNODE* first = nullptr;
    _BNODE* after = nullptr;
    GetWord_grr(from, first, after, word, slash);
    if (first == nullptr) break;
    from = after;
    const int32_t length = static_cast<int32_t>(std::strlen(word));
    if (length < 2 || length > longest || GetNumberCount_grr(word) > 1 || WordSearch_grr(word, 0) != -1) continue;
    bool corrected = false;
    int32_t position = 0;
    _BNODE* end = first;
    for (_BNODE* c = first; c != nullptr && position < length; c = c->next, ++position) {
      end = c;
      if (corrected) continue;
      const uint16_t top = TopClass(c), code = TopCode(c);
      uint16_t limit = 120;
      if (slash && code == '/') {
        limit = 180;
      } else if (RuleOf(kRuleLayoutEasyWrong, top) != 0 || (LayoutOfClass(top) & 0x40) != 0 || code == '5' ||
                 code == '6' || code == '8' || (c->layoutAttr & 0x40) != 0) {
        limit = 160;
      }
      if (GetTopConfidence_grr(&c->result, SameShapeChars(), SameShapeCharCount()) < limit) {
        corrected = ReviseByDict_grr(c, word, position, slash) == 1;
      }
    }
    if (corrected || length >= longest) continue;
    // A symbol right after the word that may be a letter read wrongly.
    _BNODE* symbol = end->next;
    if (symbol == nullptr || symbol->blank != 0 || symbol->result.count == 0) continue;
    const uint8_t kind = RuleOf(kRuleMayLetter2Symbol, TopClass(symbol));
    const bool candidate =
        kind == 2 || (kind == 1 && GetTopConfidence_grr(&symbol->result, SameShapeChars(), SameShapeCharCount()) < 120);
    if (!candidate) continue;
    char joined[2 * kStoredWord + 4];
    std::memcpy(joined, word, static_cast<size_t>(length));
    joined[length] = static_cast<char>(FoldByte(static_cast<uint8_t>(TopCode(symbol))));
    joined[length + 1] = 0;
    _BNODE* beyond = symbol->next;
    if (beyond == nullptr || EndsWord(beyond)) {
      if (ReviseByDict_grr(symbol, joined, length, slash) == 1) from = symbol->next;
      continue;
    }
    char following[kStoredWord + 1];
    _BNODE* first2 = nullptr;
    _BNODE* after2 = nullptr;
    GetWord_grr(beyond, first2, after2, following, slash);
    const int32_t length2 = static_cast<int32_t>(std::strlen(following));
    if (first2 == nullptr || length + length2 >= longest || GetNumberCount_grr(following) > 0) continue;
    std::memcpy(joined + length + 1, following, static_cast<size_t>(length2) + 1);
    if (ReviseByDict_grr(symbol, joined, length, slash) == 1) from = after2;
  }
}

void CheckUpperOrLower(_OCRENGINE* /*engine*/, _BNODE* line, _BLIST_GRR& list, bool slash) {
  const SAlphaVariants* variants = AlphaBuild().variants;
  if (variants != nullptr && variants->checkUpperOrLower != nullptr) {
    variants->checkUpperOrLower(line, list, slash);
    return;
  }
  if (line == nullptr) return;
  auto category = [](const _BNODE* n) -> uint8_t {
    return n == nullptr || n->blank != 0 || n->result.count == 0 ? 0 : CategoryOf(TopClass(n));
  };
  auto solid = [](const _BNODE* n) { return n != nullptr && n->blank == 0 && n->result.count > 0; };
  // 1. Letters that look alike in both cases, by their neighbours.
  for (_BNODE* c = line->child; c != nullptr; c = c->next) {
    if (!solid(c)) continue;
    const uint16_t cls = TopClass(c), code = CodeOfClass(cls);
    if (!IsGreekClass(cls) || (LayoutOfClass(cls) & 0x0001) == 0) continue;
    const int32_t other = OtherCase(cls);
    if (other < 0) continue;
    _RESULT& r = c->result;
    int32_t at = -1;
    for (int32_t i = 1; i <= 2 && i < r.count; ++i) {
      if (r.codes[i] == other) {
        at = i;
        break;
      }
    }
    if (at < 0) continue;
    const int32_t s0 = r.scores[0], si = r.scores[at];
    if (code >= 0xE1 && code <= 0xFA) {
      if (!(13 * s0 > 10 * si || si < 1600) || !solid(c->next)) continue;
      bool turn = false;
      if (solid(c->prev)) {
        turn = category(c->prev) == 5 && category(c->next) == 5;
      } else {
        const _BNODE* n2 = c->next->next;
        turn = category(c->next) == 5 && category(n2) == 5;
        if (!turn) {
          turn = category(c->next) != 16 && 6 * (c->box.top - c->next->box.top) > BoxHeight(c->box) && code != 0xE8;
        }
      }
      if (turn) MoveToHead_grr(&r, static_cast<uint16_t>(at));
    } else if (code >= 0xC1 && code <= 0xDA) {
      if (!(14 * s0 > 10 * si || si < 1600) || !solid(c->prev)) continue;
      bool turn = false;
      if (!solid(c->next)) {
        turn = category(c->prev) == 3 ||
               (code == 0xC9 && category(c->prev) == 5 && 5 * (c->prev->box.top - c->box.top) > BoxHeight(c->prev->box));
      } else {
        const _BNODE* n2 = c->next->next;
        turn = (category(c->prev) == 3 && category(c->next) == 3) ||
               ((category(c->prev) == 5 || category(c->prev) == 16) && category(c->next) == 3 && n2 != nullptr &&
                (n2->blank != 0 || category(n2) == 16 || category(n2) == 3));
      }
      if (turn) MoveToHead_grr(&r, static_cast<uint16_t>(at));
    }
  }
  // 2. Whole words: a word in capitals turns its look-alike small letters
  // into capitals, a word in small letters its look-alike capitals.
  auto ownSmall = [](uint16_t code) {
    return code == 0xC0 || (code >= 0xDC && code <= 0xE7 && code != 0xE3) || (code >= 0xEB && code <= 0xEE && code != 0xED) ||
           code == 0xF2 || code == 0xF3 || code >= 0xF9;
  };
  auto ownCapital = [](uint16_t code) {
    return code == 0xA2 || (code >= 0xB8 && code <= 0xBF) || (code >= 0xC1 && code <= 0xC7 && code != 0xC3 && code != 0xC6) ||
           (code >= 0xCC && code <= 0xCE) || code == 0xD3 || code == 0xD9 || code == 0xDB;
  };
  char word[kStoredWord + 1];
  _BNODE* from = line->child;
  while (from != nullptr) {
    _BNODE* first = nullptr;
    _BNODE* after = nullptr;
    GetWord_grr(from, first, after, word, slash);
    if (first == nullptr) break;
    from = after;
    const int32_t length = static_cast<int32_t>(std::strlen(word));
    if (length < 2) continue;
    int32_t smalls = 0, capitals = 0;
    bool smallOwn = false, capitalOwnLater = false, capitalPlainLater = false;
    int32_t position = 0;
    for (_BNODE* c = first; c != nullptr && position < length; c = c->next, ++position) {
      if (!solid(c) || !IsGreekClass(TopClass(c))) continue;
      const uint16_t code = TopCode(c);
      if (CategoryOf(TopClass(c)) == 3) {
        ++smalls;
        smallOwn |= ownSmall(code);
      } else if (CategoryOf(TopClass(c)) == 5) {
        ++capitals;
        if (position > 0) (ownCapital(code) ? capitalOwnLater : capitalPlainLater) = true;
      }
    }
    const bool upper = capitalOwnLater || (!smallOwn && capitals >= 2 && smalls <= capitals);
    const bool lower = !upper && capitalPlainLater && (capitals <= smalls || smallOwn);
    if (!upper && !lower) continue;
    position = 0;
    for (_BNODE* c = first; c != nullptr && position < length; c = c->next, ++position) {
      if (!solid(c) || !IsGreekClass(TopClass(c))) continue;
      const uint16_t cls = TopClass(c), code = CodeOfClass(cls);
      const bool sameShape = (LayoutOfClass(cls) & 0x0001) != 0;
      if (upper && CategoryOf(cls) == 3) {
        if (code == 0xE3) {
          TurnInto(c, static_cast<uint16_t>(cls - 14));
        } else if (sameShape && OtherCase(cls) >= 0) {
          TurnInto(c, static_cast<uint16_t>(OtherCase(cls)));
        }
      } else if (lower && position > 0 && CategoryOf(cls) == 5) {
        if (code == 0xD5) {
          TurnInto(c, static_cast<uint16_t>(cls + 14));
        } else if (sameShape && OtherCase(cls) >= 0) {
          TurnInto(c, static_cast<uint16_t>(OtherCase(cls)));
        }
      }
    }
  }
}

int32_t IsGrEngSameShapeCode(uint8_t code, uint16_t layout, uint16_t topScore, int16_t height, uint16_t majorHeight) {
  const bool uncertain = topScore >= 1400;
  const bool low = 10 * static_cast<int32_t>(height) < 12 * static_cast<int32_t>(majorHeight);
  switch (code) {
    case 'a': case 0xE1: case 'i': case 0xDF: case 'k': case 'K': case 0xCA: case 'l': case 'I': case '1':
    case 0xC9: case 0xE9: case 'n': case 0xF0: case 'o': case 'O': case '0': case 0xCF: case 0xEF: case 'p':
    case 'P': case 0xD1: case 0xF1: case 'u': case 0xEC: case 'v': case 0xED: case 'X': case 0xD7: case 0xF7:
    case 'A': case 0xC1: case 'B': case 0xC2: case 'E': case 0xC5: case 0xE5: case 'H': case 0xC7: case 'M':
    case 0xCC: case 'N': case 0xCD: case 'T': case 0xD4: case 'U': case 0xF5: case 'Y': case 0xD5: case 'Z':
    case 0xC6:
      return 1;
    case 'e': case 'r': case 0xEA: case 0xF4:
      return uncertain || (layout & 0x0002) == 0 ? 1 : 0;
    case 0xC8: case 0xE8:
      return uncertain || low ? 1 : 0;
    case 0xD0: case 0xC3: case 'V': case 0xCB:
      return uncertain || (layout & 0x0004) == 0 || low ? 1 : 0;
    case 0xE7:
      return uncertain || (layout & 0x0008) == 0 || low ? 1 : 0;
    case 0xE3:
      return !uncertain && (layout & 0x0008) == 0 ? 1 : 0;
    default:
      return 0;
  }
}

uint8_t CharEng2Gr(uint8_t c) {
  switch (c) {
    case 'a': return 0xE1;
    case 'e': return 0xE8;
    case 'i': return 0xDF;
    case 'k': return 0xEA;
    case 'K': return 0xCA;
    case 'l': return 0xE9;
    case 'n': return 0xE7;
    case 'o': return 0xEF;
    case 'O': case '0': return 0xCF;
    case 'p': return 0xF1;
    case 'P': return 0xD1;
    case 'r': return 0xC3;
    case 't': return 0xE9;
    case 'u': return 0xF5;
    case 'v': case 'V': return 0xED;
    case 'w': return 0xF9;
    case 'x': return 0xF7;
    case 'X': return 0xD7;
    case 'A': return 0xC1;
    case 'B': return 0xC2;
    case 'E': return 0xC5;
    case 'H': return 0xC7;
    case 'I': return 0xC9;
    case 'M': return 0xCC;
    case 'N': return 0xCD;
    case 'T': return 0xD4;
    case 'U': return 0xF5;
    case 'Y': return 0xD5;
    case 'Z': case 'z': return 0xC6;
    case '^': return 0xCB;
    default: return c;
  }
}

uint8_t CharGr2Eng(uint8_t c) {
  switch (c) {
    case 0xE1: return 'a';
    case 0xC8: case 0xE8: return 'e';
    case 0xDF: case 0xFA: return 'i';
    case 0xEA: return 'k';
    case 0xCA: return 'K';
    case 0xE9: return 'l';
    case 0xE7: case 0xD0: case 0xF0: return 'n';
    case 0xEF: case 0xF5: return 'o';
    case 0xCF: case 0xBC: return 'O';
    case 0xF1: return 'p';
    case 0xD1: return 'P';
    case 0xC3: return 'r';
    case 0xEC: return 'u';
    case 0xED: return 'v';
    case 0xF9: return 'w';
    case 0xF7: return 'x';
    case 0xD7: return 'X';
    case 0xC1: case 0xA2: case 0xC4: return 'A';
    case 0xC2: return 'B';
    case 0xC5: case 0xE5: case 0xB8: return 'E';
    case 0xC7: case 0xB9: return 'H';
    case 0xC9: case 0xBA: case 0xDA: return 'I';
    case 0xCC: return 'M';
    case 0xCD: return 'N';
    case 0xD4: case 0xF4: return 'T';
    case 0xD5: case 0xE3: case 0xBE: return 'Y';
    case 0xC6: return 'Z';
    case 0xCB: return '^';
    default: return c;
  }
}

int32_t StrGr2Eng(const char* source, char* destination) {
  const size_t n = std::strlen(source);
  for (size_t i = 0; i < n; ++i) destination[i] = static_cast<char>(CharGr2Eng(static_cast<uint8_t>(source[i])));
  destination[n] = 0;
  auto small = [](char c) { return c >= 'a' && c <= 'z'; };
  auto capital = [](char c) { return c >= 'A' && c <= 'Z'; };
  for (size_t i = 1; i < n; ++i) {
    if (destination[i] == 'I' && small(destination[i - 1])) {
      destination[i] = 'l';
    } else if (destination[i] == 'T' && small(destination[i - 1])) {
      destination[i] = 'r';
    } else if (destination[i] == 'r' && capital(destination[i - 1]) && i + 1 < n && capital(destination[i + 1])) {
      destination[i] = 'T';
    }
  }
  return 0;
}

int32_t StrEng2Gr(const char* source, char* destination) {
  const size_t n = std::strlen(source);
  for (size_t i = 0; i < n; ++i) destination[i] = static_cast<char>(CharEng2Gr(static_cast<uint8_t>(source[i])));
  destination[n] = 0;
  return 0;
}

uint16_t ConvertEng2Gr(uint16_t cls) {
  const uint16_t code = CodeOfClass(cls);
  const uint16_t mapped = ClassOfCode(CharEng2Gr(static_cast<uint8_t>(code)));
  return mapped < static_cast<uint32_t>(AlphaBuild().classCount) ? mapped : cls;
}

uint16_t ConvertGr2Eng(uint16_t cls) {
  const uint16_t code = CodeOfClass(cls);
  const uint16_t mapped = ClassOfCode(CharGr2Eng(static_cast<uint8_t>(code)));
  return mapped < static_cast<uint32_t>(AlphaBuild().classCount) ? mapped : cls;
}

void CheckGreeceOrEnglish(_OCRENGINE* engine, _BNODE* line, _BLIST_GRR& list, uint16_t majorHeight,
                          uint16_t majorWidth, bool /*italic*/, const uint16_t* valid) {
  if (line == nullptr || line->child == nullptr) return;
  // The work block: nodes, the line's texts as recognized, Latin and Greek,
  // the script flags and the words.
  std::vector<_BNODE*> nodes;
  std::vector<char> text, latin, greek;
  std::vector<uint8_t> kinds;
  struct SWord {
    int32_t start, end;  // [start, end)
    uint8_t verdict;
  };
  std::vector<SWord> words;
  try {
    for (_BNODE* c = line->child; c != nullptr; c = c->next) nodes.push_back(c);
    const size_t n = nodes.size();
    text.assign(n + 1, '\0');
    kinds.assign(n, 0x82);
    latin.assign(n + 1, '\0');
    greek.assign(n + 1, '\0');
    words.reserve(n);
  } catch (const std::bad_alloc&) {
    return;  // without its work block the line stays as recognized
  }
  const int32_t n = static_cast<int32_t>(nodes.size());
  int32_t at = -1, dot = -1, blank = -1;
  int32_t open = -1;
  for (int32_t i = 0; i < n; ++i) {
    const _BNODE* c = nodes[static_cast<size_t>(i)];
    const bool solid = c->blank == 0 && c->result.count > 0;
    const uint16_t cls = solid ? TopClass(c) : 0;
    const uint8_t code = solid ? static_cast<uint8_t>(TopCode(c)) : ' ';
    text[static_cast<size_t>(i)] = static_cast<char>(code);
    uint8_t kind = 0x82;
    if (solid && IsLetterClass(cls)) {
      const bool lookAlike = IsGrEngSameShapeCode(code, c->layoutAttr, TopScore(c),
                                                  static_cast<int16_t>(BoxHeight(c->box)), majorHeight) != 0;
      const bool confident = TopScore(c) < 2100;
      if (cls < 52) {
        kind = lookAlike ? 0x14 : confident ? 0x24 : 0x04;
      } else {
        kind = lookAlike ? 0x18 : confident ? 0x48 : 0x08;
      }
    } else if (solid && CategoryOf(cls) == 8) {
      kind = 0x01;
    }
    kinds[static_cast<size_t>(i)] = kind;
    if (code == '@') {
      at = i;
      dot = -1;
    } else if (!solid) {
      blank = i;
    } else if (code == '.' && at >= 0 && blank < at && dot < 0) {
      dot = i;
    }
    if ((kind & 0x02) != 0) {
      if (open >= 0) words.push_back(SWord{open, i, 0});
      open = -1;
    } else if (open < 0) {
      open = i;
    }
  }
  if (open >= 0) words.push_back(SWord{open, n, 0});
  if (words.empty()) return;
  StrGr2Eng(text.data(), latin.data());
  for (int32_t i = 0; i < n; ++i) greek[static_cast<size_t>(i)] = static_cast<char>(CharEng2Gr(static_cast<uint8_t>(text[static_cast<size_t>(i)])));

  bool greekWordFound = false;
  const bool address = at > 0 && dot > at && dot - at <= 15;
  int32_t cl = 0, cg = 0, l = 0, g = 0;
  for (SWord& word : words) {
    if (address && (word.end == at || word.end == dot || word.start == dot + 1)) {
      word.verdict = 1;
      continue;
    }
    const int32_t length = word.end - word.start;
    auto found = [&](const std::vector<char>& version) {
      if (length > kMaxWord) return false;
      char buffer[kMaxWord + 1];
      std::memcpy(buffer, version.data() + word.start, static_cast<size_t>(length));
      buffer[length] = 0;
      return WordSearch_grr(buffer, 0) == 1;
    };
    const bool latinFound = found(latin);
    const bool greekFound = found(greek);
    if (latinFound != greekFound) {
      word.verdict = latinFound ? 1 : 2;
      greekWordFound |= greekFound;
      continue;
    }
    bool confidentGreek = false, confidentLatin = false, anyGreek = false, digitsOnly = true;
    for (int32_t i = word.start; i < word.end; ++i) {
      const uint8_t k = kinds[static_cast<size_t>(i)];
      confidentGreek |= (k & 0x40) != 0;
      confidentLatin |= (k & 0x20) != 0;
      anyGreek |= (k & 0x08) != 0;
      digitsOnly &= k == 0x01;
      cl += (k & 0x20) != 0 ? 1 : 0;
      cg += (k & 0x40) != 0 ? 1 : 0;
      l += (k & 0x24) == 0x04 ? 1 : 0;
      g += (k & 0x48) == 0x08 ? 1 : 0;
    }
    if (confidentGreek) {
      word.verdict = 2;
    } else if (confidentLatin || address) {
      word.verdict = 1;
    } else if (anyGreek) {
      word.verdict = 4;
    } else {
      word.verdict = digitsOnly ? 3 : 0;
    }
  }
  bool allLatin = false;
  if (!greekWordFound) {
    int32_t latinWords = 0, greekWords = 0;
    const int32_t count = static_cast<int32_t>(words.size());
    for (const SWord& word : words) {
      latinWords += word.verdict == 1 ? 1 : 0;
      greekWords += word.verdict == 2 ? 1 : 0;
    }
    allLatin = (greekWords == 0 && 3 * latinWords >= count) ||
               (greekWords <= 2 && cl >= 4 * cg && cl + l >= 2 * (g + cg)) ||
               (greekWords <= 1 && count <= 5 && latinWords >= greekWords && cl >= 3 * cg && cl + l >= 2 * (g + cg)) ||
               (count == 1 && cl > 0 && cl >= 3 * cg);
  }
  if (allLatin) {
    for (SWord& word : words) word.verdict = 1;
  } else {
    for (size_t i = 1; i + 1 < words.size(); ++i) {
      if ((words[i].verdict == 0 || words[i].verdict == 4) && words[i - 1].verdict == 1 && words[i + 1].verdict == 1) {
        words[i].verdict = 1;
      }
    }
  }
  for (const SWord& word : words) {
    const std::vector<char>& target = word.verdict == 1 || word.verdict == 3 ? latin : greek;
    for (int32_t i = word.start; i < word.end; ++i) {
      _BNODE* c = nodes[static_cast<size_t>(i)];
      const uint8_t was = static_cast<uint8_t>(text[static_cast<size_t>(i)]);
      const uint8_t now = static_cast<uint8_t>(target[static_cast<size_t>(i)]);
      if (was == now || c->blank != 0 || c->result.count == 0) continue;
      if ((was == 'w' || was == 'W') && c->image != nullptr && engine != nullptr) {
        // A w read in a Greek word is two letters: split it at half its width.
        const int32_t width = BoxWidth(c->box);
        const MYRECT box = c->box;
        const MYRECT leftBox{box.left, box.top, static_cast<int16_t>((box.left + box.right) / 2), box.bottom};
        _BNODE* left = width >= 2 ? list.RequestCharacter(line, c->prev, c, leftBox) : nullptr;
        if (left == nullptr) continue;
        std::vector<uint8_t> joined(c->image, c->image + static_cast<size_t>(box.Area()));
        CutConnectChar2(engine, majorHeight, majorWidth, valid, left, joined.data(), box,
                        static_cast<int16_t>(width / 2 - 1));
        for (_BNODE* half : {left, c}) {
          if (half->blank == 0 && half->result.count > 0) {
            InsertBy(&half->result, ClassOfCode(CharEng2Gr(static_cast<uint8_t>(TopCode(half)))));
          }
        }
        continue;
      }
      const uint16_t cls = ClassOfCode(now);
      if (cls < static_cast<uint32_t>(AlphaBuild().classCount)) InsertBy(&c->result, cls);
    }
  }
}

// The English spell check. The dictionary lists words of 2 to 25 letters by
// length, each group in folded ASCII order (a small-letter word before its
// capitalised twin), with one attribute word per word: 1 and 4 admit the
// plural endings, 4 the past and -ing endings, 2 the comparative ones.
#include "ocr/alpharec/english_spell.h"

#include "platform/files/byte_order.h"
#include "ocr/alpharec/steps.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace alpharec_en {

namespace {

// The dictionary in use, borrowed and not copied: the bytes must outlive the searches. Null turns
// the spell check off.
const uint8_t* g_data = nullptr;
uint32_t g_size = 0;

// Header word i as a signed number, widened to 64 bits so that sums of offsets cannot overflow. A
// word with its top bit set comes out negative, which CheckSpellDictionary looks for.
int64_t Header(const uint8_t* data, int32_t i) { return static_cast<int32_t>(GetLeU32(data + 4 * i)); }

uint8_t Fold(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 32) : c; }
bool IsCapital(uint8_t c) { return c >= 'A' && c <= 'Z'; }

// Fold as a 256-byte table, for the check of a whole file.
const std::array<uint8_t, 256>& AsciiFold() {
  static const std::array<uint8_t, 256> kTable = [] {
    std::array<uint8_t, 256> t{};
    for (int32_t c = 0; c < 256; ++c) t[static_cast<size_t>(c)] = Fold(static_cast<uint8_t>(c));
    return t;
  }();
  return kTable;
}

// Takes the length from the caller because dictionary words have no terminator. The bytes are
// compared unsigned, in the order the groups are sorted by.
int32_t FoldCompare(const char* a, const char* b, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t x = Fold(static_cast<uint8_t>(a[i])), y = Fold(static_cast<uint8_t>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// The words of length L: their first byte and count; null when none.
const char* Group(int32_t length, int32_t* count) {
  *count = 0;
  if (g_data == nullptr || length < kMinWord || length > kMaxWord) return nullptr;
  // The end of a group is the start of the next. Offsets 4 and 10 at length 3 give (10 - 4) / 3 =
  // 2 words; an empty group gives count 0 with a pointer that is not null.
  const int64_t start = Header(g_data, length - 1), end = Header(g_data, length);
  *count = static_cast<int32_t>((end - start) / length);
  return reinterpret_cast<const char*>(g_data + kHeaderBytes + start);
}

// The index counts within the length group; the first-index table turns it into a number over the
// whole dictionary. With first = 100 and index 7 the attribute is word 107, which is 214 bytes
// into the attribute words. Needs a dictionary that is set, and an index below the group's count.
uint16_t Attribute(int32_t length, int32_t index) {
  const int64_t area = kHeaderBytes + Header(g_data, 29);
  const int64_t first = Header(g_data + area, length - 1);
  return GetLeU16(g_data + area + kHeaderBytes + 2 * (first + index));
}

// An entry answers the word when it is the word itself, or equal once
// folded and not capitalised.
bool Answers(const char* entry, const char* word, int32_t length) {
  // Entry "polish" answers "polish", "Polish" and "POLISH", while entry "Paris" answers "Paris"
  // but not "paris" or "PARIS".
  if (!IsCapital(static_cast<uint8_t>(entry[0]))) return FoldCompare(entry, word, length) == 0;
  return std::memcmp(entry, word, static_cast<size_t>(length)) == 0;
}

// Confusion tables: correct string, recognised string.
struct SConfusion {
  const char* correct;
  const char* seen;
};

// One letter read for another, fix kind 11. A letter can have several sources: a seen "l" may
// stand for "f", "i" or "I", and GetApproximateStrE tries them in table order.
constexpr SConfusion kConfuse1_1[] = {
    {"b", "h"}, {"e", "c"}, {"f", "l"}, {"f", "t"}, {"f", "E"}, {"g", "y"}, {"i", "l"},
    {"l", "i"}, {"l", "j"}, {"l", "I"}, {"l", "J"}, {"o", "n"}, {"o", "u"}, {"o", "v"},
    {"t", "r"}, {"u", "v"}, {"y", "v"}, {"s", "5"}, {"I", "l"}, {"i", "j"}, {"i", "J"}};
// The digits of a table's name, and of its fix kind, give the number of correct characters and
// then of seen ones. Here two seen characters become one, so Apply has to join two nodes.
constexpr SConfusion kET1_2[] = {{"d", "ci"}, {"d", "cl"}, {"m", "rn"}, {"v", "\\/"}, {"w", "vv"},
                                 {"n", "ii"}, {"n", "lt"}, {"m", "ln"}, {"m", "nz"},  {"m", "in"}};
constexpr SConfusion kET1_3[] = {{"m", "iii"}};
// One seen character stands for two, so Apply has to split a node.
constexpr SConfusion kET2_1[] = {{"ct", "a"}, {"fi", "h"}, {"fl", "A"}, {"fr", "h"}, {"ft", "h"}, {"ft", "A"},
                                 {"in", "m"}, {"li", "U"}, {"ll", "U"}, {"re", "m"}, {"rn", "m"}, {"ro", "m"},
                                 {"ri", "n"}, {"ti", "U"}, {"tl", "d"}, {"fi", "A"}};
constexpr SConfusion kET2_2[] = {{"on", "(m"}, {"on", "cm"}, {"on", "rm"}, {"fu", "hl"}, {"fu", "ht"}, {"fu", "hJ"}};

// A rewrite of one position: the entry, how many characters it consumes and its kind.
struct SRewrite {
  // Points into the constant tables, so a rewrite owns nothing and stays valid.
  const SConfusion* entry;
  int32_t consumed;
  int16_t kind;
};

constexpr int32_t kMaxList = 19;
constexpr int32_t kMaxPositions = 25;
constexpr int32_t kFormSize = 64;  // a form of 25 letters, a rewrite and an inflection fit

template <size_t N>
void AddRewrites(const SConfusion (&table)[N], const char* word, int32_t length, int32_t i, int16_t kind,
                 SRewrite* list, int32_t& n) {
  for (const SConfusion& e : table) {
    const int32_t k = static_cast<int32_t>(std::strlen(e.seen));
    // The length test comes first and keeps the comparison inside the word. Once the list is full,
    // further matches are dropped.
    if (i + k <= length && std::memcmp(word + i, e.seen, static_cast<size_t>(k)) == 0 && n < kMaxList) {
      list[n++] = SRewrite{&e, k, kind};
    }
  }
}

int16_t CopyFixes(FixStruct* out, const FixStruct* fixes, int16_t count) {
  int16_t n = 0;
  // Five is the limit InsertCand keeps to as well. With a count of 0 the source is not read and
  // may be null.
  for (int16_t i = 0; i < count && n < 5; ++i) out[n++] = fixes[i];
  return n;
}

// A word into a candidate's text, cut to fit: words are at most kMaxWord
// letters and their stems a few letters more, so nothing is cut in practice.
void SetCandidateText(StrCandType& cand, const char* text) {
  const size_t n = strnlen(text, sizeof(cand.text) - 1);
  std::memcpy(cand.text, text, n);
  cand.text[n] = 0;
}

// A found form becomes a candidate, inflected back when the search was for a stem.
void AddFound(StrCandType* cands, int32_t& count, const char* form, int32_t maskKind, int32_t distance,
              const FixStruct* fixes, int16_t fixCount) {
  char text[kFormSize];
  std::snprintf(text, sizeof(text), "%s", form);
  // maskKind holds the attribute mask in its high half and the inflection kind in its low half.
  // The whole-word value 0xFFFF0000 is negative as a signed number, so a whole word gets no
  // ending, while a stem's 0x00050001 is positive and gets kind 1, an "s".
  if (maskKind > 0) GetStrInflection(text, maskKind & 0xFFFF);
  InsertCand(cands, count, text, distance, fixes, fixCount);
}

}  // namespace

// Checks the offsets and tables that Group, FoldedRun and Attribute later use without bounds tests
// of their own. It installs nothing; reason, if given, is set on failure only.
bool CheckSpellDictionary(const uint8_t* data, uint32_t size, const char** reason) {
  auto fail = [reason](const char* why) {
    if (reason != nullptr) *reason = why;
    return false;
  };
  // Must come before the first Header call, which reads inside these bytes.
  if (data == nullptr || size < static_cast<uint32_t>(kHeaderBytes)) return fail("shorter than its header");
  const int64_t body = static_cast<int64_t>(size) - kHeaderBytes;
  if (Header(data, 1) < 0 || Header(data, 1) > body) return fail("word area outside the file");
  int64_t words = 0;
  std::array<int64_t, kMaxWord + 1> firsts{};
  for (int32_t length = kMinWord; length <= kMaxWord; ++length) {
    const int64_t start = Header(data, length - 1), end = Header(data, length);
    if (start < 0 || end < start) return fail("word offsets not increasing");
    if (end > body) return fail("word group beyond the end of the file");
    // Group divides by the length, so a remainder would mean that the words do not start where the
    // index says.
    if ((end - start) % length != 0) return fail("word group not a whole number of words");
    const int64_t count = (end - start) / length;
    // FoldedRun finds words by bisection and would miss entries in an unsorted group.
    if (!FoldedGroupSorted(data + kHeaderBytes + start, count, length, body - start, AsciiFold().data())) {
      return fail("words not sorted");
    }
    // The running word count is what the first-index table must hold for this length; it is
    // compared further down, once the table's place is known to be inside the file.
    firsts[static_cast<size_t>(length)] = words;
    words += count;
  }
  const int64_t area = Header(data, 29);
  // A body smaller than the table makes the right side negative, so an area of 0 fails too.
  if (area < 0 || area > body - kHeaderBytes) return fail("attribute area outside the file");
  if (area + kHeaderBytes + 2 * words > body) return fail("attribute words beyond the end of the file");
  const uint8_t* first = data + kHeaderBytes + area;
  for (int32_t length = kMinWord; length <= kMaxWord; ++length) {
    if (Header(first, length - 1) != firsts[static_cast<size_t>(length)]) {
      return fail("first-index table does not match the word counts");
    }
  }
  return true;
}

// Stores the pointer without checking the contents, so the image must have passed
// CheckSpellDictionary before. Passing null removes the dictionary.
void SetSpellDictionary(const uint8_t* data, uint32_t size) {
  g_data = data;
  g_size = data != nullptr ? size : 0;
}

bool HaveSpellDictionary() { return g_data != nullptr; }

namespace {

// The entries equal to a word once folded, [first, last] of its length group;
// false when there are none (or the word cannot be searched: *status -2).
bool FoldedRun(const char* word, int32_t& len, const char*& group, int32_t& first, int32_t& last, int32_t* status) {
  *status = -2;
  // Status stays -2 through the following tests: a null word, a length outside the range, no
  // dictionary, or a group without words. Past them a miss is -1.
  if (word == nullptr) return false;
  const size_t length = std::strlen(word);
  if (length < static_cast<size_t>(kMinWord) || length > static_cast<size_t>(kMaxWord)) return false;
  len = static_cast<int32_t>(length);
  int32_t count = 0;
  group = Group(len, &count);
  if (group == nullptr || count <= 0) return false;
  *status = -1;
  // A bisection over words of fixed size: entry i starts at i * len. It may land anywhere in a run
  // of equal folded words, so the run is widened both ways from the hit.
  int32_t lo = 0, hi = count - 1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const int32_t c = FoldCompare(word, group + static_cast<size_t>(mid) * len, len);
    if (c == 0) {
      // Every entry equal once folded stands next to this one (a small-letter
      // word before its capitalised twin).
      first = mid;
      last = mid;
      while (first > 0 && FoldCompare(word, group + static_cast<size_t>(first - 1) * len, len) == 0) --first;
      while (last + 1 < count && FoldCompare(word, group + static_cast<size_t>(last + 1) * len, len) == 0) ++last;
      return true;
    }
    if (c > 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return false;
}

}  // namespace

// Returns 1 when an entry answers the word and shares at least one bit with the mask, -1 when none
// does, and -2 when the word cannot be searched. An entry with attribute 8 is found with mask
// 0xFFFF but not with 5, so it serves as a word and not as a stem for plurals.
int32_t WordSearch(const char* word, uint16_t mask) {
  int32_t len = 0, first = 0, last = 0, status = -2;
  const char* group = nullptr;
  if (!FoldedRun(word, len, group, first, last, &status)) return status;
  // The small-letter word and its capitalised twin can carry different attributes, so a miss on
  // one must not end the search.
  for (int32_t i = first; i <= last; ++i) {
    if (Answers(group + static_cast<size_t>(i) * len, word, len) && (Attribute(len, i) & mask) != 0) return 1;
  }
  return -1;
}

// Leaves out the case rule of Answers: "PARIS" and "paris" are both known through an entry
// "Paris", though WordSearch refuses them.
bool KnownInAnyCase(const char* word) {
  if (WordSearch_grr(word, 0) == 1) return true;
  int32_t len = 0, first = 0, last = 0, status = -2;
  const char* group = nullptr;
  if (!FoldedRun(word, len, group, first, last, &status)) return false;
  for (int32_t i = first; i <= last; ++i) {
    if (Attribute(len, i) != 0) return true;
  }
  return false;
}

// Adds the ending in place and undoes the stem cut of the same kind in PrototypeSearch. The buffer
// needs room for up to four more characters, as kind 15 makes "running" from "run". Kind 3 makes
// "cities" from "city", kind 14 makes "making" from "make", and a kind outside 1 to 15 changes
// nothing.
void GetStrInflection(char* word, int32_t kind) {
  const size_t n = std::strlen(word);
  auto dropLast = [&]() {
    if (n > 0) word[n - 1] = 0;
  };
  switch (kind) {
    case 1: std::strcat(word, "s"); break;
    case 2: std::strcat(word, "es"); break;
    case 3: dropLast(); std::strcat(word, "ies"); break;
    case 4: std::strcat(word, "d"); break;
    case 5: std::strcat(word, "ed"); break;
    case 6: dropLast(); std::strcat(word, "ied"); break;
    case 7: std::strcat(word, "r"); break;
    case 8: std::strcat(word, "er"); break;
    case 9: dropLast(); std::strcat(word, "ier"); break;
    case 10: std::strcat(word, "st"); break;
    case 11: std::strcat(word, "est"); break;
    case 12: dropLast(); std::strcat(word, "iest"); break;
    case 13: std::strcat(word, "ing"); break;
    case 14: dropLast(); std::strcat(word, "ing"); break;
    case 15:
      if (n > 0) {
        // Doubles the last letter over the terminator, so a new terminator has to be written
        // before strcat looks for it.
        word[n] = word[n - 1];
        word[n + 1] = 0;
      }
      std::strcat(word, "ing");
      break;
    default: break;
  }
}

// Keeps the list in ascending distance, with a newcomer behind those of equal distance: into 0, 3,
// 6 a new 3 goes to index 2. Thus earlier searches win ties. Equal texts are not merged. Returns
// the count after the insertion.
int32_t InsertCand(StrCandType* cands, int32_t& count, const char* text, int32_t distance, const FixStruct* fixes,
                   int16_t fixCount) {
  int32_t at = 0;
  while (at < count && cands[at].distance <= distance) ++at;
  // The list is full and nothing in it is farther away, so the newcomer is dropped.
  if (at >= kMaxCands) return kMaxCands;
  // In a full list the last candidate is overwritten by the shift.
  const int32_t last = std::min(count, kMaxCands - 1);
  for (int32_t i = last; i > at; --i) cands[i] = cands[i - 1];
  StrCandType& c = cands[at];
  std::memset(&c, 0, sizeof(c));
  std::snprintf(c.text, sizeof(c.text), "%s", text);
  c.distance = distance;
  // Fixes sorted by position, a new one before fixes of equal position.
  for (int16_t i = 0; i < fixCount && c.fixCount < 5; ++i) {
    // Apply passes over the word once and looks just at the next fix. A fix out of order would
    // never match its position and would hold up those behind it.
    int32_t j = c.fixCount;
    while (j > 0 && c.fixes[j - 1].position >= fixes[i].position) {
      c.fixes[j] = c.fixes[j - 1];
      --j;
    }
    c.fixes[j] = fixes[i];
    ++c.fixCount;
  }
  if (count < kMaxCands) ++count;
  return count;
}

namespace {

// Looks a stem up; a miss is kept as a prototype while there is room.
bool TryStem(const char* stem, uint16_t mask, int32_t kind, StrCandType* protos, int32_t& count,
             const FixStruct* fixes = nullptr, int16_t fixCount = 0) {
  // Any result other than 1 counts as a miss, including -2 for a stem too short to search.
  if (WordSearch(stem, mask) == 1) return true;
  if (count < kMaxCands) {
    StrCandType& p = protos[count++];
    std::memset(&p, 0, sizeof(p));
    SetCandidateText(p, stem);
    // A prototype's distance field carries the mask and the inflection kind, not a distance: mask
    // 4 and kind 13 give 0x0004000D. StrMatch hands it on to GetApproximateStrE as maskKind.
    p.distance = static_cast<int32_t>(static_cast<uint32_t>(mask) << 16 | static_cast<uint32_t>(kind));
    p.fixCount = CopyFixes(p.fixes, fixes, fixCount);
  }
  return false;
}

// The first n letters of a word, with a tail.
void Stem(char* out, const char* word, int32_t n, const char* tail) {
  // A negative n is taken as 0, leaving just the tail. The output must have room for n letters,
  // the tail and the terminator.
  std::memcpy(out, word, static_cast<size_t>(std::max(n, 0)));
  out[std::max(n, 0)] = 0;
  std::strcat(out, tail);
}

}  // namespace

// Strips a regular ending and looks for the stem under the mask that admits that ending. Returns 1
// at the first stem found. Otherwise returns 0, and protos holds the stems tried, for StrMatch to
// search with corrections.
int32_t PrototypeSearch(const char* word, StrCandType* protos, int32_t& count) {
  count = 0;
  const int32_t n = static_cast<int32_t>(std::strlen(word));
  if (n < 1 || n > kMaxWord) return 0;
  char stem[kFormSize];
  const char last = word[n - 1];
  // "cities" is tried as "citie" with kind 1, "citi" with kind 2 and "city" with kind 3. Mask 5
  // accepts either plural bit, 1 or 4.
  if (last == 's') {
    Stem(stem, word, n - 1, "");
    if (TryStem(stem, 5, 1, protos, count)) return 1;
    if (n >= 2 && word[n - 2] == 'e') {
      Stem(stem, word, n - 2, "");
      if (TryStem(stem, 5, 2, protos, count)) return 1;
      if (n >= 3 && word[n - 3] == 'i') {
        Stem(stem, word, n - 3, "y");
        if (TryStem(stem, 5, 3, protos, count)) return 1;
      }
    }
  }
  // The same three steps: "baked" leads to "bake" with kind 4, "walked" to "walk" with kind 5, and
  // "cried" to "cry" with kind 6.
  if (last == 'd') {
    Stem(stem, word, n - 1, "");
    if (TryStem(stem, 4, 4, protos, count)) return 1;
    if (n >= 2 && word[n - 2] == 'e') {
      Stem(stem, word, n - 2, "");
      if (TryStem(stem, 4, 5, protos, count)) return 1;
      if (n >= 3 && word[n - 3] == 'i') {
        Stem(stem, word, n - 3, "y");
        if (TryStem(stem, 4, 6, protos, count)) return 1;
      }
    }
  }
  // The next test reads the second letter from the end, so a one-letter word has to leave here.
  if (n < 2) return 0;
  // "larger" gives "large" with kind 7, "taller" gives "tall" with kind 8, and "happier" gives
  // "happy" with kind 9.
  if (word[n - 2] == 'e' && last == 'r') {
    Stem(stem, word, n - 1, "");
    if (TryStem(stem, 2, 7, protos, count)) return 1;
    Stem(stem, word, n - 2, "");
    if (TryStem(stem, 2, 8, protos, count)) return 1;
    if (n >= 3 && word[n - 3] == 'i') {
      Stem(stem, word, n - 3, "y");
      if (TryStem(stem, 2, 9, protos, count)) return 1;
    }
  }
  if (n < 3) return 0;
  if (std::strcmp(word + n - 3, "est") == 0) {
    // Dropping two letters of "largest" leaves "large", since the e belongs to the stem; "tallest"
    // needs three dropped to reach "tall".
    Stem(stem, word, n - 2, "");
    if (TryStem(stem, 2, 10, protos, count)) return 1;
    Stem(stem, word, n - 3, "");
    if (TryStem(stem, 2, 11, protos, count)) return 1;
    if (n > 3 && word[n - 4] == 'i') {
      Stem(stem, word, n - 4, "y");
      if (TryStem(stem, 2, 12, protos, count)) return 1;
    }
  }
  if (std::strcmp(word + n - 3, "ing") == 0) {
    Stem(stem, word, n - 3, "");
    if (TryStem(stem, 4, 13, protos, count)) return 1;
    Stem(stem, word, n - 3, "e");
    if (TryStem(stem, 4, 14, protos, count)) return 1;
    // Two equal letters before the ending may come from doubling: "running" fails as "runn" and
    // "runne", then succeeds as "run" with kind 15. The test n > 4 keeps word[n - 5] inside the
    // word.
    if (n > 4 && word[n - 4] == word[n - 5]) {
      Stem(stem, word, n - 4, "");
      if (TryStem(stem, 4, 15, protos, count)) return 1;
    }
  }
  return 0;
}

// Looks for endings that were themselves misread, which PrototypeSearch cannot strip. On 1,
// corrected holds the repaired whole word and protos[0] its fixes. On 0, protos holds the stems
// tried, with the ending's fixes attached. The corrected buffer must hold kFormSize characters.
int32_t PrototypeSearch2(const char* word, StrCandType* protos, int32_t& count, char* corrected) {
  count = 0;
  const int32_t n = static_cast<int32_t>(std::strlen(word));
  if (n < 2 || n > kMaxWord) return 0;
  char stem[kFormSize];
  auto hit = [&](const char* text, const FixStruct* fixes, int16_t fixCount) {
    // Overwrites protos[0] even if a stem was kept there, because after a hit StrMatch reads just
    // this one.
    std::snprintf(corrected, kFormSize, "%s", text);
    std::memset(&protos[0], 0, sizeof(protos[0]));
    SetCandidateText(protos[0], text);
    protos[0].fixCount = CopyFixes(protos[0].fixes, fixes, fixCount);
    if (count == 0) count = 1;
    return 1;
  };
  // 1. Endings s, d, r (one letter) and st, after a c read for e (or an e
  // after an h read for fi).
  struct SEnding {
    const char* ending;
    uint16_t mask;
    // The kinds for a stem without its e: kind1 adds the full "es", "ed", "er" or "est", and kind2
    // turns a final y into the i form.
    int32_t kind1;
    int32_t kind2;
    const char* fiTail;
  };
  static constexpr SEnding kEndings[] = {
      {"s", 5, 2, 3, "ies"}, {"d", 4, 5, 6, "ied"}, {"r", 2, 8, 9, "ier"}, {"st", 2, 11, 12, "iest"}};
  for (const SEnding& e : kEndings) {
    const int32_t k = static_cast<int32_t>(std::strlen(e.ending));
    if (n < k + 1 || std::strcmp(word + n - k, e.ending) != 0) continue;
    // In "boxcs" the ending is "s" and at = 3, the c. The stem "box" is looked up, and a hit gives
    // "boxes" with a fix of kind 11 at position 3.
    const int32_t at = n - k - 1;  // the letter read as c (or the e)
    const bool c = word[at] == 'c';
    const bool eAfterH = word[at] == 'e' && n >= k + 2 && word[at - 1] == 'h';
    if (!c && !eAfterH) continue;
    const FixStruct eFix{static_cast<int16_t>(at), 11};
    Stem(stem, word, at, "");
    if (WordSearch(stem, e.mask) == 1) {
      char text[kFormSize];
      std::snprintf(text, sizeof(text), "%s", word);
      text[at] = 'e';
      return hit(text, &eFix, 1);
    }
    // Repeats the search that has just failed, for the sake of keeping the stem as a prototype
    // together with the fix of its ending.
    TryStem(stem, e.mask, e.kind1, protos, count, &eFix, 1);
    if (at >= 1 && (word[at - 1] == 'i' || word[at - 1] == 'h')) {
      // For "satishes" at is 6 and the h stands at 5: the stem becomes "satis" + "fy" and the text
      // "satis" + "f" + "ies", with a fix of kind 21 at 5. The fix for the e is added only if a c
      // was read there. "citics" needs just the c changed and gives "city" and "cities".
      const bool fi = word[at - 1] == 'h';
      Stem(stem, word, at - 1, fi ? "fy" : "y");
      FixStruct fixes[2];
      int16_t fixCount = 0;
      if (fi) {
        fixes[fixCount++] = FixStruct{static_cast<int16_t>(at - 1), 21};
        if (c) fixes[fixCount++] = eFix;
      } else {
        fixes[fixCount++] = eFix;
      }
      if (WordSearch(stem, e.mask) == 1) {
        char text[kFormSize];
        if (fi) {
          Stem(text, word, at - 1, "f");
          std::strcat(text, e.fiTail);
        } else {
          std::snprintf(text, sizeof(text), "%s", word);
          text[at] = 'e';
        }
        return hit(text, fixes, fixCount);
      }
      TryStem(stem, e.mask, e.kind2, protos, count, fixes, fixCount);
    }
  }
  if (n < 3) return 0;
  // 2. Endings of -ing with confused letters.
  struct SState {
    const char* tail;
    const char* addF;  // "f" for the fi states
    FixStruct fix;     // position counted back from the end
    bool hasFix;
  };
  const char* t3 = word + n - 3;
  const char* t2 = word + n - 2;
  int32_t tailLength = 0;
  bool fiState = false;
  FixStruct fixes[3];
  int16_t fixCount = 0;
  if (std::strcmp(t3, "iny") == 0) {
    tailLength = 3;
  } else if (std::strcmp(t3, "lng") == 0) {
    tailLength = 3;
    fixes[fixCount++] = FixStruct{static_cast<int16_t>(n - 3), 11};
  } else if (std::strcmp(t3, "hny") == 0 || std::strcmp(t3, "hng") == 0) {
    tailLength = 3;
    fiState = true;
    fixes[fixCount++] = FixStruct{static_cast<int16_t>(n - 3), 21};
  } else if (std::strcmp(t3, "iog") == 0) {
    tailLength = 3;
    fixes[fixCount++] = FixStruct{static_cast<int16_t>(n - 2), 11};
  } else if (std::strcmp(t2, "mg") == 0) {
    // Here "in" was read as one m, so the tail has two characters: "walkmg" leaves "walk", with a
    // fix of kind 21 at position 4.
    tailLength = 2;
    fixes[fixCount++] = FixStruct{static_cast<int16_t>(n - 2), 21};
  }
  if (tailLength == 0) return 0;
  // The y is the last letter, so its fix follows the others and the list stays in order of
  // position.
  if (word[n - 1] == 'y') fixes[fixCount++] = FixStruct{static_cast<int16_t>(n - 1), 11};
  const int32_t len = n - tailLength;
  // The h took the stem's f with it: "surhng" leaves "sur", and the f is put back to give "surf".
  Stem(stem, word, len, fiState ? "f" : "");
  char text[kFormSize];
  if (WordSearch(stem, 4) == 1) {
    Stem(text, stem, static_cast<int32_t>(std::strlen(stem)), "ing");
    return hit(text, fixes, fixCount);
  }
  TryStem(stem, 4, 13, protos, count, fixes, fixCount);
  char withE[kFormSize];
  // "makmg" fails as "mak" and is found as "make". The text is still built from the stem without
  // the e, which gives "making".
  Stem(withE, stem, static_cast<int32_t>(std::strlen(stem)), "e");
  if (WordSearch(withE, 4) == 1) {
    Stem(text, stem, static_cast<int32_t>(std::strlen(stem)), "ing");
    return hit(text, fixes, fixCount);
  }
  TryStem(withE, 4, 14, protos, count, fixes, fixCount);
  if (n >= 5 && len >= 2) {
    bool try3 = false;
    if (word[len - 1] == word[len - 2]) {
      Stem(stem, word, fiState ? len : len - 1, "");
      try3 = true;
    } else if (fiState && word[len - 1] == 'f') {
      Stem(stem, word, len, "");
      try3 = true;
    }
    if (try3) {
      if (WordSearch(stem, 4) == 1) {
        Stem(text, word, len - 1, "");
        const size_t t = std::strlen(text);
        text[t] = word[len - 2];
        text[t + 1] = 0;
        std::strcat(text, "ing");
        return hit(text, fixes, fixCount);
      }
      TryStem(stem, 4, 15, protos, count, fixes, fixCount);
    }
  }
  return 0;
}

// Searches for dictionary words that differ from the given one by known confusions. Returns 1 as
// soon as a single rewrite of several characters gives an entry; otherwise returns 0, with the
// entries found by substitution added to cands. The caller's candidates are kept. Base is added to
// each distance, and the caller's fixes go in front of the new ones.
int32_t GetApproximateStrE(const char* word, StrCandType* cands, int32_t& count, int32_t maskKind, int32_t base,
                           const FixStruct* fixes, int16_t fixCount) {
  const int32_t length = static_cast<int32_t>(std::strlen(word));
  // The tables below have kMaxWord + 4 rows, one for each position.
  if (length < 1 || length > kMaxWord + 4) return 0;
  // The shift is done unsigned, so that the whole-word value yields 0xFFFF and accepts any
  // attribute but 0.
  const uint16_t mask = static_cast<uint16_t>(static_cast<uint32_t>(maskKind) >> 16);
  // 1. The confusions that apply at each position.
  SRewrite rewrites[kMaxWord + 4][kMaxList];
  int32_t rewriteCount[kMaxWord + 4] = {};
  const SConfusion* subs[kMaxWord + 4][kMaxList];
  int32_t subCount[kMaxWord + 4] = {};
  for (int32_t i = 0; i < length; ++i) {
    int32_t& r = rewriteCount[i];
    // The order of the tables is the order of trial: the first rewrite that gives an entry ends
    // the search, so at one position a split is tried before a join.
    AddRewrites(kET2_1, word, length, i, 21, rewrites[i], r);
    AddRewrites(kET1_2, word, length, i, 12, rewrites[i], r);
    AddRewrites(kET1_3, word, length, i, 13, rewrites[i], r);
    AddRewrites(kET2_2, word, length, i, 22, rewrites[i], r);
    for (const SConfusion& e : kConfuse1_1) {
      if (e.seen[0] == word[i] && subCount[i] < kMaxList) subs[i][subCount[i]++] = &e;
    }
  }
  auto rewrite = [&](const char* form, int32_t i, const SRewrite& r, char* out) {
    // "rnan" with "rn" rewritten to "m" at 0 becomes "" + "m" + "an", that is "man".
    Stem(out, form, i, r.entry->correct);
    std::strcat(out, form + i + r.consumed);
  };
  auto withFixes = [&](FixStruct* out, const FixStruct* more, int16_t moreCount) {
    int16_t n = CopyFixes(out, fixes, fixCount);
    for (int16_t i = 0; i < moreCount && n < 5; ++i) out[n++] = more[i];
    return n;
  };
  // 2. One rewrite of several characters.
  char form[kFormSize];
  for (int32_t i = 0; i < length; ++i) {
    for (int32_t j = 0; j < rewriteCount[i]; ++j) {
      rewrite(word, i, rewrites[i][j], form);
      if (WordSearch(form, mask) == 1) {
        FixStruct f[5];
        const FixStruct own{static_cast<int16_t>(i), rewrites[i][j].kind};
        const int16_t n = withFixes(f, &own, 1);
        // Costs no more than base, so a rewrite ranks ahead of the substitutions of the same call.
        AddFound(cands, count, form, maskKind, base, f, n);
        return 1;
      }
    }
  }
  // 3. Substitutions of exactly k confusable positions.
  int32_t positions[kMaxPositions];
  int32_t e = 0;
  for (int32_t i = 0; i < length && e < kMaxPositions; ++i) {
    if (subCount[i] > 0) positions[e++] = i;
  }
  // Short words have many neighbours, so up to 7 letters one substitution is tried, and from 8
  // letters two.
  const int32_t K = length < 8 ? 1 : 2;
  for (int32_t k = 1; k <= K && k <= e; ++k) {
    // The sets of exactly k positions, as ascending index tuples.
    int32_t pick[3] = {};
    for (int32_t i = 0; i < k; ++i) pick[i] = i;
    while (true) {
      // For the chosen positions, choice selects an entry from each one's list, and the inner loop
      // runs through all the combinations.
      int32_t choice[3] = {};
      while (true) {
        char sub[kFormSize];
        std::snprintf(sub, sizeof(sub), "%s", word);
        FixStruct own[5];
        int16_t ownCount = 0;
        bool replaced[kMaxWord + 4] = {};
        for (int32_t i = 0; i < k; ++i) {
          const int32_t p = positions[pick[i]];
          // The substitutes are single letters, so the length and the positions of the other
          // letters stay the same.
          sub[p] = subs[p][choice[i]]->correct[0];
          replaced[p] = true;
          if (ownCount < 5) own[ownCount++] = FixStruct{static_cast<int16_t>(p), 11};
        }
        // One substitution costs 3 and two cost 6. An extra rewrite of several characters adds
        // nothing.
        const int32_t distance = base + 3 * k;
        if (WordSearch(sub, mask) == 1) {
          FixStruct f[5];
          const int16_t n = withFixes(f, own, ownCount);
          AddFound(cands, count, sub, maskKind, distance, f, n);
        } else {
          for (int32_t i = 0; i < length; ++i) {
            for (int32_t j = 0; j < rewriteCount[i]; ++j) {
              const SRewrite& r = rewrites[i][j];
              bool clash = false;
              // The rewrite was matched against the original word. If a letter it consumes has
              // been replaced, that match no longer holds.
              for (int32_t q = i; q < i + r.consumed; ++q) clash = clash || replaced[q];
              // Limits how much of a word may change. One substitution and a rewrite of two
              // characters need length + 1 >= 6, so they are tried from 5 letters on.
              if (clash || length + 1 < 2 * (r.consumed + k)) continue;
              rewrite(sub, i, r, form);
              if (WordSearch(form, mask) == 1) {
                FixStruct more[6];
                int16_t m = 0;
                for (int16_t q = 0; q < ownCount; ++q) more[m++] = own[q];
                // Appended last whatever its position; InsertCand puts the fixes in order.
                more[m++] = FixStruct{static_cast<int16_t>(i), r.kind};
                FixStruct f[5];
                const int16_t n = withFixes(f, more, m);
                AddFound(cands, count, form, maskKind, distance, f, n);
              }
            }
          }
        }
        // Next combination of entries, the last position fastest.
        int32_t d = k - 1;
        while (d >= 0 && ++choice[d] >= subCount[positions[pick[d]]]) choice[d--] = 0;
        // Every choice has wrapped round to 0, so this set of positions is done.
        if (d < 0) break;
      }
      // Next set of k positions.
      int32_t d = k - 1;
      while (d >= 0 && pick[d] == e - k + d) --d;
      if (d < 0) break;
      // With e = 4 and k = 2, after {0, 3} the last index is at its limit; the first moves to 1
      // and the second restarts behind it, giving {1, 2}.
      ++pick[d];
      for (int32_t i = d + 1; i < k; ++i) pick[i] = pick[i - 1] + 1;
    }
  }
  return 0;
}

// Returns 0 when the word stands as read, 1 when there is a single candidate at distance 0, 2 when
// cands[0] is the best of the corrections found, and -1 when there is none or the word cannot be
// checked. The steps run from the cheapest explanation to the farthest, and a good enough result
// ends the search early.
int32_t StrMatch(const char* word, StrCandType* cands, int32_t& count) {
  count = 0;
  if (g_data == nullptr || word == nullptr) return -1;
  const int32_t n = static_cast<int32_t>(std::strlen(word));
  if (n > 24) return -1;
  StrCandType protos[kMaxCands];
  int32_t protoCount = 0;
  // A word either dictionary knows in some case is read right: the confusion
  // tables lead from many a correct word to another entry ("as" to "cts"),
  // and a case the recognizer chose wrongly is not the spell check's to mend.
  if (WordSearch(word, 0xFFFF) == 1 || KnownInAnyCase(word) || PrototypeSearch(word, protos, protoCount) == 1) {
    InsertCand(cands, count, word, 0, nullptr, 0);
    return 0;
  }
  // All mask bits and kind 0: any entry will do, and AddFound adds no ending.
  const int32_t whole = static_cast<int32_t>(0xFFFF0000u);
  GetApproximateStrE(word, cands, count, whole, 0, nullptr, 0);
  if (count == 1 && cands[0].distance == 0) return 1;
  for (int32_t i = 0; i < protoCount; ++i) {
    // The stems are those PrototypeSearch failed to find above. A stem begins with the word's own
    // letters, so positions of fixes made there hold for the word too.
    GetApproximateStrE(protos[i].text, cands, count, protos[i].distance, 0, nullptr, 0);
    if (count == 1 && cands[0].distance == 0) return 1;
  }
  // A single substitution is good enough. Candidates at 6 wait until the misread endings have been
  // tried, as those can still come in at 3.
  if (count > 0 && cands[0].distance <= 3) return 2;
  protoCount = 0;
  char corrected[kFormSize];
  if (PrototypeSearch2(word, protos, protoCount, corrected) == 1) {
    // Distance 3 puts a repaired ending level with one substitution and ahead of the candidates at
    // 6 kept from before.
    InsertCand(cands, count, corrected, 3, protos[0].fixes, protos[0].fixCount);
  } else {
    for (int32_t i = 0; i < protoCount; ++i) {
      // The base of 3 pays for the misread ending: a further rewrite keeps the distance at 3, and
      // a substitution raises it to 6.
      GetApproximateStrE(protos[i].text, cands, count, protos[i].distance, 3, protos[i].fixes, protos[i].fixCount);
    }
  }
  return count > 0 ? 2 : -1;
}

namespace {

constexpr char kSeparators[] = " ,.:;?";

// strchr also finds the terminator, so without the first test a zero code would end a word.
bool IsSeparator(char c) { return c != 0 && std::strchr(kSeparators, c) != nullptr; }

char NodeChar(const _BNODE* n) {
  if (n->blank != 0) return ' ';
  return static_cast<char>(n->result.codes[0] & 0xFF);
}

// The box of a node grows over another; its image no longer matches and goes.
void Absorb(_BNODE* node, const _BNODE* other) {
  // The left edge stays, so the other node must lie to the right. Top takes the larger value and
  // bottom the smaller, as vertical positions grow upwards.
  node->box.right = other->box.right;
  node->box.top = std::max(node->box.top, other->box.top);
  node->box.bottom = std::min(node->box.bottom, other->box.bottom);
  std::free(node->image);
  node->image = nullptr;
}

// Walks the nodes with two counters, w in the word as read and c in the corrected text, which
// drift apart where a fix joins or splits. Nodes without a fix keep their codes. For "rnan" to
// "man" the first fix sets "m", joins two nodes and leaves w = 2 and c = 1.
void Apply(_BNODE* first, const char* word, int32_t length, const StrCandType& cand, _BLIST_GRR& list) {
  _BNODE* node = first;
  int32_t w = 0, c = 0, fix = 0;
  const int32_t textLength = static_cast<int32_t>(std::strlen(cand.text));
  auto code = [&](int32_t at) { return static_cast<uint16_t>(at < textLength ? static_cast<uint8_t>(cand.text[at]) : ' '); };
  while (node != nullptr && w < length) {
    if (fix < cand.fixCount && w == cand.fixes[fix].position) {
      const int16_t kind = cand.fixes[fix].kind;
      ++fix;
      _BNODE* next = node->next;
      switch (kind) {
        case 11:
          node->result.codes[0] = code(c);
          w += 1;
          c += 1;
          break;
        case 12:
          // The nodes ran out before the fix did; the rest of the line is left alone.
          if (next == nullptr) return;
          node->result.codes[0] = code(c);
          // The neighbour's box has to be read before the node goes back to the list.
          Absorb(node, next);
          list.ReturnCharacter(next);
          w += 2;
          c += 1;
          break;
        case 13:
          if (next == nullptr || next->next == nullptr) return;
          node->result.codes[0] = code(c);
          Absorb(node, next->next);
          node->box.top = std::max(node->box.top, next->box.top);
          node->box.bottom = std::min(node->box.bottom, next->box.bottom);
          // The third node is reached through the second, so it has to be returned first.
          list.ReturnCharacter(next->next);
          list.ReturnCharacter(next);
          w += 3;
          c += 1;
          break;
        case 21: {
          // The character's box is cut in half: edges 10 and 30 give 20, the left half stays with
          // the node and the right half goes to the new one.
          const int16_t middle = static_cast<int16_t>((node->box.left + node->box.right) / 2);
          const MYRECT box{middle, node->box.top, node->box.right, node->box.bottom};
          _BNODE* added = list.RequestCharacter(node->parent, node, node->next, box);
          if (added != nullptr) {
            node->result.codes[0] = code(c);
            node->box.right = middle;
            std::free(node->image);
            node->image = nullptr;
            // The new node keeps a fresh node's count and distances.
            added->result.codes[0] = code(c + 1);
          }
          w += 1;
          c += 2;
          // Moves on to the added node, so that the step below passes both halves. If no node
          // could be had, the old one keeps its code and box, and the counters still advance so
          // that later fixes meet their letters.
          node = added != nullptr ? added : node;
          break;
        }
        case 22:
          if (next == nullptr) return;
          node->result.codes[0] = code(c);
          next->result.codes[0] = code(c + 1);
          // Two characters for two: both nodes keep their boxes, and just the codes change.
          node = next;
          w += 2;
          c += 2;
          break;
        default:
          return;
      }
      node = node->next;
      continue;
    }
    ++w;
    ++c;
    node = node->next;
  }
  (void)word;
}

}  // namespace

// Splits a line into words at blanks and punctuation, runs StrMatch on them and writes the best
// correction back into the nodes. Without a dictionary, or without memory for the candidates, the
// line stays unchanged.
void SpellChk(_BNODE* line, _BLIST_GRR& list) {
  if (line == nullptr || g_data == nullptr) return;
  std::unique_ptr<StrCandType[]> cands(new (std::nothrow) StrCandType[kMaxCands]);
  if (cands == nullptr) return;
  constexpr int32_t kWordBuffer = 255;
  char word[kWordBuffer + 1];
  int32_t length = 0;
  bool overlong = false;
  _BNODE* first = nullptr;
  auto check = [&]() {
    // Single characters are not checked, since the dictionary starts at two letters.
    if (!overlong && length >= 2 && first != nullptr) {
      word[length] = 0;
      int32_t count = 0;
      const int32_t r = StrMatch(word, cands.get(), count);
      // A result of 0 means the word is right as it is, so its nodes are left alone even though it
      // is listed as a candidate.
      if ((r == 1 || r == 2) && count > 0) Apply(first, word, length, cands[0], list);
    }
    length = 0;
    overlong = false;
    first = nullptr;
  };
  for (_BNODE* n = line->child; n != nullptr;) {
    // Fetched before check runs, because Apply can remove or add nodes. The next node lies beyond
    // the word being corrected, so it stays valid.
    _BNODE* next = n->next;
    const char ch = NodeChar(n);
    if (IsSeparator(ch)) {
      check();
    } else {
      if (length == 0) first = n;
      if (length < kWordBuffer) {
        word[length++] = ch;
      } else {
        overlong = true;  // a run this long is left as it is
      }
      // The last word of a line may have no separator behind it.
      if (next == nullptr) check();
    }
    n = next;
  }
}

}  // namespace alpharec_en

#include "ocr/fieldsense/spell_fix.h"

#include "ocr/fieldsense/understand.h"
#include "ocr/libfolder/lib_folder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace fieldsense {

using pixeltools::_BLIST;
using pixeltools::_BNODE;
using pixeltools::_MYRECT;

namespace {

constexpr int32_t kLongestWord = 30;
constexpr char kSeparateChar[] = " ,.:;?-";
// A stem or a repaired word: the word, up to four letters more and the end.
constexpr int32_t kFormRoom = kLongestWord + 8;

// The file of this name beside the library is the Greek build's word
// dictionary, sorted under that build's fold (A-Z and the Greek capitals);
// the check and the searches use the same fold, so that the file is read as
// it is sorted. Words of ASCII letters, what the Latin lines hold, fold
// alike under every build's fold.
const SWordFormat kSpellDictFormat{nullptr, 0, EWordFold::kGreek, kLongestWord, false};

// The mapped dictionary and what the searches read of it.
struct SMappedSpellDict {
  void* base = nullptr;
  uint32_t handle = 0;
  uint32_t length = 0;
  uint16_t type = 0;
  SWordImage image;
};
SMappedSpellDict g_mapped;

int32_t Length(const char* s) { return static_cast<int32_t>(strnlen(s, kFormRoom)); }

// The first n letters of a word followed by a tail, cut to the room.
void Stem(char* out, const char* word, int32_t n, const char* tail) {
  n = std::clamp(n, 0, kFormRoom - 1);
  std::memcpy(out, word, static_cast<size_t>(n));
  int32_t at = n;
  for (const char* t = tail; *t != 0 && at < kFormRoom - 1; ++t) out[at++] = *t;
  out[at] = 0;
}

bool EndsWith(const char* word, int32_t n, const char* ending) {
  const int32_t k = static_cast<int32_t>(std::strlen(ending));
  return n >= k && std::memcmp(word + n - k, ending, static_cast<size_t>(k)) == 0;
}

// Looks a stem up; a stem that is not a word is appended as a candidate
// carrying its rule code, while there is room.
bool TryStem(const char* stem, int32_t mask, int32_t rule, StrCandType* candidates, int32_t& count,
             SpellDictionary dictionary, const StrCandType* fixesFrom = nullptr) {
  if (WordSearch(stem, static_cast<uint16_t>(mask), dictionary) == 1) return true;
  if (count < kMaxSpellCandidates) {
    StrCandType& c = candidates[count++];
    c = fixesFrom != nullptr ? *fixesFrom : StrCandType{};
    Stem(c.text, stem, static_cast<int32_t>(strnlen(stem, sizeof(c.text) - 1)), "");
    c.distance = mask * 65536 + rule;
  }
  return false;
}

// One base-form rule: a word ending in `ending` and longer than it loses
// `strip` letters and takes `tail`.
struct SStemRule {
  const char* ending;
  int32_t strip;
  const char* tail;
  int32_t rule;
  int32_t mask;
};

constexpr SStemRule kStemRules[] = {
    {"s", 1, "", 1, 5},     {"es", 2, "", 2, 5},    {"ies", 3, "y", 3, 5},   {"d", 1, "", 4, 4},
    {"ed", 2, "", 5, 4},    {"ied", 3, "y", 6, 4},  {"er", 1, "", 7, 2},     {"er", 2, "", 8, 2},
    {"ier", 3, "y", 9, 2},  {"est", 2, "", 10, 2},  {"est", 3, "", 11, 2},   {"iest", 4, "y", 12, 2},
    {"ing", 3, "", 13, 4},  {"ing", 3, "e", 14, 4},
};
// Rule 15: a doubled letter before "ing" ("running" from "run").
constexpr SStemRule kDoubledBeforeIng{"ing", 4, "", 15, 4};

// A repaired ending: the word in corrected, the first candidate with its
// fixes.
void RecordRepair(StrCandType* candidates, int32_t& count, char* corrected, const char* repaired,
                  const StrCandType& fixes) {
  // A repaired word is at most two letters longer than the word (30 at most).
  const size_t n = strnlen(repaired, kLongestWord + 1);
  std::memcpy(corrected, repaired, n);
  corrected[n] = 0;
  candidates[0] = fixes;
  std::memcpy(candidates[0].text, repaired, n);
  candidates[0].text[n] = 0;
  count = std::max(count, 1);
}

void SetFirstCode(_BNODE* node, char c) {
  if (node->wCandNum == 0) node->wCandNum = 1;
  node->wCandCode[0] = static_cast<uint8_t>(c);
}

// Rewrites the nodes of a word of `length` characters from `first` on to
// spell the candidate; a fix that reaches past the word's last node or the
// candidate's last letter ends the rewriting, and so does a split for which
// no node can be had.
void ApplyFixes(_BNODE* first, _BLIST& list, int32_t length, const StrCandType& candidate) {
  const int32_t textLength = static_cast<int32_t>(strnlen(candidate.text, sizeof(candidate.text)));
  const int32_t fixCount = std::clamp<int32_t>(candidate.fixCount, 0, kMaxFixes);
  _BNODE* node = first;
  int32_t w = 0, c = 0, f = 0;
  while (node != nullptr && w < length && f < fixCount) {
    if (w != candidate.fixes[f].position) {
      ++w;
      ++c;
      node = node->next;
      continue;
    }
    const int32_t kind = candidate.fixes[f++].kind;
    const int32_t consumed = kind % 10, produced = kind / 10;
    if (consumed < 1 || consumed > 3 || produced < 1 || produced > 2) return;
    if (w + consumed > length || c + produced > textLength) return;
    _BNODE* run[3] = {node, nullptr, nullptr};
    for (int32_t k = 1; k < consumed; ++k) {
      run[k] = run[k - 1]->next;
      if (run[k] == nullptr) return;
    }
    switch (kind) {
      case 11:
        SetFirstCode(node, candidate.text[c]);
        break;
      case 12:
      case 13:
        SetFirstCode(node, candidate.text[c]);
        for (int32_t k = 1; k < consumed; ++k) {
          node->rect = Union(node->rect, run[k]->rect);
          list.ReturnCharacter(run[k]);
        }
        break;
      case 21: {
        const _MYRECT old = node->rect;
        const int16_t middle = static_cast<int16_t>((old.left + old.right) / 2);
        _MYRECT right = old;
        right.left = std::min<int16_t>(static_cast<int16_t>(middle + 1), old.right);
        _BNODE* added = list.RequestCharacter(node->parent, node, node->next, right);
        if (added == nullptr) return;  // no free node: the word keeps the rest of its reading
        added->wCandNum = 1;
        added->wCandCode[0] = static_cast<uint8_t>(candidate.text[c + 1]);
        added->wCandAux[0] = node->wCandAux[0];
        added->wCandScore[0] = node->wCandScore[0];
        node->rect.right = middle;
        SetFirstCode(node, candidate.text[c]);
        node = added;  // the walk goes on after the new node
        break;
      }
      case 22:
        SetFirstCode(run[0], candidate.text[c]);
        SetFirstCode(run[1], candidate.text[c + 1]);
        node = run[1];
        break;
      case 23: {
        const _MYRECT all = Union(Union(run[0]->rect, run[1]->rect), run[2]->rect);
        const int16_t middle = static_cast<int16_t>((all.left + all.right) / 2);
        const int16_t extra0 = run[0]->rect.wRectExtra, extra1 = run[1]->rect.wRectExtra;
        run[0]->rect = all;
        run[0]->rect.right = middle;
        run[0]->rect.wRectExtra = extra0;
        run[1]->rect = all;
        run[1]->rect.left = std::min<int16_t>(static_cast<int16_t>(middle + 1), all.right);
        run[1]->rect.wRectExtra = extra1;
        SetFirstCode(run[0], candidate.text[c]);
        SetFirstCode(run[1], candidate.text[c + 1]);
        list.ReturnCharacter(run[2]);
        node = run[1];
        break;
      }
      default:
        return;
    }
    w += consumed;
    c += produced;
    node = node->next;
  }
}

}  // namespace

bool OpenSpellChkDict(const uint8_t* data, uint32_t size, SWordImage* image, const char** reason) {
  *image = SWordImage{};
  if (!CheckWordImage(data, size, kSpellDictFormat, reason)) return false;
  MakeWordImage(data, size, kSpellDictFormat, image);
  return true;
}

int LoadSpellChkDict(uint16_t /*language*/, SpellDictionary& dictionary) {
  if (dictionary != nullptr) return 1;
  const std::string path = DataFilePath(kSpellDictName);
  if (path.empty()) return 0;
  SMappedSpellDict mapped;
  mapped.base = mapvfile(path.c_str(), kSpellDictTag, mapped.handle, mapped.length);
  if (mapped.base == nullptr) return 0;
  if (!OpenSpellChkDict(static_cast<const uint8_t*>(mapped.base), mapped.length, &mapped.image)) {
    unmapvfile(mapped.base, mapped.handle, mapped.length);
    return 0;
  }
  FreeSpellChkDict(dictionary);
  g_mapped = mapped;
  g_mapped.type = 0;
  dictionary = &g_mapped.image;
  return 1;
}

int FreeSpellChkDict(SpellDictionary& dictionary) {
  if (g_mapped.base != nullptr) unmapvfile(g_mapped.base, g_mapped.handle, g_mapped.length);
  g_mapped = SMappedSpellDict{};
  dictionary = nullptr;
  return 1;
}

int32_t WordSearch(const char* word, uint16_t mask, SpellDictionary dictionary) {
  if (dictionary == nullptr) return -2;
  return WordSearch_neu(word, mask, *dictionary);
}

int32_t PrototypeSearch(const char* word, StrCandType* candidates, int32_t& count, SpellDictionary dictionary) {
  count = 0;
  if (word == nullptr) return 0;
  const int32_t n = Length(word);
  if (n < 1 || n > kLongestWord) return 0;
  char stem[kFormRoom];
  auto tryRule = [&](const SStemRule& r) {
    Stem(stem, word, n - r.strip, r.tail);
    return TryStem(stem, r.mask, r.rule, candidates, count, dictionary);
  };
  for (const SStemRule& r : kStemRules) {
    const int32_t k = static_cast<int32_t>(std::strlen(r.ending));
    if (n > k && EndsWith(word, n, r.ending) && tryRule(r)) return 1;
  }
  if (n > 4 && EndsWith(word, n, "ing") && word[n - 4] == word[n - 5] && tryRule(kDoubledBeforeIng)) return 1;
  return 0;
}

int32_t PrototypeSearch2(const char* word, StrCandType* candidates, int32_t& count, char* corrected,
                         SpellDictionary dictionary) {
  count = 0;
  if (word == nullptr) return 0;
  const int32_t n = Length(word);
  if (n < 3 || n > kLongestWord) return 0;
  char stem[kFormRoom];
  char repaired[kFormRoom];
  // "e" read as "c" before the endings s, d, r and st: the stem keeps its e
  // (rules 1, 4, 7, 10) or loses it (2, 5, 8, 11).
  struct SEnding {
    const char* rest;  // the ending after its e
    int32_t mask;
    int32_t keptRule;
    int32_t droppedRule;
  };
  static constexpr SEnding kEndings[] = {{"s", 5, 1, 2}, {"d", 4, 4, 5}, {"r", 2, 7, 8}, {"st", 2, 10, 11}};
  for (const SEnding& e : kEndings) {
    const int32_t k = static_cast<int32_t>(std::strlen(e.rest));
    const int32_t at = n - k - 1;  // the letter read as c
    if (at < 1 || word[at] != 'c' || !EndsWith(word, n, e.rest)) continue;
    StrCandType fixes{};
    SetFix(fixes, 0, at, 11);
    Stem(repaired, word, n, "");
    repaired[at] = 'e';
    Stem(stem, word, at, "e");
    bool found = TryStem(stem, e.mask, e.keptRule, candidates, count, dictionary, &fixes);
    if (!found) {
      Stem(stem, word, at, "");
      found = TryStem(stem, e.mask, e.droppedRule, candidates, count, dictionary, &fixes);
    }
    if (!found) continue;
    RecordRepair(candidates, count, corrected, repaired, fixes);
    return 1;
  }
  // "fi" read as "h" before "es" or "ed" (the e perhaps read as c too): the
  // stem ends in "fy".
  for (const char* ending : {"hes", "hed", "hcs", "hcd"}) {
    if (n < 4 || !EndsWith(word, n, ending)) continue;
    const int32_t at = n - 3;
    StrCandType fixes{};
    SetFix(fixes, 0, at, 21);
    if (ending[1] == 'c') SetFix(fixes, 1, at + 1, 11);
    Stem(stem, word, at, "fy");
    const bool plural = ending[2] == 's';
    if (TryStem(stem, plural ? 5 : 4, plural ? 3 : 6, candidates, count, dictionary, &fixes)) {
      Stem(repaired, word, at, plural ? "fies" : "fied");
      RecordRepair(candidates, count, corrected, repaired, fixes);
      return 1;
    }
  }
  return 0;
}

int32_t StrMatch(const char* word, StrCandType* candidates, int32_t& count, SpellDictionary dictionary) {
  count = 0;
  if (word == nullptr || dictionary == nullptr || Length(word) > kLongestWord) return -1;
  const SSpellDictionary search = WordImageDictionary(*dictionary);
  const SConfusionTables& tables = WesternConfusionTables();
  StrCandType stems[kMaxSpellCandidates];
  int32_t stemCount = 0;
  if (WordSearch(word, 0xFFFF, dictionary) == 1 || PrototypeSearch(word, stems, stemCount, dictionary) == 1) {
    InsertCand(candidates, count, word, 0, nullptr, 0);
    return 0;
  }
  auto exact = [&]() { return count == 1 && candidates[0].distance == 0; };
  GetApproximateStrE(word, candidates, count, static_cast<int32_t>(0xFFFF0000u), 0, nullptr, 0, search, tables);
  if (exact()) return 1;
  for (int32_t i = 0; i < stemCount; ++i) {
    GetApproximateStrE(stems[i].text, candidates, count, stems[i].distance, 0, nullptr, 0, search, tables);
    if (exact()) return 1;
  }
  if (SpecailCaseSearch(word, candidates, count) != 0) return 1;
  if (count > 0 && candidates[0].distance <= 3) return 2;
  char corrected[kLongestWord + 2] = {};
  stemCount = 0;
  if (PrototypeSearch2(word, stems, stemCount, corrected, dictionary) == 1) {
    InsertCand(candidates, count, corrected, 3, stems[0].fixes, stems[0].fixCount);
  } else {
    for (int32_t i = 0; i < stemCount; ++i) {
      GetApproximateStrE(stems[i].text, candidates, count, stems[i].distance, 3, stems[i].fixes, stems[i].fixCount,
                         search, tables);
    }
  }
  return count > 0 ? 2 : -1;
}

void SpellChk(_BNODE* line, _BLIST& list, SpellDictionary dictionary) {
  if (line == nullptr || dictionary == nullptr) return;
  char word[kLongestWord + 2];
  int32_t length = 0;
  bool overlong = false;
  _BNODE* first = nullptr;
  // Examines the held word; false when the candidates cannot be had, which
  // ends the line.
  auto examine = [&]() {
    const bool look = !overlong && length >= 2 && first != nullptr;
    length = std::min(length, kLongestWord + 1);
    word[length] = 0;
    const int32_t held = length;
    _BNODE* start = first;
    length = 0;
    overlong = false;
    first = nullptr;
    if (!look) return true;
    std::unique_ptr<StrCandType[]> candidates(new (std::nothrow) StrCandType[kMaxSpellCandidates]);
    if (!candidates) return false;
    int32_t count = 0;
    if (StrMatch(word, candidates.get(), count, dictionary) > 0 && count > 0) {
      ApplyFixes(start, list, held, candidates[0]);
    }
    return true;
  };
  for (_BNODE* node = line->child; node != nullptr;) {
    _BNODE* next = node->next;
    const bool blank = node->type != pixeltools::BLOCK_CHARACTER || node->wCandNum == 0;
    const char c = blank ? ' ' : static_cast<char>(node->wCandCode[0] & 0xFF);
    if (c != 0 && std::strchr(kSeparateChar, c) != nullptr) {
      if (!examine()) return;
    } else {
      if (length == 0) first = node;
      if (length <= kLongestWord) {
        word[length++] = c;
      } else {
        overlong = true;  // longer than any dictionary word: left as read
      }
      if (next == nullptr && !examine()) return;
    }
    node = next;
  }
}

void GetStrFea(const char* word, uint8_t* histogram) {
  std::memset(histogram, 0, 26);
  for (const char* p = word; p != nullptr && *p != 0; ++p) {
    const uint8_t c = static_cast<uint8_t>(*p | 0x20);
    if (c >= 'a' && c <= 'z' && histogram[c - 'a'] < 255) ++histogram[c - 'a'];
  }
}

bool FeaMatch(const uint8_t* a, const uint8_t* b) {
  int32_t shared = 0, totalA = 0, totalB = 0;
  for (int32_t i = 0; i < 26; ++i) {
    shared += std::min(a[i], b[i]);
    totalA += a[i];
    totalB += b[i];
  }
  return 2 * shared >= std::min(totalA, totalB);
}

}  // namespace fieldsense

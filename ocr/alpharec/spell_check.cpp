// Spell check of a recognised line against the line dictionary: every word
// that is not a dictionary word is matched against the forms it takes under
// the usual recognition confusions (one letter for another, two for one, one
// for two, ...); the best form found rewrites the word's nodes, merging or
// splitting nodes where the number of characters changes.
#include "ocr/alpharec/postprocess.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Listed as { correct, recognised }.
const SConfusion kConfuse1_1[] = {
    {"A", "R", 0},  {"F", "E", 0},  {"G", "a", 0},  {"H", "M", 0},  {"I", "l", 0},  {"a", "o", 0},
    {"b", "h", 0},  {"c", "o", 0},  {"e", "c", 0},  {"f", "E", 0},  {"f", "l", 0},  {"f", "t", 0},
    {"g", "y", 0},  {"g", "9", 0},  {"i", "J", 0},  {"i", "j", 0},  {"i", "l", 0},  {"j", "i", 0},
    {"l", "I", 0},  {"l", "J", 0},  {"l", "i", 0},  {"l", "j", 0},  {"l", "1", 0},  {"n", "o", 0},
    {"o", "n", 0},  {"o", "u", 0},  {"o", "v", 0},  {"r", "l", 0},  {"s", "5", 0},  {"t", "f", 0},
    {"t", "r", 0},  {"u", "v", 0},  {"u", "o", 0},  {"v", "y", 0},  {"y", "v", 0},  {"\xDF", "\xE9", 0},
    {"\xE5", "\xE8", 0}, {"\xE7", "\xF0", 0}, {"\xF3", "\xEF", 0}, {"\xF5", "\xED", 0}, {"", "", 0},
};
const SConfusion kET1_2[] = {
    {"N", "IV", 0}, {"N", "lv", 0}, {"d", "ci", 0}, {"d", "cl", 0}, {"h", "ll", 0}, {"h", "lr", 0},
    {"m", "in", 0}, {"m", "ln", 0}, {"m", "nz", 0}, {"m", "rn", 0}, {"n", "ii", 0}, {"n", "ri", 0},
    {"n", "lt", 0}, {"v", "\\/", 0}, {"w", "vv", 0}, {"", "", 0},
};
const SConfusion kET1_3[] = {{"m", "iii", 0}, {"", "", 0}};
const SConfusion kET2_1[] = {
    {"AA", "M", 0}, {"LU", "W", 0}, {"LU", "w", 0}, {"TT", "n", 0}, {"cl", "d", 0}, {"ct", "a", 0},
    {"ct", "d", 0}, {"CT", "n", 0}, {"fi", "A", 0}, {"fi", "h", 0}, {"fl", "A", 0}, {"fl", "H", 0},
    {"fr", "h", 0}, {"ft", "h", 0}, {"ft", "A", 0}, {"in", "m", 0}, {"ir", "u", 0}, {"le", "k", 0},
    {"li", "U", 0}, {"il", "U", 0}, {"lj", "U", 0}, {"ll", "U", 0}, {"ln", "m", 0}, {"ni", "m", 0},
    {"nn", "m", 0}, {"re", "m", 0}, {"ri", "n", 0}, {"rn", "m", 0}, {"ro", "m", 0}, {"rt", "n", 0},
    {"ru", "m", 0}, {"ti", "U", 0}, {"tl", "d", 0}, {"tt", "u", 0}, {"\xED\xF4", "\xF0", 0}, {"", "", 0},
};
const SConfusion kET2_2[] = {
    {"Li", "Ij", 0}, {"on", "(m", 0}, {"on", "cm", 0}, {"on", "rm", 0}, {"fu", "hl", 0}, {"fu", "ht", 0},
    {"fu", "hJ", 0}, {"kl", "ld", 0}, {"kt", "ld", 0}, {"rm", "nn", 0}, {"ur", "lu", 0}, {"\xF4\xDE", "\xF0j", 0},
    {"", "", 0},
};
const SConfusion kET2_3[] = {{"ww", "vwv", 0}, {"", "", 0}};
const SConfusion kET3_1[] = {{"", "", 0}};

constexpr int32_t kMaxWord = 30;
constexpr int32_t kListSize = 19;
constexpr int32_t kWordBuffer = 255;

// One applicable confusion at a position.
struct SRewrite {
  const SConfusion* entry;
  int16_t kind;
  int16_t consumed;
};

int32_t Len(const char* s, int32_t max) {
  int32_t n = 0;
  while (n < max && s[n] != 0) ++n;
  return n;
}

bool Matches(const char* word, int32_t length, int32_t i, const char* recognised, int32_t n) {
  if (i + n > length) return false;
  return std::memcmp(word + i, recognised, static_cast<size_t>(n)) == 0;
}

bool Found(const char* form) { return WordSearch_grr(form, 0xFFFF) == 1; }

// Appends fixes, at most kMaxFixes in all.
int16_t AddFix(FixStruct* fixes, int16_t count, int32_t position, int32_t kind) {
  if (count >= kMaxFixes) return count;
  fixes[count].position = static_cast<int16_t>(position);
  fixes[count].kind = static_cast<int16_t>(kind);
  return static_cast<int16_t>(count + 1);
}

}  // namespace

const SLaterStepParams& DefaultLaterStepParams() {
  static const SLaterStepParams kParams{21,      true,     true,    " ,.:;?-", 30,     3,      kConfuse1_1,
                                        kET1_2,  kET1_3,   kET2_1,  kET2_2,    kET2_3, kET3_1};
  return kParams;
}

const SLaterStepParams& LaterStepParams() {
  const SLaterStepParams* p = AlphaBuild().laterSteps;
  return p != nullptr ? *p : DefaultLaterStepParams();
}

int32_t InsertCand(StrCandType* candidates, int32_t& count, const char* text, int32_t distance,
                   const FixStruct* fixes, int16_t fixCount) {
  count = std::clamp(count, 0, kMaxSpellCandidates);
  if (count == kMaxSpellCandidates && distance >= candidates[count - 1].distance) return count;
  int32_t at = 0;
  while (at < count && candidates[at].distance <= distance) ++at;
  const int32_t last = std::min(count, kMaxSpellCandidates - 1);
  for (int32_t i = last; i > at; --i) candidates[i] = candidates[i - 1];
  StrCandType& c = candidates[at];
  c = StrCandType{};
  const int32_t n = Len(text, 31);
  std::memcpy(c.text, text, static_cast<size_t>(n));
  c.text[n] = 0;
  c.distance = distance;
  // Fixes sorted by position; a fix goes before the fixes of equal position
  // already placed.
  for (int32_t f = 0; f < fixCount && f < kMaxFixes; ++f) {
    int32_t k = c.fixCount;
    while (k > 0 && c.fixes[k - 1].position >= fixes[f].position) {
      c.fixes[k] = c.fixes[k - 1];
      --k;
    }
    c.fixes[k] = fixes[f];
    ++c.fixCount;
  }
  count = std::min(count + 1, kMaxSpellCandidates);
  return count;
}

int32_t GetApproximateStrE(const char* word, StrCandType* candidates, int32_t& count, int32_t /*mask*/, int32_t base,
                           const FixStruct* fixes, int16_t fixCount) {
  const SLaterStepParams& params = LaterStepParams();
  const int32_t L = Len(word, kMaxWord + 1);
  if (L == 0 || L > kMaxWord) return 0;
  fixCount = std::clamp<int16_t>(fixCount, 0, kMaxFixes);
  std::vector<std::vector<SRewrite>> rewrites(static_cast<size_t>(L));
  std::vector<std::vector<const SConfusion*>> subs(static_cast<size_t>(L));
  struct STable {
    const SConfusion* table;
    int16_t kind;
    int16_t consumed;
  };
  const STable tables[] = {{params.et2_1, 21, 1}, {params.et1_2, 12, 2}, {params.et1_3, 13, 3},
                           {params.et2_2, 22, 2}, {params.et2_3, 23, 3}};
  for (int32_t i = 0; i < L; ++i) {
    auto& list = rewrites[static_cast<size_t>(i)];
    for (const STable& t : tables) {
      for (const SConfusion* e = t.table; e != nullptr && e->correct[0] != 0; ++e) {
        if (list.size() >= kListSize) break;
        if (Len(e->recognised, 3) == t.consumed && Matches(word, L, i, e->recognised, t.consumed)) {
          list.push_back(SRewrite{e, t.kind, t.consumed});
        }
      }
    }
    auto& s = subs[static_cast<size_t>(i)];
    for (const SConfusion* e = params.confuse1_1; e != nullptr && e->correct[0] != 0; ++e) {
      if (s.size() < kListSize && e->recognised[0] == word[i]) s.push_back(e);
    }
  }
  char form[2 * kMaxWord + 8];
  // Writes prefix + correct + rest into out; false when it would not fit.
  auto rewrite = [&](const char* from, int32_t i, const SRewrite& r, char* out) {
    const int32_t produced = Len(r.entry->correct, 3);
    const int32_t length = L - r.consumed + produced;
    if (length <= 0 || length > 2 * kMaxWord) return false;
    std::memcpy(out, from, static_cast<size_t>(i));
    std::memcpy(out + i, r.entry->correct, static_cast<size_t>(produced));
    std::memcpy(out + i + produced, from + i + r.consumed, static_cast<size_t>(L - i - r.consumed));
    out[length] = 0;
    return true;
  };
  // Whether the form rewrite would write may be a dictionary word, by its
  // length and first two bytes; most forms tried are not, and are then
  // never built.
  auto mayBeWord = [&](const char* from, int32_t i, const SRewrite& r) {
    const int32_t produced = Len(r.entry->correct, 3);
    const int32_t length = L - r.consumed + produced;
    if (length < 2) return false;
    auto at = [&](int32_t p) {
      return static_cast<uint8_t>(p < i              ? from[p]
                                  : p < i + produced ? r.entry->correct[p - i]
                                                     : from[p - produced + r.consumed]);
    };
    return WordMayBeInDictionary(length, at(0), at(1));
  };
  FixStruct fx[kMaxFixes];
  // Single rewrite.
  for (int32_t i = 0; i < L; ++i) {
    for (const SRewrite& r : rewrites[static_cast<size_t>(i)]) {
      if (!mayBeWord(word, i, r) || !rewrite(word, i, r, form) || !Found(form)) continue;
      std::copy(fixes, fixes + fixCount, fx);
      const int16_t n = AddFix(fx, fixCount, i, r.kind);
      InsertCand(candidates, count, form, base, fx, n);
      return 1;
    }
  }
  // Substitutions at up to K confusable positions.
  int32_t positions[kMaxWord];
  int32_t e = 0;
  const int32_t maxConfusable = std::clamp(params.maxConfusable, 0, kMaxWord);
  for (int32_t i = 0; i < L && e < maxConfusable; ++i) {
    if (!subs[static_cast<size_t>(i)].empty()) positions[e++] = i;
  }
  const int32_t K = std::min(L < 4 ? 1 : std::min(L / 4, params.maxSubstitutions), 8);  // 8: room of chosen[]
  char sub[kMaxWord + 1];
  for (int32_t k = 1; k <= K; ++k) {
    const int32_t distance = base + 3 * k;
    ForEachMaskWithBits(e, k, [&](uint64_t mask) {
      int32_t chosen[8];
      int32_t m = 0;
      for (int32_t b = 0; b < e && m < k; ++b) {
        if ((mask >> b) & 1) chosen[m++] = positions[b];
      }
      int32_t index[8] = {};
      while (true) {
        std::memcpy(sub, word, static_cast<size_t>(L) + 1);
        for (int32_t j = 0; j < k; ++j) {
          sub[chosen[j]] = subs[static_cast<size_t>(chosen[j])][static_cast<size_t>(index[j])]->correct[0];
        }
        std::copy(fixes, fixes + fixCount, fx);
        int16_t n = fixCount;
        for (int32_t j = 0; j < k; ++j) n = AddFix(fx, n, chosen[j], 11);
        if (WordMayBeInDictionary(L, static_cast<uint8_t>(sub[0]), static_cast<uint8_t>(sub[1])) && Found(sub)) {
          InsertCand(candidates, count, sub, distance, fx, n);
        } else {
          for (int32_t i = 0; i < L; ++i) {
            for (const SRewrite& r : rewrites[static_cast<size_t>(i)]) {
              bool overlaps = false;
              for (int32_t j = 0; j < k; ++j) overlaps = overlaps || (chosen[j] >= i && chosen[j] < i + r.consumed);
              if (overlaps || L + 1 < 2 * (r.consumed + k)) continue;
              if (!mayBeWord(sub, i, r) || !rewrite(sub, i, r, form) || !Found(form)) continue;
              FixStruct fr[kMaxFixes];
              std::copy(fx, fx + n, fr);
              const int16_t nr = AddFix(fr, n, i, r.kind);
              InsertCand(candidates, count, form, distance, fr, nr);
            }
          }
        }
        // Next combination of entries, the last position fastest.
        int32_t j = k - 1;
        while (j >= 0) {
          if (++index[j] < static_cast<int32_t>(subs[static_cast<size_t>(chosen[j])].size())) break;
          index[j] = 0;
          --j;
        }
        if (j < 0) break;
      }
      return true;
    });
  }
  return 0;
}

int32_t StrMatch(const char* word, StrCandType* candidates, int32_t& count) {
  count = 0;
  if (word == nullptr || !HaveDictionary()) return -1;
  const int32_t L = Len(word, kMaxWord + 1);
  if (L > kMaxWord) return -1;
  if (Found(word)) {
    InsertCand(candidates, count, word, 0, nullptr, 0);
    return 0;
  }
  GetApproximateStrE(word, candidates, count, static_cast<int32_t>(0xFFFFu << 16), 0, nullptr, 0);
  if (count == 1 && candidates[0].distance == 0) return 1;
  if (LaterStepParams().specialCases && SpecailCaseSearch(word, candidates, count) != 0) return 1;
  return count > 0 ? 2 : -1;
}

int32_t CalStrDist(const char* recognised, const char* reference) {
  const SLaterStepParams& params = LaterStepParams();
  // Both strings with a space put in front; at most 255 characters each.
  char s[257] = " ", t[257] = " ";
  const int32_t ns = 1 + Len(recognised, 255), nt = 1 + Len(reference, 255);
  std::memcpy(s + 1, recognised, static_cast<size_t>(ns - 1));
  std::memcpy(t + 1, reference, static_cast<size_t>(nt - 1));
  auto* cost = static_cast<int32_t*>(std::calloc(static_cast<size_t>(ns) * static_cast<size_t>(nt), sizeof(int32_t)));
  if (cost == nullptr) return -1;
  auto at = [&](int32_t i, int32_t j) -> int32_t& { return cost[static_cast<size_t>(i) * ns + j]; };
  auto value = [&](int32_t i, int32_t j) { return i < 0 || j < 0 ? 0 : at(i, j); };
  // Whether (correct, read) of the given lengths ending at t[i] and s[j] is a pair of the table.
  auto inTable = [](const SConfusion* table, const char* correct, int32_t nc, const char* read, int32_t nr) {
    for (const SConfusion* e = table; e != nullptr && e->correct[0] != 0; ++e) {
      if (Len(e->correct, 3) == nc && Len(e->recognised, 3) == nr &&
          std::memcmp(e->correct, correct, static_cast<size_t>(nc)) == 0 &&
          std::memcmp(e->recognised, read, static_cast<size_t>(nr)) == 0) {
        return true;
      }
    }
    return false;
  };
  for (int32_t j = 0; j < ns; ++j) at(0, j) = 10 * j;
  for (int32_t i = 0; i < nt; ++i) at(i, 0) = 10 * i;
  for (int32_t i = 1; i < nt; ++i) {
    for (int32_t j = 1; j < ns; ++j) {
      int32_t best = value(i, j - 1) + 10;
      best = std::min(best, value(i - 1, j) + 10);
      const char a = t[i], b = s[j];
      const int32_t pair = a == b || a == b + 32 ? 0 : inTable(params.confuse1_1, &t[i], 1, &s[j], 1) ? 3 : 10;
      best = std::min(best, value(i - 1, j - 1) + pair);
      if (j >= 2 && inTable(params.et1_2, &t[i], 1, &s[j - 1], 2)) best = std::min(best, value(i - 1, j - 2));
      if (i >= 2 && inTable(params.et2_1, &t[i - 1], 2, &s[j], 1)) best = std::min(best, value(i - 2, j - 1));
      if (j >= 3 && inTable(params.et1_3, &t[i], 1, &s[j - 2], 3)) best = std::min(best, value(i - 1, j - 3));
      if (i >= 3 && inTable(params.et3_1, &t[i - 2], 3, &s[j], 1)) best = std::min(best, value(i - 3, j - 1));
      at(i, j) = best;
    }
  }
  const int32_t result = at(nt - 1, ns - 1);
  std::free(cost);
  return result;
}

namespace {

// The columns and rows of box `to` out of an image of box `from`; paper
// where `to` reaches outside `from`.
uint8_t* Crop(const uint8_t* image, const MYRECT& from, const MYRECT& to) {
  const int32_t w = BoxWidth(to), h = BoxHeight(to), fw = BoxWidth(from);
  auto* out = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * static_cast<size_t>(h)));
  if (out == nullptr) return nullptr;
  std::memset(out, 255, static_cast<size_t>(w) * static_cast<size_t>(h));
  if (image == nullptr) return out;
  for (int32_t y = 0; y < h; ++y) {
    const int32_t fy = to.bottom + y - from.bottom;
    if (fy < 0 || fy >= BoxHeight(from)) continue;
    for (int32_t x = 0; x < w; ++x) {
      const int32_t fx = to.left + x - from.left;
      if (fx >= 0 && fx < fw) out[static_cast<size_t>(y) * w + x] = image[static_cast<size_t>(fy) * fw + fx];
    }
  }
  return out;
}

// The union image of a run of nodes.
uint8_t* JoinRun(_BNODE* const* nodes, int32_t n, MYRECT& box) {
  box = nodes[0]->box;
  uint8_t* image = Crop(nodes[0]->image, nodes[0]->box, nodes[0]->box);
  for (int32_t k = 1; k < n && image != nullptr; ++k) {
    MYRECT out{};
    uint8_t* joined = MergeTwoImg_grr(out, box, nodes[k]->box, image, nodes[k]->image);
    std::free(image);
    image = joined;
    box = out;
  }
  return image;
}

void SetTop(_BNODE* node, char c, bool codes) {
  if (codes) {
    if (node->result.count == 0) node->result.count = 1;
    node->result.codes[0] = static_cast<uint8_t>(c);
    return;
  }
  const uint16_t cls = ClassOfCode(static_cast<uint8_t>(c));
  if (cls >= static_cast<uint32_t>(AlphaBuild().classCount)) return;
  if (node->result.count == 0) node->result.count = 1;
  node->result.codes[0] = cls;
}

// The node takes box `to` with its image cut out of a joined image.
void Reshape(_BNODE* node, const uint8_t* joined, const MYRECT& from, const MYRECT& to) {
  uint8_t* image = Crop(joined, from, to);
  if (image == nullptr) return;
  std::free(node->image);
  node->image = image;
  node->box = to;
  node->pixelCount = CountInk(image, BoxWidth(to), BoxHeight(to));
}

}  // namespace

void ApplySpellCandidate(_BNODE* first, _BLIST_GRR& list, int32_t length, const StrCandType& candidate,
                         bool codes) {
  const int32_t textLength = Len(candidate.text, 31);
  _BNODE* node = first;
  int32_t w = 0, c = 0, f = 0;
  while (node != nullptr && w < length) {
    if (f >= candidate.fixCount || w != candidate.fixes[f].position) {
      ++w;
      ++c;
      node = node->next;
      continue;
    }
    const int16_t kind = candidate.fixes[f].kind;
    const int32_t consumed = kind % 10, produced = kind / 10;
    ++f;
    _BNODE* run[3] = {node, nullptr, nullptr};
    bool present = true;
    for (int32_t k = 1; k < consumed; ++k) {
      run[k] = run[k - 1]->next;
      present = present && run[k] != nullptr && run[k]->blank == 0;
      if (!present) break;
    }
    if (!present || c + produced > textLength || w + consumed > length) break;  // past the end: not applied
    MYRECT box{};
    switch (kind) {
      case 11:
        SetTop(node, candidate.text[c], codes);
        break;
      case 12:
      case 13: {
        uint8_t* joined = JoinRun(run, consumed, box);
        if (joined == nullptr) return;
        SetTop(node, candidate.text[c], codes);
        Reshape(node, joined, box, box);
        std::free(joined);
        for (int32_t k = 1; k < consumed; ++k) list.ReturnCharacter(run[k]);
        break;
      }
      case 21: {
        const MYRECT old = node->box;
        const int16_t m = static_cast<int16_t>((old.left + old.right) / 2);
        MYRECT right = old;
        right.left = m;
        _BNODE* added = list.RequestCharacter(node->parent, node, node->next, right);
        if (added == nullptr) break;  // no free node: the split is not made
        MYRECT left = old;
        left.right = m;
        added->image = Crop(node->image, old, right);
        added->pixelCount = CountInk(added->image, BoxWidth(right), BoxHeight(right));
        added->result.count = 1;
        added->result.codes[0] = codes ? static_cast<uint8_t>(candidate.text[c + 1])
                                       : ClassOfCode(static_cast<uint8_t>(candidate.text[c + 1]));
        added->result.scores[0] = node->result.scores[0];
        added->layoutAttr = node->layoutAttr;
        added->recognized = 1;
        Reshape(node, node->image, old, left);
        SetTop(node, candidate.text[c], codes);
        node = added;  // the walk goes on after the new node
        break;
      }
      case 22:
        SetTop(run[0], candidate.text[c], codes);
        SetTop(run[1], candidate.text[c + 1], codes);
        node = run[1];
        break;
      case 23: {
        uint8_t* joined = JoinRun(run, 3, box);
        if (joined == nullptr) return;
        const int16_t m = static_cast<int16_t>((run[0]->box.left + run[2]->box.right) / 2);
        MYRECT a{run[0]->box.left, std::max(run[0]->box.top, run[1]->box.top), m,
                 std::min(run[0]->box.bottom, run[1]->box.bottom)};
        MYRECT b{m, std::max(run[1]->box.top, run[2]->box.top), run[2]->box.right,
                 std::min(run[1]->box.bottom, run[2]->box.bottom)};
        Reshape(run[0], joined, box, a);
        Reshape(run[1], joined, box, b);
        std::free(joined);
        SetTop(run[0], candidate.text[c], codes);
        SetTop(run[1], candidate.text[c + 1], codes);
        list.ReturnCharacter(run[2]);
        node = run[1];
        break;
      }
      default:
        break;
    }
    w += consumed;
    c += produced;
    node = node->next;
  }
}

void SpellChk(_BNODE* line, _BLIST_GRR& list) {
  if (line == nullptr || !HaveDictionary()) return;
  const SLaterStepParams& params = LaterStepParams();
  std::unique_ptr<StrCandType[]> candidates(new (std::nothrow) StrCandType[kMaxSpellCandidates]);
  if (!candidates) return;
  char word[kWordBuffer + 1];
  char converted[kWordBuffer + 1];
  int32_t length = 0;
  bool overflow = false;
  _BNODE* first = nullptr;
  auto check = [&]() {
    if (!overflow && length >= 2 && first != nullptr) {
      word[length] = 0;
      for (int32_t pass = 0; pass < 2; ++pass) {
        if (pass == 0) {
          StrEng2Gr(word, converted);
        } else {
          StrGr2Eng(word, converted);
        }
        int32_t count = 0;
        const int32_t m = StrMatch(converted, candidates.get(), count);
        // A word that is a dictionary word in either script is left alone:
        // correcting its other-script reading would turn a right word into
        // a wrong one.
        if (m == 0) break;
        if (m == 1 || m == 2) {
          ApplySpellCandidate(first, list, length, candidates[0]);
          break;
        }
      }
    }
    length = 0;
    overflow = false;
    first = nullptr;
  };
  _BNODE* node = line->child;
  while (node != nullptr) {
    _BNODE* next = node->next;
    const uint16_t code = node->blank != 0 || node->result.count == 0 ? ' ' : TopCode(node);
    const char ch = static_cast<char>(code & 0xFF);
    const bool separator = ch == 0 || std::strchr(params.separators, ch) != nullptr;
    if (separator) {
      check();
    } else {
      if (length == 0) first = node;
      if (length < kWordBuffer) {
        word[length++] = ch;
      } else {
        overflow = true;  // a run this long is never a word: it is skipped
      }
      if (next == nullptr) check();
    }
    node = next;
  }
}

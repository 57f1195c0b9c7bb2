// The confusion search shared by the recognizer builds' spell checks and the
// corrections library's word-list fixer, the candidate list it fills, the
// string distance, the fixed special cases and the search of a word
// dictionary image. The dictionary and the tables are arguments throughout.
#include "ocr/alpharec/spell_candidates.h"

#include "platform/files/byte_order.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kMaxWord = 30;
// Caps the confusions kept for one position; further matching entries are ignored, so the order of
// the tables decides which ones stay.
constexpr int32_t kListSize = 19;

// One applicable confusion at a position.
struct SRewrite {
  // Points into the caller's table, which has to outlive the search.
  const SConfusion* entry;
  int16_t kind;
  int16_t consumed;
};

int32_t Len(const char* s, int32_t max) {
  int32_t n = 0;
  while (n < max && s[n] != 0) ++n;
  return n;
}

// The length is tested first, so the comparison never reads past the end of the word.
bool Matches(const char* word, int32_t length, int32_t i, const char* recognised, int32_t n) {
  if (i + n > length) return false;
  return std::memcmp(word + i, recognised, static_cast<size_t>(n)) == 0;
}

// Appends fixes, at most kMaxFixes in all.
int16_t AddFix(FixStruct* fixes, int16_t count, int32_t position, int32_t kind) {
  // When the list is full the fix is dropped and the count stays the same; the caller still enters
  // the form.
  if (count >= kMaxFixes) return count;
  fixes[count].position = static_cast<int16_t>(position);
  fixes[count].kind = static_cast<int16_t>(kind);
  return static_cast<int16_t>(count + 1);
}

struct SSpecialCase {
  const char* read;
  const char* meant;
  FixStruct fix;
};

constexpr SSpecialCase kSpecialCases[] = {
    {"NS", "A/S", {0, 21}},
    {"AIS", "A/S", {1, 11}},
    {"HN", "FIN", {0, 21}},
};

}  // namespace

int32_t InsertCand(StrCandType* candidates, int32_t& count, const char* text, int32_t distance,
                   const FixStruct* fixes, int16_t fixCount) {
  count = std::clamp(count, 0, kMaxSpellCandidates);
  // A full list takes a newcomer only if it beats the last entry, which then drops out. On equal
  // distance the earlier entry stays.
  if (count == kMaxSpellCandidates && distance >= candidates[count - 1].distance) return count;
  int32_t at = 0;
  while (at < count && candidates[at].distance <= distance) ++at;
  // Shifting starts at the first free slot, or at index 19 when the list is full, so that the
  // write stays inside the array.
  const int32_t last = std::min(count, kMaxSpellCandidates - 1);
  for (int32_t i = last; i > at; --i) candidates[i] = candidates[i - 1];
  StrCandType& c = candidates[at];
  // The slot still holds the record that was shifted on; clearing it matters because fixCount
  // serves as the insertion point below.
  c = StrCandType{};
  // Text beyond 31 characters is cut off to leave room for the terminator.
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

void SetFix(StrCandType& candidate, int32_t index, int32_t position, int32_t kind) {
  if (index < 0 || index >= kMaxFixes) return;
  candidate.fixes[index].position = static_cast<int16_t>(position);
  candidate.fixes[index].kind = static_cast<int16_t>(kind);
  // The count only grows: setting fix 0 of a candidate that has three leaves it at three.
  candidate.fixCount = static_cast<int16_t>(std::max<int32_t>(candidate.fixCount, index + 1));
}

// The confusions that apply at each position are collected once, so the many forms tried later
// need no further table scans. The result 0 says nothing about substitutions; callers have to look
// at count for those.
int32_t GetApproximateStrE(const char* word, StrCandType* candidates, int32_t& count, int32_t /*mask*/, int32_t base,
                           const FixStruct* fixes, int16_t fixCount, const SSpellDictionary& dictionary,
                           const SConfusionTables& params) {
  auto Found = [&dictionary](const char* form) { return dictionary.search(dictionary.context, form) == 1; };
  auto WordMayBeInDictionary = [&dictionary](int32_t length, uint8_t first, uint8_t second) {
    return dictionary.mayBeWord == nullptr || dictionary.mayBeWord(dictionary.context, length, first, second);
  };
  const int32_t L = Len(word, kMaxWord + 1);
  if (L == 0 || L > kMaxWord) return 0;
  // Keeps the fixes carried in within the five places of the local arrays they are copied to.
  fixCount = std::clamp<int16_t>(fixCount, 0, kMaxFixes);
  std::vector<std::vector<SRewrite>> rewrites(static_cast<size_t>(L));
  std::vector<std::vector<const SConfusion*>> subs(static_cast<size_t>(L));
  struct STable {
    const SConfusion* table;
    int16_t kind;
    int16_t consumed;
  };
  // The order here is the order of trial at a position: one read for two comes first, three read
  // for two last.
  const STable tables[] = {{params.et2_1, 21, 1}, {params.et1_2, 12, 2}, {params.et1_3, 13, 3},
                           {params.et2_2, 22, 2}, {params.et2_3, 23, 3}};
  for (int32_t i = 0; i < L; ++i) {
    auto& list = rewrites[static_cast<size_t>(i)];
    for (const STable& t : tables) {
      for (const SConfusion* e = t.table; e != nullptr && e->correct[0] != 0; ++e) {
        if (list.size() >= kListSize) break;
        // An entry whose read string does not have the length its table stands for is skipped,
        // since the consumed count is taken from the table.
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
    // For "rnan" with "rn" read for "m" at 0, the length is 4 - 2 + 1 = 3; nothing is copied in
    // front, then "m", then "an", which gives "man".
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
    // Gives byte p of the form without writing it. For "clay" with "cl" read for "d" at 0, byte 0
    // is the "d" of the entry and byte 1 is from[1 - 1 + 2], the "a".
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
    // Positions run from left to right and the first dictionary word ends the whole search, so an
    // earlier position wins over a later one.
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
    // Bits of the masks below are indexes into this list and not positions in the word; only the
    // first maxConfusable confusable positions take part.
    if (!subs[static_cast<size_t>(i)].empty()) positions[e++] = i;
  }
  // Longer words may have more letters replaced: up to 7 letters allow one, 8 allow two, and 12 or
  // more allow three under a limit of 3. Words below 4 letters get one whatever the limit.
  const int32_t K = std::min(L < 4 ? 1 : std::min(L / 4, params.maxSubstitutions), 8);  // 8: room of chosen[]
  char sub[kMaxWord + 1];
  for (int32_t k = 1; k <= K; ++k) {
    const int32_t distance = base + 3 * k;
    ForEachMaskWithBits(e, k, [&](uint64_t mask) {
      int32_t chosen[8];
      int32_t m = 0;
      // Turns the mask into word positions: with positions 1, 4 and 6, the mask 101 in binary
      // chooses 1 and 6.
      for (int32_t b = 0; b < e && m < k; ++b) {
        if ((mask >> b) & 1) chosen[m++] = positions[b];
      }
      int32_t index[8] = {};
      while (true) {
        // Each combination starts again from the word as read, terminator included, so no letter
        // of the previous one is left behind.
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
          // Confusions of several characters are tried on top only when the substituted form is
          // not itself a word.
          for (int32_t i = 0; i < L; ++i) {
            for (const SRewrite& r : rewrites[static_cast<size_t>(i)]) {
              bool overlaps = false;
              // A rewrite may not cover a substituted letter, or one character would be corrected
              // twice and the fixes would clash.
              for (int32_t j = 0; j < k; ++j) overlaps = overlaps || (chosen[j] >= i && chosen[j] < i + r.consumed);
              // Keeps the changed part to about half the word. With one substitution and a rewrite
              // of two characters, 4 letters are too few (5 < 6) and 5 letters are enough.
              if (overlaps || L + 1 < 2 * (r.consumed + k)) continue;
              if (!mayBeWord(sub, i, r) || !rewrite(sub, i, r, form) || !Found(form)) continue;
              FixStruct fr[kMaxFixes];
              std::copy(fx, fx + n, fr);
              const int16_t nr = AddFix(fr, n, i, r.kind);
              // The extra rewrite adds nothing to the distance, so such a form ranks level with a
              // plain one of as many substitutions.
              InsertCand(candidates, count, form, distance, fr, nr);
            }
          }
        }
        // Next combination of entries, the last position fastest.
        int32_t j = k - 1;
        // Counts like an odometer: two positions with 2 and 3 entries go through 0 0, 0 1, 0 2, 1
        // 0, 1 1, 1 2. When the first position overflows too, j falls to -1 and the mask is done.
        while (j >= 0) {
          if (++index[j] < static_cast<int32_t>(subs[static_cast<size_t>(chosen[j])].size())) break;
          index[j] = 0;
          --j;
        }
        if (j < 0) break;
      }
      // Every mask is visited; a found word does not end this phase, so the candidates can be
      // ranked against each other.
      return true;
    });
  }
  return 0;
}

// Fills a table in which cell (i, j) is the cheapest way to match the first i reference letters
// with the first j letters read. Returns -1 when there is no memory for it.
int32_t CalStrDist(const char* recognised, const char* reference, const SConfusionTables& params) {
  // Both strings with a space put in front; at most 255 characters each.
  char s[257] = " ", t[257] = " ";
  // The space in front shifts the letters to index 1, which leaves row and column 0 for the empty
  // prefix.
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
  // Against an empty string each letter costs 10, so three letters read for nothing give 30.
  for (int32_t j = 0; j < ns; ++j) at(0, j) = 10 * j;
  for (int32_t i = 0; i < nt; ++i) at(i, 0) = 10 * i;
  for (int32_t i = 1; i < nt; ++i) {
    for (int32_t j = 1; j < ns; ++j) {
      int32_t best = value(i, j - 1) + 10;
      best = std::min(best, value(i - 1, j) + 10);
      const char a = t[i], b = s[j];
      // A capital read for its small letter costs nothing: "a" is 97 and "A" is 65 + 32. The
      // reverse, a small letter read for a capital, costs 10 unless the table lists the pair.
      const int32_t pair = a == b || a == b + 32 ? 0 : inTable(params.confuse1_1, &t[i], 1, &s[j], 1) ? 3 : 10;
      best = std::min(best, value(i - 1, j - 1) + pair);
      // A confusion of several characters takes over the cost of the cell before both parts
      // unchanged. With "rn" listed for "m", "rnan" against "man" comes to 0.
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


// The whole word has to match, case included, so "ns" is not taken. At most one case is entered,
// with the one fix that rebuilds its nodes.
int32_t SpecailCaseSearch(const char* word, StrCandType* candidates, int32_t& count) {
  if (word == nullptr || candidates == nullptr) return 0;
  for (const SSpecialCase& c : kSpecialCases) {
    if (std::strcmp(word, c.read) != 0) continue;
    InsertCand(candidates, count, c.meant, 0, &c.fix, 1);
    return 1;
  }
  return 0;
}

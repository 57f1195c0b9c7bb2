// The spell checker: list words that a word read from a line could be,
// built from every position's recognition candidates. Positions whose best
// candidate scores much worse than the word's others are opened to every
// letter, and two neighbouring such positions may stand for one letter.

#include "ocr/spellfix/spell_check.h"

#include "ocr/spellfix/spellfix.h"
#include "ocr/spellfix/word_list.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace spellfix {
namespace {

constexpr int32_t kMaxLetters = kMaxToken;  // longer words are cut
constexpr uint16_t kWorstScore = 0xFFFF;    // a position without a letter candidate

inline bool IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline uint8_t Lower(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 32) : c; }

// One letter position: its ten list entries (letters once each, ASCII case
// aside, in candidate order, then spaces at the last letter's score).
struct SPosition {
  SSlot slot;
  int32_t mark = 0;  // 1 opened, 2 one of a pair
};

void MakePositionList(const SSpellChar& record, SPosition& p) {
  const int32_t count = std::min<int32_t>(record.count, kListEntries);
  int32_t n = 0;
  for (int32_t i = 0; i < count && n < kListEntries; ++i) {
    const auto c = static_cast<uint8_t>(record.codes[i] & 0xFF);
    if (record.codes[i] > 0xFF || !IsLetter(c)) continue;
    bool seen = false;
    for (int32_t k = 0; k < n && !seen; ++k) seen = Lower(p.slot.letters[k]) == Lower(c);
    if (seen) continue;
    p.slot.letters[n] = c;
    p.slot.scores[n] = record.scores[i];
    ++n;
  }
  const uint16_t pad = n > 0 ? p.slot.scores[n - 1] : kWorstScore;
  for (int32_t k = n; k < kOpenedDepth; ++k) {
    p.slot.letters[k] = ' ';
    p.slot.scores[k] = pad;
  }
}

// An opened position offers the letters of its list first, then every
// other letter a-z in order at its tenth entry's score: all 26 once.
void Open(SPosition& p) {
  SSlot opened{};
  int32_t n = 0;
  bool have[26] = {};
  for (int32_t k = 0; k < kListEntries; ++k) {
    const uint8_t c = p.slot.letters[k];
    if (!IsLetter(c)) continue;
    have[Lower(c) - 'a'] = true;
    opened.letters[n] = c;
    opened.scores[n] = p.slot.scores[k];
    ++n;
  }
  for (int32_t l = 0; l < 26; ++l) {
    if (have[l]) continue;
    opened.letters[n] = static_cast<uint8_t>('a' + l);
    opened.scores[n] = p.slot.scores[kListEntries - 1];
    ++n;
  }
  opened.depth = kOpenedDepth;
  p.slot = opened;
  p.mark = 1;
}

int32_t Depth(const SSlot& s, int32_t length) {
  const double s0 = s.scores[0], s9 = s.scores[kListEntries - 1];
  const double threshold = length <= 4 ? std::floor(s0 * 0.3 + s9 * 0.7 + 0.5) : std::floor(s0 * 0.5 + s9 * 0.5 + 0.5);
  for (int32_t k = kListEntries - 1; k >= 1; --k) {
    if (s.scores[k] < threshold) return k + 1;
  }
  return 1;
}

struct SAccepted {
  char word[kMaxLetters + 1];
  uint32_t score;
};

// The suggestions kept so far: the first fifteen as they come; after that
// a better one takes the last place and the list is put in score order.
struct SKept {
  SAccepted entries[kMaxSuggestions];
  int32_t count = 0;
};

void Keep(void* context, const char* word, uint32_t score) {
  auto& kept = *static_cast<SKept*>(context);
  SAccepted a{};
  for (int32_t i = 0; word[i] != 0 && i < kMaxLetters; ++i) a.word[i] = static_cast<char>(Lower(static_cast<uint8_t>(word[i])));
  a.score = score;
  if (kept.count < kMaxSuggestions) {
    kept.entries[kept.count++] = a;
    return;
  }
  if (score >= kept.entries[kMaxSuggestions - 1].score) return;
  kept.entries[kMaxSuggestions - 1] = a;
  std::stable_sort(kept.entries, kept.entries + kMaxSuggestions,
                   [](const SAccepted& x, const SAccepted& y) { return x.score < y.score; });
}

// Neighbours exchanged while a value is greater than the next one's, until
// a pass exchanges nothing: ascending and stable.
void BubbleSort(char (*words)[30], float* values, int32_t n) {
  for (bool exchanged = true; exchanged;) {
    exchanged = false;
    for (int32_t i = 0; i + 1 < n; ++i) {
      if (values[i] <= values[i + 1]) continue;
      std::swap(values[i], values[i + 1]);
      char t[30];
      std::memcpy(t, words[i], 30);
      std::memcpy(words[i], words[i + 1], 30);
      std::memcpy(words[i + 1], t, 30);
      exchanged = true;
    }
  }
}

bool Accepted(const char* word) {
  int32_t prefix = 0;
  return FindWordWithPrefix(word, prefix) != 0 || CheckInflection(word) != 0;
}

}  // namespace

int64_t DetCandWord(const SSlot* slots, int32_t count, bool skipping, AcceptFn accept, void* context) {
  if (count <= 0 || count > kMaxLetters) return 0;
  int32_t index[kMaxLetters] = {};
  char word[kMaxLetters + 1] = {};
  for (int32_t i = 0; i < count; ++i) word[i] = static_cast<char>(slots[i].letters[0]);
  word[count] = 0;
  char kept[kMaxLetters + 1] = {};
  int32_t keptPrefix = -1;  // none looked up yet
  int64_t lookups = 0;
  // A stem of an inflected form is at most four letters shorter than the
  // form, so a candidate sharing only p letters with any list word can
  // still be accepted as an inflection when p >= count - 4: the skip holds
  // only below that.
  const int32_t skipBelow = count - 4;
  while (true) {
    int32_t turn = count - 1;  // the slot to turn next; later ones restart
    if (skipping && keptPrefix >= 0 && keptPrefix < skipBelow &&
        std::memcmp(word, kept, static_cast<size_t>(keptPrefix) + 1) == 0) {
      turn = keptPrefix;
    } else {
      int32_t prefix = 0;
      ++lookups;
      const bool found = FindWordWithPrefix(word, prefix) != 0;
      if (found || CheckInflection(word) != 0) {
        uint32_t score = 0;
        for (int32_t i = 0; i < count; ++i) score += slots[i].scores[index[i]];
        accept(context, word, score);
      }
      std::memcpy(kept, word, static_cast<size_t>(count) + 1);
      keptPrefix = prefix;
    }
    for (int32_t i = turn + 1; i < count; ++i) {
      index[i] = 0;
      word[i] = static_cast<char>(slots[i].letters[0]);
    }
    int32_t j = turn;
    while (j >= 0) {
      if (++index[j] < std::clamp(slots[j].depth, 1, kOpenedDepth)) break;
      index[j] = 0;
      word[j] = static_cast<char>(slots[j].letters[0]);
      --j;
    }
    if (j < 0) break;
    word[j] = static_cast<char>(slots[j].letters[index[j]]);
  }
  return lookups;
}

}  // namespace spellfix

using namespace spellfix;

extern "C" int32_t EngSpellCheck(SEngDictionary* /*handle*/, int16_t n, SSpellChars records, SSpellResult* result) {
  if (result == nullptr) return 0;
  *result = SSpellResult{-1, nullptr, nullptr};
  if (n <= 0 || n > kMaxRecords) return 0;
  const int32_t length = std::min<int32_t>(n, kMaxLetters);
  char word[kMaxLetters + 1] = {};
  SPosition positions[kMaxLetters];
  for (int32_t i = 0; i < length; ++i) {
    word[i] = static_cast<char>(records.chars[i].codes[0] & 0xFF);
    positions[i] = SPosition{};
    MakePositionList(records.chars[i], positions[i]);
  }
  if (std::memchr(word, 0, static_cast<size_t>(length)) == nullptr && Accepted(word)) {
    result->count = 0;
    return 0;
  }
  int64_t product = 1;
  double mean = 0;
  for (int32_t i = 0; i < length; ++i) {
    positions[i].slot.depth = Depth(positions[i].slot, length);
    product *= positions[i].slot.depth;
    if (product > kMaxCombinations) {
      result->count = -2;
      return 0;
    }
    mean += positions[i].slot.scores[0];
  }
  mean /= length;
  const double poor = (mean + 0.5) * 1.3 + 0.5;
  for (int32_t i = 0; i < length; ++i) {
    if (positions[i].slot.scores[0] > poor) Open(positions[i]);
  }
  // Two neighbouring opened positions are one letter read as two.
  SSlot slots[kMaxLetters];
  int32_t count = 0;
  for (int32_t i = 0; i < length; ++i) {
    if (positions[i].mark == 1 && i + 1 < length && positions[i + 1].mark == 1) {
      positions[i].mark = positions[i + 1].mark = 2;
      SSlot pair = positions[i].slot;
      // Both misread positions cost: the pair's letters carry the second's
      // best score too.
      for (int32_t k = 0; k < kOpenedDepth; ++k) {
        pair.scores[k] = static_cast<uint16_t>(std::min<uint32_t>(
            uint32_t{pair.scores[k]} + positions[i + 1].slot.scores[0], kWorstScore));
      }
      slots[count++] = pair;
      ++i;
      continue;
    }
    slots[count++] = positions[i].slot;
  }
  SKept kept;
  DetCandWord(slots, count, true, Keep, &kept);
  if (kept.count == 0) return 0;
  auto* words = static_cast<char(*)[30]>(std::calloc(static_cast<size_t>(kept.count), 30));
  auto* values = static_cast<float*>(std::malloc(sizeof(float) * static_cast<size_t>(kept.count)));
  if (words == nullptr || values == nullptr) {
    std::free(words);
    std::free(values);
    return 0;
  }
  for (int32_t i = 0; i < kept.count; ++i) {
    std::memcpy(words[i], kept.entries[i].word, static_cast<size_t>(std::min(count, kMaxLetters)));
    words[i][std::min(count, kMaxLetters)] = 0;
    values[i] = static_cast<float>(kept.entries[i].score) / 1000.0f + 0.5f;
  }
  BubbleSort(words, values, kept.count);
  result->count = static_cast<int16_t>(kept.count);
  result->words = words;
  result->values = values;
  return 0;
}

// The classifier of the Korean recognizer: which classes compete, their
// distances, the sorted short list and the result record.

#include "ocr/cjkcore/cjk_match.h"
#include "ocr/hangulrec/hangulrec.h"

#include <algorithm>
#include <cstring>

namespace {

// Ends both the candidate list and the short list. It is written into the entry after the last
// one, so each array needs one entry more than it may hold.
constexpr uint16_t kEnd = cjkcore::kListEnd;

bool Wide(const _MY_GLOBAL* g) { return (g->settings[8] & 0x100) != 0; }
bool Tall(const _MY_GLOBAL* g) { return (g->settings[8] & 0x200) != 0; }
bool Small(const _MY_GLOBAL* g) { return (g->settings[8] & 0x400) != 0; }
bool Thin(const _MY_GLOBAL* g) { return g->settings[10] != 0; }
// Tests all four shape bits, 0x100 to 0x800. A record with just 0x800 set is therefore not
// ordinary, although it is neither wide, tall nor small.
bool Ordinary(const _MY_GLOBAL* g) { return (g->settings[8] & 0xF00) == 0; }
bool CjkOn(const _MY_GLOBAL* g) { return g->settings[1] != 0; }
bool LettersOn(const _MY_GLOBAL* g) { return g->settings[2] != 0; }
bool DigitsOn(const _MY_GLOBAL* g) { return g->settings[3] != 0; }
cjkcore::STemplates Templates(const _MY_GLOBAL* g) { return {g->pTemplates, g->pDequantise, g->pTemplateValues}; }

template <size_t N>
bool InList(const uint16_t (&list)[N], int32_t index) {
  return std::find(list, list + N, index) != list + N;
}

// Appends every template of a class once per call (a class that a map
// node or a caller names twice adds nothing the second time).
void AddClass(_MY_GLOBAL* g, int32_t cls) {
  // The mark in classAdded bounds the list: a template enters at most once through here, so
  // candidates needs room for every template plus the end mark, and no capacity is tested. The
  // marks hold until PreCluster clears them.
  if (cls < 0 || cls >= kClassEnd || g->classAdded[cls] != 0) return;
  g->classAdded[cls] = 1;
  for (uint32_t t = g->pClassStarts[cls]; t < g->pClassStarts[cls + 1]; ++t)
    g->candidates[g->candidateCount++] = static_cast<uint16_t>(t);
}

// Appends the templates of a class again, each with its distance times
// percent / 100.
void AppendWithDistance(_MY_GLOBAL* g, int32_t cls, uint32_t percent) {
  // classAdded is not consulted, so a class already listed enters a second time. PutResult later
  // drops the repeated code and keeps the nearer entry.
  if (cls < 0 || cls >= kClassEnd) return;
  for (uint32_t t = g->pClassStarts[cls]; t < g->pClassStarts[cls + 1]; ++t) {
    // Stops one entry short of the end, which leaves room for the end mark.
    if (g->candidateCount + 1 >= g->candidates.size()) return;
    const uint16_t d = Templates(g).Distance(g->features, t);
    g->candidates[g->candidateCount] = static_cast<uint16_t>(t);
    // The product is formed in 32 bits and truncated by the division: a distance of 200 at 95
    // percent becomes 190.
    g->distances[g->candidateCount] = static_cast<uint16_t>(d * percent / 100);
    ++g->candidateCount;
  }
  g->candidates[g->candidateCount] = kEnd;
}

template <size_t N>
void AddListed(_MY_GLOBAL* g, int32_t base, const uint16_t (&list)[N]) {
  for (uint16_t index : list) AddClass(g, base + index);
}

// The distances must start at zero because LevelCluster adds to whatever they hold.
void CloseList(_MY_GLOBAL* g) {
  g->candidates[g->candidateCount] = kEnd;
  std::fill(g->distances.begin(), g->distances.begin() + g->candidateCount, 0);
}

// Lowers the first distance by 250. A result below zero becomes 1, so 1000 gives 750 and 100 gives
// 1, while exactly 250 gives 0.
void Favour(OcrRecogResult* result) {
  const int32_t d = static_cast<int32_t>(result->wDistances[0]) - 250;
  result->wDistances[0] = static_cast<uint16_t>(d < 0 ? 1 : d);
}

// The lists hold codes with the lead byte high, the reverse of wCodes, so the caller must swap the
// bytes first. List 0 is searched over 5 entries and list 1 over 15.
bool InSplitList(int32_t list, uint16_t bigEndian) {
  const int32_t n = list == 0 ? 5 : 15;
  return std::find(SplitCheckExcludeCode[list], SplitCheckExcludeCode[list] + n, bigEndian) !=
         SplitCheckExcludeCode[list] + n;
}

// True when some row of [from, to) of the character image has no ink.
bool BlankRowIn(const CharInfo* info, int32_t from, int32_t to) {
  // The range is clipped to the image, and an empty range yields false. Ink here means a byte
  // equal to 1.
  for (int32_t y = std::max(from, 0); y < to && y < info->height; ++y) {
    const uint8_t* row = info->pImage + static_cast<size_t>(y) * info->width;
    if (std::find(row, row + info->width, 1) == row + info->width) return true;
  }
  return false;
}

}  // namespace

namespace hangulrec {

// Finds the map node nearest to the features among 256 nodes of 64 values and returns its members.
// The pointer leads into the model's own member table, so nothing is to be freed. pNodeStarts
// needs an entry after the last node, since a node's members end where the next node's begin.
const uint16_t* SOMPreclass(_MY_GLOBAL* global, int32_t* count) {
  const int32_t node = cjkcore::NearestVector(global->pNodes, 256, 64, global->features, nullptr, nullptr);
  global->nBestNode = static_cast<int16_t>(node);
  const uint32_t from = global->pNodeStarts[node], to = global->pNodeStarts[node + 1];
  *count = static_cast<int32_t>(to - from);
  return global->pMembers + from;
}

}  // namespace hangulrec

extern "C" {

// Starts a new candidate list. An ordinary image takes the members of its map node, filtered for
// normal recognition or for a merge test as settings[7] says; an image with a shape bit skips the
// map and takes fixed lists. Distances are left at zero for a later step to fill.
int32_t PreCluster(_MY_GLOBAL* global) {
  global->candidateCount = 0;
  std::fill(global->classAdded.begin(), global->classAdded.end(), 0);
  if (Ordinary(global)) {
    int32_t count = 0;
    const uint16_t* members = hangulrec::SOMPreclass(global, &count);
    if (global->settings[7] != 0)
      SetMergeTestCand(global, members, count);
    else
      SetNormalRecogCand(global, members, count);
  } else {
    SetSpecailTypeCand(global, nullptr, 0);
  }
  CloseList(global);
  return 0;
}

// Filters the node's members by class range. The bases ascend, so each comparison relies on the
// ones before it. Korean classes need the CJK switch, Hanja also settings[6]; full-width symbols
// are passed over. Letters and digits need their switch and a place in the normal list, whereas
// half-width symbols have no switch.
void SetNormalRecogCand(_MY_GLOBAL* g, const uint16_t* members, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const int32_t c = members[i];
    if (c < kHanjaBase) {
      if (CjkOn(g)) AddClass(g, c);
    } else if (c < kFullSymbolBase) {
      if (CjkOn(g) && g->settings[6] != 0) AddClass(g, c);
    } else if (c < kLatinBase) {
      continue;
    } else if (c < kDigitBase) {
      if (LettersOn(g) && InList(EngNList, c - kLatinBase)) AddClass(g, c);
    } else if (c < kHalfSymbolBase) {
      if (DigitsOn(g) && InList(NumNList, c - kDigitBase)) AddClass(g, c);
    } else if (c < kClassEnd) {
      if (InList(HalfSymbolNlist, c - kHalfSymbolBase)) AddClass(g, c);
    }
  }
  g->candidates[g->candidateCount] = kEnd;
}

// Keeps letters, digits and half-width symbols that fit the shape of the image. For letters, thin
// is tested before tall, and small or wide images that are neither thin nor tall get none. Symbols
// choose their list by small first, then wide, then tall.
void SetMergeTestCand(_MY_GLOBAL* g, const uint16_t* members, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const int32_t c = members[i];
    bool add = false;
    if (c < kLatinBase || c >= kClassEnd) {
      continue;
    } else if (c < kDigitBase) {
      const int32_t index = c - kLatinBase;
      if (!LettersOn(g)) add = false;
      else if (Thin(g)) add = InList(EngThinList, index);
      else if (Tall(g)) add = InList(EngVlist, index);
      else if (!Small(g) && !Wide(g)) add = InList(EngNList, index);
    } else if (c < kHalfSymbolBase) {
      const int32_t index = c - kDigitBase;
      if (!DigitsOn(g)) add = false;
      else if (Thin(g)) add = InList(NumThinList, index);
      else if (!Small(g) && !Wide(g)) add = InList(NumNList, index);
    } else {
      const int32_t index = c - kHalfSymbolBase;
      if (Small(g))
        add = Wide(g) ? InList(HalfSymbolPHlist, index) : Tall(g) ? InList(HalfSymbolPVlist, index)
                                                                  : InList(HalfSymbolPlist, index);
      else
        add = Wide(g) ? InList(HalfSymbolHlist, index) : Tall(g) ? InList(HalfSymbolVlist, index)
                                                                 : InList(HalfSymbolNlist, index);
    }
    if (add) AddClass(g, c);
  }
  g->candidates[g->candidateCount] = kEnd;
}

// The node members are ignored: whole lists compete, chosen by shape alone. Small is tested before
// wide and wide before tall, so an image that is small and wide gets the small wide symbols and no
// full-width ones.
void SetSpecailTypeCand(_MY_GLOBAL* g, const uint16_t*, int32_t) {
  if (Small(g)) {
    if (CjkOn(g)) {
      if (Tall(g)) AddListed(g, kFullSymbolBase, TradFullSymbolPVlist);
      else if (!Wide(g)) AddListed(g, kFullSymbolBase, TradFullSymbolPlist);
    }
    if (Wide(g)) AddListed(g, kHalfSymbolBase, HalfSymbolPHlist);
    else if (Tall(g)) AddListed(g, kHalfSymbolBase, HalfSymbolPVlist);
    else AddListed(g, kHalfSymbolBase, HalfSymbolPlist);
  } else if (Wide(g)) {
    if (CjkOn(g) && g->settings[6] != 0) AddListed(g, kHanjaBase, HorChina);
    AddListed(g, kHalfSymbolBase, HalfSymbolHlist);
  } else if (Tall(g)) {
    if (LettersOn(g)) {
      if (Thin(g)) AddListed(g, kLatinBase, EngThinList);
      else AddListed(g, kLatinBase, EngVlist);
    }
    // Tall digits that are not thin share the normal digit list, while letters have a tall list of
    // their own.
    if (DigitsOn(g)) {
      if (Thin(g)) AddListed(g, kDigitBase, NumThinList);
      else AddListed(g, kDigitBase, NumNList);
    }
    AddListed(g, kHalfSymbolBase, HalfSymbolVlist);
  }
  g->candidates[g->candidateCount] = kEnd;
}

void AddDictSeq2Cand(_MY_GLOBAL* g) {
  for (uint16_t i = 0; i < g->wDictClassCount; ++i) AppendWithDistance(g, g->pDictClasses[i], 100);
}

void AddNum2Cand(_MY_GLOBAL* g) {
  if (Thin(g))
    for (uint16_t index : NumThinList) AppendWithDistance(g, kDigitBase + index, 100);
  else
    for (uint16_t index : NumNList) AppendWithDistance(g, kDigitBase + index, 100);
}

// Favoured classes compete at 95 percent of their distance, which moves them ahead of close
// rivals. The count is capped at the size of the array.
void AddFavor2Cand(_MY_GLOBAL* g) {
  for (uint16_t i = 0; i < g->wFavouredCount && i < kMaxFavoured; ++i) AppendWithDistance(g, g->favoured[i], 95);
}

void GetCandidate(_MY_GLOBAL* g) {
  // The candidates go into the short list as their distances are found;
  // those appended below follow them.
  int32_t held = 0;
  // Taken before anything is appended, as it separates the candidates measured in one batch from
  // those that arrive with their own distance.
  const uint32_t listed = g->candidateCount;
  Templates(g).DistancesIntoShortList(g->features, g->candidates.data(), listed, nullptr, 0, g->distances.data(),
                                      {g->bestTemplates, g->bestDistances, &held, kShortListSize});
  // A specified set competes alone. Otherwise dictionary classes join for ordinary images outside
  // a merge test, digits join unless the image is wide or small, and favoured classes join when
  // that mode is on.
  if (g->wSpecifiedSet == 0) {
    if (CjkOn(g) && g->settings[7] == 0 && Ordinary(g)) AddDictSeq2Cand(g);
    if (DigitsOn(g) && !Wide(g) && !Small(g)) AddNum2Cand(g);
    if (g->dwFavourMode != 0) AddFavor2Cand(g);
  }
  g->candidates[g->candidateCount] = kEnd;
  // held carries on from the batch above, so both groups are ranked in one short list.
  for (uint32_t i = listed; i < g->candidateCount; ++i)
    cjkcore::InsertShortList(g->bestTemplates, g->bestDistances, &held, kShortListSize, g->candidates[i],
                             g->distances[i]);
  g->bestTemplates[held] = kEnd;
}

// Turns the short list into at most ten distinct codes, nearest first. The shape of the image may
// put a look-alike in front, DetailMatch and CheckSplit then work on the record, and the reject
// flag is set at the end.
uint32_t PutResult(_MY_GLOBAL* g, OcrRecogResult* result) {
  if (g->bestTemplates[0] == kEnd) {
    // Nothing competed (every class switched off): no candidate, rejected.
    result->wCount = 0;
    result->dwReject = 1;
    return 1;
  }
  const CharInfo* info = g->pInfo;
  const int32_t w = info->width, h = info->height;
  const uint16_t first = g->pTemplateCodes[g->bestTemplates[0]];
  const uint16_t d = g->bestDistances[0];
  uint16_t replacement = 0;
  // Shape decides between look-alikes. At 6 by 4 pixels, 2 * 6 equals 3 * 4, so a full stop
  // becomes a hyphen; at 4 by 4 a hyphen becomes a full stop. Angle brackets become parentheses
  // from 3.5 times as tall as wide, and an i without a blank row becomes the digit 1.
  if (first == 0x2D && 2 * w < 3 * h) replacement = 0x2E;
  else if (first == 0x2E && 2 * w >= 3 * h) replacement = 0x2D;
  else if (first == 0x3C && 10 * h >= 35 * w) replacement = 0x28;
  else if (first == 0x3E && 10 * h >= 35 * w) replacement = 0x29;
  else if (first == 0x69 && Isi(g) == 0) replacement = 0x31;
  else if (first == 0xE9EC) replacement = 0x2D;
  int32_t count = 0;
  if (replacement != 0) {
    result->wCodes[0] = replacement;
    result->wSecond[0] = 0;
    // Four less than the best distance, floored at 0, keeps the distances in ascending order with
    // the replacement in front.
    result->wDistances[0] = d >= 4 ? static_cast<uint16_t>(d - 4) : 0;
    count = 1;
  }
  for (int32_t i = 0; i < 21 && g->bestTemplates[i] != kEnd && count < 10; ++i) {
    const uint16_t code = g->pTemplateCodes[g->bestTemplates[i]];
    // Codes are compared, not templates, since several templates can share a class. The first
    // occurrence stays, and it has the smallest distance.
    if (std::find(result->wCodes, result->wCodes + count, code) != result->wCodes + count) continue;
    // A colon needs a blank row in the middle of the image; without one it is left out.
    if (code == 0x3A && IsMark(g) == 0) continue;
    result->wCodes[count] = code;
    result->wSecond[count] = 0;
    result->wDistances[count] = g->bestDistances[i];
    ++count;
  }
  // Reached when the short list held nothing but colons without a gap. The first choice is put
  // back so that the record has a candidate.
  if (count == 0) {
    result->wCodes[0] = first;
    result->wSecond[0] = 0;
    result->wDistances[0] = d;
    count = 1;
  }
  result->wCount = static_cast<uint16_t>(count);
  hangulrec::DetailMatch(g, result);
  CheckSplit(g, result);
  // Tested after CheckSplit, which can move the first distance across the limit: 9100 lowered by
  // 250 is accepted. Exactly 9000 is accepted too.
  result->dwReject = result->wDistances[0] > 9000;
  return result->dwReject;
}

// Looks for a blank band of columns, a hint that the image holds two characters. Returns 1 and
// raises the first distance when the gap is not one the code is known to have, and 0 otherwise.
int32_t CheckSplit(_MY_GLOBAL* g, OcrRecogResult* result) {
  const CharInfo* info = g->pInfo;
  const int32_t w = info->width, h = info->height;
  int32_t longest = 0, run = 0;
  for (int32_t x = 0; x < w; ++x) {
    bool ink = false;
    for (int32_t y = 0; y < h && !ink; ++y) ink = info->pImage[static_cast<size_t>(y) * w + x] != 0;
    if (!ink) {
      ++run;
    } else {
      // A run counts once ink follows it, so a blank right margin is ignored while a left one is
      // measured.
      longest = std::max(longest, run);
      run = 0;
    }
  }
  const uint16_t c = result->wCodes[0];
  const uint16_t big = static_cast<uint16_t>((c & 0xFF) << 8 | c >> 8);
  // The division truncates: at width 40 a gap needs 6 columns, and below width 8 a single column
  // is enough.
  if (longest > w / 8) {
    if (c > 255) {
      // List 1 excuses gaps narrower than a quarter of the width; list 0, tested next, excuses a
      // gap of any width.
      if (longest < w / 4 && InSplitList(1, big)) {
        Favour(result);
        return 0;
      }
      if (InSplitList(0, big)) {
        Favour(result);
        return 0;
      }
    }
    if (c == 0x22) {
      Favour(result);
      return 0;
    }
    // The penalty grows with the gap, 16 per column: a gap of 6 turns 1000 into 1096. The sum is
    // capped so that it cannot wrap to a small distance.
    const uint32_t raised = result->wDistances[0] + 16u * static_cast<uint32_t>(longest);
    result->wDistances[0] = static_cast<uint16_t>(std::min<uint32_t>(raised, 0xFFFF));
    return 1;
  }
  if (c == FaverMergeCode) Favour(result);
  return 0;
}

int32_t Isi(_MY_GLOBAL* g) {
  const CharInfo* info = g->pInfo;
  return BlankRowIn(info, info->height / 4, info->height / 4 + info->height / 2) ? 1 : 0;
}

// Nearly the range of Isi, but rounded differently: at height 7 this covers rows 1 to 4 and Isi
// rows 1 to 3.
int32_t IsMark(_MY_GLOBAL* g) {
  const CharInfo* info = g->pInfo;
  return BlankRowIn(info, info->height / 4, 3 * info->height / 4) ? 1 : 0;
}

int32_t IsDot(_MY_GLOBAL* g) { return g->pInfo->width < 25 && g->pInfo->height < 25 ? 1 : 0; }

// Returns n itself when the code is absent, even for n above 10, so callers must compare with the
// n they passed. wCount is not consulted.
int32_t CodeInResult(const OcrRecogResult* result, uint16_t code, int32_t n) {
  const int32_t limit = std::clamp(n, 0, 10);
  for (int32_t i = 0; i < limit; ++i)
    if (result->wCodes[i] == code) return i;
  return n;
}

// Ranks the candidates by the distances they already carry, so those must be filled first. At most
// 20 are kept, and n of zero or less leaves an empty list.
int32_t DSMatch(_MY_GLOBAL* g, int32_t n) {
  const int32_t capacity = std::clamp(n, 0, 20);
  int32_t held = 0;
  for (uint32_t i = 0; i < g->candidateCount && capacity > 0; ++i)
    cjkcore::InsertShortList(g->bestTemplates, g->bestDistances, &held, capacity, g->candidates[i], g->distances[i]);
  g->bestTemplates[held] = kEnd;
  return held;
}

// Adds one slice of the 64 feature differences to the running distances, then drops the far
// candidates. Levels 0 to 3 cover values 0-7, 8-15, 16-31 and 32-63, so one call per level builds
// the full distance on ever fewer candidates. A bad level returns 10000 with nothing changed; too
// few candidates also return 10000, but with the distances already raised.
uint32_t LevelCluster(_MY_GLOBAL* g, const uint8_t* templates, int32_t level, int32_t minimum) {
  static constexpr int32_t kPageIndexAry[5] = {0, 8, 16, 32, 64};
  if (level < 0 || level > 3) return 10000;
  if (templates == nullptr) templates = g->pTemplates;
  for (uint32_t i = 0; i < g->candidateCount; ++i) {
    const uint8_t* t = templates + g->candidates[i] * 64u;
    uint32_t sum = g->distances[i];
    for (int32_t k = kPageIndexAry[level]; k < kPageIndexAry[level + 1]; ++k)
      sum += static_cast<uint32_t>(std::abs(static_cast<int32_t>(g->features[k]) - g->pDequantise[t[k]]));
    g->distances[i] = static_cast<uint16_t>(std::min<uint32_t>(sum, 0xFFFF));
  }
  if (minimum < 0 || g->candidateCount < static_cast<uint32_t>(minimum)) return 10000;
  const int32_t shift = 3 + level;
  std::memset(g->histogram, 0, sizeof g->histogram);
  // A distance past the last bucket is counted in it.
  for (uint32_t i = 0; i < g->candidateCount; ++i) ++g->histogram[std::min<uint32_t>(g->distances[i] >> shift, 1100)];
  int32_t bucket = 0, running = 0;
  for (; bucket < 1101; ++bucket) {
    running += g->histogram[bucket];
    if (running >= minimum) break;
  }
  if (bucket > 1100) bucket = 1100;
  // The bound is the upper edge of the bucket where the count reaches minimum. At level 0 buckets
  // are 8 wide: distances 10, 20, 30 and 40 with minimum 2 stop in bucket 2, so the bound is 24
  // and two remain.
  const uint32_t bound = static_cast<uint32_t>(bucket + 1) << shift;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < g->candidateCount; ++i)
    if (g->distances[i] < bound || bucket == 1100) {
      // Compacts in place: kept cannot pass i, so no unread entry is overwritten and the order is
      // preserved.
      g->candidates[kept] = g->candidates[i];
      g->distances[kept] = g->distances[i];
      ++kept;
    }
  g->candidateCount = kept;
  g->candidates[kept] = kEnd;
  return bound;
}

int32_t SelectClass(const int16_t* vectors, uint32_t, const int16_t* x, int32_t count, int32_t dims,
                    uint32_t* second) {
  return cjkcore::NearestVector(vectors, count, dims, x, nullptr, second);
}

}  // extern "C"

// The classifier of the Japanese recognizer: features, the map search, the
// candidate sets by flags and box shape, template distances, the best
// fifteen and the result record.

#include "ocr/kanjirec/classifier.h"

#include "ocr/cjkcore/cjk_features.h"
#include "ocr/cjkcore/cjk_match.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace kanjirec {

namespace {

constexpr uint16_t kEnd = cjkcore::kListEnd;
constexpr uint32_t kUnbounded = 1000000000u;

// The shape bits are independent, so a small box can be wide or tall as well. Callers that treat
// small boxes separately therefore have to test Small first.
bool Wide(const SClassifier* g) { return (g->wCharType & 0x100) != 0; }
bool Tall(const SClassifier* g) { return (g->wCharType & 0x200) != 0; }
bool Small(const SClassifier* g) { return (g->wCharType & 0x400) != 0; }

// The four nearest map nodes and their distances, ascending; a node whose
// running sum reaches the bound (the largest held distance) stops early.
struct SNearest {
  uint32_t cost[5] = {};
  int16_t index[5] = {};
  int32_t held = 0;
};

void SelectClass(const int16_t* nodes, const int16_t* feat, SNearest* out) {
  out->held = 0;
  for (int32_t n = 0; n < cjkcore::kMapNodes; ++n) {
    // The list is ascending, so its last entry is the largest distance held. While the list is
    // empty nothing limits the sum.
    const uint32_t bound = out->held == 0 ? kUnbounded : out->cost[out->held - 1];
    const int16_t* v = nodes + static_cast<size_t>(n) * 64;
    uint32_t sum = cjkcore::L1Distance64(feat, v);
    if (sum >= bound) {
      // A full list rejects ties too, so of two equally distant nodes the one with the lower
      // number stays.
      if (out->held == 4) continue;
      // Before the list is full a node past the bound keeps the partial sum
      // at which the adding stopped.
      sum = 0;
      // The sum is built again only up to the bound. With a bound of 500 and a true distance of
      // 900, the node may be stored with 512. PreCluster compares the first two costs, so the
      // stored value affects how many nodes it uses.
      for (int k = 0; k < 64 && sum < bound; ++k)
        sum += static_cast<uint32_t>(std::abs(static_cast<int32_t>(feat[k]) - v[k]));
    }
    int32_t at = out->held;
    while (at > 0 && out->cost[at - 1] > sum) --at;
    // Starting at 3 at the latest lets the fourth entry drop out when the list is full.
    for (int32_t i = std::min(out->held, 3); i > at; --i) {
      out->cost[i] = out->cost[i - 1];
      out->index[i] = out->index[i - 1];
    }
    out->cost[at] = sum;
    out->index[at] = static_cast<int16_t>(n);
    if (out->held < 4) ++out->held;
  }
}

// Appends the templates of one class, which lie side by side from classStarts[cls] up to but not
// including classStarts[cls + 1]. A class outside the range adds nothing.
void AddClass(SClassifier* g, int32_t cls) {
  if (cls < 0 || cls >= kClassEnd) return;
  // One place is always left free, because CloseCandidates writes the end mark at nCand.
  for (uint32_t t = g->file.classStarts[cls]; t < g->file.classStarts[cls + 1]; ++t)
    if (static_cast<size_t>(g->nCand) + 1 < g->candTmpl.size()) g->candTmpl[g->nCand++] = static_cast<uint16_t>(t);
}

void AddCode(SClassifier* g, uint16_t code) { AddClass(g, ClassOfCode(code)); }

// count is an end position within the list and not a number of codes after first; -1 takes the
// list to its end.
void AddList(SClassifier* g, const SCodeList& list, int32_t first = 0, int32_t count = -1) {
  const int32_t n = count < 0 ? list.count : std::min(count, list.count);
  for (int32_t i = first; i < n; ++i) AddCode(g, list.codes[i]);
}

// The class numbers lie in consecutive ranges, so each test relies on the ones before it having
// returned. Level 2 needs the extended set in addition. Half-width symbols are judged by their
// list alone, whatever the flags say.
bool NormalAccepts(const SClassifier* g, int32_t c) {
  if (c < kLevel2Start) return g->bCjk;
  if (c < kLevel2End) return g->bCjk && g->bExtSet;
  const uint16_t code = ClassCode(c);
  if (c < kEngStart) return g->bCjk && code != 0x4281;
  if (c < kNumStart) return g->bEng && code != 'i' && code != 'j' && code != 'l' && code != 'I';
  if (c < kHalfSymStart) return g->bNum;
  return kHalfSymbolNlist.Has(code);
}

// Stricter than NormalAccepts, since a class must also suit the shape of the box. Two-byte classes
// pass only through the lists for wide or tall boxes, so an ordinary box admits letters, digits
// and half-width symbols at most.
bool MergeTestAccepts(const SClassifier* g, int32_t c) {
  const uint16_t code = ClassCode(c);
  if (c < kFullSymStart) {
    if (!g->bCjk) return false;
    if (Wide(g)) return kHorChina.Has(code);
    if (Tall(g)) return kVerChina.Has(code);
    return false;
  }
  if (c < kEngStart) return false;
  if (c < kNumStart) {
    if (!g->bEng) return false;
    if (g->bVeryTall) return kEngThinList.Has(code);
    if (Tall(g)) return kEngVlist.Has(code);
    return !Small(g) && !Wide(g) && NormalAccepts(g, c);
  }
  if (c < kHalfSymStart) {
    if (!g->bNum) return false;
    if (g->bVeryTall) return code == '1';
    return !Small(g) && !Wide(g);
  }
  if (Small(g)) {
    if (Wide(g)) return kHalfSymbolPHlist.Has(code);
    if (Tall(g)) return kHalfSymbolPVlist.Has(code);
    return kHalfSymbolPlist.Has(code);
  }
  if (Wide(g)) return kHalfSymbolHlist.Has(code);
  if (Tall(g)) return kHalfSymbolVlist.Has(code);
  return kHalfSymbolNlist.Has(code);
}

// Fills the candidates for boxes of special shape straight from code lists, without the map
// search. Small is tested first because such a box can be wide or tall too. The symbols are added
// whatever the flags, but two-byte lists, letters and digits need theirs.
void SetSpecailTypeCand(SClassifier* g) {
  if (Small(g)) {
    AddCode(g, 0x4281);
    AddList(g, Wide(g) ? kHalfSymbolPHlist : Tall(g) ? kHalfSymbolPVlist : kHalfSymbolPlist);
  } else if (Wide(g)) {
    if (g->bCjk) {
      // Without the extended set only the first code of this list is used, and 9 or 19 codes of
      // the two longer lists. The order within the lists therefore matters: codes put in front
      // shift others out of the basic set.
      if (g->bVeryWide) AddList(g, kHorThinChina, 0, g->bExtSet ? -1 : 1);
      else AddList(g, kHorChina, 0, g->bExtSet ? -1 : 9);
      AddList(g, kTradFullSymbolHlist);
    }
    AddList(g, kHalfSymbolHlist);
  } else if (Tall(g)) {
    if (g->bCjk) {
      AddList(g, kVerChina, 0, g->bExtSet ? -1 : 19);
      AddList(g, kTradFullSymbolVlist);
    }
    if (g->bEng) AddList(g, g->bVeryTall ? kEngThinList : kEngVlist);
    if (g->bNum) {
      // In a very tall box '1' is the only digit tried; a moderately tall one still gets all ten.
      if (g->bVeryTall) AddCode(g, '1');
      else
        for (uint16_t d = '0'; d <= '9'; ++d) AddCode(g, d);
    }
    AddList(g, kHalfSymbolVlist);
  }
}

// Closes the list and sets its distances to 0. LevelCluster adds to these values, so leftovers
// from an earlier use would spoil its sums.
void CloseCandidates(SClassifier* g) {
  g->candTmpl[g->nCand] = kEnd;
  std::fill(g->candDist.begin(), g->candDist.begin() + g->nCand, 0);
}

// Chooses the templates worth comparing. Boxes with a shape bit use the fixed lists; the others
// take the classes attached to the nearest map nodes and filter them by the flags. ReadDataBase
// and the features have to be ready before.
void PreCluster(SClassifier* g) {
  g->nCand = 0;
  if ((g->wCharType & 0x0F00) != 0) {
    SetSpecailTypeCand(g);
    CloseCandidates(g);
    return;
  }
  SNearest nearest;
  SelectClass(g->file.nodes, g->feat, &nearest);
  g->nBestNode = nearest.index[0];
  g->nSecondNode = nearest.held > 1 ? nearest.index[1] : -1;
  // The classes of the best node, or of the four best in class order when
  // the second is nearly as near (a second node at distance 0 leaves the
  // choice to the first).
  std::vector<uint8_t> take(kClassEnd, 0);
  int32_t nodes = 1;
  if (nearest.held > 1 && nearest.cost[1] != 0) {
    // The ratio tells how much nearer the first node is, in 256ths. Costs 950 and 1000 give 256 -
    // 243 = 13, so all held nodes are used; 900 and 1000 give 26, and one is enough. The product
    // is formed in 64 bits so that it cannot overflow.
    const uint32_t ratio = 256u - static_cast<uint32_t>((static_cast<uint64_t>(nearest.cost[0]) * 256u) / nearest.cost[1]);
    if (ratio < 20) nodes = nearest.held;
  }
  for (int32_t i = 0; i < nodes; ++i) {
    const int32_t node = nearest.index[i];
    for (uint32_t m = g->file.nodeStarts[node]; m < g->file.nodeStarts[node + 1]; ++m) take[g->file.members[m]] = 1;
  }
  if (nodes == 1) {
    const int32_t node = nearest.index[0];
    for (uint32_t m = g->file.nodeStarts[node]; m < g->file.nodeStarts[node + 1]; ++m) {
      const int32_t c = g->file.members[m];
      if (take[c] == 0) continue;
      // Clearing the mark makes a class that is listed twice in the node count once, while the
      // order of the node's own list is kept.
      take[c] = 0;
      if (g->bMergeTest ? MergeTestAccepts(g, c) : NormalAccepts(g, c)) AddClass(g, c);
    }
  } else {
    for (int32_t c = 0; c < kClassEnd; ++c)
      if (take[c] != 0 && (g->bMergeTest ? MergeTestAccepts(g, c) : NormalAccepts(g, c))) AddClass(g, c);
  }
  CloseCandidates(g);
}

uint16_t Distance(const SClassifier* g, uint32_t t) {
  return cjkcore::STemplates::Of(g->file).Distance(g->feat, t);
}

// Compares the features with every candidate and keeps the best kBestCount templates in bestTmpl
// and bestDist, closed by kEnd. Templates of level 2 get a penalty here, so they must be clearly
// nearer to win.
void GetCandidate(SClassifier* g) {
  const uint32_t level2From = g->file.classStarts[kLevel2Start], level2To = g->file.classStarts[kLevel2End];
  // The candidates go into the short list as their distances are found;
  // the favoured ones appended below follow them.
  const cjkcore::SPenalty penalty{level2From, level2To, kLevel2Penalty};
  g->nBest = 0;
  // Remembers where the original candidates end. They are already in the short list, so the last
  // loop must insert only the favoured ones appended after them.
  const int32_t listed = g->nCand;
  cjkcore::STemplates::Of(g->file).DistancesIntoShortList(g->feat, g->candTmpl.data(), static_cast<size_t>(listed),
                                                          &penalty, 1, g->candDist.data(),
                                                          {g->bestTmpl, g->bestDist, &g->nBest, kBestCount});
  if (!g->bNoDetail && g->bFavour) {
    // AddFavor2Cand: the favoured classes' templates again at 95 %.
    for (int32_t f = 0; f < g->nFavour; ++f) {
      const int32_t cls = g->favourClass[f];
      for (uint32_t t = g->file.classStarts[cls]; t < g->file.classStarts[cls + 1]; ++t) {
        if (static_cast<size_t>(g->nCand) + 1 >= g->candTmpl.size()) break;
        g->candTmpl[g->nCand] = static_cast<uint16_t>(t);
        // A distance of 400 is entered as 380. Distance is called without the level 2 penalty, so
        // a favoured level 2 class escapes it. The same template may now be listed twice, and
        // PutResult keeps each code only once.
        g->candDist[g->nCand] = static_cast<uint16_t>(static_cast<uint32_t>(Distance(g, t)) * 95 / 100);
        ++g->nCand;
      }
    }
    g->candTmpl[g->nCand] = kEnd;
  }
  for (int32_t i = listed; i < g->nCand; ++i)
    cjkcore::InsertShortList(g->bestTmpl, g->bestDist, &g->nBest, kBestCount, g->candTmpl[i], g->candDist[i]);
  g->bestTmpl[g->nBest] = kEnd;
}

// Tells whether a candidate contradicts the size of the box. count is the number of candidates
// accepted so far, which matters for '>' alone: it is questioned only as first choice.
bool Skipped(const SClassifier* g, uint16_t code, int32_t count) {
  const int32_t w = g->Width(), h = g->Height();
  switch (code) {
    case ':': return !IsMark(g);
    case '.': return w > 24 || h > 24;
    case ',': return w > h;
    case '>': return count == 0 && !IsGreaterMark(g);
    default: break;
  }
  // These flat shapes need a height of at most two thirds of the width: at width 30, height 20
  // passes and 21 is skipped.
  if (code == 0x6B99 || code == 0x7E9B) return 3 * h > 2 * w;                     // 冖 宀
  // The limit here is one and a half widths: at width 20, height 30 passes and 31 is skipped.
  if (code == 0xB282 || code == 0xF193 || code == 0x6A83) return 2 * h > 3 * w;   // ざ 二 ニ
  if (code == 0xA282) return h < 11;                                             // い
  return false;
}

// An empty result has count 0, the largest distance and the reject mark, so a caller looking only
// at the first distance still sees the worst value.
void EmptyResult(_RECOGRESULT* result) {
  std::memset(result, 0, sizeof *result);
  result->wDistances[0] = 0xFFFF;
  result->dwReject = 1;
}

// Turns the short list into at most ten candidates. Similar characters come first, then the
// remaining codes in order of distance. The detail match and the split check can still change the
// list, so the reject mark is set last, from the final first distance.
uint32_t PutResult(SClassifier* g, _RECOGRESULT* result) {
  if (g->nBest == 0) {
    // Nothing competed (an empty candidate set): no candidate, rejected.
    EmptyResult(result);
    return 1;
  }
  const uint16_t first = g->file.codes[g->bestTmpl[0]];
  int32_t count = g->bNoDetail ? 0 : InsertSimilarChar(g, first, g->bestDist[0], result);
  for (int32_t i = 0; i < g->nBest && count < 10; ++i) {
    const uint16_t code = g->file.codes[g->bestTmpl[i]];
    // A class can have several templates with the same code; the first one met has the smallest
    // distance, so later ones are dropped.
    if (std::find(result->wCodes, result->wCodes + count, code) != result->wCodes + count) continue;
    if (Skipped(g, code, count)) continue;
    result->wCodes[count] = code;
    result->wSecond[count] = 0;
    result->wDistances[count] = g->bestDist[i];
    ++count;
  }
  // If Skipped refused everything, the nearest code is returned nonetheless, so a box that had
  // candidates never ends with an empty result.
  if (count == 0) {
    result->wCodes[0] = first;
    result->wSecond[0] = 0;
    result->wDistances[0] = g->bestDist[0];
    count = 1;
  }
  result->wCount = static_cast<uint16_t>(count);
  if (!g->bNoDetail) DetailMatch(g, result);
  CheckSplit(g, result);
  result->dwReject = result->wDistances[0] > kReject ? 1 : 0;
  return result->dwReject;
}

// The exception is turned into a null pointer, which the entry points report as -1.
std::unique_ptr<SClassifier> NewClassifier() {
  try {
    return std::make_unique<SClassifier>();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// ReadDataBase: the flags of the character record and the mapped file; -2
// when the file is missing, -1 when the working lists cannot be had.
int32_t ReadDataBase(SClassifier* g, const CharInfo* info) {
  g->pInfo = info;
  g->bCjk = (info->wFlag & 0x30) != 0;
  g->bEng = (info->wFlag & 0x40) != 0;
  g->bNum = (info->wFlag & 0x80) != 0;
  // bCjk is satisfied by either of the two bits, but this flag needs both: 0x10 alone sets the
  // first and not the second.
  g->bCjkOnly = (info->wFlag & 0x30) == 0x30;
  g->wAllowed = static_cast<uint16_t>(info->wSubset | (info->wFlag & 0x30));
  g->bExtSet = info->wExtSet != 0;
  g->bExtSet2 = info->wHanja != 0;
  g->bMergeTest = info->wMergeTest != 0;
  g->wCharType = info->wCharType;
  // Very wide and very tall share the bit 0x800, so it has to be tested together with the
  // direction bit.
  g->bVeryWide = (info->wCharType & 0x900) == 0x900;
  g->bVeryTall = (info->wCharType & 0xA00) == 0xA00;
  const cjkcore::STemplateFile* file = Templates();
  if (file == nullptr) return -2;
  g->file = *file;
  // Every template once, then the templates of up to 36 favoured classes
  // once more, and the closing mark.
  try {
    const size_t capacity = kTemplateCount + static_cast<size_t>(kMaxFavoured) * WidestClass() + 1;
    // kEnd in every entry, filled bytewise.
    static_assert(kEnd == 0xFFFF);
    g->candTmpl.resize(capacity);
    std::memset(g->candTmpl.data(), 0xFF, capacity * sizeof(uint16_t));
    g->candDist.assign(capacity, 0);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  g->nCand = 0;
  g->nBest = 0;
  g->bestTmpl[0] = kEnd;
  return 0;
}

bool HasImage(const CharInfo* info) { return info->pImage != nullptr && info->width > 0 && info->height > 0; }

// The features of the character; false when it cannot be normalised.
bool ComputeFeatures(SClassifier* g) {
  if (!cjkcore::DotDensityNN(64, 64, g->pInfo->width, g->pInfo->height, g->pInfo->pImage, g->image)) return false;
  cjkcore::ComputeRawFeatures(g->image, g->raw);
  cjkcore::TransformFeature(g->file.matrix, g->file.means, 7, g->raw, g->feat);
  return true;
}

// Reads the phrase row as two-byte codes, low byte first, up to a zero or kMaxFavoured classes:
// the bytes 0x82 and 0xA2 make the code 0xA282. Codes without a class below kLevel2End are passed
// over.
void SetFavoured(SClassifier* g, const uint8_t* row) {
  g->nFavour = 0;
  g->bFavour = row != nullptr && row[0] != 0;
  if (!g->bFavour) return;
  for (int32_t i = 0; i + 1 < kPhraseRowBytes && row[i] != 0 && g->nFavour < kMaxFavoured; i += 2) {
    const int32_t cls = ClassOfCode(static_cast<uint16_t>(row[i + 1] << 8 | row[i]));
    if (cls >= 0 && cls < kLevel2End) g->favourClass[g->nFavour++] = static_cast<uint16_t>(cls);
  }
  g->favourClass[g->nFavour] = kEnd;
}

}  // namespace

// Brings a code to the given place, moving it forward if it is listed and inserting it otherwise.
// A code already at or before the place stays. The distance at the place is not changed, so a
// caller that knows the right one has to write it afterwards.
void InsertCand(_RECOGRESULT* result, uint16_t code, int32_t place) {
  const int32_t count = std::min<int32_t>(result->wCount, 10);
  if (place < 0 || place >= 10) return;
  for (int32_t i = 0; i < count; ++i) {
    if (result->wCodes[i] != code) continue;
    if (i <= place) return;
    for (int32_t j = i; j > place; --j) {
      result->wCodes[j] = result->wCodes[j - 1];
      result->wDistances[j] = result->wDistances[j - 1];
    }
    result->wCodes[place] = code;
    return;
  }
  // A place beyond the end is pulled back to the end, so no gap arises. In a full list of ten the
  // last candidate drops out.
  place = std::min(place, count);
  for (int32_t j = std::min(count, 9); j > place; --j) {
    result->wCodes[j] = result->wCodes[j - 1];
    result->wSecond[j] = result->wSecond[j - 1];
    result->wDistances[j] = result->wDistances[j - 1];
  }
  result->wCodes[place] = code;
  result->wCount = static_cast<uint16_t>(std::min(count + 1, 10));
}

// Runs the whole recognition of one character. A negative return means it could not start and
// leaves result untouched; 0 also covers an unusable image, which is reported as an empty,
// rejected result.
int16_t RecogChar(CharInfo* info, _RECOGRESULT* result, const uint8_t* phraseRow) {
  if (info == nullptr || result == nullptr) return -1;
  std::unique_ptr<SClassifier> g = NewClassifier();
  if (!g) return -1;
  if (const int32_t status = ReadDataBase(g.get(), info); status != 0) return static_cast<int16_t>(status);
  if (!HasImage(info) || !ComputeFeatures(g.get())) {
    EmptyResult(result);
    return 0;
  }
  // GetCandidate reads the favoured classes, so they must be set before it runs.
  SetFavoured(g.get(), phraseRow);
  result->wCount = 0;
  result->wCodes[0] = 0;
  PreCluster(g.get());
  GetCandidate(g.get());
  PutResult(g.get(), result);
  return 0;
}

// Compares the character with the given codes only, so there is no map search. bNoDetail also
// turns off similar characters, favoured classes and the detail match, which could otherwise bring
// in codes outside the list. A null or empty list ends as a rejected, empty result.
int16_t RecogSpecifyCharSet(CharInfo* info, _RECOGRESULT* result, const uint16_t* codes) {
  if (info == nullptr || result == nullptr) return -1;
  std::unique_ptr<SClassifier> g = NewClassifier();
  if (!g) return -1;
  if (const int32_t status = ReadDataBase(g.get(), info); status != 0) return static_cast<int16_t>(status);
  g->bNoDetail = true;
  if (!HasImage(info) || !ComputeFeatures(g.get())) {
    EmptyResult(result);
    return 0;
  }
  std::memset(result, 0, sizeof *result);
  g->nCand = 0;
  for (const uint16_t* c = codes; c != nullptr && *c != 0; ++c) AddCode(g.get(), *c);
  CloseCandidates(g.get());
  GetCandidate(g.get());
  PutResult(g.get(), result);
  return 0;
}

// Recognizes the character in one of four turns, k from 0 to 3, and stores the outcome in the
// probe. Turn 0 computes the raw features and leaves them there; the others only rearrange them.
// Turn 0 must therefore come first, with the same probe buffer.
int16_t DetectAngleVer(CharInfo* info, uint8_t* probeBytes, int32_t k) {
  if (info == nullptr || probeBytes == nullptr || k < 0 || k > 3) return -1;
  std::unique_ptr<SClassifier> g = NewClassifier();
  if (!g) return -1;
  if (const int32_t status = ReadDataBase(g.get(), info); status != 0) return static_cast<int16_t>(status);
  auto* probe = reinterpret_cast<SAngleProbe*>(probeBytes);
  probe->wMark[k] = 0;
  _RECOGRESULT& out = probe->result[k];
  if (k == 0) {
    if (!HasImage(info) || !cjkcore::DotDensityNN(64, 64, info->width, info->height, info->pImage, g->image)) {
      EmptyResult(&out);
      return 0;
    }
    cjkcore::ComputeRawFeatures(g->image, probe->raw);
    std::memcpy(g->raw, probe->raw, sizeof g->raw);
  } else {
    int16_t map[640];
    cjkcore::BuildTurnMap(k, map);
    // Reordering the stored features replaces turning and measuring the image again, so info's
    // pixels are not read for these turns.
    for (int i = 0; i < 640; ++i) g->raw[i] = probe->raw[map[i]];
  }
  cjkcore::TransformFeature(g->file.matrix, g->file.means, 7, g->raw, g->feat);
  g->bNoDetail = true;
  PreCluster(g.get());
  GetCandidate(g.get());
  std::memset(&out, 0, sizeof out);
  // The short list is copied as it is. Unlike PutResult, nothing is skipped and a code with
  // several templates can appear more than once.
  for (int32_t i = 0; i < g->nBest && i < 10; ++i) {
    out.wCodes[i] = g->file.codes[g->bestTmpl[i]];
    out.wDistances[i] = g->bestDist[i];
  }
  out.wCount = static_cast<uint16_t>(std::min(g->nBest, 10));
  out.dwReject = out.wCount == 0 || out.wDistances[0] > kReject ? 1 : 0;
  return 0;
}

// Fills small gaps in strokes, first along the rows and then along the columns. The second pass
// sees the pixels set by the first. An empty image is left alone.
void PreProcess(int32_t width, int32_t height, uint8_t* image) {
  if (image == nullptr || width <= 0 || height <= 0) return;
  const auto at = [&](int32_t x, int32_t y) -> uint8_t& { return image[static_cast<size_t>(y) * width + x]; };
  // Counts the ink pixels that follow without a break in one direction, not including the starting
  // pixel.
  const auto run = [&](int32_t x, int32_t y, int32_t dx, int32_t dy) {
    int32_t n = 0;
    for (x += dx, y += dy; x >= 0 && y >= 0 && x < width && y < height && at(x, y) != 0; x += dx, y += dy) ++n;
    return n;
  };
  for (int pass = 0; pass < 2; ++pass) {
    const bool rows = pass == 0;
    std::vector<std::pair<int32_t, int32_t>> filled;
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        if (at(x, y) != 0) continue;
        const int32_t before = rows ? run(x, y, -1, 0) : run(x, y, 0, -1);
        const int32_t after = rows ? run(x, y, 1, 0) : run(x, y, 0, 1);
        const int32_t shorter = std::min(before, after);
        const int32_t crossing = rows ? run(x, y, 0, -1) + run(x, y, 0, 1) : run(x, y, -1, 0) + run(x, y, 1, 0);
        // A blank pixel is filled when both sides have at least 3 ink pixels and the shorter side
        // is no less than the ink across it. Runs of 5 and 4 with 2 + 1 across give 4 >= 3, so it
        // is filled.
        if (shorter >= 3 && shorter >= crossing) filled.emplace_back(x, y);
      }
    // Filling waits until the pass is complete; a pixel set earlier would lengthen the runs seen
    // by its neighbours, and gaps would close in a chain.
    for (const auto& [x, y] : filled) at(x, y) = 1;
  }
}

// Appends whole classes with their full distances already computed, unlike the zeros that
// CloseCandidates sets. The end mark is written again after the last one. Templates already in the
// list are not looked for, so they can occur twice.
void AddDictSeq2Cand(SClassifier* g, const uint16_t* classes, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const int32_t cls = classes[i];
    if (cls < 0 || cls >= kClassEnd) continue;
    for (uint32_t t = g->file.classStarts[cls]; t < g->file.classStarts[cls + 1]; ++t) {
      if (static_cast<size_t>(g->nCand) + 1 >= g->candTmpl.size()) break;
      g->candTmpl[g->nCand] = static_cast<uint16_t>(t);
      g->candDist[g->nCand] = Distance(g, t);
      ++g->nCand;
    }
  }
  g->candTmpl[g->nCand] = kEnd;
}

void AddNum2Cand(SClassifier* g) {
  uint16_t digits[10];
  // Relies on the ten digit classes following one another from kNumStart.
  for (int32_t d = 0; d < 10; ++d) digits[d] = static_cast<uint16_t>(kNumStart + d);
  AddDictSeq2Cand(g, digits, 10);
}

// Adds one slice of the 64 features to each distance and thins out the list. The levels cover 0 to
// 7, 8 to 15, 16 to 31 and 32 to 63, so they have to run in ascending order on distances that
// start at 0. Returns the cut, or 10000 when nothing was dropped.
uint32_t LevelCluster(SClassifier* g, int32_t level) {
  static constexpr int32_t kPageIndexAry[5] = {0, 8, 16, 32, 64};
  static constexpr int32_t kGetCandCountInLevel[4] = {600, 300, 150, 20};
  if (level < 0 || level > 3) return 10000;
  for (int32_t i = 0; i < g->nCand; ++i) {
    const uint8_t* t = g->file.templates + static_cast<size_t>(g->candTmpl[i]) * 64;
    uint32_t sum = g->candDist[i];
    for (int32_t k = kPageIndexAry[level]; k < kPageIndexAry[level + 1]; ++k)
      sum += static_cast<uint32_t>(std::abs(static_cast<int32_t>(g->feat[k]) - g->file.dequantise[t[k]]));
    // Capped at 0xFFFF, because a sum that wrapped around would make a poor template look near.
    g->candDist[i] = static_cast<uint16_t>(std::min<uint32_t>(sum, 0xFFFF));
  }
  const int32_t keep = kGetCandCountInLevel[level];
  if (g->nCand <= keep) return 10000;
  std::vector<uint16_t> sorted(g->candDist.begin(), g->candDist.begin() + g->nCand);
  // Only the value at position keep is needed, so a full sort is avoided. It works on a copy,
  // since candDist must stay in step with candTmpl.
  std::nth_element(sorted.begin(), sorted.begin() + keep, sorted.end());
  const uint32_t cut = sorted[keep];
  int32_t kept = 0;
  for (int32_t i = 0; i < g->nCand; ++i)
    if (g->candDist[i] < cut) {
      g->candTmpl[kept] = g->candTmpl[i];
      g->candDist[kept] = g->candDist[i];
      ++kept;
    }
  g->nCand = kept;
  g->candTmpl[kept] = kEnd;
  return cut;
}

// Builds the short list from the distances already in candDist, without computing any. n is
// limited to the range 0 to kBestCount; 0 leaves the list empty. Returns the number of entries.
int32_t DSMatch(SClassifier* g, int32_t n) {
  const int32_t capacity = std::clamp(n, 0, kBestCount);
  g->nBest = 0;
  for (int32_t i = 0; i < g->nCand && capacity > 0; ++i)
    cjkcore::InsertShortList(g->bestTmpl, g->bestDist, &g->nBest, capacity, g->candTmpl[i], g->candDist[i]);
  g->bestTmpl[g->nBest] = kEnd;
  return g->nBest;
}

// Only the codes change places. The distances stay, so the list remains in ascending order if it
// was so before.
void SwapCandidate(_RECOGRESULT* result, int32_t a, int32_t b) {
  if (a < 0 || b < 0 || a >= 10 || b >= 10) return;
  std::swap(result->wCodes[a], result->wCodes[b]);
}

}  // namespace kanjirec

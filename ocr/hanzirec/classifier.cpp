// The classifier of the Chinese recognizer: the data set of the character
// record, features, the map search, the candidate sets by flags and box
// shape, template distances with the level penalties, the favoured classes,
// the best fifteen and the result record.

#include "ocr/hanzirec/classifier.h"

#include "ocr/cjkcore/cjk_features.h"
#include "ocr/cjkcore/cjk_match.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace hanzirec {

namespace {

// Closes the candidate and short lists, so it can never be used as a template number.
constexpr uint16_t kEnd = cjkcore::kListEnd;
constexpr int32_t kDeClass = 1030;  // 的 in the traditional set (AA BA)

// The shape bits combine: a small box may also be wide or tall. Code that tests them must
// therefore ask for small first.
bool Wide(const SClassifier* g) { return (g->wCharType & 0x100) != 0; }
bool Tall(const SClassifier* g) { return (g->wCharType & 0x200) != 0; }
bool Small(const SClassifier* g) { return (g->wCharType & 0x400) != 0; }

bool InFirst(const SCodeList& list, int32_t n, uint16_t code) {
  // A count beyond the list is cut to its size, so a caller can pass 1000 to mean the whole list.
  const int32_t end = std::min(n, list.Size());
  return std::find(list.codes.begin(), list.codes.begin() + end, code) != list.codes.begin() + end;
}

// The class's templates, as many as there is room for before the closing
// mark.
void AddClass(SClassifier* g, int32_t cls) {
  // ClassOfCode gives -1 for an unknown code, and such a code simply adds nothing.
  if (cls < 0 || cls >= g->layout->classEnd) return;
  const uint32_t first = g->file.classStarts[cls];
  // One place is held back for the closing mark: with 10 places and 7 candidates there is room for
  // 2 more.
  const size_t room = g->candTmpl.size() > static_cast<size_t>(g->nCand) + 1
                          ? g->candTmpl.size() - static_cast<size_t>(g->nCand) - 1 : 0;
  const size_t n = std::min<size_t>(g->file.classStarts[cls + 1] - first, room);
  uint16_t* to = g->candTmpl.data() + g->nCand;
  for (size_t k = 0; k < n; ++k) to[k] = static_cast<uint16_t>(first + k);
  g->nCand += static_cast<int32_t>(n);
}

void AddCode(SClassifier* g, uint16_t code) { AddClass(g, ClassOfCode(g->set, code)); }

void AddList(SClassifier* g, const SCodeList& list, int32_t count = -1) {
  // A negative count takes the whole list; otherwise only the first entries are used, so the order
  // of a list matters.
  const int32_t n = count < 0 ? list.Size() : std::min(count, list.Size());
  for (int32_t i = 0; i < n; ++i) AddCode(g, list.codes[i]);
}

// Filter for a box of ordinary shape. The classes lie in blocks in ascending order, so each test
// needs only the upper bound of its block. Half-width symbols depend on no flag of the record.
bool NormalAccepts(const SClassifier* g, int32_t c) {
  const SLayout& l = *g->layout;
  if (c < l.level2Start) return g->bCjk;
  if (c < l.additionalStart) return g->bCjk && g->bExtSet;
  if (c < l.fullStart) return g->bCjk && g->bExtSet2;
  const uint16_t code = ClassCode(g->set, c);
  if (c < l.engStart) return g->bCjk && g->lists->fullN.Has(code);
  // The thin letters i, j and l do not compete in an ordinary box.
  if (c < l.numStart) return g->bEng && code != 'i' && code != 'j' && code != 'l';
  if (c < l.halfStart) return g->bNum;
  return kHalfSymbolNlist.Has(code);
}

int32_t VerChinaCount(const SClassifier* g) { return !g->bExtSet ? 8 : g->Big5() ? 10 : 33; }

// Filter for a trial merge of blocks, stricter than NormalAccepts. Hanzi pass only in a wide or
// tall box and only from the front of the matching list; full-width symbols and additional classes
// never pass.
bool MergeTestAccepts(const SClassifier* g, int32_t c) {
  const SLayout& l = *g->layout;
  const uint16_t code = ClassCode(g->set, c);
  if (c < l.additionalStart) {
    if (!g->bCjk) return false;
    if (Wide(g)) return InFirst(g->lists->horChina, g->bExtSet ? 1000 : 5, code);
    if (Tall(g)) return InFirst(g->lists->verChina, VerChinaCount(g), code);
    return false;
  }
  if (c < l.engStart) return false;
  if (c < l.numStart) {
    if (!g->bEng) return false;
    // A very tall box has the tall bit too, so it must be asked about first.
    if (g->bVeryTall) return kEngThinList.Has(code);
    if (Tall(g)) return kEngVlist.Has(code);
    return !Small(g) && !Wide(g) && NormalAccepts(g, c);
  }
  if (c < l.halfStart) {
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

// Fills the candidates for odd-shaped boxes from fixed lists, without the map. Small is tested
// before wide and tall because it can occur with either. If none of the three bits is set nothing
// is added, and the result ends up empty and rejected.
void SetSpecailTypeCand(SClassifier* g) {
  const SSetLists& lists = *g->lists;
  if (Small(g)) {
    if (g->bCjk) {
      if (g->Big5()) {
        if (Wide(g)) AddList(g, lists.fullPH);
        else if (!Tall(g)) AddList(g, lists.fullP);
      } else if (!Wide(g) && !Tall(g)) {
        AddList(g, lists.fullP);
      }
    }
    AddList(g, Wide(g) ? kHalfSymbolPHlist : Tall(g) ? kHalfSymbolPVlist : kHalfSymbolPlist);
  } else if (Wide(g)) {
    if (g->bCjk) {
      AddList(g, lists.horChina, g->Big5() ? 5 : g->bExtSet ? 14 : 5);
      AddList(g, lists.fullH);
    }
    AddList(g, g->bVeryWide ? kHalfSymbolHThinlist : kHalfSymbolHlist);
  } else if (Tall(g)) {
    if (g->bCjk) {
      AddList(g, lists.verChina, VerChinaCount(g));
      AddList(g, lists.fullV);
    }
    if (g->bEng) AddList(g, g->bVeryTall ? kEngThinList : kEngVlist);
    if (g->bNum) {
      // In a very tall box 1 is the only digit that competes.
      if (g->bVeryTall) AddCode(g, '1');
      else
        for (uint16_t d = '0'; d <= '9'; ++d) AddCode(g, d);
    }
    AddList(g, g->bVeryTall ? kHalfSymbolVThinlist : kHalfSymbolVlist);
  }
}

// The place for the mark is the one AddClass holds back. The distances are cleared only up to the
// count, because entries beyond it are not read.
void CloseCandidates(SClassifier* g) {
  g->candTmpl[g->nCand] = kEnd;
  std::fill(g->candDist.begin(), g->candDist.begin() + g->nCand, 0);
}

// The four nearest map nodes, ascending.
struct SNodes {
  uint32_t cost[4] = {};
  int16_t index[4] = {};
  int32_t held = 0;
};

// Keeps a sorted list of at most four while walking the nodes. A node as far as the fourth is
// dropped, and among equal costs the lower node number stays in front.
void SelectClass(const SClassifier* g, SNodes* out) {
  out->held = 0;
  for (int32_t n = 0; n < cjkcore::kMapNodes; ++n) {
    const int16_t* v = g->file.nodes + static_cast<size_t>(n) * 64;
    // Until four are held the bound is the largest value, so the first nodes are let in whatever
    // their cost.
    const uint32_t bound = out->held == 4 ? out->cost[3] : UINT32_MAX;
    const uint32_t sum = cjkcore::L1Distance64(g->feat, v);
    if (sum >= bound) continue;
    // With a full list the search starts on the last place, so the farthest node is overwritten.
    int32_t at = std::min(out->held, 3);
    while (at > 0 && out->cost[at - 1] > sum) {
      out->cost[at] = out->cost[at - 1];
      out->index[at] = out->index[at - 1];
      --at;
    }
    out->cost[at] = sum;
    out->index[at] = static_cast<int16_t>(n);
    out->held = std::min(out->held + 1, 4);
  }
}

void PreCluster(SClassifier* g) {
  g->nCand = 0;
  // Shaped boxes skip the map. The node number -1 tells Recognize that there is no node cost to
  // report.
  if ((g->wCharType & 0x0F00) != 0) {
    g->nBestNode = g->nSecondNode = -1;
    SetSpecailTypeCand(g);
    CloseCandidates(g);
    return;
  }
  SNodes nearest;
  SelectClass(g, &nearest);
  g->nBestNode = nearest.index[0];
  g->nSecondNode = nearest.held > 1 ? nearest.index[1] : -1;
  g->bestNodeCost = nearest.cost[0];
  // The best node's classes, or those of the four best when the second is
  // nearly as near.
  int32_t nodes = 1;
  // A second cost of 0 would be a division by zero, and then only the best node is used.
  if (nearest.held > 1 && nearest.cost[1] != 0) {
    // Costs of 950 and 1000 give 256 - 243 = 13, so all held nodes are searched; 900 and 1000 give
    // 256 - 230 = 26, so one is enough.
    const uint64_t ratio = 256u - static_cast<uint64_t>(nearest.cost[0]) * 256u / nearest.cost[1];
    if (ratio < 20) nodes = nearest.held;
  }
  // Flags merge the nodes: a class listed by several of them is added once, which the room
  // reserved in ReadDataBase counts on. They also bring the classes into ascending order.
  std::vector<uint8_t> take(static_cast<size_t>(g->layout->classEnd), 0);
  for (int32_t i = 0; i < nodes; ++i)
    for (uint32_t m = g->file.nodeStarts[nearest.index[i]]; m < g->file.nodeStarts[nearest.index[i] + 1]; ++m)
      take[g->file.members[m]] = 1;
  const int32_t end = g->layout->classEnd;
  for (int32_t c = 0; c < end; ++c) {
    if (c % 8 == 0 && c + 8 <= end) {
      // Most classes are not taken: eight at once.
      uint64_t eight = 0;
      std::memcpy(&eight, take.data() + c, sizeof eight);
      if (eight == 0) {
        // Together with the step of the loop this moves on by eight.
        c += 7;
        continue;
      }
    }
    if (take[c] != 0 && (g->bMergeTest ? MergeTestAccepts(g, c) : NormalAccepts(g, c))) AddClass(g, c);
  }
  CloseCandidates(g);
}

uint16_t Distance(const SClassifier* g, uint32_t t) {
  return cjkcore::STemplates::Of(g->file).Distance(g->feat, t);
}

// Adds a template whose distance is already known and moves the closing mark behind it. A full
// array drops the template, and a distance above 0xFFFF is held at 0xFFFF.
void Append(SClassifier* g, uint32_t t, uint32_t distance) {
  if (static_cast<size_t>(g->nCand) + 1 >= g->candTmpl.size()) return;
  g->candTmpl[g->nCand] = static_cast<uint16_t>(t);
  g->candDist[g->nCand] = static_cast<uint16_t>(std::min<uint32_t>(distance, 0xFFFF));
  ++g->nCand;
  g->candTmpl[g->nCand] = kEnd;
}

// Turns the candidates into the short list of the nearest templates. Level-2 hanzi and additional
// classes carry a penalty, given as ranges of template numbers.
void GetCandidate(SClassifier* g) {
  const SLayout& l = *g->layout;
  const uint32_t level2 = g->file.classStarts[l.level2Start], additional = g->file.classStarts[l.additionalStart],
                 full = g->file.classStarts[l.fullStart];
  // The candidates go into the short list as their distances are found;
  // those appended below follow them.
  const cjkcore::SPenalty penalties[] = {{level2, additional, kLevel2Penalty},
                                         {additional, full, static_cast<uint32_t>(l.additionalPenalty)}};
  g->nBest = 0;
  // Append raises the count below, so the number of templates matched in bulk has to be noted
  // first.
  const int32_t listed = g->nCand;
  cjkcore::STemplates::Of(g->file).DistancesIntoShortList(g->feat, g->candTmpl.data(), static_cast<size_t>(listed),
                                                          penalties, 2, g->candDist.data(),
                                                          {g->bestTmpl, g->bestDist, &g->nBest, kBestCount});
  if (!g->bNoDetail) {
    // AddDictSeq2Cand: the traditional 的 is always matched in an ordinary
    // hanzi box.
    if (g->Big5() && (g->wCharType & 0x0F00) == 0 && g->bCjk && !g->bMergeTest)
      for (uint32_t t = g->file.classStarts[kDeClass]; t < g->file.classStarts[kDeClass + 1]; ++t)
        Append(g, t, Distance(g, t));
    // AddFavor2Cand: the favoured classes' templates at 95 %.
    for (int32_t f = 0; f < g->nFavour; ++f)
      for (uint32_t t = g->file.classStarts[g->favourClass[f]]; t < g->file.classStarts[g->favourClass[f] + 1]; ++t)
        Append(g, t, static_cast<uint32_t>(Distance(g, t)) * 95 / 100);
  }
  // Only the appended templates still have to enter the short list. Some of them may be in it
  // already from the bulk match; PutResult later drops the repeated code.
  for (int32_t i = listed; i < g->nCand; ++i)
    cjkcore::InsertShortList(g->bestTmpl, g->bestDist, &g->nBest, kBestCount, g->candTmpl[i], g->candDist[i]);
  // The mark goes behind the last entry, so the array needs one place more than kBestCount.
  g->bestTmpl[g->nBest] = kEnd;
}

void EmptyResult(_RECOGRESULT* result) {
  std::memset(result, 0, sizeof *result);
  result->wDistances[0] = 0xFFFF;
  result->dwReject = 1;
}

// Turns templates into characters. A class has several templates, so up to fifteen entries shrink
// to at most ten different codes.
void PutResult(SClassifier* g, _RECOGRESULT* result) {
  int32_t count = 0;
  for (int32_t i = 0; i < g->nBest && count < 10; ++i) {
    const uint16_t code = g->file.codes[g->bestTmpl[i]];
    // The first entry of a code stays, so a favoured template at 95 % counts if it stands ahead of
    // its plain copy.
    if (std::find(result->wCodes, result->wCodes + count, code) != result->wCodes + count) continue;
    result->wCodes[count] = code;
    result->wSecond[count] = 0;
    result->wDistances[count] = g->bestDist[i];
    ++count;
  }
  if (count == 0) {
    // Nothing competed: no candidate, rejected.
    EmptyResult(result);
    return;
  }
  result->wCount = static_cast<uint16_t>(count);
  if (!g->bNoDetail) DetailMatch(g, result);
  CheckSplit(g, result);
  // Set last, so that it judges the first distance as DetailMatch and CheckSplit leave it.
  result->dwReject = result->wDistances[0] > kReject ? 1 : 0;
}

bool g_saidBoth = false;

}  // namespace

// ReadDataBase: the data set and flags of the character record and the
// mapped file; -1 for a record that asks for both sets at once, -2 when the
// set's file is missing.
int32_t ReadDataBase(SClassifier* g, const CharInfo* info) {
  g->pInfo = info;
  // A record that asks for no hanzi is read with data-set word 16, whatever its own word says.
  const uint16_t word = (info->wFlag & 0x30) != 0 ? info->wSubset : 16;
  if ((info->wFlag & 0x30) == 0x30 || (word & 0x30) == 0x30) {
    // The two sets are separate files; no file holds both.
    if (!g_saidBoth)
      std::fprintf(stderr, "hanzirec: a character record asks for the simplified and the traditional set at once "
                           "(flag word 0x%04X, data-set word 0x%04X): rejected\n", info->wFlag, word);
    g_saidBoth = true;
    return -1;
  }
  g->set = SetOfWord(word);
  g->layout = &Layout(g->set);
  g->lists = &Lists(g->set);
  g->bCjk = (info->wFlag & 0x30) != 0;
  g->bEng = (info->wFlag & 0x40) != 0;
  g->bNum = (info->wFlag & 0x80) != 0;
  g->bExtSet = info->wExtSet != 0;
  g->bExtSet2 = info->wHanja != 0;
  g->bMergeTest = info->wMergeTest != 0;
  g->wCharType = info->wCharType;
  // Both bits are needed: 0x800 alone makes a box neither very wide nor very tall.
  g->bVeryWide = (info->wCharType & 0x900) == 0x900;
  g->bVeryTall = (info->wCharType & 0xA00) == 0xA00;
  const cjkcore::STemplateFile* file = Templates(g->set);
  if (file == nullptr) return -2;
  g->file = *file;
  const uint32_t widest = WidestClass(g->set);
  // Room for every template once, the favoured classes' and 的's again and
  // the closing mark; only the entries below the count are ever read.
  try {
    // The extra share is the widest class once for each favoured class and once more for the class
    // that GetCandidate always appends. The arrays only grow, so a later call with the smaller set
    // keeps the larger ones.
    const size_t capacity = static_cast<size_t>(g->layout->templates) + (kMaxFavoured + 1) * static_cast<size_t>(widest) + 1;
    if (g->candTmpl.size() < capacity) {
      g->candTmpl.assign(capacity, kEnd);
      g->candDist.assign(capacity, 0);
    }
  } catch (const std::bad_alloc&) {
    return -1;
  }
  g->nCand = 0;
  g->candTmpl[0] = kEnd;
  return 0;
}

namespace {

bool HasImage(const CharInfo* info) { return info->pImage != nullptr && info->width > 0 && info->height > 0; }

}  // namespace

// Each step reads what the one before it wrote: the 64 by 64 image, the raw features, then the 64
// features that are matched. The matrix and means come from the mapped file, so ReadDataBase must
// have succeeded.
bool ComputeFeatures(SClassifier* g) {
  if (!cjkcore::DotDensityNN(64, 64, g->pInfo->width, g->pInfo->height, g->pInfo->pImage, g->image)) return false;
  cjkcore::ComputeRawFeatures(g->image, g->raw);
  cjkcore::TransformFeature(g->file.matrix, g->file.means, 7, g->raw, g->feat);
  return true;
}

namespace {

// Reads byte pairs, lead byte first, up to a zero byte or the end of the row: A4 40 is code
// 0x40A4, Big5 class 0. Only level-1 hanzi are kept, and a null row means no favoured classes.
void SetFavoured(SClassifier* g, const uint8_t* row) {
  g->nFavour = 0;
  if (row == nullptr) return;
  for (int32_t i = 0; i + 1 < kPhraseRowBytes && row[i] != 0 && g->nFavour < kMaxFavoured; i += 2) {
    const int32_t cls = HanziClass(g->set, static_cast<uint16_t>(row[i + 1] << 8 | row[i]));
    if (cls >= 0 && cls < g->layout->level2Start) g->favourClass[g->nFavour++] = static_cast<uint16_t>(cls);
  }
}

// The working record, kept from one recognition to the next (one thread
// calls the library): its candidate arrays keep their room, every other
// field starts afresh.
SClassifier* TakeClassifier() {
  static std::unique_ptr<SClassifier> kept;
  try {
    if (!kept) {
      kept = std::make_unique<SClassifier>();
      return kept.get();
    }
    // The arrays are moved out before the reset and back after it; otherwise each recognition
    // would allocate them again.
    std::vector<uint16_t> tmpl = std::move(kept->candTmpl), dist = std::move(kept->candDist);
    *kept = SClassifier{};
    kept->candTmpl = std::move(tmpl);
    kept->candDist = std::move(dist);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return kept.get();
}

// The order is fixed: the data set gives the layout for the favoured classes, the features give
// the map nodes, and the nodes give the candidates that are matched. A missing file returns -2 and
// leaves the result untouched, while -1 from ReadDataBase also empties it.
int16_t Recognize(CharInfo* info, _RECOGRESULT* result, const uint8_t* phraseRow, bool resetCost) {
  if (info == nullptr || result == nullptr) return -1;
  SClassifier* g = TakeClassifier();
  if (g == nullptr) return -1;
  if (const int32_t status = ReadDataBase(g, info); status != 0) {
    if (status == -1) EmptyResult(result);
    return static_cast<int16_t>(status);
  }
  result->wCount = 0;
  result->wCodes[0] = 0;
  result->wDistances[0] = 0;
  // Set before anything can end early, so a box without an image or with a special shape reports
  // the largest cost instead of that of the previous character.
  if (resetCost) PCost[0] = UINT32_MAX;
  if (!HasImage(info) || !ComputeFeatures(g)) {
    // A record without a usable image is not an error: the call returns 0 with an empty, rejected
    // result.
    EmptyResult(result);
    return 0;
  }
  SetFavoured(g, phraseRow);
  PreCluster(g);
  if (resetCost && g->nBestNode >= 0) PCost[0] = g->bestNodeCost;
  GetCandidate(g);
  PutResult(g, result);
  return 0;
}

}  // namespace

// Puts a code at a given place of the result. Only codes move when it is already listed further
// down, so the distances stay in their order; a code at or before the place is left alone.
void InsertCand(_RECOGRESULT* result, uint16_t code, int32_t place) {
  const int32_t count = std::min<int32_t>(result->wCount, 10);
  if (place < 0 || place >= 10) return;
  for (int32_t i = 0; i < count; ++i) {
    if (result->wCodes[i] != code) continue;
    if (i > place) std::swap(result->wCodes[i], result->wCodes[place]);
    return;
  }
  // A place beyond the count is pulled back so that no gap arises. With ten codes the last one
  // falls out.
  place = std::min(place, count);
  for (int32_t j = std::min(count, 9); j > place; --j) {
    result->wCodes[j] = result->wCodes[j - 1];
    result->wSecond[j] = result->wSecond[j - 1];
    result->wDistances[j] = result->wDistances[j - 1];
  }
  // The new code takes over the distance that stood at its place: inserting at place 1 of 100,
  // 200, 300 gives 100, 200, 200, 300.
  result->wCodes[place] = code;
  result->wCount = static_cast<uint16_t>(std::min(count + 1, 10));
}

int16_t RecogChar(CharInfo* info, _RECOGRESULT* result, const uint8_t* phraseRow) {
  return Recognize(info, result, phraseRow, true);
}

// Leaves PCost[0] as it was, so the cost from the last RecogChar call is still there afterwards.
int16_t RecogCharL(CharInfo* info, _RECOGRESULT* result, const uint8_t* phraseRow) {
  return Recognize(info, result, phraseRow, false);
}

// Matches the image against the listed codes only, without map search or class filter. The list
// ends with a zero; unknown codes are skipped, and a null or empty list gives a rejected result.
int16_t RecogSpecifyCharSet(CharInfo* info, _RECOGRESULT* result, const uint16_t* codes) {
  if (info == nullptr || result == nullptr) return -1;
  result->wCount = 0;
  result->wCodes[0] = 0;
  SClassifier* g = TakeClassifier();
  if (g == nullptr) return -1;
  if (const int32_t status = ReadDataBase(g, info); status != 0) {
    if (status == -1) EmptyResult(result);
    return static_cast<int16_t>(status);
  }
  // Keeps GetCandidate from appending classes that are not in the list, and PutResult from calling
  // DetailMatch.
  g->bNoDetail = true;
  if (!HasImage(info) || !ComputeFeatures(g)) {
    EmptyResult(result);
    return 0;
  }
  g->nCand = 0;
  for (const uint16_t* c = codes; c != nullptr && *c != 0; ++c) AddCode(g, *c);
  CloseCandidates(g);
  GetCandidate(g);
  PutResult(g, result);
  return 0;
}

void Smooth(int32_t width, int32_t height, uint8_t* image) {
  if (image == nullptr || width <= 0 || height <= 0) return;
  // The tests read a copy, so a pixel changed here does not influence its neighbours later in the
  // pass.
  const std::vector<uint8_t> in(image, image + static_cast<size_t>(width) * height);
  const auto at = [&](int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < width && y < height && in[static_cast<size_t>(y) * width + x] != 0;
  };
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      uint8_t& p = image[static_cast<size_t>(y) * width + x];
      if (!at(x, y)) {
        // Paper between two inked pixels, left and right or above and below, is filled. Ink with
        // no inked pixel among its eight neighbours is removed, and everything outside the image
        // counts as paper.
        if ((at(x - 1, y) && at(x + 1, y)) || (at(x, y - 1) && at(x, y + 1))) p = 1;
      } else {
        const bool leftSide = at(x - 1, y - 1) || at(x - 1, y + 1) || at(x - 1, y);
        const bool rightSide = at(x + 1, y - 1) || at(x + 1, y + 1) || at(x + 1, y);
        const bool up = at(x, y - 1), down = at(x, y + 1);
        if (!leftSide && !rightSide && !up && !down) p = 0;
      }
    }
}

// The same measure as in PreCluster: 950 and 1000 give 13, equal costs give 0, and a first cost of
// 0 gives 256. The product is formed in 64 bits because 256 times a large cost would overflow 32.
int32_t Cost2Conf(uint32_t first, uint32_t second) {
  if (second == 0) return 0;
  return 256 - static_cast<int32_t>(static_cast<uint64_t>(first) * 256 / second);
}

// Appends the digit templates with their distances but leaves the short list alone; DSMatch has to
// run afterwards for them to count.
void AddNum2Cand(SClassifier* g) {
  const int32_t digits = g->layout->numStart;
  for (int32_t cls = digits; cls < digits + 10; ++cls)
    for (uint32_t t = g->file.classStarts[cls]; t < g->file.classStarts[cls + 1]; ++t) Append(g, t, Distance(g, t));
}

// Rebuilds the short list from the stored distances without matching again. It needs the distances
// from GetCandidate or Append, since CloseCandidates sets them to 0. The wanted number is held
// between 0 and kBestCount, and 0 leaves just the closing mark.
int32_t DSMatch(SClassifier* g, int32_t n) {
  const int32_t keep = std::clamp(n, 0, kBestCount);
  g->nBest = 0;
  for (int32_t i = 0; i < g->nCand && keep > 0; ++i)
    cjkcore::InsertShortList(g->bestTmpl, g->bestDist, &g->nBest, keep, g->candTmpl[i], g->candDist[i]);
  g->bestTmpl[g->nBest] = kEnd;
  return g->nBest;
}

}  // namespace hanzirec

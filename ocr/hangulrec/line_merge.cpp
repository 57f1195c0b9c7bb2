// Grouping the blocks of a Korean line before recognition (two estimates,
// the cheaper grouping of each disagreeing stretch wins) and re-solving
// doubtful entries after it over a small window of blocks.

#include "ocr/hangulrec/line.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace hangulrec {


// The high bits give the class: 0x100 two-byte, 0x200 letter, 0x400 digit, 0x800 other. The low
// bit marks round or stroke-like shapes that are easily confused, such as o, l, 0, 1 and the
// parentheses. Tests by mask ignore it: 0x201 & 0xE00 is still 0x200.
int32_t GetType(uint16_t c) {
  if (c == 0) return 0;
  if (c >= 256) return 0x100;
  if (isEng(c)) return c == 'O' || c == 'Q' || c == 'i' || c == 'l' || c == 'o' ? 0x201 : 0x200;
  if (c >= '0' && c <= '9') return c == '0' || c == '1' ? 0x401 : 0x400;
  return c == 0x28 || c == 0x29 ? 0x801 : 0x800;
}

// The table must be sorted by the byte-swapped code, since the binary search compares in that
// form.
bool IsSplitChar(uint16_t code) {
  return std::binary_search(std::begin(SimSplitCheckExcludeCode), std::end(SimSplitCheckExcludeCode), Swap(code));
}

// Solves blocks from to to, both included, and returns the cost, or -1 on failure with out left
// alone.
int64_t BestPath(ParamStruct* p, int32_t size, int16_t from, int16_t to, std::vector<int16_t>* out) {
  std::vector<int16_t> path;
  try {
    path.assign(static_cast<size_t>(to - from + 1), 0);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  CKoreanPath policy(p);
  int16_t length = 0;
  const int64_t cost = cjkcore::ReCalBestPath(p->PathLine(), policy, size, path.data(), length, from, to, 0);
  if (cost < 0) return -1;
  // The solver writes the last run first, so the filled part is copied backwards. With room for 5
  // and a length of 3, two unused places are skipped and path[2], path[1], path[0] follow.
  out->assign(path.rbegin() + (path.size() - length), path.rend());
  return cost;
}

namespace {

// The first block of each path slot, and the path's slots.
struct SWalk {
  std::vector<int16_t> slots;
  int32_t Start(const ParamStruct* p, size_t i) const { return FirstBlock(p, slots[i]); }
};

// Weights each cost by the run's number of blocks, so groupings of the same blocks compare fairly:
// one run of three at 500 makes 1500, three single blocks at 400 make 1200. Slots are read on
// demand and marked, so one that both groupings use is read once, at the size of whichever came
// first.
int64_t Score(ParamStruct* p, const SWalk& w, size_t from, size_t to, int32_t size) {
  int64_t sum = 0;
  for (size_t i = from; i < to; ++i) {
    const int16_t slot = w.slots[i];
    if (p->pState[slot] < 2) {
      RecogBlock(p, &p->pRecog[slot], size, 0, 1, slot >= p->n ? 1 : 0);
      p->pState[slot] = 2;
    }
    sum += static_cast<int64_t>(Level(p, slot) + 1) * p->pRecog[slot].lCost;
  }
  return sum;
}

// The grouping's rule for a tall stroke: one nearly as high as the line
// whose previous block sits higher than its bottom (the vowel of 이, 자, 개)
// joins that block. The shared grouping lacks it; it is applied to the runs
// the grouping made: the stroke moves to the end of the run before it.
int16_t JoinTallStrokes(ParamStruct* p, float width, float height, uint16_t* states, int16_t* path, int16_t length) {
  // The widest a joined run may be, one and a half character sizes: 41.7 is cut to 41 and gives
  // 61.
  const int32_t n = p->n;
  const double span = std::floor(std::trunc(std::max(width, height)) * 3 / 2);
  std::vector<int16_t> out;
  out.reserve(length + 1);
  const auto write = [&](int32_t first, int32_t count) {
    const int16_t slot = static_cast<int16_t>((count - 1) * n + first);
    // A run formed here for the first time has no box yet; it gets the box around its blocks and
    // state 1.
    if (states[slot] == 0) {
      pixeltools::_MYRECT box = p->pRecog[first].rect;
      for (int32_t b = first + 1; b < first + count; ++b) box = Union(box, p->pRecog[b].rect);
      box.wRectExtra = p->pRecog[first].rect.wRectExtra;
      p->pRecog[slot].rect = box;
      states[slot] = 1;
    }
    out.push_back(slot);
  };
  int32_t first = FirstBlock(p, path[0]), count = Level(p, path[0]) + 1;
  for (int32_t r = 1; r < length; ++r) {
    int32_t s = FirstBlock(p, path[r]), k = Level(p, path[r]) + 1;
    const pixeltools::_MYRECT& stroke = p->pRecog[s].rect;
    const int32_t h = p->sizes[s].cy;
    // All conditions must hold: a very tall block of at least 0.8 of the line height, room below
    // the limit of six blocks, a previous block whose bottom is higher by 15 percent of the
    // stroke, and a joined width under span. Block s - 1 is the last one of the run being
    // extended.
    if ((p->shapes[s] & cjkcore::kShapeVeryTall) != 0 && 10 * h >= 8 * height && count < 6 &&
        p->pRecog[s - 1].rect.bottom >= stroke.bottom + 15 * h / 100 &&
        stroke.right - p->pRecog[first].rect.left < span) {
      ++count;
      // The stroke leaves the front of its own run: runs 3-4 and 5-6 with a stroke at 5 become 3-5
      // and 6.
      ++s, --k;
    }
    // The run was the stroke alone and is used up; the extended run stays open and may take
    // another stroke.
    if (k == 0) continue;
    write(first, count);
    first = s, count = k;
  }
  write(first, count);
  // Fits in place, because each run read produces at most one run written.
  std::copy(out.begin(), out.end(), path);
  return static_cast<int16_t>(out.size());
}

}  // namespace

// Returns 0 only when memory runs out, otherwise 1 with nPath, pPath and fCharSize set. The two
// groupings are compared stretch by stretch, but the winner's whole path is used; stretches are
// not mixed.
int32_t MergeLineBlock(ParamStruct* p) {
  const cjkcore::SPathLine line = p->PathLine();
  int16_t lengthA = cjkcore::SimpleMerge(line, p->sfWidth.cx, p->sfHeight.cx, p->sfGap.cx, p->pState, p->pPath);
  lengthA = JoinTallStrokes(p, p->sfWidth.cx, p->sfHeight.cx, p->pState, p->pPath, lengthA);
  const float sizeA = std::max(p->sfWidth.cx, p->sfHeight.cx);
  p->nPath = lengthA;
  p->fCharSize = sizeA;
  // Without a second gap or width estimate there is nothing to compare, and the first grouping
  // stands.
  if (p->sfGap.cy == 0 || p->sfWidth.cy == 0) {
    Trace("merge: one estimate, %d entries, size %.1f", lengthA, sizeA);
    return 1;
  }
  std::vector<uint16_t> statesB;
  SWalk a, b;
  try {
    // The second grouping gets its own states so that it starts from a clean slate; its slots are
    // then marked in pState, where Score looks.
    statesB.assign(static_cast<size_t>(6) * p->n, 0);
    a.slots.assign(p->pPath, p->pPath + lengthA);
    b.slots.assign(p->n, 0);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  const float h2 = p->sfHeight.cy != 0 ? p->sfHeight.cy : p->sfHeight.cx;
  const float sizeB = std::max(p->sfWidth.cy, h2);
  int16_t lengthB = cjkcore::SimpleMerge(line, p->sfWidth.cy, h2, p->sfGap.cy, statesB.data(), b.slots.data());
  lengthB = JoinTallStrokes(p, p->sfWidth.cy, h2, statesB.data(), b.slots.data(), lengthB);
  b.slots.resize(lengthB);
  for (int16_t slot : b.slots)
    if (p->pState[slot] == 0) p->pState[slot] = 1;
  int32_t winsA = 0, winsB = 0;
  size_t ia = 0, ib = 0;
  // Stops early once one side leads by two stretches.
  while (ia < a.slots.size() && ib < b.slots.size() && std::abs(winsA - winsB) < 2) {
    if (a.slots[ia] == b.slots[ib]) {
      ++ia, ++ib;
      continue;
    }
    size_t ea = ia + 1, eb = ib + 1;
    // Moves whichever walk is behind until both start a run at the same block. With starts 0, 2, 5
    // against 0, 3, 5 the stretch covers blocks 0 to 4.
    while (ea < a.slots.size() && eb < b.slots.size() && a.Start(p, ea) != b.Start(p, eb)) {
      if (a.Start(p, ea) < b.Start(p, eb)) ++ea;
      else ++eb;
    }
    // If either walk ends first, both stretches reach to the end of the line, so the scores still
    // cover the same blocks.
    if (ea >= a.slots.size() || eb >= b.slots.size()) ea = a.slots.size(), eb = b.slots.size();
    const int64_t scoreA = Score(p, a, ia, ea, static_cast<int32_t>(sizeA));
    const int64_t scoreB = Score(p, b, ib, eb, static_cast<int32_t>(sizeB));
    // A tie in a stretch counts for the second estimate, but a tie in stretches won keeps the
    // first.
    if (scoreB <= scoreA) ++winsB;
    else ++winsA;
    ia = ea, ib = eb;
  }
  if (winsB > winsA) {
    std::copy(b.slots.begin(), b.slots.end(), p->pPath);
    p->nPath = lengthB;
    p->fCharSize = sizeB;
  }
  Trace("merge: two estimates, stretches won %d (size %.1f) and %d (size %.1f); %d entries", winsA, sizeA, winsB,
        sizeB, p->nPath);
  return 1;
}

namespace {

bool IsLetterDigitSymbol(int32_t t) { return (t & 0xE00) != 0; }
// Gives 0 beyond either end of the line, the same as for an entry without a character.
int32_t TypeAt(const ParamStruct* p, int32_t e) {
  return e < 0 || e >= p->nOut ? 0 : GetType(FirstCode(p->pRecog[p->pOut[e]]));
}

constexpr uint16_t kNoSplitWide[4] = {0xA3EC, 0xE9EC, 0xFDE3, 0xEFCD};  // 二 一 心 工

// Re-solves blocks from..to in place of entries i..j; true when replaced.
bool Resolve(ParamStruct* p, int32_t size, int32_t from, int32_t to, int32_t i, int32_t j, size_t expected, int16_t keep,
             bool needMore) {
  std::vector<int16_t> runs;
  if (BestPath(p, size, static_cast<int16_t>(from), static_cast<int16_t>(to), &runs) < 0) return false;
  // With needMore only a real split is accepted. Otherwise a result with the expected number of
  // runs that still contains keep counts as unchanged, and the entries stay.
  if (needMore ? runs.size() <= 1
               : runs.size() == expected && std::find(runs.begin(), runs.end(), keep) != runs.end())
    return false;
  for (int16_t slot : runs) p->pState[slot] = std::max<uint16_t>(p->pState[slot], 2);
  ReplaceEntries(p, i, j, runs.data(), static_cast<int32_t>(runs.size()));
  return true;
}

}  // namespace

// Picks a treatment for each entry: 0 keeps it, 1 solves its own blocks again, 2 solves them
// together with both neighbours. Replacements change nOut and pOut during the loop, so the entries
// are looked up afresh on each pass.
void PostProcess(ParamStruct* p) {
  const int32_t n = p->n;
  if (p->sfWidth.cy > p->fCharSize) p->fCharSize = p->sfWidth.cy;
  for (int32_t i = 0; i < p->nOut; ++i) {
    const int16_t slot = p->pOut[i];
    const RECT_RECOG_RESULT& r = p->pRecog[slot];
    const int32_t k = Level(p, slot), s = FirstBlock(p, slot);
    const uint16_t c = FirstCode(r);
    const uint16_t d = r.result.wCount > 0 ? r.result.wDistances[0] : 0xFFFF;
    const int32_t w = BoxW(r.rect), h = BoxH(r.rect);
    const int32_t t = GetType(c), tp = TypeAt(p, i - 1), tpp = TypeAt(p, i - 2), tn = TypeAt(p, i + 1);
    const bool ksc = IsKsc(c) && c != kLeftSingleQuote && c != kRightSingleQuote;
    int32_t mode = 0;
    if (d < kGoodDistance && k == 0) {
      if (!ksc) {
        // A narrow letter, digit or symbol before a two-byte character, with another one or
        // nothing before it, may be a detached part of a syllable.
        if (c != 0x2F && IsLetterDigitSymbol(t) && 10 * w < 8 * h && (tp == 0 || tp == 0x100) && tn == 0x100) mode = 2;
      } else if (2 * h > 3 * w) {
        mode = 2;
      }
    } else if (d < kGoodDistance) {
      // The gap after the run's first block is wide for the run: at width 40 anything over 5
      // counts. Characters in the split table are exempt.
      if (p->gaps[s] > w / 8 && !IsSplitChar(c)) {
        mode = 1;
      } else if (t != 0x100) {
        if (c != 0x2F && IsLetterDigitSymbol(t) &&
            ((tp == 0x100 && (tn == 0x100 || tn == 0)) || (tn == 0x100 && (tp == 0x100 || tp == 0))))
          mode = 2;
      } else if (IsLetterDigitSymbol(tp) && (IsLetterDigitSymbol(tn) || tn == 0)) {
        mode = 1;
      } else if (10 * w > 14 * h && 10 * w > 12 * p->fCharSize &&
                 std::find(std::begin(kNoSplitWide), std::end(kNoSplitWide), c) == std::end(kNoSplitWide)) {
        mode = 1;
      }
    } else if (r.lCost >= kGoodDistance) {
      mode = k == 0 ? 2 : 1;
    }
    if (mode == 0) continue;
    int32_t size = static_cast<int32_t>(p->fCharSize);
    if (p->nColonRefSize > 0 && p->nColonPos >= 0 && s < p->nColonPos) size = std::max<int32_t>(size, p->nColonRefSize);
    if (mode == 1) {
      const bool split = Resolve(p, size, s, s + k, i, i, 1, slot, false);
      Trace("post-process: entry %d mode 1%s", i, split ? ", split" : "");
      // The split produced a letter, digit or symbol after a two-byte run of several blocks, with
      // the line start or another such sign before that. The earlier run is then tried too, and
      // replaced only if it falls into more than one piece.
      if (split && i > 0 && IsLetterDigitSymbol(TypeAt(p, i)) && (IsLetterDigitSymbol(tpp) || tpp == 0) &&
          tp == 0x100 && Level(p, p->pOut[i - 1]) > 0) {
        const int16_t before = p->pOut[i - 1];
        Resolve(p, size, FirstBlock(p, before), FirstBlock(p, before) + Level(p, before), i - 1, i - 1, 0, before, true);
      }
    } else {
      const int32_t first = std::max(i - 1, 0), last = std::min(i + 1, p->nOut - 1);
      const int32_t from = i > 0 ? FirstBlock(p, p->pOut[i - 1]) : 0;
      const int32_t to = i + 1 < p->nOut ? FirstBlock(p, p->pOut[i + 1]) + Level(p, p->pOut[i + 1]) : n - 1;
      // The number of entries the window holds now: one for a lone entry, two at either end of the
      // line, three elsewhere.
      const size_t expected = p->nOut == 1 ? 1 : (i == 0 || i == p->nOut - 1 ? 2 : 3);
      const bool changed = Resolve(p, size, from, to, first, last, expected, slot, false);
      Trace("post-process: entry %d mode 2%s", i, changed ? ", re-merged" : "");
    }
  }
}

}  // namespace hangulrec

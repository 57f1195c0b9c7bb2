// Latin-line detection: components, speck removal, merging across the line
// and the column-run classification of each block.

#include "ocr/latindetect/latindetect.h"

#include "ocr/poolfaults/pool_faults.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
// Decides from a line image's ink whether it is Latin, CJK or undecided. EngDetect drives it: the
// bitmap becomes a cropped byte image, runs of equal pixels are joined row by row into component
// boxes, specks are erased and overlapping boxes merged, then each remaining block is judged by
// its ink runs per column. Image, ink list and background list are malloc-owned globals that the
// steps hand on, so the order matters: block coordinates index the working image, and hole
// coordinates are relative to the block being judged. One labelling routine serves both ink and
// enclosed background.
uint8_t* pImageBits_ENGDET = nullptr;
int16_t ImageWidth_ENGDET = 0;
int16_t ImageHeight_ENGDET = 0;
_ENGDET_BLOCK* pImgBlockHead_ENGDET = nullptr;
_ENGDET_BLOCK* pImgBlockTail_ENGDET = nullptr;
int16_t ImgBlockCount_ENGDET = 0;
_ENGDET_BLOCK* pBBlockHead_ENGDET = nullptr;
_ENGDET_BLOCK* pBBlockTail_ENGDET = nullptr;
int16_t BBlockCount_ENGDET = 0;
int16_t AvgBlockWidth_ENGDET = 0;
int16_t AvgBlockHeight_ENGDET = 0;
}

namespace {

// Clamps the upper end only, since the counts passed in are never negative: 40000 becomes 32767.
int16_t Saturate(int32_t n) { return static_cast<int16_t>(std::min<int32_t>(n, INT16_MAX)); }

int32_t Width(const _ENGDET_BLOCK* b) { return b->right - b->left + 1; }
int32_t Height(const _ENGDET_BLOCK* b) { return b->bottom - b->top + 1; }

// Fixes head or tail when b is at an end and clears b's own links, but does not free it. The
// caller then frees b or links it in elsewhere.
void Unlink(_ENGDET_BLOCK* b, _ENGDET_BLOCK** head, _ENGDET_BLOCK** tail) {
  if (b->prev) b->prev->next = b->next;
  else *head = b->next;
  if (b->next) b->next->prev = b->prev;
  else *tail = b->prev;
  b->prev = b->next = nullptr;
}

void Union(_ENGDET_BLOCK* into, const _ENGDET_BLOCK* other) {
  into->left = std::min(into->left, other->left);
  into->top = std::min(into->top, other->top);
  into->right = std::max(into->right, other->right);
  into->bottom = std::max(into->bottom, other->bottom);
}

// Takes ownership of bits, which must come from a malloc-compatible allocator because the next
// replacement frees it. Both dimensions must fit 16 bits.
void ReplaceWorkingImage(uint8_t* bits, int32_t width, int32_t height) {
  std::free(pImageBits_ENGDET);
  pImageBits_ENGDET = bits;
  ImageWidth_ENGDET = static_cast<int16_t>(width);
  ImageHeight_ENGDET = static_cast<int16_t>(height);
}

struct SRowRun {
  int32_t start;
  int32_t end;
  _ENGDET_BLOCK* block;
};

// The column runs of one block, before and after smoothing.
struct SColumnRuns {
  std::vector<uint8_t> counts;
  std::vector<_ENGDET_RUN> runs;  // kEngDetMaxRuns a column
};

// Scans each column of the block in the working image from top to bottom. Returns false before
// touching out when the fault hook fires. Ink of any component inside the box counts, not just the
// block's own.
bool MeasureColumns(const _ENGDET_BLOCK* b, SColumnRuns* out) {
  const int32_t w = Width(b);
  if (ocrpool::FailNext()) return false;
  out->counts.assign(static_cast<size_t>(w), 0);
  out->runs.assign(static_cast<size_t>(w) * kEngDetMaxRuns, _ENGDET_RUN{0, 0});
  for (int32_t x = 0; x < w; ++x) {
    int32_t n = 0;
    bool in = false;
    for (int32_t y = b->top; y <= b->bottom; ++y) {
      const bool ink = pImageBits_ENGDET[static_cast<size_t>(y) * ImageWidth_ENGDET + b->left + x] != 0;
      const int16_t rel = static_cast<int16_t>(y - b->top);
      if (ink && !in) {
        // A run opens as a single row and grows below. From the seventh run on nothing is stored,
        // so a column with 9 runs keeps its first 6 and reports 6.
        if (n < kEngDetMaxRuns) out->runs[static_cast<size_t>(x) * kEngDetMaxRuns + n] = {rel, rel};
        ++n;
        in = true;
      } else if (ink && n <= kEngDetMaxRuns) {
        out->runs[static_cast<size_t>(x) * kEngDetMaxRuns + n - 1].end = rel;
      } else if (!ink) {
        in = false;
      }
    }
    out->counts[static_cast<size_t>(x)] = static_cast<uint8_t>(std::min(n, kEngDetMaxRuns));
  }
  return true;
}

// Replaces each inner column's count by the median of it and its two
// neighbours, taking that neighbour's runs along.
void Smooth(const SColumnRuns& in, SColumnRuns* out) {
  *out = in;
  const size_t w = in.counts.size();
  for (size_t x = 1; x + 1 < w; ++x) {
    uint8_t v[3] = {in.counts[x - 1], in.counts[x], in.counts[x + 1]};
    std::sort(v, v + 3);
    const uint8_t median = v[1];
    // Reading from in and writing to out keeps a change in one column from spreading to the next.
    // The first and last columns keep their counts.
    if (median == in.counts[x]) continue;
    out->counts[x] = median;
    // The median differs from the column's own count here, so one neighbour must hold it. Counts
    // 1, 4, 3 give 3, and the right neighbour's runs are copied so that count and runs still
    // agree.
    const size_t from = median == in.counts[x - 1] ? x - 1 : x + 1;
    std::copy_n(&in.runs[from * kEngDetMaxRuns], kEngDetMaxRuns, &out->runs[x * kEngDetMaxRuns]);
  }
}

}  // namespace

extern "C" {

// Accepts null. The caller must reset its own head, tail and count, which would otherwise dangle.
void FreeBlockList_ENGDET(_ENGDET_BLOCK* head) {
  while (head) {
    _ENGDET_BLOCK* next = head->next;
    std::free(head);
    head = next;
  }
}

void FreeMem_ENGDET() {
  FreeBlockList_ENGDET(pImgBlockHead_ENGDET);
  pImgBlockHead_ENGDET = pImgBlockTail_ENGDET = nullptr;
  ImgBlockCount_ENGDET = 0;
  FreeBlockList_ENGDET(pBBlockHead_ENGDET);
  pBBlockHead_ENGDET = pBBlockTail_ENGDET = nullptr;
  BBlockCount_ENGDET = 0;
  ReplaceWorkingImage(nullptr, 0, 0);
}

// Unpacks the whole image first, then copies out the ink's bounding box. The old working image is
// replaced only once the new one is complete, so a failure leaves it as it was.
int32_t ConvImg2Byte_ENGDET(const _ENGDET_IMAGE* image) {
  const int32_t w = image ? image->width : 0;
  const int32_t h = image ? image->height : 0;
  // No image, or no area, is a valid empty result that clears the working image. Missing bits for
  // a real size is an error and leaves it alone.
  if (w <= 0 || h <= 0) {
    ReplaceWorkingImage(nullptr, 0, 0);
    return 0;
  }
  if (!image->bits) return -1;
  auto* unpacked = static_cast<uint8_t*>(ocrpool::AllocateZeroed(static_cast<size_t>(w) * h, 1));
  if (!unpacked) return -1;
  // Rows are padded to 32 bits: width 13 gives 44 / 32 * 4 = 4 bytes, width 33 gives 8.
  const size_t stride = static_cast<size_t>((w + 31) / 32 * 4);
  // The bounds start inverted so that the first ink pixel sets all four; bottom still at -1
  // afterwards means no ink was found.
  int32_t top = h, bottom = -1, left = w, right = -1;
  for (int32_t r = 0; r < h; ++r) {
    const uint8_t* row = image->bits + static_cast<size_t>(r) * stride;
    const int32_t y = h - 1 - r;
    uint8_t* out = unpacked + static_cast<size_t>(y) * w;
    for (int32_t x = 0; x < w; ++x) {
      // A set bit is paper. Pixel 12 is tested in byte 1 with mask 0x08.
      if (row[x >> 3] & (0x80 >> (x & 7))) continue;
      out[x] = 1;
      top = std::min(top, y);
      bottom = std::max(bottom, y);
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  if (bottom < 0) {
    std::free(unpacked);
    ReplaceWorkingImage(nullptr, 0, 0);
    return 0;
  }
  const int32_t cw = right - left + 1, ch = bottom - top + 1;
  auto* cropped = static_cast<uint8_t*>(ocrpool::Allocate(static_cast<size_t>(cw) * ch));
  if (!cropped) {
    std::free(unpacked);
    return -1;
  }
  for (int32_t y = 0; y < ch; ++y)
    std::memcpy(cropped + static_cast<size_t>(y) * cw, unpacked + static_cast<size_t>(top + y) * w + left,
                static_cast<size_t>(cw));
  std::free(unpacked);
  ReplaceWorkingImage(cropped, cw, ch);
  return 0;
}

// Works on horizontal runs, keeping only the runs of the row above and the current one, each
// pointing at its component's box. New boxes go to the tail, so the list is in order of first
// appearance, not of left edge. The head passed in must be null or a list this function may free.
int32_t EightCC_ENGDET(uint8_t value, _ENGDET_RECT rect, _ENGDET_BLOCK** head, _ENGDET_BLOCK** tail,
                       int16_t* count) {
  FreeBlockList_ENGDET(*head);
  *head = *tail = nullptr;
  *count = 0;
  // Clipping comes before any pixel is read; the boxes are relative to the clipped corner.
  rect.left = std::max(rect.left, 0);
  rect.top = std::max(rect.top, 0);
  rect.right = std::min<int32_t>(rect.right, ImageWidth_ENGDET - 1);
  rect.bottom = std::min<int32_t>(rect.bottom, ImageHeight_ENGDET - 1);
  if (!pImageBits_ENGDET || rect.left > rect.right || rect.top > rect.bottom) return 0;
  const bool eight = value != 0;
  int32_t blocks = 0;
  std::vector<SRowRun> previous, current;
  for (int32_t y = rect.top; y <= rect.bottom; ++y) {
    current.clear();
    const uint8_t* row = pImageBits_ENGDET + static_cast<size_t>(y) * ImageWidth_ENGDET;
    const int32_t ry = y - rect.top;
    for (int32_t x = rect.left; x <= rect.right;) {
      if ((row[x] != 0) != eight) {
        ++x;
        continue;
      }
      const int32_t start = x - rect.left;
      while (x <= rect.right && (row[x] != 0) == eight) ++x;
      SRowRun run{start, x - 1 - rect.left, nullptr};
      for (SRowRun& p : previous) {
        // Runs 5..7 and 8..9 in neighbouring rows share no column and touch only diagonally, which
        // joins them for ink but not for background. Without that difference background could leak
        // through a diagonal stroke and a hole would not be enclosed.
        const bool joins = (p.start <= run.end && run.start <= p.end) ||
                           (eight && (p.end + 1 == run.start || p.start == run.end + 1));
        if (!joins || p.block == run.block) continue;
        // The first touching run above lends its block, whose box grows to take in this run. Later
        // matches with a different block mean two components meet here.
        if (!run.block) {
          run.block = p.block;
          run.block->bottom = ry;
          run.block->left = std::min(run.block->left, run.start);
          run.block->right = std::max(run.block->right, run.end);
          continue;
        }
        _ENGDET_BLOCK* gone = p.block;
        Union(run.block, gone);
        // Runs of both rows may still point at the absorbed block, so all are redirected before it
        // is freed.
        for (SRowRun& q : previous)
          if (q.block == gone) q.block = run.block;
        for (SRowRun& q : current)
          if (q.block == gone) q.block = run.block;
        Unlink(gone, head, tail);
        std::free(gone);
        --blocks;
      }
      if (!run.block) {
        auto* b = static_cast<_ENGDET_BLOCK*>(ocrpool::Allocate(sizeof(_ENGDET_BLOCK)));
        if (!b) {
          FreeBlockList_ENGDET(*head);
          *head = *tail = nullptr;
          *count = 0;
          return -1;
        }
        *b = {run.start, ry, run.end, ry, *tail, nullptr};
        if (*tail) (*tail)->next = b;
        else *head = b;
        *tail = b;
        run.block = b;
        ++blocks;
      }
      current.push_back(run);
    }
    previous.swap(current);
  }
  *count = Saturate(blocks);
  return 0;
}

bool NoiseBlock_ENGDET(const _ENGDET_BLOCK* block) {
  // True for boxes up to 2 x 2, as the edges are inclusive.
  return block->right - block->left <= 1 && block->bottom - block->top <= 1;
}

bool RunOverlap_ENGDET(_ENGDET_RUN a, _ENGDET_RUN b, bool eightConnected) {
  if (a.start <= b.end && b.start <= a.end) return true;
  return eightConnected && (a.end + 1 == b.start || b.end + 1 == a.start);
}

// First pass: drops specks and insertion-sorts the rest by left edge. Second pass: merges boxes
// that overlap horizontally, whatever their rows, so that a dot joins its stem.
void MergeBlock_ENGDET() {
  _ENGDET_BLOCK*& head = pImgBlockHead_ENGDET;
  _ENGDET_BLOCK*& tail = pImgBlockTail_ENGDET;
  int32_t count = 0;
  for (_ENGDET_BLOCK* b = head; b;) {
    _ENGDET_BLOCK* next = b->next;
    if (NoiseBlock_ENGDET(b)) {
      // Clears the speck's pixels too, since column scans read the image and not the list. Pixels
      // within a 2 x 2 box all touch each other, so no other ink component can lose any here.
      for (int32_t y = b->top; y <= b->bottom; ++y)
        std::memset(pImageBits_ENGDET + static_cast<size_t>(y) * ImageWidth_ENGDET + b->left, 0,
                    static_cast<size_t>(Width(b)));
      Unlink(b, &head, &tail);
      std::free(b);
    } else {
      ++count;
      _ENGDET_BLOCK* before = b->prev;
      while (before && before->left > b->left) before = before->prev;
      if (before != b->prev) {
        Unlink(b, &head, &tail);
        _ENGDET_BLOCK* after = before ? before->next : head;
        b->prev = before;
        b->next = after;
        if (before) before->next = b;
        else head = b;
        after->prev = b;
      }
    }
    b = next;
  }
  for (_ENGDET_BLOCK* p = head; p; p = p->next) {
    for (_ENGDET_BLOCK* q = p->next; q;) {
      // The sort lets the scan stop at the first block starting beyond p. A union cannot move p's
      // left edge, so the order holds.
      if (q->left > p->right) break;
      _ENGDET_BLOCK* next = q->next;
      const int32_t overlap = p->right - q->left + 1;
      // A block ending within p always merges; otherwise the overlap must reach half the narrower
      // width. For two 20-wide blocks an overlap of 10 merges (20 < 20 is false) and 9 does not
      // (18 < 20).
      if (!(q->right > p->right && 2 * overlap < std::min(Width(p), Width(q)))) {
        Union(p, q);
        Unlink(q, &head, &tail);
        std::free(q);
        --count;
      }
      q = next;
    }
  }
  ImgBlockCount_ENGDET = Saturate(count);
}

// Labels the background inside the block's box and keeps only areas that touch no edge, as those
// are enclosed. Holes of up to 2 x 2 are dropped as noise.
int32_t DetectCloseArea_ENGDET(const _ENGDET_BLOCK* block) {
  const _ENGDET_RECT rect{block->left, block->top, block->right, block->bottom};
  if (EightCC_ENGDET(0, rect, &pBBlockHead_ENGDET, &pBBlockTail_ENGDET, &BBlockCount_ENGDET) != 0) return -1;
  const int32_t w = Width(block), h = Height(block);
  int32_t count = 0;
  for (_ENGDET_BLOCK* a = pBBlockHead_ENGDET; a;) {
    _ENGDET_BLOCK* next = a->next;
    if (a->left == 0 || a->top == 0 || a->right == w - 1 || a->bottom == h - 1 || NoiseBlock_ENGDET(a)) {
      Unlink(a, &pBBlockHead_ENGDET, &pBBlockTail_ENGDET);
      std::free(a);
    } else {
      ++count;
    }
    a = next;
  }
  BBlockCount_ENGDET = Saturate(count);
  return 0;
}

// Needs the background list of this same block, so DetectCloseArea_ENGDET must run first. Each
// hole votes column by column on how the strokes lie around it; one badly placed hole rejects the
// block, the others add cover to the columns they span.
int32_t LegalBlock_ENGDET(const _ENGDET_BLOCK* block, const uint8_t* counts, const _ENGDET_RUN* runs) {
  const int32_t w = Width(block), h = Height(block);
  if (ocrpool::FailNext()) return 2;
  std::vector<int32_t> cover(static_cast<size_t>(w), 0);
  for (const _ENGDET_BLOCK* hole = pBBlockHead_ENGDET; hole; hole = hole->next) {
    // The rows just outside the hole, where its enclosing strokes are expected.
    const int32_t g = hole->top - 1, b = hole->bottom + 1;
    // True when the hole's middle lies above the block's: in 28 rows, a hole on rows 2 to 6 gives
    // 2 < 22.
    const bool nearTop = hole->top < h - hole->bottom;
    int32_t bad = 0, good = 0;
    for (int32_t x = hole->left; x <= hole->right; ++x) {
      const int32_t n = counts[x];
      const _ENGDET_RUN* r = runs + static_cast<size_t>(x) * kEngDetMaxRuns;
      // 1 good, -1 bad, 0 neither.
      int verdict;
      // Good means exactly one run above the enclosing pair and one below. For a hole on rows 10
      // to 14, g is 9 and b is 15; runs 0-1, 8-9, 15-16 and 24-25 pass every test and give 1. An
      // upper hole bounded by the column's topmost run is neutral, however many runs follow.
      if (nearTop) {
        if (n == 0) verdict = 0;
        else if (n == 1) verdict = -1;
        else if (r[1].end < g) verdict = -1;
        else if (r[0].end >= g) verdict = 0;
        else if (r[n - 2].start > b) verdict = -1;
        else if (r[n - 1].start > b) verdict = 1;
        else verdict = -1;
      } else {
        // The mirror case: a lower hole bounded by the column's last run is neutral, but only in
        // columns of 2 to 5 runs.
        if (n > 5 || n < 2) verdict = -1;
        else if (r[n - 2].start > b) verdict = -1;
        else if (r[n - 1].start <= b) verdict = 0;
        else if (r[1].end < g) verdict = -1;
        else if (r[0].end < g) verdict = 1;
        else verdict = -1;
      }
      if (verdict < 0) ++bad;
      if (verdict > 0) ++good;
    }
    if (bad > 3) return 0;
    // With more than 3 good columns one hole explains its columns alone; otherwise two holes must
    // share a column to bring its cover to 2.
    const int32_t add = good > 3 ? 2 : 1;
    for (int32_t x = hole->left; x <= hole->right; ++x) cover[static_cast<size_t>(x)] += add;
  }
  int32_t crowded = 0;
  for (int32_t x = 0; x < w; ++x) {
    const int32_t n = counts[x];
    // Six stored runs are crowded whatever the cover; 4 or 5 are excused by a cover of 2. Up to
    // five crowded columns are tolerated.
    if (n > 5 || ((n == 4 || n == 5) && cover[static_cast<size_t>(x)] < 2)) ++crowded;
  }
  return crowded < 6 ? 1 : 0;
}

int32_t BlockAttr_ENGDET(const _ENGDET_BLOCK* block) {
  const int32_t w = Width(block), h = Height(block);
  // Blocks more than twice as tall as wide, or the reverse, are not examined: 10 x 40 gives 20 <
  // 40, so 1.
  if (2 * w < h || w > 2 * h) return 1;
  // The number of columns needed as evidence grows with the shorter side: 16 gives 3 through the
  // floor, 40 gives 5.
  const int32_t t = std::max(std::min(w, h) / 8, 3);
  SColumnRuns raw, smooth;
  if (!MeasureColumns(block, &raw)) return 2;
  Smooth(raw, &smooth);
  int32_t histogram[kEngDetMaxRuns + 1] = {};
  for (const uint8_t n : smooth.counts) ++histogram[n];
  if (histogram[6] >= t) return 0;
  if (histogram[4] + histogram[5] >= t) {
    // The background list is refilled only on this path, so other blocks leave an earlier one's
    // holes in it. Without any hole nothing can explain the crossings and the answer is 0.
    if (DetectCloseArea_ENGDET(block) != 0) return 2;
    if (!pBBlockHead_ENGDET) return 0;
    return LegalBlock_ENGDET(block, smooth.counts.data(), smooth.runs.data());
  }
  return histogram[3] >= t ? 2 : 1;
}

// Uses the ink list as it stands and truncates the means; an empty list gives 0 for both.
void ComputeAvgBlock_ENGDET() {
  int64_t w = 0, h = 0, n = 0;
  for (const _ENGDET_BLOCK* b = pImgBlockHead_ENGDET; b; b = b->next, ++n) {
    w += Width(b);
    h += Height(b);
  }
  AvgBlockWidth_ENGDET = static_cast<int16_t>(n ? w / n : 0);
  AvgBlockHeight_ENGDET = static_cast<int16_t>(n ? h / n : 0);
}

int32_t EngDetect(const _ENGDET_IMAGE* image) {
  // On failure the old image and the old ink blocks both stay, so they still match each other.
  if (ConvImg2Byte_ENGDET(image) != 0) return kEngDetNoMemory;
  // Ink blocks of an older image would no longer match the working image.
  FreeBlockList_ENGDET(pImgBlockHead_ENGDET);
  pImgBlockHead_ENGDET = pImgBlockTail_ENGDET = nullptr;
  ImgBlockCount_ENGDET = 0;
  if (!pImageBits_ENGDET) return kEngDetCjk;
  const _ENGDET_RECT whole{0, 0, ImageWidth_ENGDET - 1, ImageHeight_ENGDET - 1};
  if (EightCC_ENGDET(1, whole, &pImgBlockHead_ENGDET, &pImgBlockTail_ENGDET, &ImgBlockCount_ENGDET) != 0)
    return kEngDetNoMemory;
  // Must precede classification, which reads the cleaned image through the merged boxes.
  MergeBlock_ENGDET();
  int32_t blocks = 0, zeros = 0, twos = 0;
  for (const _ENGDET_BLOCK* b = pImgBlockHead_ENGDET; b; b = b->next, ++blocks) {
    // Kind 2 also stands for a memory failure reported while judging a block, so that does not
    // surface as kEngDetNoMemory.
    const int32_t kind = BlockAttr_ENGDET(b);
    zeros += kind == 0;
    twos += kind == 2;
  }
  // One CJK-like block outweighs all others.
  if (zeros > 0) return kEngDetCjk;
  if (twos == 0) return kEngDetLatin;
  // The division truncates, so one undecided block of three is enough (1 >= 1). Two undecided
  // blocks alone give 2; with four Latin ones beside them there are six blocks and the line is
  // Latin.
  if (blocks <= 4 && twos >= blocks / 2) return kEngDetUndecided;
  return kEngDetLatin;
}

}  // extern "C"

namespace {

// What the last detection left (working image, block lists) stays for the
// next call; when the library is unloaded it goes with it rather than being
// lost.
struct SReleaseOnUnload {
  SReleaseOnUnload() = default;
  SReleaseOnUnload(const SReleaseOnUnload&) = delete;
  SReleaseOnUnload& operator=(const SReleaseOnUnload&) = delete;
  // Runs at static destruction. The globals it frees are plain pointers without destructors, so
  // they are still usable then, and null after an earlier FreeMem_ENGDET.
  ~SReleaseOnUnload() { FreeMem_ENGDET(); }
} releaseOnUnload;

}  // namespace

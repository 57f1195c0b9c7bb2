/*
 * Slides one nibble image over another and scores each offset by the black pixels that coincide,
 * relative to the black in the overlap. Match8Positions counts eight neighbouring offsets at once
 * by multiplying whole words, and BuildIntegral's tables give the black of an overlap from four
 * lookups. Init must set the geometry first. Each search rebuilds both tables in the object, so
 * two searches cannot use one correlator at the same time.
 */
#include "pen/linecapture/correlate.h"

#include <cstdlib>

namespace {

// Rounds down for negatives too, where plain division rounds toward zero: -1 and -8 give -1, -9
// gives -2.
int32_t FloorDiv8(int32_t v) { return v >= 0 ? v / 8 : -((7 - v) / 8); }

// For each 8-bit mask of black pixels (bit n = pixel n of a word), the
// number of black pixels among pixels 0 .. n.
struct SPrefixCounts {
  uint8_t count[256][8];
  constexpr SPrefixCounts() : count() {
    for (int m = 0; m < 256; ++m) {
      int run = 0;
      for (int n = 0; n < 8; ++n) {
        run += (m >> n) & 1;
        count[m][n] = static_cast<uint8_t>(run);
      }
    }
  }
};
constexpr SPrefixCounts kPrefixCounts;

// Bit n set when nibble n of the word is not 0.
uint32_t BlackNibbles(uint32_t v) {
  // The first two steps gather nibble n into bit 4n, the others pack the eight flags together:
  // 0x00F00201 gives 0x25, bits 0, 2 and 5.
  uint32_t t = v | (v >> 1);
  t = (t | (t >> 2)) & 0x11111111u;            // bit 4n: nibble n
  t = (t | (t >> 3)) & 0x03030303u;            // bits 8k, 8k + 1: nibbles 2k, 2k + 1
  t = (t | (t >> 6)) & 0x000F000Fu;            // bits 0-3: nibbles 0-3; bits 16-19: nibbles 4-7
  return (t | (t >> 12)) & 0xFFu;
}

uint32_t Reverse8(uint32_t m) {
  m = ((m & 0xF0u) >> 4) | ((m & 0x0Fu) << 4);
  m = ((m & 0xCCu) >> 2) | ((m & 0x33u) << 2);
  return ((m & 0xAAu) >> 1) | ((m & 0x55u) << 1);
}

}  // namespace

void CCorrelator::BuildIntegral(const uint32_t* image, bool mirrored, uint16_t* p) const {
  const uint32_t w = width_, stride = w + 1;
  for (uint32_t x = 0; x <= w; ++x) p[x] = 0;
  for (uint32_t y = 0; y < rows_; ++y) {
    const uint32_t* row = image + size_t{y} * wordsPerRow_;
    uint16_t run = 0;
    uint16_t* above = p + size_t{y} * stride;
    uint16_t* here = above + stride;
    here[0] = 0;
    if (w % 8 == 0) {
      // A word (eight pixels) at a time: the pixels' running counts come
      // from the table of the word's black mask.
      for (uint32_t word = 0; word < w / 8; ++word) {
        const uint32_t black = BlackNibbles(row[word]);
        // Reversing the mask undoes the mirroring, so both tables are in natural pixel order and
        // Score can address them alike.
        const uint8_t* counts = kPrefixCounts.count[mirrored ? Reverse8(black) : black];
        const uint32_t x = 8 * word + 1;
        for (uint32_t n = 0; n < 8; ++n) here[x + n] = static_cast<uint16_t>(above[x + n] + run + counts[n]);
        run = static_cast<uint16_t>(run + counts[7]);
      }
      continue;
    }
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t nibble = mirrored ? 7 - x % 8 : x % 8;
      run = static_cast<uint16_t>(run + (((row[x / 8] >> (4 * nibble)) & 0xF) != 0));
      here[x + 1] = static_cast<uint16_t>(above[x + 1] + run);
    }
  }
}

uint32_t CCorrelator::BlackIn(const uint16_t* p, int32_t x0, int32_t x1, int32_t y0, int32_t y1) const {
  const size_t stride = width_ + 1;
  return p[y1 * stride + x1] - p[y0 * stride + x1] - p[y1 * stride + x0] + p[y0 * stride + x0];
}

// Score of one offset from its coinciding count, or -1 when it does not qualify.
int32_t CCorrelator::Score(uint32_t n, int32_t dx, int32_t dy) const {
  // The minimum also keeps the division below from a zero divisor, as five coinciding pixels mean
  // black in both images.
  if (n < kMinCoinciding) return -1;
  const int32_t w = static_cast<int32_t>(width_), h = static_cast<int32_t>(rows_);
  // The overlap in A's coordinates; taking the offset off gives B's. With width 64, dx = 3 pairs
  // A's columns 3 to 63 with B's 0 to 60, and dx = -3 pairs A's 0 to 60 with B's 3 to 63.
  const int32_t ax0 = dx > 0 ? dx : 0, ax1 = dx < 0 ? w + dx : w;
  const int32_t ay0 = dy > 0 ? dy : 0, ay1 = dy < 0 ? h + dy : h;
  const uint32_t a = BlackIn(integralA_, ax0, ax1, ay0, ay1);
  const uint32_t b = BlackIn(integralB_, ax0 - dx, ax1 - dx, ay0 - dy, ay1 - dy);
  return static_cast<int32_t>((uint64_t{n} * 65536) / (a + b));
}

// Counts of the eight offsets 8k .. 8k + 7 at vertical offset dy; false when
// the images do not overlap there.
bool CCorrelator::CountsAt(const uint32_t* a, const uint32_t* b, int32_t k, int32_t dy, uint16_t counts[8]) const {
  const int32_t words = static_cast<int32_t>(wordsPerRow_) - std::abs(k);
  const int32_t rows = static_cast<int32_t>(rows_) - std::abs(dy);
  if (words <= 0 || rows <= 0) return false;
  for (int i = 0; i < 8; ++i) counts[i] = 0;
  const uint32_t* aStart = a + size_t(dy > 0 ? dy : 0) * wordsPerRow_ + (k > 0 ? k : 0);
  const uint32_t* bStart = b + size_t(dy < 0 ? -dy : 0) * wordsPerRow_ + (k < 0 ? -k : 0);
  Match8Positions(aStart, bStart, words, wordsPerRow_, static_cast<uint32_t>(rows), counts, k >= 0);
  return true;
}

void CCorrelator::Init(uint32_t width, uint32_t rows) {
  width_ = width;
  rows_ = rows;
  wordsPerRow_ = width / 8;
}

// A's nibbles run backwards, so multiplying an A word by a B word adds up, in product nibble s,
// the pixel pairs at offset 7 - s: A pixel 3 (nibble 4) and B pixel 1 (nibble 1) meet in nibble 5,
// offset 2. The high half of a product belongs to the next A word. With nibbles of 0 or 1 a sum
// reaches at most 8, so nothing carries into the neighbouring nibble.
void Match8Positions(const uint32_t* aWords, const uint32_t* bWords, int32_t wordsToUse, uint32_t wordsPerRow,
                     uint32_t rows, uint16_t counts[8], bool nonNegativeShift) {
  for (uint32_t r = 0; r < rows; ++r) {
    const uint32_t* a = aWords + size_t{r} * wordsPerRow;
    const uint32_t* b = bWords + size_t{r} * wordsPerRow;
    // Nibbles are widened to bytes before summing along the row. An offset gains at most one per
    // pixel, so a row under 256 pixels cannot overflow a byte; the totals move to counts after
    // each row.
    uint32_t even = 0, odd = 0;
    auto add = [&](uint32_t v) {
      even += v & 0x0F0F0F0F;
      odd += (v >> 4) & 0x0F0F0F0F;
    };
    for (int32_t w = 0; w < wordsToUse; ++w) {
      uint32_t v = static_cast<uint32_t>(uint64_t{a[w]} * b[w]);
      // Pixels of the B word before that land on this A word; for a negative
      // word shift that word exists even before the first pair.
      if (w > 0 || !nonNegativeShift) v += static_cast<uint32_t>((uint64_t{a[w]} * b[w - 1]) >> 32);
      add(v);
    }
    // The last B word also reaches into the A word after the last pair. With a non-negative shift
    // that word would lie past the end of the row.
    if (!nonNegativeShift) add(static_cast<uint32_t>((uint64_t{a[wordsToUse]} * b[wordsToUse - 1]) >> 32));
    counts[7] = static_cast<uint16_t>(counts[7] + (even & 0xFF));
    counts[5] = static_cast<uint16_t>(counts[5] + ((even >> 8) & 0xFF));
    counts[3] = static_cast<uint16_t>(counts[3] + ((even >> 16) & 0xFF));
    counts[1] = static_cast<uint16_t>(counts[1] + (even >> 24));
    counts[6] = static_cast<uint16_t>(counts[6] + (odd & 0xFF));
    counts[4] = static_cast<uint16_t>(counts[4] + ((odd >> 8) & 0xFF));
    counts[2] = static_cast<uint16_t>(counts[2] + ((odd >> 16) & 0xFF));
    counts[0] = static_cast<uint16_t>(counts[0] + (odd >> 24));
  }
}

int32_t CCorrelator::Correlate(const uint32_t* a, const uint32_t* b, int32_t xmin, int32_t xmax, int32_t ymin,
                               int32_t ymax, int32_t* bestX, int32_t* bestY) {
  BuildIntegral(a, true, integralA_);
  BuildIntegral(b, false, integralB_);
  int32_t best = kNoCorrelation, bx = 0, by = 0;
  for (int32_t k = FloorDiv8(xmin); k <= FloorDiv8(xmax); ++k) {
    for (int32_t dy = ymin; dy <= ymax; ++dy) {
      uint16_t counts[8];
      if (!CountsAt(a, b, k, dy, counts)) continue;
      for (int32_t c = 0; c < 8; ++c) {
        const int32_t dx = 8 * k + c;
        if (dx < xmin || dx > xmax) continue;
        const int32_t score = Score(counts[c], dx, dy);
        if (score < 0) continue;
        // Blocks of dx form the outer loop, so ties do not turn up in dy order and must be
        // compared: an equal score at (4, -1) replaces an earlier find at (-10, 2).
        const bool earlier = dy < by || (dy == by && dx < bx);
        if (best == kNoCorrelation || score > best || (score == best && earlier)) best = score, bx = dx, by = dy;
      }
    }
  }
  if (best != kNoCorrelation) *bestX = bx, *bestY = by;
  return best;
}

void CCorrelator::AllScores(const uint32_t* a, const uint32_t* b, int32_t* scores) {
  for (int32_t i = 0; i < kFullWindow * kFullWindow; ++i) scores[i] = 0;
  BuildIntegral(a, true, integralA_);
  BuildIntegral(b, false, integralB_);
  const int32_t rows = static_cast<int32_t>(rows_);
  // Keeps at least one row in common: 10 rows give -9 to 9. The word shifts -3 to 2 below span dx
  // -24 to 23.
  const int32_t yFrom = 1 - rows > -24 ? 1 - rows : -24;
  const int32_t yTo = rows - 1 < 23 ? rows - 1 : 23;
  for (int32_t k = -3; k <= 2; ++k) {
    for (int32_t dy = yFrom; dy <= yTo; ++dy) {
      uint16_t counts[8];
      if (!CountsAt(a, b, k, dy, counts)) continue;
      for (int32_t c = 0; c < 8; ++c) {
        const int32_t dx = 8 * k + c;
        const int32_t score = Score(counts[c], dx, dy);
        if (score > 0) scores[(dy + 24) * kFullWindow + dx + 24] = score;
      }
    }
  }
}

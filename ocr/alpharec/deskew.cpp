// Straightening of a skewed line image: the slope by the sharpness of the
// row profile, then a vertical shear of the columns.
#include "ocr/alpharec/deskew.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace {

constexpr int32_t kBlock = 32;       // columns summed together: four bytes of a row
constexpr double kMaxDegrees = 4.0;  // slopes searched, either way

double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }
int32_t SlopeOf(double degrees) { return static_cast<int32_t>(std::lround(std::tan(Radians(degrees)) * 65536.0)); }

// Ink per row of each block of columns, and the first and last blocks with ink.
struct SBlockProfiles {
  int32_t blocks = 0;
  int32_t height = 0;
  std::vector<uint16_t> counts;  // blocks x height
  int32_t firstInk = -1, lastInk = -1;

  uint16_t* Row(int32_t b) { return counts.data() + static_cast<size_t>(b) * static_cast<size_t>(height); }
  const uint16_t* Row(int32_t b) const { return counts.data() + static_cast<size_t>(b) * static_cast<size_t>(height); }
};

bool Profile(const uint8_t* bits, int32_t width, int32_t height, SBlockProfiles* p) {
  p->blocks = (width + kBlock - 1) / kBlock;
  p->height = height;
  try {
    p->counts.assign(static_cast<size_t>(p->blocks) * static_cast<size_t>(height), 0);
  } catch (...) {
    return false;
  }
  const uint32_t rowBytes = ImageRowBytes(width);  // a whole number of blocks
  const int32_t tail = width % kBlock;
  const uint32_t tailMask = tail == 0 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> tail);
  for (int32_t r = 0; r < height; ++r) {
    const uint8_t* row = bits + static_cast<size_t>(r) * rowBytes;
    for (int32_t b = 0; b < p->blocks; ++b) {
      const uint8_t* q = row + 4 * b;
      const uint32_t v = static_cast<uint32_t>(q[0]) << 24 | static_cast<uint32_t>(q[1]) << 16 |
                         static_cast<uint32_t>(q[2]) << 8 | q[3];
      // Ink is a 0 bit; bits past the right edge are not the image's.
      const uint32_t mask = b == p->blocks - 1 ? tailMask : 0xFFFFFFFFu;
      const int32_t ink = std::popcount(~v & mask);
      if (ink == 0) continue;
      p->Row(b)[r] = static_cast<uint16_t>(ink);
      if (p->firstInk < 0 || b < p->firstInk) p->firstInk = b;
      p->lastInk = std::max(p->lastInk, b);
    }
  }
  return p->firstInk >= 0;
}

// The sum of squares of the row profile with every block moved by the
// shear: the sharper the rows of text stand out, the larger.
int64_t Sharpness(const SBlockProfiles& p, const SLineShear& shear, std::vector<int32_t>& rows, int32_t pad) {
  std::fill(rows.begin(), rows.end(), 0);
  for (int32_t b = p.firstInk; b <= p.lastInk; ++b) {
    const int32_t shift = shear.Shift(b * kBlock + kBlock / 2);
    int32_t* out = rows.data() + pad - shift;
    const uint16_t* in = p.Row(b);
    for (int32_t r = 0; r < p.height; ++r) out[r] += in[r];
  }
  int64_t sum = 0;
  for (int32_t v : rows) sum += static_cast<int64_t>(v) * v;
  return sum;
}

}  // namespace

SLineShear EstimateLineShear(const uint8_t* bits, int32_t width, int32_t height) {
  SLineShear none;
  if (bits == nullptr || width < 2 * kBlock || height < 2) return none;
  SBlockProfiles p;
  if (!Profile(bits, width, height, &p) || p.lastInk - p.firstInk < 1) return none;
  const int32_t center = (p.firstInk + p.lastInk + 1) * kBlock / 2;
  const int32_t half = (p.lastInk - p.firstInk + 1) * kBlock / 2;
  const int32_t pad = static_cast<int32_t>(std::ceil(std::tan(Radians(kMaxDegrees)) * (half + kBlock))) + 2;
  std::vector<int32_t> rows;
  try {
    rows.assign(static_cast<size_t>(height + 2 * pad), 0);
  } catch (...) {
    return none;
  }
  // Every slope is profiled once; the searches below overlap.
  std::vector<double> tried;
  double best = 0.0;
  int64_t bestScore = 0, straight = 0;
  auto search = [&](double from, double to, double step) {
    // The profile is padded for slopes up to the limit, and no further.
    from = std::max(from, -kMaxDegrees);
    to = std::min(to, kMaxDegrees);
    for (double d = from; d <= to + 1e-9; d += step) {
      if (std::find(tried.begin(), tried.end(), d) != tried.end()) continue;
      tried.push_back(d);
      const int64_t s = Sharpness(p, SLineShear{center, SlopeOf(d), true}, rows, pad);
      if (d == 0.0) straight = s;
      if (tried.size() == 1 || s > bestScore) bestScore = s, best = d;
    }
  };
  // A straight line, the usual case, profiles best unturned against both
  // neighbouring slopes; the profile sharpens steadily towards the true
  // slope, so only a line that does better turned is searched further.
  search(0.0, 0.0, 1.0);
  search(-1.0, 1.0, 0.5);
  if (best == 0.0) return none;
  search(-kMaxDegrees, kMaxDegrees, 1.0);
  const double coarse = best;
  search(coarse - 0.75, coarse + 0.75, 0.25);
  const double middle = best;
  search(middle - 0.125, middle + 0.125, 0.25);
  SLineShear shear{center, SlopeOf(best), false};
  // A slope that moves the line's ends by less than two rows, or one that
  // profiles the rows hardly better than none, is noise: the line stays.
  const bool moves = std::abs(shear.Shift(center + half)) >= 2 && std::abs(shear.Shift(center - half)) >= 2;
  shear.active = moves && 20 * bestScore > 21 * straight;
  return shear;
}

bool ApplyLineShear(uint8_t* bits, int32_t width, int32_t height, const SLineShear& shear) {
  if (!shear.active || bits == nullptr) return false;
  const uint32_t rowBytes = ImageRowBytes(width);
  const int32_t dataBytes = (width + 7) / 8;
  const uint8_t lastMask = width % 8 == 0 ? 0xFF : static_cast<uint8_t>(0xFF00 >> (width % 8));
  auto inkOf = [&](const uint8_t* row, int32_t b) {  // ink bits of a byte, none past the width
    return static_cast<uint8_t>(~row[b] & (b == dataBytes - 1 ? lastMask : 0xFF));
  };
  // The columns that hold two ink pixels or more (eight at a time), each
  // column's shift and the moved image; without them the line stays.
  std::vector<uint8_t> once, twice, moved;
  std::vector<int32_t> shifts;
  try {
    once.assign(static_cast<size_t>(dataBytes), 0);
    twice.assign(static_cast<size_t>(dataBytes), 0);
    shifts.resize(static_cast<size_t>(width));
    moved.assign(bits, bits + static_cast<size_t>(rowBytes) * static_cast<size_t>(height));
  } catch (...) {
    return false;
  }
  for (int32_t r = 0; r < height; ++r) {
    const uint8_t* row = bits + static_cast<size_t>(r) * rowBytes;
    for (int32_t b = 0; b < dataBytes; ++b) {
      const uint8_t v = inkOf(row, b);
      twice[static_cast<size_t>(b)] |= once[static_cast<size_t>(b)] & v;
      once[static_cast<size_t>(b)] |= v;
    }
  }
  auto inked = [&](int32_t x) { return (twice[static_cast<size_t>(x / 8)] & (0x80 >> (x % 8))) != 0; };
  // Each run of such columns (specks alone do not join letters) moves as a
  // whole, by the shift at its middle: a letter keeps its shape instead of
  // taking a step wherever the shift does.
  for (int32_t x = 0; x < width; ++x) shifts[static_cast<size_t>(x)] = shear.Shift(x);
  for (int32_t x = 0; x < width;) {
    if (!inked(x)) {
      ++x;
      continue;
    }
    int32_t end = x + 1;
    while (end < width && inked(end)) ++end;
    const int32_t middle = shear.Shift((x + end - 1) / 2);
    for (int32_t i = x; i < end; ++i) shifts[static_cast<size_t>(i)] = middle;
    x = end;
  }
  // The moved image: paper inside the width (the bits past it kept), then
  // the ink where its column's shift puts it, a byte at a time where the
  // byte's eight columns move alike. Ink moved out of the image is far from
  // the line: a speck.
  for (int32_t r = 0; r < height; ++r) {
    uint8_t* row = moved.data() + static_cast<size_t>(r) * rowBytes;
    for (int32_t b = 0; b < dataBytes; ++b) row[b] |= b == dataBytes - 1 ? lastMask : 0xFF;
  }
  for (int32_t r = 0; r < height; ++r) {
    const uint8_t* row = bits + static_cast<size_t>(r) * rowBytes;
    for (int32_t b = 0; b < dataBytes; ++b) {
      uint8_t v = inkOf(row, b);
      if (v == 0) continue;
      const int32_t first = 8 * b, last = std::min(width, first + 8) - 1;
      if (shifts[static_cast<size_t>(first)] == shifts[static_cast<size_t>(last)]) {
        const int32_t to = r - shifts[static_cast<size_t>(first)];
        if (to >= 0 && to < height) moved[static_cast<size_t>(to) * rowBytes + static_cast<size_t>(b)] &= ~v;
        continue;
      }
      while (v != 0) {
        const int32_t k = std::countl_zero(v);
        v = static_cast<uint8_t>(v & ~(0x80 >> k));
        const int32_t to = r - shifts[static_cast<size_t>(first + k)];
        if (to < 0 || to >= height) continue;
        moved[static_cast<size_t>(to) * rowBytes + static_cast<size_t>(b)] &= static_cast<uint8_t>(~(0x80 >> k));
      }
    }
  }
  std::copy(moved.begin(), moved.end(), bits);
  return true;
}

void UnshearBoxes(_BNODE* line, const SLineShear& shear, int32_t height) {
  if (!shear.active || line == nullptr) return;
  // A character's box keeps its size, since its image has that size: it
  // moves by the shift at its middle column, within the image.
  for (_BNODE* c = line->child; c != nullptr; c = c->next) {
    const int32_t shift = shear.Shift((c->box.left + c->box.right) / 2);
    const int32_t move = std::clamp(shift, -static_cast<int32_t>(c->box.bottom), height - 1 - c->box.top);
    c->box.bottom = static_cast<int16_t>(c->box.bottom + move);
    c->box.top = static_cast<int16_t>(c->box.top + move);
  }
  // The line's box grows over the rows its end columns came from.
  const int32_t a = shear.Shift(line->box.left), b = shear.Shift(line->box.right);
  line->box.bottom = static_cast<int16_t>(std::clamp<int32_t>(line->box.bottom + std::min(a, b), 0, height - 1));
  line->box.top = static_cast<int16_t>(std::clamp<int32_t>(line->box.top + std::max(a, b), 0, height - 1));
}

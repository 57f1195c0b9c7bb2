/*
 * Converts an 8-bpp grey image to 1 bpp through a byte mask with one byte per pixel. DoBinLumenta
 * allocates a scratch buffer and the mask, lets Decide_LumBlock choose and apply a threshold
 * recipe, passes the returned code to LinearInv for the final mask pass, and hands the mask to the
 * bitmap. The code is the contract between those two steps: it selects clean-up, inversion and
 * edge merging. m_histogram is shared working state that holds the histogram estimated last, so
 * the order of the estimates decides which image a threshold describes.
 */
#include "ocr/pixeltools/binarize.h"

#include "ocr/pixeltools/bitmap_util.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace pixeltools {

namespace {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<uint8_t, FreeDeleter>;

// Asks for at least one byte, so a null result always means failure.
Buffer Allocate(size_t n) { return Buffer(static_cast<uint8_t*>(std::malloc(n ? n : 1))); }

uint8_t Clamp255(float v) {
  if (v < 0.0f) return 0;
  if (v > 255.0f) return 255;
  return static_cast<uint8_t>(v);
}

// Both ends are inclusive and clipped to 0..255; a range that ends below 0 counts nothing.
uint64_t Count(const uint32_t* h, int32_t from, int32_t to) {
  uint64_t n = 0;
  for (int32_t i = std::max(from, 0); i <= std::min(to, 255); ++i) n += h[i];
  return n;
}

}  // namespace

// Borrows the image and reads its header at once, so both must exist. The geometry is not
// refreshed later.
CBinBase::CBinBase(CHDBitmap* image)
    : m_image(image),
      m_width(image->pHeader->biWidth),
      m_rowBytes(static_cast<int32_t>(RowBytes(image->pHeader->biBitCount, image->pHeader->biWidth))),
      m_palette(image->pPalette),
      m_height(image->pHeader->biHeight),
      m_bitCount(image->pHeader->biBitCount),
      m_histogram{} {}

// Starts at the mean level and moves the threshold to the midpoint between the means of the two
// classes until it stays put. An empty class counts as mean 0: if every pixel is 230, t goes from
// 230 to 115 and stays there, which leaves the whole image on the bright side. An empty histogram
// gives 128.
int32_t CBinBase::CalThrByFB(const uint32_t* h) {
  uint64_t total = 0, sum = 0;
  for (int32_t i = 0; i < 256; ++i) {
    total += h[i];
    sum += static_cast<uint64_t>(i) * h[i];
  }
  if (total == 0) return 128;
  int32_t t = static_cast<int32_t>(sum / total);
  // The iteration settles within a few rounds; the bound only guards against
  // a histogram that makes it swing between two values.
  for (int round = 0; round < 256; ++round) {
    uint64_t n1 = 0, s1 = 0, n2 = 0, s2 = 0;
    for (int32_t i = 0; i < 256; ++i) {
      // A level equal to t belongs to the bright class, the same split that Gray2Bin makes.
      if (i < t) {
        n1 += h[i];
        s1 += static_cast<uint64_t>(i) * h[i];
      } else {
        n2 += h[i];
        s2 += static_cast<uint64_t>(i) * h[i];
      }
    }
    const int32_t m1 = n1 ? static_cast<int32_t>(s1 / n1) : 0;
    const int32_t m2 = n2 ? static_cast<int32_t>(s2 / n2) : 0;
    const int32_t next = (m1 + m2) / 2;
    if (next == t) break;
    t = next;
  }
  return t;
}

// Tries each t as the last level of the dark class and scores the split by its between-class
// variance. Fifty pixels each at 20 and 200 score ceil(0.25 * 180 * 180 + 0.5) = 8101. Without any
// real split the scores are all 0 and the result is n - 1, or 0 when n is 0.
int32_t CBinBase::CalThrByOtsu(const uint32_t* h, int32_t n) {
  n = std::clamp(n, 0, 256);
  double total = 0, sum = 0;
  for (int32_t i = 0; i < n; ++i) {
    total += h[i];
    sum += static_cast<double>(i) * h[i];
  }
  int32_t best = 0;
  int64_t bestScore = INT64_MIN;
  double w0 = 0, s0 = 0;
  bool stopped = false;
  for (int32_t t = 0; t < n; ++t) {
    int64_t score = 0;
    if (!stopped) {
      w0 += h[t];
      s0 += static_cast<double>(t) * h[t];
      const double w1 = total - w0, s1 = sum - s0;
      // Nothing is left above t, so this and the later scores stay 0. A real split scores at least
      // 1 and cannot lose to them.
      if (w1 == 0) {
        stopped = true;
      } else if (w0 != 0) {
        const double d = s1 / w1 - s0 / w0;
        score = static_cast<int64_t>(std::ceil(d * ((w0 / total) * (w1 / total) * d) + 0.5));
      }
    }
    if (score >= bestScore) {
      bestScore = score;
      best = t;
    }
  }
  return best;
}

// Length of the colour vector scaled to bytes. The divisor is slightly above the length of white,
// about 441.67, so white gives 254 after truncation.
int32_t CBinBase::ValueGrey(int32_t r, int32_t g, int32_t b) {
  return static_cast<int32_t>(std::sqrt(static_cast<double>(r * r + g * g + b * b)) * (255.0 / 441.7));
}

int32_t CBinBase::ValueHue(int32_t r, int32_t g, int32_t b) {
  if (r == g && g == b) return 0;
  const double num = r - (g + b) / 2.0;
  const double den = std::sqrt(static_cast<double>((r - g) * (r - g) + (r - b) * (g - b)));
  // Guards the division; the clamp below keeps rounding from pushing the ratio outside the domain
  // of acos.
  if (den == 0) return 0;
  // Radians to degrees, truncated: pure green has the ratio -0.5 and gives 119.
  return static_cast<int32_t>(std::acos(std::clamp(num / den, -1.0, 1.0)) * 57.295355552535874);
}

CBinTextLine::CBinTextLine(CHDBitmap* image) : CBinBase(image), m_edgeCut(0) {}

void CBinTextLine::Estimate_Histogram(const uint8_t* source, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                                      uint32_t* histogram) {
  // The counts replace what the caller's 256 bins held before. The box is inclusive, and row
  // padding stays uncounted if x1 is below the width.
  std::memset(histogram, 0, 256 * sizeof(uint32_t));
  for (int32_t y = y0; y <= y1; ++y) {
    const uint8_t* row = source + static_cast<size_t>(y) * m_rowBytes;
    for (int32_t x = x0; x <= x1; ++x) ++histogram[row[x]];
  }
}

namespace {

// Applies a 3 x 3 filter to every interior pixel of a grey image; the border
// (first and last row, first and last pixel column) is copied as it stands.
// pixel(up, row, down, x) gives the filtered value of row[x].
template <class Pixel>
void Filter3x3(const uint8_t* s, uint8_t* d, int32_t w, int32_t h, int32_t st, Pixel pixel) {
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = s + static_cast<size_t>(y) * st;
    uint8_t* out = d + static_cast<size_t>(y) * st;
    // Copying the outer rows whole keeps up and down inside the image below. Source and
    // destination must be different buffers, as the next row still reads the unfiltered pixels of
    // this one.
    if (y == 0 || y == h - 1 || w < 3) {
      std::memcpy(out, row, static_cast<size_t>(w));
      continue;
    }
    const uint8_t* up = row - st;
    const uint8_t* down = row + st;
    out[0] = row[0];
    out[w - 1] = row[w - 1];
    for (int32_t x = 1; x < w - 1; ++x) out[x] = pixel(up, row, down, x);
  }
}

}  // namespace

// The border of the image is copied by the filters and is 0 in the edge map.
void CBinTextLine::Image_Smooth(const uint8_t* s, uint8_t* d) {
  // The 3 x 3 sum divided by 9.0 and truncated is the integer quotient.
  Filter3x3(s, d, m_width, m_height, m_rowBytes, [](const uint8_t* up, const uint8_t* row, const uint8_t* down, int32_t x) {
    const int32_t sum =
        up[x - 1] + up[x] + up[x + 1] + row[x - 1] + row[x] + row[x + 1] + down[x - 1] + down[x] + down[x + 1];
    return static_cast<uint8_t>(sum / 9);
  });
}

// Weighs the centre by k and subtracts its eight neighbours, so a flat area of level v becomes (k
// - 8) * v. With k = 9.6, level 100 becomes about 160, while 200 would become 320 and saturates at
// 255.
void CBinTextLine::Image_Sharpening(const uint8_t* s, uint8_t* d, float k) {
  Filter3x3(s, d, m_width, m_height, m_rowBytes, [k](const uint8_t* up, const uint8_t* row, const uint8_t* down, int32_t x) {
    const int32_t ring = up[x - 1] + up[x] + up[x + 1] + row[x - 1] + row[x + 1] + down[x - 1] + down[x] + down[x + 1];
    return Clamp255(k * static_cast<float>(row[x]) - static_cast<float>(ring));
  });
}

namespace {

// Squared Sobel gradient of an interior pixel.
inline int32_t SobelSquared(const uint8_t* up, const uint8_t* row, const uint8_t* down, int32_t x) {
  const int32_t gx = (up[x + 1] + 2 * row[x + 1] + down[x + 1]) - (up[x - 1] + 2 * row[x - 1] + down[x - 1]);
  const int32_t gy = (down[x - 1] + 2 * down[x] + down[x + 1]) - (up[x - 1] + 2 * up[x] + up[x + 1]);
  return gx * gx + gy * gy;
}

// The magnitude truncated to an integer and clamped to 255; the square root
// in single precision is exact enough below 256 squared.
inline uint8_t Magnitude(int32_t squared) {
  if (squared >= 255 * 255) return 255;
  return static_cast<uint8_t>(std::sqrt(static_cast<float>(squared)));
}

}  // namespace

// With threshold set, the output is 0 on an edge and 255 elsewhere; otherwise it is the magnitude.
// Border pixels get 0 in both modes, which the thresholded form reads as an edge. LinearInv relies
// on this for the ink frame of an inverted mask.
void CBinTextLine::Sobel_Operator(const uint8_t* s, uint8_t* d, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                                  bool threshold) {
  const int32_t w = m_width, h = m_height, st = m_rowBytes;
  const int32_t cut = EdgeCut();
  // magnitude > cut, as a test on the square: floor(sqrt(m2)) > cut
  const int32_t above = cut >= 255 ? INT32_MAX : (cut + 1) * (cut + 1);
  for (int32_t y = y0; y <= y1; ++y) {
    uint8_t* out = d + static_cast<size_t>(y) * st;
    if (y == 0 || y == h - 1) {
      std::memset(out + x0, 0, static_cast<size_t>(x1 - x0 + 1));
      continue;
    }
    const uint8_t* row = s + static_cast<size_t>(y) * st;
    const uint8_t* up = row - st;
    const uint8_t* down = row + st;
    for (int32_t x = x0; x <= x1; ++x) {
      if (x == 0 || x == w - 1) {
        out[x] = 0;
        continue;
      }
      const int32_t m2 = SobelSquared(up, row, down, x);
      // A cut of 250 needs a square of 251 * 251 = 63001; 63000 still truncates to magnitude 250
      // and is no edge.
      out[x] = threshold ? (m2 >= above ? 0 : 255) : Magnitude(m2);
    }
  }
}

// Writes 0 below t and 255 otherwise, and returns 2 when ink exceeds paper by more than a tenth,
// else 0. Without force, a mask byte that is already 0 stays 0 and is not counted as paper. Source
// and mask may be the same buffer when force is set, because each pixel is compared before it is
// written.
int32_t CBinTextLine::Gray2Bin(int32_t t, const uint8_t* source, uint8_t* mask, bool force) {
  uint64_t ink = 0, paper = 0;
  for (int32_t y = 0; y < m_height; ++y) {
    for (int32_t x = 0; x < m_width; ++x) {
      const size_t i = static_cast<size_t>(y) * m_rowBytes + x;
      if (source[i] < t) {
        mask[i] = 0;
        ++ink;
      } else if (mask[i] != 0 || force) {
        mask[i] = 255;
        ++paper;
      }
    }
  }
  // With 100 paper pixels, 110 ink pixels still give 0 and 111 give 2.
  return 10 * ink > 11 * paper ? 2 : 0;
}

// Returns the mean of levels 0..131, or -1 if these levels are not a broad dark mass: they must
// hold at least 47 percent of the pixels in 0..254, have a mean of 49..127, and have an eighth of
// their pixels at least 21 levels below it. Decide_LumBlock uses the mean as the bin limit for
// Otsu.
int32_t CBinTextLine::CalGrayLevelVar(const uint32_t* h) {
  const uint64_t s = Count(h, 0, 131);
  uint64_t m = 0;
  for (int32_t i = 0; i <= 131; ++i) m += static_cast<uint64_t>(i) * h[i];
  const uint64_t total = Count(h, 0, 254);
  if (s == 0 || 100 * s < 47 * total) return -1;
  const int32_t mean = static_cast<int32_t>(m / s);
  if (mean < 49 || mean > 127) return -1;
  if (8 * Count(h, 0, mean - 21) < s) return -1;
  return mean;
}

// Picks the level from which CalSepSum starts its search: 1 when under half of the image lies in
// 25..229, 2 when at least a tenth lies in 192..254, otherwise 0.
int32_t CBinTextLine::Estimate_Level(const uint8_t* source) {
  uint32_t h[256];
  // m_histogram may describe the smoothed image by now, so the saved source histogram is used.
  if (source == m_image->pBits && m_haveSourceHistogram) std::memcpy(h, m_sourceHistogram, sizeof h);
  else Estimate_Histogram(source, 0, m_width - 1, 0, m_height - 1, h);
  const uint64_t n = static_cast<uint64_t>(m_rowBytes) * static_cast<uint64_t>(m_height);
  if (2 * Count(h, 25, 229) < n) return 1;
  return 10 * Count(h, 192, 254) >= n ? 2 : 0;
}

int32_t CBinTextLine::Decide_Level(const uint8_t* image, int32_t level) {
  const uint64_t n = static_cast<uint64_t>(m_rowBytes) * static_cast<uint64_t>(m_height);
  uint64_t zeros = 0;
  for (uint64_t i = 0; i < n; ++i) zeros += image[i] == 0;
  // The limits 13.9 and 7 percent also appear in CalSepSum, and the two places must agree.
  if (zeros * 1000 > 139 * n) return level + 2;
  if (zeros * 100 < 7 * n) return level - 1;
  return level;
}

// Measures how fragmented the edges are. It settles on a cut that gives a moderate share of edge
// pixels, then counts the lower right ends of edge runs. Returns -1 if the buffer cannot be
// allocated, which Decide_LumBlock treats like a low count.
int32_t CBinTextLine::CalSepSum(const uint8_t* source) {
  // The edge map is only ever compared with the level's cut, so the squared
  // gradient (clamped where the magnitude reaches 255) stands in for it:
  // magnitude >= cut exactly when the square >= cut squared.
  const size_t n = static_cast<size_t>(m_rowBytes) * static_cast<size_t>(m_height);
  // Zeroed memory matters: the border is never written and so never counts as an edge.
  std::unique_ptr<uint16_t, FreeDeleter> squares(static_cast<uint16_t*>(std::calloc(n ? n : 1, sizeof(uint16_t))));
  if (!squares) return -1;
  const int32_t w = m_width, h = m_height, st = m_rowBytes;
  // Indexed by level 0..3; the last entry serves any other level. The largest square, 65025, still
  // fits uint16_t.
  static constexpr int32_t kCuts[5] = {82, 145, 217, 255, 127};
  for (int32_t y = 1; y + 1 < h; ++y) {
    const uint8_t* row = source + static_cast<size_t>(y) * st;
    uint16_t* out = squares.get() + static_cast<size_t>(y) * st;
    for (int32_t x = 1; x + 1 < w; ++x)
      out[x] = static_cast<uint16_t>(std::min(SobelSquared(row - st, row, row + st, x), 255 * 255));
  }
  // Edge pixels are counted once per cut, so the search below needs no further pass over the
  // image.
  uint64_t atLeast[5] = {};
  const uint16_t* all = squares.get();
  for (int k = 0; k < 5; ++k) {
    const uint32_t edge = static_cast<uint32_t>(kCuts[k] * kCuts[k]);
    uint64_t count = 0;
    for (size_t i = 0; i < n; ++i) count += all[i] >= edge;
    atLeast[k] = count;
  }
  auto cutIndex = [](int32_t level) { return level >= 0 && level <= 3 ? level : 4; };
  int32_t level = Estimate_Level(source);
  // The search ends when the level stays put or has moved both ways; reaching 3 or 0 counts as
  // having moved up or down. From level 1, too many edges lead to 3; too few there lead to 2, and
  // it stops.
  bool up = false, down = false;
  while (!(up && down)) {
    const uint64_t zeros = atLeast[cutIndex(level)];
    // The level step of Decide_Level.
    int32_t next = level;
    if (zeros * 1000 > 139 * n) next = level + 2;
    else if (zeros * 100 < 7 * n) next = level - 1;
    next = std::clamp(next, 0, 3);
    if (next == level) break;
    if (next > level || next == 3) up = true;
    if (next < level || next == 0) down = true;
    level = next;
  }
  const int32_t cut = kCuts[cutIndex(level)];
  const uint32_t edge = static_cast<uint32_t>(cut * cut);
  int32_t count = 0;
  for (int32_t y = 0; y + 1 < h; ++y) {
    const uint16_t* row = squares.get() + static_cast<size_t>(y) * st;
    const uint16_t* below = row + st;
    for (int32_t x = 1; x + 1 < w; ++x) {
      // Counts an edge pixel with no edge to its right or in the three places below. A vertical
      // line one pixel wide and five high counts once, at its lowest pixel.
      if (row[x] >= edge && row[x + 1] < edge && below[x - 1] < edge && below[x] < edge && below[x + 1] < edge) ++count;
    }
  }
  return count;
}

// Fills the mask with 0 and 255 and returns the code for LinearInv: 0 or 2 from Gray2Bin, 3 or 5
// when the dark recipe uses Otsu, and 5 from a retry. The image must have pixels, because the dark
// share is divided by the area.
int32_t CBinTextLine::Decide_LumBlock(uint8_t* a, uint8_t* m) {
  const uint8_t* s = m_image->pBits;
  uint32_t* h = m_histogram;
  const int32_t x1 = m_width - 1, y1 = m_height - 1;
  Estimate_Histogram(s, 0, x1, 0, y1, h);
  std::memcpy(m_sourceHistogram, h, sizeof m_sourceHistogram);  // the edge-fragment count needs it again
  m_haveSourceHistogram = true;
  const uint64_t area = static_cast<uint64_t>(m_width) * static_cast<uint64_t>(m_height);
  const int64_t p = static_cast<int64_t>(100 * Count(h, 0, 127) / area);
  auto brightBelow = [&](int32_t tenths) {  // 10 x the bright fraction below tenths
    return 10 * Count(h, 191, 255) < static_cast<uint64_t>(tenths) * Count(h, 0, 255);
  };
  // The first threshold made mostly ink, so the text is taken to be the bright part. The threshold
  // rises by 10 and code 5 makes LinearInv invert the mask.
  auto retry = [&]() {
    const int32_t t = CalThrByFB(h) + 10;
    Gray2Bin(t, a, m, true);
    m_edgeCut = 250;
    return 5;
  };
  if (p <= 80) {
    // The percentage is truncated, so a dark share of 15.9 percent still counts as 15 and is
    // light.
    m_recipe = p <= 15 ? kLight : kMedium;
    Image_Smooth(s, a);
    Estimate_Histogram(a, 0, x1, 0, y1, h);
    const int32_t r = Gray2Bin(CalThrByFB(h), a, m, true);
    if (r == 2) return retry();
    if (m_recipe == kLight) {
      // From here h describes the smoothed image: sharpening is considered only if under 80
      // percent of it is at 191 or above.
      if (!brightBelow(8)) return r;
      const int32_t c = CalSepSum(s);
      if (c < 1951) return r;
      Image_Sharpening(a, m, c <= 3000 ? 9.6f : (c <= 6000 ? 9.8f : 9.9f));
      Estimate_Histogram(m, 0, x1, 0, y1, h);
      Gray2Bin(CalThrByFB(h) + (p < 6 ? 40 : 0), m, m, true);
      // The mask is new but the code is that of the first pass. It is 0 here, as 2 has left
      // through the retry.
      return r;
    }
    if (!brightBelow(6)) return r;
    const int32_t c = CalSepSum(s);
    if (c >= 2400 && c <= 6000) {
      Estimate_Histogram(a, 0, x1, 0, y1, h);
      return Gray2Bin(std::min(CalThrByFB(h), 250), a, m, true);
    }
    Image_Sharpening(a, m, c < 2400 ? 10.1f : 9.8f);
    Estimate_Histogram(m, 0, x1, 0, y1, h);
    return Gray2Bin(CalThrByFB(h), m, m, true);
  }
  m_recipe = kDark;
  const int32_t v = CalGrayLevelVar(h);
  // Adding 3 turns 0 into 3 and 2 into 5, so LinearInv also merges the strong edges into the ink.
  if (v > 0) return Gray2Bin(CalThrByOtsu(h, v), s, m, false) + 3;
  return Gray2Bin(CalThrByFB(h), s, m, false);
}

// Rewrites the mask to 1 for ink and 254 for paper. Codes 0 and 3 clean up inside the border, 2
// and 5 invert the whole box, and 2, 3 and 5 then add strong source edges as ink. Here bottom is
// the smaller row index.
void CBinTextLine::LinearInv(const inv_rect& block, uint8_t* a, uint8_t* m) {
  const int32_t st = m_rowBytes;
  int32_t x0 = block.left, x1 = block.right, y0 = block.bottom, y1 = block.top;
  if (block.code == 0 || block.code == 3) {
    // Clean-up inside the border: a paper pixel with at most one paper
    // neighbour becomes ink. Left and lower neighbours are already rewritten.
    x0 = std::max(x0, 1);
    x1 = std::min(x1, m_width - 2);
    y0 = std::max(y0, 1);
    y1 = std::min(y1, m_height - 2);
    for (int32_t y = y0; y <= y1; ++y) {
      uint8_t* row = m + static_cast<size_t>(y) * st;
      const uint8_t* up = row - st;
      const uint8_t* down = row + st;
      for (int32_t x = x0; x <= x1; ++x) {
        uint8_t& v = row[x];
        if (v == 0) {
          v = 1;
        } else if (v == 255) {
          // Above 1 means paper whether a neighbour is still 255 or already 254, so rewritten and
          // untouched pixels can be mixed.
          if (row[x - 1] > 1 && row[x + 1] > 1) {
            v = 254;  // two paper neighbours already
          } else {
            const int32_t paper = (row[x - 1] > 1) + (row[x + 1] > 1) + (up[x] > 1) + (down[x] > 1);
            // A filled pixel counts as ink for the next one, so a one-pixel row of paper enclosed
            // by ink vanishes from left to right.
            v = paper <= 1 ? 1 : 254;
          }
        }
      }
    }
  } else if (block.code == 2 || block.code == 5) {
    for (int32_t y = y0; y <= y1; ++y) {
      for (int32_t x = x0; x <= x1; ++x) {
        uint8_t& v = m[static_cast<size_t>(y) * st + x];
        if (v == 0) v = 254;
        else if (v == 255) v = 1;
      }
    }
  }
  if (block.code == 2 || block.code == 3 || block.code == 5) {
    // For code 3 the box was shrunk by the border and is empty if the image has fewer than three
    // columns or rows.
    if (x0 > x1 || y0 > y1) return;
    m_edgeCut = 250;
    Sobel_Operator(m_image->pBits, a, x0, x1, y0, y1, true);
    for (int32_t y = y0; y <= y1; ++y) {
      for (int32_t x = x0; x <= x1; ++x) {
        const size_t i = static_cast<size_t>(y) * st + x;
        m[i] = (a[i] == 0 || m[i] == 1) ? 1 : 254;
      }
    }
  }
}

// Merges a second mask, where 0 is ink, into one already in the 1 and 254 form.
uint8_t CBinTextLine::ImageBlocks_OR(const inv_rect& block, uint8_t* mask, const uint8_t* sourceMask) {
  for (int32_t y = block.bottom; y <= block.top; ++y) {
    for (int32_t x = block.left; x <= block.right; ++x) {
      const size_t i = static_cast<size_t>(y) * m_rowBytes + x;
      mask[i] = (sourceMask[i] == 0 || mask[i] == 1) ? 1 : 254;
    }
  }
  return 1;
}

// Zeroed memory leaves next null, which is where delete_inv stops.
inv_rect* CBinTextLine::inv_rect_new() { return static_cast<inv_rect*>(std::calloc(1, sizeof(inv_rect))); }

void CBinTextLine::delete_inv(inv_rect* chain) {
  while (chain) {
    inv_rect* next = chain->next;
    std::free(chain);
    chain = next;
  }
}

int32_t CBinTextLine::DoBinLumenta() {
  // An image without pixels has nothing to measure (and would divide by zero).
  if (m_width <= 0 || m_height <= 0 || m_bitCount != 8 || !m_image->pBits) return 0;
  const size_t n = static_cast<size_t>(m_rowBytes) * static_cast<size_t>(m_height);
  Buffer a = Allocate(n), m = Allocate(n);
  inv_rect* node = inv_rect_new();
  if (!a || !m || !node) {
    delete_inv(node);
    return 0;
  }
  // Gray2Bin without force skips mask bytes that are 0, so the mask must start as paper.
  std::memset(m.get(), 255, n);
  const int32_t code = Decide_LumBlock(a.get(), m.get());
  node->left = 0;
  node->right = m_width - 1;
  node->bottom = 0;
  node->top = m_height - 1;
  node->code = static_cast<uint8_t>(code);
  std::memset(a.get(), 255, n);
  LinearInv(*node, a.get(), m.get());
  delete_inv(node);
  a.reset();
  m_image->Image_Binary(m.get());
  return 1;
}

}  // namespace pixeltools

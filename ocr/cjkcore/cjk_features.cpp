/*
 * Turns a character image, one byte per pixel with non-zero as ink, into the numbers a
 * recognizer's model takes. DotDensityNN stretches an image to a wanted size, the Compute
 * functions count edge depths, ink and directions on the N x N image, and TransformFeature
 * projects the raw vector to int16 values. BuildTurnMap gives the index order for turned images,
 * so it depends on the exact layout the Compute functions write.
 */
#include "ocr/cjkcore/cjk_features.h"

#include <cmath>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace cjkcore {

// From the gradient of the mask: gx = (UR + 2R + DR) - (UL + 2L + DL),
// gy = (DL + 2D + DR) - (UL + 2U + UR), the angle atan2(gx, gy) modulo 180
// degrees in four bins of 45 centred on 0, 45, 90 and 135, numbered
// (4 - bin) modulo 4; no gradient, no direction.
const int16_t kSobel[256] = {
    -1, 3,  0,  0,  1, 0,  0,  0,  2, 2,  3,  3,  3,  3,  0,  3,  //
    2,  1,  1,  0,  2, 1,  1,  1,  -1, 3, 0,  0,  1,  0,  0,  0,  //
    1,  2,  3,  3,  -1, 3, 0,  0,  2, 2,  2,  3,  2,  2,  3,  3,  //
    3,  -1, 1,  0,  2, 1,  1,  0,  1, 2,  3,  3,  -1, 3,  0,  0,  //
    0,  1,  -1, 3,  3, -1, 1,  0,  1, 2,  2,  2,  1,  2,  3,  3,  //
    3,  3,  2,  1,  2, 2,  2,  1,  0, 1,  -1, 3,  3,  -1, 1,  0,  //
    0,  1,  1,  2,  0, 1,  -1, 3,  1, 1,  2,  2,  1,  2,  2,  2,  //
    0,  0,  3,  -1, 3, 3,  2,  1,  0, 1,  1,  2,  0,  1,  -1, 3,  //
    3,  -1, 1,  0,  2, 1,  1,  0,  1, 2,  3,  3,  -1, 3,  0,  0,  //
    2,  2,  2,  1,  2, 2,  1,  1,  3, -1, 1,  0,  2,  1,  1,  0,  //
    0,  1,  -1, 3,  3, -1, 1,  0,  1, 2,  2,  2,  1,  2,  3,  3,  //
    3,  3,  2,  1,  2, 2,  2,  1,  0, 1,  -1, 3,  3,  -1, 1,  0,  //
    0,  0,  3,  -1, 3, 3,  2,  1,  0, 1,  1,  2,  0,  1,  -1, 3,  //
    3,  3,  2,  2,  3, 2,  2,  2,  0, 0,  3,  -1, 3,  3,  2,  1,  //
    0,  0,  0,  1,  0, 0,  3,  -1, 1, 1,  1,  2,  0,  1,  1,  2,  //
    3,  0,  3,  3,  3, 3,  2,  2,  0, 0,  0,  1,  0,  0,  3,  -1,
};

namespace {

// The fixed strips and cells below, such as 16 strips of 4 lines, cover the image exactly only for
// a side of 64.
constexpr int N = kNormSize;

bool InkAt(const uint8_t* image, int x, int y) {
  return x >= 0 && y >= 0 && x < N && y < N && image[y * N + x] != 0;
}

// Cumulative boundaries of the target cells over one axis of the source
// (single precision, as the trained models expect), then the source index of
// every target cell.
void MapAxis(const std::vector<int32_t>& density, int32_t total, int targetSize, std::vector<float>& bound,
             std::vector<int32_t>& index) {
  const int size = static_cast<int>(density.size());
  const float unit = static_cast<float>(targetSize) / static_cast<float>(total);
  // Taking 1 off makes the running sum end near targetSize - 1, the last cell. Densities {4, 4}
  // and four cells give a unit of 0.5 and bounds 1 and 3.
  bound[0] = static_cast<float>(density[0]) * unit - 1.0f;
  for (int y = 1; y <= size - 2; ++y) bound[y] = static_cast<float>(density[y]) * unit + bound[y - 1];
  // Set outright, so rounding cannot leave the last cell beyond the last bound. With a single
  // source line this is bound[0], and every cell takes index 0.
  bound[size - 1] = static_cast<float>(targetSize - 1);
  int y = 1;
  for (int t = 0; t < targetSize; ++t) {
    if (bound[0] >= static_cast<float>(t)) {
      index[t] = 0;
      continue;
    }
    while (y < size - 1 && bound[y] < static_cast<float>(t)) ++y;
    const double lower = bound[y - 1], upper = bound[y];
    const double at = (y - 1) + (t - lower) / (upper - lower) + 0.4999;
    int32_t row = static_cast<int32_t>(at);
    if (row > size - 1) row = size - 1;
    index[t] = row;
  }
}

}  // namespace

// Bits run row by row from upper left (0) to lower right (7), leaving out the pixel itself. kSobel
// is indexed in this order, so both paths must keep it: ink in the upper three alone gives 7.
uint8_t NeighbourMask(const uint8_t* image, int x, int y) {
  if (x >= 1 && y >= 1 && x < N - 1 && y < N - 1) {
    // Inside the border every neighbour is in the image.
    const uint8_t* up = image + (y - 1) * N + x;
    const uint8_t* at = up + N;
    const uint8_t* down = at + N;
    return static_cast<uint8_t>((up[-1] != 0) | (up[0] != 0) << 1 | (up[1] != 0) << 2 | (at[-1] != 0) << 3 |
                                (at[1] != 0) << 4 | (down[-1] != 0) << 5 | (down[0] != 0) << 6 |
                                (down[1] != 0) << 7);
  }
  static constexpr int kDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
  static constexpr int kDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
  uint8_t mask = 0;
  for (int b = 0; b < 8; ++b)
    if (InkAt(image, x + kDx[b], y + kDy[b])) mask = static_cast<uint8_t>(mask | (1u << b));
  return mask;
}

// Nearest-neighbour resize in which lines with more ink take more of the target. Both index tables
// are complete before the first write, so target is untouched when this returns false.
bool DotDensityNN(int newWidth, int newHeight, int width, int height, const uint8_t* source, uint8_t* target) {
  if (source == nullptr || target == nullptr || width < 1 || height < 1 || newWidth < 1 || newHeight < 1) return false;
  try {
    // The starting weight of 4 gives blank lines a share and keeps the totals above zero. A row
    // with 12 ink pixels weighs 16, four times an empty one.
    std::vector<int32_t> rows(height, 4), columns(width, 4);
    std::vector<float> rowBound(height), columnBound(width);
    std::vector<int32_t> rowIndex(newHeight), columnIndex(newWidth);
    int32_t rowTotal = 0, columnTotal = 0;
    for (int y = 0; y < height; ++y) {
      const uint8_t* line = source + static_cast<size_t>(y) * width;
      for (int x = 0; x < width; ++x)
        if (line[x] != 0) {
          ++rows[y];
          ++columns[x];
        }
    }
    for (int32_t r : rows) rowTotal += r;
    for (int32_t c : columns) columnTotal += c;
    MapAxis(rows, rowTotal, newHeight, rowBound, rowIndex);
    MapAxis(columns, columnTotal, newWidth, columnBound, columnIndex);
    for (int t = 0; t < newHeight; ++t) {
      const uint8_t* line = source + static_cast<size_t>(rowIndex[t]) * width;
      for (int s = 0; s < newWidth; ++s) target[t * newWidth + s] = line[columnIndex[s]];
    }
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Writes 64 depth sums, then 64 sums of the depth's change from line to line, both ordered by side
// and then strip.
void ComputeSSLFeature(const uint8_t* image, uint8_t* out) {
  int previous[4] = {0, 0, 0, 0};  // left, top, right, bottom
  for (int strip = 0; strip < 16; ++strip) {
    int sums[4] = {0, 0, 0, 0}, variation[4] = {0, 0, 0, 0};
    for (int line = strip * 4; line < strip * 4 + 4; ++line) {
      // 32 stands when a side meets no ink in its half. Over four lines either total is at most
      // 128 and fits a byte.
      int depth[4] = {32, 32, 32, 32};
      for (int i = 0; i < 32; ++i)
        if (image[line * N + i] != 0) { depth[0] = i; break; }
      for (int i = 0; i < 32; ++i)
        if (image[i * N + line] != 0) { depth[1] = i; break; }
      for (int i = 0; i < 32; ++i)
        if (image[line * N + N - 1 - i] != 0) { depth[2] = i; break; }
      for (int i = 0; i < 32; ++i)
        if (image[(N - 1 - i) * N + line] != 0) { depth[3] = i; break; }
      for (int side = 0; side < 4; ++side) {
        sums[side] += depth[side];
        variation[side] += std::abs(depth[side] - previous[side]);
        previous[side] = depth[side];
      }
    }
    for (int side = 0; side < 4; ++side) {
      out[side * 16 + strip] = static_cast<uint8_t>(sums[side]);
      out[64 + side * 16 + strip] = static_cast<uint8_t>(variation[side] > 255 ? 255 : variation[side]);
    }
  }
}

// Counts the ink of 4 x 4 cells, at most 16 each: the pixel at x = 10, y = 5 adds to index 1 * 16
// + 2 = 18.
void ComputeMeshFeature(const uint8_t* image, uint8_t* out) {
  std::memset(out, 0, 256);
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x)
      if (image[y * N + x] != 0) ++out[(y / 4) * 16 + x / 4];
}

void ComputePDirFeature(const uint8_t* image, uint8_t* out) {
  std::memset(out, 0, 256);
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) {
      if (image[y * N + x] == 0) continue;
      const int16_t d = kSobel[NeighbourMask(image, x, y)];
      // Balanced neighbours, as inside solid ink, give -1, which must not become an index. At x =
      // 10, y = 5, direction 2 adds to 0 + 4 + 2 = 6.
      if (d >= 0) ++out[(y / 8) * 32 + (x / 8) * 4 + d];
    }
}

namespace {

void CountDirection(const uint8_t* image, int x, int y, uint8_t* counts) {
  const int16_t d = kSobel[NeighbourMask(image, x, y)];
  if (d >= 0) ++counts[d];
}

// One line of the contour scan: the pixels at(0) .. at(31) from one side;
// the first ink pixel counts in first, the next ink pixel after paper in
// second.
template <typename F>
void ContourLine(const uint8_t* image, F at, uint8_t* first, uint8_t* second) {
  int i = 0;
  for (; i < 32; ++i) {
    int x, y;
    at(i, x, y);
    if (image[y * N + x] != 0) {
      CountDirection(image, x, y, first);
      break;
    }
  }
  // Starting past the first hit keeps i - 1 valid. When no ink was found, i is already 32 and the
  // loop does not run.
  for (++i; i < 32; ++i) {
    int x, y, px, py;
    at(i, x, y);
    at(i - 1, px, py);
    if (image[y * N + x] != 0 && image[py * N + px] == 0) {
      CountDirection(image, x, y, second);
      break;
    }
  }
}

}  // namespace

void ComputeContourDirFeature(const uint8_t* image, uint8_t* out) {
  std::memset(out, 0, 256);
  for (int pass = 0; pass < 2; ++pass)
    for (int strip = 0; strip < 8; ++strip) {
      uint8_t a[4] = {}, b[4] = {}, c[4] = {}, d[4] = {};
      for (int line = strip * 8; line < strip * 8 + 8; ++line) {
        if (pass == 0) {
          ContourLine(image, [line](int i, int& x, int& y) { x = i; y = line; }, a, b);
          ContourLine(image, [line](int i, int& x, int& y) { x = N - 1 - i; y = line; }, c, d);
        } else {
          ContourLine(image, [line](int i, int& x, int& y) { x = line; y = i; }, a, b);
          ContourLine(image, [line](int i, int& x, int& y) { x = line; y = N - 1 - i; }, c, d);
        }
      }
      // Pass 0 scans rows, pass 1 columns. Pass 1, strip 3 gives base 44, so its first hits from
      // the bottom go to 108 to 111.
      const int base = pass * 32 + strip * 4;
      for (int k = 0; k < 4; ++k) {
        out[base + k] = a[k];
        out[base + 64 + k] = c[k];
        out[base + 128 + k] = b[k];
        out[base + 192 + k] = d[k];
      }
    }
}

void ComputeRawFeatures(const uint8_t* image, uint8_t* raw) {
  ComputeSSLFeature(image, raw + kProfileOffset);
  ComputeMeshFeature(image, raw + kMeshOffset);
  ComputePDirFeature(image, raw + kDirectionOffset);
}

namespace {

// The mean is in the scale after the shift: sum 1000, shift 3 and mean 25 give 100. Both
// transforms end here, which keeps their rounding and saturation the same.
int16_t Projected(int64_t sum, int shift, int32_t mean) {
  int64_t v = (sum >> shift) - mean;
  if (v > 32767) v = 32767;
  if (v < -32768) v = -32768;
  return static_cast<int16_t>(v);
}

#if defined(__x86_64__) || defined(__i386__)
// Each of the eight 32-bit lanes adds 40 pairs of products of an int16 and
// a byte, at most 40 x 2 x 32768 x 255 < 2^31 in size: exact; the lanes are
// added in 64 bits.
__attribute__((target("avx2"))) void TransformAvx2(const int16_t* matrix, const int32_t* means, int shift,
                                                   const uint8_t* raw, int16_t* out) {
  constexpr int kBlocks = kRawFeatures / 16;
  __m256i wide[kBlocks];
  // Zero-extended because madd multiplies signed int16 and bytes above 127 must stay positive.
  // Done once, for reuse with every matrix row.
  for (int j = 0; j < kBlocks; ++j)
    wide[j] = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + 16 * j)));
  for (int k = 0; k < kFeatures; ++k) {
    const int16_t* row = matrix + static_cast<size_t>(k) * kRawFeatures;
    __m256i acc = _mm256_setzero_si256();
    for (int j = 0; j < kBlocks; ++j)
      acc = _mm256_add_epi32(
          acc, _mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 16 * j)), wide[j]));
    alignas(32) int32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), acc);
    int64_t sum = 0;
    for (int32_t lane : lanes) sum += lane;
    out[k] = Projected(sum, shift, means[k]);
  }
}

// Asked once at start-up. A static initializer that runs earlier sees false and takes the plain
// loop, with the same results.
const bool kTransformAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
#endif

}  // namespace

void TransformFeatureReference(const int16_t* matrix, const int32_t* means, int shift, const uint8_t* raw,
                               int16_t* out) {
  for (int k = 0; k < kFeatures; ++k) {
    const int16_t* row = matrix + static_cast<size_t>(k) * kRawFeatures;
    int64_t sum = 0;
    for (int j = 0; j < kRawFeatures; ++j) sum += static_cast<int64_t>(row[j]) * raw[j];
    out[k] = Projected(sum, shift, means[k]);
  }
}

void TransformFeature(const int16_t* matrix, const int32_t* means, int shift, const uint8_t* raw, int16_t* out) {
#if defined(__x86_64__) || defined(__i386__)
  if (kTransformAvx2) return TransformAvx2(matrix, means, shift, raw, out);
#endif
  TransformFeatureReference(matrix, means, shift, raw, out);
}

// map[i] is the index in the unturned raw vector whose value goes to i in the turned one. turn
// counts clockwise quarter turns and must be 1 to 3, since it selects a row of kSides unchecked.
void BuildTurnMap(int turn, int16_t* map) {
  // Side blocks: 0 left, 1 top, 2 right, 3 bottom; new side s, index i takes
  // old side kFrom[s] at i or 15 - i.
  struct SSide { int from; bool reversed; };
  static constexpr SSide kSides[3][4] = {
      {{3, false}, {0, true}, {1, false}, {2, true}},
      {{2, true}, {3, true}, {0, true}, {1, true}},
      {{1, true}, {2, false}, {3, true}, {0, false}},
  };
  const int t = turn - 1;
  for (int block = 0; block < 2; ++block)
    for (int side = 0; side < 4; ++side)
      for (int i = 0; i < 16; ++i) {
        // For turn 1 the new top side reads the old left side backwards, so i = 0 takes 0 * 16 +
        // 15 = 15.
        const SSide from = kSides[t][side];
        map[block * 64 + side * 16 + i] =
            static_cast<int16_t>(block * 64 + from.from * 16 + (from.reversed ? 15 - i : i));
      }
  // Finds the old cell for a new one: for turn 1, (0, 0) comes from the lower left, in the mesh 15
  // * 16 = 240 past its offset.
  const auto turned = [turn](int r, int c, int last, int& orow, int& ocol) {
    if (turn == 1) { orow = last - c; ocol = r; }
    else if (turn == 2) { orow = last - r; ocol = last - c; }
    else { orow = c; ocol = last - r; }
  };
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c) {
      int orow, ocol;
      turned(r, c, 15, orow, ocol);
      map[kMeshOffset + r * 16 + c] = static_cast<int16_t>(kMeshOffset + orow * 16 + ocol);
    }
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) {
      int orow, ocol;
      turned(r, c, 7, orow, ocol);
      for (int d = 0; d < 4; ++d) {
        // A quarter turn shifts a direction by 90 degrees, two bins of 45, so 3 becomes 1. A half
        // turn changes nothing modulo 180.
        const int od = turn == 2 ? d : (d + 2) % 4;
        map[kDirectionOffset + r * 32 + c * 4 + d] = static_cast<int16_t>(kDirectionOffset + orow * 32 + ocol * 4 + od);
      }
    }
}

}  // namespace cjkcore

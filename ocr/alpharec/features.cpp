#include "ocr/alpharec/features.h"
#include "ocr/alpharec/vector_clones.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif


const int32_t pRowStartArray[8] = {0, 8, 16, 24, 32, 40, 48, 56};
const int32_t pRowEndArray[8] = {7, 15, 23, 31, 39, 47, 55, 63};
const int32_t pColStartArray[8] = {0, 8, 16, 24, 32, 40, 48, 56};
const int32_t pColEndArray[8] = {7, 15, 23, 31, 39, 47, 55, 63};

namespace {

// Neighbour bits: 0 NW, 1 N, 2 NE, 3 W, 4 E, 5 SW, 6 S, 7 SE (north is the
// row above). The compass ring N NE E SE S SW W NW in these bits:
constexpr int kRing[8] = {1, 2, 4, 7, 6, 5, 3, 0};

constexpr int Kirsch(int pattern, int direction) {
  int near = 0, far = 0;
  for (int k = 0; k < 8; ++k) {
    if ((pattern & (1 << kRing[k])) == 0) continue;
    const int distance = (k - direction + 8) % 8;
    if (distance <= 1 || distance == 7) {
      ++near;
    } else {
      ++far;
    }
  }
  const int value = 5 * near - 3 * far;
  return value < 0 ? -value : value;
}

constexpr std::array<uint8_t, 4 * 256> MakeKirschTable() {
  std::array<uint8_t, 4 * 256> t{};
  // Ring positions: N 0, NE 1, E 2, SE 3, S 4, SW 5, W 6, NW 7.
  constexpr int pairs[4][2] = {{0, 4}, {2, 6}, {1, 5}, {3, 7}};
  for (int d = 0; d < 4; ++d) {
    for (int f = 0; f < 256; ++f) {
      t[static_cast<size_t>(d * 256 + f)] =
          static_cast<uint8_t>(std::max(Kirsch(f, pairs[d][0]), Kirsch(f, pairs[d][1])));
    }
  }
  return t;
}


}  // namespace

const std::array<uint8_t, 4 * 256> g_Kirsch_grr = MakeKirschTable();

namespace {

inline int32_t NormAt(const uint8_t* norm, int32_t row, int32_t col) {
  return norm[row * kNormSize + col];
}

inline int32_t PatternInner(const uint8_t* norm, int32_t r, int32_t c) {
  const uint8_t* up = norm + (r - 1) * kNormSize + c;
  const uint8_t* mid = norm + r * kNormSize + c;
  const uint8_t* down = norm + (r + 1) * kNormSize + c;
  return up[-1] | up[0] << 1 | up[1] << 2 | mid[-1] << 3 | mid[1] << 4 | down[-1] << 5 | down[0] << 6 |
         down[1] << 7;
}

inline int32_t PatternBorder(const uint8_t* norm, int32_t r, int32_t c) {
  static constexpr int dr[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
  static constexpr int dc[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
  int32_t f = 0;
  for (int b = 0; b < 8; ++b) {
    const int32_t rr = r + dr[b], cc = c + dc[b];
    if (rr >= 0 && rr < kNormSize && cc >= 0 && cc < kNormSize && NormAt(norm, rr, cc) != 0) f |= 1 << b;
  }
  return f;
}

// The four edge strengths of a pattern packed into 16-bit lanes, so that one
// addition sums all four directions (64 pixels x 15 stays below 2^16).
constexpr std::array<uint64_t, 256> MakePackedKirsch() {
  const std::array<uint8_t, 4 * 256> t = MakeKirschTable();
  std::array<uint64_t, 256> packed{};
  for (size_t f = 0; f < 256; ++f) {
    for (size_t d = 0; d < 4; ++d) packed[f] |= static_cast<uint64_t>(t[d * 256 + f]) << (16 * d);
  }
  return packed;
}

constexpr std::array<uint64_t, 256> kPackedKirsch = MakePackedKirsch();

void StoreEdges(uint64_t sums, uint8_t* out4) {
  for (int d = 0; d < 4; ++d) out4[d] = static_cast<uint8_t>(((sums >> (16 * d)) & 0xFFFF) * 255 / 960);
}

template <bool kBorder>
void ZoneEdges(const uint8_t* norm, uint8_t* out4, int32_t zi, int32_t zj) {
  uint64_t sums = 0;
  for (int32_t r = pRowStartArray[zi]; r <= pRowEndArray[zi]; ++r) {
    for (int32_t c = pColStartArray[zj]; c <= pColEndArray[zj]; ++c) {
      sums += kPackedKirsch[static_cast<size_t>(kBorder ? PatternBorder(norm, r, c) : PatternInner(norm, r, c))];
    }
  }
  StoreEdges(sums, out4);
}

}  // namespace


namespace {

#if defined(__x86_64__)
// Set while the library loads; the processor's features are read first, as
// this may run before the run-time's own initialisers.
const bool kHaveWideBytes = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512bw") != 0;
}();
const bool kHaveByteShuffles = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512bw") != 0 && __builtin_cpu_supports("avx512vbmi") != 0;
}();

// ScaleRows for rows of 64 pixels out of at most 128: each output row is
// one byte shuffle of its input row by the column numbers. Only the input
// row's own bytes are read (masked loads).
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void ScaleRows64(int32_t outHeight, int32_t inWidth,
                                                                        int32_t inHeight, const uint8_t* in,
                                                                        uint8_t* out, bool flip,
                                                                        const int32_t* cols) {
  alignas(64) uint8_t index[64];
  for (int32_t j = 0; j < 64; ++j) index[j] = static_cast<uint8_t>(cols[j]);
  const __m512i columns = _mm512_load_si512(index);
  const __m512i one = _mm512_set1_epi8(1);
  const __mmask64 first = inWidth >= 64 ? ~__mmask64{0} : (__mmask64{1} << inWidth) - 1;
  const __mmask64 second = inWidth <= 64    ? 0
                           : inWidth >= 128 ? ~__mmask64{0}
                                            : (__mmask64{1} << (inWidth - 64)) - 1;
  for (int32_t i = 0; i < outHeight; ++i) {
    const int32_t r = ((inHeight - 1) * i * 256 / outHeight + 128) >> 8;
    const uint8_t* src = in + static_cast<size_t>(r) * static_cast<size_t>(inWidth);
    const __m512i low = _mm512_maskz_loadu_epi8(first, src);
    const __m512i high = _mm512_maskz_loadu_epi8(second, src + 64);  // nothing read when second is 0
    const __m512i picked = second == 0 ? _mm512_maskz_permutexvar_epi8(~__mmask64{0}, columns, low)
                                       : _mm512_permutex2var_epi8(low, columns, high);
    _mm512_storeu_si512(out + (flip ? outHeight - 1 - i : i) * 64,
                        _mm512_maskz_mov_epi8(_mm512_testn_epi8_mask(picked, picked), one));
  }
}
#endif

// Nearest-pixel scaling: output (i, j) = 1 where input (r(i), c(j)) is ink.
// Output row i goes to row outHeight - 1 - i when flipped. Consecutive
// output rows that sample the same input row are copied.
void ScaleRows(int32_t outWidth, int32_t outHeight, int32_t inWidth, int32_t inHeight, const uint8_t* in,
               uint8_t* out, bool flip) {
  int32_t cols[256];
  for (int32_t j = 0; j < outWidth; ++j) cols[j] = ((inWidth - 1) * j * 256 / outWidth + 128) >> 8;
#if defined(__x86_64__)
  if (kHaveByteShuffles && outWidth == 64 && inWidth <= 128) {
    ScaleRows64(outHeight, inWidth, inHeight, in, out, flip, cols);
    return;
  }
#endif
  int32_t previousRow = -1;
  const uint8_t* previousOut = nullptr;
  for (int32_t i = 0; i < outHeight; ++i) {
    const int32_t r = ((inHeight - 1) * i * 256 / outHeight + 128) >> 8;
    uint8_t* dst = out + (flip ? outHeight - 1 - i : i) * outWidth;
    if (r == previousRow) {
      std::memcpy(dst, previousOut, static_cast<size_t>(outWidth));
      continue;
    }
    const uint8_t* src = in + static_cast<size_t>(r) * static_cast<size_t>(inWidth);
    for (int32_t j = 0; j < outWidth; ++j) dst[j] = src[cols[j]] == 0 ? 1 : 0;
    previousRow = r;
    previousOut = dst;
  }
}

// The 64 pixels of a row as bits, column k in bit k: a byte that is not
// zero is ink.
inline uint64_t InkBits(const uint8_t* row) {
  uint64_t bits = 0;
#if defined(__SSE2__)
  // Sixteen bytes compared with zero and their signs gathered at once.
  const __m128i zero = _mm_setzero_si128();
  for (int32_t k = 0; k < kNormSize; k += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + k));
    const uint32_t empty = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
    bits |= static_cast<uint64_t>(~empty & 0xFFFFu) << k;
  }
#else
  // Each byte that is not zero becomes 1, and one multiplication gathers
  // eight of them.
  for (int32_t k = 0; k < kNormSize; k += 8) {
    uint64_t v;
    std::memcpy(&v, row + k, sizeof(v));
    v |= v >> 4;
    v |= v >> 2;
    v |= v >> 1;
    v &= 0x0101010101010101ULL;
    bits |= ((v * 0x0102040810204080ULL) >> 56) << k;
  }
#endif
  return bits;
}

// Ink pixels of eight bytes that each hold 0 or 1.
inline int32_t CountBytes8(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof(v));
  return static_cast<int32_t>((v * 0x0101010101010101ULL) >> 56);
}

}  // namespace

uint8_t* LinearNorm1_grr(int32_t outWidth, int32_t outHeight, int32_t inWidth, int32_t inHeight,
                         const uint8_t* in, uint8_t* out, int32_t& ok) {
  if (outWidth < 1 || outHeight < 1 || inWidth < 1 || inHeight < 1 || in == nullptr || out == nullptr ||
      outWidth > 256 || outHeight > 256) {
    ok = 0;
    return nullptr;
  }
  ScaleRows(outWidth, outHeight, inWidth, inHeight, in, out, false);
  ok = 1;
  return out;
}

int32_t Normalization_grr(int32_t width, int32_t height, const uint8_t* image, uint8_t* out) {
  if (width < 1 || height < 1 || image == nullptr || out == nullptr) return 0;
  // The character image runs bottom-up; the normalized image top-down: the
  // scaled rows are written flipped.
  ScaleRows(kNormSize, kNormSize, width, height, image, out, true);
  return 1;
}

namespace {

#if defined(__x86_64__)
// RowBits with a row in one 512-bit register: one test gives its bits.
__attribute__((target("avx512f,avx512bw"))) void RowBits64(const uint8_t* norm, uint64_t* bits) {
  for (int32_t k = 0; k < kNormSize; ++k) {
    const __m512i row = _mm512_loadu_si512(norm + k * kNormSize);
    bits[k] = _mm512_test_epi8_mask(row, row);
  }
}
#endif

// The ink of each of the 64 rows as bits (InkBits).
void RowBits(const uint8_t* norm, uint64_t* bits) {
#if defined(__x86_64__)
  if (kHaveWideBytes) {
    RowBits64(norm, bits);
    return;
  }
#endif
  for (int32_t k = 0; k < kNormSize; ++k) bits[k] = InkBits(norm + k * kNormSize);
}

// GetProfile_grr from the rows' bits.
void ProfileOfBits(int32_t* profile, const uint64_t* bits, int32_t limit, int32_t direction) {
  if (direction == 0 || direction == 1) {
    // Along each row, from the left (the lowest bit) or from the right edge
    // (the highest).
    for (int32_t k = 0; k < kNormSize; ++k) {
      const uint64_t b = bits[k];
      const int32_t d = b == 0 ? kNormSize : direction == 0 ? __builtin_ctzll(b) : __builtin_clzll(b);
      profile[k] = std::min(d, limit);
    }
    return;
  }
  // Down each column from the top (2) or up from the bottom (3), a row at a
  // time: the columns still open are bits of one word, and a row's ink
  // closes them at once.
  for (int32_t k = 0; k < kNormSize; ++k) profile[k] = limit;
  uint64_t open = ~uint64_t{0};
  for (int32_t d = 0; d < limit && open != 0; ++d) {
    const uint64_t ink = bits[direction == 2 ? d : kNormSize - 1 - d];
    for (uint64_t hit = ink & open; hit != 0; hit &= hit - 1) profile[__builtin_ctzll(hit)] = d;
    open &= ~ink;
  }
}

}  // namespace

int32_t* GetProfile_grr(int32_t* profile, const uint8_t* norm, int32_t limit, int32_t direction) {
  uint64_t bits[kNormSize];
  RowBits(norm, bits);
  ProfileOfBits(profile, bits, std::clamp(limit, 0, kNormSize), direction);
  return profile;
}

ALPHAREC_VECTOR_CLONES
void PeripheryFeatureOfOneSide_grr(uint8_t* out, const int32_t* profile, int32_t slot, const int32_t* starts,
                                   const int32_t* ends, int32_t bands, int32_t increments) {
  int32_t s[kNormSize];
  s[0] = (profile[0] + profile[1]) >> 1;
  for (int32_t k = 1; k < kNormSize - 1; ++k) {
    s[k] = (profile[k - 1] >> 2) + (profile[k] >> 1) + (profile[k + 1] >> 2);
  }
  s[kNormSize - 1] = (profile[kNormSize - 2] + profile[kNormSize - 1]) >> 1;
  bool eights = bands == 8;
  for (int32_t z = 0; eights && z < 8; ++z) eights = starts[z] == 8 * z && ends[z] == 8 * z + 7;
  if (eights) {
    // The usual eight bands of eight, in loops of fixed length that the
    // compiler turns into vector code: the rises and falls between
    // neighbours first, then each band's sums (its first entry has no
    // step of its own in the band).
    int32_t rise[kNormSize], fall[kNormSize];
    rise[0] = fall[0] = 0;
    for (int32_t k = 1; k < kNormSize; ++k) {
      const int32_t step = s[k] - s[k - 1];
      rise[k] = step > 0 ? step : 0;
      fall[k] = step < 0 ? -step : 0;
    }
    for (int32_t z = 0; z < 8; ++z) {
      int32_t sum = 0, up = 0, down = 0;
      for (int32_t k = 0; k < 8; ++k) sum += s[8 * z + k];
      for (int32_t k = 1; k < 8; ++k) {
        up += rise[8 * z + k];
        down += fall[8 * z + k];
      }
      out[slot * 8 + z] = static_cast<uint8_t>(std::min(sum, 255));
      if (increments != 0) {
        out[32 + slot * 8 + z] = static_cast<uint8_t>(std::min(up, 255));
        out[64 + slot * 8 + z] = static_cast<uint8_t>(std::min(down, 255));
      } else {
        out[32 + slot * 8 + z] = static_cast<uint8_t>((s[8 * z + 7] - s[8 * z] + 128) & 0xFF);
      }
    }
    return;
  }
  for (int32_t z = 0; z < bands; ++z) {
    const int32_t a = starts[z], b = ends[z];
    int32_t sum = 0, rise = 0, fall = 0;
    for (int32_t k = a; k <= b; ++k) {
      sum += s[k];
      if (k > a) {
        if (s[k] > s[k - 1]) rise += s[k] - s[k - 1];
        if (s[k] < s[k - 1]) fall += s[k - 1] - s[k];
      }
    }
    out[slot * bands + z] = static_cast<uint8_t>(std::min(sum, 255));
    if (increments != 0) {
      out[4 * bands + slot * bands + z] = static_cast<uint8_t>(std::min(rise, 255));
      out[8 * bands + slot * bands + z] = static_cast<uint8_t>(std::min(fall, 255));
    } else {
      out[4 * bands + slot * bands + z] = static_cast<uint8_t>((s[b] - s[a] + 128) & 0xFF);
    }
  }
}

int32_t FeaturePeriphery_grr(uint8_t* out, const uint8_t* norm, int32_t increments) {
  static constexpr int32_t kSlotOfDirection[4] = {0, 2, 1, 3};
  int32_t profile[kNormSize];
  uint64_t bits[kNormSize];
  RowBits(norm, bits);
  for (int32_t direction = 0; direction < 4; ++direction) {
    ProfileOfBits(profile, bits, 32, direction);
    const bool rows = direction < 2;
    PeripheryFeatureOfOneSide_grr(out, profile, kSlotOfDirection[direction], rows ? pRowStartArray : pColStartArray,
                                  rows ? pRowEndArray : pColEndArray, 8, increments);
  }
  return increments != 0 ? 96 : 64;
}

void FeatureEachZone_grr(const uint8_t* norm, uint8_t* out4, int32_t zoneRow, int32_t zoneCol) {
  ZoneEdges<false>(norm, out4, zoneRow, zoneCol);
}

void FeatureEachZoneBorder_grr(const uint8_t* norm, uint8_t* out4, int32_t zoneRow, int32_t zoneCol) {
  ZoneEdges<true>(norm, out4, zoneRow, zoneCol);
}

namespace {

// Byte lanes, 32 or 64 of them; the compiler maps them to whatever vector
// registers the function is built for.
template <int kLanes>
struct SKirschLanes {
  typedef int8_t Type __attribute__((vector_size(kLanes)));
};

// Vectors go by reference: passed by value, a 32-byte vector would take a
// different calling convention in the clones with and without AVX.
template <class V>
inline void LoadLanes(V& v, const uint8_t* p) {
  std::memcpy(&v, p, sizeof(v));
}

// acc += max(|8a - 3T|, |8b - 3T|), the edge strength of two opposite
// directions, in every lane.
template <class V>
inline void AddEdgePair(V& acc, const V& a, const V& b, const V& t3) {
  V ka = (a << 3) - t3, kb = (b << 3) - t3;
  ka = ka < 0 ? -ka : ka;
  kb = kb < 0 ? -kb : kb;
  acc += ka > kb ? ka : kb;
}

// The edge features, a row of kLanes columns at a time (a row is 64
// columns).
template <int kLanes>
__attribute__((always_inline)) inline void KirschRows(uint8_t* out, const uint8_t* norm) {
  // All zones at once, by arithmetic instead of the table: with x the ink
  // among the three neighbours next to a direction and T among all eight,
  // the compass value is 5x - 3(T - x) = 8x - 3T. The per-zone routines
  // above give the same bytes one zone at a time through the table.
  // Pixels are 0 or 1, so every value here fits a signed byte: 8x and 3T
  // are at most 24, a compass value at most 15 and a column's sum over a
  // zone's eight rows at most 120.
  static_assert(kNormSize == 64 && kNormSize % kLanes == 0);
  using V = typename SKirschLanes<kLanes>::Type;
  constexpr int32_t kPadded = kNormSize + 2;
  uint8_t framed[kPadded * kPadded] = {};
  for (int32_t r = 0; r < kNormSize; ++r) {
    std::copy_n(norm + r * kNormSize, kNormSize, framed + (r + 1) * kPadded + 1);
  }
  for (int32_t band = 0; band < 8; ++band) {
    for (int32_t part = 0; part < kNormSize / kLanes; ++part) {
      V acc[4] = {};
      for (int32_t r = 8 * band; r < 8 * band + 8; ++r) {
        const uint8_t* up = framed + r * kPadded + kLanes * part;  // the column left of the first
        const uint8_t* mid = up + kPadded;
        const uint8_t* down = mid + kPadded;
        V ul, uc, ur, ml, mr, dl, dc, dr;
        LoadLanes(ul, up);
        LoadLanes(uc, up + 1);
        LoadLanes(ur, up + 2);
        LoadLanes(ml, mid);
        LoadLanes(mr, mid + 2);
        LoadLanes(dl, down);
        LoadLanes(dc, down + 1);
        LoadLanes(dr, down + 2);
        const V top = ul + uc + ur, bottom = dl + dc + dr;
        const V left = ul + ml + dl, right = ur + mr + dr;
        const V ne = uc + ur + mr, sw = ml + dl + dc;
        const V se = mr + dr + dc, nw = ml + ul + uc;
        const V all = top + bottom + ml + mr;
        const V t3 = all + all + all;
        AddEdgePair(acc[0], top, bottom, t3);
        AddEdgePair(acc[1], right, left, t3);
        AddEdgePair(acc[2], ne, sw, t3);
        AddEdgePair(acc[3], se, nw, t3);
      }
      for (int32_t d = 0; d < 4; ++d) {
        uint64_t columns[kLanes / 8];
        std::memcpy(columns, &acc[d], sizeof(columns));
        for (int32_t j = 0; j < kLanes / 8; ++j) {
          // The eight column sums of a zone, each at most 120: pairs first,
          // in 16-bit fields, then the four fields by one multiplication.
          const uint64_t x = columns[j];
          const uint64_t pairs = (x & 0x00FF00FF00FF00FFull) + ((x >> 8) & 0x00FF00FF00FF00FFull);
          const int32_t sum = static_cast<int32_t>((pairs * 0x0001000100010001ull) >> 48);
          out[32 * band + 4 * (kLanes / 8 * part + j) + d] = static_cast<uint8_t>(sum * 255 / 960);
        }
      }
    }
  }
}

#if defined(__x86_64__)
// A zone's byte from the sum of its compass values (at most 960).
constexpr std::array<uint8_t, 961> MakeEdgeScale() {
  std::array<uint8_t, 961> t{};
  for (int32_t sum = 0; sum <= 960; ++sum) t[static_cast<size_t>(sum)] = static_cast<uint8_t>(sum * 255 / 960);
  return t;
}
constexpr std::array<uint8_t, 961> kEdgeScale = MakeEdgeScale();

// Row r's pixels with their left and right neighbours below them; paper
// outside the image.
struct SKirschRow {
  __m512i left, centre, right;
};

__attribute__((target("avx512f,avx512bw"), always_inline)) inline SKirschRow LoadKirschRow(const uint8_t* norm,
                                                                                           int32_t r) {
  const __m512i paper = _mm512_setzero_si512();
  if (r < 0 || r >= kNormSize) return SKirschRow{paper, paper, paper};
  const uint8_t* p = norm + r * kNormSize;
  return SKirschRow{_mm512_maskz_loadu_epi8(~__mmask64{1}, p - 1), _mm512_loadu_si512(p),
                    _mm512_maskz_loadu_epi8(~__mmask64{0} >> 1, p + 1)};
}

// acc + max(|8a - 3T|, |8b - 3T|); a and b are at most 3, so shifting 16-bit
// lanes moves no bit into the next byte.
__attribute__((target("avx512f,avx512bw"), always_inline)) inline __m512i AddEdgePair64(__m512i acc, __m512i a,
                                                                                        __m512i b, __m512i t3) {
  const __m512i ka = _mm512_abs_epi8(_mm512_sub_epi8(_mm512_slli_epi16(a, 3), t3));
  const __m512i kb = _mm512_abs_epi8(_mm512_sub_epi8(_mm512_slli_epi16(b, 3), t3));
  return _mm512_add_epi8(acc, _mm512_max_epi8(ka, kb));
}

// KirschRows with a whole row in one 512-bit register, where the processor
// has byte arithmetic on them. The neighbours come from loads one byte to
// either side that leave out the column beyond the edge, so no framed copy
// is made, and one sum of absolute differences per direction gives the
// eight zones' sums of a band.
__attribute__((target("avx512f,avx512bw"))) void KirschRows64(uint8_t* out, const uint8_t* norm) {
  static_assert(kNormSize == 64);
  const __m512i zero = _mm512_setzero_si512();
  SKirschRow up = LoadKirschRow(norm, -1), mid = LoadKirschRow(norm, 0);
  for (int32_t band = 0; band < 8; ++band) {
    __m512i acc[4] = {zero, zero, zero, zero};
    for (int32_t r = 8 * band; r < 8 * band + 8; ++r) {
      const SKirschRow down = LoadKirschRow(norm, r + 1);
      const __m512i top = _mm512_add_epi8(_mm512_add_epi8(up.left, up.centre), up.right);
      const __m512i bottom = _mm512_add_epi8(_mm512_add_epi8(down.left, down.centre), down.right);
      const __m512i left = _mm512_add_epi8(_mm512_add_epi8(up.left, mid.left), down.left);
      const __m512i right = _mm512_add_epi8(_mm512_add_epi8(up.right, mid.right), down.right);
      const __m512i ne = _mm512_add_epi8(_mm512_add_epi8(up.centre, up.right), mid.right);
      const __m512i sw = _mm512_add_epi8(_mm512_add_epi8(mid.left, down.left), down.centre);
      const __m512i se = _mm512_add_epi8(_mm512_add_epi8(mid.right, down.right), down.centre);
      const __m512i nw = _mm512_add_epi8(_mm512_add_epi8(mid.left, up.left), up.centre);
      const __m512i all = _mm512_add_epi8(_mm512_add_epi8(top, bottom), _mm512_add_epi8(mid.left, mid.right));
      const __m512i t3 = _mm512_add_epi8(_mm512_add_epi8(all, all), all);
      acc[0] = AddEdgePair64(acc[0], top, bottom, t3);
      acc[1] = AddEdgePair64(acc[1], right, left, t3);
      acc[2] = AddEdgePair64(acc[2], ne, sw, t3);
      acc[3] = AddEdgePair64(acc[3], se, nw, t3);
      up = mid;
      mid = down;
    }
    for (int32_t d = 0; d < 4; ++d) {
      // The eight columns of each zone summed at once.
      alignas(64) uint64_t sums[8];
      _mm512_store_si512(sums, _mm512_sad_epu8(acc[d], zero));
      for (int32_t z = 0; z < 8; ++z) out[32 * band + 4 * z + d] = kEdgeScale[static_cast<size_t>(sums[z])];
    }
  }
}

#endif

}  // namespace

ALPHAREC_VECTOR_CLONES int32_t KirschFeature_grr(uint8_t* out, const uint8_t* norm) {
#if defined(__x86_64__)
  if (kHaveWideBytes) {
    KirschRows64(out, norm);
    return 256;
  }
#endif
  KirschRows<32>(out, norm);
  return 256;
}

uint8_t HeightWidthRatio_grr(int32_t width, int32_t height) {
  const int32_t smaller = std::min(width, height);
  if (smaller < 1) return 128;
  const int32_t e = std::clamp(16 * (height - width) / smaller, -127, 127);
  return static_cast<uint8_t>(128 + e);
}

void FeatureZoneMesh_grr(uint8_t* out, const uint8_t* norm, int32_t zoneRows, int32_t zoneCols) {
  if (zoneRows == 8 && zoneCols == 8) {
    for (int32_t i = 0; i < 8; ++i) {
      int32_t sums[8] = {};
      for (int32_t r = 8 * i; r < 8 * i + 8; ++r) {
        for (int32_t j = 0; j < 8; ++j) sums[j] += CountBytes8(norm + r * kNormSize + 8 * j);
      }
      for (int32_t j = 0; j < 8; ++j) out[8 * i + j] = static_cast<uint8_t>(sums[j]);
    }
    return;
  }
  const int32_t zh = kNormSize / zoneRows, zw = kNormSize / zoneCols;
  for (int32_t i = 0; i < zoneRows; ++i) {
    for (int32_t j = 0; j < zoneCols; ++j) {
      int32_t n = 0;
      for (int32_t r = i * zh; r < (i + 1) * zh; ++r) {
        for (int32_t c = j * zw; c < (j + 1) * zw; ++c) n += NormAt(norm, r, c);
      }
      out[i * zoneCols + j] = static_cast<uint8_t>(std::min(n, 255));
    }
  }
}

uint8_t ExtracFeatures_grr(const uint8_t* norm, int32_t width, int32_t height, uint8_t* out) {
  FeaturePeriphery_grr(out, norm, 0);
  FeatureZoneMesh_grr(out + 64, norm, 8, 8);
  KirschFeature_grr(out + 128, norm);
  out[384] = HeightWidthRatio_grr(width, height);
  return out[384];
}

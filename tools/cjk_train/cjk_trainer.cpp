/*
 * Turns rendered glyph images into the byte image of a nearest-template character classifier.
 * RenderImages draws each character under several distortions and crops its ink, and RawFeatures
 * reduces a crop to a raw feature vector. Train takes the labelled vectors and works in a fixed
 * order, since each stage measures its data with the output of the one before: a linear projection
 * is fitted and rounded to integers, the samples are passed through that integer form, and the
 * templates and the node map are clustered from the results. Every table is written into one
 * buffer at offsets supplied by the counts object.
 */
#include "tools/cjk_train/cjk_trainer.h"

#include "ocr/cjkcore/cjk_features.h"
#include "ocr/cjkcore/cjk_match.h"
#include "testsupport/linerender/line_renderer.h"
#include "tools/alpharec_train/sym_eigen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace cjk_train {

namespace {

// D is the length of a raw feature vector, K the length after projection; templates and map nodes
// are K long too.
constexpr int D = 640;
constexpr int K = 64;

// The ink of a glyph's box (columns from to to at most), cropped to its
// ink, rows top first.
bool Cut(const linerender::SLineImage& line, const linerender::SCharBox& box, SImage* out, int32_t from = INT32_MIN,
         int32_t to = INT32_MAX) {
  // The extremes start inverted, so the first ink pixel sets all four and right stays -1 when
  // there is no ink. Here y grows upwards, so top is the larger value.
  int32_t left = INT32_MAX, right = -1, top = -1, bottom = INT32_MAX;
  // The search reaches two pixels beyond the box on each side, while from and to still cut off the
  // columns of a neighbour.
  for (int32_t y = box.bottom - 2; y <= box.top + 2; ++y)
    for (int32_t x = std::max(box.left - 2, from); x <= std::min(box.right + 2, to); ++x)
      if (line.IsInk(x, y)) {
        left = std::min(left, x), right = std::max(right, x);
        bottom = std::min(bottom, y), top = std::max(top, y);
      }
  if (right < 0) return false;
  out->width = static_cast<int16_t>(right - left + 1);
  out->height = static_cast<int16_t>(top - bottom + 1);
  // Row 0 of the output is the top row: with top 30, the pixel at y 28 lands in row 2.
  out->pixels.assign(static_cast<size_t>(out->width) * out->height, 0);
  for (int32_t y = top; y >= bottom; --y)
    for (int32_t x = left; x <= right; ++x)
      out->pixels[static_cast<size_t>(top - y) * out->width + (x - left)] = line.IsInk(x, y) ? 1 : 0;
  return true;
}

// Takes its own copy because it sorts. The index is q times the size, rounded down and held to the
// last element: 20 values at 0.5 give index 10, the upper of the two middle ones. Empty input
// gives 0.
double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

double L1(const float* a, const float* b, int n) {
  double s = 0;
  for (int i = 0; i < n; ++i) s += std::fabs(a[i] - b[i]);
  return s;
}

// k-means of the points (n x K floats) into the given centres, by L1
// nearest and mean update; empty clusters keep their centre.
void KMeans(const std::vector<const float*>& points, std::vector<std::vector<float>>* centres, int32_t iterations,
            std::vector<int32_t>* assignment) {
  // The caller fixes the number of clusters by the size of centres, which are then moved in place.
  // The returned assignment belongs to the centres as they stood before the last update.
  const size_t k = centres->size();
  assignment->assign(points.size(), 0);
  for (int32_t it = 0; it < iterations; ++it) {
    for (size_t p = 0; p < points.size(); ++p) {
      double best = std::numeric_limits<double>::max();
      for (size_t c = 0; c < k; ++c) {
        const double d = L1(points[p], (*centres)[c].data(), K);
        // The strict comparison gives ties to the lowest centre, so of two identical centres the
        // later one gets no points and stays where it was.
        if (d < best) best = d, (*assignment)[p] = static_cast<int32_t>(c);
      }
    }
    std::vector<std::vector<double>> sums(k, std::vector<double>(K, 0));
    std::vector<int32_t> sizes(k, 0);
    for (size_t p = 0; p < points.size(); ++p) {
      const int32_t c = (*assignment)[p];
      ++sizes[c];
      for (int j = 0; j < K; ++j) sums[c][j] += points[p][j];
    }
    for (size_t c = 0; c < k; ++c)
      if (sizes[c] > 0)
        for (int j = 0; j < K; ++j) (*centres)[c][j] = static_cast<float>(sums[c][j] / sizes[c]);
  }
}

// Farthest-first seeds: the point nearest the mean, then each time the point
// farthest from the seeds so far.
std::vector<std::vector<float>> Seeds(const std::vector<const float*>& points, size_t k) {
  // On one axis, the points 0, 4 and 10 have their mean near 4.67, so 4 comes first, then 10 at
  // distance 6, then 0 at distance 4. When k exceeds the number of distinct points, seeds repeat;
  // the result has k entries unless there are no points.
  std::vector<std::vector<float>> seeds;
  if (points.empty()) return seeds;
  std::vector<float> mean(K, 0);
  for (const float* p : points)
    for (int j = 0; j < K; ++j) mean[j] += p[j] / static_cast<float>(points.size());
  size_t first = 0;
  double best = std::numeric_limits<double>::max();
  for (size_t p = 0; p < points.size(); ++p)
    if (const double d = L1(points[p], mean.data(), K); d < best) best = d, first = p;
  // Holds each point's distance to its closest seed so far. Only the newest seed can lower it, so
  // one pass per seed is enough.
  std::vector<double> nearest(points.size(), std::numeric_limits<double>::max());
  size_t next = first;
  while (seeds.size() < k) {
    seeds.emplace_back(points[next], points[next] + K);
    double far = -1;
    for (size_t p = 0; p < points.size(); ++p) {
      nearest[p] = std::min(nearest[p], L1(points[p], seeds.back().data(), K));
      if (nearest[p] > far) far = nearest[p], next = p;
    }
  }
  return seeds;
}

// The offset is in bytes but the index counts elements of T, so callers name T explicitly to fix
// the stored width. Copying the bytes avoids any alignment demand on the offset; values are stored
// in the machine's own byte order.
template <typename T>
void Put(std::vector<uint8_t>& file, size_t offset, size_t index, T value) {
  std::memcpy(file.data() + offset + index * sizeof(T), &value, sizeof(T));
}

// Clamps before the cast so that large values saturate instead of wrapping: 40000 becomes 32767.
// Halves round away from zero.
int16_t Clamp16(double v) { return static_cast<int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0))); }

}  // namespace

// The entries of which are class numbers that index unicode and present. Images are appended to
// out, which is not cleared, and those already added remain there if a later render fails. A class
// without a glyph in the font is skipped, not treated as an error.
bool RenderImages(const std::string& fontPath, int32_t faceIndex, const std::vector<char32_t>& unicode,
                  const std::vector<int32_t>& which, const std::vector<SVariant>& variants, uint32_t seed,
                  std::vector<SImage>* out, std::vector<uint8_t>* present, std::string* error) {
  linerender::CLineRenderer renderer;
  if (!renderer.Open(fontPath, faceIndex, error)) return false;
  present->assign(unicode.size(), 0);
  // Classes outside which stay 0 here, whether or not the font has them.
  for (int32_t c : which) (*present)[c] = renderer.HasGlyph(unicode[c]) ? 1 : 0;
  for (size_t vi = 0; vi < variants.size(); ++vi) {
    const SVariant& v = variants[vi];
    for (size_t i = 0; i < which.size(); ++i) {
      const int32_t c = which[i];
      if ((*present)[c] == 0) continue;
      linerender::SRenderOptions options;
      options.pixelSize = v.pixelSize;
      options.blur = v.blur;
      options.threshold = v.threshold;
      options.erosion = v.erosion;
      options.breakRate = v.breakRate;
      options.breakWidth = v.breakWidth;
      // Alternating the sign by position makes one variant cover both directions of tilt.
      options.rotation = i % 2 == 0 ? v.rotation : -v.rotation;
      // The seed depends only on the base seed, the variant and the position, so a run can be
      // repeated. The factor keeps the variants' ranges apart while which has at most 100003
      // entries.
      options.seed = seed + static_cast<uint32_t>(vi * 100003 + i);
      std::u32string text(1, unicode[c]);
      if (v.touching > 0) {
        // Neighbours from the common syllables, picked by the seed.
        static constexpr char32_t kHangulNeighbours[] = U"가나다라마바사아자하고는을이에의한";
        const char32_t* neighbours = v.neighbours != nullptr ? v.neighbours : kHangulNeighbours;
        // Two base-17 digits of the seed pick the left and right neighbour independently. A
        // neighbour string supplied by the variant therefore needs at least 17 characters.
        text = std::u32string(1, neighbours[options.seed % 17]) + text + neighbours[(options.seed / 17) % 17];
        // Negative tracking pulls the characters together by a fraction of the pixel size:
        // touching 0.1 at size 40 gives -4.
        options.tracking = -static_cast<int32_t>(v.touching * v.pixelSize);
      }
      linerender::SLineImage line;
      if (!renderer.Render(text, options, &line, error)) return false;
      SImage image;
      image.cls = static_cast<uint16_t>(c);
      image.variant = static_cast<uint8_t>(vi);
      if (v.touching <= 0) {
        if (!line.boxes.empty() && Cut(line, line.boxes[0], &image)) out->push_back(std::move(image));
        continue;
      }
      // Boxes are matched by character index, not by their position in the list. The cut needs
      // both neighbours, so the image is dropped if one of the three has no box.
      const linerender::SCharBox* boxes[3] = {};
      for (const linerender::SCharBox& b : line.boxes)
        if (b.index < 3) boxes[b.index] = &b;
      if (boxes[0] == nullptr || boxes[1] == nullptr || boxes[2] == nullptr) continue;
      // The cuts lie midway between facing box edges, whether these overlap or leave a gap. If the
      // left neighbour ends at 40 and the middle box starts at 38, from is 39; if the middle ends
      // at 70 and the next starts at 67, to is 68.
      const int32_t from = (boxes[0]->right + boxes[1]->left + 1) / 2, to = (boxes[1]->right + boxes[2]->left) / 2;
      if (Cut(line, *boxes[1], &image, from, to)) out->push_back(std::move(image));
    }
  }
  return true;
}

// Scales the crop to 64 x 64 before measuring it, so glyph size does not matter to the features.
// On false, raw has not been written.
bool RawFeatures(const SImage& image, uint8_t* raw) {
  uint8_t norm[64 * 64];
  if (!cjkcore::DotDensityNN(64, 64, image.width, image.height, image.pixels.data(), norm)) return false;
  cjkcore::ComputeRawFeatures(norm, raw);
  return true;
}

// Each sample's cls must lie in 0 to counts.classes - 1, as it indexes the tables directly. The
// file buffer is replaced, and records is copied in unchanged at the end. Empty input is reported
// through error before anything is written to file or report.
bool Train(const std::vector<SSample>& samples, const cjkcore::STemplateCounts& counts,
           uint16_t (*classCode)(int32_t), const std::vector<uint8_t>& records, const STrainOptions& options,
           std::vector<uint8_t>* file, STrainReport* report, std::string* error) {
  const int32_t C = counts.classes;
  if (samples.empty()) {
    *error = "no training samples";
    return false;
  }
  // Class sizes and means, the global mean.
  std::vector<int32_t> sizes(C, 0);
  // The global mean is the average of the class means, not of the samples, so a class with many
  // samples weighs no more than one with few.
  std::vector<double> classMean(static_cast<size_t>(C) * D, 0), mean(D, 0);
  for (const SSample& s : samples) {
    ++sizes[s.cls];
    for (int j = 0; j < D; ++j) classMean[static_cast<size_t>(s.cls) * D + j] += s.raw[j];
  }
  int32_t present = 0;
  for (int32_t c = 0; c < C; ++c) {
    if (sizes[c] == 0) {
      report->emptyClasses.push_back(c);
      continue;
    }
    ++present;
    for (int j = 0; j < D; ++j) classMean[static_cast<size_t>(c) * D + j] /= sizes[c];
  }
  report->classesWithoutSamples = static_cast<int32_t>(report->emptyClasses.size());
  for (int32_t c = 0; c < C; ++c)
    if (sizes[c] > 0)
      for (int j = 0; j < D; ++j) mean[j] += classMean[static_cast<size_t>(c) * D + j] / present;

  // Within-class scatter, accumulated in blocks of float rank-one updates.
  std::vector<double> sw(static_cast<size_t>(D) * D, 0);
  double scatterSamples = 1;
  {
    std::vector<float> block(static_cast<size_t>(D) * D, 0);
    float d[D];
    // A spread subset of at most 40000 samples estimates the scatter.
    const size_t step = (samples.size() + 39999) / 40000;
    size_t used = 0;
    for (size_t n = 0; n < samples.size(); n += step) {
      ++used;
      const SSample& s = samples[n];
      for (int j = 0; j < D; ++j) d[j] = static_cast<float>(s.raw[j] - classMean[static_cast<size_t>(s.cls) * D + j]);
      for (int i = 0; i < D; ++i) {
        float* row = block.data() + static_cast<size_t>(i) * D;
        const float di = d[i];
        for (int j = 0; j < D; ++j) row[j] += di * d[j];
      }
      // Moving the float block into the double sum every 512 samples limits the rounding error of
      // long float sums. The second condition catches the last, partly filled block.
      if (used % 512 == 0 || n + step >= samples.size()) {
        for (size_t k = 0; k < block.size(); ++k) sw[k] += block[k];
        std::fill(block.begin(), block.end(), 0.0f);
      }
    }
    scatterSamples = static_cast<double>(used);
  }
  double meanVariance = 0;
  for (int i = 0; i < D; ++i) meanVariance += sw[static_cast<size_t>(i) * D + i] / D;
  // Raising the diagonal by a share of the average variance keeps features that hardly vary within
  // a class from yielding eigenvalues near zero, which whitening would blow up.
  for (int i = 0; i < D; ++i) sw[static_cast<size_t>(i) * D + i] += options.ridge * meanVariance;
  std::vector<double> values, vectors;
  alpharec_train::SymmetricEigen(sw, D, &values, &vectors);
  // Whitening: columns u_i / sqrt(lambda_i), scaled to unit within-class
  // variance per sample.
  const double perSample = scatterSamples;
  std::vector<double> white(static_cast<size_t>(D) * D);
  for (int i = 0; i < D; ++i) {
    // The matrix holds a sum over samples, so its eigenvalue is divided by their number to get a
    // variance. The floor avoids a division by zero or the root of a negative rounding residue.
    const double scale = 1.0 / std::sqrt(std::max(values[i], 1e-12) / perSample);
    for (int r = 0; r < D; ++r) white[static_cast<size_t>(r) * D + i] = vectors[static_cast<size_t>(r) * D + i] * scale;
  }
  // Between-class scatter of the whitened class means.
  std::vector<double> wm(static_cast<size_t>(C) * D, 0);
  for (int32_t c = 0; c < C; ++c) {
    if (sizes[c] == 0) continue;
    double diff[D];
    for (int j = 0; j < D; ++j) diff[j] = classMean[static_cast<size_t>(c) * D + j] - mean[j];
    for (int i = 0; i < D; ++i) {
      double v = 0;
      for (int r = 0; r < D; ++r) v += diff[r] * white[static_cast<size_t>(r) * D + i];
      wm[static_cast<size_t>(c) * D + i] = v;
    }
  }
  // Each class with samples adds one outer product regardless of its size. Only the upper triangle
  // is summed; the loop after it mirrors the rest, as the eigen solver gets a full matrix.
  std::vector<double> sb(static_cast<size_t>(D) * D, 0);
  for (int32_t c = 0; c < C; ++c) {
    if (sizes[c] == 0) continue;
    const double* m = &wm[static_cast<size_t>(c) * D];
    for (int i = 0; i < D; ++i)
      for (int j = i; j < D; ++j) sb[static_cast<size_t>(i) * D + j] += m[i] * m[j];
  }
  for (int i = 0; i < D; ++i)
    for (int j = 0; j < i; ++j) sb[static_cast<size_t>(i) * D + j] = sb[static_cast<size_t>(j) * D + i];
  std::vector<double> bvalues, bvectors;
  alpharec_train::SymmetricEigen(sb, D, &bvalues, &bvectors);
  // The projection: the 64 directions of largest between-class scatter.
  std::vector<double> w(static_cast<size_t>(K) * D, 0);  // rows
  for (int k = 0; k < K; ++k) {
    // Reads the eigenvectors from the last column backwards, which relies on SymmetricEigen
    // returning eigenvalues in ascending order.
    const int e = D - 1 - k;
    for (int r = 0; r < D; ++r) {
      double v = 0;
      // Combines whitening and rotation into one row, so a centred raw vector needs a single
      // multiplication by w.
      for (int i = 0; i < D; ++i) v += white[static_cast<size_t>(r) * D + i] * bvectors[static_cast<size_t>(i) * D + e];
      w[static_cast<size_t>(k) * D + r] = v;
    }
  }
  // The scale: the 95th percentile of training distances to the own class's
  // mean becomes options.rightDistance; the matrix must fit 16 bits.
  std::vector<float> y(samples.size() * K), ym(static_cast<size_t>(C) * K, 0);
  // Expects x with the global mean already subtracted; both loops below do so.
  const auto project = [&w](const double* x, float* out) {
    for (int k = 0; k < K; ++k) {
      double v = 0;
      for (int j = 0; j < D; ++j) v += w[static_cast<size_t>(k) * D + j] * x[j];
      out[k] = static_cast<float>(v);
    }
  };
  for (size_t n = 0; n < samples.size(); ++n) {
    double x[D];
    for (int j = 0; j < D; ++j) x[j] = samples[n].raw[j] - mean[j];
    project(x, &y[n * K]);
  }
  for (int32_t c = 0; c < C; ++c) {
    if (sizes[c] == 0) continue;
    double x[D];
    for (int j = 0; j < D; ++j) x[j] = classMean[static_cast<size_t>(c) * D + j] - mean[j];
    project(x, &ym[static_cast<size_t>(c) * K]);
  }
  std::vector<double> own;
  // Every seventh sample is enough for a percentile. Dividing by 64 makes the distance an average
  // per component, the unit options.rightDistance is compared in.
  for (size_t n = 0; n < samples.size(); n += 7) own.push_back(L1(&y[n * K], &ym[samples[n].cls * K], K) / 64.0);
  // If the 95th percentile is 2 and rightDistance is 40, the scale is 20.
  double scale = options.rightDistance / std::max(Quantile(own, 0.95), 1e-9);
  double largest = 0;
  for (double v : w) largest = std::max(largest, std::fabs(v));
  // Weights are stored times 128, so this cap keeps the largest at or below 32767. When it takes
  // effect, distances come out smaller than rightDistance asks for.
  scale = std::min(scale, 32767.0 / (128.0 * largest));
  report->scale = scale;

  // The buffer gets its full size at once, so the tables can be written in any order and unused
  // slots stay zero.
  file->assign(counts.FileSize(), 0);
  std::vector<int16_t> matrix(static_cast<size_t>(K) * D);
  std::vector<int32_t> means(K);
  report->worstRowSum = 0;
  for (int k = 0; k < K; ++k) {
    double m = 0;
    int64_t rowSum = 0;
    for (int j = 0; j < D; ++j) {
      // The factor 128 gives the weights 7 fractional bits and must agree with the 7 passed to
      // TransformFeature below.
      const int16_t v = Clamp16(w[static_cast<size_t>(k) * D + j] * scale * 128.0);
      matrix[static_cast<size_t>(k) * D + j] = v;
      // Uses the rounded weight rather than w, so the stored offset matches what the integer
      // matrix really gives for the global mean.
      m += static_cast<double>(v) * mean[j];
      // Bounds the size of the row's sum for raw values up to 255, which shows how wide an
      // accumulator the product needs.
      rowSum += std::abs(static_cast<int32_t>(v)) * 255;
      Put<int16_t>(*file, counts.MatrixOffset(), static_cast<size_t>(k) * D + j, v);
    }
    report->worstRowSum = std::max(report->worstRowSum, rowSum);
    means[k] = static_cast<int32_t>(std::lround(m / 128.0));
    Put<int32_t>(*file, counts.MeansOffset(), k, means[k]);
  }
  // Integer features of every sample, as the recognizer computes them.
  std::vector<float> f(samples.size() * K);
  for (size_t n = 0; n < samples.size(); ++n) {
    int16_t out[K];
    cjkcore::TransformFeature(matrix.data(), means.data(), 7, samples[n].raw, out);
    for (int k = 0; k < K; ++k) f[n * K + k] = out[k];
  }
  // Holds pointers into f, so f must not be resized while the clustering uses them.
  std::vector<std::vector<const float*>> byClass(C);
  for (size_t n = 0; n < samples.size(); ++n) byClass[samples[n].cls].push_back(&f[n * K]);

  // Templates: the count spread evenly over the classes that have samples,
  // the remainder to the first classes; each class's by k-means.
  std::vector<int32_t> allot(C, 0);
  {
    // Ten templates over three classes give 4, 3 and 3. With fewer templates than classes, the
    // later classes get none and their range in classStarts is empty.
    const int32_t each = counts.templates / present, extra = counts.templates % present;
    int32_t given = 0;
    for (int32_t c = 0; c < C; ++c)
      if (sizes[c] > 0) allot[c] = each + (given++ < extra ? 1 : 0);
  }
  std::vector<std::vector<float>> templates;
  std::vector<uint16_t> classStarts(C + 1, 0);
  for (int32_t c = 0; c < C; ++c) {
    classStarts[c] = static_cast<uint16_t>(templates.size());
    if (allot[c] == 0) continue;
    // A class cannot have more useful centres than samples. The loop below fills its quota by
    // repeating them: four slots and two centres give 0, 1, 0, 1.
    const size_t k = std::min<size_t>(allot[c], byClass[c].size());
    std::vector<std::vector<float>> centres = Seeds(byClass[c], k);
    std::vector<int32_t> assignment;
    KMeans(byClass[c], &centres, options.templateIterations, &assignment);
    for (int32_t i = 0; i < allot[c]; ++i) templates.push_back(centres[i % centres.size()]);
  }
  classStarts[C] = static_cast<uint16_t>(templates.size());
  // Dequantisation: 255 levels at quantiles of the template values, and
  // level 255 out of reach for the padding.
  std::vector<double> pooled;
  for (const auto& t : templates)
    for (float v : t) pooled.push_back(v);
  std::sort(pooled.begin(), pooled.end());
  int16_t deq[256];
  for (int i = 0; i < 255; ++i) {
    // Takes the middle of each of 255 equal shares of the sorted values, so levels lie densest
    // where values are common. With 2560 values, level 0 reads index 5 and level 254 reads index
    // 2554.
    deq[i] = Clamp16(pooled[std::min(pooled.size() - 1, static_cast<size_t>((i + 0.5) / 255.0 * pooled.size()))]);
    // Lifts repeated quantiles so that codes are not wasted on equal levels: 10, 10, 10 becomes
    // 10, 11, 12. A lifted level stops at 32766, below the value reserved for code 255.
    if (i > 0 && deq[i] <= deq[i - 1]) deq[i] = static_cast<int16_t>(std::min(32766, deq[i - 1] + 1));
  }
  deq[255] = 32767;
  for (int i = 0; i < 256; ++i) Put<int16_t>(*file, counts.DequantiseOffset(), i, deq[i]);
  for (size_t t = 0; t < templates.size(); ++t)
    for (int k = 0; k < K; ++k) {
      // Finds the first level not below the value; the steps after it choose the nearer of that
      // level and the one before. For levels 10 and 14 a value of 12 is a tie and takes 10. Values
      // above the last level use code 254, so no template gets code 255.
      const int16_t* at = std::lower_bound(deq, deq + 255, Clamp16(templates[t][k]));
      int32_t index = static_cast<int32_t>(at - deq);
      if (index >= 255) index = 254;
      if (index > 0 && std::abs(deq[index - 1] - templates[t][k]) <= std::abs(deq[index] - templates[t][k])) --index;
      (*file)[counts.TemplatesOffset() + t * 64 + k] = static_cast<uint8_t>(index);
    }
  for (int32_t c = 0; c < C; ++c) {
    // Every template carries the code of its class. Class c owns the templates from classStarts[c]
    // up to but not including classStarts[c + 1], which is why the table has one entry more than
    // there are classes.
    for (uint32_t t = classStarts[c]; t < classStarts[c + 1]; ++t) Put<uint16_t>(*file, counts.CodesOffset(), t, classCode(c));
    Put<uint16_t>(*file, counts.ClassStartsOffset(), c, classStarts[c]);
  }
  Put<uint16_t>(*file, counts.ClassStartsOffset(), C, classStarts[C]);

  // The pre-classifier map: k-means of the class means into 256 nodes; a
  // class is listed at the node of its mean and then at the nodes its
  // samples fall on most, while the member slots last.
  std::vector<const float*> meanPoints;
  // Sized once up front because meanPoints keeps pointers into its vectors. A class without
  // samples keeps an empty vector, which later marks it as absent.
  std::vector<std::vector<float>> classCentre(C);
  for (int32_t c = 0; c < C; ++c) {
    if (byClass[c].empty()) continue;
    classCentre[c].assign(K, 0);
    for (const float* p : byClass[c])
      for (int k = 0; k < K; ++k) classCentre[c][k] += p[k] / static_cast<float>(byClass[c].size());
    meanPoints.push_back(classCentre[c].data());
  }
  std::vector<std::vector<float>> nodes = Seeds(meanPoints, cjkcore::kMapNodes);
  while (nodes.size() < static_cast<size_t>(cjkcore::kMapNodes)) nodes.push_back(nodes.back());
  std::vector<int32_t> assignment;
  KMeans(meanPoints, &nodes, options.mapIterations, &assignment);
  // The nodes are rounded before any class is assigned, so the searches below compare against the
  // same values that are stored in the file.
  std::vector<int16_t> nodeValues(static_cast<size_t>(cjkcore::kMapNodes) * K);
  for (int n = 0; n < cjkcore::kMapNodes; ++n)
    for (int k = 0; k < K; ++k) {
      nodeValues[static_cast<size_t>(n) * K + k] = Clamp16(nodes[n][k]);
      Put<int16_t>(*file, counts.NodesOffset(), static_cast<size_t>(n) * K + k, nodeValues[static_cast<size_t>(n) * K + k]);
    }
  // listed marks which classes a node will name; hits counts how many samples of each class fall
  // nearest to each node.
  std::vector<std::vector<uint8_t>> listed(cjkcore::kMapNodes, std::vector<uint8_t>(C, 0));
  std::vector<std::vector<int32_t>> hits(cjkcore::kMapNodes, std::vector<int32_t>(C, 0));
  int32_t entries = 0;
  for (int32_t c = 0; c < C; ++c) {
    if (classCentre[c].empty()) continue;
    int16_t centre[K];
    for (int k = 0; k < K; ++k) centre[k] = Clamp16(classCentre[c][k]);
    const int32_t n = cjkcore::NearestVector(nodeValues.data(), cjkcore::kMapNodes, K, centre, nullptr, nullptr);
    // This pass comes first and ignores the slot limit, so each class with samples is listed at
    // least once however few slots remain.
    if (!listed[n][c]) listed[n][c] = 1, ++entries;
  }
  for (size_t s = 0; s < samples.size(); ++s) {
    int16_t x[K];
    for (int k = 0; k < K; ++k) x[k] = static_cast<int16_t>(f[s * K + k]);
    // Samples far from their class mean can fall on other nodes; these counts decide which extra
    // listings are worth a slot.
    ++hits[cjkcore::NearestVector(nodeValues.data(), cjkcore::kMapNodes, K, x, nullptr, nullptr)][samples[s].cls];
  }
  struct SHit { int32_t count, node, cls; };
  std::vector<SHit> ranked;
  for (int n = 0; n < cjkcore::kMapNodes; ++n)
    for (int32_t c = 0; c < C; ++c)
      if (hits[n][c] > 0 && !listed[n][c]) ranked.push_back({hits[n][c], n, c});
  // Pairs with the most samples get the remaining slots first. The stable sort keeps ties in node
  // and then class order, so equal input gives the same file.
  std::stable_sort(ranked.begin(), ranked.end(), [](const SHit& a, const SHit& b) { return a.count > b.count; });
  for (const SHit& h : ranked) {
    if (entries >= counts.memberSlots) break;
    listed[h.node][h.cls] = 1;
    ++entries;
  }
  // Running position in the member table. Members of a node lie together in ascending class order,
  // and each node's start is noted before its members are written.
  uint32_t at = 0;
  for (int n = 0; n < cjkcore::kMapNodes; ++n) {
    Put<uint32_t>(*file, counts.NodeStartsOffset(), n, at);
    for (int32_t c = 0; c < C; ++c)
      if (listed[n][c]) Put<uint16_t>(*file, counts.MembersOffset(), at++, static_cast<uint16_t>(c));
  }
  // The closing entry lets the last node's range be read like the others, from its start to the
  // next start.
  Put<uint32_t>(*file, counts.NodeStartsOffset(), cjkcore::kMapNodes, at);
  report->memberEntries = static_cast<int32_t>(at);
  // The buffer does not grow here, so records must fit between ExtraOffset and the end of the
  // file.
  std::copy(records.begin(), records.end(), file->begin() + static_cast<std::ptrdiff_t>(counts.ExtraOffset()));
  return true;
}

}  // namespace cjk_train

#include "tools/alpharec_train/trainer.h"

#include "ocr/alpharec/features.h"
#include "tools/alpharec_train/sym_eigen.h"
#include "testsupport/linerender/line_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>

namespace alpharec_train {

namespace {

constexpr int32_t kDims = kTransDim;
constexpr int32_t kFeatures = kFeatureCount;

}  // namespace

bool CutCharacter(const linerender::SLineImage& line, const linerender::SCharBox& glyph, int32_t left,
                  int32_t right, SSample* sample) {
  int32_t x0 = INT32_MAX, x1 = -1, y0 = INT32_MAX, y1 = -1;
  for (int32_t y = 0; y < line.height; ++y) {
    for (int32_t x = std::max(left, 0); x <= std::min(right, line.width - 1); ++x) {
      if (!line.IsInk(x, y)) continue;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
  }
  if (x1 < 0) return false;
  const int32_t w = x1 - x0 + 1, h = y1 - y0 + 1;
  if (10 * w < 6 * (glyph.right - glyph.left + 1) || 10 * h < 6 * (glyph.top - glyph.bottom + 1)) return false;
  std::vector<uint8_t> image(static_cast<size_t>(w) * static_cast<size_t>(h), 255);
  for (int32_t y = y0; y <= y1; ++y) {
    for (int32_t x = x0; x <= x1; ++x) {
      if (line.IsInk(x, y)) image[static_cast<size_t>(y - y0) * static_cast<size_t>(w) + static_cast<size_t>(x - x0)] = 0;
    }
  }
  uint8_t norm[kNormSize * kNormSize];
  if (Normalization_grr(w, h, image.data(), norm) == 0) return false;
  sample->width = static_cast<uint16_t>(w);
  sample->height = static_cast<uint16_t>(h);
  ExtracFeatures_grr(norm, w, h, sample->features);
  return true;
}

namespace {

// Letters of both scripts and digits: what a cut through touching letters
// leaves; marks and punctuation between two letters are not trained that way.
bool Alphanumeric(char32_t c) {
  return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') ||
         (c >= 0x0386 && c <= 0x03CE && c != 0x0387);
}

using Matrix = std::vector<double>;

double& At(Matrix& m, int32_t cols, int32_t r, int32_t c) {
  return m[static_cast<size_t>(r) * static_cast<size_t>(cols) + static_cast<size_t>(c)];
}

// y of every sample through the integer transform the library runs.
std::vector<std::vector<int16_t>> TransformAll(const SModelTables& model, const std::vector<SSample>& samples) {
  std::vector<const uint8_t*> pointers;
  std::vector<uint8_t> counts;
  const SAlphaModel view = model.View(&pointers, &counts);
  _PCCR_CLASSIFIER* classifier = NewClassifier(model.classCount, kFeatures, kDims, kMaxCandidates, 7);
  std::vector<std::vector<int16_t>> ys;
  ys.reserve(samples.size());
  for (const SSample& s : samples) {
    int16_t* y = FeatureTransform_grr(classifier, view, s.features, 0);
    ys.emplace_back(y, y + kDims);
    std::free(y);
  }
  DeleteClassifier(classifier);
  return ys;
}

int64_t L1(const std::vector<int16_t>& a, const std::vector<double>& b) {
  double d = 0;
  for (int32_t k = 0; k < kDims; ++k) d += std::fabs(a[static_cast<size_t>(k)] - b[static_cast<size_t>(k)]);
  return static_cast<int64_t>(d);
}

// At most k centres of one class's vectors by k-medians (L1), seeded from
// spread-out members: each next seed the member farthest from the seeds so
// far or, with `weighted`, a member drawn with a chance in proportion to
// that distance, which seeds fewer templates on a class's rarest outliers.
std::vector<std::vector<double>> Centres(const std::vector<const std::vector<int16_t>*>& members, int32_t k,
                                         bool weighted, std::mt19937& rng) {
  std::vector<std::vector<double>> centres;
  if (members.empty()) return centres;
  k = std::min<int32_t>(k, static_cast<int32_t>(members.size()));
  auto asDouble = [](const std::vector<int16_t>& v) { return std::vector<double>(v.begin(), v.end()); };
  centres.push_back(asDouble(*members[rng() % members.size()]));
  std::vector<int64_t> nearest(members.size(), INT64_MAX);
  while (static_cast<int32_t>(centres.size()) < k) {
    size_t far = 0;
    int64_t total = 0;
    for (size_t i = 0; i < members.size(); ++i) {
      nearest[i] = std::min(nearest[i], L1(*members[i], centres.back()));
      if (nearest[i] > nearest[far]) far = i;
      total += nearest[i];
    }
    if (nearest[far] == 0) break;
    if (weighted) {
      int64_t at = std::uniform_int_distribution<int64_t>(1, total)(rng);
      for (far = 0; at > nearest[far]; ++far) at -= nearest[far];
    }
    centres.push_back(asDouble(*members[far]));
  }
  std::vector<size_t> owner(members.size(), 0);
  for (int32_t iter = 0; iter < 12; ++iter) {
    for (size_t i = 0; i < members.size(); ++i) {
      int64_t best = INT64_MAX;
      for (size_t c = 0; c < centres.size(); ++c) {
        const int64_t d = L1(*members[i], centres[c]);
        if (d < best) {
          best = d;
          owner[i] = c;
        }
      }
    }
    std::vector<std::vector<double>> next;
    std::vector<int16_t> column;
    for (size_t c = 0; c < centres.size(); ++c) {
      std::vector<size_t> own;
      for (size_t i = 0; i < members.size(); ++i) {
        if (owner[i] == c) own.push_back(i);
      }
      if (own.empty()) continue;
      std::vector<double> centre(kDims);
      for (int32_t d = 0; d < kDims; ++d) {
        column.clear();
        for (size_t i : own) column.push_back((*members[i])[static_cast<size_t>(d)]);
        std::nth_element(column.begin(), column.begin() + static_cast<long>(column.size() / 2), column.end());
        centre[static_cast<size_t>(d)] = column[column.size() / 2];
      }
      next.push_back(std::move(centre));
    }
    centres = std::move(next);
  }
  return centres;
}

// Learning vector quantisation in the L1 metric: a training character whose
// nearest template belongs to another class pulls its own class's nearest
// template closer and pushes the other away, when the two are close calls.
void RefineTemplates(const std::vector<SSample>& samples, const std::vector<std::vector<int16_t>>& ys,
                     const STrainOptions& options, std::mt19937& rng,
                     std::vector<std::vector<std::vector<double>>>* centres) {
  std::vector<size_t> order(samples.size());
  std::iota(order.begin(), order.end(), 0);
  for (int32_t epoch = 0; epoch < options.refineEpochs; ++epoch) {
    std::shuffle(order.begin(), order.end(), rng);
    const double rate = options.refineRate * (options.refineEpochs - epoch) / options.refineEpochs;
    for (size_t i : order) {
      const std::vector<int16_t>& y = ys[i];
      const size_t own = samples[i].cls;
      int64_t bestOwn = INT64_MAX, bestOther = INT64_MAX;
      std::vector<double>* ownT = nullptr;
      std::vector<double>* otherT = nullptr;
      for (size_t c = 0; c < centres->size(); ++c) {
        for (std::vector<double>& t : (*centres)[c]) {
          const int64_t d = L1(y, t);
          if (c == own) {
            if (d < bestOwn) bestOwn = d, ownT = &t;
          } else if (d < bestOther) {
            bestOther = d, otherT = &t;
          }
        }
      }
      if (ownT == nullptr || otherT == nullptr || bestOwn < bestOther || 10 * bestOwn > 13 * bestOther) continue;
      for (size_t k = 0; k < static_cast<size_t>(kDims); ++k) {
        const double v = y[k];
        (*ownT)[k] += v > (*ownT)[k] ? rate : v < (*ownT)[k] ? -rate : 0;
        (*otherT)[k] -= v > (*otherT)[k] ? rate : v < (*otherT)[k] ? -rate : 0;
      }
    }
  }
}

}  // namespace

bool RenderSamples(const std::string& fontPath, const SClassSet& classes, const std::vector<SVariant>& variants,
                   uint32_t seed, std::vector<SSample>* out, std::string* error) {
  linerender::CLineRenderer renderer;
  if (!renderer.Open(fontPath, 0, error)) return false;
  std::vector<uint16_t> present;
  for (size_t c = 0; c < classes.unicode.size(); ++c) {
    if (renderer.HasGlyph(classes.unicode[c])) present.push_back(static_cast<uint16_t>(c));
  }
  // Neighbours of the touching variants: the lower-case letters of both
  // scripts that the font has.
  std::u32string neighbours;
  for (const char32_t* p = U"abcdefghijklmnopqrstuvwxyz\u03b1\u03b2\u03b3\u03b4\u03b5\u03b6\u03b7\u03b8\u03b9"
                           U"\u03ba\u03bb\u03bc\u03bd\u03be\u03bf\u03c0\u03c1\u03c3\u03c4\u03c5\u03c6\u03c7\u03c8\u03c9";
       *p != 0; ++p) {
    if (renderer.HasGlyph(*p)) neighbours.push_back(*p);
  }
  // One character a line, so that no neighbour's ink or box gets in the way;
  // a touching variant puts a letter on either side.
  for (size_t vi = 0; vi < variants.size(); ++vi) {
    const SVariant& v = variants[vi];
    for (size_t i = 0; i < present.size(); ++i) {
      const bool touching = v.tracking < 0 && !neighbours.empty() && Alphanumeric(classes.unicode[present[i]]);
      if (v.tracking < 0 && !touching) continue;
      linerender::SRenderOptions options;
      options.pixelSize = v.pixelSize;
      options.blur = v.blur;
      options.threshold = v.threshold;
      options.noise = v.noise;
      options.erosion = v.erosion;
      options.breakRate = v.breakRate;
      options.breakWidth = v.breakWidth;
      options.seed = seed + static_cast<uint32_t>(vi * 1000 + i);
      options.rotation = i % 2 == 0 ? v.rotation : -v.rotation;
      std::u32string text(1, classes.unicode[present[i]]);
      if (touching) {
        options.tracking = v.tracking;
        std::mt19937 pick(options.seed);
        text.insert(text.begin(), neighbours[pick() % neighbours.size()]);
        text.push_back(neighbours[pick() % neighbours.size()]);
      }
      linerender::SLineImage line;
      if (!renderer.Render(text, options, &line, error)) return false;
      if (!touching) {
        if (line.boxes.empty()) continue;
        SSample sample;
        sample.cls = present[i];
        if (CutCharacter(line, line.boxes[0], 0, line.width - 1, &sample)) out->push_back(sample);
        continue;
      }
      // The character's box and its neighbours' (a space-like class has none).
      const linerender::SCharBox* boxes[3] = {};
      for (const linerender::SCharBox& b : line.boxes) {
        if (b.index < 3) boxes[b.index] = &b;
      }
      if (boxes[1] == nullptr) continue;
      // Cut halfway between the neighbours' boxes and the character's, a
      // column either way, as a cut through touching serifs falls.
      const linerender::SCharBox& own = *boxes[1];
      std::mt19937 jitter(options.seed ^ 0x9e3779b9u);
      const int32_t left = boxes[0] != nullptr
                               ? (boxes[0]->right + own.left + 1) / 2 + static_cast<int32_t>(jitter() % 3) - 1
                               : 0;
      const int32_t right = boxes[2] != nullptr
                                ? (own.right + boxes[2]->left) / 2 + static_cast<int32_t>(jitter() % 3) - 1
                                : line.width - 1;
      SSample sample;
      sample.cls = present[i];
      if (CutCharacter(line, own, left, right, &sample)) out->push_back(sample);
    }
  }
  return true;
}

SAlphaModel SModelTables::View(std::vector<const uint8_t*>* pointers, std::vector<uint8_t>* counts) const {
  pointers->assign(static_cast<size_t>(classCount), nullptr);
  counts->assign(static_cast<size_t>(classCount), 0);
  for (int32_t c = 0; c < classCount && static_cast<size_t>(c) < templates.size(); ++c) {
    (*pointers)[static_cast<size_t>(c)] = templates[static_cast<size_t>(c)].data();
    (*counts)[static_cast<size_t>(c)] = static_cast<uint8_t>(templates[static_cast<size_t>(c)].size() / kDims);
  }
  return SAlphaModel{classCount, kFeatures, matrix.data(), mean.data(), real.data(), pointers->data(), counts->data()};
}

bool Train(const std::vector<SSample>& samples, int32_t classCount, const STrainOptions& options,
           SModelTables* model, std::string* error) {
  const int32_t D = kFeatures;
  std::vector<int32_t> count(static_cast<size_t>(classCount), 0);
  Matrix classMean(static_cast<size_t>(classCount) * D, 0.0);
  std::vector<double> mean(D, 0.0);
  for (const SSample& s : samples) {
    if (s.cls >= classCount) continue;
    ++count[s.cls];
    for (int32_t j = 0; j < D; ++j) {
      At(classMean, D, s.cls, j) += s.features[j];
      mean[static_cast<size_t>(j)] += s.features[j];
    }
  }
  for (int32_t c = 0; c < classCount; ++c) {
    if (count[static_cast<size_t>(c)] == 0) {
      *error = "no sample of class " + std::to_string(c);
      return false;
    }
    for (int32_t j = 0; j < D; ++j) At(classMean, D, c, j) /= count[static_cast<size_t>(c)];
  }
  const double n = static_cast<double>(samples.size());
  for (double& m : mean) m /= n;

  // Within-class and between-class scatter.
  Matrix within(static_cast<size_t>(D) * D, 0.0);
  std::vector<double> diff(D);
  for (const SSample& s : samples) {
    for (int32_t j = 0; j < D; ++j) diff[static_cast<size_t>(j)] = s.features[j] - At(classMean, D, s.cls, j);
    for (int32_t i = 0; i < D; ++i) {
      const double di = diff[static_cast<size_t>(i)];
      double* row = &At(within, D, i, 0);
      for (int32_t j = i; j < D; ++j) row[j] += di * diff[static_cast<size_t>(j)];
    }
  }
  Matrix between(static_cast<size_t>(D) * D, 0.0);
  for (int32_t c = 0; c < classCount; ++c) {
    const double w = count[static_cast<size_t>(c)] / n;
    for (int32_t j = 0; j < D; ++j) diff[static_cast<size_t>(j)] = At(classMean, D, c, j) - mean[static_cast<size_t>(j)];
    for (int32_t i = 0; i < D; ++i) {
      for (int32_t j = i; j < D; ++j) At(between, D, i, j) += w * diff[static_cast<size_t>(i)] * diff[static_cast<size_t>(j)];
    }
  }
  double trace = 0;
  for (int32_t i = 0; i < D; ++i) {
    for (int32_t j = i; j < D; ++j) {
      At(within, D, i, j) /= n;
      At(within, D, j, i) = At(within, D, i, j);
      At(between, D, j, i) = At(between, D, i, j);
    }
    trace += At(within, D, i, i);
  }
  const double meanVariance = trace / D;

  // Whiten the within-class scatter (regularised), then take the 64
  // directions of largest between-class scatter. A larger ridge keeps the
  // integer coefficients within 16 bits and the 32-bit sums from overflowing.
  bool fits = false;
  for (double ridge : {0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1.0}) {
    if (ridge < options.minRidge) continue;
    Matrix reg = within;
    for (int32_t i = 0; i < D; ++i) At(reg, D, i, i) += ridge * meanVariance;
    std::vector<double> values, vectors;
    SymmetricEigen(reg, D, &values, &vectors);
    Matrix white(static_cast<size_t>(D) * D);  // P = U diag(1 / sqrt(d))
    for (int32_t i = 0; i < D; ++i) {
      for (int32_t k = 0; k < D; ++k) {
        At(white, D, i, k) = At(vectors, D, i, k) / std::sqrt(std::max(values[static_cast<size_t>(k)], 1e-12));
      }
    }
    Matrix tmp(static_cast<size_t>(D) * D, 0.0);  // Sb P
    for (int32_t i = 0; i < D; ++i) {
      for (int32_t k = 0; k < D; ++k) {
        const double b = At(between, D, i, k);
        if (b == 0) continue;
        for (int32_t j = 0; j < D; ++j) At(tmp, D, i, j) += b * At(white, D, k, j);
      }
    }
    Matrix sbw(static_cast<size_t>(D) * D, 0.0);  // P^T Sb P
    for (int32_t k = 0; k < D; ++k) {
      for (int32_t i = 0; i < D; ++i) {
        const double p = At(white, D, k, i);
        for (int32_t j = 0; j < D; ++j) At(sbw, D, i, j) += p * At(tmp, D, k, j);
      }
    }
    for (int32_t i = 0; i < D; ++i) {
      for (int32_t j = i + 1; j < D; ++j) At(sbw, D, i, j) = At(sbw, D, j, i) = 0.5 * (At(sbw, D, i, j) + At(sbw, D, j, i));
    }
    std::vector<double> bvalues, bvectors;
    SymmetricEigen(sbw, D, &bvalues, &bvectors);
    model->matrix.assign(static_cast<size_t>(kDims) * D, 0);
    model->mean.assign(kDims, 0);
    fits = true;
    for (int32_t dim = 0; dim < kDims && fits; ++dim) {
      const int32_t col = D - 1 - dim;  // largest first
      double absSum = 0, projectedMean = 0;
      for (int32_t j = 0; j < D; ++j) {
        double w = 0;
        for (int32_t k = 0; k < D; ++k) w += At(white, D, j, k) * At(bvectors, D, k, col);
        const double coefficient = std::round(128.0 * options.scale * w);
        if (std::fabs(coefficient) > 32767) fits = false;
        const int16_t q = static_cast<int16_t>(std::clamp(coefficient, -32767.0, 32767.0));
        model->matrix[static_cast<size_t>(dim) * D + static_cast<size_t>(j)] = q;
        absSum += std::fabs(static_cast<double>(q));
        projectedMean += q * mean[static_cast<size_t>(j)];
      }
      if (absSum * 255 > 2147483647.0) fits = false;
      model->mean[static_cast<size_t>(dim)] = static_cast<int32_t>(std::lround(projectedMean / 128.0));
    }
    if (fits) {
      model->ridge = ridge;
      break;
    }
  }
  if (!fits) {
    *error = "the projection does not fit 16-bit coefficients at this scale";
    return false;
  }
  model->classCount = classCount;
  model->scale = options.scale;

  // Templates: k-medians of each class in the transformed space.
  model->real.assign(256, 0);
  model->templates.assign(static_cast<size_t>(classCount), {});
  const std::vector<std::vector<int16_t>> ys = TransformAll(*model, samples);
  size_t saturated = 0;
  for (const auto& y : ys) {
    for (int16_t v : y) saturated += (v == 32767 || v == -32767) ? 1 : 0;
  }
  model->saturated = static_cast<double>(saturated) / static_cast<double>(ys.size() * kDims);
  std::mt19937 rng(options.seed);
  std::vector<std::vector<std::vector<double>>> centres(static_cast<size_t>(classCount));
  for (int32_t c = 0; c < classCount; ++c) {
    std::vector<const std::vector<int16_t>*> members;
    for (size_t i = 0; i < samples.size(); ++i) {
      if (samples[i].cls == c) members.push_back(&ys[i]);
    }
    centres[static_cast<size_t>(c)] = Centres(members, options.maxTemplates, options.weightedSeeds, rng);
  }
  RefineTemplates(samples, ys, options, rng, &centres);

  // One de-quantisation table for all dimensions: the quantiles of the
  // template values, strictly increasing.
  std::vector<double> pooled;
  for (const auto& own : centres) {
    for (const auto& centre : own) pooled.insert(pooled.end(), centre.begin(), centre.end());
  }
  std::sort(pooled.begin(), pooled.end());
  for (int32_t q = 0; q < 256; ++q) {
    const size_t at = std::min(pooled.size() - 1, static_cast<size_t>((q + 0.5) / 256.0 * static_cast<double>(pooled.size())));
    double v = std::clamp(std::round(pooled[at]), -32767.0 + q, 32767.0 - (255 - q));
    if (q > 0 && v <= model->real[static_cast<size_t>(q - 1)]) v = model->real[static_cast<size_t>(q - 1)] + 1;
    model->real[static_cast<size_t>(q)] = static_cast<int16_t>(v);
  }
  for (int32_t c = 0; c < classCount; ++c) {
    std::vector<uint8_t>& bytes = model->templates[static_cast<size_t>(c)];
    for (const auto& centre : centres[static_cast<size_t>(c)]) {
      for (double value : centre) {
        const auto it = std::lower_bound(model->real.begin(), model->real.end(), value);
        size_t q = static_cast<size_t>(it - model->real.begin());
        if (q == model->real.size() || (q > 0 && value - model->real[q - 1] < model->real[q] - value)) --q;
        bytes.push_back(static_cast<uint8_t>(q));
      }
    }
  }
  return true;
}

SEvaluation Evaluate(const SModelTables& model, const SClassSet& classes, const std::vector<SSample>& samples) {
  std::vector<const uint8_t*> pointers;
  std::vector<uint8_t> counts;
  const SAlphaModel view = model.View(&pointers, &counts);
  const CTemplateSet set(view);
  _PCCR_CLASSIFIER* classifier = NewClassifier(model.classCount, kFeatures, kDims, kMaxCandidates, 7);
  std::vector<uint16_t> all(static_cast<size_t>(model.classCount));
  std::iota(all.begin(), all.end(), 0);
  SEvaluation e;
  e.classSamples.assign(static_cast<size_t>(model.classCount), 0);
  e.classTop1.assign(static_cast<size_t>(model.classCount), 0);
  for (const SSample& s : samples) {
    const int32_t found = MatchCBDist_grr(classifier, set, s.features, all.data(), model.classCount, 0);
    if (found <= 0) continue;
    ++e.samples;
    const uint16_t first = classifier->candidates[0].classIndex;
    if (s.cls < model.classCount) {
      ++e.classSamples[s.cls];
      if (first == s.cls) ++e.classTop1[s.cls];
    }
    if (first != s.cls) e.misreads.emplace_back(s.cls, first);
    const int32_t group = classes.lookAlikeGroup[s.cls];
    const bool same = first == s.cls || (group >= 0 && classes.lookAlikeGroup[first] == group);
    if (first == s.cls) ++e.top1;
    if (same) {
      ++e.top1LookAlike;
      e.rightDistances.push_back(classifier->candidates[0].distance);
    } else {
      e.wrongDistances.push_back(classifier->candidates[0].distance);
      e.confusions.emplace_back(s.cls, first);
    }
    for (int32_t i = 0; i < found; ++i) {
      if (classifier->candidates[i].classIndex == s.cls) {
        ++e.top10;
        break;
      }
    }
  }
  DeleteClassifier(classifier);
  return e;
}

std::string ModelSource(const SModelTables& model, const std::string& header, const std::string& symbol,
                        const std::string& provenance, const std::string& names) {
  std::string out;
  // Table names: the set number and the build's suffix, "1_grr" or "2" ...
  const std::string n = names;
  char buffer[64];
  auto numbers = [&](const auto& values, int perLine) {
    for (size_t i = 0; i < values.size(); ++i) {
      std::snprintf(buffer, sizeof(buffer), "%d,", static_cast<int>(values[i]));
      out += (i % static_cast<size_t>(perLine) == 0 ? "\n   " : "");
      out += " ";
      out += buffer;
    }
    out += "\n";
  };
  out += "// Generated by tvo-alpharec-train; do not edit.\n" + provenance + "\n";
  out += "#include \"" + header + "\"\n\nnamespace {\n\n";
  out += "const int16_t pTransMatrix" + n + "[" + std::to_string(model.matrix.size()) + "] = {";
  numbers(model.matrix, 16);
  out += "};\n\nconst int32_t pQuanMean" + n + "[" + std::to_string(model.mean.size()) + "] = {";
  numbers(model.mean, 8);
  out += "};\n\nconst int16_t pFeatureQuanReal" + n + "[256] = {";
  numbers(model.real, 16);
  out += "};\n\n";
  int32_t total = 0;
  for (int32_t c = 0; c < model.classCount; ++c) {
    const std::vector<uint8_t>& t = model.templates[static_cast<size_t>(c)];
    total += static_cast<int32_t>(t.size() / kDims);
    out += "const uint8_t ppRefTemplate" + n.substr(0, 1) + "_" + std::to_string(c) + n.substr(1) + "[" +
           std::to_string(t.size()) + "] = {";
    numbers(t, 16);
    out += "};\n";
  }
  out += "\nconst uint8_t* const RefTemplate" + n.substr(0, 1) + "Index" + n.substr(1) + "[" + std::to_string(model.classCount) + "] = {\n";
  for (int32_t c = 0; c < model.classCount; ++c) out += "    ppRefTemplate" + n.substr(0, 1) + "_" + std::to_string(c) + n.substr(1) + ",\n";
  out += "};\n\n// " + std::to_string(total) + " templates in all.\nconst uint8_t pRefTemplateCount" + n + "[" +
         std::to_string(model.classCount) + "] = {";
  std::vector<int32_t> counts;
  for (const auto& t : model.templates) counts.push_back(static_cast<int32_t>(t.size() / kDims));
  numbers(counts, 16);
  out += "};\n\n}  // namespace\n\n";
  out += "const SAlphaModel " + symbol + "{" + std::to_string(model.classCount) + ", " + std::to_string(kFeatures) +
         ", pTransMatrix" + n + ", pQuanMean" + n + ", pFeatureQuanReal" + n + ",\n"
         "                                RefTemplate" + n.substr(0, 1) + "Index" + n.substr(1) + ", pRefTemplateCount" + n + "};\n";
  return out;
}

}  // namespace alpharec_train

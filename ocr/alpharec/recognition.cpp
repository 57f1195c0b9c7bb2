// Recognition of one character image into ranked candidate classes, the
// recognition pass over a line and the final conversion into codes.
#include "ocr/alpharec/engine.h"
#include "ocr/alpharec/test_classifier.h"
#include "ocr/alpharec/features.h"
#include "ocr/alpharec/steps.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

uint8_t CategoryOf(uint16_t cls) {
  return cls < static_cast<uint32_t>(AlphaBuild().classCount) ? CharSetAttr()[cls] : 0;
}

int32_t GetCandidateSet_grr(const CharInfo* info, uint16_t* out, const uint16_t* valid, int16_t flags) {
  const SAlphaBuild& build = AlphaBuild();
  const uint16_t mask = static_cast<uint16_t>(flags);
  const uint8_t kind = info != nullptr ? static_cast<uint8_t>(info->kind >> 8) : 0;
  int32_t n = 0;
  auto fromList = [&](const uint16_t* list, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      if (list[i] < build.classCount && (valid[list[i]] & mask) != 0) out[n++] = list[i];
    }
  };
  // A raised ordinal vowel (Italian 1a, 2o) is as small as a mark.
  const uint16_t vowelFlag = build.countries.raisedVowelFlag;
  const bool raisedVowels = vowelFlag != 0 && (mask & vowelFlag) != 0;
  auto addRaisedVowels = [&] {
    for (const char vowel : {'o', 'a'}) {
      const uint16_t c = ClassOfCode(static_cast<uint8_t>(vowel));
      if (c < build.classCount) out[n++] = c;
    }
  };
  if ((kind & 0x04) != 0) {
    fromList(build.smallSet, build.smallCount);
    if (raisedVowels) addRaisedVowels();
  } else if ((kind & 0x01) != 0) {
    fromList(build.flatSet, build.flatCount);
    if (raisedVowels && 2 * info->width < 3 * info->height) addRaisedVowels();
  } else if ((kind & 0x02) != 0) {
    for (int32_t c = 0; c < build.classCount; ++c) {
      if ((valid[c] & mask) != 0 && (build.layoutAttr[c] & 0x40) != 0) out[n++] = static_cast<uint16_t>(c);
    }
    const uint16_t j = ClassOfCode('J');
    if ((flags == 1 || flags == 3 || flags == 5 || flags == 7) && j < build.classCount) out[n++] = j;
  } else {
    for (int32_t c = 0; c < build.classCount; ++c) {
      if ((valid[c] & mask) != 0) out[n++] = static_cast<uint16_t>(c);
    }
  }
  return n;
}

void MoveToHead_grr(_RECOGRESULT* result, uint16_t position) {
  if (result == nullptr || position == 0 || position >= result->count || position >= kMaxCandidates) return;
  const uint16_t cls = result->classes[position], dist = result->distances[position];
  for (int32_t k = position; k > 0; --k) {
    result->classes[k] = result->classes[k - 1];
    result->distances[k] = result->distances[k - 1];
  }
  result->classes[0] = cls;
  result->distances[0] = dist;
}

void InsertSimilarChar(_RECOGRESULT* result) {
  // A fixed re-order for one pair whose shapes the classifier mixes up.
  const SAlphaBuild& build = AlphaBuild();
  const int32_t found = result->count;
  if (found <= 2 || build.reorderTop < 0 || result->classes[0] != build.reorderTop) return;
  for (int32_t i = 2; i < found; ++i) {
    if (result->classes[i] != build.reorderSecond) continue;
    const uint16_t cls = result->classes[i], dist = result->distances[i];
    for (int32_t k = i; k > 1; --k) {
      result->classes[k] = result->classes[k - 1];
      result->distances[k] = result->distances[k - 1];
    }
    result->classes[1] = cls;
    result->distances[1] = dist;
    break;
  }
}

namespace {

// The results of the character images this library recognized before. The
// cutting and merging steps recognize the same piece of a node many times
// over (each trial cut, then again in the second pass, the merge rules and
// the look-alike rules), and a line repeats its letters. A result depends
// only on the image, its size and shape kind and the candidate classes (the
// templates are built into the library), so that is the key; the table is
// emptied when it would hold more than kLimit results or kMaxBytes of keys.
//
// One table serves every thread, behind a lock held only for the lookup or
// the store. It is not thread-local on purpose: the host loads and unloads
// these libraries with dlopen and dlclose, and thread-local storage of an
// unloaded library is left behind in each thread's vector of TLS blocks.
class CRecognitionMemo {
 public:
  struct SValue {
    int32_t found;
    _RECOGRESULT result;
  };

  // Makes the key of the image into *key; false when the image is too large
  // to keep.
  static bool MakeKey(const CharInfo* info, const uint16_t* classes, int32_t n, std::string* key) {
    const size_t pixels = static_cast<size_t>(info->width) * static_cast<size_t>(info->height);
    if (pixels > kMaxPixels) return false;
    const uint16_t head[4] = {info->width, info->height, info->kind, static_cast<uint16_t>(n)};
    key->reserve(sizeof(head) + static_cast<size_t>(n) * sizeof(uint16_t) + pixels);
    key->append(reinterpret_cast<const char*>(head), sizeof(head));
    key->append(reinterpret_cast<const char*>(classes), static_cast<size_t>(n) * sizeof(uint16_t));
    key->append(reinterpret_cast<const char*>(info->image), pixels);
    return true;
  }
  // Copies the stored value for key into *value; false when there is none.
  bool Find(const std::string& key, SValue* value) {
    std::lock_guard<std::mutex> hold(lock_);
    const auto it = table_.find(key);
    if (it == table_.end()) return false;
    *value = it->second;
    return true;
  }
  void Store(std::string&& key, int32_t found, const _RECOGRESULT& result) {
    std::lock_guard<std::mutex> hold(lock_);
    if (table_.size() >= kLimit || bytes_ + key.size() > kMaxBytes) {
      table_.clear();
      bytes_ = 0;
    }
    const size_t size = key.size();
    if (table_.emplace(std::move(key), SValue{found, result}).second) bytes_ += size;
  }

 private:
  static constexpr size_t kLimit = 4096;
  static constexpr size_t kMaxPixels = 64 * 1024;
  static constexpr size_t kMaxBytes = 8 * 1024 * 1024;
  std::mutex lock_;
  std::unordered_map<std::string, SValue> table_;
  size_t bytes_ = 0;
};

CRecognitionMemo gMemo;

// The fields a recognition writes: the count, the flag and the candidates
// and distances up to the count.
void CopyRecognized(const _RECOGRESULT& from, _RECOGRESULT* to) {
  to->count = from.count;
  to->flag = from.flag;
  for (int32_t i = 0; i < from.count && i < kMaxCandidates; ++i) {
    to->classes[i] = from.classes[i];
    to->distances[i] = from.distances[i];
  }
}

int32_t RecognizeImage(_OCRENGINE* engine, const CharInfo* info, _RECOGRESULT* result, const uint16_t* classes,
                       int32_t n) {
  uint8_t norm[kNormSize * kNormSize];
  if (Normalization_grr(info->width, info->height, info->image, norm) == 0) return -1;
  uint8_t features[kFeatureCount];
  ExtracFeatures_grr(norm, info->width, info->height, features);
  _PCCR_CLASSIFIER* classifier = engine->classifier;
  if (classifier == nullptr) return -1;
  const int32_t found = MatchCBDist_grr(classifier, TemplateSet1(), features, classes, n, 0);
  if (found < 0) return -1;
  result->count = static_cast<uint16_t>(found);
  for (int32_t i = 0; i < found; ++i) {
    result->classes[i] = classifier->candidates[i].classIndex;
    const uint32_t d = classifier->candidates[i].distance;
    result->distances[i] = static_cast<uint16_t>(d > 0xFFFF ? 0xFFFF : d);
  }
  result->flag = 1;
  InsertSimilarChar(result);
  const SAlphaVariants* variants = AlphaBuild().variants;
  if (variants != nullptr && variants->similarChars != nullptr) {
    variants->similarChars(norm, info, result, false);
  } else {
    SimilarCharDiscriminate_grr(norm, info, result);
  }
  return found;
}

}  // namespace

namespace {

FTestClassifier gTestClassifier = nullptr;

}  // namespace

void SetTestClassifier(FTestClassifier classifier) { gTestClassifier = classifier; }

int32_t RecogOneChar_grr(_OCRENGINE* engine, const CharInfo* info, _RECOGRESULT* result, const uint16_t* valid,
                         int16_t flags) {
  if (info->image == nullptr) return -1;
  if (gTestClassifier != nullptr) return gTestClassifier(info, result);
  uint16_t classes[kMaxClasses];
  const int32_t n = GetCandidateSet_grr(info, classes, valid, flags);
  if (engine->classifier == nullptr) return -1;
  std::string key;
  const bool keyed = CRecognitionMemo::MakeKey(info, classes, n, &key);
  if (keyed) {
    CRecognitionMemo::SValue seen;
    if (gMemo.Find(key, &seen)) {
      CopyRecognized(seen.result, result);
      return seen.found;
    }
  }
  _RECOGRESULT fresh{};
  const int32_t found = RecognizeImage(engine, info, &fresh, classes, n);
  if (found < 0) return -1;
  CopyRecognized(fresh, result);
  if (keyed) gMemo.Store(std::move(key), found, fresh);
  return found;
}

namespace {

void MakeBlank(_BNODE* node) {
  node->blank = 1;
  node->recogValue = 1;
  node->result.count = 1;
  node->result.codes[0] = 0x20;
  node->result.scores[0] = 1;
}

}  // namespace

int32_t RecogOneChar_grr(_OCRENGINE* engine, _BNODE* node, uint16_t kindSelector, const uint16_t* valid,
                         int16_t flags) {
  if (node->blank != 0) {
    node->recogValue = 1;
    node->result.count = 1;
    node->result.codes[0] = 0x20;
    node->result.scores[0] = 1;
    return 0;
  }
  static constexpr uint16_t kKinds[4] = {0, 0x0200, 0x0100, 0x0400};
  const CharInfo info{static_cast<uint16_t>(node->box.right - node->box.left + 1),
                      static_cast<uint16_t>(node->box.top - node->box.bottom + 1),
                      kindSelector < 4 ? kKinds[kindSelector] : static_cast<uint16_t>(0), node->image};
  _RECOGRESULT r{};
  const int32_t n = RecogOneChar_grr(engine, &info, &r, valid, flags);
  if (n < 0) {
    MakeBlank(node);
    return -1;
  }
  node->recogValue = r.flag;
  node->result.count = r.count;
  for (int32_t i = 0; i < kMaxCandidates; ++i) node->result.codes[i] = r.classes[i];
  for (int32_t i = 0; i < n; ++i) node->result.scores[i] = r.distances[i];
  return n;
}

uint16_t ShapeKind(const MYRECT& box, uint16_t majorWidth, uint16_t majorHeight) {
  const int32_t w = BoxWidth(box), h = BoxHeight(box);
  if (2 * h <= majorHeight) return 2 * w > majorWidth ? 0x0100 : 0x0400;
  return 2 * w < majorWidth && h > 3 * w ? 0x0200 : 0;
}

int32_t RecogOneChar_grr(_OCRENGINE* engine, _BNODE* node, uint16_t majorWidth, uint16_t majorHeight,
                         const uint16_t* valid, int16_t flags) {
  static constexpr uint16_t kSelectorOf[5] = {0, 2, 1, 0, 3};  // by kind >> 8: flat 1 -> 2, narrow 2 -> 1, small 4 -> 3
  const uint16_t kind = ShapeKind(node->box, majorWidth, majorHeight);
  return RecogOneChar_grr(engine, node, kSelectorOf[kind >> 8], valid, flags);
}

int32_t OCR_Char2_grr(_OCRENGINE* engine, const uint8_t* image, const MYRECT& box, _RECOGRESULT& out,
                      uint16_t majorWidth, uint16_t majorHeight, const uint16_t* valid, int16_t flags) {
  if (engine == nullptr || image == nullptr) return 0;
  const CharInfo info{static_cast<uint16_t>(BoxWidth(box)), static_cast<uint16_t>(BoxHeight(box)),
                      ShapeKind(box, majorWidth, majorHeight), image};
  _RECOGRESULT r{};
  if (RecogOneChar_grr(engine, &info, &r, valid, flags) < 0) return 0;
  out.count = r.count;
  out.flag = r.flag;
  for (int32_t i = 0; i < kMaxCandidates; ++i) out.classes[i] = r.classes[i];
  for (int32_t i = 0; i < r.count; ++i) out.distances[i] = r.distances[i];
  return 1;
}

int32_t OCR_Line2(_OCRENGINE* engine, _BNODE* line, _BLIST_GRR& /*list*/, uint16_t majorWidth,
                  uint16_t majorHeight, const uint16_t* valid, int16_t flags) {
  for (_BNODE* c = line->child; c != nullptr; c = c->next) {
    if (c->recognized == 0) RecogOneChar_grr(engine, c, majorWidth, majorHeight, valid, flags);
  }
  return 1;
}

void NodeClassesToCodes(_BNODE* node) {
  const SAlphaBuild& build = AlphaBuild();
  for (int32_t i = 0; i < node->result.count && i < kMaxCandidates; ++i) {
    const uint16_t cls = node->result.codes[i];
    node->result.codes[i] = cls < build.classCount ? build.index2Code[cls] : 0x20;
  }
}

void Index2Code_grr(_BLIST_GRR& list) {
  if (list.head == nullptr) return;
  // The Latin builds keep a character that has lost every candidate: its box
  // still tells the caller where ink stood. It reads as a space with the
  // score of a fresh node (the worst), never as a stale class index.
  const bool keep = Steps().line.keepEmptyCharacters;
  for (_BNODE* line = list.head->child; line != nullptr; line = line->next) {
    _BNODE* c = line->child;
    while (c != nullptr) {
      _BNODE* next = c->next;
      if (c->blank == 0) {
        if (c->result.count == 0 && keep) {
          c->result.codes[0] = 0x20;
          c->result.scores[0] = 10000;
        } else if (c->result.count == 0) {
          list.ReturnCharacter(c);
        } else {
          NodeClassesToCodes(c);
        }
      }
      c = next;
    }
  }
}

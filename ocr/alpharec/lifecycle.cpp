// Start and stop of the library and its state in between: the start count,
// the mapped dictionary, the per-class tables and the engine record.
#include "ocr/alpharec/engine.h"
#include "ocr/alpharec/mapped_dictionary.h"
#include "ocr/alpharec/steps.h"

#include <cstdlib>
#include <cstring>

namespace {

int16_t KernelCount_grr = 0;
SMappedDictionary g_lineDictionary;

uint16_t g_sameShape[kMaxClasses][10];
uint8_t g_sameShapeCount[kMaxClasses];
uint8_t g_charSetAttr[kMaxClasses];

}  // namespace

int16_t KernelCount() { return KernelCount_grr; }

const void* MappedDictionary(uint32_t* length) {
  if (length != nullptr) *length = g_lineDictionary.length;
  return g_lineDictionary.address;
}

const uint16_t (*SameShapeChars())[10] { return g_sameShape; }
const uint8_t* SameShapeCharCount() { return g_sameShapeCount; }
const uint8_t* CharSetAttr() { return g_charSetAttr; }

const CTemplateSet& TemplateSet1() {
  static const CTemplateSet set(*AlphaBuild().model1);
  return set;
}

const CTemplateSet* TemplateSet2() {
  if (AlphaBuild().model2 == nullptr) return nullptr;
  static const CTemplateSet set(*AlphaBuild().model2);
  return &set;
}

int32_t InitialOcrEngine_grr(_OCRENGINE* engine) {
  const SAlphaBuild& build = AlphaBuild();
  engine->classifier = NewClassifier(build.classCount, build.model1->featureCount, kTransDim, kMaxCandidates, 7);
  engine->classifier2 = nullptr;
  for (int16_t& r : engine->refLines) r = 0;
  engine->majorWidth = engine->majorHeight = 0;
  if (engine->classifier == nullptr) return 0;
  if (build.model2 != nullptr) {
    // A build with two template sets gets both classifiers or neither.
    engine->classifier2 = NewClassifier(build.classCount, build.model2->featureCount, kTransDim, kMaxCandidates, 7);
    if (engine->classifier2 == nullptr) {
      CloseOcrEngine_grr(engine);
      return 0;
    }
  }
  return 1;
}

int32_t CloseOcrEngine_grr(_OCRENGINE* engine) {
  DeleteClassifier(engine->classifier);
  engine->classifier = nullptr;
  DeleteClassifier(engine->classifier2);
  engine->classifier2 = nullptr;
  return 1;
}

int32_t OpenTextAnalysis_grr() {
  if (g_lineDictionary.address != nullptr) return 1;
  if (!MapCheckedDictionary(AlphaBuild().words.dictName, AlphaBuild().words.dictTag, CheckDictionaryImage, &g_lineDictionary)) {
    return 0;
  }
  SetDictionaryImage(static_cast<const uint8_t*>(g_lineDictionary.address), g_lineDictionary.length);
  return 1;
}

int32_t OpenCountryDictionary(int16_t country) {
  const SCountryPolicy& countries = AlphaBuild().countries;
  if (countries.dictNames == nullptr || country < countries.firstCountry || country > countries.lastCountry) return 1;
  const char* name = countries.dictNames[country - countries.firstCountry];
  if (name == nullptr) return 1;
  if (g_lineDictionary.address != nullptr) return 1;
  if (!MapCheckedDictionary(name, AlphaBuild().words.dictTag, CheckDictionaryImage, &g_lineDictionary)) return 0;
  SetDictionaryImage(static_cast<const uint8_t*>(g_lineDictionary.address), g_lineDictionary.length);
  return 1;
}

void CloseTextAnalysis_grr() {
  SetDictionaryImage(nullptr, 0);
  UnmapDictionary(&g_lineDictionary);
}

int32_t InitCharAttr_grr() {
  const SAlphaBuild& build = AlphaBuild();
  if (build.classCount > kMaxClasses) return 0;
  GetExtremeSimilarChars_grr(g_sameShape, g_sameShapeCount, build.classCount, build.lookAlikeMembers,
                             build.lookAlikeSizes, build.lookAlikeGroups);
  std::memset(g_charSetAttr, 0, sizeof(g_charSetAttr));
  for (int32_t r = 0; r < build.categoryRanges; ++r) {
    const SClassRange& range = build.categories[r];
    for (int32_t c = range.first; c <= range.last && c < build.classCount; ++c) g_charSetAttr[c] = range.category;
  }
  return 1;
}

void FreeCharAttr_grr() {}

int32_t EngineCtlIni() {
  int32_t result = 1;
  if (KernelCount_grr <= 0) {
    KernelCount_grr = 0;
    OpenTextAnalysis_grr();  // a missing dictionary only means no word is found
    result = InitCharAttr_grr();
    const SAlphaVariants* variants = AlphaBuild().variants;
    if (variants != nullptr && variants->openSecondDictionary != nullptr) variants->openSecondDictionary();
  }
  if (KernelCount_grr < INT16_MAX) ++KernelCount_grr;
  return result;
}

int32_t EngineCtlIniCountry(int16_t country) {
  // A start for another country without a stop between must not keep the
  // dictionary of the first: its words would be checked against another
  // language's. Every start maps its own country's file, or none.
  if (AlphaBuild().countries.uncountedStart) CloseTextAnalysis_grr();
  OpenCountryDictionary(country);  // a missing dictionary only means no word is found
  return InitCharAttr_grr();
}

int32_t EngineCtlClose() {
  if (AlphaBuild().countries.uncountedStart) {
    CloseTextAnalysis_grr();
    FreeCharAttr_grr();
    return 1;
  }
  // An unpaired stop leaves the count at 0, so that the next start builds
  // the tables again.
  if (KernelCount_grr <= 0) return 1;
  if (--KernelCount_grr == 0) {
    CloseTextAnalysis_grr();
    FreeCharAttr_grr();
    const SAlphaVariants* variants = AlphaBuild().variants;
    if (variants != nullptr && variants->closeSecondDictionary != nullptr) variants->closeSecondDictionary();
  }
  return 1;
}

// Start and stop of the library, the engine record and the entry points that
// turn the block list into result arrays.
#include "ocr/alpharec/engine.h"
#include "ocr/libfolder/lib_folder.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int16_t KernelCount_grr = 0;
void* DictPtrb_grr = nullptr;
uint32_t file_len_gr = 0;
uint32_t DictHandleb_grr = 0;

uint16_t g_sameShape[kMaxClasses][10];
uint8_t g_sameShapeCount[kMaxClasses];
uint8_t g_charSetAttr[kMaxClasses];

// A block list as a fresh call hands it in: no pool yet.
_BLIST_GRR FreshList() {
  _BLIST_GRR list;
  std::memset(static_cast<void*>(&list), 0, sizeof(list));
  return list;
}

}  // namespace

int16_t KernelCount() { return KernelCount_grr; }

const void* MappedDictionary(uint32_t* length) {
  if (length != nullptr) *length = file_len_gr;
  return DictPtrb_grr;
}

const uint16_t (*SameShapeChars())[10] { return g_sameShape; }
const uint8_t* SameShapeCharCount() { return g_sameShapeCount; }
const uint8_t* CharSetAttr() { return g_charSetAttr; }

const CTemplateSet& TemplateSet1() {
  static const CTemplateSet set(*AlphaBuild().model1);
  return set;
}

int32_t InitialOcrEngine_grr(_OCRENGINE* engine) {
  const SAlphaBuild& build = AlphaBuild();
  engine->classifier = NewClassifier(build.classCount, build.model1->featureCount, kTransDim, kMaxCandidates, 7);
  engine->classifier2 = nullptr;
  for (int16_t& r : engine->refLines) r = 0;
  engine->majorWidth = engine->majorHeight = 0;
  return engine->classifier != nullptr ? 1 : 0;
}

int32_t CloseOcrEngine_grr(_OCRENGINE* engine) {
  DeleteClassifier(engine->classifier);
  engine->classifier = nullptr;
  return 1;
}

int32_t OpenTextAnalysis_grr() {
  if (DictPtrb_grr != nullptr) return 1;
  // Without a known folder the dictionary counts as absent.
  const std::string path = DataFilePath(AlphaBuild().dictName);
  if (path.empty()) return 0;
  DictPtrb_grr = mapvfile(path.c_str(), AlphaBuild().dictTag, DictHandleb_grr, file_len_gr);
  return DictPtrb_grr != nullptr ? 1 : 0;
}

void CloseTextAnalysis_grr() {
  unmapvfile(DictPtrb_grr, DictHandleb_grr, file_len_gr);
  DictPtrb_grr = nullptr;
  DictHandleb_grr = 0;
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
  }
  if (KernelCount_grr < INT16_MAX) ++KernelCount_grr;
  return result;
}

int32_t EngineCtlClose() {
  // An unpaired stop leaves the count at 0, so that the next start builds
  // the tables again.
  if (KernelCount_grr <= 0) return 1;
  if (--KernelCount_grr == 0) {
    CloseTextAnalysis_grr();
    FreeCharAttr_grr();
  }
  return 1;
}

void EngineFreeBlist(_BLIST_GRR* list) {
  if (list == nullptr) return;
  if (list->pool != nullptr) {
    _BNODE* group = list->head;
    if (group != nullptr && group->child != nullptr) {
      for (_BNODE* c = group->child->child; c != nullptr; c = c->next) {
        std::free(c->image);
        c->image = nullptr;
      }
    }
    list->Destructor();
  }
  list->pool = nullptr;
}

int32_t EngineGetResult(_BITMAPPTR image, int16_t* result, int16_t flags, int16_t subset) {
  int32_t width = 0, height = 0;
  if (result == nullptr || !ImageSize(image, &width, &height)) return 0;
  _OCRENGINE engine{};
  if (InitialOcrEngine_grr(&engine) == 0) return 0;
  _BLIST_GRR list = FreshList();
  if (EngineRecogLine(&engine, &image, &list, flags, subset) == 0) {
    EngineFreeBlist(&list);
    CloseOcrEngine_grr(&engine);
    return 0;
  }
  int16_t count = 0;
  const _BNODE* line = list.head != nullptr ? list.head->child : nullptr;
  for (const _BNODE* c = line != nullptr ? line->child : nullptr; c != nullptr && count < 256; c = c->next) {
    int16_t* rec = result + 1 + 5 * count;
    uint16_t codeAndScore = 0x20;
    if (c->blank == 0) {
      codeAndScore = static_cast<uint16_t>((c->result.codes[0] & 0xFF) | ScoreByte(c->result.scores[0]) << 8);
    }
    rec[0] = static_cast<int16_t>(codeAndScore);
    rec[1] = c->box.left;
    rec[2] = static_cast<int16_t>(c->box.right + 1);
    rec[3] = static_cast<int16_t>(height - 1 - c->box.top);
    rec[4] = static_cast<int16_t>(height - c->box.bottom);
    ++count;
  }
  result[0] = count;
  EngineFreeBlist(&list);
  CloseOcrEngine_grr(&engine);
  return 1;
}

int32_t EngineGetCharResult(_BITMAPPTR image, uint8_t* result, int16_t flags, int16_t subset) {
  if (result == nullptr) return 0;
  _OCRENGINE engine{};
  if (InitialOcrEngine_grr(&engine) == 0) return 0;
  _BLIST_GRR list = FreshList();
  int32_t ok = EngineRecogChar(&engine, &image, &list, flags, subset);
  const _BNODE* node = ok != 0 && list.head != nullptr && list.head->child != nullptr ? list.head->child->child : nullptr;
  if (node != nullptr) {
    const _RESULT r = node->result;
    const int32_t k = r.count <= kMaxCandidates ? r.count : kMaxCandidates;
    result[0] = static_cast<uint8_t>(k);
    for (int32_t i = 0; i < k; ++i) result[1 + i] = static_cast<uint8_t>(r.codes[i] & 0xFF);
    result[1 + k] = ScoreByte(r.scores[0]);
  } else {
    ok = 0;
  }
  EngineFreeBlist(&list);
  CloseOcrEngine_grr(&engine);
  return ok != 0 ? 1 : 0;
}

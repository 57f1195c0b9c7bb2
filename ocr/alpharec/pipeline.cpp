// The line and one-character pipelines: components, the dense-line
// thickening, the noise filter, the character images and the recognition.
// Between the noise filter and the final conversion into codes run the
// cleanup, recognition, space, layout, cutting, merging and dictionary steps.
#include "ocr/alpharec/deskew.h"
#include "ocr/alpharec/engine.h"
#include "ocr/alpharec/free_deleter.h"
#include "ocr/alpharec/steps.h"
#include "ocr/alpharec/trace.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

int16_t ExpandFlags(int16_t flags, int16_t subset) {
  // Country 15's bit falls outside the 16 bits, as the flags word is 16 bits.
  if ((flags & 1) != 0 && subset >= 2 && subset <= AlphaBuild().countries.widenLast) {
    flags = static_cast<int16_t>(flags | (2 << subset));
  }
  return flags;
}

void DecideEuropeCharSet(uint16_t* masks, int16_t country) {
  const SAlphaBuild& build = AlphaBuild();
  const SCountryPolicy& countries = build.countries;
  for (int32_t c = 0; c < build.classCount; ++c) masks[c] = build.validChars[c];
  if (countries.letters == nullptr || country < countries.firstCountry || country > countries.lastCountry) return;
  const int32_t rowLength = build.classCount - countries.firstLetterClass;
  const uint16_t* row = countries.letters + static_cast<size_t>(country - countries.firstCountry) * rowLength;
  for (int32_t c = countries.firstLetterClass; c < build.classCount; ++c) masks[c] = row[c - countries.firstLetterClass];
}

void DecideCharSet(uint16_t* masks, int16_t subset) {
  const SAlphaBuild& build = AlphaBuild();
  if (build.countries.letters != nullptr) {
    DecideEuropeCharSet(masks, subset);
    return;
  }
  for (int32_t c = 0; c < build.classCount; ++c) {
    masks[c] = subset == 1 && c >= build.asciiClasses ? 0 : build.validChars[c];
  }
}

namespace {

bool Speck(const _BNODE* c) { return c->box.right - c->box.left + 1 <= 4 && c->box.top - c->box.bottom + 1 <= 4; }

// Whether a speck may be part of the text beside a larger component: a dot
// or accent over or under its columns (within half its height), or a period
// or comma up to four columns beside it, level with it. Specks inside a
// character's box without touching it are noise.
bool SpeckOfText(const MYRECT& s, const MYRECT& b) {
  const int32_t h = b.top - b.bottom + 1;
  const bool columns = s.right + 1 >= b.left && s.left <= b.right + 1;
  const bool rows = s.top >= b.bottom && s.bottom <= b.top;
  const bool band = s.top + h / 2 >= b.bottom && s.bottom <= b.top + h / 2;
  const bool beside = s.right + 5 >= b.left && s.left <= b.right + 5;
  return (columns && band && !rows) || (beside && !columns && rows);
}

}  // namespace

void OCR_Noise_Filter(_BLIST_GRR& list, _BNODE* line, int32_t& count) {
  count = 0;
  for (_BNODE* c = line->child; c != nullptr; c = c->next) ++count;
  if (count <= 200) return;
  // A line of very many components is noisy. Its specks of up to 4 x 4
  // pixels go, except those placed as the dots, accents and stops of the
  // text are: removing every speck took the accents, i-dots and periods of
  // a speckled line with the noise.
  std::vector<MYRECT> characters;
  for (const _BNODE* c = line->child; c != nullptr; c = c->next) {
    if (!Speck(c)) characters.push_back(c->box);
  }
  _BNODE* c = line->child;
  while (c != nullptr) {
    _BNODE* next = c->next;
    if (Speck(c) && std::none_of(characters.begin(), characters.end(),
                                 [&](const MYRECT& b) { return SpeckOfText(c->box, b); })) {
      list.ReturnCharacter(c);
    }
    c = next;
  }
}

void OCR_Speck_Filter(_BLIST_GRR& list, _BNODE* line) {
  if (line == nullptr) return;
  for (_BNODE* c = line->child; c != nullptr;) {
    _BNODE* next = c->next;
    if (c->box.right - c->box.left + 1 <= 2 && c->box.top - c->box.bottom + 1 <= 2) list.ReturnCharacter(c);
    c = next;
  }
}

bool WideCharacters(const _BNODE* line, uint16_t majorHeight) {
  int64_t widthSum = 0, n = 0, all = 0, allHeight = 0;
  bool wide = false;
  for (const _BNODE* c = line->child; c != nullptr; c = c->next) {
    if (c->blank != 0) continue;
    // The mean height counts the characters taller than 4 pixels, as the
    // major sizes do.
    const int32_t h = c->box.top - c->box.bottom + 1;
    if (h > 4) {
      ++all;
      allHeight += h;
    }
    const int32_t w = c->box.right - c->box.left + 1;
    if (4 * w <= majorHeight) continue;
    wide = true;
    widthSum += w;
    ++n;
  }
  if (!wide || n == 0) return false;
  if (all == 0) {  // no character taller than 4 pixels: the mean height is 1
    all = 1;
    allHeight = 1;
  }
  // The mean width of the characters wider than a quarter of the major
  // height against 1.3 times the mean height above.
  return 10 * widthSum * all > 13 * allHeight * n;
}

int32_t FillCharImgData_grr(_BNODE* line, const CC_Label& label, const _BITMAPPTR* image, int32_t /*unused*/) {
  int32_t width = 0, height = 0;
  if (line->child == nullptr || !ImageSize(*image, &width, &height)) return 0;
  for (_BNODE* c = line->child; c != nullptr; c = c->next) {
    const int32_t w = c->box.right - c->box.left + 1;
    const int32_t h = c->box.top - c->box.bottom + 1;
    std::free(c->image);
    c->image = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * static_cast<size_t>(h)));
    if (c->image == nullptr) return 0;
    std::memset(c->image, 255, static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int32_t r = c->box.bottom; r <= c->box.top; ++r) {
      const uint32_t* labels = label.labels + static_cast<size_t>(r) * static_cast<size_t>(width);
      uint8_t* out = c->image + static_cast<size_t>(r - c->box.bottom) * static_cast<size_t>(w);
      for (int32_t x = c->box.left; x <= c->box.right; ++x) {
        if (labels[x] == c->label) out[x - c->box.left] = 0;
      }
    }
  }
  return 1;
}

namespace {

// The label image of a line and a private copy of its bits: the caller's
// image is never written, not even when the line is thickened.
struct SLineWork {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bits;
  _BITMAPPTR image{};
  std::unique_ptr<uint32_t, SFree> labels;
  CC_Label label{nullptr, 0};
  SLineShear shear;  // how the private image was straightened

  bool Init(const _BITMAPPTR* source, bool straighten) {
    if (source == nullptr || !ImageSize(*source, &width, &height)) return false;
    const size_t bytes = static_cast<size_t>(ImageRowBytes(width)) * static_cast<size_t>(height);
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    try {
      bits.assign(source->bits, source->bits + bytes);
    } catch (...) {
      return false;
    }
    image = _BITMAPPTR{source->header, source->palette, bits.data()};
    if (straighten) {
      shear = EstimateLineShear(bits.data(), width, height);
      // Boxes are mapped back only when the image was moved.
      if (!ApplyLineShear(bits.data(), width, height, shear)) shear.active = false;
    }
    labels.reset(static_cast<uint32_t*>(std::calloc(pixels, sizeof(uint32_t))));
    label = CC_Label{labels.get(), 0};
    return labels != nullptr;
  }
  void ClearLabels() {
    std::memset(labels.get(), 0, static_cast<size_t>(width) * static_cast<size_t>(height) * sizeof(uint32_t));
    label.last = 0;
  }
  void FreeLabels() {
    labels.reset();
    label.labels = nullptr;
  }
};

_BNODE* FirstLine(const _BLIST_GRR& list) {
  return list.head != nullptr ? list.head->child : nullptr;
}

// Extracts the components and sorts them by left edge; the line box becomes
// the union of the characters' boxes. With dropSpecks (the Latin line
// pipeline) the specks of at most 2 x 2 pixels go first, so that neither the
// line box nor the dense-line test counts them: salt-and-pepper noise would
// otherwise pass a line of ordinary print for a dense one and thicken it.
_BNODE* ExtractSorted(SLineWork& work, _BLIST_GRR& list, bool dropSpecks) {
  if (Extract_Eight_Connected_Components_grr(work.image, list, work.label) == 0) return nullptr;
  _BNODE* line = FirstLine(list);
  if (line != nullptr && dropSpecks) OCR_Speck_Filter(list, line);
  if (line == nullptr || line->child == nullptr) return nullptr;
  line->box.left = 0x7FFF;
  line->box.bottom = 0x7FFF;
  list.SortCharacter(line, true);
  return line;
}

// Thickens a line of very many small components and extracts it again.
_BNODE* ThickenAndExtract(SLineWork& work, _BLIST_GRR& list, _BNODE* line, bool dropSpecks) {
  const uint32_t stride = (static_cast<uint32_t>(work.width) + 31) / 32 * 32;
  const size_t size = static_cast<size_t>(stride) * static_cast<size_t>(work.height);
  std::unique_ptr<uint8_t, SFree> bytes(static_cast<uint8_t*>(std::malloc(size)));
  if (bytes == nullptr) return line;  // recognized without thickening
  std::memset(bytes.get(), 1, size);
  Get_Image_Info_grr(work.label, bytes.get(), work.width, work.height, stride);
  ExtendImg_grr(bytes.get(), work.width, work.height, stride);
  ConvertImg_grr(work.image, bytes.get(), work.width, work.height, ImageRowBytes(work.width), stride);
  bytes.reset();
  EngineFreeBlist(&list);
  if (list.Constructor(100, 50) == 0) return nullptr;
  work.ClearLabels();
  return ExtractSorted(work, list, dropSpecks);
}

// The common start of the line and character pipelines: flags, valid
// classes, a fresh pool, the private image and its sorted components.
_BNODE* BeginCall(_OCRENGINE* engine, const _BITMAPPTR* image, _BLIST_GRR* list, int16_t& flags,
                  int16_t subset, uint16_t* valid, SLineWork& work, bool dropSpecks, bool straighten) {
  if (engine == nullptr || list == nullptr) return nullptr;
  flags = ExpandFlags(flags, subset);
  if (AlphaBuild().countries.letters != nullptr) engine->country = subset;
  DecideCharSet(valid, subset);
  if (list->Constructor(100, 50) == 0 || !work.Init(image, straighten)) return nullptr;
  return ExtractSorted(work, *list, dropSpecks);
}

// The end of the line pipeline of a build whose word passes are not built:
// the character cleanup, the e-mail rule and the codes, each pass left out
// named in the decision trace.
int32_t FinishWithoutWordPasses(_BNODE* line, _BLIST_GRR& list, uint16_t majorWidth, uint16_t majorHeight,
                                SLineWork& work) {
  TraceDecision("step\tLexicalAnalyze\tnot built");
  TraceDecision("step\tLexicalAnalyze\tnot built");
  RemoveNonChar(list, line, majorWidth, majorHeight);
  TraceDecision("step\tDictProof\tnot built");
  TraceDecision("step\tCheckUpperOrLower\tnot built");
  CheckEmailComma(line, list, majorWidth);
  TraceDecision("step\tSpecialCaseModify\tnot built");
  Index2Code_grr(list);
  if (line->child == nullptr) return 0;
  TraceDecision("step\tSpellChk\tnot built");
  UnshearBoxes(line, work.shear, work.height);
  return 1;
}

}  // namespace

int32_t EngineRecogLine(_OCRENGINE* engine, const _BITMAPPTR* image, _BLIST_GRR* list, int16_t flags,
                        int16_t subset) {
  uint16_t valid[kMaxClasses];
  SLineWork work;
  const SAlphaVariants* variants = AlphaBuild().variants;
  const SLinePolicy& policy = Steps().line;
  _BNODE* line = BeginCall(engine, image, list, flags, subset, valid, work, policy.dropSpecks, true);
  if (line == nullptr) return 0;
  const int32_t density = policy.closeComponentsRefused ? EstimateCcAmount_neu(line) : EstimateCcAmount_grr(line);
  if (density == 2) return 0;
  if (density == 1) {
    line = ThickenAndExtract(work, *list, line, policy.dropSpecks);
    if (line == nullptr) return 0;
  }
  int32_t count = 0;
  OCR_Noise_Filter(*list, line, count);
  uint16_t w = 0, h = 0;
  GetMajorSize_grr(line, w, h);
  EraseNoiseOfOtherLine(*list, line, h / 4, h);
  const bool earlyItalic = Estimate_Italic(*list, work.label, &work.image) != 0;
  GetMajorSize_grr(line, w, h);
  Merge_Inside_Block2(line, *list, earlyItalic, work.label, work.width, w, h, count);
  EraseNoiseOfOtherLine(*list, line, h / 16, h);
  if (line->child == nullptr || FillCharImgData_grr(line, work.label, &work.image, 0) == 0) return 0;
  work.FreeLabels();
  GetMajorSize_grr(line, w, h);
  const bool wideCharacters = policy.wideCharacterLines && WideCharacters(line, h);
  OCR_Line2(engine, line, *list, w, h, valid, flags);
  const bool italic = DetermineItalicOrNot_grr(line) != 0;
  if (Insert_Space(line, *list, w, italic) == 0) return 0;
  if (OCR_Layout_Analyze_grr(engine, line, false, true, italic) == 0) return 0;
  w = std::max<uint16_t>(w, static_cast<uint16_t>(2 * h / 3));
  Cut_Connect_Char3(engine, &work.image, *list, 0, italic, w, valid, flags, wideCharacters);
  GetMajorSize_grr(line, w, h);
  w = std::max<uint16_t>(w, static_cast<uint16_t>(2 * h / 3));
  Merge_Broken_Char2(engine, line, *list, &work.image, w, h, italic, valid, flags);
  if (OCR_Layout_Analyze_grr(engine, line, true, true, italic) == 0) return 0;
  if (policy.wordPasses) {
    if (LexicalAnalyze(engine, *list, line, CharSetAttr(), h, w, italic, valid, 0, &work.image) == 0) return 0;
  } else {
    TraceDecision("step\tLexicalAnalyze\tnot built");
  }
  MergeBrokenByDict(engine, line, *list, &work.image, w, h, italic, valid, flags);
  if (CutTwoConnectChar(engine, line, *list, w, h, italic, valid, flags, CharSetAttr()) != 0 &&
      OCR_Layout_Analyze_grr(engine, line, true, true, italic) == 0) {
    return 0;
  }
  if (policy.secondOpinion) {
    // The second opinion of the second template set; a failed match keeps
    // what the pass did so far.
    OCR_Line_MultiClassifier(engine, line, *list, valid, italic, flags);
    if (OCR_Layout_Analyze_grr(engine, line, true, false, italic) == 0) return 0;
  }
  VerticalCut_grr(engine, line, w, h, valid, flags, italic);
  if (!policy.wordPasses) return FinishWithoutWordPasses(line, *list, w, h, work);
  if (LexicalAnalyze(engine, *list, line, CharSetAttr(), h, w, italic, valid, 1, &work.image) == 0 ||
      LexicalAnalyze(engine, *list, line, CharSetAttr(), h, w, italic, valid, 1, &work.image) == 0) {
    return 0;
  }
  if (variants != nullptr && variants->removeNonChar != nullptr) {
    variants->removeNonChar(*list, line, w, h);
  } else {
    RemoveNonChar(*list, line, w, h);
  }
  if (policy.spellAndScriptPass) {
    SpellChk(line, *list);
    CheckGreeceOrEnglish(engine, line, *list, h, w, italic, valid);
  } else if (variants != nullptr && variants->scriptPass != nullptr) {
    variants->scriptPass(line, *list, italic, valid, flags);
  }
  DictProof(line, *list, engine, italic);
  CheckUpperOrLower(engine, line, *list, italic);
  CheckEmailComma(line, *list, w);
  Index2Code_grr(*list);
  if (line->child == nullptr) return 0;
  if (variants != nullptr && variants->codedLinePass != nullptr) variants->codedLinePass(engine, line);
  // The Latin builds check spelling on the coded line, last.
  if (variants != nullptr && variants->spellCheckCodes != nullptr) variants->spellCheckCodes(line, *list);
  // The caller reads the boxes against the image it passed.
  UnshearBoxes(line, work.shear, work.height);
  return 1;
}

int32_t EngineRecogChar(_OCRENGINE* engine, const _BITMAPPTR* image, _BLIST_GRR* list, int16_t flags,
                        int16_t subset) {
  uint16_t valid[kMaxClasses];
  SLineWork work;
  _BNODE* line = BeginCall(engine, image, list, flags, subset, valid, work, false, false);
  if (line == nullptr) return 0;
  for (_BNODE* c = line->child; c != nullptr;) {
    _BNODE* next = c->next;
    if (c->pixelCount <= 7) list->ReturnCharacter(c);
    c = next;
  }
  _BNODE* first = line->child;
  if (first == nullptr) return 0;
  // The first character absorbs all the others.
  while (first->next != nullptr) {
    _BNODE* other = first->next;
    const MYRECT b = other->box;
    for (int32_t r = b.bottom; r <= b.top; ++r) {
      uint32_t* row = work.label.labels + static_cast<size_t>(r) * static_cast<size_t>(work.width);
      for (int32_t x = b.left; x <= b.right; ++x) {
        if (row[x] == other->label) row[x] = first->label;
      }
    }
    first->box.left = std::min(first->box.left, b.left);
    first->box.right = std::max(first->box.right, b.right);
    first->box.top = std::max(first->box.top, b.top);
    first->box.bottom = std::min(first->box.bottom, b.bottom);
    first->pixelCount += other->pixelCount;
    list->ReturnCharacter(other);
  }
  if (FillCharImgData_grr(line, work.label, &work.image, 0) == 0) return 0;
  work.FreeLabels();
  RecogOneChar_grr(engine, first, 0, valid, flags);
  if (first->blank == 0) NodeClassesToCodes(first);
  return 1;
}

int32_t EngineRecogCharN(_OCRENGINE* engine, _BNODE* node, int16_t flags, int16_t subset) {
  if (engine == nullptr || node == nullptr) return 0;
  flags = ExpandFlags(flags, subset);
  if (AlphaBuild().countries.letters != nullptr) engine->country = subset;
  uint16_t valid[kMaxClasses];
  DecideCharSet(valid, subset);
  RecogOneChar_grr(engine, node, 0, valid, flags);
  if (node->blank == 0) NodeClassesToCodes(node);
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

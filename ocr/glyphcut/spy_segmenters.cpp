// Spies in place of the line segmenters and the merges, for the tests of the
// segmentation's dispatch: each logs what runs, on which list (the test's
// own, "main", or a temporary "copy") and with which settings, and calls the
// bound entry the real one would call, so that the fake kernels log those
// calls too. The Latin-script spy gives the lines it reads the script's
// readings; the mixed spy marks the lines it reads as CJK.

#include "ocr/glyphcut/kernels.h"
#include "ocr/glyphcut/segment.h"
#include "testsupport/fakekernels/fake_log.h"

#include <vector>

namespace glyphcut {

namespace {

using fakekernels::Log;
using fakekernels::Script;

const char* ListName(const _BLIST& blocks) { return &blocks == Script().mainList ? "main" : "copy"; }

void Replace(_BLIST& blocks, _BNODE* line, const std::vector<fakekernels::SChar>& reading) {
  while (line->child) blocks.ReturnCharacter(line->child);
  const int32_t n = static_cast<int32_t>(reading.size());
  if (n == 0) return;
  const int32_t width = line->rect.right - line->rect.left + 1;
  _BNODE* previous = nullptr;
  for (int32_t i = 0; i < n; ++i) {
    const auto left = static_cast<int16_t>(line->rect.left + width * i / n);
    const auto right = static_cast<int16_t>(line->rect.left + width * (i + 1) / n - 1);
    _BNODE* c = blocks.RequestCharacter(line, previous, nullptr,
                                        _MYRECT{left, line->rect.top, right, line->rect.bottom, 0});
    if (!c) return;
    c->wCandNum = 1;
    c->wCandCode[0] = reading[static_cast<size_t>(i)].code;
    c->wCandScore[0] = reading[static_cast<size_t>(i)].score;
    previous = c;
  }
}

class CSpy : public CCharSegBase {
 public:
  CSpy(ESegmenter kind, SLineBitmap* bitmap) : CCharSegBase(bitmap), kind_(kind) {}

  int32_t CharSegmentation(_BLIST& blocks, uint8_t& orientation) override {
    Log("%s on %s (layout %d, set 0x%04X, orientation %d)", Name(), ListName(blocks), layoutCode, charSetHigh,
        orientation);
    if (kind_ == ESegmenter::kSplitter) return 1;
    // The mixed reading of a vertical layout code is vertical; a Latin
    // reading is horizontal, turned only for the layout code 2.
    if (kind_ == ESegmenter::kMixed) orientation = (layoutCode & 3) == 1 ? 1 : 0;
    else orientation = layoutCode == 2 ? 2 : 0;
    for (_BNODE* group = blocks.GetHead(); group; group = group->next) {
      if (kind_ == ESegmenter::kLatin && group->wAttr == 255) continue;
      for (_BNODE* line = group->child; line; line = line->next)
        kind_ == ESegmenter::kLatin ? ReadLatin(blocks, line) : ReadCjk(blocks, line);
      if (kind_ == ESegmenter::kLatin) group->wAttr = 255;
    }
    return 1;
  }

 private:
  const char* Name() const {
    switch (kind_) {
      case ESegmenter::kLatin: return "Latin";
      case ESegmenter::kMixed: return "mixed";
      case ESegmenter::kSplitter: return "splitter";
      case ESegmenter::kChinese: break;
    }
    return "CJK";
  }

  _BITMAPPTR Image() const {
    return {reinterpret_cast<const uint8_t*>(bitmap->pHeader), bitmap->pPalette, bitmap->pBits};
  }

  void ReadLatin(_BLIST& blocks, _BNODE* line) {
    const ELibrary engine = LatinEngineOf(charSetHigh);
    std::vector<short> result(2048, 0);
    if (engine == ELibrary::kEnglish) {
      if (auto get = EntryAs<PFN_QrkGetResult>(engine, 2)) get(Image(), result.data(), 7);
    } else if (auto get = EntryAs<PFN_QrkGetResultSubset>(engine, 2)) {
      get(Image(), result.data(), 7, 2);
    }
    auto& lines = Script().latinLines;
    if (!lines.empty()) {
      Replace(blocks, line, lines.front());
      lines.pop_front();
    }
    line->wAttr = 64;
  }

  void ReadCjk(_BLIST& blocks, _BNODE* line) {
    const auto* header = reinterpret_cast<const uint8_t*>(bitmap->pHeader);
    const ELibrary library = CjkLibraryOf(charSetHigh);
    if (library == ELibrary::kHanzi) {
      if (auto recog = EntryAs<PFN_RecogLineChina>(library, 1))
        recog(header, bitmap->pPalette, bitmap->pBits, &blocks, line, 0, 0, charSetHigh, 0, 0,
              charSetHigh == 0x0300, 0);
    } else if (auto recog = EntryAs<PFN_RecogLineCjk>(library, 1)) {
      recog(header, bitmap->pPalette, bitmap->pBits, &blocks, line, 0, 0, charSetHigh, 0);
    }
    line->wAttr = 128;
  }

  ESegmenter kind_;
};

}  // namespace

std::unique_ptr<CCharSegBase> MakeSegmenter(ESegmenter kind, SLineBitmap* bitmap) {
  if (Script().realSegmenters) {
    switch (kind) {
      case ESegmenter::kLatin: return std::make_unique<CEngCharSeg>(bitmap);
      case ESegmenter::kMixed: return std::make_unique<CChiEngCharSeg>(bitmap);
      case ESegmenter::kSplitter: return std::make_unique<CMixSegCCExt>(bitmap);
      case ESegmenter::kChinese: break;
    }
  }
  return std::make_unique<CSpy>(kind, bitmap);
}

void FindSuccessiveLatin(CCharSegBase& splitter, _BLIST& blocks) {
  Log("Latin runs on %s", ListName(blocks));
  if (auto* s = dynamic_cast<CMixSegCCExt*>(&splitter)) s->FindSucsiveEng(blocks);
}

void MergeReadings(CCharSegment& segment, _BLIST& main, _BLIST& latin, bool vertical) {
  Log("merge %s into %s (%s)", ListName(latin), ListName(main), vertical ? "vertical" : "horizontal");
  if (!Script().realSegmenters) return;
  if (vertical) segment.Merge2OcrResultVer(main, latin);
  else segment.Merge2OcrResultHor(main, latin);
}

}  // namespace glyphcut

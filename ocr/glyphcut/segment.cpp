#include "ocr/glyphcut/segment.h"

#include "ocr/glyphcut/kernels.h"

namespace glyphcut {

namespace {

// The alphabetic line entry CEngCharSeg calls for a set.
ELibrary LatinEngineOf(uint16_t charSetHigh) {
  if (charSetHigh >= 0x0700 && charSetHigh <= 0x1000) return ELibrary::kNeu;
  if (charSetHigh >= 0x1300 && charSetHigh <= 0x1900) return ELibrary::kEeu;
  if (charSetHigh == 0x1100) return ELibrary::kTurkish;
  if (charSetHigh == 0x1200) return ELibrary::kRus;
  if (charSetHigh == 0x1A00) return ELibrary::kGreek;
  return ELibrary::kEnglish;
}

// The CJK kernel library whose line recognizer reads the set, or kCount.
ELibrary CjkLibraryOf(uint16_t charSetHigh) {
  if (charSetHigh == 0x0200 || charSetHigh == 0x0300) return ELibrary::kHanzi;
  if (charSetHigh == 0x0400) return ELibrary::kKanji;
  if (charSetHigh == 0x0500) return ELibrary::kHangul;
  return ELibrary::kCount;
}

bool LatinBound(uint16_t charSetHigh) { return Entry(LatinEngineOf(charSetHigh), 2) != nullptr; }
bool CjkBound(uint16_t charSetHigh) { return Entry(CjkLibraryOf(charSetHigh), 1) != nullptr; }

// The first line of the head group, or null.
_BNODE* FirstLine(_BLIST& blocks) {
  _BNODE* g = blocks.GetHead();
  return g ? g->child : nullptr;
}

// A temporary list holding a copy of blocks, released on every path.
struct STempList {
  _BLIST list{};
  bool ok = false;
  explicit STempList(_BLIST& from) { ok = list.Constructor(500, 300) && from.CopyBLIST(&list); }
  ~STempList() { list.Destructor(); }
  STempList(const STempList&) = delete;
  STempList& operator=(const STempList&) = delete;
};

}  // namespace

CCharSegBase::CCharSegBase(SLineBitmap* bitmap) : bitmap(bitmap) {
  if (bitmap && bitmap->pHeader) {
    width = bitmap->pHeader->biWidth;
    height = bitmap->pHeader->biHeight;
    bitCount = bitmap->pHeader->biBitCount;
    rowBytes = (bitCount * width + 31) / 32 * 4;
  }
  engDetect = Entry(ELibrary::kDetect, 0);
}

int32_t CChiCharSeg::CharSegmentation(_BLIST&, uint8_t&) { return 1; }

const char* SegmenterName(ESegmenter kind) {
  switch (kind) {
    case ESegmenter::kChinese: return "the CJK segmenter";
    case ESegmenter::kMixed: return "the mixed CJK and Latin segmenter";
    case ESegmenter::kLatin: return "the Latin-script line segmenter";
    case ESegmenter::kSplitter: return "the connected-component splitter";
  }
  return "a segmenter";
}

std::unique_ptr<CCharSegBase> CCharSegment::Make(ESegmenter kind, bool full) {
  std::unique_ptr<CCharSegBase> s = kind == ESegmenter::kChinese ? std::make_unique<CChiCharSeg>(bitmap)
                                                                 : MakeSegmenter(kind, bitmap);
  if (!s) {
    Refuse("%s is not built yet", SegmenterName(kind));
    return nullptr;
  }
  s->settings = settings;
  s->layoutCode = layoutCode;
  if (full) {
    s->charSetHigh = charSetHigh;
    s->progress = progress;
    s->step = step_;
  }
  if (kind == ESegmenter::kMixed) {
    s->firstLine = firstLine_;
    s->avgWidth = avgWidth_;
    s->avgHeight = avgHeight_;
  }
  return s;
}

int32_t CCharSegment::DoCharSegment(_BLIST& blocks, uint8_t& orientation, int mode) {
  step_ = progress ? (progress->wEnd - progress->wStart) / 10 : 9;
  if (_BNODE* line = FirstLine(blocks)) {
    firstLine_ = line->rect;
    const uint64_t size = AVGSIZE(line);
    avgWidth_ = static_cast<int32_t>(size & 0xFFFFFFFFu);
    avgHeight_ = static_cast<int32_t>(size >> 32);
  }
  if (mode == 0) mode = 6;
  if (mode < 0 || mode > 6) return 1;
  // The English set's kernel is a Latin reader: it has no CJK line
  // recognizer for the two readings of mode 6.
  if (mode == 6 && charSetHigh == 0x0600) mode = 2;
  Trace("mode %d", mode);
  const uint16_t low = settings ? static_cast<uint16_t>(settings->wCharSet & 0xFF) : 0;
  if (mode == 2 && !LatinBound(charSetHigh)) {
    Refuse("mode 2 of set 0x%04X: no alphabetic line entry is bound", charSetHigh);
    return 0;
  }
  if ((mode == 3 || mode == 5 || mode == 6) && !CjkBound(charSetHigh)) {
    Refuse("mode %d of set 0x%04X: no CJK line recognizer is bound", mode, charSetHigh);
    return 0;
  }
  if ((mode == 6 && low != 0x10) && !LatinBound(charSetHigh)) {
    Refuse("mode 6 of set 0x%04X: no alphabetic line entry is bound", charSetHigh);
    return 0;
  }

  switch (mode) {
    case 1: {
      auto s = Make(ESegmenter::kChinese, true);
      return s->CharSegmentation(blocks, orientation);
    }
    case 2: {
      auto s = Make(ESegmenter::kLatin, true);
      if (!s) return 0;
      s->CharSegmentation(blocks, orientation);
      if (_BNODE* line = FirstLine(blocks)) line->wAttr = 64;
      return 1;
    }
    case 4: {
      auto s = Make(ESegmenter::kSplitter, true);
      if (!s) return 0;
      s->CharSegmentation(blocks, orientation);
      return 1;
    }
    case 5: {
      auto s = Make(ESegmenter::kMixed, false);
      if (!s) return 0;
      s->settings = settings;
      s->charSetHigh = charSetHigh;
      s->CharSegmentation(blocks, orientation);
      return 1;
    }
    case 3: {
      // Through TestSegment mode 3 comes only with the flags byte 0x10, so
      // the mixed reading runs on the list itself once the splitter has
      // read the copy (the copy is what the line-type decision would read).
      STempList copy(blocks);
      if (!copy.ok) return 0;
      auto mixed = Make(ESegmenter::kMixed, true);
      auto splitter = charSetHigh == 0x0400 ? nullptr : Make(ESegmenter::kSplitter, true);
      if (!mixed || (charSetHigh != 0x0400 && !splitter)) return 0;
      if (splitter) splitter->CharSegmentation(copy.list, orientation);
      mixed->CharSegmentation(blocks, orientation);
      return 1;
    }
    default: {  // 6: a mixed reading and a Latin reading, merged
      STempList copy(blocks);
      if (!copy.ok) return 0;
      auto mixed = Make(ESegmenter::kMixed, false);
      auto latin = low != 0x10 ? Make(ESegmenter::kLatin, false) : nullptr;
      if (!mixed || (low != 0x10 && !latin)) return 0;
      mixed->charSetHigh = charSetHigh;
      mixed->CharSegmentation(blocks, orientation);
      _BNODE* head = blocks.GetHead();
      if (blocks.Merge2Line(&blocks, firstLine_, head) && head) blocks.ReturnGroup(head);
      if (_BNODE* line = FirstLine(blocks)) blocks.SortCharacter(line, true);
      if (low != 0x10) {
        const bool vertical = orientation == 1 || orientation == 3;
        const uint8_t kept = orientation;
        if (vertical) latin->charSetHigh = charSetHigh;
        latin->CharSegmentation(copy.list, orientation);
        if (vertical) orientation = kept;
        if (_BNODE* line = FirstLine(copy.list)) {
          copy.list.SortCharacter(line, true);
          line->wAttr = 64;
          copy.list.AdjustGroupData(copy.list.GetHead());
        }
        if (!MergeReadings(blocks, copy.list, vertical)) {
          Refuse("the merge of a CJK and a Latin reading is not built yet");
          return 0;
        }
      }
      return 1;
    }
  }
}

}  // namespace glyphcut

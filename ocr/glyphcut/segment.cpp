/*
 * Splits a line image's text into characters by running the segmenters a mode asks for, and
 * decides which lines are kept as Latin text. DoCharSegment records the first line's geometry,
 * then runs segmenters obtained from Make over the block list or a temporary copy of it.
 * DecideLineType compares a Latin reading with the grouped lines and swaps in the lines that
 * ReadsAsLatin accepts; IsEngLine can filter them first through the detector. Line marks carry the
 * outcome: 64 for Latin, 128 for a compared line that stayed.
 */
#include "ocr/glyphcut/segment.h"

#include "ocr/glyphcut/block_tools.h"
#include "ocr/glyphcut/kernels.h"
#include "ocr/glyphcut/recognition.h"
#include "ocr/latindetect/latindetect.h"

#include <algorithm>
#include <cstdlib>

namespace glyphcut {

// A set outside the listed ranges gets the English engine, the CJK sets included: 0x0300 gives
// kEnglish.
ELibrary LatinEngineOf(uint16_t charSetHigh) {
  if (charSetHigh >= 0x0700 && charSetHigh <= 0x1000) return ELibrary::kNeu;
  if (charSetHigh >= 0x1300 && charSetHigh <= 0x1900) return ELibrary::kEeu;
  if (charSetHigh == 0x1100) return ELibrary::kTurkish;
  if (charSetHigh == 0x1200) return ELibrary::kRus;
  if (charSetHigh == 0x1A00) return ELibrary::kGreek;
  return ELibrary::kEnglish;
}

ELibrary CjkLibraryOf(uint16_t charSetHigh) {
  if (charSetHigh == 0x0200 || charSetHigh == 0x0300) return ELibrary::kHanzi;
  if (charSetHigh == 0x0400) return ELibrary::kKanji;
  if (charSetHigh == 0x0500) return ELibrary::kHangul;
  return ELibrary::kCount;
}

namespace {

bool LatinBound(uint16_t charSetHigh) { return Entry(LatinEngineOf(charSetHigh), 2) != nullptr; }

// Rows count upwards, so the outer top is the larger value; equal edges still count as contained.
bool Contains(const _MYRECT& outer, const _MYRECT& inner) {
  return outer.left <= inner.left && inner.right <= outer.right && inner.top <= outer.top &&
         outer.bottom <= inner.bottom;
}

bool IsLatinClass(uint16_t code) {
  return (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z') ||
         code == '(' || code == ')' || code == '-' || code == '_';
}

// Whether the Latin reading L of a line whose grouped segmentation C holds
// j characters reads as Latin text.
bool ReadsAsLatin(const _BNODE* reading, int32_t j, bool useDetector, bool loose) {
  // i counts the characters, k the ones judged, and good the judged ones with a score of at most
  // 69. A character can be in both k and bad.
  int32_t i = 0, k = 0, good = 0, spaces = 0, bad = 0;
  bool lastWasI = false;
  for (const _BNODE* c = reading->child; c; c = c->next, ++i) {
    const uint16_t code = c->wCandNum ? c->wCandCode[0] : 0;
    const uint16_t score = c->wCandScore[0];
    if (IsLatinClass(code)) {
      const int32_t w = c->rect.right - c->rect.left + 1, h = c->rect.top - c->rect.bottom + 1;
      // A narrow letter in a box wider than half its height is bad but still judged: 6 wide and 10
      // high gives 12 > 10.
      if (IsNarrow(code) && 2 * w > h) {
        ++k;
        ++bad;
      } else {
        ++k;
        if (score <= 69) {
          ++good;
          lastWasI = code == 'I' || code == 'i';
        }
      }
    } else if (code == ' ' && score != 255) {
      if (!c->next) ++bad;
      else ++spaces;
    } else {
      if (code == 127 && lastWasI && useDetector) {
        ++bad;
        --good;
        lastWasI = false;
      }
      ++bad;
      if (useDetector) ++k;
    }
  }
  // The ratios in whole hundredths, so that a bound is met exactly; a
  // ratio over an empty count is 0.
  const bool fewBad = !useDetector || i == 0 || 10 * bad <= 3 * i;
  // The bound below rounds down: 7 characters at 85 need 595 / 100 = 5 judged ones or spaces.
  const int32_t threshold = useDetector && loose ? 70 : 85;
  const bool enough = k + spaces >= threshold * i / 100;
  // This is a lower bound: 20 grouped characters need a reading of at least 19. An empty reading
  // fails here.
  const bool sameCount = j > 0 && 100 * i >= 95 * j;
  // With four judged characters and no spaces, 74 lets three good ones pass, 300 against 296,
  // where 85 would ask for 340.
  const int32_t limit = useDetector ? 81 : (k == 4 ? 74 : 85);
  const bool goodEnough = k > 0 && 100 * (spaces + good) >= limit * (k + spaces);
  return fewBad && enough && sameCount && goodEnough;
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

// Hands the segmenter this object's settings and layout; full adds the character set and progress,
// and the mixed one also gets the first line's geometry. The result can be null, after a refusal,
// except for kChinese, which is made here directly.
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

// Returns 0, with blocks not yet changed, when a segmenter, an engine entry or a temporary list
// cannot be had. A mode outside 0 to 6 does nothing and returns 1.
int32_t CCharSegment::DoCharSegment(_BLIST& blocks, uint8_t& orientation, int mode) {
  step_ = progress ? (progress->wEnd - progress->wStart) / 10 : 9;
  // Taken before a segmenter runs, because modes 3 and 6 merge into this rectangle after the lines
  // may have changed. AVGSIZE packs the width into the low 32 bits and the height into the high
  // 32.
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
  // With flags byte 0x10 mode 6 skips the Latin reading, so it needs no Latin entry.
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
      // The grouped segmentation is read as mixed text; unless the set is
      // Japanese or the flags byte is 0x10 (the only way TestSegment asks
      // for this mode), a split copy is judged first, and when one of its
      // lines reads as Latin text the mixed reading of the copy is taken,
      // with its Latin runs and Latin lines, as one line.
      const bool judge = charSetHigh != 0x0400 && low != 0x10;
      auto mixed = Make(ESegmenter::kMixed, true);
      auto splitter = charSetHigh == 0x0400 ? nullptr : Make(ESegmenter::kSplitter, true);
      auto latin = judge ? Make(ESegmenter::kLatin, false) : nullptr;
      if (!mixed || (charSetHigh != 0x0400 && !splitter) || (judge && !latin)) return 0;
      // Made only to learn whether it can be had; DecideLineType makes its own.
      latin.reset();
      STempList copy(blocks);
      if (!copy.ok) return 0;
      bool useMixed = false;
      int16_t lineCount = 0;
      if (splitter) {
        splitter->CharSegmentation(copy.list, orientation);
        // 3 with a count of 1 is what remains when the lines were judged and none replaced; 2, or
        // 3 with a count of 2, means a Latin line was found.
        if (judge) useMixed = !(DecideLineType(copy.list, orientation, lineCount, 1) == 3 && lineCount == 1);
      }
      if (!useMixed) {
        mixed->CharSegmentation(blocks, orientation);
        return 1;
      }
      mixed->CharSegmentation(copy.list, orientation);
      // The new list is built before the old one goes, so that a list that
      // cannot be had leaves blocks as it was.
      _BLIST merged{};
      if (!merged.Constructor(1000, 500) || !copy.list.Merge2Line(&merged, firstLine_, nullptr)) {
        merged.Destructor();
        return 0;
      }
      blocks.Destructor();
      blocks = merged;
      FindSuccessiveLatin(*splitter, blocks);
      const uint8_t kept = orientation;
      // The line replacements are what matters here, so the answer is dropped. The Latin segmenter
      // gets orientation by reference, hence the restore below.
      DecideLineType(blocks, orientation, lineCount, 1);
      _BNODE* head = blocks.GetHead();
      if (blocks.Merge2Line(&blocks, firstLine_, head) && head) blocks.ReturnGroup(head);
      if (_BNODE* line = FirstLine(blocks)) blocks.SortCharacter(line, true);
      orientation = kept;
      return 1;
    }
    default: {  // 6: a mixed reading and a Latin reading, merged
      // Copied before the mixed reading changes blocks, so that both readings start from the same
      // grouping.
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
        // The Latin segmenter gets the character set just for vertical text, and orientation is
        // put back after that reading; otherwise a change the segmenter makes to orientation
        // stays.
        if (vertical) latin->charSetHigh = charSetHigh;
        latin->CharSegmentation(copy.list, orientation);
        if (vertical) orientation = kept;
        if (_BNODE* line = FirstLine(copy.list)) {
          copy.list.SortCharacter(line, true);
          line->wAttr = 64;
          copy.list.AdjustGroupData(copy.list.GetHead());
        }
        MergeReadings(*this, blocks, copy.list, vertical);
      }
      return 1;
    }
  }
}

// Copies the head group, has the Latin segmenter read the copy, and matches each line of that
// reading to the first grouped line that contains it. lineCount is added to, so the caller sets
// its starting value. From a start of 0, the answer is 2 only when a single line was compared and
// replaced.
int32_t CCharSegment::DecideLineType(_BLIST& blocks, uint8_t& orientation, int16_t& lineCount, int useDetector) {
  _BNODE* kept = blocks.GetHead();
  if (!kept) return 3;
  const uint16_t keptAttr = kept->wAttr;
  auto latin = Make(ESegmenter::kLatin, false);
  if (!latin || !blocks.CopyGroup()) {
    // Nothing is judged: a half-made copy goes back, the group keeps its mark.
    if (blocks.GetHead() != kept) blocks.ReturnGroup(blocks.GetHead());
    kept->wAttr = keptAttr;
    return 3;
  }
  // The copy is the new head group; the kept group, marked 255, is left
  // alone by the Latin segmenter.
  latin->CharSegmentation(blocks, orientation);
  _BNODE* reading = blocks.GetHead();
  int32_t result = 3;
  bool changed = false;
  for (_BNODE* line = reading->child; line; line = line->next) {
    // A line the detector rejects is neither counted nor marked.
    if (useDetector && !IsEngLine(line)) continue;
    _BNODE* grouped = kept->child;
    while (grouped && !Contains(grouped->rect, line->rect)) grouped = grouped->next;
    if (!grouped) {
      line->wAttr = 128;
      continue;
    }
    const bool loose = lineCount > 0 || grouped->next != nullptr;
    ++lineCount;
    _BNODE* replaced = nullptr;
    // The new line is requested while grouped is still linked, so a failed request leaves the old
    // line in place, marked 128.
    if (ReadsAsLatin(line, Count(grouped), useDetector != 0, loose))
      replaced = blocks.RequestLine(kept, grouped, grouped->next, line->rect);
    if (!replaced) {
      grouped->wAttr = 128;
      result = 3;
      continue;
    }
    line->wAttr = 64;
    line->type = pixeltools::BLOCK_LINE;
    blocks.ReturnLine(grouped);
    blocks.CopyLine(replaced, line);
    replaced->wAttr = 64;
    changed = true;
    result = 2;
  }
  blocks.ReturnGroup(reading);
  if (result == 2 && lineCount == 1) return 2;
  // With nothing replaced the count becomes 1 however many lines were compared, and mode 3 of
  // DoCharSegment relies on this. Two compared lines with one replaced give 3 and a count of 2.
  if (!changed) lineCount = 1;
  return 3;
}

// Also false when no detector is bound, so DecideLineType then skips the lines it would have
// compared.
bool CCharSegment::IsEngLine(const _BNODE* line) {
  auto detect = EntryAs<int32_t (*)(const _ENGDET_IMAGE*)>(ELibrary::kDetect, 0);
  if (!line || !detect || !bitmap || !bitmap->pHeader) return false;
  const int32_t width = bitmap->pHeader->biWidth, height = std::abs(bitmap->pHeader->biHeight);
  // A margin of 5 pixels is added on each side and clamped to the image: a left edge of 3 becomes
  // 0.
  const tagRECT box{std::max<int32_t>(line->rect.left - 5, 0), std::min<int32_t>(line->rect.top + 5, height - 1),
                    std::min<int32_t>(line->rect.right + 5, width - 1),
                    std::max<int32_t>(line->rect.bottom - 5, 0)};
  const _BITMAPPTR source{reinterpret_cast<const uint8_t*>(bitmap->pHeader), bitmap->pPalette, bitmap->pBits};
  _BITMAPPTR crop{};
  uint8_t* block = Crop_Bitmap(source, box, crop);
  if (!block) return false;
  const _ENGDET_IMAGE image{static_cast<int16_t>(box.right - box.left + 1),
                            static_cast<int16_t>(box.top - box.bottom + 1), crop.bits};
  const int32_t answer = detect(&image);
  // The detector is given a pointer into the block, so the block is freed only after it has
  // answered.
  std::free(block);
  return answer == 1;
}

}  // namespace glyphcut

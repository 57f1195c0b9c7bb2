// The connected-component splitter and the cutting of Latin runs out of
// lines read as CJK text.

#include "ocr/glyphcut/block_tools.h"
#include "ocr/glyphcut/segment.h"

#include <algorithm>
#include <climits>

namespace glyphcut {

namespace {

constexpr int32_t kTallComponent = 10;   // components above this height set the widening
constexpr int32_t kLowComponent = 30;    // below this height a component's top is raised by as much
constexpr int32_t kWideComponent = 120;  // components this wide are not extended toward a neighbour
constexpr int32_t kNeighbourReach = 10;  // how far beyond the gap an extension reaches

// Held(0xA2B9) is the one code outside 0x20 to 0x7F that counts as Latin, so it extends a run
// instead of ending it.
bool IsRunLatin(uint16_t code) { return (code >= 0x20 && code <= 0x7F) || code == Held(0xA2B9); }

// The y axis points up, so top is the larger value. Equal edges count as inside.
bool Inside(const _MYRECT& outer, const _MYRECT& box) {
  return outer.left <= box.left && box.right <= outer.right && box.bottom >= outer.bottom && box.top <= outer.top;
}

// The boundary list as FindSucsiveEng writes it: writes and reads past its
// last point are not made.
struct SBoundaries {
  CSDKPoint* points;
  int k = 0;
  // A point past the end is dropped, but k still advances in the caller, so k can exceed
  // kBoundaries and must not be used as an index without this check.
  void Set(int at, int32_t x, int32_t y) {
    if (at >= 0 && at < CMixSegCCExt::kBoundaries) points[at] = CSDKPoint(x, y);
  }
};

}  // namespace

CMixSegCCExt::CMixSegCCExt(SLineBitmap* bitmap) : CCharSegBase(bitmap) {}

// The components are widened until those of one character overlap, merged, and each merged box
// becomes a line of its own. The boxes put back into those lines come from a copy made before the
// widening, so the characters keep their true size. Returns 0 for an empty list, a failed copy, or
// a line with no component above kTallComponent.
int32_t CMixSegCCExt::CharSegmentation(_BLIST& blocks, uint8_t& orientation) {
  if (blocks.IsEmpty()) return 0;
  _BLIST copy{};
  if (!copy.Constructor(1000, 500) || !blocks.CopyBLIST(&copy)) {
    copy.Destructor();
    return 0;
  }
  if (!ExtCCRect(blocks, orientation, false)) {
    copy.Destructor();
    return 0;
  }
  blocks.Primary_Merge();
  ExtCCRect2(blocks, orientation);
  blocks.Primary_Merge();
  SplitCC2Group(blocks);
  if (_BNODE* components = FirstLine(copy))
    for (_BNODE* c = components->child; c; c = c->next) FillChar2Group(blocks, c->rect);
  copy.Destructor();
  return 1;
}

// Widens each box on both sides by a tenth of the average height of the tall components, rounded
// down. Heights of 24, 32 and 8 average 28 over the first two, so each box grows by 2 pixels a
// side. With no tall component it returns 0 before any box is changed.
int32_t CMixSegCCExt::ExtCCRect(_BLIST& blocks, uint8_t&, bool) {
  _BNODE* line = FirstLine(blocks);
  if (!line) return 0;
  int32_t tall = 0, sum = 0, n = 0;
  for (const _BNODE* c = line->child; c; c = c->next) {
    const int32_t h = Height(c->rect);
    if (h <= kTallComponent) continue;
    tall = std::max(tall, h);
    sum += h;
    ++n;
  }
  if (n == 0) return 0;
  const int32_t a = sum / n;
  const auto grow = static_cast<int32_t>(a * 0.1);
  blocks.SortCharacter(line, true);
  for (_BNODE* c = line->child; c; c = c->next) {
    c->rect.left = static_cast<int16_t>(std::max(c->rect.left - grow, 0));
    c->rect.right = static_cast<int16_t>(std::min(c->rect.right + grow, width - 1));
    c->rect.top = static_cast<int16_t>(std::min<int32_t>(c->rect.top, height - 1));
  }
  return 1;
}

// Stretches a box whose shape is not roughly square across the smaller gap to a neighbour, so that
// the next Primary_Merge can join them. The gaps are read through prev and next, hence the sort
// first. Boxes are changed in place, so the left gap is measured to a neighbour this pass has
// already stretched.
int32_t CMixSegCCExt::ExtCCRect2(_BLIST& blocks, uint8_t&) {
  _BNODE* line = FirstLine(blocks);
  if (!line) return 1;
  blocks.SortCharacter(line, true);
  for (_BNODE* c = line->child; c; c = c->next) {
    // A missing neighbour counts as an endless gap, which sends the stretch to the other side. The
    // check below that one neighbour exists keeps this value from ever being cast to 32 bits.
    const int64_t gapLeft = c->prev ? std::max(c->rect.left - c->prev->rect.right, 0) : INT64_MAX;
    const int64_t gapRight = c->next ? std::max(c->next->rect.left - c->rect.right, 0) : INT64_MAX;
    int32_t left = c->rect.left, right = c->rect.right, top = c->rect.top;
    if (Height(c->rect) < kLowComponent) top += kLowComponent;
    const int32_t w = right - left + 1, h = top - c->rect.bottom + 1;
    const double shape = w * 10.0 / h;
    // A width of 0.9 to 1.2 times the height is taken as a whole character. A box 20 wide and 12
    // high is first raised to 42, giving a shape of about 4.8, so it is stretched; with a right
    // gap of 6 it grows by 16 and reaches 10 pixels into the neighbour.
    if (w < kWideComponent && (shape < 9 || shape > 12) && (c->prev || c->next)) {
      if (gapLeft < gapRight) left -= static_cast<int32_t>(gapLeft) + kNeighbourReach;
      else right += static_cast<int32_t>(gapRight) + kNeighbourReach;
    }
    c->rect.left = static_cast<int16_t>(std::max(left, 0));
    c->rect.right = static_cast<int16_t>(std::min(right, width - 1));
    c->rect.top = static_cast<int16_t>(std::min(top, height - 1));
  }
  return 1;
}

// Each new line goes in front of the group's first, so the lines end up in reverse order of the
// components. The old line is returned last because its characters are read until then.
int32_t CMixSegCCExt::SplitCC2Group(_BLIST& blocks) {
  _BNODE* group = blocks.GetHead();
  _BNODE* line = group ? group->child : nullptr;
  if (!line) return 1;
  for (const _BNODE* c = line->child; c; c = c->next)
    if (_BNODE* piece = blocks.RequestLine(group, nullptr, group->child, c->rect)) piece->type = pixeltools::BLOCK_LINE;
  blocks.ReturnLine(line);
  return 1;
}

// The box goes to the first line of the head group that holds it whole, and a box that fits none
// is dropped. Characters are inserted at the front, so a line's characters need sorting before
// they are read in order.
int32_t CMixSegCCExt::FillChar2Group(_BLIST& blocks, _MYRECT box) {
  _BNODE* group = blocks.GetHead();
  if (!group || !group->child) return 1;
  group->child->type = pixeltools::BLOCK_LINE;
  for (_BNODE* line = group->child; line; line = line->next) {
    if (!Inside(line->rect, box)) continue;
    if (_BNODE* c = blocks.RequestCharacter(line, nullptr, line->child, box)) c->byState = 1;
    return 1;
  }
  return 1;
}

// Gathers the x positions where lines are to be cut into one list running over all lines and
// groups, then hands it to SplitLine, which walks the lines in the same order. Both must skip the
// same lines (wAttr 64), or the boundaries would be matched to the wrong line.
int32_t CMixSegCCExt::FindSucsiveEng(_BLIST& blocks) {
  CSDKPoint points[kBoundaries];
  SBoundaries b{points};
  for (_BNODE* group = blocks.GetHead(); group; group = group->next) {
    for (_BNODE* line = group->child; line; line = line->next) {
      if (line->wAttr == 64) continue;
      blocks.SortCharacter(line, true);
      bool inRun = false, hasRight = false;
      int32_t runLength = 0;
      _MYRECT run{};
      auto grow = [&](const _MYRECT& r) {
        if (!inRun && runLength == 0) {
          run = r;
        } else {
          run.left = std::min(run.left, r.left);
          run.right = std::max(run.right, r.right);
          run.top = std::max(run.top, r.top);
          run.bottom = std::min(run.bottom, r.bottom);
        }
        hasRight = true;
      };
      for (_BNODE* c = line->child; c;) {
        const bool last = !c->next;
        if (IsRunLatin(Best(c))) {
          grow(c->rect);
          ++runLength;
          inRun = true;
          // One or two Latin characters at the line's end are too few for a run: only the end of
          // the line is noted, and clearing hasRight stops the code after the loop from recording
          // them.
          if (last && runLength <= 2) {
            b.Set(b.k++, c->rect.right, line->rect.bottom);
            b.Set(b.k, 0, 0);
            hasRight = false;
          }
          c = c->next;
          continue;
        }
        if (!inRun) {
          if (c == line->child && charSetHigh != 0x0400) b.Set(b.k++, c->rect.left, line->rect.bottom);
          else if (last) b.Set(b.k, c->rect.right, line->rect.bottom);
          c = c->next;
          continue;
        }
        _BNODE* n = c->next;
        if (n && IsRunLatin(Best(n))) {
          const int32_t gap = std::max(c->rect.left, n->rect.left) - std::min(c->rect.right, n->rect.right);
          const int32_t common = std::max(c->rect.top, n->rect.top) - std::min(c->rect.bottom, n->rect.bottom);
          // A character not read as Latin is kept in the run when a Latin one follows closely.
          // common is the height spanned by both boxes together: a gap of 3 over 22 gives 0.14 and
          // joins them, a gap of 5 gives 0.23 and ends the run.
          if (common > 0 && static_cast<double>(gap) / common < 0.2) {
            grow(c->rect);
            grow(n->rect);
            runLength += 2;
            c = n->next;
            continue;
          }
        }
        // Inside a line a run needs at least four characters, while one reaching the line's end is
        // recorded from three on.
        if (runLength > 3) {
          b.Set(b.k, run.left, run.bottom);
          b.Set(b.k + 1, run.right, line->rect.top);
          b.k += 2;
          b.Set(b.k, 0, 0);
        }
        inRun = false;
        hasRight = false;
        runLength = 0;
        c = n;
      }
      if (hasRight) {
        b.Set(b.k, run.left, run.bottom);
        b.Set(b.k + 1, run.right, line->rect.top);
        b.k += 2;
      }
    }
  }
  return SplitLine(blocks, points);
}

// Replaces each line by sub-lines cut at the boundaries, copying the characters over. The index i
// is never reset, since the list continues from line to line.
int32_t CMixSegCCExt::SplitLine(_BLIST& blocks, const CSDKPoint* boundaries) {
  int i = 0;
  // The span [boundary i, boundary i + 1]; false when that pair lies past
  // the end of the list.
  auto span = [&](int at, int16_t& left, int16_t& right) {
    if (at < 0 || at + 1 >= kBoundaries) return false;
    left = static_cast<int16_t>(boundaries[at].x);
    right = static_cast<int16_t>(boundaries[at + 1].x);
    return true;
  };
  for (_BNODE* group = blocks.GetHead(); group; group = group->next) {
    for (_BNODE* line = group->child; line;) {
      // Taken before any sub-line is opened. Sub-lines go to the front of the group, so this walk
      // does not meet them again.
      _BNODE* next = line->next;
      if (!line->child || (charSetHigh != 0x0400 && line->wAttr == 0)) break;
      if (line->wAttr == 64) {
        line = next;
        continue;
      }
      blocks.SortCharacter(line, true);
      auto open = [&](int16_t left, int16_t right, uint16_t attr) {
        _BNODE* sub = blocks.RequestLine(group, nullptr, group->child,
                                         _MYRECT{left, line->rect.top, right, line->rect.bottom, line->rect.bottom});
        if (sub) sub->wAttr = attr;
        return sub;
      };
      int16_t left = 0, right = 0;
      span(i, left, right);
      uint16_t attr = 0;
      if (charSetHigh == 0x0400) attr = left == line->child->rect.left ? 0 : 128;
      _BNODE* current = open(left, right, attr);
      _BNODE* tail = nullptr;  // the current sub-line's last character
      bool entered = false;
      for (_BNODE* c = line->child; c && current; c = c->next) {
        const _MYRECT& r = c->rect;
        const bool inside = r.left >= current->rect.left && r.right <= current->rect.right &&
                            r.top <= line->rect.top && r.bottom >= line->rect.bottom;
        // The first character inside the opening span uses up that span; from then on, each
        // character outside the current sub-line opens the next one. With boundaries 0, 100, 180
        // and 300 and i starting at 0, the sub-lines are 0 to 100 with wAttr 0, 100 to 180 with
        // 128 and 180 to 300 with 0.
        if (inside && !entered) {
          if (c == line->child) {
            ++i;
          } else if (span(i, left, right)) {
            if (_BNODE* sub = open(left, right, 0)) current = sub, tail = nullptr;
            ++i;
          }
          entered = true;
        } else if (!inside && entered && span(i, left, right)) {
          ++i;
          // If no line can be had, the characters go on into the current sub-line. tail is cleared
          // with the switch because it belongs to the previous one.
          if (_BNODE* sub = open(left, right, i % 2 ? 0 : 128)) current = sub, tail = nullptr;
        }
        _BNODE* n = blocks.RequestCharacter(current, tail, nullptr, r);
        if (!n) continue;
        tail = n;
        n->type = c->type;
        n->wCandNum = c->wCandNum;
        std::copy(c->wCandCode, c->wCandCode + pixeltools::kMaxCandidates, n->wCandCode);
        n->byState = 1;
      }
      blocks.ReturnLine(line);
      line = next;
    }
  }
  return CalLineRect(blocks);
}

// Sub-lines are opened with the boundaries' width and the old line's full height, so their boxes
// are shrunk here to the characters they hold. A line without characters keeps its box.
int32_t CMixSegCCExt::CalLineRect(_BLIST& blocks) {
  for (_BNODE* group = blocks.GetHead(); group; group = group->next)
    for (_BNODE* line = group->child; line; line = line->next) {
      if (!line->child) continue;
      _MYRECT box = line->child->rect;
      for (const _BNODE* c = line->child; c; c = c->next) {
        box.left = std::min(box.left, c->rect.left);
        box.right = std::max(box.right, c->rect.right);
        box.top = std::max(box.top, c->rect.top);
        box.bottom = std::min(box.bottom, c->rect.bottom);
      }
      box.wRectExtra = box.bottom;
      line->rect = box;
    }
  return 1;
}

}  // namespace glyphcut

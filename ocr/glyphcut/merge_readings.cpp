// The merges of a CJK line's mixed reading (main) with its Latin-script
// reading (latin): the stretches where the Latin reading is clearly better
// are taken over, the CJK reading is kept elsewhere. Latin scores run 0 to
// 255 (the alphabetic engine's distance / 32), CJK scores are the CJK
// recognizers' distances, hundreds to thousands; smaller is better on both.
// Much of the work is telling a CJK character that merely looks like a Latin
// letter, digit or mark from one that really is CJK, per code page.

#include "ocr/glyphcut/block_tools.h"
#include "ocr/glyphcut/segment.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace glyphcut {

namespace {

// Both merges stop collecting spans at this number; the runs of a line beyond it simply keep their
// CJK reading.
constexpr int kMaxSpans = 100;
constexpr uint32_t kOriginLatin = 69;  // origin mark of a character the vertical merge took over
constexpr size_t kMaxShare = 255;      // a share count is held in one byte

using CS = CCharSegment;

// One character of a reading, as the merges' tables hold it.
struct SEntry {
  // Stays 0 for an entry without candidates, so Single() holds for such an entry. Code that must
  // tell it from a real character has to ask candidates as well.
  uint16_t code = 0;
  uint16_t score = 0;
  _MYRECT r{};
  // Points into the list itself. The tables are snapshots, so after ReturnCharacter or
  // ReplaceByLatin on main the nodes held in main's table must not be followed.
  _BNODE* node = nullptr;
  bool candidates = false;
  // Most passes only ask whether this is nonzero. The difference between 1 and 2 counts in
  // Merge2OcrResultHor, whose recheck of runs spares a 1 with a score up to 64, and where a sign
  // follows a character marked 1.
  uint8_t mark = 0;  // 0 keep the CJK reading, 1 take the Latin character, 2 take it tentatively
  int j = -1;        // the aligned CJK character, -1 for none
  size_t share = 0;  // how many consecutive Latin characters share j (at most kMaxShare)
};

// Copies what the merges need from each character in list order. The passes walk both tables with
// indexes that only move forward, so they rely on the line being ordered from left to right.
std::vector<SEntry> Table(_BNODE* line) {
  std::vector<SEntry> t;
  for (_BNODE* c = line->child; c; c = c->next) {
    SEntry e;
    e.candidates = c->wCandNum > 0;
    e.code = e.candidates ? c->wCandCode[0] : 0;
    e.score = e.candidates ? c->wCandScore[0] : 0;
    e.r = c->rect;
    e.node = c;
    t.push_back(e);
  }
  return t;
}

// A horizontal stretch of the line, both ends included: a is the left edge where it starts, b the
// right edge where it stops.
struct SSpan {
  int a, b;
};

// Also true for 0, which stands for an entry without candidates and, in the horizontal merge, for
// a neighbour beyond either end of the line.
bool Single(uint16_t code) { return code < 256; }
bool DigitOrLetter(uint16_t code) { return CS::isNum(code) || CS::isEng(code); }
// The range starts at 1 because Table gives 0 to an entry without candidates, which must not pass
// as a perfect reading.
bool Good(uint16_t score) { return score >= 1 && score <= 59; }
// True when the box is at most two thirds as wide as it is high: 10 by 15 passes, 11 by 15 does
// not. It is asked of narrow characters, where a wide box speaks against the reading.
bool WellShaped(const _MYRECT& r) { return Width(r) * 15 <= Height(r) * 10; }
bool NarrowIl1(uint16_t code) { return code == 'I' || code == '1' || code == 'l'; }
// Both guards are needed: strchr would find the terminating null for code 0, and it converts its
// argument to char, so a two-byte code could match by its low byte alone.
bool OneOf(uint16_t code, const char* set) { return code < 128 && code != 0 && std::strchr(set, code) != nullptr; }

// ---- the look-alike tables, written lead byte first as the code pages do ----

constexpr uint16_t kBig5One = Held(0xA440);   // 一, the horizontal stroke, under Big5
constexpr uint16_t kGbOne = Held(0xD2BB);     // 一 under GB2312
constexpr uint16_t kSjisOne = Held(0x88EA);   // 一 under Shift-JIS
constexpr uint16_t kSjisKo = Held(0x82B1);    // こ, two strokes like "=" or "-"
// Ranges are given in written order, where they are contiguous; with the bytes swapped, as the
// readings hold them, a plain comparison of bounds would not describe the same set.
constexpr SWrittenCodes kSjisKanaWritten[] = {{0x82A0, 0x8394}, {0x8158, 0x8158}, {0x81A7, 0x81A7}, {0x815B, 0x815B}};
constexpr auto kSjisKanaOrMark = HeldCodes<CodeCount(kSjisKanaWritten)>(kSjisKanaWritten);

// Shift-JIS: two-byte codes that are not clear Japanese however well read.
constexpr SWrittenCodes kSjisNotClearWritten[] = {{0x8F5C, 0x8F5C}, {0x8175, 0x8175}, {0x8142, 0x8142}};
// Shift-JIS kana and marks that read well on Latin text too.
constexpr SWrittenCodes kSjisKanaLookalikeWritten[] = {
    {0x8363, 0x8363}, {0x82B6, 0x82B6}, {0x8373, 0x8373}, {0x8388, 0x8388}, {0x82B5, 0x82B5}, {0x8391, 0x8391},
    {0x815B, 0x815B}, {0x8374, 0x8374}, {0x836D, 0x836D}, {0x82AD, 0x82AD}, {0x838D, 0x838D}};
// Shift-JIS kana and marks that Latin text may replace at a low distance.
constexpr SWrittenCodes kSjisKanaGivesWayWritten[] = {{0x836A, 0x836A}, {0x838D, 0x838D}, {0x82AD, 0x82AD},
                                                      {0x835A, 0x835A}};
// In the horizontal merge these give way only when both neighbours in the CJK reading are
// single-byte codes or lie beyond the line's end.
constexpr SWrittenCodes kSjisNeedSingleNeighboursWritten[] = {{0x837D, 0x837D}, {0x8341, 0x8341}, {0x836E, 0x836E}};
// No Latin character aligned with one of these gets a mark, whatever the distance. Like the other
// tables of this kind it guards only the marks of the horizontal merge; a whole-line replacement
// does not consult it.
constexpr SWrittenCodes kSjisNeverWritten[] = {{0x9569, 0x9569}, {0x8C8E, 0x8C8E}, {0x969C, 0x969C},
                                               {0x9770, 0x9770}, {0x8142, 0x8142}, {0x8175, 0x8176},
                                               {0x8141, 0x8141}};
// These give way only next to a letter or digit of the CJK reading, on either side.
constexpr SWrittenCodes kSjisNeedLatinNeighbourWritten[] = {{0x82E8, 0x82E8}, {0x838A, 0x838A}};
// These need both a letter or digit beside them in the CJK reading and a distance of 1800 or more.
constexpr SWrittenCodes kSjisNeedFarAndNeighbourWritten[] = {{0x838B, 0x838B}, {0x82A2, 0x82A2}, {0x82BD, 0x82BD},
                                                             {0x8367, 0x8367}, {0x82C4, 0x82C4}, {0x82CC, 0x82CC}};
// For these a distance of 1800 or more is enough, with no demand on the neighbours.
constexpr SWrittenCodes kSjisNeedFarWritten[] = {{0x82C2, 0x82C2}, {0x8E52, 0x8E52}};
constexpr auto kSjisNotClear = HeldCodes<CodeCount(kSjisNotClearWritten)>(kSjisNotClearWritten);
constexpr auto kSjisKanaLookalike = HeldCodes<CodeCount(kSjisKanaLookalikeWritten)>(kSjisKanaLookalikeWritten);
constexpr auto kSjisKanaGivesWay = HeldCodes<CodeCount(kSjisKanaGivesWayWritten)>(kSjisKanaGivesWayWritten);
constexpr auto kSjisNeedSingleNeighbours =
    HeldCodes<CodeCount(kSjisNeedSingleNeighboursWritten)>(kSjisNeedSingleNeighboursWritten);
constexpr auto kSjisNever = HeldCodes<CodeCount(kSjisNeverWritten)>(kSjisNeverWritten);
constexpr auto kSjisNeedLatinNeighbour =
    HeldCodes<CodeCount(kSjisNeedLatinNeighbourWritten)>(kSjisNeedLatinNeighbourWritten);
constexpr auto kSjisNeedFarAndNeighbour =
    HeldCodes<CodeCount(kSjisNeedFarAndNeighbourWritten)>(kSjisNeedFarAndNeighbourWritten);
constexpr auto kSjisNeedFar = HeldCodes<CodeCount(kSjisNeedFarWritten)>(kSjisNeedFarWritten);
// Single characters with conditions of their own in the horizontal merge. The last one is not a
// character to be replaced but a predecessor: after it, the recheck of runs allows a higher Latin
// score.
constexpr uint16_t kSjisLongMark = Held(0x815B), kSjisKaku = Held(0x89E4), kSjisShi = Held(0x82B5),
                   kSjisBu = Held(0x90EC), kSjisShou = Held(0x8FAC), kSjisBefore8D86 = Held(0x8D86);
// Pins the byte order down at compile time: the written range 0x8175 to 0x8176 must answer to
// 0x7581 and 0x7681, as the readings hold the codes, and must not reach 0x8177.
static_assert(kSjisNever.Has(0x7681) && kSjisNever.Has(0x7581) && !kSjisNever.Has(0x7781));

// Hangul (0x0500): characters Latin text replaces only at a high distance,
// by the distance each needs, and one it never replaces.
constexpr SWrittenCodes kHangul1500Written[] = {{0xB0B3, 0xB0B3}, {0xB9D9, 0xB9D9}};
constexpr SWrittenCodes kHangul1700Written[] = {{0xB1E2, 0xB1E2}, {0xB0A1, 0xB0A1}, {0xC0CC, 0xC0CC},
                                                {0xB4CF, 0xB4CF}};
constexpr auto kHangul1500 = HeldCodes<CodeCount(kHangul1500Written)>(kHangul1500Written);
constexpr auto kHangul1700 = HeldCodes<CodeCount(kHangul1700Written)>(kHangul1700Written);
constexpr uint16_t kHangul1900 = Held(0xB1D7), kHangulNever = Held(0xBEC6);

// GB2312 marks that Latin text never replaces; its full stop, replaced
// only by a character taller than the x height allows; others by context.
constexpr SWrittenCodes kGbMarksWritten[] = {{0xA1B8, 0xA1B9}, {0xA1A2, 0xA1A2}};
constexpr auto kGbMarks = HeldCodes<CodeCount(kGbMarksWritten)>(kGbMarksWritten);
constexpr uint16_t kGbFullStop = Held(0xA1A3), kGbSmall = Held(0xD0A1), kGbLu = Held(0xC2D4);

// Big5 marks and characters that Latin text never replaces, and some by
// context.
constexpr SWrittenCodes kBig5MarksWritten[] = {{0xA175, 0xA176}, {0xA142, 0xA143}, {0xA470, 0xA470}};
constexpr SWrittenCodes kBig5NeverWritten[] = {{0xA457, 0xA457}, {0xA455, 0xA455}, {0xA446, 0xA446},
                                               {0xAB7E, 0xAB7E}};
// Kept only when both neighbours in the CJK reading are two-byte codes; beside a single-byte code
// or at the line's end they may give way.
constexpr SWrittenCodes kBig5BetweenCjkWritten[] = {{0xA44B, 0xA44B}, {0xA475, 0xA475}};
constexpr auto kBig5Marks = HeldCodes<CodeCount(kBig5MarksWritten)>(kBig5MarksWritten);
constexpr auto kBig5Never = HeldCodes<CodeCount(kBig5NeverWritten)>(kBig5NeverWritten);
constexpr auto kBig5BetweenCjk = HeldCodes<CodeCount(kBig5BetweenCjkWritten)>(kBig5BetweenCjkWritten);
// The first is kept when "tt" is read over it at a distance below 1500. The second is a
// predecessor that raises the score limit in the recheck of runs.
constexpr uint16_t kBig5Ten = Held(0xA4F1), kBig5BeforeB8B9 = Held(0xB8B9);

// Gives the horizontal stroke of the code page, which a Latin "-" is easily read over. Code pages
// without an entry, Hangul (0x0500) among them, get 0, which callers must not compare as a code.
uint16_t OneOfSet(uint16_t cs) {
  switch (cs) {
    case 0x0200: return kBig5One;
    case 0x0300: return kGbOne;
    case 0x0400: return kSjisOne;
    default: return 0;
  }
}

// ---- shared by both merges ----

// Both lists' first lines of their head groups, when both have characters.
bool Lines(_BLIST& main, _BLIST& latin, _BNODE*& m, _BNODE*& e) {
  m = FirstLine(main);
  e = FirstLine(latin);
  return m && e && m->child && e->child;
}

// Replaces main's head group by a copy of latin's head group (from latin
// into main, as CopyBLIST copies), its first line sorted. Main's other
// groups stay as they were; main is left alone when the copy cannot be had.
void ReplaceByLatin(_BLIST& main, _BLIST& latin) {
  _BNODE* old = main.GetHead();
  _BNODE* from = latin.GetHead();
  // The new group is built while the old one is still in the list, so that a failure on the way
  // can hand back the new group and leave main as it was.
  _BNODE* group = main.RequestGroup(nullptr, old, from->rect);
  if (!group) return;
  _BNODE* last = nullptr;
  for (_BNODE* src = from->child; src; src = src->next) {
    _BNODE* line = main.RequestLine(group, last, nullptr, src->rect);
    if (!line || !main.CopyLine(line, src)) {
      main.ReturnGroup(group);
      return;
    }
    line->wAttr = src->wAttr;
    line->dwCustom = src->dwCustom;
    line->dwCustom2 = src->dwCustom2;
    last = line;
  }
  // The old group goes only once all lines are copied. The caller's line pointer and table of main
  // refer to it, which is why both callers return straight after this function.
  main.ReturnGroup(old);
  main.SortCharacter(group->child, true);
}

// Compares horizontal extents only; the boxes must share more than slack. For 10 to 20 and 20 to
// 30, which just touch, -1 gives true and 0 false; a slack of 1 asks for a shared width of at
// least 2.
bool Overlap(const _MYRECT& a, const _MYRECT& b, int slack) {
  return std::min(a.right, b.right) > std::max(a.left, b.left) + slack;
}

bool Inside(const _MYRECT& r, const SSpan& s) { return r.left >= s.a && r.right <= s.b; }

// Takes over the spans: the CJK characters wholly inside a span that a
// non-space Latin character of it overlaps go, then every Latin character
// inside a span that overlaps no remaining CJK character is added; the line
// is sorted by position.
void ReplaceSpans(_BLIST& main, _BNODE* m, const std::vector<SEntry>& e, const std::vector<SSpan>& spans,
                  int slack, uint32_t origin) {
  // All removals, for all spans, come before the first addition, so this pass never meets a copied
  // Latin character.
  for (const SSpan& s : spans) {
    for (_BNODE* c = m->child; c;) {
      // Fetched first, because c may be handed back below and its next pointer must not be read
      // afterwards.
      _BNODE* next = c->next;
      if (Inside(c->rect, s)) {
        // Spaces do not count as cover: a CJK character with nothing but a Latin space over it
        // stays, and then blocks that space from being added.
        const bool covered = std::any_of(e.begin(), e.end(), [&](const SEntry& x) {
          return x.candidates && x.code != ' ' && Inside(x.r, s) && Overlap(x.r, c->rect, slack);
        });
        if (covered) main.ReturnCharacter(c);
      }
      c = next;
    }
  }
  // The copies made so far are left out of the overlap test. Without this, two Latin characters
  // whose boxes overlap slightly, as in slanted or tight print, would shut each other out.
  std::vector<const _BNODE*> added;
  for (const SSpan& s : spans) {
    for (const SEntry& x : e) {
      if (!x.candidates || !Inside(x.r, s)) continue;
      bool free = true;
      for (_BNODE* c = m->child; c && free; c = c->next)
        if (std::find(added.begin(), added.end(), c) == added.end() && Overlap(x.r, c->rect, slack)) free = false;
      if (!free) continue;
      _BNODE* copy = main.RequestCharacter(m, nullptr, m->child, x.r);
      if (!copy) break;
      const _BNODE* src = x.node;
      // Capped before the copying, and both memcpy calls take their length from the capped count,
      // so neither array can be overrun.
      copy->wCandNum = std::min<uint16_t>(src->wCandNum, pixeltools::kMaxCandidates);
      std::memcpy(copy->wCandCode, src->wCandCode, copy->wCandNum * sizeof(uint16_t));
      std::memcpy(copy->wCandScore, src->wCandScore, copy->wCandNum * sizeof(uint16_t));
      copy->byState = src->byState;
      copy->dwCustom2 = origin;
      added.push_back(copy);
    }
  }
  // The copies are requested at the front of the line, not at their own place, so the line is out
  // of order until it is sorted here.
  main.SortCharacter(m, true);
}

}  // namespace

// Sorts the well read letters (score below 60) into capitals, letters with an ascender or
// descender, and plain small letters, and derives the heights from these groups. A height comes
// back as 0 when no letter supports it, which callers have to expect.
void CCharSegment::GetEngHeight(const _BNODE* line, int& capHeight, int& xHeight) {
  capHeight = xHeight = 0;
  if (!line) return;
  int capSum = 0, capN = 0, ascSum = 0, ascN = 0, xSum = 0, xN = 0;
  bool goodCapital = false;
  for (const _BNODE* c = line->child; c; c = c->next) {
    if (!c->wCandNum || c->wCandScore[0] >= 60) continue;
    const uint16_t code = c->wCandCode[0];
    // These letters have nearly the same shape in both cases, so the recognized case is unreliable
    // and their height would spoil either average.
    if (OneOf(code, "UuSsOoWwVvXxCcZz")) continue;
    const int h = Height(c->rect);
    if (code >= 'A' && code <= 'Z') {
      if (OneOf(code, "IJQ")) continue;
      capSum += h;
      ++capN;
      // A capital below 50 is trusted outright, and the tallest of them gives the height: 30 and
      // 32 yield 32, not 31.
      if (c->wCandScore[0] < 50) {
        capHeight = std::max(capHeight, h);
        goodCapital = true;
      }
    } else if (OneOf(code, "bdfghkpqy")) {
      ascSum += h;
      ++ascN;
    } else if (code >= 'a' && code <= 'z' && !OneOf(code, "ijlt")) {
      xSum += h;
      ++xN;
    }
  }
  // Without a trusted capital the larger of the two averages is used: capitals at 28 and ascender
  // letters at 31 give 31.
  if (!goodCapital) capHeight = std::max(capN ? capSum / capN : 0, ascN ? ascSum / ascN : 0);
  xHeight = xN ? xSum / xN : 0;
}

// Averages the boxes of two-byte characters with a distance below 2000 that are roughly square.
// Both results are 0 when there is none.
void CCharSegment::GetChiWH(const _BNODE* line, int& width, int& height) {
  width = height = 0;
  if (!line) return;
  int w = 0, h = 0, n = 0;
  for (const _BNODE* c = line->child; c; c = c->next) {
    if (!c->wCandNum || c->wCandScore[0] >= 2000 || Single(c->wCandCode[0])) continue;
    const int cw = Width(c->rect), ch = Height(c->rect);
    // Neither side may reach one and a half times the other, which leaves out cut pieces and
    // joined characters: 21 by 30 counts, 20 by 30 does not.
    if (cw * 10 < ch * 15 && ch * 10 < cw * 15) {
      w += cw;
      h += ch;
      ++n;
    }
  }
  if (n) {
    width = w / n;
    height = h / n;
  }
}

// Marks the Latin characters that beat the CJK character under them, corrects the marks by their
// surroundings, and turns runs of usually four or more into spans. Passes that clear marks come
// before those that fill gaps, so gaps are not filled on the strength of false runs. Main is not
// changed before the final step, hence any early return leaves it as it was.
void CCharSegment::Merge2OcrResultVer(_BLIST& main, _BLIST& latin) {
  _BNODE *m = nullptr, *eLine = nullptr;
  if (!Lines(main, latin, m, eLine)) return;
  std::vector<SEntry> e = Table(eLine);
  const int n = static_cast<int>(e.size());

  // 1. The Latin reading must hold a run of at least four good letters.
  int withCandidates = 0, run = 0, longest = 0;
  for (const SEntry& x : e) {
    if (!x.candidates) continue;
    ++withCandidates;
    if (x.code == ' ') continue;
    // Spaces and entries without candidates were skipped above and do not break the run; a poor or
    // misshapen character starts the count again at 0.
    if (Good(x.score) && (!IsNarrow(x.code) || WellShaped(x.r))) longest = std::max(longest, ++run);
    else run = 0;
  }
  if (withCandidates == 0 || longest < 4) return;

  std::vector<SEntry> mt = Table(m);
  const int nm = static_cast<int>(mt.size());
  const uint16_t one = OneOfSet(charSetHigh);

  // 3. Marking, against the CJK character under each Latin one.
  int mi = 0;
  for (int k = 0; k < n; ++k) {
    SEntry& x = e[static_cast<size_t>(k)];
    const uint16_t nextCode = k + 1 < n ? e[static_cast<size_t>(k + 1)].code : 0;
    const uint16_t nextScore = k + 1 < n ? e[static_cast<size_t>(k + 1)].score : 0;
    const uint8_t prevMark = k > 0 ? e[static_cast<size_t>(k - 1)].mark : 0;
    if (!x.candidates || x.code == ' ' || !Good(x.score)) continue;
    if (x.code == '(' || x.code == ')') {
      x.mark = 1;
      continue;
    }
    // A sign is taken only with support: a well read letter or digit after it, or a predecessor
    // already marked 1. This makes the marks depend on being settled from left to right.
    if (!DigitOrLetter(x.code) && !(DigitOrLetter(nextCode) && Good(nextScore)) && prevMark != 1) continue;
    int found = -1;
    // Looks for the CJK character whose extent contains the left edge of the Latin one. A CJK
    // character that starts past the Latin one ends the search and is where the next search
    // begins.
    for (int i = mi; i < nm; ++i) {
      const _MYRECT& r = mt[static_cast<size_t>(i)].r;
      if (r.left <= x.r.left && x.r.left <= r.right) {
        found = i;
        break;
      }
      if (r.left > x.r.right) {
        mi = i;
        break;
      }
    }
    if (found < 0) {
      x.mark = 1;
      continue;
    }
    mi = found;
    const SEntry& c = mt[static_cast<size_t>(found)];
    if (Single(c.code)) {
      x.mark = 1;
      // A hyphen over a comma, apostrophe or thin stroke is suspect, since the CJK reading may
      // well be right there. It is kept from the merge when it is wide, follows an unmarked
      // character, or lacks a well read letter after it.
      if (x.code == '-' && OneOf(c.code, ",'1lI")) {
        const bool lonely = Width(x.r) > 20 || (k > 0 && prevMark == 0) || nextScore > 60 ||
                            (k + 1 < n && !CS::isEng(nextCode)) ||
                            (k + 1 < n && NarrowIl1(nextCode) && k + 2 < n &&
                             e[static_cast<size_t>(k + 2)].score > 60);
        if (lonely) x.mark = 0;
      }
      continue;
    }
    // A horizontal stroke gives way even at a low distance, as a hyphen or dash fits it equally
    // well. This test has to precede the one for distances below 1000, which would keep it.
    if (one && c.code == one) {
      x.mark = 1;
    } else if ((charSetHigh == 0x0400 && c.code == kSjisKo) || c.score < 1000) {
      x.mark = 0;
    } else if (c.score >= 1200) {
      x.mark = 1;
    } else {
      // A doubtful CJK character: taken only when every Latin character
      // over it reads well.
      bool doubtful = false;
      // Collects the Latin characters that reach over c on both sides of k. At a distance of 1100,
      // scores of 20, 30 and 45 are accepted, while a single 55 among them is enough to refuse.
      for (int b = k; b >= 0 && e[static_cast<size_t>(b)].r.right >= c.r.left; --b)
        doubtful |= e[static_cast<size_t>(b)].score > 50;
      int f = k + 1;
      for (; f < n && e[static_cast<size_t>(f)].r.left <= c.r.right; ++f)
        doubtful |= e[static_cast<size_t>(f)].score > 50;
      // Resumes after the last Latin character over c, so the rest of them are not judged one by
      // one and stay unmarked.
      if (doubtful) k = f - 1;
      else x.mark = 1;
    }
  }

  // 4. Runs of I, 1 and l that do not line up are not Latin text.
  for (int k = 0; k < n;) {
    if (!e[static_cast<size_t>(k)].mark || !NarrowIl1(e[static_cast<size_t>(k)].code)) {
      ++k;
      continue;
    }
    int end = k;
    while (end + 1 < n && e[static_cast<size_t>(end + 1)].mark && NarrowIl1(e[static_cast<size_t>(end + 1)].code))
      ++end;
    // A single character has nothing to be compared with, and a run that reaches the last entry of
    // the line is not tested.
    if (end > k && end < n - 1) {
      bool uneven = false;
      for (int i = k; i < end; ++i) {
        const _MYRECT &a = e[static_cast<size_t>(i)].r, &b = e[static_cast<size_t>(i + 1)].r;
        // Each character is compared with its neighbour, not with the first of the run: heights of
        // 30, 33 and 36 pass, 30 and 34 clear the whole run.
        uneven |= std::abs(Height(a) - Height(b)) > 3 || std::abs(a.top - b.top) > 3 ||
                  std::abs(a.bottom - b.bottom) > 3;
      }
      if (uneven)
        for (int i = k; i <= end; ++i) e[static_cast<size_t>(i)].mark = 0;
    }
    k = end + 1;
  }

  // 5. A small character between two marked stretches joins them.
  int chiW = 0, chiH = 0;
  GetChiWH(m, chiW, chiH);
  for (int k = 1; k <= n - 2; ++k) {
    SEntry& x = e[static_cast<size_t>(k)];
    // With an average height of 40 the character must be lower than 35. When GetChiWH found no
    // usable character chiH is 0 and nothing is joined.
    if (x.mark || x.code == '-' || !e[static_cast<size_t>(k - 1)].mark || !e[static_cast<size_t>(k + 1)].mark ||
        Height(x.r) + 5 >= chiH)
      continue;
    int first = k - 1, last = k + 1;
    while (first > 0 && e[static_cast<size_t>(first - 1)].mark) --first;
    while (last + 1 < n && e[static_cast<size_t>(last + 1)].mark) ++last;
    // The whole stretch, this character included, must hold at least five entries. The new mark
    // counts at once for the positions that follow.
    if (last - first + 1 > 4) x.mark = 1;
  }

  // 6. Between marked brackets, take everything when most was taken.
  int open = -1, inside = 0, taken = 0;
  for (int k = 0; k < n; ++k) {
    const SEntry& x = e[static_cast<size_t>(k)];
    if (x.mark && x.code == '(') {
      open = k;
      inside = taken = 0;
    } else if (open >= 0 && x.mark && x.code == ')') {
      // At least four characters and half of the content must be marked: 4 of 8 fill the brackets,
      // 4 of 9 do not. An unmarked bracket counts as ordinary content.
      if (taken > 3 && 2 * taken >= inside)
        for (int i = open + 1; i < k; ++i) e[static_cast<size_t>(i)].mark = 1;
      open = -1;
    } else if (open >= 0) {
      ++inside;
      if (x.mark) ++taken;
    }
  }

  // 7. A space amid marked characters is taken.
  for (int k = 5; k + 4 < n; ++k) {
    if (e[static_cast<size_t>(k)].code != ' ') continue;
    bool around = true;
    // Four marked entries are required on each side; the loop bounds keep k - 4 and k + 4 inside
    // the table.
    for (int i = 1; i <= 4; ++i) around &= e[static_cast<size_t>(k - i)].mark && e[static_cast<size_t>(k + i)].mark;
    if (around) e[static_cast<size_t>(k)].mark = 1;
  }

  // 8. Spans of marked runs, their ends moved off CJK characters they cut.
  std::vector<SSpan> spans;
  // State of the open run: count holds the characters the span may claim, start its left edge,
  // first the index it begins at. p walks over the CJK table for starts and ends alike and never
  // goes back.
  int count = 0, start = 0, first = -1;
  size_t p = 0;
  auto close = [&](int lastMarked, bool threeAllowed) {
    bool three = false;
    // Exactly three characters may pass when each is a capital or a well read small letter from
    // the list. Three that are all l, I, o or O do not, since simple strokes and circles in CJK
    // text read the same way.
    if (threeAllowed && count == 3) {
      three = true;
      bool allPlain = true;
      for (int i = lastMarked - 2; i <= lastMarked; ++i) {
        const SEntry& x = e[static_cast<size_t>(i)];
        three &= (CS::isEng(x.code) && x.code <= 'Z') || (OneOf(x.code, "cklopsuvwxz") && x.score < 60);
        allPlain &= OneOf(x.code, "lIoO");
      }
      three &= !allPlain && lastMarked - 2 >= first;
    }
    if (count < 4 && !three) return;
    const size_t need = three ? 3 : 4;
    const SEntry& last = e[static_cast<size_t>(lastMarked)];
    int end = last.r.right;
    while (p < mt.size() && mt[p].r.left < last.r.left) ++p;
    // The last Latin character ends inside a CJK character, so the span stops at the one before.
    // With Latin at 80 to 100, CJK at 85 to 130 and its predecessor ending at 78, the end becomes
    // 78 and one character is lost; a run of four then falls short.
    if (p < mt.size() && mt[p].r.left < end && end < mt[p].r.right && p > 0) {
      end = mt[p - 1].r.right;
      --count;
    }
    // Both ends may have been moved inward, so the length and the order of the ends are tested
    // after the moves.
    if (static_cast<size_t>(count) >= need && static_cast<int>(spans.size()) < kMaxSpans && start <= end)
      spans.push_back({start, end});
  };
  for (int k = 0; k < n; ++k) {
    const SEntry& x = e[static_cast<size_t>(k)];
    if (x.mark) {
      if (first < 0) {
        first = k;
        start = x.r.left;
        count = 1;
        while (p < mt.size() && mt[p].r.right < start) ++p;
        // The run starts inside a CJK character, so the span begins with the next one. With Latin
        // from 105 over CJK at 90 to 120 and the next at 125, start becomes 125 and the first
        // Latin character is not counted.
        if (p < mt.size() && mt[p].r.left < start && p + 1 < mt.size()) {
          start = mt[p + 1].r.left;
          count = 0;
          first = k + 1;
        }
      } else {
        ++count;
      }
    } else if (first >= 0 || count > 0) {
      close(k - 1, true);
      first = -1;
      count = 0;
    }
  }
  // A run that reaches the end of the line has met no unmarked entry to close it. Three characters
  // are not enough here. The table cannot be empty, as step 1 has found candidates.
  if (e[static_cast<size_t>(n - 1)].mark) close(n - 1, false);

  // 9. The spans are taken over.
  if (!spans.empty()) ReplaceSpans(main, m, e, spans, -1, kOriginLatin);
}

// First decides whether the Latin reading replaces the whole line. Otherwise it aligns each Latin
// character with a CJK one, marks it by code page rules and score, lets later passes withdraw
// doubtful marks, and takes over the runs that still hold at least two non-space characters. The
// decisions work on tables, so main changes only through ReplaceByLatin or ReplaceSpans.
void CCharSegment::Merge2OcrResultHor(_BLIST& main, _BLIST& latin) {
  _BNODE *m = nullptr, *eLine = nullptr;
  if (!Lines(main, latin, m, eLine)) return;
  const uint16_t cs = charSetHigh;
  const bool isGB = cs == 0x0300, japanese = cs == 0x0400;
  std::vector<SEntry> mt = Table(m);
  std::vector<SEntry> e = Table(eLine);
  const int nm = static_cast<int>(mt.size()), n = static_cast<int>(e.size());
  // Has to come before step 1, which could otherwise replace main by a reading without a single
  // candidate.
  if (std::none_of(e.begin(), e.end(), [](const SEntry& x) { return x.candidates; })) return;
  const _MYRECT mBox = m->rect, eBox = eLine->rect;

  // 1. What the CJK reading holds.
  int nSingle = 0, firstAfter = -1, firstOverlap = -1;
  bool jpSeen = false;
  for (int i = 0; i < nm; ++i) {
    const SEntry& c = mt[static_cast<size_t>(i)];
    if (Single(c.code)) ++nSingle;
    if (!japanese) continue;
    if (firstAfter < 0 && c.r.left > eBox.right) firstAfter = i;
    if (firstOverlap < 0 && c.r.right >= eBox.left) firstOverlap = i;
    const bool kana = kSjisKanaOrMark.Has(c.code);
    // Clear Japanese is a two-byte character up to 999, a kana below 1500 that is no known
    // look-alike, or 0x5C, the yen sign of Shift-JIS, below 2000. One such character rules out the
    // whole-line replacements of steps 1 and 4.
    if ((!Single(c.code) && !kana && !kSjisNotClear.Has(c.code) && c.score <= 999) ||
        (kana && c.score < 1500 && !kSjisKanaLookalike.Has(c.code)) || (c.code == 0x5C && c.score < 2000))
      jpSeen = true;
  }
  if (nSingle == nm && !jpSeen) {
    ReplaceByLatin(main, latin);
    return;
  }

  // 3. What the Latin reading holds.
  int nNonSpace = 0, nGood = 0, nLatin = 0, nDigits = 0, nBad = 0;
  size_t scan = 0;
  for (const SEntry& x : e) {
    if (!x.candidates || x.code == ' ') continue;
    ++nNonSpace;
    if (x.score < 60) ++nGood;
    const bool shaped = !IsNarrow(x.code) || WellShaped(x.r);
    if (shaped && x.score <= 69) {
      ++nLatin;
      if (CS::isNum(x.code)) ++nDigits;
    }
    if (!shaped) {
      ++nBad;
    } else if (x.score > 69) {
      // A poor Latin score is not held against the line where a CJK character there has a distance
      // above 1500 as well, since neither reading does well at that place.
      bool sureCjk = false;
      while (scan < mt.size() && mt[scan].r.right < x.r.left) ++scan;
      for (size_t i = scan; i < mt.size() && mt[i].r.left <= x.r.right; ++i)
        sureCjk |= Overlap(mt[i].r, x.r, -1) && mt[i].score > 1500;
      if (!sureCjk) ++nBad;
    }
  }
  // With spaces alone, nGood and nNonSpace would both be 0 and the line would count as entirely
  // good below.
  if (nNonSpace == 0) return;

  // 4. Whole-line decision.
  bool wholeLine = Width(eBox) * 100 >= Width(mBox) * 90;
  if (!wholeLine && japanese && firstAfter >= 0) {
    int cap = 0, xh = 0;
    GetEngHeight(eLine, cap, xh);
    const double capH = cap ? cap : 1.5 * xh;
    const int following = nm - firstAfter;
    const SEntry& after = mt[static_cast<size_t>(firstAfter)];
    // A Japanese line may still count as whole when one or two characters stand clearly apart
    // behind the Latin text. With a capital height of 20, the first of them must be higher than 30
    // or start more than 30 after it.
    if (Width(mBox) < 10 * (mBox.right - eBox.right) && capH > 0 && (following == 1 || following == 2) &&
        (1.5 * capH < Height(after.r) || 1.5 * capH < after.r.left - eBox.right)) {
      bool cjkBefore = false;
      for (int i = 0; i < std::max(firstOverlap, 0); ++i)
        cjkBefore |= !Single(mt[static_cast<size_t>(i)].code) && mt[static_cast<size_t>(i)].score < 1600;
      // Withdrawn when the Latin text starts more than a capital height into the line and a CJK
      // character with a distance below 1600 stands before it.
      wholeLine = !(capH < eBox.left - mBox.left && cjkBefore);
    }
  }
  if (wholeLine) {
    const bool allGood = nGood == nNonSpace && !jpSeen;
    // More than 85 percent must read as Latin: 35 of 40 suffice, 34 do not. Beyond that, a line of
    // 40 or more may hold bad characters if digits make up at most 40 percent of nLatin; shorter
    // ones may hold none, or one in Japanese.
    const bool mostlyLatin = nLatin * 100 > nNonSpace * 85 && !(japanese && jpSeen) &&
                             ((nNonSpace > 39 && nDigits * 10 <= nLatin * 4) || nBad == 0 || (japanese && nBad <= 1));
    if (allGood || mostlyLatin) {
      ReplaceByLatin(main, latin);
      return;
    }
  }

  // 5. Each Latin character's CJK character, and how many share it.
  int from = 0;
  for (SEntry& x : e) {
    for (int i = from; i < nm; ++i) {
      const _MYRECT& r = mt[static_cast<size_t>(i)].r;
      if (r.left > x.r.right) break;
      if (Overlap(r, x.r, 0)) {
        x.j = i;
        // Set to i rather than i + 1, so that the next Latin character can align with the same CJK
        // character.
        from = i;
        break;
      }
    }
  }
  for (int k = 0; k < n;) {
    int end = k;
    while (end + 1 < n && e[static_cast<size_t>(end + 1)].j == e[static_cast<size_t>(k)].j) ++end;
    for (int i = k; i <= end; ++i) e[static_cast<size_t>(i)].share = std::min<size_t>(end - k + 1, kMaxShare);
    k = end + 1;
  }

  // Gives 0 beyond the ends of the line, so a missing neighbour passes as single-byte in the rules
  // below.
  auto code = [&](int i) -> uint16_t { return i >= 0 && i < nm ? mt[static_cast<size_t>(i)].code : 0; };
  auto mLetterAround = [&](int j) { return DigitOrLetter(code(j - 1)) || DigitOrLetter(code(j + 1)); };
  int xHeight = 0;
  {
    int cap = 0;
    GetEngHeight(eLine, cap, xHeight);
  }

  // 6. Marks.
  for (int k = 0; k < n; ++k) {
    SEntry& x = e[static_cast<size_t>(k)];
    const uint16_t c = x.code, s = x.score;
    const uint16_t nx = k + 1 < n ? e[static_cast<size_t>(k + 1)].code : 0;
    const uint16_t ns = k + 1 < n ? e[static_cast<size_t>(k + 1)].score : 0;
    const uint8_t prevMark = k > 0 ? e[static_cast<size_t>(k - 1)].mark : 0;
    if (!x.candidates || c == ' ') continue;
    if (x.j < 0) {
      if (s < 70) x.mark = 1;
      continue;
    }
    const SEntry& mc = mt[static_cast<size_t>(x.j)];
    const uint16_t mp = code(x.j - 1), mn = code(x.j + 1);
    const int ms = mc.score;
    bool scoreRule = true;
    // Where the CJK recognizer itself read a single-byte code, the Latin reading normally wins
    // whatever its score. The score rule further down still runs and may turn this 1 into a 2, or
    // mark one of the exceptions, but it does not take a mark away.
    if (Single(mc.code) && mc.code != ',' && mc.code != 0x60) {
      if (japanese && mc.code == 0x5C && ms < 2000) continue;
      const bool tilde = mc.code == '~' && Width(mc.r) * 10 < Height(mc.r) * 13;
      bool raisedMark = false;
      if (japanese && OneOf(c, "1,.") && mc.code == '\'' && CS::isNum(nx)) {
        const _MYRECT& nr = e[static_cast<size_t>(k + 1)].r;
        raisedMark = nr.bottom + Height(nr) / 3 < x.r.bottom && nr.top <= x.r.top + 3;
      }
      if (!(c == 0x60 && mc.code == '\'') && !tilde && !raisedMark && (s < 71 || cs != 0x0500)) x.mark = 1;
    } else if (!Single(mp) && (mc.code == ',' || (mc.code == 0x60 && x.j > 0 &&
                                                   mc.r.top + 5 < mt[static_cast<size_t>(x.j - 1)].r.top))) {
      // a mark after a CJK character: the score alone decides
    } else if (cs == 0x0500) {
      // The general limit is 1200; some characters need more. One from kHangul1500 at a distance
      // of 1400 passes the first test and is still kept.
      scoreRule = (ms >= 1200 || Single(mc.code)) && !(kHangul1500.Has(mc.code) && ms < 1500) &&
                  !(mc.code == kHangul1900 && ms < 1900) && !(kHangul1700.Has(mc.code) && ms < 1700) &&
                  mc.code != kHangulNever;
    } else if (japanese) {
      if (mc.code == kSjisLongMark && CS::isEng(mp)) {
        x.mark = 2;
        continue;
      }
      if (mc.code == kSjisKaku && ms > 1800 && (c == 'f' || c == 't') && s <= 69 && DigitOrLetter(mp)) {
        x.mark = 1;
        continue;
      }
      const bool far = ms > 1799;
      const bool kana = kSjisKanaOrMark.Has(mc.code);
      // Each condition can only refuse. A kana, for instance, needs 1500 instead of 1200 unless it
      // is in kSjisKanaGivesWay or is kSjisShi, which has a condition of its own below.
      scoreRule = (ms >= 1200 || Single(mc.code)) &&
                  (!kana || kSjisKanaGivesWay.Has(mc.code) || ms >= 1500 || mc.code == kSjisShi) &&
                  (!kSjisNeedSingleNeighbours.Has(mc.code) || (Single(mp) && Single(mn))) &&
                  !kSjisNever.Has(mc.code) && (!kSjisNeedLatinNeighbour.Has(mc.code) || mLetterAround(x.j)) &&
                  (!kSjisNeedFarAndNeighbour.Has(mc.code) || (far && mLetterAround(x.j))) &&
                  (!kSjisNeedFar.Has(mc.code) || far) &&
                  (mc.code != kSjisBu || CS::isEng(mn) || ms >= 1500) &&
                  (mc.code != kSjisShi || (ms >= 1500 && (mLetterAround(x.j) || mn == '0')) ||
                   (Single(mp) && Single(mn)) || CS::isEng(mp) || mp == '0') &&
                  !(nx == 'J' && c == '/' && mc.code == kSjisShou) &&
                  !(mc.code == kSjisOne && c == '-' && Width(mc.r) > 2 * Height(mc.r));
    } else {
      scoreRule = ms >= 1200 || Single(mc.code);
      if (scoreRule && isGB) {
        if (kGbMarks.Has(mc.code)) scoreRule = false;
        else if (mc.code == kGbFullStop) scoreRule = xHeight > 0 && Height(x.r) > xHeight - 5;
      } else if (scoreRule && kBig5Marks.Has(mc.code)) {
        scoreRule = false;
      }
      const uint16_t one = isGB ? kGbOne : kBig5One;
      if (scoreRule) {
        // A stroke more than twice as wide as high stays CJK under a hyphen, being too long for
        // one.
        scoreRule = !(isGB && nx == 'J' && c == '/' && mc.code == kGbSmall) &&
                    !(c == '-' && mc.code == one && Width(mc.r) > 2 * Height(mc.r)) &&
                    !(!isGB && kBig5Never.Has(mc.code)) &&
                    !(!isGB && c == 't' && nx == 't' && mc.code == kBig5Ten && ms < 1500) &&
                    !(isGB && mc.code == kGbLu && ms < 1500) &&
                    !(!isGB && kBig5BetweenCjk.Has(mc.code) && !Single(mp) && !Single(mn));
      }
    }
    if (!scoreRule) continue;
    // The score rule.
    if (s >= 66) continue;
    // Up to 44 the score speaks for itself, though a sign gets only a tentative mark, which the
    // recheck of runs can still withdraw.
    if (s <= 44) {
      x.mark = DigitOrLetter(c) ? 1 : 2;
    } else if (c == '(' || c == ')') {
      x.mark = 1;
    } else if (DigitOrLetter(c) || (DigitOrLetter(nx) && Good(ns)) || prevMark == 1) {
      // Scores of 45 to 65 give a tentative mark. At 62, an n is taken when another Latin
      // character shares its CJK character but not when it stands alone; a lone g is taken up to
      // 64.
      if (x.share > 1 || s < (c == 'g' ? 65 : 60)) x.mark = 2;
    }
  }

  // False outside the table, so the first and last entries act as run edges without tests of their
  // own.
  auto marked = [&](int k) { return k >= 0 && k < n && e[static_cast<size_t>(k)].mark != 0; };
  // Clears from k in the direction of step as long as the entries lie over the same CJK character,
  // so that it is not left partly claimed.
  auto clearShared = [&](int k, int step) {
    const int j = e[static_cast<size_t>(k)].j;
    for (int i = k; i >= 0 && i < n && e[static_cast<size_t>(i)].j == j; i += step) e[static_cast<size_t>(i)].mark = 0;
  };

  // 7. Run edges that cut into a CJK character give way to it.
  for (int k = 0; k < n; ++k) {
    if (!marked(k)) continue;
    const bool starts = !marked(k - 1), ends = !marked(k + 1);
    const SEntry& x = e[static_cast<size_t>(k)];
    if ((!starts && !ends) || x.j < 0) continue;
    const SEntry& j = mt[static_cast<size_t>(x.j)];
    if (cs == 0x0500) {
      if (starts) {
        // For Hangul the boxes decide instead of the alignment: all Latin characters that begin
        // within the cut CJK character lose their marks.
        if (!Single(j.code) && j.r.left < x.r.left)
          for (int i = k; i < n && e[static_cast<size_t>(i)].r.left <= j.r.right; ++i) e[static_cast<size_t>(i)].mark = 0;
      } else {
        int b = x.j;
        while (b < nm && mt[static_cast<size_t>(b)].r.right <= x.r.right) ++b;
        if (b < nm && !Single(mt[static_cast<size_t>(b)].code) && mt[static_cast<size_t>(b)].r.left <= x.r.right)
          for (int i = k; i >= 0 && e[static_cast<size_t>(i)].r.right >= mt[static_cast<size_t>(b)].r.left; --i)
            e[static_cast<size_t>(i)].mark = 0;
      }
      continue;
    }
    if (Single(j.code)) continue;
    // A CJK character may jut out up to 5 to the left of the run, unless an unmarked Latin
    // character before it shares it. After clearing, the next entry becomes the start and is
    // examined in turn.
    if (starts && j.r.left < x.r.left &&
        ((k > 0 && e[static_cast<size_t>(k - 1)].j == x.j) || j.r.left + 5 < x.r.left)) {
      clearShared(k, 1);
      continue;
    }
    if (ends && j.r.right > x.r.right &&
        ((k + 1 < n && e[static_cast<size_t>(k + 1)].j == x.j) || j.r.right > x.r.left + 5))
      clearShared(k, -1);
  }

  // 8. A space between two marked characters is taken.
  for (int k = 1; k + 1 < n; ++k)
    if (e[static_cast<size_t>(k)].code == ' ' && marked(k - 1) && marked(k + 1)) e[static_cast<size_t>(k)].mark = 1;

  // 9. Short runs and runs over one CJK character are checked again.
  auto runEnd = [&](int k) {
    while (marked(k + 1)) ++k;
    return k;
  };
  for (int k = 0; k < n; ++k) {
    if (!marked(k) || marked(k - 1)) continue;
    const int last = runEnd(k);
    int L = 0, firstNonSpace = -1;
    for (int i = k; i <= last; ++i)
      if (e[static_cast<size_t>(i)].code != ' ') {
        ++L;
        if (firstNonSpace < 0) firstNonSpace = i;
      }
    // A lone character needs no recheck, because step 10 makes no span from it.
    if (L <= 1) {
      k = last;
      continue;
    }
    const int runFirstJ = e[static_cast<size_t>(k)].j, runLastJ = e[static_cast<size_t>(last)].j;
    int ordinal = 0;
    for (int p = k; p <= last; ++p) {
      SEntry& x = e[static_cast<size_t>(p)];
      if (x.code == ' ') continue;
      ++ordinal;
      const int j = x.j;
      // The value -2 for "no next character" differs from every j, including the -1 of characters
      // without a CJK partner.
      const int nj = p + 1 < n ? e[static_cast<size_t>(p + 1)].j : -2;
      if (j < 0 || (Single(mt[static_cast<size_t>(j)].code) && !(L <= 3 && nj == j))) continue;
      const uint16_t c = x.code;
      const uint16_t nx = p + 1 < n ? e[static_cast<size_t>(p + 1)].code : 0;
      const uint16_t after = p + 2 < n ? e[static_cast<size_t>(p + 2)].code : 0;
      const bool isFirst = ordinal == 1;
      // Moves p to the last cleared entry so that the loop goes on behind it. L and ordinal still
      // describe the run as it was found.
      auto clear = [&](int count) {
        for (int i = p; i < p + count && i < n; ++i) e[static_cast<size_t>(i)].mark = 0;
        p += count - 1;
      };
      if (L == 2 && nx == 'J' && nj == j) {
        clear(2);
        continue;
      }
      // Two characters with a sign among them over one CJK character are more likely its parts
      // than text. A period in second place is excepted, as in an abbreviation.
      if (isFirst && L == 2 && nj == j && (CS::isSymbol(c) || (CS::isSymbol(nx) && nx != '.'))) {
        clear(2);
        continue;
      }
      // An ellipsis is left alone before the rules on signs, which would otherwise clear it.
      if (L == 3 && c == '.' && nx == '.' && after == '.') continue;
      if (isFirst && L == 3 && CS::isSymbol(c) && c != '(' && nj == j) {
        clear(2);
        continue;
      }
      if (L == 3 && ordinal == 2 && CS::isSymbol(c) && CS::isSymbol(nx) && nj == j) {
        clear(2);
        continue;
      }
      if (isFirst && L == 3 && nj == j &&
          ((OneOf(c, "IJi") && OneOf(after, "IJi")) || (CS::isEng(c) && CS::isEng(after) && CS::isSymbol(nx)))) {
        clear(3);
        continue;
      }
      if (cs == 0x0500 && nj == j &&
          (((c == 'c' || c == 'E') && nx == 'f') || (c == 'J' && nx == 'L') || ((c == 'J' || c == 'U') && nx == 'J'))) {
        clear(2);
        continue;
      }
      const SEntry& mj = mt[static_cast<size_t>(j)];
      // A firm mark with a score up to 64 is not questioned again, nor is a character over a wide
      // CJK box, 135 by 100 or more, which may well be several letters joined.
      if ((x.mark == 1 && x.score <= 64) || Width(mj.r) * 100 >= Height(mj.r) * 135) continue;
      // The Latin characters over one narrow CJK character.
      int onFirst = p, onLast = p;
      while (onFirst > 0 && e[static_cast<size_t>(onFirst - 1)].j == j) --onFirst;
      while (onLast + 1 < n && e[static_cast<size_t>(onLast + 1)].j == j) ++onLast;
      const int on = onLast - onFirst + 1;
      bool clearAll = on > 3;
      if (!clearAll) {
        // The CJK character is where the run begins or ends while more of the CJK line lies
        // beyond. There a wrong takeover is likelier, so the limits are stricter.
        const bool atEdge = (j != 0 && j == runFirstJ) || (j == runLastJ && j != nm - 1);
        int threshold = 45;
        const uint16_t before = code(j - 1);
        // A CJK character with one Latin character over it allows 40 at the edge and 60 inside.
        // With several, a longer run allows 50 or 65, while a run of up to three lying wholly over
        // it keeps 45.
        if (on == 1) threshold = atEdge ? 40 : 60;
        else if ((cs == 0x0200 && before == kBig5BeforeB8B9) || (japanese && before == kSjisBefore8D86)) threshold = 65;
        else if (L > 3 || on < L) threshold = atEdge ? 50 : 65;
        if (c == 'g' && L > 3) {
          clearAll = x.score > 65;
        } else {
          // One score over the limit is enough. Inside a long run 62 and 50 both stay under 65; at
          // the edge the 62 exceeds 50 and both marks go.
          for (int i = p; i <= onLast; ++i) clearAll |= e[static_cast<size_t>(i)].score > threshold;
        }
      }
      if (clearAll) {
        // Starts at onFirst, so characters already passed over the same CJK character are cleared
        // too.
        for (int i = onFirst; i <= onLast; ++i) e[static_cast<size_t>(i)].mark = 0;
        p = onLast;
      }
    }
    k = last;
  }

  // 10. Spans of the remaining runs.
  std::vector<SSpan> spans;
  // Runs are measured afresh, because step 9 may have split or shortened them.
  for (int k = 0; k < n && static_cast<int>(spans.size()) < kMaxSpans; ++k) {
    if (!marked(k) || marked(k - 1)) continue;
    const int last = runEnd(k);
    int first = -1, L = 0;
    for (int i = k; i <= last; ++i)
      if (e[static_cast<size_t>(i)].code != ' ') {
        ++L;
        if (first < 0) first = i;
      }
    // A space that ends the run is left out, just as first skips one that begins it, so the span
    // is bounded by visible characters.
    const int endAt = e[static_cast<size_t>(last)].code == ' ' && last > k ? last - 1 : last;
    if (L > 1) spans.push_back({e[static_cast<size_t>(first)].r.left, e[static_cast<size_t>(endAt)].r.right});
    k = last;
  }

  // 11. The spans are taken over.
  if (!spans.empty()) ReplaceSpans(main, m, e, spans, cs == 0x0500 ? 1 : 0, 0);
}

}  // namespace glyphcut

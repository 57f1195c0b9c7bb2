// Word spaces: between Latin words of a line, measured against the line's
// letter gaps, and between Korean words, measured against the line's gaps and
// ink runs.

#include "ocr/fieldsense/code_forms.h"
#include "ocr/fieldsense/understand.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace fieldsense {

namespace {

// The gaps that Insert_Space collects of one line.
constexpr size_t kMaxStoredGaps = 200;

bool IsLatinChar(const _BNODE* n) { return n->wCandCode[0] < 256 && n->wCandCode[0] != 0x20; }

bool IsBreakCode(uint16_t c) { return c == '.' || c == ','; }

// A thin letter ("l", "I", "1", "|", brackets) as tall as the line's letters.
bool IsThinLetter(const _BNODE* n, int d) {
  // A wide shape with a good score is not treated as thin. For d = 16, an 'l' 30 high and 4 wide
  // is thin, but one 18 wide with score 60 is not.
  return CLumentaUdStd::GetLetterType(n->wCandCode[0]) == 2 && Height(n) > d &&
         !(Width(n) >= d && n->wCandScore[0] >= 50);
}

}  // namespace

// Narrows the sizes in four passes: a rough height, a height without outliers, a rough width, then
// a width without outliers. Each pass sets the limits for a later one and has a fallback, so a
// null or empty line still gives a result.
void GetEngMajorSize(_BNODE* line, uint16_t& averageWidth, uint16_t& averageHeight) {
  auto average = [line](auto take, auto value, int fallback) {
    long sum = 0, count = 0;
    for (_BNODE* c = line ? line->child : nullptr; c; c = c->next)
      if (take(c)) {
        sum += value(c);
        ++count;
      }
    return count ? static_cast<int>(sum / count) : fallback;
  };
  auto h = [](const _BNODE* c) { return Height(c); };
  auto w = [](const _BNODE* c) { return Width(c); };
  const int a = average([](const _BNODE* c) { return IsLatinChar(c) && Height(c) > 4; }, h, 1);
  const int height = average([a](const _BNODE* c) { return IsLatinChar(c) && a / 2 < Height(c) && Height(c) < 3 * a; },
                             h, a);
  const int wl = average(
      [height](const _BNODE* c) { return IsLatinChar(c) && height / 4 < Width(c) && Width(c) < 2 * height; }, w,
      3 * height / 4);
  // For a = 24 and wl = 15 the upper limit is min(40, 30) = 30, so widths from 11 to 29 enter the
  // last mean.
  const int upper = std::min(5 * a / 3, 2 * wl);
  const int width = average([wl, upper](const _BNODE* c) { return 2 * wl / 3 < Width(c) && Width(c) < upper; }, w,
                            3 * height / 4);
  averageWidth = static_cast<uint16_t>(std::clamp(width, 0, 0xFFFF));
  averageHeight = static_cast<uint16_t>(std::clamp(height, 0, 0xFFFF));
}

// Derives two limits from the line's own gaps: up to d a gap lies within a word, and above f it is
// wide enough for a space by itself. Gaps between the two are decided by their surroundings. In
// vertical orientations just nodes with the alphabetic mark take part.
int Insert_Space(_BNODE* line, _BLIST& list, uint16_t averageWidth, bool, uint8_t orientation) {
  if (!line) return 1;
  const int a = averageWidth;
  const bool vertical = orientation == 1 || orientation == 3;
  auto takesPart = [vertical](const _BNODE* n) { return !vertical || n->dwCustom2 == kAlphabeticMark; };

  // 1. The letter gaps of the line; the first 200 make the statistics.
  std::vector<int> gaps;
  gaps.reserve(kMaxStoredGaps);
  long sum = 0;
  for (_BNODE* c = line->child; c && c->next; c = c->next) {
    _BNODE* n = c->next;
    if (!IsLatinChar(c) || !IsLatinChar(n) || !takesPart(c)) continue;
    // The extra 1 makes the gap 0 when one box starts in the column right after the other.
    const int gap = n->rect.left - c->rect.right - 1;
    if (gap > 0 && gaps.size() < kMaxStoredGaps) {
      gaps.push_back(gap);
      sum += gap;
    }
  }
  const int m = gaps.empty() ? 0 : static_cast<int>(sum / static_cast<long>(gaps.size()));
  // 2, 3. The threshold, and the small and medium gaps around it.
  int d = (5 * m + 1) / 3;
  if (4 * d < a) d = a / 4;
  long smallSum = 0, smallCount = 0, mediumSum = 0, mediumCount = 0;
  for (int gap : gaps) {
    if (gap <= d) {
      smallSum += gap;
      ++smallCount;
    } else if (gap <= 3 * d) {
      mediumSum += gap;
      ++mediumCount;
    }
  }
  // Adding 1 keeps f above zero whenever a small gap exists, so f == 0 below means that there was
  // none. The example gives 7 / 3 + 1 = 3, and g = 13.
  int f = smallCount ? static_cast<int>(smallSum / smallCount) + 1 : 0;
  const int g = mediumCount ? static_cast<int>(mediumSum / mediumCount) : 0;
  // 4. The space width.
  int space = d;
  if (f != 0 && g != 0) {
    // In the example 9 < 8 fails, so d = max(8, 6, 4) = 8.
    if (3 * f < (f + g) / 2) d = 3 * f;
    else d = std::max(std::max((f + g) / 2, f + 3), 3 * f / 2);
    const int s = mediumCount > 1 ? (f + 2 * g) / 3 + 1 : 3 * f;
    // One medium gap gives s = 3 * 3 = 9; for a letter width of 20, 18 < 20 holds and the space
    // width is 10. Otherwise s is kept between 2 * f and 4 * f.
    if (2 * s < a) space = a / 2;
    else if (s < 2 * f) space = 2 * f;
    else space = std::min(4 * f, s);
  }
  f = space;

  // 5. The walk.
  const int thinLimit = 4 * a / 5;
  int run = 0;
  _BNODE* lastSpace = nullptr;
  _BNODE* first = line->child;
  if (!first) return 1;
  int reach = first->rect.right;
  for (_BNODE* cur = first->next; cur; cur = cur->next) {
    _BNODE* prev = cur->prev;
    if (!prev) continue;
    // Measures from the furthest right edge so far, so a wide box that reaches over its successor
    // does not leave a false gap.
    reach = std::max(reach, static_cast<int>(prev->rect.right));
    const uint16_t cc = cur->wCandCode[0], pc = prev->wCandCode[0];
    // No space is added beside double-byte codes, existing spaces, full stops or commas, nor just
    // inside round brackets. The count of joined letters starts again there.
    if (IsDouble(cc) || IsDouble(pc) || cc == 0x20 || pc == 0x20 || pc == '(' || cc == ')' || IsBreakCode(cc) ||
        IsBreakCode(pc) || (vertical && !takesPart(cur))) {
      run = 0;
      continue;
    }
    const int t = cur->rect.left < reach ? 0 : cur->rect.left - reach - 1;
    if (t <= d) {
      ++run;
      continue;
    }
    const bool thinPrev = IsThinLetter(prev, thinLimit), thinCur = IsThinLetter(cur, thinLimit);
    bool insert = false;
    if (!thinPrev && !thinCur) {
      // A gap between d and f becomes a space if a later node exists and either letters were
      // joined since the last space or break, or the last space added is narrower than this gap.
      insert = t > f || (cur->next && (run != 0 || (lastSpace && Width(lastSpace) < t)));
    } else if (thinPrev) {
      // Thin letters have more white beside them, so the gap must also exceed two fifths of the
      // height: for a letter 30 high, more than 12.
      insert = t > std::max(f, 2 * Height(prev) / 5) || (thinCur && t > std::max(f, 2 * Height(cur) / 5));
    } else {
      insert = t > std::max(f, 2 * Height(cur) / 5);
    }
    if (!insert) {
      ++run;
      continue;
    }
    _MYRECT box = cur->rect;
    box.left = static_cast<int16_t>(prev->rect.right + 1);
    box.right = static_cast<int16_t>(cur->rect.left - 1);
    _BNODE* space = NewSpace(list, line, prev, cur, box, true);
    if (!space) break;
    // With no letters joined since the last space or break, an earlier space no wider than f is
    // taken out again. This must come before lastSpace is reassigned, and the returned node is not
    // used afterwards.
    if (run == 0 && lastSpace && Width(lastSpace) <= f) list.ReturnCharacter(lastSpace);
    lastSpace = space;
    run = 0;
  }
  return 1;
}

int CLumentaUdStd::AddSpace(_BLIST& list, _BNODE* line, uint8_t orientation) {
  uint16_t width = 0, height = 0;
  GetEngMajorSize(line, width, height);
  return Insert_Space(line, list, width, false, orientation);
}

// Projects the boxes onto the columns from left to right, so overlapping boxes merge into one run.
// The letters in kSkipped are left out because their widths are far from typical.
int CLumentaUdStd::AVGWIDTH(_BNODE* line, int left, int right) const {
  if (!line) return 0;
  // The column array is bounded by the image, whatever the box says.
  left = std::max(left, 0);
  if (m_nWidth > 0) right = std::min(right, m_nWidth - 1);
  if (right < left) return 0;
  std::vector<uint8_t> marked(static_cast<size_t>(right - left + 1), 0);
  constexpr std::string_view kSkipped = "wWIiLljJ";
  for (_BNODE* c = line->child; c; c = c->next) {
    // Boxes that stick out of the range are skipped, which also keeps x - left inside the array.
    if (c->type == pixeltools::BLOCK_SPACE || c->rect.left < left || c->rect.right > right) continue;
    const uint16_t code = c->wCandCode[0];
    if (code < 128 && code != 0 && kSkipped.find(static_cast<char>(code)) != std::string_view::npos) continue;
    for (int x = c->rect.left; x < c->rect.right; ++x) marked[static_cast<size_t>(x - left)] = 1;
  }
  long total = 0, runs = 0;
  size_t x = 0;
  while (x < marked.size()) {
    if (!marked[x]) {
      ++x;
      continue;
    }
    const size_t start = x;
    while (x < marked.size() && marked[x]) ++x;
    total += static_cast<long>(x - start);
    ++runs;
  }
  if (runs == 0) return 0;
  if (!marked.back()) ++runs;
  return static_cast<int>(total / runs);
}

// Adds a space between two neighbouring double-byte characters when their gap is large against
// both line averages. Punctuation, spaces and codes below 0x8000 never take part.
void CLumentaUdStd::Space_Evaluation(_BLIST& list, _BNODE* line) {
  if (!line) return;
  const int gapAverage = AVGGAP(line, line->rect.left, line->rect.right);
  const int runAverage = AVGWIDTH(line, line->rect.left, line->rect.right);
  auto kind = [](const _BNODE* n) {
    const uint16_t code = n->wCandCode[0];
    if (code == 0x20 || n->type == pixeltools::BLOCK_SPACE) return 0;
    if (std::any_of(kKscPunctuation.begin(), kKscPunctuation.end(), [code](uint16_t p) { return InMemory(p) == code; }))
      return 0;
    return code >= 0x8000 ? 2 : 1;
  };
  for (_BNODE* cur = line->child; cur && cur->next;) {
    _BNODE* next = cur->next;
    if (kind(cur) == 2 && kind(next) == 2) {
      int gap = next->rect.left - cur->rect.right;
      // When the next box lies to the left, the gap is measured on that side instead, and
      // overlapping boxes give 0.
      if (next->rect.left < cur->rect.right) gap = std::max(0, cur->rect.left - next->rect.right);
      const double byGap = gapAverage != 0 ? static_cast<double>(gap) / gapAverage : 0;
      const double byRun = runAverage != 0 ? static_cast<double>(gap) / runAverage : 0;
      // With averages of 10 and 40, a gap of 14 passes both tests and 12 fails the first. An
      // average of 0 sets its ratio to 0, so no space is added.
      if (byGap * 10 >= 13 && byRun * 4 > 1) {
        _MYRECT box = cur->rect;
        box.left = box.right = cur->rect.right;
        _BNODE* space = NewSpace(list, line, cur, next, box, true);
        if (!space) return;
        space->wCandScore[0] = 0;
      }
    }
    // Moves to the neighbour saved before the insertion, so the new space is not visited.
    cur = next;
  }
}

// The leading :: is needed in these three methods: without it the name would find the member
// itself and the call would never end.
int32_t CLumentaUdStd::Static_Avg_Width_AfterRecog(_BLIST& list) { return ::Static_Avg_Width_AfterRecog(list); }
int32_t CLumentaUdStd::Static_Avg_Height_AfterRecog(_BLIST& list) { return ::Static_Avg_Height_AfterRecog(list); }
int32_t CLumentaUdStd::Static_Avg_Space_AfterRecog(_BLIST& list, uint8_t orientation) {
  return ::Static_Avg_Space_AfterRecog(list, orientation);
}

// Averages the distances to both neighbours; an edge that meets exactly is not counted. Distances
// of 4 and 8 give 6, and with no distance to count the node's own width is returned.
int CLumentaUdStd::CalNearGap(_BNODE*, _BNODE* node) {
  if (!node) return 0;
  long sum = 0, count = 0;
  if (node->prev && node->prev->rect.right != node->rect.left) {
    sum += std::abs(node->rect.left - node->prev->rect.right);
    ++count;
  }
  if (node->next && node->next->rect.left != node->rect.right) {
    sum += std::abs(node->next->rect.left - node->rect.right);
    ++count;
  }
  return count ? static_cast<int>(sum / count) : Width(node);
}

}  // namespace fieldsense

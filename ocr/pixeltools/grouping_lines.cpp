// Chaining characters into lines and merging line fragments by location.

#include "ocr/pixeltools/components.h"
#include "ocr/pixeltools/grouping.h"
#include "ocr/pixeltools/grouping_nodes.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

namespace pixeltools {

namespace {

bool Aligned(const _BNODE* c, const _BNODE* o) {
  const int32_t cy = CentreY(c), oy = CentreY(o);
  return (o->rect.bottom < cy && cy < o->rect.top) || (c->rect.bottom < oy && oy < c->rect.top);
}

bool SideBySide(const _BNODE* c, const _BNODE* o) {
  return std::abs(CentreX(c) - CentreX(o)) >= std::abs(CentreY(c) - CentreY(o));
}

// In alphabetic text a line of fewer characters that lies within the
// columns of a line and within the rows of that line's characters around it
// (those within a line height of it, bars left out) is a letter the
// chaining passed by: a v between a q and a j that was cheaper to reach.
// The vote would weigh it against the j's dot and descender and refuse it,
// and the choice of the scanned line could then keep the lone letter and
// drop the whole line; it joins without a vote. A letter with a mark above
// it between letters without one (a tonos over an omega between a rho and a
// gamma), or with a descender between letters without one, reaches past
// their rows: it joins as well while it crosses their middle row and
// reaches at most half a line height beyond them. Lines of the neighbouring
// text inside the box of a line that a tall bar stretches lie outside its
// letters' rows and do not cross their middle.
bool WithinItsNeighbours(const _BNODE* line, const _BNODE* inner, int32_t h) {
  if (inner->rect.left < line->rect.left || inner->rect.right > line->rect.right) return false;
  int32_t bottom = INT32_MAX, top = INT32_MIN;
  for (const _BNODE* c = line->child; c; c = c->next)
    if (c->rect.right >= inner->rect.left - h && c->rect.left <= inner->rect.right + h && 2 * H(c) <= 3 * h) {
      bottom = std::min<int32_t>(bottom, c->rect.bottom);
      top = std::max<int32_t>(top, c->rect.top);
    }
  if (bottom > top) return false;
  if (inner->rect.bottom >= bottom && inner->rect.top <= top) return true;
  const int32_t middle = (bottom + top) / 2;
  return inner->rect.bottom <= middle && inner->rect.top >= middle && inner->rect.bottom >= bottom - h / 2 &&
         inner->rect.top <= top + h / 2;
}

// A comma or a period is the cheapest link from the letter before it, but
// its own centre row lies under the next word's letters, so the chain ends
// at it. On a level line the next word's first letter is cheaper still and
// the mark joins the line later by location; on a slanted line the word
// stands a few rows off, the mark wins, and the line falls apart at every
// punctuation mark, into pieces side by side that a small line height never
// lets merge again. When the chain ends at a mark lower than two thirds of
// both the letter p before it and the height estimate h, and p is no bar (at
// most 2h high), the chain goes on from p: to the cheapest unlabelled
// character after the mark in p's rows, side by side with p and nearer to
// the mark than p's height. A mark with an unlabelled piece above or below
// it is a piece of a broken letter, whose other pieces the chain must reach
// through it: there the chain ends as before.
_BNODE* PastMark(const _BNODE* p, const _BNODE* mark, int32_t h) {
  if (3 * H(mark) > 2 * std::min(H(p), h) || H(p) > 2 * h) return nullptr;
  auto stacked = [&](const _BNODE* o) {
    return o->dwCustom == 0 && o->rect.left <= mark->rect.right && o->rect.right >= mark->rect.left;
  };
  for (const _BNODE* o = mark->prev; o && o->rect.left >= mark->rect.left - 3 * h; o = o->prev)
    if (stacked(o)) return nullptr;
  for (const _BNODE* o = mark->next; o && o->rect.left <= mark->rect.right; o = o->next)
    if (stacked(o)) return nullptr;
  _BNODE* best = nullptr;
  int32_t bestCost = INT32_MAX;
  for (_BNODE* o = mark->next; o && o->rect.left - mark->rect.right < H(p); o = o->next) {
    if (o->dwCustom != 0 || !Aligned(p, o) || !SideBySide(p, o)) continue;
    const int32_t cost = CGroupingLumenta::Get2BlockCost(p, o);
    if (cost < bestCost) {
      bestCost = cost;
      best = o;
    }
  }
  return best;
}

// A comma or semicolon after the last letter hangs below the base line: its
// centre row lies under the letter, so the chaining leaves it a line of its
// own, and it shares too few rows with the letter for the side-by-side test
// of two lines of different heights. It is still part of the line when it
// is a single small mark no higher than the line's box and at most half a
// line height below it, touching the letter's rows, and closer to it than
// the line's height; the vote then decides as for any other pair. Without
// this the mark's line is dropped as too small and the reading loses the
// comma.
bool TrailingMark(const _BNODE* leftLine, const _BNODE* l, const _BNODE* rightLine, int32_t leftLineH) {
  const _BNODE* m = rightLine->child;
  if (!m || m->next || 3 * H(m) > 2 * leftLineH) return false;
  if (m->rect.bottom < leftLine->rect.bottom - leftLineH / 2 || m->rect.top > leftLine->rect.top) return false;
  return std::min(l->rect.top, m->rect.top) >= std::max(l->rect.bottom, m->rect.bottom) &&
         m->rect.left - l->rect.right < leftLineH;
}

}  // namespace

int32_t CGroupingLumenta::Get2BlockCost(const _BNODE* a, const _BNODE* b) {
  return std::abs(H(a) - H(b)) + std::abs(CentreX(a) - CentreX(b)) + 5 * std::abs(CentreY(a) - CentreY(b));
}

uint32_t CGroupingLumenta::Primary_Grouping_4_Lum1(_BLIST& list) {
  _BNODE* line = FirstLine(list);
  if (!line) return 1;
  list.SortCharacter(line, true);
  Group_Near_Char_4_Lum1(list);
  // Every merge removes a line, so the passes end; the bound is a guard.
  for (uint32_t pass = 0; pass < 65536 && MergeByLocation1(list) == 1; ++pass) {
  }
  return 1;
}

void CGroupingLumenta::Group_Near_Char_4_Lum1(_BLIST& list) {
  while (MergeSmallVerGapBlock(list) == 1) {
  }
  const int32_t h = Japanese() ? RemoveTailNoiseBlockJap(list) : RemoveTailNoiseBlock(list);
  _BNODE* line = FirstLine(list);
  if (!line) return;  // the tail removal emptied the list
  m_tallest = 0;
  for (_BNODE* c = line->child; c; c = c->next) {
    c->dwCustom = 0;
    m_tallest = std::max(m_tallest, H(c));
  }
  uint32_t k = 0;
  for (;;) {
    _BNODE* c = line->child;
    while (c && c->dwCustom != 0) c = c->next;
    if (!c) break;
    ++k;
    _BNODE* from = nullptr;
    while (c) {
      c->dwCustom = k;
      _BNODE* next = Japanese() ? GetNearCharacterJap(c, h) : GetNearCharacter(c, h);
      if (!next && !Japanese() && from) next = PastMark(from, c, h);
      from = c;
      c = next;
    }
  }
  RestructListBYdwCustom(list, line);
  ProjectLineAndMergeCharacter(list);
  if (list.pHead)
    for (_BNODE* l = list.pHead->child; l; l = l->next) list.SortCharacter(l, true);
}

_BNODE* CGroupingLumenta::GetNearCharacter(_BNODE* c, int32_t) {
  _BNODE* best = nullptr;
  int32_t bestCost = INT32_MAX;
  // The line is sorted by left edge: once a candidate starts beyond the reach
  // of the tallest character, every later one does too.
  const int32_t reach = 3 * std::max(H(c), m_tallest);
  for (_BNODE* o = c->next; o; o = o->next) {
    if (m_tallest > 0 && o->rect.left - c->rect.right >= reach) break;
    if (o->dwCustom != 0) continue;
    if (!Aligned(c, o)) continue;
    if (o->rect.left - c->rect.right >= 3 * std::max(H(c), H(o))) continue;
    if (!SideBySide(c, o)) continue;
    const int32_t cost = Get2BlockCost(c, o);
    if (cost < bestCost) {
      bestCost = cost;
      best = o;
    }
  }
  return best;
}

_BNODE* CGroupingLumenta::GetNearCharacterJap(_BNODE* c, int32_t h) {
  if (_BNODE* near = GetNearCharacter(c, h)) return near;
  if (H(c) > 14) return nullptr;
  const int32_t lo = 2 * h > 59 ? 2 * h / 3 : 20;
  const int32_t hi = h < 21 ? 9999 : 2 * h;
  _BNODE* anchor = nullptr;
  for (_BNODE* p = c->prev; p; p = p->prev) {
    if (lo < H(p) && H(p) < hi && p->dwCustom == c->dwCustom) {
      anchor = p;
      break;
    }
    if (p->rect.right < c->rect.left - 3 * h) return nullptr;
  }
  if (!anchor) return nullptr;
  _BNODE* best = nullptr;
  int32_t bestCost = INT32_MAX;
  for (_BNODE* o = c->next; o; o = o->next) {
    if (o->dwCustom != 0) continue;
    if (H(o) > 2 * h) continue;
    if (5 * o->rect.left > 4 * width && 2 * (o->rect.left - c->rect.right) >= h) continue;
    if (!Aligned(anchor, o)) continue;
    if (o->rect.left - c->rect.right >= h) continue;
    if (!SideBySide(anchor, o)) continue;
    const int32_t cost = Get2BlockCost(anchor, o);
    if (cost < bestCost) {
      bestCost = cost;
      best = o;
    }
  }
  return best;
}

void CGroupingLumenta::RestructListBYdwCustom(_BLIST& list, _BNODE* line) {
  _BNODE* group = line->parent;
  if (!group) return;
  const _MYRECT empty = {0, 0, 0, 0, 0};
  while (line->child) {
    _BNODE* f = line->child;
    _BNODE* fresh = list.RequestLine(group, nullptr, group->child, empty);
    if (!fresh) break;  // the pool is exhausted: the rest stays in the old line
    for (_BNODE* c = f->next; c;) {
      _BNODE* next = c->next;
      if (c->dwCustom == f->dwCustom) list.ChangeLine(line, c, fresh);
      c = next;
    }
    list.ChangeLine(line, f, fresh);
  }
  if (!line->child) list.ReturnLine(line);
  list.AdjustGroupData(group);
}

void CGroupingLumenta::GetLineInfo(_BNODE* line, int32_t& centreRow, int32_t& height, int32_t& count) {
  std::vector<int32_t> heights;
  int64_t sum = 0;
  for (_BNODE* c = line->child; c; c = c->next) {
    sum += CentreY(c);
    heights.push_back(H(c));
  }
  count = static_cast<int32_t>(heights.size());
  centreRow = count ? static_cast<int32_t>(sum / count) : 0;
  if (count == 0) {
    height = 0;  // an empty line has no character height
    return;
  }
  std::stable_sort(heights.begin(), heights.end(), std::greater<int32_t>());
  height = heights[static_cast<size_t>(count / 4)];
}

int32_t CGroupingLumenta::MergeByLocation1(_BLIST& list) {
  if (!list.pHead) return 0;
  _BNODE* group = list.pHead;
  int32_t result = 0;
  for (_BNODE* a = group->child; a; a = a->next) {
    int32_t cyA, hA, nA;
    GetLineInfo(a, cyA, hA, nA);
    for (_BNODE* b = group->child; b;) {
      _BNODE* nextB = b->next;
      if (b == a || a->dwCustom == 9999 || b->dwCustom == 9999) {
        b = nextB;
        continue;
      }
      int32_t cyB, hB, nB;
      GetLineInfo(b, cyB, hB, nB);
      const int32_t top = std::min(a->rect.top, b->rect.top), bottom = std::max(a->rect.bottom, b->rect.bottom);
      const int32_t left = std::max(a->rect.left, b->rect.left), right = std::min(a->rect.right, b->rect.right);
      bool vote = false, merge = false;
      if (right >= left && top >= bottom && (right - left + 1) * (top - bottom + 1) != 0) {
        vote = true;
        if (charSetGroup >= 0x0600 && nB < nA && WithinItsNeighbours(a, b, hA)) {
          vote = false;
          merge = true;
        }
      } else if (right >= left && Japanese() && top + 5 >= bottom && hA <= 14 && nA == 1 && cyA > cyB) {
        vote = a->child && W(a->child) > 3 * H(a->child);
      } else if (right > left) {
        vote = false;
      } else {
        const int32_t g = left - right;
        const int32_t hmax = std::max(hA, hB), hmin = std::min(hA, hB);
        if (10 * g < 35 * hmax) {
          _BNODE* leftLine = b->rect.left <= a->rect.left ? b : a;
          _BNODE* rightLine = leftLine == a ? b : a;
          _BNODE* r0 = rightLine->child;
          _BNODE* l = leftLine->child;
          while (l && l->next) l = l->next;
          const int32_t leftLineH = leftLine == a ? hA : hB;
          while (l && l->prev && 3 * H(l) <= 2 * leftLineH) l = l->prev;
          if (r0 && l) {
            const int32_t rightLeft = rightLine->rect.left;
            const int32_t vOverlap = std::min(l->rect.top, r0->rect.top) - std::max(l->rect.bottom, r0->rect.bottom);
            if (10 * hmax < 12 * hmin) {
              bool skip = hmin <= 20;
              if (!skip && 10 * g > 15 * hmax) {
                if (g > 2 * hmax && 4 * rightLeft > 3 * width) skip = true;
                if (5 * rightLeft > 4 * width) skip = true;
              }
              if (!skip) {
                const int32_t rightLineH = rightLine == a ? hA : hB;
                const int32_t t = rightLineH >= 2 * H(r0) ? 0 : 6 * std::min(H(l), H(r0)) / 10;
                merge = r0->rect.left - l->rect.right < 5 * hmax && vOverlap > t;
              }
            } else if (10 * g < 15 * hmax) {
              vote = r0->rect.left - l->rect.right < 3 * hmax &&
                     (3 * std::min(H(l), H(r0)) < 10 * vOverlap || TrailingMark(leftLine, l, rightLine, leftLineH));
            }
          }
        }
      }
      if (vote) {
        merge = Japanese() ? DecideMergeLine1Jap(a, b, hA, hB, nA, nB) != 0 : DecideMergeLine1(a, b, hA, hB, nA, nB) != 0;
      }
      if (merge) {
        while (b->child) list.ChangeLine(b, b->child, a);
        list.ReturnLine(b);
        list.SortCharacter(a, true);
        ProjectLineAndMergeCharacter1(list, a);
        list.SortCharacter(a, true);
        GetLineInfo(a, cyA, hA, nA);
        result = 1;
      }
      b = nextB;
    }
  }
  return result;
}

namespace {

struct SPair {
  int32_t ov, uTop, uBottom, uH, gap;
};

SPair Terms(const _BNODE* s, const _BNODE* c) {
  SPair p;
  p.ov = std::min(s->rect.right, c->rect.right) - std::max(s->rect.left, c->rect.left) + 1;
  p.uTop = std::max(s->rect.top, c->rect.top);
  p.uBottom = std::min(s->rect.bottom, c->rect.bottom);
  p.uH = std::abs(p.uTop - p.uBottom + 1);
  p.gap = std::max(s->rect.bottom, c->rect.bottom) - std::min(s->rect.top, c->rect.top);
  return p;
}

int32_t Gap(const _BNODE* s, const _BNODE* c) {
  return std::max(s->rect.bottom, c->rect.bottom) - std::min(s->rect.top, c->rect.top);
}

bool Small(const _BNODE* n) { return H(n) < 10 && W(n) < 10; }
bool TallNarrow(const _BNODE* n) { return 10 * H(n) > 19 * W(n); }
bool Tiny(const _BNODE* n) { return H(n) <= 9 && W(n) <= 9; }

// The reference character near c: the nearest ordinary-height character
// before and after c in the big line, the one closer to h in height.
_BNODE* Reference(_BNODE* c, const _BNODE* s, int32_t h) {
  _BNODE* q = nullptr;
  for (_BNODE* x = c->prev; x && x->rect.right >= s->rect.left - 2 * h; x = x->prev)
    if (3 * H(x) > 2 * h) {
      q = x;
      break;
    }
  _BNODE* r = nullptr;
  for (_BNODE* x = c->next; x && x->rect.left <= s->rect.right + 2 * h; x = x->next)
    if (3 * H(x) > 2 * h) {
      r = x;
      break;
    }
  if (r && (!q || std::abs(H(r) - h) < std::abs(H(q) - h))) return r;
  return q;
}

// One vote from an ordinary character in the rows of the pair near s.
bool NeighbourTest(const _BNODE* s, _BNODE* prev, _BNODE* c, int32_t h, const SPair& p) {
  if (H(s) >= h) return false;
  auto hit = [&](const _BNODE* x) { return 10 * H(x) < 12 * h && p.uTop < x->rect.top + 5 && x->rect.bottom - 5 < p.uBottom; };
  for (_BNODE* x = prev; x && x->rect.right >= s->rect.left - 3 * h; x = x->prev)
    if (hit(x)) return true;
  for (_BNODE* x = c; x && x->rect.left <= s->rect.right + 3 * h; x = x->next)
    if (hit(x)) return true;
  return false;
}

enum class ERefResult { kVote, kNeighbour, kSeen };

ERefResult RefTest(const _BNODE* ref, const _BNODE* c, int32_t h, const SPair& p) {
  if (std::abs(p.uTop - ref->rect.top) > 7 && std::abs(p.uBottom - ref->rect.bottom) > 7) {
    if (H(ref) < h + 3 && p.uH < h && ref->rect.top > p.uTop && p.uBottom > ref->rect.bottom) return ERefResult::kVote;
    return ERefResult::kNeighbour;
  }
  if (p.gap > 10 && 10 * p.uH > 12 * h && 3 * H(c) > 2 * h) return ERefResult::kSeen;
  return ERefResult::kVote;
}

// A speck of noise, tiny beside the line height h.
bool Speck(const _BNODE* x, int32_t h) { return 5 * std::max(H(x), W(x)) <= h; }

// Step 4 of the vote: s overlapped no character of the big line in columns.
// A speck chained into the big line tells nothing of the rows its text
// stands in: when one is the last character before s, every later character
// of the small line would be measured against it, and a line split by a
// slant would stay split. The nearest characters that are not specks stand
// for it.
bool LoneVote(const _BNODE* s, _BNODE* prev, _BNODE* stop, int32_t h) {
  const _BNODE* before = prev;
  while (before && Speck(before, h)) before = before->prev;
  const _BNODE* after = stop;
  while (after && Speck(after, h)) after = after->next;
  int32_t d = INT32_MAX;
  if (before && 10 * H(before) < 15 * h) d = std::min(d, Gap(s, before));
  if (after && 10 * H(after) < 15 * h) d = std::min(d, Gap(s, after));
  if (d < 0) return true;
  if (2 * H(s) >= h) return false;
  auto hit = [&](const _BNODE* x) {
    if (10 * H(x) >= 15 * h) return false;
    const int32_t g = Gap(s, x);
    return g < 0 || (Tiny(s) && g < 6);
  };
  for (_BNODE* x = prev; x && x->rect.right >= s->rect.left - 2 * h; x = x->prev)
    if (hit(x)) return true;
  for (_BNODE* x = stop; x && x->rect.left <= s->rect.right + 2 * h; x = x->next)
    if (hit(x)) return true;
  return false;
}

// A character of the small line as the vote left it: whether it voted, and
// whether it overlapped no character of the big line in columns.
struct SSmallCharacter {
  const _BNODE* s;
  bool voted;
  bool lone;
};

// A slanted text line breaks into pieces side by side that drift apart in
// rows: the small piece's characters near the big one share its rows and
// vote, those further out do not, and more than half of them may lie out
// of the big line's rows. Beyond the end of the big line, a lone character
// that stands next to a character of its own line that voted, in the same
// rows and closer than a line height, continues that line and votes as
// well, outwards from the big line. Specks neither vote nor break the chain.
int32_t ContinuedVotes(std::vector<SSmallCharacter>& marks, const _BNODE* big, int32_t h) {
  int32_t added = 0;
  auto walk = [&](auto begin, auto end, auto outside) {
    const _BNODE* last = nullptr;  // the last character of the chain that voted
    for (auto it = begin; it != end; ++it) {
      const _BNODE* s = it->s;
      if (Speck(s, h)) continue;
      if (!outside(s)) {
        last = it->voted ? s : nullptr;
        continue;
      }
      if (!it->voted && it->lone && last && 10 * H(s) < 15 * h && Gap(s, last) < 0 &&
          std::max(s->rect.left - last->rect.right, last->rect.left - s->rect.right) < h) {
        it->voted = true;
        ++added;
      }
      last = it->voted ? s : nullptr;
    }
  };
  walk(marks.begin(), marks.end(), [&](const _BNODE* s) { return s->rect.left > big->rect.right; });
  walk(marks.rbegin(), marks.rend(), [&](const _BNODE* s) { return s->rect.right < big->rect.left; });
  return added;
}

}  // namespace

int32_t CGroupingLumenta::DecideMergeLine1(_BNODE* a, _BNODE* b, int32_t ha, int32_t hb, int32_t na, int32_t nb) {
  _BNODE* small = na < nb ? a : b;
  _BNODE* big = small == a ? b : a;
  const int32_t h = std::max(ha, hb), nmin = std::min(na, nb);
  int32_t votes = 0;
  std::vector<SSmallCharacter> marks;
  for (_BNODE* s = small->child; s; s = s->next) {
    bool ended = false, seen = false;
    const int32_t votesBefore = votes;
    _BNODE* prev = nullptr;
    _BNODE* c = big->child;
    for (; c && c->rect.left <= s->rect.right; prev = c, c = c->next) {
      const SPair p = Terms(s, c);
      if (p.ov < 1) continue;
      if (10 * p.uH >= 13 * h) {
        const bool dot = (Small(s) && TallNarrow(c) && H(c) > 3 * (s->rect.bottom - c->rect.top)) ||
                         (Small(c) && TallNarrow(s) && 3 * (c->rect.bottom - s->rect.top) < H(s));
        if (10 * p.uH < 14 * h && dot && 10 * p.gap < 3 * p.uH) {
          ++votes;
          ended = true;
          break;
        }
        seen = true;
        continue;
      }
      if (p.gap < 6) {
        ++votes;
        ended = true;
        break;
      }
      if (((Small(s) && TallNarrow(c)) || (Small(c) && TallNarrow(s))) && 10 * p.gap < 3 * p.uH) {
        ++votes;
        ended = true;
        break;
      }
      _BNODE* ref = Reference(c, s, h);
      bool neighbour = false;
      if (H(s) < 15 && W(s) < 15 && H(c) < 15 && W(c) < 15) {
        if (ref) {
          if (!(ref->rect.top + 5 <= p.uTop || p.uBottom <= ref->rect.bottom - 5)) {
            ++votes;
            ended = true;
            break;
          }
        } else {
          neighbour = true;
        }
      } else if (!ref) {
        neighbour = true;
      }
      if (!neighbour && ref) {
        const ERefResult r = RefTest(ref, c, h, p);
        if (r == ERefResult::kVote) {
          ++votes;
          ended = true;
          break;
        }
        if (r == ERefResult::kSeen) {
          seen = true;
          continue;
        }
        neighbour = true;
      }
      if (neighbour && NeighbourTest(s, prev, c, h, p)) ++votes;
      seen = true;
    }
    if (!ended && !seen && LoneVote(s, prev, c, h)) ++votes;
    marks.push_back({s, votes > votesBefore, !ended && !seen});
  }
  votes += ContinuedVotes(marks, big, h);
  return nmin < 2 * votes ? 1 : 0;
}

int32_t CGroupingLumenta::DecideMergeLine1Jap(_BNODE* a, _BNODE* b, int32_t ha, int32_t hb, int32_t na, int32_t nb) {
  _BNODE* small = na < nb ? a : b;
  _BNODE* big = small == a ? b : a;
  const int32_t h = std::max(ha, hb), nmin = std::min(na, nb);
  int32_t votes = 0;
  auto tFrom = [](int32_t height) { return height >= 30 ? 15 : height / 2; };
  for (_BNODE* s = small->child; s; s = s->next) {
    bool ended = false, seen = false;
    _BNODE* prev = nullptr;
    _BNODE* c = big->child;
    for (; c && c->rect.left <= s->rect.right; prev = c, c = c->next) {
      const SPair p = Terms(s, c);
      if (p.ov < 1) continue;
      bool vote = false;
      if (10 * p.uH < 13 * h) {
        if (p.gap < 6) {
          vote = true;
        } else if (10 * p.gap < 3 * p.uH && Tiny(s) && H(c) > 15) {
          if (c->rect.top < s->rect.bottom) vote = std::abs(W(s) - H(s)) < 4 && tFrom(H(c)) > p.gap;
          else vote = p.gap == 6;
        } else if (10 * p.gap < 3 * p.uH && Tiny(c) && H(s) > 15) {
          if (c->rect.bottom > s->rect.top) vote = std::abs(W(c) - H(c)) < 4 && tFrom(H(s)) > p.gap;
          else vote = p.gap == 6;
        }
        if (!vote) {
          _BNODE* ref = Reference(c, s, h);
          if (H(s) < 15 && W(s) < 15 && H(c) < 15 && W(c) < 15 && ref && p.uTop < ref->rect.top + 5 &&
              ref->rect.bottom - 5 < p.uBottom) {
            vote = true;
          } else if (3 * H(s) < W(s) && 3 * H(c) < W(c) && nmin == 1 && W(s) < W(c) && W(c) < 2 * W(s) &&
                     12 * p.uH < 10 * (std::max(s->rect.right, c->rect.right) - std::min(s->rect.left, c->rect.left) + 1)) {
            vote = true;
          } else {
            bool neighbour = !ref;
            if (ref) {
              const ERefResult r = RefTest(ref, c, h, p);
              if (r == ERefResult::kVote) vote = true;
              else if (r == ERefResult::kNeighbour) neighbour = true;
            }
            if (!vote && neighbour && NeighbourTest(s, prev, c, h, p)) vote = true;
          }
        }
      } else if (10 * p.uH < 18 * h && 10 * p.gap < 3 * p.uH) {
        if (Tiny(s) && H(c) > 15) {
          if (!(c->rect.top < s->rect.bottom)) vote = p.gap <= 6;
          else vote = std::abs(W(s) - H(s)) < 4 && p.gap < tFrom(H(c));
        } else if (Tiny(c) && H(s) >= 16) {
          if (c->rect.bottom > s->rect.top) vote = std::abs(W(c) - H(c)) <= 3 && p.gap < tFrom(H(s));
          else vote = p.gap <= 6;
        }
      }
      if (vote) {
        ++votes;
        ended = true;
        break;
      }
      seen = true;
    }
    if (!ended && !seen && LoneVote(s, prev, c, h)) ++votes;
  }
  return nmin < 2 * votes ? 1 : 0;
}

}  // namespace pixeltools

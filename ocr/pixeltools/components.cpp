/*
 * Finds the 8-connected ink components of a 1-bit image, stores their boxes as character nodes in
 * a _BLIST, and removes nodes whose boxes look like noise. Extraction cuts each row into ink runs
 * and passes them, left to right, to ECC_SetRunComponent, which joins them to the runs of the row
 * before. m_prev, m_cur and m_cursor carry that state and are meaningful during one extraction
 * only. The filters look at boxes and not at pixels, so they run on a list that is already filled;
 * they read a node's successor before returning the node.
 */
#include "ocr/pixeltools/components.h"

#include "ocr/pixeltools/bitmap_util.h"

#include <algorithm>
#include <cstdlib>

namespace pixeltools {

namespace {

constexpr _MYRECT kZeroBox = {0, 0, 0, 0, 0};

}  // namespace

// Lines go first, so that a group emptied by this is returned in the same pass.
void ReturnEmptyLinesAndGroups(_BLIST& list) {
  for (_BNODE* g = list.pHead; g;) {
    _BNODE* nextGroup = g->next;
    for (_BNODE* l = g->child; l;) {
      _BNODE* next = l->next;
      if (!l->child) list.ReturnLine(l);
      l = next;
    }
    if (!g->child) list.ReturnGroup(g);
    g = nextGroup;
  }
}

uint8_t CCCBase::Extract_Eight_Connected_Components(_BLIST&) { return 0; }

CCCList::CCCList(CHDBitmap* image)
    : m_image(image),
      m_width(image->pHeader->biWidth),
      m_rowBytes(static_cast<int32_t>(RowBytes(image->pHeader->biBitCount, image->pHeader->biWidth))),
      m_height(image->pHeader->biHeight),
      m_bitCount(image->pHeader->biBitCount) {}

void CCCList::ECC_SetRunComponent(uint16_t a, uint16_t end) {
  const int32_t b = end - 1;
  _BNODE* c = nullptr;
  int32_t i = m_cursor;
  while (i < m_prevCount) {
    const _RUN& r = m_prev[i];
    if (r.first > b + 1) break;
    if (r.last + 1 < a) {
      m_cursor = ++i;
      continue;
    }
    // The previous run touches this one (8-connectivity).
    if (!c) {
      c = r.node;
    } else if (r.node != c) {
      _BNODE* d = r.node;
      // bottom is the row where a component began and is not changed later, so keeping the node
      // with the lower one leaves only left, right and the pixel count to combine.
      _BNODE* survivor = d->rect.bottom < c->rect.bottom ? d : c;
      _BNODE* other = survivor == c ? d : c;
      survivor->rect.left = std::min(survivor->rect.left, other->rect.left);
      survivor->rect.right = std::max(survivor->rect.right, other->rect.right);
      survivor->dwCustom += other->dwCustom;
      // Both rows may still point to the node about to be returned; a stale pointer would add
      // later runs to a reused node.
      for (int32_t k = 0; k < m_prevCount; ++k)
        if (m_prev[k].node == other) m_prev[k].node = survivor;
      for (int32_t k = 0; k < m_curCount; ++k)
        if (m_cur[k].node == other) m_cur[k].node = survivor;
      // m_last has to step back before the node is returned, or new components would be linked
      // behind a free node.
      if (other == m_last) m_last = other->prev;
      m_list->ReturnCharacter(other);
      c = survivor;
    }
    // Runs in a row are at least one pixel apart, so the next previous run starts at b + 2 or
    // later and cannot touch. If r ends beyond b it may still touch the next current run, so the
    // cursor stays on it.
    if (r.last >= b) {
      if (r.last == b) m_cursor = i + 1;
      break;
    }
    m_cursor = ++i;
  }
  if (c) {
    c->rect.top = static_cast<int16_t>(m_row);
    c->rect.left = std::min<int16_t>(c->rect.left, static_cast<int16_t>(a));
    c->rect.right = std::max<int16_t>(c->rect.right, static_cast<int16_t>(b));
    c->dwCustom += static_cast<uint32_t>(end - a);
  } else {
    // Once the pool has run out no component is started again, even when
    // merges give nodes back: a component whose first runs were dropped would
    // come back with part of its box.
    if (m_truncated) return;
    const _MYRECT box = {static_cast<int16_t>(a), static_cast<int16_t>(m_row), static_cast<int16_t>(b),
                         static_cast<int16_t>(m_row), 0};
    c = m_last ? m_list->RequestCharacter(m_line, m_last, m_last->next, box)
               : m_list->RequestCharacter(m_line, nullptr, m_line->child, box);
    if (!c) {
      m_truncated = true;  // the pool is exhausted: the run is dropped
      return;
    }
    // dwCustom counts ink pixels: the length of each run is added, and merges add the two counts.
    c->dwCustom = static_cast<uint32_t>(end - a);
    m_last = c;
  }
  m_cur[m_curCount++] = _RUN{a, static_cast<uint16_t>(b), c};
}

uint8_t CCCList::Extract_Eight_Connected_Components(_BLIST& list) {
  if (!m_image->pBits || m_bitCount != 1 || m_width < 1 || m_height < 1) return 0;
  // Alternating pixels give the most runs, 4 for a width of 7; one spare entry makes 5. Both rows
  // share the one allocation.
  const size_t room = static_cast<size_t>(m_width + 1) / 2 + 1;
  _RUN* runs = static_cast<_RUN*>(std::malloc(2 * room * sizeof(_RUN)));
  if (!runs) return 0;
  // The new group goes in front of whatever the list already holds.
  _BNODE* group = list.RequestGroup(nullptr, list.pHead, kZeroBox);
  _BNODE* line = group ? list.RequestLine(group, nullptr, nullptr, kZeroBox) : nullptr;
  if (!line) {
    if (group) list.ReturnGroup(group);
    std::free(runs);
    return 0;
  }
  m_list = &list;
  m_line = line;
  m_last = nullptr;
  m_prev = runs;
  m_cur = runs + room;
  m_prevCount = m_curCount = 0;
  m_truncated = false;
  const int32_t fullBytes = m_width / 8, tail = m_width % 8;
  for (m_row = 0; m_row < m_height; ++m_row) {
    const uint8_t* row = m_image->pBits + static_cast<size_t>(m_row) * m_rowBytes;
    m_cursor = 0;
    m_curCount = 0;
    int32_t start = -1;
    // Walks the transitions of one byte (ink bits set in `ink`, the leftmost
    // pixel in the most significant bit) among its first `count` pixels.
    auto walk = [&](uint32_t ink, int32_t base, int32_t count) {
      // Keeps the first count pixels: for 3, 0xFF00 >> 3 leaves 0xE0 in the low byte. Padding bits
      // after the image width are thus never read as ink.
      const uint32_t valid = (0xFF00u >> count) & 0xFFu;
      int32_t j = 0;
      while (j < count) {
        const uint32_t window = valid & (0xFFu >> j);
        // Looks for ink while no run is open and for paper while one is. With ink 00111000 and
        // base 16, start becomes 18, then paper at j = 5 closes the run [18, 21).
        const uint32_t wanted = (start < 0 ? ink : ~ink) & window;
        if (wanted == 0) break;
        // The bits sit in the low byte of a 32-bit value, hence the 24. The zero check above is
        // needed because __builtin_clz is undefined for 0.
        j = __builtin_clz(wanted) - 24;
        if (start < 0) {
          start = base + j;
        } else {
          ECC_SetRunComponent(static_cast<uint16_t>(start), static_cast<uint16_t>(base + j));
          start = -1;
        }
      }
    };
    for (int32_t k = 0; k < fullBytes; ++k) {
      const uint8_t v = row[k];
      if (v == 0x00) {
        // A zero bit is ink, so this byte is all ink; an already open run simply continues through
        // it.
        if (start < 0) start = 8 * k;
      } else if (v == 0xFF) {
        if (start >= 0) {
          ECC_SetRunComponent(static_cast<uint16_t>(start), static_cast<uint16_t>(8 * k));
          start = -1;
        }
      } else {
        walk(static_cast<uint8_t>(~v), 8 * k, 8);
      }
    }
    if (tail) walk(static_cast<uint8_t>(~row[fullBytes]), 8 * fullBytes, tail);
    if (start >= 0) ECC_SetRunComponent(static_cast<uint16_t>(start), static_cast<uint16_t>(m_width));
    std::swap(m_prev, m_cur);
    m_prevCount = m_curCount;
  }
  // The row pointers have been swapped, so the block is freed through its original address.
  std::free(runs);
  line->rect = _MYRECT{0, static_cast<int16_t>(m_height - 1), static_cast<int16_t>(m_width - 1), 0, 0};
  m_list = nullptr;
  // A truncated result still leaves the components found so far in the list.
  return m_truncated ? kComponentsTruncated : 1;
}

CRemoveNoiseFilter::CRemoveNoiseFilter(CHDBitmap* image)
    : m_image(image),
      m_width(image->pHeader->biWidth),
      m_rowBytes(static_cast<int32_t>(RowBytes(image->pHeader->biBitCount, image->pHeader->biWidth))),
      m_height(image->pHeader->biHeight),
      m_bitCount(image->pHeader->biBitCount) {}

// Judges components against the averages of their own line. Widths and heights of 2 or less are
// left out of the means, and a line with nothing larger is returned whole.
void CRemoveNoiseFilter::Noise_Filter_4_Lum(_BLIST& list) {
  for (_BNODE* g = list.pHead; g;) {
    _BNODE* nextGroup = g->next;
    for (_BNODE* line = g->child; line;) {
      _BNODE* nextLine = line->next;
      if (!line->child) {
        line = nextLine;
        continue;
      }
      int64_t sumW = 0, sumH = 0, nW = 0, nH = 0;
      for (_BNODE* c = line->child; c; c = c->next) {
        const int32_t w = BoxWidth(c->rect), h = BoxHeight(c->rect);
        if (w > 2) sumW += w, ++nW;
        if (h > 2) sumH += h, ++nH;
      }
      if (nW == 0 && nH == 0) {
        list.ReturnLine(line);
        line = nextLine;
        continue;
      }
      int64_t meanW = nW ? sumW / nW : 0, meanH = nH ? sumH / nH : 0;
      if (!nW) meanW = meanH;
      if (!nH) meanH = meanW;
      // With an image height of 40 and means of 12 and 20 the limit is max(80, 60) = 80, so a 90
      // by 10 box is noise: it is over six times as wide as high and longer than 80.
      const int64_t limit = std::max<int64_t>(2 * m_height, 3 * std::max(meanW, meanH));
      for (_BNODE* c = line->child; c;) {
        _BNODE* next = c->next;
        const int32_t w = BoxWidth(c->rect), h = BoxHeight(c->rect);
        bool noise = w < 3 && h < 3;
        if (!noise && (w >= 6 * h || h >= 6 * w) && std::max(w, h) > limit) noise = true;
        // A component spanning the full height is kept only between the outer fifths: for a width
        // of 500, left must be at least 100 and right at most 400.
        if (!noise && c->rect.bottom == 0 && c->rect.top == m_height - 1) {
          const bool middle = c->rect.left >= m_width / 5 && c->rect.right <= 4 * m_width / 5;
          noise = !middle;
        }
        if (noise) list.ReturnCharacter(c);
        c = next;
      }
      if (!line->child) list.ReturnLine(line);
      line = nextLine;
    }
    if (!g->child) list.ReturnGroup(g);
    g = nextGroup;
  }
}

uint8_t CRemoveNoiseFilter::DeleteNoiseLine(_BLIST& list) {
  for (_BNODE* g = list.pHead; g;) {
    _BNODE* nextGroup = g->next;
    for (_BNODE* line = g->child; line;) {
      _BNODE* nextLine = line->next;
      if (BoxHeight(line->rect) <= 9 || BoxWidth(line->rect) <= 9) {
        list.ReturnLine(line);
        line = nextLine;
        continue;
      }
      for (_BNODE* c = line->child; c;) {
        _BNODE* next = c->next;
        // Characters 2 to 300 wide and 2 to 256 high are kept; abs makes the height independent of
        // the order of top and bottom.
        const int32_t w = BoxWidth(c->rect), h = std::abs(c->rect.top - c->rect.bottom) + 1;
        if (w < 2 || w > 300 || h < 2 || h > 256) list.ReturnCharacter(c);
        c = next;
      }
      if (!line->child) list.ReturnLine(line);
      line = nextLine;
    }
    if (!g->child) list.ReturnGroup(g);
    g = nextGroup;
  }
  return 1;
}

uint8_t CRemoveNoiseFilter::Noise_Filter(_BLIST& list, uint16_t maxWidth, uint16_t maxHeight) {
  for (_BNODE* g = list.pHead; g; g = g->next) {
    for (_BNODE* line = g->child; line; line = line->next) {
      for (_BNODE* c = line->child; c;) {
        _BNODE* next = c->next;
        const int32_t w = BoxWidth(c->rect), h = BoxHeight(c->rect);
        // With limits of 2 and 2, a 2 by 2 box goes and a 2 by 3 box stays, while 1 by 20 goes as
        // a thin stroke. Large boxes go only if both sides reach 301.
        if ((w <= maxWidth && h <= maxHeight) || w >= 20 * h || h >= 20 * w || (w >= 301 && h >= 301))
          list.ReturnCharacter(c);
        c = next;
      }
    }
  }
  // Empty lines and groups are collected after the walk, since the outer loops read next from
  // nodes that must still be linked.
  ReturnEmptyLinesAndGroups(list);
  return 1;
}

// The two size arguments are ignored. The limit grows by 2 per pass until the nodes in use, groups
// and lines included, fit in one growth step; the bound ends the loop at 0xFFFE, before size could
// wrap to 0.
uint8_t CRemoveNoiseFilter::DoNoiseFilter(_BLIST& list, uint16_t, uint16_t) {
  uint16_t size = 2;
  Noise_Filter(list, size, size);
  while (list.dwUsed > list.dwGrowStep && size < 0xFFFD) {
    size = static_cast<uint16_t>(size + 2);
    Noise_Filter(list, size, size);
  }
  return 1;
}

uint8_t CRemoveNoiseFilter::DeleteNoiseCC(_BLIST& list) {
  for (_BNODE* g = list.pHead; g;) {
    _BNODE* nextGroup = g->next;
    while (g->child && (BoxHeight(g->child->rect) <= 9 || BoxWidth(g->child->rect) <= 9)) list.ReturnLine(g->child);
    // Only the first line that is more than 9 pixels in both directions has its characters
    // checked.
    if (_BNODE* line = g->child) {
      for (_BNODE* c = line->child; c;) {
        _BNODE* next = c->next;
        const int32_t w = BoxWidth(c->rect), h = BoxHeight(c->rect);
        // Drops boxes one pixel thin and those nearly as large as the image: at 1000 by 800, 951
        // by 751 goes and 951 by 750 stays.
        if (w <= 1 || h <= 1 || (w > m_width - 50 && h > m_height - 50)) list.ReturnCharacter(c);
        c = next;
      }
    }
    if (!g->child) list.ReturnGroup(g);
    g = nextGroup;
  }
  return 1;
}

}  // namespace pixeltools

// The Russian build's script and case passes.
#include "ocr/alpharec/russian_steps.h"

#include "ocr/alpharec/steps.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Latin (and digit) to Cyrillic and back; other bytes map to themselves.
struct SRuScriptMaps {
  uint8_t toRus[256];
  uint8_t toEng[256];
  bool same[256];
};

SRuScriptMaps RuMakeMaps() {
  SRuScriptMaps m{};
  for (int32_t c = 0; c < 256; ++c) {
    m.toRus[c] = static_cast<uint8_t>(c);
    m.toEng[c] = static_cast<uint8_t>(c);
  }
  const uint8_t eng2rus[][2] = {{'a', 0xE0}, {'b', 0xDC}, {'c', 0xF1}, {'e', 0xE5}, {'k', 0xEA}, {'n', 0xEF},
                                {'o', 0xEE}, {'p', 0xF0}, {'r', 0xE3}, {'u', 0xC8}, {'x', 0xF5}, {'y', 0xF3},
                                {'3', 0xC7}, {'6', 0xE1}, {'A', 0xC0}, {'B', 0xC2}, {'C', 0xD1}, {'D', 0xC4},
                                {'E', 0xC5}, {'H', 0xCD}, {'K', 0xCA}, {'M', 0xCC}, {'O', 0xCE}, {'0', 0xCE},
                                {'P', 0xD0}, {'T', 0xD2}, {'m', 0xD2}, {'X', 0xD5}};
  for (const auto& p : eng2rus) m.toRus[p[0]] = p[1];
  const uint8_t rus2eng[][2] = {{0xE0, 'a'}, {0xFC, 'b'}, {0xDC, 'b'}, {0xF1, 'c'}, {0xE5, 'e'}, {0xEA, 'k'},
                                {0xEF, 'n'}, {0xCF, 'n'}, {0xEE, 'o'}, {0xF0, 'p'}, {0xF5, 'x'}, {0xF3, 'y'},
                                {0xD3, 'y'}, {0xE3, 'r'}, {0xE1, '6'}, {0xC0, 'A'}, {0xC2, 'B'}, {0xE2, 'B'},
                                {0xD1, 'C'}, {0xC4, 'D'}, {0xC5, 'E'}, {0xCD, 'H'}, {0xED, 'H'}, {0xCA, 'K'},
                                {0xCC, 'M'}, {0xEC, 'M'}, {0xCE, 'O'}, {0xD0, 'P'}, {0xD2, 'T'}, {0xF2, 'T'},
                                {0xD5, 'X'}, {0xC7, '3'}, {0xE7, '3'}, {0xC8, 'u'}, {0xE8, 'u'}};
  for (const auto& p : rus2eng) m.toEng[p[0]] = p[1];
  const uint8_t same[] = {'a', 'b', 'c', 'C', 'e', 'k', 'K', 'n', 'o', 'O', 'p', 'P', 'x', 'X', 'y', 'A',
                          'B', 'E', 'H', 'M', 'm', 'T', 'u', 'D', '0', '3', '6', 0xE0, 0xDC, 0xD1, 0xF1,
                          0xE5, 0xCA, 0xEA, 0xCF, 0xEF, 0xCE, 0xEE, 0xD0, 0xF0, 0xD5, 0xF5, 0xD3, 0xF3,
                          0xC0, 0xC2, 0xE2, 0xC5, 0xCD, 0xED, 0xCC, 0xEC, 0xD2, 0xF2, 0xC7, 0xE7, 0xC4,
                          0xE4, 0xC8, 0xE8, 0xE1};
  for (uint8_t c : same) m.same[c] = true;
  return m;
}

const SRuScriptMaps& RuMaps() {
  static const SRuScriptMaps kMaps = RuMakeMaps();
  return kMaps;
}

bool RuSolid(const _BNODE* n) { return n != nullptr && n->blank == 0 && n->result.count > 0; }

// The classes the line may read as.
struct SRuAllowed {
  const uint16_t* valid;
  int16_t flags;
  bool operator()(uint16_t code) const {
    const uint16_t cls = ClassOfCode(code);
    if (cls >= static_cast<uint32_t>(AlphaBuild().classCount)) return false;
    return valid == nullptr || (valid[cls] & static_cast<uint16_t>(flags)) != 0;
  }
};

// Makes one character of two neighbours: the second takes the pair's box and
// joined image, reads as cls first (in place of its last candidate, distance
// 1), and the first goes back to the pool. False when the image cannot be
// joined: the pair stays as it was.
bool RuJoinPair(_BLIST_GRR& list, _BNODE* first, _BNODE* second, uint16_t cls) {
  MYRECT box{};
  uint8_t* image = nullptr;
  if (first->image != nullptr || second->image != nullptr) {
    image = MergeTwoImg_grr(box, first->box, second->box, first->image, second->image);
    if (image == nullptr) return false;
  } else {
    box = MYRECT{std::min(first->box.left, second->box.left), std::max(first->box.top, second->box.top),
                 std::max(first->box.right, second->box.right), std::min(first->box.bottom, second->box.bottom)};
  }
  // The joined image covers both boxes, so that image width stays box width
  // for every later step and for the callers of the line call.
  std::free(second->image);
  second->image = image;
  second->box = box;
  second->pixelCount += first->pixelCount;
  ReplaceLastCandidate(&second->result, ClassOfCode(cls));
  list.ReturnCharacter(first);
  return true;
}

bool RuIsSoftOrB(uint16_t c) { return c == 'b' || c == 0xFC || c == 0xDC; }

// Step 1: J+l, J+1 or J+I (touching) read as El; b or soft sign + I as
// Yeru; << and >> as guillemets.
void RuJoinPairs(_BNODE* line, _BLIST_GRR& list, const SRuAllowed& allowed) {
  _BNODE* a = line->child;
  while (a != nullptr && a->next != nullptr) {
    _BNODE* b = a->next;
    const uint16_t x = RuSolid(a) ? TopCode(a) : 0, y = RuSolid(b) ? TopCode(b) : 0;
    uint16_t target = 0;
    if (x == 'J' && (y == 'l' || y == '1' || (y == 'I' && b->box.left <= a->box.right))) target = 0xCB;
    if (RuIsSoftOrB(x) && y == 'I') target = 0xDB;
    if (x == '<' && y == '<') target = 0xAB;
    if (x == '>' && y == '>') target = 0xBB;
    if (target != 0 && allowed(target) && RuJoinPair(list, a, b, target)) {
      a = b->next;
      continue;
    }
    a = b;
  }
}

// Flag byte of a position: 1 digit, 130 boundary, 20/36 Latin (same shape or
// not), 24/72 Cyrillic.
uint8_t RuPositionFlag(const _BNODE* n) {
  if (!RuSolid(n)) return 130;
  const uint16_t cls = TopClass(n);
  const uint8_t cat = CategoryOf(cls);
  const uint8_t code = static_cast<uint8_t>(TopCode(n));
  if (cat == 8) return 1;
  if (cat == 16) return 130;
  const bool same = RuMaps().same[code];
  if (cls >= 94) return same ? 24 : 72;
  return same ? 20 : 36;
}

bool RuNeutral(const _BNODE* n) {
  if (!RuSolid(n)) return true;
  const uint8_t cat = CategoryOf(TopClass(n));
  const uint16_t c = TopCode(n);
  return cat == 8 || cat == 16 || c == 'O' || c == 'o' || c == 'l' || c == 'I';
}

// Moves the class of a code to the head: the second candidate m (M) of a
// read te (Te), else the candidate further down, else in place of the last.
void RuApplyCode(_BNODE* n, uint8_t oldCode, uint8_t code, const SRuAllowed& allowed) {
  if (!allowed(code)) return;
  const uint16_t cls = ClassOfCode(code);
  _RESULT& r = n->result;
  if ((oldCode == 0xF2 || oldCode == 0xD2) && r.count >= 2 && CodeOfClass(r.codes[1]) == (oldCode == 0xF2 ? 'm' : 'M')) {
    MoveToHead_grr(&r, 1);
    return;
  }
  for (int32_t i = 1; i < std::min<int32_t>(r.count, kMaxCandidates); ++i) {
    if (r.codes[i] == cls) {
      MoveToHead_grr(&r, static_cast<uint16_t>(i));
      return;
    }
  }
  ReplaceLastCandidate(&r, cls);
}

bool RuSmall(uint8_t c) { return (c >= 'a' && c <= 'z') || c >= 0xE0 || c == 0xB8; }

}  // namespace

bool IsRusEngSameShapeCode(uint8_t code) { return RuMaps().same[code]; }
uint8_t CharEng2Rus(uint8_t code) { return RuMaps().toRus[code]; }
uint8_t CharRus2Eng(uint8_t code) { return RuMaps().toEng[code]; }

int32_t StrEng2Rus(const char* source, char* destination) {
  size_t i = 0;
  for (; source[i] != 0; ++i) destination[i] = static_cast<char>(CharEng2Rus(static_cast<uint8_t>(source[i])));
  destination[i] = 0;
  return 0;
}

int32_t StrRus2Eng(const char* source, char* destination) {
  size_t i = 0;
  for (; source[i] != 0; ++i) destination[i] = static_cast<char>(CharRus2Eng(static_cast<uint8_t>(source[i])));
  destination[i] = 0;
  return 0;
}

void CheckRussiaOrEnglish(_BNODE* line, _BLIST_GRR& list, bool /*italic*/, const uint16_t* valid, int16_t mode) {
  if (line == nullptr) return;
  const SRuAllowed allowed{valid, mode};
  RuJoinPairs(line, list, allowed);
  // Step 2: the line's text and flags, the last "@" and the e-mail dot.
  std::vector<_BNODE*> nodes;
  for (_BNODE* n = line->child; n != nullptr; n = n->next) nodes.push_back(n);
  const int32_t count = static_cast<int32_t>(nodes.size());
  if (count == 0) return;
  std::string text(static_cast<size_t>(count), ' ');
  std::vector<uint8_t> flags(static_cast<size_t>(count));
  int32_t at = -1, dot = -1;
  for (int32_t i = 0; i < count; ++i) {
    const _BNODE* n = nodes[static_cast<size_t>(i)];
    text[static_cast<size_t>(i)] = RuSolid(n) ? static_cast<char>(TopCode(n)) : ' ';
    flags[static_cast<size_t>(i)] = RuPositionFlag(n);
    if (text[static_cast<size_t>(i)] == '@') at = i;
  }
  for (int32_t i = 0; i < count && at >= 0; ++i) {
    if (text[static_cast<size_t>(i)] == '@') {
      for (int32_t k = i + 1; k < count && text[static_cast<size_t>(k)] != ' '; ++k) {
        if (text[static_cast<size_t>(k)] == '.') {
          dot = k;
          break;
        }
      }
      if (dot >= 0) break;
    }
  }
  // Step 3: each run between boundaries, with the previous run's state.
  std::string out = text;
  int32_t state = 0;
  int32_t i = 0;
  while (i < count) {
    if ((flags[static_cast<size_t>(i)] & 128) != 0) {
      ++i;
      continue;
    }
    int32_t end = i;
    while (end < count && (flags[static_cast<size_t>(end)] & 128) == 0) ++end;
    const std::string run = text.substr(static_cast<size_t>(i), static_cast<size_t>(end - i));
    std::string latin(run.size(), ' '), cyrillic(run.size(), ' ');
    StrRus2Eng(run.c_str(), latin.data());
    StrEng2Rus(run.c_str(), cyrillic.data());
    latin.resize(run.size());
    cyrillic.resize(run.size());
    const bool mail = at >= 0 && dot >= 0 && dot - at <= 15 && (end == at || end == dot || i == dot + 1);
    // The runs of the e-mail address itself: from the space before its "@"
    // to the space after its dot.
    int32_t mailStart = at, mailEnd = dot;
    while (mailStart > 0 && text[static_cast<size_t>(mailStart - 1)] != ' ') --mailStart;
    while (mailEnd >= 0 && mailEnd < count && text[static_cast<size_t>(mailEnd)] != ' ') ++mailEnd;
    const bool inMail = at >= 0 && dot > at && i >= mailStart && end <= mailEnd;
    const bool latinWord = WordSearch_grr(latin.c_str(), 0) == 1;
    const bool cyrillicWord = WordSearch_grr(cyrillic.c_str(), 0) == 1;
    bool readCyrillic = false;
    for (int32_t k = i; k < end; ++k) readCyrillic |= (flags[static_cast<size_t>(k)] & 8) != 0;
    int32_t next = 0;
    if (latinWord && cyrillicWord && !mail) {
      // A word in both scripts (on and oH, no and po) goes with the words
      // before it, and the line's first with the script it was read in.
      next = state == 1 ? 1 : state == 2 || state == 3 || readCyrillic ? 3 : 1;
    } else if (latinWord) {
      next = 1;
    } else if (mail) {
      next = 1;
    } else if (cyrillicWord) {
      next = 3;
    } else {
      bool latinOnly = false, cyrillicOnly = false, cyrillicLetter = false, allNeutral = true;
      for (int32_t k = i; k < end; ++k) {
        const uint8_t f = flags[static_cast<size_t>(k)];
        latinOnly |= (f & 32) != 0;
        cyrillicOnly |= (f & 64) != 0;
        cyrillicLetter |= (f & 8) != 0 && (f & 4) == 0;
        allNeutral = allNeutral && RuNeutral(nodes[static_cast<size_t>(k)]);
      }
      if (cyrillicOnly) {
        next = 2;
      } else if (latinOnly || inMail) {
        next = 1;
      } else if (allNeutral) {
        next = 4;
      } else {
        next = cyrillicLetter || state != 1 ? 2 : 1;
      }
    }
    for (int32_t k = i; k < end; ++k) {
      const size_t p = static_cast<size_t>(k - i);
      char c = next == 1 || next == 4 ? latin[p] : cyrillic[p];
      const char was = run[p];
      if (next == 2 && (was == '3' || was == '0' || was == '6')) {
        const bool highBefore = p > 0 && static_cast<uint8_t>(run[p - 1]) >= 0x80;
        const bool highAfter = p + 1 < run.size() && static_cast<uint8_t>(run[p + 1]) >= 0x80;
        if (!highBefore && !highAfter) c = was;
      }
      out[static_cast<size_t>(k)] = c;
    }
    state = next;
    i = end;
  }
  // Step 4: the new codes onto the nodes.
  for (int32_t k = 0; k < count; ++k) {
    _BNODE* n = nodes[static_cast<size_t>(k)];
    if (!RuSolid(n) || out[static_cast<size_t>(k)] == text[static_cast<size_t>(k)]) continue;
    RuApplyCode(n, static_cast<uint8_t>(text[static_cast<size_t>(k)]), static_cast<uint8_t>(out[static_cast<size_t>(k)]),
              allowed);
  }
  // Step 5: b or a soft sign and a stroke beside Cyrillic letters read as
  // Yeru (small when a neighbour is small).
  for (int32_t k = 0; k + 1 < count; ++k) {
    const uint8_t x = static_cast<uint8_t>(out[static_cast<size_t>(k)]),
                  y = static_cast<uint8_t>(out[static_cast<size_t>(k + 1)]);
    if (!RuIsSoftOrB(x) || (y != '1' && y != 'l')) continue;
    const uint8_t before = k > 0 ? static_cast<uint8_t>(out[static_cast<size_t>(k - 1)]) : 0;
    const uint8_t after = k + 2 < count ? static_cast<uint8_t>(out[static_cast<size_t>(k + 2)]) : 0;
    if (before < 0x80 && after < 0x80) continue;
    const bool small = (before != 0 && RuSmall(before) && before != ' ') || (after != 0 && RuSmall(after) && after != ' ');
    _BNODE* a = nodes[static_cast<size_t>(k)];
    _BNODE* b = nodes[static_cast<size_t>(k + 1)];
    if (RuSolid(a) && RuSolid(b) && allowed(small ? 0xFB : 0xDB) && RuJoinPair(list, a, b, small ? 0xFB : 0xDB)) {
      nodes[static_cast<size_t>(k)] = nullptr;
      ++k;
    }
  }
}

namespace {

// The other case of a Cyrillic class: yo and Yo are neighbours, the others
// 32 apart.
int32_t RuOtherCaseRussian(uint16_t cls) {
  if (cls == 94) return 95;
  if (cls == 95) return 94;
  if (cls >= 96 && cls <= 127) return cls + 32;
  if (cls >= 128 && cls <= 159) return cls - 32;
  return -1;
}

uint8_t RuAttr(const _BNODE* n) { return RuSolid(n) ? CharSetAttr()[TopClass(n)] : 0; }
bool RuLetter(const _BNODE* n) { return n != nullptr && n->blank == 0; }

// The first candidate of a class at positions 0 to 2 within the distance
// limit (tenths of the best, or 1600): its position, else -1.
int32_t RuNearCandidate(const _RESULT& r, uint16_t cls, int32_t tenths) {
  const int32_t count = std::min<int32_t>(r.count, kMaxCandidates);
  for (int32_t i = 0; i < count; ++i) {
    if (r.codes[i] != cls) continue;
    if (i > 2) return -1;
    const bool near = 10 * static_cast<int32_t>(r.scores[i]) < tenths * static_cast<int32_t>(r.scores[0]) ||
                      r.scores[i] < 1600;
    return near ? i : -1;
  }
  return -1;
}

}  // namespace

void CheckUpperOrLowerRussian(_BNODE* line, _BLIST_GRR& /*list*/, bool slash) {
  if (line == nullptr) return;
  // RuLetter by letter.
  for (_BNODE* n = line->child; n != nullptr; n = n->next) {
    if (!RuSolid(n) || TopClass(n) < 94 || TopClass(n) > 159) continue;
    const uint16_t code = TopCode(n);
    const int32_t other = RuOtherCaseRussian(TopClass(n));
    if (other < 0) continue;
    _BNODE* prev = n->prev;
    _BNODE* next = n->next;
    const bool smallLetter = (code >= 0xE1 && code != 0xE5) || code == 0xB8;
    const bool capitalLetter = (code >= 0xC1 && code <= 0xDF && code != 0xC5) || code == 0xA8;
    if (smallLetter) {
      const int32_t at = RuNearCandidate(n->result, static_cast<uint16_t>(other), 13);
      if (at <= 0 || !RuLetter(next)) continue;
      bool up = false;
      if (RuLetter(prev)) {
        up = RuAttr(prev) == 5 && RuAttr(next) == 5;
      } else {
        const _BNODE* after = next->next;
        up = (RuLetter(after) && RuAttr(next) == 5 && RuAttr(after) == 5) ||
             (code != 0xF4 && code != 0xE9 && RuAttr(next) != 16 &&
              BoxHeight(n->box) < 6 * (n->box.top - next->box.top));
      }
      if (up) MoveToHead_grr(&n->result, static_cast<uint16_t>(at));
    } else if (capitalLetter) {
      const int32_t at = RuNearCandidate(n->result, static_cast<uint16_t>(other), 14);
      if (at <= 0 || !RuLetter(prev)) continue;
      const _BNODE* after = RuLetter(next) ? next->next : nullptr;
      // A capital after an opening quote or bracket begins what it opens and
      // stays.
      const uint16_t before = TopCode(prev);
      const bool opening = before == 0xAB || before == '(' || before == '[' || before == '{' || before == '"' ||
                           before == '\'';
      const bool down = (!RuLetter(next) && RuAttr(prev) == 3) || (RuLetter(next) && RuAttr(prev) == 3 && RuAttr(next) == 3) ||
                        ((RuAttr(prev) == 5 || (RuAttr(prev) == 16 && !opening)) && RuLetter(next) && RuAttr(next) == 3 &&
                         after != nullptr && (after->blank != 0 || RuAttr(after) == 16 || RuAttr(after) == 3));
      if (down) MoveToHead_grr(&n->result, static_cast<uint16_t>(at));
    }
  }
  // Word by word.
  char word[32];
  _BNODE* from = line->child;
  while (from != nullptr) {
    _BNODE* first = nullptr;
    _BNODE* after = nullptr;
    GetWord_grr(from, first, after, word, slash);
    if (first == nullptr) break;
    from = after;
    int32_t smalls = 0, capitals = 0;
    bool smallAE = false, capitalAELater = false, otherCapitalLater = false, letters = false;
    int32_t position = 0;
    for (_BNODE* c = first; c != nullptr && c != after; c = c->next, ++position) {
      if (!RuSolid(c)) continue;
      const uint8_t a = RuAttr(c);
      const uint16_t code = TopCode(c);
      if (a == 3) ++smalls;
      if (a == 5) ++capitals;
      if (code == 0xE0 || code == 0xE5) smallAE = true;
      if (position > 0 && (code == 0xC0 || code == 0xC5)) capitalAELater = true;
      if (position > 0 && a == 5 && code != 0xC0 && code != 0xC5 && TopClass(c) >= 94) otherCapitalLater = true;
      letters = letters || position > 0;
    }
    if (!letters) continue;  // words of two or more letters
    int32_t direction = 0;
    if (capitalAELater || (!smallAE && capitals >= 2 && capitals >= smalls)) {
      direction = 1;
    } else if (otherCapitalLater && (smallAE || smalls >= capitals)) {
      direction = -1;
    }
    if (direction == 0) continue;
    position = 0;
    for (_BNODE* c = first; c != nullptr && c != after; c = c->next, ++position) {
      if (!RuSolid(c) || TopClass(c) < 94 || TopClass(c) > 159) continue;
      const uint8_t a = RuAttr(c);
      const int32_t other = RuOtherCaseRussian(TopClass(c));
      if (other < 0) continue;
      if ((direction > 0 && a == 3) || (direction < 0 && a == 5 && position > 0)) {
        BringClassToHead(&c->result, static_cast<uint16_t>(other), true);
      }
    }
  }
}

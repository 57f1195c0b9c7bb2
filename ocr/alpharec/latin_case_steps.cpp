#include "ocr/alpharec/latin_case_steps.h"

#include "ocr/alpharec/steps.h"

#include <cstring>

namespace {

bool Solid(const _BNODE* n) { return n != nullptr && n->blank == 0 && n->result.count > 0; }
bool Blank(const _BNODE* n) { return n != nullptr && !Solid(n); }
uint8_t Attr(const _BNODE* n) { return Solid(n) ? CategoryOf(TopClass(n)) : 0; }

// The position of a class among a node's candidates after the head, up to
// `last`; -1 when it is not there.
int32_t FindAfterHead(const _RESULT& r, uint16_t cls, int32_t last) {
  const int32_t n = r.count < kMaxCandidates ? r.count : kMaxCandidates;
  for (int32_t i = 1; i < n && i <= last; ++i) {
    if (r.codes[i] == cls) return i;
  }
  return -1;
}

// Turns a node into the class of its top letter's partner.
void TurnToPartner(_BNODE* n, uint16_t (*partner)(uint16_t)) {
  const uint16_t other = partner(TopCode(n));
  const uint16_t cls = other != 0 ? ClassOfCode(other) : 255;
  if (cls == 255) return;
  const int32_t at = FindAfterHead(n->result, cls, kMaxCandidates);
  if (at > 0) {
    MoveToHead_grr(&n->result, static_cast<uint16_t>(at));
  } else {
    ReplaceLastCandidate(&n->result, cls);
  }
}

// Whether the partner (of the other case) of a node's head is a candidate
// at position 1 to `last` below ratio / 10 of the head's distance (at most,
// when atRatio is set) or below `floor`; its position, else -1.
int32_t NearPartner(const _BNODE* n, uint16_t (*partner)(uint16_t), int32_t last, uint32_t ratio, bool atRatio,
                    uint32_t floor) {
  const uint16_t other = partner(TopCode(n));
  if (other == 0) return -1;
  const _RESULT& r = n->result;
  const int32_t at = FindAfterHead(r, ClassOfCode(other), last);
  if (at < 0) return -1;
  const uint32_t d = r.scores[at], d0 = r.scores[0];
  return 10 * d < ratio * d0 || (atRatio && 10 * d == ratio * d0) || d < floor ? at : -1;
}

}  // namespace

uint16_t TurkishCasePartner(uint16_t code) {
  if (code == 'i') return 0xDD;
  if (code == 0xDD) return 'i';
  if (code == 0xFD) return 'I';
  if (code == 'I') return 0xFD;
  if ((code >= 'a' && code <= 'z')) return static_cast<uint16_t>(code - 0x20);
  if ((code >= 'A' && code <= 'Z')) return static_cast<uint16_t>(code + 0x20);
  switch (code) {
    case 0xC7:
    case 0xD0:
    case 0xD6:
    case 0xDC:
    case 0xDE:
      return static_cast<uint16_t>(code + 0x20);
    case 0xE7:
    case 0xF0:
    case 0xF6:
    case 0xFC:
    case 0xFE:
      return static_cast<uint16_t>(code - 0x20);
    default:
      return 0;
  }
}

uint16_t CentralCasePartner(uint16_t code) {
  if ((code >= 'a' && code <= 'z') || (code >= 0xE0 && code <= 0xFE && code != 0xF7)) {
    return static_cast<uint16_t>(code - 0x20);
  }
  if ((code >= 'A' && code <= 'Z') || (code >= 0xC0 && code <= 0xDE && code != 0xD7)) {
    return static_cast<uint16_t>(code + 0x20);
  }
  switch (code) {
    case 0x8A:
    case 0x8C:
    case 0x8D:
    case 0x8E:
    case 0x8F:
      return static_cast<uint16_t>(code + 0x10);
    case 0x9A:
    case 0x9C:
    case 0x9D:
    case 0x9E:
    case 0x9F:
      return static_cast<uint16_t>(code - 0x10);
    case 0xA3: return 0xB3;
    case 0xB3: return 0xA3;
    case 0xA5: return 0xB9;
    case 0xB9: return 0xA5;
    case 0xAA: return 0xBA;
    case 0xBA: return 0xAA;
    case 0xBC: return 0xBE;
    case 0xBE: return 0xBC;
    case 0xAF: return 0xBF;
    case 0xBF: return 0xAF;
    default: return 0;  // µ and ß have no partner
  }
}

void CaseWordsByDictionary(_BNODE* line, bool slash, int32_t minLetters, uint16_t (*partner)(uint16_t)) {
  if (line == nullptr) return;
  char word[64];
  _BNODE* from = line->child;
  while (from != nullptr) {
    _BNODE* first = nullptr;
    _BNODE* after = nullptr;
    bool cutShort = false;
    GetWord_grr(from, first, after, word, slash, &cutShort);
    if (first == nullptr) break;
    from = after;
    const int32_t length = static_cast<int32_t>(std::strlen(word));
    if (cutShort || length < minLetters || WordSearch_grr(word, 0) != 1) continue;
    int32_t smalls = 0, capitals = 0, position = 0;
    for (_BNODE* c = first; c != nullptr && c != after && position < length; c = c->next, ++position) {
      if (position == 0) continue;
      const uint8_t a = Attr(c);
      smalls += a == 3 ? 1 : 0;
      capitals += a == 5 ? 1 : 0;
    }
    if (smalls == capitals) continue;
    const bool up = capitals > smalls;
    position = 0;
    for (_BNODE* c = first; c != nullptr && c != after && position < length; c = c->next, ++position) {
      const uint8_t a = Attr(c);
      if ((up && a == 3) || (!up && a == 5 && position > 0)) TurnToPartner(c, partner);
    }
  }
}

void CheckUpperOrLowerTurkish(_BNODE* line, _BLIST_GRR& /*list*/, bool slash) {
  if (line == nullptr) return;
  CaseWordsByDictionary(line, slash, 4, TurkishCasePartner);
  // Letter by letter: ç ö ü ş and i, whose capitals differ only in size (İ
  // by its dot), and their capitals. ğ and ı have capitals of other shapes.
  for (_BNODE* n = line->child; n != nullptr; n = n->next) {
    if (!Solid(n)) continue;
    const uint16_t code = TopCode(n);
    _BNODE* prev = n->prev;
    _BNODE* next = n->next;
    if (code == 0xE7 || code == 0xF6 || code == 0xFC || code == 0xFE || code == 'i') {
      const int32_t at = NearPartner(n, TurkishCasePartner, 2, 13, false, 1600);
      if (at < 0 || prev == nullptr || !Solid(next)) continue;
      const _BNODE* after = next->next;
      const bool up = Blank(prev) ? (Solid(after) && Attr(next) == 5 && Attr(after) == 5)
                                  : (Attr(prev) == 5 && Attr(next) == 5);
      if (up) MoveToHead_grr(&n->result, static_cast<uint16_t>(at));
    } else if (code == 0xC7 || code == 0xD6 || code == 0xDC || code == 0xDE || code == 0xDD) {
      const int32_t at = NearPartner(n, TurkishCasePartner, 2, 14, false, 1600);
      if (at < 0 || !Solid(prev)) continue;
      const _BNODE* after = Solid(next) ? next->next : nullptr;
      const bool down = (!Solid(next) && Attr(prev) == 3) || (Attr(prev) == 3 && Attr(next) == 3) ||
                        ((Attr(prev) == 5 || Attr(prev) == 16) && Attr(next) == 3 && after != nullptr &&
                         (Blank(after) || Attr(after) == 16 || Attr(after) == 3));
      if (down) MoveToHead_grr(&n->result, static_cast<uint16_t>(at));
    }
  }
}

void CheckUpperOrLowerEastern(_BNODE* line, _BLIST_GRR& /*list*/, bool slash) {
  if (line == nullptr) return;
  CaseWordsByDictionary(line, slash, 4, CentralCasePartner);
  // Capitals that look like their small letters, by their neighbours (Ť's
  // small letter has another shape).
  for (_BNODE* n = line->child; n != nullptr; n = n->next) {
    if (!Solid(n)) continue;
    switch (TopCode(n)) {
      case 0x8A: case 0x8C: case 0x8E: case 0x8F: case 0xAF:  // Š Ś Ž Ź Ż
      case 0xC6: case 0xC7: case 0xC8:                          // Ć Ç Č
      case 0xD3: case 0xD4: case 0xD5: case 0xD6:              // Ó Ô Ő Ö
      case 0xD9: case 0xDA: case 0xDB: case 0xDC:              // Ů Ú Ű Ü
        break;
      default:
        continue;
    }
    const int32_t at = NearPartner(n, CentralCasePartner, kMaxCandidates, 13, true, 0);
    _BNODE* prev = n->prev;
    _BNODE* next = n->next;
    if (at < 0 || prev == nullptr || Blank(prev)) continue;
    const bool prevSmall = Attr(prev) == 3;
    const _BNODE* after = next != nullptr ? next->next : nullptr;
    const bool down = (next == nullptr && prevSmall) || (Blank(next) && prevSmall) ||
                      (prevSmall && Attr(next) == 3) ||
                      (Attr(prev) == 5 && Attr(next) == 3 && after != nullptr && (Blank(after) || Attr(after) == 3));
    if (down) MoveToHead_grr(&n->result, static_cast<uint16_t>(at));
  }
}

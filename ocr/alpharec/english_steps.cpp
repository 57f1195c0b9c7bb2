#include "ocr/alpharec/english_steps.h"

#include "ocr/alpharec/english_spell.h"
#include "ocr/alpharec/mapped_dictionary.h"
#include "ocr/alpharec/steps.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace {

SMappedDictionary g_spellDictionary;

}  // namespace

int32_t LoadSpellChkDict() {
  if (g_spellDictionary.address != nullptr) return 1;
  if (!MapCheckedDictionary("DictEng.dat", "DE10b", alpharec_en::CheckSpellDictionary, &g_spellDictionary)) {
    return 0;
  }
  alpharec_en::SetSpellDictionary(static_cast<const uint8_t*>(g_spellDictionary.address), g_spellDictionary.length);
  return 1;
}

int32_t FreeSpellChkDict() {
  alpharec_en::SetSpellDictionary(nullptr, 0);
  UnmapDictionary(&g_spellDictionary);
  return 1;
}

void FreeSpellChkDictVoid() { FreeSpellChkDict(); }

void SpellChkEnglish(_BNODE* line, _BLIST_GRR& list) { alpharec_en::SpellChk(line, list); }

namespace {

bool IsLetter(const _BNODE* n) {
  if (n->blank != 0 || n->result.count == 0) return false;
  const uint8_t c = CategoryOf(TopClass(n));
  return c == 3 || c == 5;
}

}  // namespace

// A blank S between P and N: between two digits it goes only beside a '1'
// and when narrower than half the major height H; between two symbols (not
// before '(' and not after ')') it goes when narrower than H / 2, unless P is
// a period or comma and N is more than 2.3 times as tall (a bracket after a
// full stop); any other blank, a blank beside a parenthesis included, goes
// before '.', ',' or '-' or after '-'.
void RemoveSpuriousSpacesEnglish(_BLIST_GRR& list, _BNODE* line, uint16_t majorHeight) {
  const int32_t h = majorHeight;
  for (_BNODE* s = line->child; s != nullptr;) {
    _BNODE* next = s->next;
    _BNODE* p = s->prev;
    if (s->blank == 0 || p == nullptr || next == nullptr) {
      s = next;
      continue;
    }
    const int32_t w = BoxWidth(s->box);
    const bool solid = p->blank == 0 && next->blank == 0 && p->result.count > 0 && next->result.count > 0;
    const uint16_t pc = TopCode(p), nc = TopCode(next);
    // A dash typed as two hyphens stands between spaces ("emotion? -- Tina"):
    // its blanks are word spaces, not gaps inside a hyphenated word.
    auto hyphen = [](const _BNODE* n) { return n != nullptr && n->blank == 0 && n->result.count > 0 && TopCode(n) == '-'; };
    const bool dash = (nc == '-' && hyphen(next) && hyphen(next->next)) || (pc == '-' && hyphen(p) && hyphen(p->prev));
    bool remove = false;
    if (dash) {
      remove = false;
    } else if (solid && CategoryOf(TopClass(p)) == 8 && CategoryOf(TopClass(next)) == 8) {
      remove = (pc == '1' || nc == '1') && 2 * w < h;
    } else if (solid && CategoryOf(TopClass(p)) == 16 && CategoryOf(TopClass(next)) == 16 && nc != '(' &&
               pc != ')') {
      const bool bracketAfterStop = (pc == '.' || pc == ',') && 10 * BoxHeight(next->box) > 23 * BoxHeight(p->box);
      remove = !bracketAfterStop && 2 * w < h;
    } else {
      remove = nc == '.' || nc == ',' || nc == '-' || pc == '-';
    }
    if (remove) list.ReturnCharacter(s);
    s = next;
  }
}

void RemoveNonCharEnglish(_BLIST_GRR& list, _BNODE* line, uint16_t /*majorWidth*/, uint16_t majorHeight) {
  if (line == nullptr) return;
  const int32_t h = majorHeight, k = majorHeight / 16, h4 = majorHeight / 4;
  const uint16_t apostrophe = ClassOfCode('\'');
  auto symbol = [](const _BNODE* n) { return n->result.count > 0 && CategoryOf(TopClass(n)) == 16; };
  // 1. The start of the line.
  while (_BNODE* n = line->child) {
    const uint16_t s = n->result.count > 0 ? TopScore(n) : 0;
    const bool drop = n->blank != 0 || s > 2700 ||
                      (s > 2500 && (n->lexicalMark == 0 || n->layoutLevel == 1 || symbol(n)));
    if (!drop) break;
    list.ReturnCharacter(n);
  }
  // 2. The end of the line.
  _BNODE* last = line->child;
  while (last != nullptr && last->next != nullptr) last = last->next;
  while (last != nullptr) {
    _BNODE* prev = last->prev;
    const uint16_t s = last->result.count > 0 ? TopScore(last) : 0;
    const bool dash = last->blank == 0 && last->result.count > 0 && TopCode(last) == '-' && s > 1900 &&
                      (prev == nullptr || prev->blank != 0);
    const bool drop = last->blank != 0 || s > 2700 || (s > 2300 && (last->lexicalMark == 0 || last->layoutLevel == 1)) ||
                      (s > 2500 && symbol(last)) || dash;
    if (!drop) break;
    list.ReturnCharacter(last);
    last = prev;
  }
  // 3. Mean width.
  double sum = 0;
  int32_t nodes = 0;
  for (const _BNODE* n = line->child; n != nullptr; n = n->next) {
    sum += n->box.right - n->box.left;
    ++nodes;
  }
  const double mean = nodes > 0 ? sum / nodes : 0;
  // 4. Apostrophes that are no apostrophes.
  auto nearestLetter = [](_BNODE* n, bool forward) {
    for (_BNODE* m = forward ? n->next : n->prev; m != nullptr; m = forward ? m->next : m->prev) {
      const uint16_t cls = m->blank != 0 ? (m->result.codes[0] == 0x20 ? 32 : 0) : TopClass(m);
      if (cls == 0) continue;  // a space node of the space insertion (class 0) is passed over
      const uint8_t c = CategoryOf(cls);
      if (c == 3 || c == 5) return m;
    }
    return static_cast<_BNODE*>(nullptr);
  };
  // A vertical bar is read where a bar-shaped I or l stands; it is as tall.
  auto ascenderLetter = [](const _BNODE* n) {
    return (n->layoutAttr & 0x0004) != 0 && (IsLetter(n) || (n->blank == 0 && n->result.count > 0 && TopCode(n) == '|'));
  };
  auto isApostrophe = [apostrophe](const _BNODE* n) {
    return n->blank == 0 && n->result.count > 0 && TopClass(n) == apostrophe;
  };
  for (_BNODE* n = line->child; n != nullptr;) {
    _BNODE* next = n->next;
    if (n->blank != 0 && n->prev == nullptr) {
      list.ReturnCharacter(n);
      n = next;
      continue;
    }
    if (!isApostrophe(n)) {
      n = next;
      continue;
    }
    _BNODE* p = n->prev;
    _BNODE* q = n->next;
    auto against = [&](const _BNODE* o, bool needTop) {
      if (o == nullptr) return false;
      if (o->blank == 0 && !ascenderLetter(o) && !isApostrophe(o) && n->box.top - o->box.top <= k) return true;
      // A space node of the space insertion carries class 0 too, without a count.
      if (needTop && o->result.codes[0] == 0) return false;
      // An apostrophe's top stands at the height of the capitals, which in
      // many faces lies a pixel or two below the ascenders (you'll, we'd):
      // below an ascender letter a quarter of the major height is allowed.
      return o->box.top - n->box.top > (ascenderLetter(o) ? std::max(k, h4) : k);
    };
    bool remove = (p == nullptr || p->blank != 0) && (q == nullptr || q->blank != 0);
    remove = remove || against(p, false) || against(q, true);
    if (!remove) {
      const _BNODE* i = nearestLetter(n, false);
      const _BNODE* j = nearestLetter(n, true);
      // Between two letters of its own word it is a contraction's, whose
      // gaps in a wide-spaced face beside thin bars ("I'll") pass the mean
      // width of such narrow characters; there they must pass two thirds of
      // the major height too.
      const bool inWord = i == p && j == q;
      const int32_t far = inWord ? std::max<int32_t>(static_cast<int32_t>(mean), 2 * h / 3) : static_cast<int32_t>(mean);
      remove = i != nullptr && j != nullptr && n->box.left - i->box.right > far && j->box.left - n->box.right > far;
    }
    if (remove) list.ReturnCharacter(n);
    n = next;
  }
  // 5. Spurious spaces.
  RemoveSpuriousSpacesEnglish(list, line, majorHeight);
}

namespace {

// Brings a class to the front of a node's candidates: the candidate when it
// is one, else in place of the last candidate with a score of 1.
void BringToFront(_RESULT& r, uint16_t cls) { BringClassToHead(&r, cls, false); }

bool HasCandidate(const _RESULT& r, uint16_t cls) {
  const int32_t count = std::min<int32_t>(r.count, kMaxCandidates);
  for (int32_t i = 0; i < count; ++i) {
    if (r.codes[i] == cls) return true;
  }
  return false;
}

// In a face whose one is a plain bar and whose zero is an oval as tall as a
// capital, a number with no digit the classifier was sure of reads as bars
// and rounds ("10100" as "lOlOO", "101" as "fOl"); the neighbour rules of the
// lexical pass never fire, as no neighbour is a digit. A word made only of
// bars (l, I, 1, |, f) and tall rounds (O, 0), each with its digit among its
// candidates, holding a round after a bar, takes the digit readings. A
// capital round followed by bars ("Ol") keeps the shape of a capitalised word,
// and small o ("lo", "loo") is no digit.
void ReadBarsAndRoundsAsDigits(_BNODE* line) {
  const uint16_t one = ClassOfCode('1'), zero = ClassOfCode('0');
  // The digit must be among the node's candidates: a line read without
  // digits has none.
  auto bar = [one](const _BNODE* n) {
    const uint16_t c = TopCode(n);
    return (c == 'l' || c == 'I' || c == '1' || c == '|' || c == 'f') && HasCandidate(n->result, one);
  };
  auto round = [zero](const _BNODE* n) {
    return (TopCode(n) == 'O' || TopCode(n) == '0') && HasCandidate(n->result, zero);
  };
  auto solid = [](const _BNODE* n) { return n->blank == 0 && n->result.count > 0; };
  // Punctuation before and after a word is no part of it; the bar is.
  auto outside = [](const _BNODE* n) { return CategoryOf(TopClass(n)) == 16 && TopCode(n) != '|'; };
  for (_BNODE* n = line->child; n != nullptr;) {
    if (!solid(n)) {
      n = n->next;
      continue;
    }
    _BNODE* first = n;
    _BNODE* last = n;
    while (last->next != nullptr && solid(last->next)) last = last->next;
    n = last->next;
    while (first != last && outside(first)) first = first->next;
    while (last != first && outside(last)) last = last->prev;
    bool digits = first != last, seenBar = false, roundAfterBar = false;
    for (_BNODE* c = first; digits; c = c->next) {
      if (round(c)) {
        roundAfterBar = roundAfterBar || seenBar;
      } else if (bar(c)) {
        seenBar = true;
      } else {
        digits = false;
      }
      if (c == last) break;
    }
    if (!digits || !roundAfterBar) continue;
    for (_BNODE* c = first;; c = c->next) {
      BringToFront(c->result, round(c) ? zero : one);
      if (c == last) break;
    }
  }
}

// The endings of contractions read in a face whose I and l are one bar.
// "'ll" after any word is two small l ("you'll", not "you'Il"); a bar
// before an apostrophe at a word's start is the pronoun when one of its own
// contractions follows ("I'll", "I'm", "I've", "I'd"). Only these endings
// count, so that an elided article ("l'amour") keeps its l.
void ReadContractionsOfI(_BNODE* line) {
  auto solid = [](const _BNODE* n) { return n != nullptr && n->blank == 0 && n->result.count > 0; };
  auto isBar = [](uint16_t c) { return c == 'l' || c == 'I' || c == '|' || c == '1'; };
  for (_BNODE* mark = line->child; mark != nullptr; mark = mark->next) {
    if (!solid(mark) || TopCode(mark) != '\'' || !solid(mark->prev)) continue;
    _BNODE* n = mark->prev;
    if (!IsLetter(n) && !isBar(TopCode(n))) continue;
    // The ending, folded, with its bars as l, up to a space or a symbol.
    std::string ending;
    _BNODE* after = mark->next;
    for (; solid(after) && ending.size() < 3; after = after->next) {
      const uint16_t c = TopCode(after);
      if (isBar(c)) {
        ending += 'l';
      } else if (IsLetter(after)) {
        ending += static_cast<char>(std::tolower(c));
      } else {
        break;
      }
    }
    if (solid(after) && IsLetter(after)) continue;
    // A word starts after a space, the line's start or an opening mark ("I'm).
    const _BNODE* p = n->prev;
    const bool start = p == nullptr || p->blank != 0 ||
                       (p->result.count > 0 && CategoryOf(TopClass(p)) == 16 && TopCode(p) != '\'' && !isBar(TopCode(p)));
    const bool pronoun = start && isBar(TopCode(n)) && (ending == "ll" || ending == "m" || ending == "ve" || ending == "d");
    if (!pronoun && ending != "ll") continue;
    if (pronoun) BringToFront(n->result, ClassOfCode('I'));
    for (_BNODE* c = mark->next; c != after; c = c->next) {
      if (isBar(TopCode(c))) BringToFront(c->result, ClassOfCode('l'));
    }
  }
}

}  // namespace

void CheckUpperOrLowerEnglish(_BNODE* line, _BLIST_GRR& /*list*/, bool slash) {
  if (line == nullptr) return;
  ReadBarsAndRoundsAsDigits(line);
  ReadContractionsOfI(line);
  char word[32];
  _BNODE* from = line->child;
  while (from != nullptr) {
    _BNODE* first = nullptr;
    _BNODE* after = nullptr;
    bool cutShort = false;
    GetWord_grr(from, first, after, word, slash, &cutShort);
    if (first == nullptr) break;
    from = after;
    const size_t length = std::strlen(word);
    if (length <= 3 || cutShort) continue;
    // The word as read, capitals included: one found with the very capitals
    // the dictionary gives it (McMahon, CinemaScope, LPNs) has no case to
    // correct. The search itself folds case, as for the folded word.
    char spelled[32];
    size_t at = 0;
    for (_BNODE* c = first; c != nullptr && at < length; c = c->next) spelled[at++] = static_cast<char>(TopCode(c));
    spelled[at] = 0;
    bool exact = false;
    if (WordSearchSpelling(spelled, &exact) != 1 || exact) continue;
    int32_t small = 0, capitals = 0;
    for (_BNODE* c = first->next; c != nullptr && c != after; c = c->next) {
      if (c->blank != 0 || c->result.count == 0) continue;
      const uint8_t cat = CategoryOf(TopClass(c));
      small += cat == 3 ? 1 : 0;
      capitals += cat == 5 ? 1 : 0;
    }
    if (small == capitals) continue;
    for (_BNODE* c = first; c != nullptr && c != after; c = c->next) {
      if (c->blank != 0 || c->result.count == 0) continue;
      const uint16_t top = TopClass(c);
      const uint8_t cat = CategoryOf(top);
      int32_t target = -1;
      if (capitals > small && cat == 3) target = top + 26;
      if (small > capitals && cat == 5 && c != first) target = top - 26;
      if (target < 0) continue;
      BringToFront(c->result, static_cast<uint16_t>(target));
    }
  }
}

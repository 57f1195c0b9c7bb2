// Corrections of Latin lines: stop words glued to a neighbour, letter case and
// the digits 1 and 0 inside words, the French "à", and candidate swapping.

#include "ocr/fieldsense/code_forms.h"
#include "ocr/fieldsense/understand.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace fieldsense {

namespace {

// Stop words, searched in this order; bytes above 127 are CP1252.
constexpr std::array<std::string_view, 24> kItalianStopWords{
    "il", "di", "da", "con", "in", "tra", "fra", "su", "per", "io", "tu", "noi",
    "voi", "lei", "lui", "loro", "a", "e", "\xE8", "una", "che", "non", "un", "dal"};
constexpr std::array<std::string_view, 29> kFrenchStopWords{
    "\xE0", "avant", "avec", "chez", "dans", "de", "la", "un", "des", "en", "par", "pour", "sans", "sous", "sur",
    "vers", "vu", "d\xE8s", "et", "ne", "ni", "ou", "mais", "que", "car", "donc", "or", "soit", "si"};
constexpr std::array<std::string_view, 32> kSpanishStopWords{
    "que", "y", "o", "a", "como", "si", "pero", "donde", "sino", "ante", "con", "bajo", "de", "en", "por", "sin",
    "para", "tras", "yo", "t\xFA", "\xE9l", "la", "te", "nos", "le", "os", "una", "un", "unas", "los", "el", "las"};
// "über" is written as two literals because b and e are hex digits: in one piece, "\xFCber" would
// be read as a single, longer escape.
constexpr std::array<std::string_view, 30> kGermanStopWords{
    "wenn", "weil", "bis", "als", "da", "seit", "damit", "ob", "da\xDF", "und", "oder", "denn", "aber", "dass", "durch",
    "gegen", "ohne", "um", "an", "auf", "in", "vor", "ein", "am", "von", "dazu", "f\xFCr", "\xFC" "ber", "zu", "das"};

constexpr std::string_view kWordSeparators = " ,.:;?";
constexpr int kTextBytes = 256;
constexpr uint8_t kAGrave = 224;

bool IsSeparator(uint8_t c) { return kWordSeparators.find(static_cast<char>(c)) != std::string_view::npos; }
// Takes every byte from 0xC0 up as a letter, so the accented CP1252 letters pass without a table.
bool IsTextLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0xC0; }

// An empty span for other character sets makes Adjust_Conjunction return before it searches. The
// spans stay valid because they point into the constant tables above.
std::span<const std::string_view> StopWords(uint16_t high) {
  switch (high) {
    case kSetItalian: return kItalianStopWords;
    case kSetFrench: return kFrenchStopWords;
    case kSetSpanish: return kSpanishStopWords;
    case kSetGerman: return kGermanStopWords;
    default: return {};
  }
}

// Letters whose case shows in their shape, and the ambiguous upper/lower pairs.
constexpr std::string_view Decided_Character = "ABDEFGKMNQRTabdefghkmnqrt";
// Each pair stands as upper then lower, so an even index is upper case and an odd one lower.
// Decided_Upper_Lower picks the case by setting or clearing the lowest bit of the index: 'o' at 11
// becomes 'O' at 10. A new pair must keep this order.
constexpr std::string_view UnDecided_Character = "CcHhIiJjLlOoPpSsUuVvWwXxYyZz";
// Shape classes of the letters by case, indexed from 'A' or 'a'.
constexpr std::array<uint8_t, 26> AttrUpperEngEH{8, 8, 0, 8, 8, 8, 8, 8, 0, 8, 8, 0, 8,
                                                 8, 0, 8, 32, 8, 0, 8, 0, 0, 0, 0, 8, 0};
// Evaluate_Upper_Lower tests these two tables just for zero, which marks letters whose two cases
// differ mainly in size. The zero entries must be for the same letters in both tables, or a letter
// could be changed to one case and never back.
constexpr std::array<uint8_t, 26> AttrLowerEngEH{2, 8, 0, 8, 2, 8, 16, 8, 0, 32, 8, 0, 2,
                                                 2, 0, 8, 8, 2, 0, 4, 0, 0, 0, 0, 8, 0};
// Twelve lower-case letters, then the same twelve in upper case. S2B and B2S cut the string at
// index 12, so a change here has to touch both halves and that number.
constexpr std::string_view kLookAlikeCases = "cijkopsuvwxzCIJKOPSUVWXZ";

}  // namespace

// Takes the low byte of each first candidate, with ASCII capitals lowered to match the stop word
// tables. At most 255 nodes are read, so the last byte stays zero and the text is always
// terminated. One byte per node keeps text index and node position equal.
void CLumentaUdStd::Get_Chars_PerLine(_BNODE* line, uint8_t text[256]) {
  std::memset(text, 0, kTextBytes);
  int i = 0;
  for (_BNODE* c = line ? line->child : nullptr; c && i < kTextBytes - 1; c = c->next, ++i) {
    uint8_t b = static_cast<uint8_t>(c->wCandCode[0] & 0xFF);
    if (b >= 'A' && b <= 'Z') b = static_cast<uint8_t>(b + 32);
    text[i] = b;
  }
}

// Compares the gap beside the node with the mean of up to count - 1 gaps further on, to the right
// in mode 100 and to the left in mode 101. With a gap of 18 and following gaps of 2, 3 and 4, the
// mean is 3 and 18 / 3 = 6 just reaches the limit. A count of 1 or less leaves no gap to compare
// with, so the answer is no.
bool CLumentaUdStd::Is_Need_Split(_BNODE* node, int count, int mode) {
  if (!node || count <= 1) return false;
  double gap = 0, sum = 0;
  int counted = 0;
  if (mode == 100) {
    if (!node->next) return false;
    gap = node->next->rect.left - node->rect.right;
    _BNODE* a = node->next;
    for (int i = 0; i < count - 1 && a && a->next; ++i, a = a->next) {
      // Touching or overlapping neighbours are left out, so they don't pull the mean down.
      if (a->rect.right < a->next->rect.left) {
        sum += a->next->rect.left - a->rect.right;
        ++counted;
      }
    }
    // If no gap was counted, 1 stands in for the mean; this avoids dividing by zero and lets a gap
    // of 6 pixels split.
    const double average = sum == 0 ? 1 : sum / counted;
    return gap / average >= 6;
  }
  if (mode == 101) {
    if (!node->prev) return false;
    gap = node->rect.left - node->prev->rect.right;
    _BNODE* a = node->prev;
    for (int i = 0; i < count - 1 && a && a->prev; ++i, a = a->prev) {
      if (a->prev->rect.right < a->rect.left) {
        sum += a->rect.left - a->prev->rect.right;
        ++counted;
      }
    }
    double average = counted ? sum / counted : 0;
    if (average <= 0) average = 1;
    return gap / average >= 6;
  }
  return false;
}

// Works on the first line of the first group. A stop word is split from the text after it when a
// space stands before it, and from the text before it when a space follows it. A text match alone
// is not enough: Is_Need_Split must also find an unusually wide gap at the seam.
void CLumentaUdStd::Adjust_Conjunction(_BLIST& list) {
  _BNODE* group = list.GetHead();
  _BNODE* line = group ? group->child : nullptr;
  if (!line) return;
  uint8_t text[kTextBytes];
  Get_Chars_PerLine(line, text);
  const auto words = StopWords(m_wSetHigh);
  if (words.empty()) return;
  // The nodes as the text indexes them, so that spaces put in on the way
  // leave the later matches on their own characters.
  std::array<_BNODE*, kTextBytes> nodes{};
  int length = 0;
  // The limit of 255 is the same as in Get_Chars_PerLine, so nodes[i] is the node that gave
  // text[i].
  for (_BNODE* c = line->child; c && length < kTextBytes - 1; c = c->next) nodes[length++] = c;
  const int textLength = static_cast<int>(std::strlen(reinterpret_cast<const char*>(text)));
  const std::string_view all(reinterpret_cast<const char*>(text), textLength);
  for (std::string_view w : words) {
    const int len = static_cast<int>(w.size());
    // The search resumes one byte after the last match, so overlapping matches are looked at too.
    for (size_t found = all.find(w); found != std::string_view::npos; found = all.find(w, found + 1)) {
      const int s = static_cast<int>(found);
      const int e = s + len - 1;
      // The value -1 means that the match opens the line; it fails both the test for a space and
      // the test for a letter before the match.
      const int before = s > 0 ? text[s - 1] : -1;
      const uint8_t after = text[e + 1];  // 0 past the end of the text
      // In "vado diroma", "di" covers 5 to 6, with a space before and 'r' after. The run "diroma"
      // has 6 characters, less 2 gives 4, so the gap between 'i' and 'r' is held against the three
      // gaps inside "roma".
      if (e > 3 && before == ' ' && IsTextLetter(after)) {
        int run = 0;
        for (int i = e - 1; i < textLength && !IsSeparator(text[i]); ++i) ++run;
        _BNODE* p = nodes[e];
        if (p && Is_Need_Split(p, run - len, 100)) {
          _MYRECT box = p->rect;
          NewSpace(list, line, p, p->next, box, false);
        }
        continue;
      }
      // In a text of three or more characters, at least three must follow the match for it to be
      // split from what stands before it.
      const bool longEnough = textLength < 3 || e < textLength - 3;
      if (longEnough && after == ' ' && before >= 0 && IsTextLetter(static_cast<uint8_t>(before))) {
        int run = 0;
        // Counts back from the end of the match, so run - len is the number of characters glued in
        // front. In "casadi roma" that is 6 - 2 = 4, and the gap before 'd' is held against those
        // inside "casa".
        for (int i = e; i >= 0 && !IsSeparator(text[i]); --i) ++run;
        _BNODE* p = nodes[s];
        if (p && Is_Need_Split(p, run - len, 101)) {
          _MYRECT box = p->rect;
          NewSpace(list, line, p->prev, p, box, false);
        }
      }
    }
  }
}

// Changes a character from its two neighbours, so the first and last of a line are left alone. The
// walk writes in place from left to right: the left neighbour has already been corrected, the
// right one has not.
void CLumentaUdStd::UpperLowCase_Modify(_BLIST& list) {
  for (_BNODE* g = list.GetHead(); g; g = g->next)
    for (_BNODE* line = g->child; line; line = line->next)
      for (_BNODE* c = line->child; c; c = c->next) {
        if (!c->prev || !c->next) continue;
        const uint16_t p = CodeOf(c->prev), n = CodeOf(c->next);
        uint16_t& code = c->wCandCode[0];
        // Only a lower-case letter on the right lowers a capital: in "hOUse" the U changes, but
        // the O stays because U was still a capital when O was visited.
        if (IsAsciiLetter(p) && IsAsciiLower(n) && IsAsciiUpper(code)) code = static_cast<uint16_t>(code + 32);
        if (IsAsciiLetter(p) && IsAsciiLetter(n)) {
          if (code == '1') code = 'l';
          else if (code == '0') code = IsAsciiUpper(p) && IsAsciiUpper(n) ? 'O' : 'o';
        }
      }
}

// Sets off an "à" that is joined to a neighbour. The range 65 to 122 leaves out code 32, so an "à"
// that already has spaces around it gets no second one.
void CLumentaUdStd::Adjust_Special_Char(_BLIST& list) {
  auto latin = [](const _BNODE* n) { return n && n->wCandCode[0] >= 65 && n->wCandCode[0] <= 122; };
  for (_BNODE* g = list.GetHead(); g; g = g->next)
    for (_BNODE* line = g->child; line; line = line->next)
      for (_BNODE* c = line->child; c; c = c->next) {
        if (c->wCandCode[0] != kAGrave) continue;
        // The following side goes first, and the preceding side is tried just when that one has no
        // Latin neighbour, so one visit adds at most one space.
        if (latin(c->next)) NewSpace(list, line, c, c->next, c->rect, false);
        else if (latin(c->prev)) NewSpace(list, line, c->prev, c, c->rect, false);
      }
}

// Brings a code to the given candidate position. A code already in the list is swapped there with
// its own score; otherwise the list moves down one place and a full list loses its last entry. The
// node must not be null, while a position out of range changes nothing.
void CLumentaUdStd::InsteadChar(_BNODE* node, uint16_t code, int position) {
  constexpr int kMax = pixeltools::kMaxCandidates;
  if (position < 0 || position >= kMax) return;
  const int count = std::min<int>(node->wCandNum, kMax);
  for (int i = 0; i < count; ++i)
    if (node->wCandCode[i] == code) {
      swapCand(node, i, position);
      return;
    }
  // Copying starts at the end, so no entry is overwritten before it has moved.
  for (int i = kMax - 1; i > position; --i) {
    node->wCandCode[i] = node->wCandCode[i - 1];
    node->wCandScore[i] = node->wCandScore[i - 1];
  }
  // The score here is not written, so the new code takes over that of the candidate it pushes
  // down.
  node->wCandCode[position] = code;
  node->wCandNum = static_cast<uint16_t>(std::min(count + 1, kMax));
}

void CLumentaUdStd::swapCand(_BNODE* node, int i, int j) {
  std::swap(node->wCandCode[i], node->wCandCode[j]);
  std::swap(node->wCandScore[i], node->wCandScore[j]);
}

// Letters whose shape shows their case pass that case on to ambiguous letters in the same unbroken
// run. In "cOde" the 'd' is a lower-case anchor and turns 'O' into 'o'.
void CLumentaUdStd::Decided_Upper_Lower(_BLIST&, _BNODE* line) {
  if (!line) return;
  std::array<bool, kTextBytes> marked{};
  std::array<_BNODE*, kTextBytes> nodes{};
  int n = 0;
  for (_BNODE* c = line->child; c && n < kTextBytes; c = c->next, ++n) {
    nodes[n] = c;
    // The low byte of a double-byte code can look like a letter, so the full code must be below
    // 256 too. Unmarked nodes end the run, which keeps the case of one word from spreading to the
    // next.
    marked[n] = c->dwMark2 != 1 && Is_NEU_Letter(static_cast<uint8_t>(c->wCandCode[0] & 0xFF)) &&
                c->wCandCode[0] < 256;
  }
  std::array<bool, kTextBytes> handled{};
  for (int i = 0; i < n; ++i) {
    const uint16_t anchor = CodeOf(nodes[i]);
    if (!marked[i] || Decided_Character.find(static_cast<char>(anchor)) == std::string_view::npos) continue;
    const bool lower = IsAsciiLower(anchor);
    auto settle = [&](int j) {
      // The first anchor from the left to reach an ambiguous letter decides it; later anchors skip
      // it.
      if (handled[j]) return;
      const size_t at = UnDecided_Character.find(static_cast<char>(CodeOf(nodes[j])));
      if (at == std::string_view::npos) return;
      handled[j] = true;
      const uint16_t wanted = static_cast<uint8_t>(UnDecided_Character[lower ? (at | 1) : (at & ~size_t{1})]);
      PutCandidateCodes(nodes[j], 0xFFFF, std::span<const uint16_t>(&wanted, 1));
    };
    for (int j = i - 1; j >= 0 && marked[j]; --j) settle(j);
    for (int j = i + 1; j < n && marked[j]; ++j) settle(j);
  }
}

void CLumentaUdStd::Evaluate_Upper_Lower(_BNODE* line) {
  if (!line || m_nRefHeight <= 0) return;
  for (_BNODE* c = line->child; c; c = c->next) {
    const uint16_t code = CodeOf(c);
    if (!IsAsciiLetter(code)) continue;
    const int index = IsAsciiUpper(code) ? code - 'A' : code - 'a';
    const int shape = IsAsciiUpper(code) ? AttrUpperEngEH[index] : AttrLowerEngEH[index];
    // A letter of a tall shape class at the reference height keeps its case;
    // a short one below two thirds of it reads as lower case.
    uint16_t wanted = code;
    // With a reference height of 30, an 'O' 19 high gives 57 < 60 and becomes 'o', while one 20
    // high stays a capital. 'L' and 'l' have class 0 too, but B2S and S2B return them unchanged.
    if (shape == 0 && 3 * Height(c) < 2 * m_nRefHeight) wanted = B2S(static_cast<uint8_t>(code));
    else if (shape == 0) wanted = S2B(static_cast<uint8_t>(code));
    if ((code == 'P' || code == 'p' || code == 'Y' || code == 'y')) {
      for (_BNODE* n : {c->prev, c->next})
        if (n && 5 * (n->rect.bottom - c->rect.bottom) > Height(c)) wanted = static_cast<uint16_t>(code | 0x20);
    }
    PutCandidateCodes(c, 0xC0, std::span<const uint16_t>(&wanted, 1));
  }
}

// Gives the share of nodes with a printable ASCII first candidate, spaces included. An empty or
// null line gives 0 instead of a division by zero.
double CLumentaUdStd::CountEngRate(_BNODE* line) {
  int all = 0, ascii = 0;
  for (_BNODE* c = line ? line->child : nullptr; c; c = c->next) {
    ++all;
    if (c->wCandCode[0] >= 0x20 && c->wCandCode[0] <= 0x7E) ++ascii;
  }
  return all ? static_cast<double>(ascii) / all : 0;
}

bool CLumentaUdStd::Is_NEU_Letter(uint8_t c) { return IsTextLetter(c); }

bool CLumentaUdStd::SingleChar(_BNODE* node, int, uint16_t width) {
  if (!node || !node->next) return false;
  const uint16_t a = CodeOf(node), b = CodeOf(node->next);
  if (a != 'a' && a != 'A' && b != 'a' && b != 'A') return false;
  const int gap = node->next->rect.left - node->rect.right;
  // Asks for a gap of at least one and a half widths in whole numbers: for width 20, a gap of 30
  // passes and 29 does not.
  return gap * 10 >= 15 * width;
}

// IsThinLetter in the spacing code relies on class 2 for narrow strokes. 'l' and 'I' have their
// own labels, so they do not fall into class 0 with the other letters.
int CLumentaUdStd::GetLetterType(uint16_t code) {
  switch (code) {
    case 'l': case 'I': case '1': case '|': case '(': case ')': case '[': case ']': return 2;
    case 'o': case 'O': return 1;
    default: return IsAsciiLetter(code) ? 0 : 1;
  }
}

bool CLumentaUdStd::isEng(uint16_t code) { return IsAsciiLetter(code); }
bool CLumentaUdStd::isNum(uint16_t code) { return IsAsciiDigit(code); }
// Covers whatever up to 255 is not an ASCII digit or letter, so accented CP1252 letters count as
// symbols here although IsTextLetter takes them as letters.
bool CLumentaUdStd::isSymbol(uint16_t code) {
  return code <= 47 || (code >= 58 && code <= 64) || (code >= 91 && code <= 96) || (code >= 123 && code <= 255);
}

bool CLumentaUdStd::isCircle(uint16_t code) const {
  if (code == 'o' || code == 'O' || code == '0') return true;
  switch (m_wSetHigh) {
    case kSetBig5: case kSetGB: case kSetKorean: case kSetJapanese:
      return code == SetCode(kFullStop.gb, kFullStop.big5, kFullStop.jap, kFullStop.ksc) ||
             code == SetCode(kCircle.gb, kCircle.big5, kCircle.jap, kCircle.ksc);
    default: return false;
  }
}

bool CLumentaUdStd::isChiNum(uint16_t code) const {
  if (code == '0' || code == 'o' || code == 'O') return true;
  const std::array<uint16_t, 11>* set = nullptr;
  switch (m_wSetHigh) {
    case kSetBig5: set = &TradNumSet; break;
    case kSetGB: set = &SimNumSet; break;
    case kSetJapanese: set = &JapNumSet; break;
    case kSetKorean: set = &KscNumSet; break;
    default: return false;
  }
  // Table entries go through InMemory before the comparison, as node codes are held in that form.
  // The set cannot be null here, since the default case has returned.
  return std::any_of(set->begin(), set->end(), [code](uint16_t n) { return InMemory(n) == code; });
}

uint8_t CLumentaUdStd::S2B(uint8_t c) {
  return kLookAlikeCases.substr(0, 12).find(static_cast<char>(c)) != std::string_view::npos
             ? static_cast<uint8_t>(c - 32)
             : c;
}

uint8_t CLumentaUdStd::B2S(uint8_t c) {
  return kLookAlikeCases.substr(12).find(static_cast<char>(c)) != std::string_view::npos
             ? static_cast<uint8_t>(c + 32)
             : c;
}

}  // namespace fieldsense

// Spell check of a recognised line against the line dictionary: every word
// that is not a dictionary word is matched against the forms it takes under
// the usual recognition confusions (one letter for another, two for one, one
// for two, ...); the best form found rewrites the word's nodes, merging or
// splitting nodes where the number of characters changes.
#include "ocr/alpharec/postprocess.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Listed as { correct, recognised }.
const SConfusion kConfuse1_1[] = {
    {"A", "R", 0},  {"F", "E", 0},  {"G", "a", 0},  {"H", "M", 0},  {"I", "l", 0},  {"a", "o", 0},
    {"b", "h", 0},  {"c", "o", 0},  {"e", "c", 0},  {"f", "E", 0},  {"f", "l", 0},  {"f", "t", 0},
    {"g", "y", 0},  {"g", "9", 0},  {"i", "J", 0},  {"i", "j", 0},  {"i", "l", 0},  {"j", "i", 0},
    {"l", "I", 0},  {"l", "J", 0},  {"l", "i", 0},  {"l", "j", 0},  {"l", "1", 0},  {"n", "o", 0},
    {"o", "n", 0},  {"o", "u", 0},  {"o", "v", 0},  {"r", "l", 0},  {"s", "5", 0},  {"t", "f", 0},
    {"t", "r", 0},  {"u", "v", 0},  {"u", "o", 0},  {"v", "y", 0},  {"y", "v", 0},  {"\xDF", "\xE9", 0},
    {"\xE5", "\xE8", 0}, {"\xE7", "\xF0", 0}, {"\xF3", "\xEF", 0}, {"\xF5", "\xED", 0}, {"", "", 0},
};
// The two characters on the right were read for the one letter on the left. "rn" read for "m"
// gives a fix of kind 12, which later merges two nodes into one. The last entry, with its empty
// correct string, ends every scan and has to stay last.
const SConfusion kET1_2[] = {
    {"N", "IV", 0}, {"N", "lv", 0}, {"d", "ci", 0}, {"d", "cl", 0}, {"h", "ll", 0}, {"h", "lr", 0},
    {"m", "in", 0}, {"m", "ln", 0}, {"m", "nz", 0}, {"m", "rn", 0}, {"n", "ii", 0}, {"n", "ri", 0},
    {"n", "lt", 0}, {"v", "\\/", 0}, {"w", "vv", 0}, {"", "", 0},
};
const SConfusion kET1_3[] = {{"m", "iii", 0}, {"", "", 0}};
// Order matters here: the search tries the entries of one position from the top and stops at the
// first dictionary word. A read "m" is tried as "in", then "ln", "ni", "nn", "re", "rn", "ro" and
// "ru".
const SConfusion kET2_1[] = {
    {"AA", "M", 0}, {"LU", "W", 0}, {"LU", "w", 0}, {"TT", "n", 0}, {"cl", "d", 0}, {"ct", "a", 0},
    {"ct", "d", 0}, {"CT", "n", 0}, {"fi", "A", 0}, {"fi", "h", 0}, {"fl", "A", 0}, {"fl", "H", 0},
    {"fr", "h", 0}, {"ft", "h", 0}, {"ft", "A", 0}, {"in", "m", 0}, {"ir", "u", 0}, {"le", "k", 0},
    {"li", "U", 0}, {"il", "U", 0}, {"lj", "U", 0}, {"ll", "U", 0}, {"ln", "m", 0}, {"ni", "m", 0},
    {"nn", "m", 0}, {"re", "m", 0}, {"ri", "n", 0}, {"rn", "m", 0}, {"ro", "m", 0}, {"rt", "n", 0},
    {"ru", "m", 0}, {"ti", "U", 0}, {"tl", "d", 0}, {"tt", "u", 0}, {"\xED\xF4", "\xF0", 0}, {"", "", 0},
};
const SConfusion kET2_2[] = {
    {"Li", "Ij", 0}, {"on", "(m", 0}, {"on", "cm", 0}, {"on", "rm", 0}, {"fu", "hl", 0}, {"fu", "ht", 0},
    {"fu", "hJ", 0}, {"kl", "ld", 0}, {"kt", "ld", 0}, {"rm", "nn", 0}, {"ur", "lu", 0}, {"\xF4\xDE", "\xF0j", 0},
    {"", "", 0},
};
const SConfusion kET2_3[] = {{"ww", "vwv", 0}, {"", "", 0}};
// Holds the terminator alone, so the three-for-one step of the string distance never applies with
// these tables.
const SConfusion kET3_1[] = {{"", "", 0}};

constexpr int32_t kMaxWord = 30;
constexpr int32_t kWordBuffer = 255;

// Reads at most max bytes, so a result equal to max means "max or longer". Callers that must tell
// a word of 30 letters from a longer one pass 31.
int32_t Len(const char* s, int32_t max) {
  int32_t n = 0;
  while (n < max && s[n] != 0) ++n;
  return n;
}

// The line dictionary of the build, as the confusion search asks it.
int32_t SearchLineDictionary(const void* /*context*/, const char* word) { return WordSearch_grr(word, 0xFFFF); }
// A false answer makes the search drop the form without looking it up, so it may be given only
// when the lookup could not succeed.
bool LineDictionaryMayHold(const void* /*context*/, int32_t length, uint8_t first, uint8_t second) {
  return WordMayBeInDictionary(length, first, second);
}
// The context stays null because both functions ask the line dictionary directly and ignore that
// argument.
constexpr SSpellDictionary kLineDictionary{nullptr, SearchLineDictionary, LineDictionaryMayHold};

bool Found(const char* form) { return WordSearch_grr(form, 0xFFFF) == 1; }

}  // namespace

// The tables are followed by the two search limits: up to 30 confusable positions and up to 3
// substitutions. The object is built on the first call and lives as long as the program, so the
// reference can be kept.
const SLaterStepParams& DefaultLaterStepParams() {
  static const SLaterStepParams kParams{
      21, true, true, " ,.:;?-", {kConfuse1_1, kET1_2, kET1_3, kET2_1, kET2_2, kET2_3, kET3_1, 30, 3}};
  return kParams;
}

// A build that sets no parameters of its own gets the defaults, so callers never have to test for
// null.
const SLaterStepParams& LaterStepParams() {
  const SLaterStepParams* p = AlphaBuild().laterSteps;
  return p != nullptr ? *p : DefaultLaterStepParams();
}

// Binds the general search to the line dictionary and to the confusion tables of the current
// build.
int32_t GetApproximateStrE(const char* word, StrCandType* candidates, int32_t& count, int32_t mask, int32_t base,
                           const FixStruct* fixes, int16_t fixCount) {
  return GetApproximateStrE(word, candidates, count, mask, base, fixes, fixCount, kLineDictionary,
                            LaterStepParams().confusions);
}

int32_t CalStrDist(const char* recognised, const char* reference) {
  return CalStrDist(recognised, reference, LaterStepParams().confusions);
}

// Returns 0 when the word is already in the dictionary, 1 when a repair at distance 0 was found, 2
// when there are only substitution candidates and -1 when there is nothing to offer. For 0, 1 and
// 2 the best candidate is candidates[0].
int32_t StrMatch(const char* word, StrCandType* candidates, int32_t& count) {
  count = 0;
  if (word == nullptr || !HaveDictionary()) return -1;
  const int32_t L = Len(word, kMaxWord + 1);
  if (L > kMaxWord) return -1;
  if (Found(word)) {
    InsertCand(candidates, count, word, 0, nullptr, 0);
    return 0;
  }
  // With base 0, a form found by one confusion of several characters enters at distance 0, and
  // forms with one, two or three substitutions enter at 3, 6 or 9. The next test relies on that
  // gap.
  GetApproximateStrE(word, candidates, count, static_cast<int32_t>(0xFFFFu << 16), 0, nullptr, 0);
  if (count == 1 && candidates[0].distance == 0) return 1;
  // The special case enters at distance 0 and so lands ahead of the substitution candidates
  // already listed, which cost at least 3. "NS" thus becomes "A/S" even if a substitution gave
  // another word.
  if (LaterStepParams().specialCases && SpecailCaseSearch(word, candidates, count) != 0) return 1;
  return count > 0 ? 2 : -1;
}

namespace {

// The columns and rows of box `to` out of an image of box `from`; paper
// where `to` reaches outside `from`.
uint8_t* Crop(const uint8_t* image, const MYRECT& from, const MYRECT& to) {
  // Box sides are inclusive and rows count upwards from bottom, the smaller coordinate. With
  // from.left at 10 and to.left at 20, column 0 of the result is column 10 of the source.
  const int32_t w = BoxWidth(to), h = BoxHeight(to), fw = BoxWidth(from);
  auto* out = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * static_cast<size_t>(h)));
  if (out == nullptr) return nullptr;
  // Paper is laid down first, because the loops below write only the pixels that both boxes share.
  std::memset(out, 255, static_cast<size_t>(w) * static_cast<size_t>(h));
  if (image == nullptr) return out;
  for (int32_t y = 0; y < h; ++y) {
    const int32_t fy = to.bottom + y - from.bottom;
    if (fy < 0 || fy >= BoxHeight(from)) continue;
    for (int32_t x = 0; x < w; ++x) {
      const int32_t fx = to.left + x - from.left;
      if (fx >= 0 && fx < fw) out[static_cast<size_t>(y) * w + x] = image[static_cast<size_t>(fy) * fw + fx];
    }
  }
  return out;
}

// The union image of a run of nodes.
uint8_t* JoinRun(_BNODE* const* nodes, int32_t n, MYRECT& box) {
  // The join starts from a copy of the first node's image, so each intermediate image can be freed
  // without touching the nodes. The caller frees the result, which is null when an allocation
  // failed.
  box = nodes[0]->box;
  uint8_t* image = Crop(nodes[0]->image, nodes[0]->box, nodes[0]->box);
  for (int32_t k = 1; k < n && image != nullptr; ++k) {
    MYRECT out{};
    uint8_t* joined = MergeTwoImg_grr(out, box, nodes[k]->box, image, nodes[k]->image);
    std::free(image);
    image = joined;
    box = out;
  }
  return image;
}

// With codes set, the byte is stored as it is; otherwise it is turned into a class index first. A
// class outside the build's range leaves the node unchanged.
void SetTop(_BNODE* node, char c, bool codes) {
  if (codes) {
    if (node->result.count == 0) node->result.count = 1;
    node->result.codes[0] = static_cast<uint8_t>(c);
    return;
  }
  const uint16_t cls = ClassOfCode(static_cast<uint8_t>(c));
  if (cls >= static_cast<uint32_t>(AlphaBuild().classCount)) return;
  if (node->result.count == 0) node->result.count = 1;
  node->result.codes[0] = cls;
}

// The node takes box `to` with its image cut out of a joined image.
void Reshape(_BNODE* node, const uint8_t* joined, const MYRECT& from, const MYRECT& to) {
  // The new image is cut before the old one is freed, because joined may be the node's own image,
  // as it is when a node is split. If the cut fails, the node keeps its old image and box
  // together.
  uint8_t* image = Crop(joined, from, to);
  if (image == nullptr) return;
  std::free(node->image);
  node->image = image;
  node->box = to;
  node->pixelCount = CountInk(image, BoxWidth(to), BoxHeight(to));
}

}  // namespace

// Two counters run along the nodes: w over the characters as read, c over the candidate's text.
// For "rnan" corrected to "man" the fix at position 0 has kind 12, so after it w is 2 and c is 1,
// and the rest pairs up again.
void ApplySpellCandidate(_BNODE* first, _BLIST_GRR& list, int32_t length, const StrCandType& candidate,
                         bool codes) {
  const int32_t textLength = Len(candidate.text, 31);
  _BNODE* node = first;
  int32_t w = 0, c = 0, f = 0;
  while (node != nullptr && w < length) {
    // One index is enough for the fixes because they are sorted by position. Nodes between fixes
    // are passed over unchanged, one character on each side.
    if (f >= candidate.fixCount || w != candidate.fixes[f].position) {
      ++w;
      ++c;
      node = node->next;
      continue;
    }
    const int16_t kind = candidate.fixes[f].kind;
    // Kind 21 gives consumed 1 and produced 2: one node becomes two.
    const int32_t consumed = kind % 10, produced = kind / 10;
    ++f;
    _BNODE* run[3] = {node, nullptr, nullptr};
    bool present = true;
    for (int32_t k = 1; k < consumed; ++k) {
      run[k] = run[k - 1]->next;
      // A blank node or the end of the line inside the run means the fix no longer matches the
      // nodes. Stopping at once also keeps the next turn from following a null pointer.
      present = present && run[k] != nullptr && run[k]->blank == 0;
      if (!present) break;
    }
    if (!present || c + produced > textLength || w + consumed > length) break;  // past the end: not applied
    MYRECT box{};
    switch (kind) {
      case 11:
        SetTop(node, candidate.text[c], codes);
        break;
      case 12:
      case 13: {
        uint8_t* joined = JoinRun(run, consumed, box);
        if (joined == nullptr) return;
        SetTop(node, candidate.text[c], codes);
        // The whole joined image is cut to its own box, which gives the node a copy of its own;
        // the join itself is freed right after.
        Reshape(node, joined, box, box);
        std::free(joined);
        // The surplus nodes go back to the list only now, when their images are already part of
        // the join.
        for (int32_t k = 1; k < consumed; ++k) list.ReturnCharacter(run[k]);
        break;
      }
      case 21: {
        const MYRECT old = node->box;
        // The node is split at its middle column, which both halves keep: a box from 10 to 21 is
        // cut at 15 into 10 to 15 and 15 to 21.
        const int16_t m = static_cast<int16_t>((old.left + old.right) / 2);
        MYRECT right = old;
        right.left = m;
        _BNODE* added = list.RequestCharacter(node->parent, node, node->next, right);
        // Leaving the switch here still advances w by 1 and c by 2 below, so later fixes take the
        // right letters.
        if (added == nullptr) break;  // no free node: the split is not made
        MYRECT left = old;
        left.right = m;
        added->image = Crop(node->image, old, right);
        added->pixelCount = CountInk(added->image, BoxWidth(right), BoxHeight(right));
        added->result.count = 1;
        added->result.codes[0] = codes ? static_cast<uint8_t>(candidate.text[c + 1])
                                       : ClassOfCode(static_cast<uint8_t>(candidate.text[c + 1]));
        added->result.scores[0] = node->result.scores[0];
        added->layoutAttr = node->layoutAttr;
        added->recognized = 1;
        // The old node is narrowed last, since the new node's half had to be cut from the full
        // image.
        Reshape(node, node->image, old, left);
        SetTop(node, candidate.text[c], codes);
        node = added;  // the walk goes on after the new node
        break;
      }
      // The number of characters stays the same, so only the letters change; boxes and images are
      // left alone.
      case 22:
        SetTop(run[0], candidate.text[c], codes);
        SetTop(run[1], candidate.text[c + 1], codes);
        node = run[1];
        break;
      case 23: {
        uint8_t* joined = JoinRun(run, 3, box);
        if (joined == nullptr) return;
        // Three nodes become two, cut halfway between the outer sides: 0 and 29 give 14. Each half
        // takes the vertical extent of two neighbouring nodes, so the middle node counts for both.
        const int16_t m = static_cast<int16_t>((run[0]->box.left + run[2]->box.right) / 2);
        MYRECT a{run[0]->box.left, std::max(run[0]->box.top, run[1]->box.top), m,
                 std::min(run[0]->box.bottom, run[1]->box.bottom)};
        MYRECT b{m, std::max(run[1]->box.top, run[2]->box.top), run[2]->box.right,
                 std::min(run[1]->box.bottom, run[2]->box.bottom)};
        Reshape(run[0], joined, box, a);
        Reshape(run[1], joined, box, b);
        std::free(joined);
        SetTop(run[0], candidate.text[c], codes);
        SetTop(run[1], candidate.text[c + 1], codes);
        list.ReturnCharacter(run[2]);
        node = run[1];
        break;
      }
      default:
        break;
    }
    w += consumed;
    c += produced;
    // Each case that used several nodes or added one has left node on the last of them, so this
    // step reaches the first character not yet handled.
    node = node->next;
  }
}

void SpellChk(_BNODE* line, _BLIST_GRR& list) {
  if (line == nullptr || !HaveDictionary()) return;
  const SLaterStepParams& params = LaterStepParams();
  // Without memory for the candidates the line is left as it was read.
  std::unique_ptr<StrCandType[]> candidates(new (std::nothrow) StrCandType[kMaxSpellCandidates]);
  if (!candidates) return;
  char word[kWordBuffer + 1];
  char converted[kWordBuffer + 1];
  int32_t length = 0;
  bool overflow = false;
  _BNODE* first = nullptr;
  auto check = [&]() {
    if (!overflow && length >= 2 && first != nullptr) {
      word[length] = 0;
      // The word is tried in two script readings. A result of -1 moves on to the second reading; a
      // dictionary word or a correction ends the loop.
      for (int32_t pass = 0; pass < 2; ++pass) {
        if (pass == 0) {
          StrEng2Gr(word, converted);
        } else {
          StrGr2Eng(word, converted);
        }
        int32_t count = 0;
        const int32_t m = StrMatch(converted, candidates.get(), count);
        // A word that is a dictionary word in either script is left alone:
        // correcting its other-script reading would turn a right word into
        // a wrong one.
        if (m == 0) break;
        if (m == 1 || m == 2) {
          // Only the first candidate is applied: the smallest distance and, among equals, the one
          // found first.
          ApplySpellCandidate(first, list, length, candidates[0]);
          break;
        }
      }
    }
    length = 0;
    overflow = false;
    first = nullptr;
  };
  _BNODE* node = line->child;
  while (node != nullptr) {
    // The successor is taken before check runs, because a correction may add nodes to the list or
    // return the current one to it.
    _BNODE* next = node->next;
    // A blank node or one without candidates counts as a space, which is among the default
    // separators and so ends the word.
    const uint16_t code = node->blank != 0 || node->result.count == 0 ? ' ' : TopCode(node);
    const char ch = static_cast<char>(code & 0xFF);
    const bool separator = ch == 0 || std::strchr(params.separators, ch) != nullptr;
    if (separator) {
      check();
    } else {
      if (length == 0) first = node;
      if (length < kWordBuffer) {
        word[length++] = ch;
      } else {
        overflow = true;  // a run this long is never a word: it is skipped
      }
      // The last word of a line has no separator after it and has to be checked here.
      if (next == nullptr) check();
    }
    node = next;
  }
}

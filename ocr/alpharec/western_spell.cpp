// The spell check of a coded line, word by word between the separators. The
// confusion search and the fixed special cases of the company forms are
// spell_search.cpp's, the rewriting of the nodes spell_check.cpp's.
#include "ocr/alpharec/postprocess.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr int32_t kWordRoom = 255;

char CodedChar(const _BNODE* node) {
  return node->blank != 0 || node->result.count == 0 ? ' ' : static_cast<char>(node->result.codes[0] & 0xFF);
}

// Whether the run from node to the next space is an e-mail or web address:
// it holds an @, or three w in a row.
bool AddressRun(const _BNODE* node) {
  int32_t ws = 0;
  for (; node != nullptr; node = node->next) {
    const char c = CodedChar(node);
    if (c == ' ') return false;
    if (c == '@') return true;
    ws = c == 'w' || c == 'W' ? ws + 1 : 0;
    if (ws == 3) return true;
  }
  return false;
}

}  // namespace

void SpellChkCodes(_BNODE* line, _BLIST_GRR& list) {
  if (line == nullptr || !HaveDictionary()) return;
  const char* separators = LaterStepParams().separators;
  char word[kWordRoom + 1];
  int32_t length = 0;
  bool overflow = false;
  int32_t separatorsSeen = 0;
  _BNODE* first = nullptr;
  const bool addressesAsRead = LaterStepParams().addressesAsRead;
  bool inAddress = false;
  char before = ' ';
  // Examines the held word; false when the candidates cannot be allocated,
  // which ends the pass.
  auto examine = [&]() {
    if (overflow || length <= 2 || first == nullptr || inAddress) return true;
    std::unique_ptr<StrCandType[]> candidates(new (std::nothrow) StrCandType[kMaxSpellCandidates]);
    if (!candidates) return false;
    word[length] = 0;
    int32_t count = 0;
    if (StrMatch(word, candidates.get(), count) > 0 && count > 0) {
      ApplySpellCandidate(first, list, length, candidates[0], true);
    }
    return true;
  };
  auto drop = [&]() {
    length = 0;
    overflow = false;
    first = nullptr;
  };
  for (_BNODE* node = line->child; node != nullptr;) {
    _BNODE* next = node->next;
    const char c = CodedChar(node);
    if (before == ' ' && c != ' ') inAddress = addressesAsRead && AddressRun(node);
    before = c;
    const bool separator = c != 0 && std::strchr(separators, c) != nullptr;
    if (!separator) {
      if (length == 0) first = node;
      if (length < kWordRoom) {
        word[length++] = c;
      } else {
        overflow = true;  // a run this long is no word
      }
      if (next == nullptr && !examine()) return;
    } else {
      ++separatorsSeen;
      if (c == '-' && next == nullptr) {
        // A word cut at the line's end: its rest is on the next line.
      } else if (separatorsSeen == 1 && length <= 3) {
        // The line's first word, when short, is often a number or a heading
        // mark rather than a word.
      } else if (!examine()) {
        return;
      }
      drop();
    }
    node = next;
  }
}

// The word pick near the pen tip, and the English word list that the
// pipeline loads and frees around every recognition.

#include "ocr/linetrans/word_pick.h"

#include "ocr/linetrans/linetrans.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace linetrans {

SEngDictionary* Dict = nullptr;

namespace {

constexpr int32_t kMaxWordLetters = 71;
constexpr uint16_t kHyphen = 0x2D;
constexpr uint16_t kSpace = 0x20;
// length(): 100 x the distance over the larger side, by tenths of the
// smaller side's share.
constexpr uint32_t kLengthTable[12] = {100, 101, 102, 104, 108, 112, 117, 122, 128, 135, 141, 141};

uint16_t Code(const _BNODE* node) {
  if (node->type == pixeltools::BLOCK_SPACE) return kSpace;
  return node->wCandNum > 0 ? node->wCandCode[0] : 0;
}

bool Letter(uint16_t code) {
  int32_t kind = 0;
  return IsAlphabet(code, kind);
}
bool Digit(uint16_t code) {
  int32_t kind = 0;
  return IsDigit(code, kind);
}
bool Symbol(uint16_t code) {
  int32_t kind = 0;
  return IsSymbolA(code, kind);
}

// A missing neighbour carries no letter.
bool LetterNode(const _BNODE* node) { return node != nullptr && Letter(Code(node)); }

// The word being gathered: its letters, box and nodes.
struct SOpenWord {
  char letters[kMaxWordLetters + 1] = {};
  int32_t count = 0;
  int32_t box[4] = {};
  std::vector<_BNODE*> nodes;

  void Clear() {
    count = 0;
    letters[0] = 0;
    std::fill(box, box + 4, 0);
    nodes.clear();
  }
  bool Empty() const { return nodes.empty(); }
  void Take(_BNODE* node, char letter, int32_t id) {
    if (letter != 0 && count < kMaxWordLetters) {
      letters[count++] = letter;
      letters[count] = 0;
    }
    Expand_Block(box, node);
    node->dwCustom = static_cast<uint32_t>(id);
    nodes.push_back(node);
  }
};

// The run over one block list.
class CRun {
 public:
  CRun(int32_t px, int32_t py, size_t capacity) : m_scorer(px, py) { m_records.reserve(capacity); }

  // False when no word list can be loaded.
  bool Close(SOpenWord& word) {
    if (Dict == nullptr) EngLoadDictionary(&Dict);
    if (Dict == nullptr) return false;
    const bool found = StringInDict(word.letters, Dict) != 0;
    _WORDBLOCK r{};
    r.left = word.box[0];
    r.top = word.box[1];
    r.right = word.box[2];
    r.bottom = word.box[3];
    std::memcpy(r.word, word.letters, sizeof r.word);
    r.id = m_id;
    m_scorer.Score(r, found);
    int32_t count = static_cast<int32_t>(m_records.size());
    m_records.emplace_back();
    Insert_by_Priority(r, count, m_records.data());
    ++m_id;
    word.Clear();
    return true;
  }

  int32_t NextId() const { return m_id; }

  // The rank of a word id: its first record's place in cost order, from 1;
  // one past the records for an id without a record.
  uint32_t Rank(uint32_t id) const {
    for (size_t i = 0; i < m_records.size(); ++i) {
      if (static_cast<uint32_t>(m_records[i].id) == id) return static_cast<uint32_t>(i + 1);
    }
    return static_cast<uint32_t>(m_records.size() + 1);
  }

 private:
  CWordScorer m_scorer;
  std::vector<_WORDBLOCK> m_records;
  int32_t m_id = 1;
};

}  // namespace

void CWordScorer::Score(_WORDBLOCK& r, bool found) {
  Decide_Distance(r, m_px, m_py);
  if (!m_haveNearest) {
    r.dictionary = found ? 1 : 0;
    r.cost = Decide_Cost(r);
    // The nearest-word record starts with the first word's cost.
    m_nearest = r;
    m_haveNearest = true;
    return;
  }
  if (found) {
    r.dictionary = 1;
  } else {
    const uint32_t d1 = length((r.left + r.right) / 2, (r.top + r.bottom) / 2, m_px, m_py);
    const uint32_t d2 = length(m_px, m_py, m_a, m_b);
    r.dictionary = d1 < d2 ? 0 : 1;
  }
  r.cost = Decide_Cost(r);
  if (m_nearest.cost > r.cost) {
    m_nearest = r;
    m_a = r.dx;
    m_b = r.dy;
  }
}

uint32_t length(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const uint32_t a = static_cast<uint32_t>(std::abs(x1 - x2)), b = static_cast<uint32_t>(std::abs(y1 - y2));
  const uint32_t big = std::max(a, b), small = std::min(a, b);
  if (big <= 2) return big;
  const uint32_t r = small * 100 / big;
  if (r <= 10) return big;
  const uint32_t q = r / 10, m = r % 10;
  const uint32_t f = q == 10 ? 141 : (kLengthTable[q] * (10 - m) + kLengthTable[q + 1] * m) / 10;
  return big * f / 100;
}

void Decide_Distance(_WORDBLOCK& r, int32_t px, int32_t py) {
  r.dx = px < r.left ? r.left - px : px > r.right ? px - r.right : -std::min(r.right - px, px - r.left);
  r.dy = py < r.bottom ? r.bottom - py : py > r.top ? py - r.top : -std::min(r.top - py, py - r.bottom);
}

float Decide_Cost(const _WORDBLOCK& r) {
  const int32_t n = static_cast<int32_t>(strnlen(r.word, sizeof r.word));
  const float d = std::sqrt(static_cast<float>(r.dx) * static_cast<float>(r.dx) +
                            static_cast<float>(r.dy) * static_cast<float>(r.dy));
  float cost = r.dx < 0 && r.dy < 0 ? d * 10 : d * 20;
  if (n > 0) {
    float lengthTerm = 10000.0f / static_cast<float>(n);
    if (n <= 3) lengthTerm *= static_cast<float>(7 - n);
    cost += lengthTerm;
  }
  if (r.dictionary != 0) cost = cost * 2 / 3;
  return cost;
}

void Insert_by_Priority(const _WORDBLOCK& record, int32_t& count, _WORDBLOCK* records) {
  int32_t at = 0;
  while (at < count && records[at].cost <= record.cost) ++at;
  for (int32_t i = count; i > at; --i) records[i] = records[i - 1];
  records[at] = record;
  ++count;
}

void Expand_Block(int32_t* box, const _BNODE* node) {
  const pixeltools::_MYRECT& n = node->rect;
  if (box[0] == 0 && box[1] == 0 && box[2] == 0 && box[3] == 0) {
    box[0] = n.left;
    box[1] = n.top;
    box[2] = n.right;
    box[3] = n.bottom;
    return;
  }
  if (const _BNODE* p = node->prev) {
    const int32_t gap = n.bottom > p->rect.top ? n.bottom - p->rect.top : n.top < p->rect.bottom ? p->rect.bottom - n.top : 0;
    if (2 * gap > p->rect.top - p->rect.bottom + 1) return;
  }
  box[0] = std::min<int32_t>(box[0], n.left);
  box[3] = std::min<int32_t>(box[3], n.bottom);
  box[1] = std::max<int32_t>(box[1], n.top);
  box[2] = std::max<int32_t>(box[2], n.right);
}

// The image tools export the bitmap class's members but not its type
// information, which the sanitizer's check of member access would look up.
__attribute__((no_sanitize("vptr"))) CLumentaTrans::CLumentaTrans(pixeltools::CHDBitmap* image) : m_image(image) {
  if (m_image == nullptr || m_image->pHeader == nullptr) return;
  pixeltools::BITMAPINFOHEADER header;
  std::memcpy(&header, m_image->pHeader, sizeof header);
  m_width = header.biWidth;
  m_height = std::abs(header.biHeight);
}

int32_t CLumentaTrans::Translation_4_Lum(_BLIST* list, uint8_t /*orientation*/) {
  if (list == nullptr || list->GetHead() == nullptr) return 1;
  CRun run(m_width / 2, m_height / 2, list->dwUsed);
  SOpenWord word;
  for (_BNODE* group = list->GetHead(); group != nullptr; group = group->next) {
    word.Clear();
    for (_BNODE* line = group->child; line != nullptr; line = line->next) {
      _BNODE* c = line->child;
      while (c != nullptr) {
        c->dwCustom = 0;
        c->dwMark2 = 0;
        const uint16_t code = Code(c);
        if (Letter(code)) {
          word.Take(c, static_cast<char>(code), run.NextId());
          c = c->next;
          continue;
        }
        const bool between = LetterNode(c->prev) && LetterNode(c->next);
        // A hyphen inside a word belongs to its box but not its spelling.
        if (code == kHyphen && between) {
          word.Take(c, 0, run.NextId());
          c = c->next;
          continue;
        }
        // A digit or symbol between letters that has a letter among its
        // candidates was that letter misread.
        if ((Symbol(code) || Digit(code)) && between) {
          int32_t k = 1;
          const int32_t count = std::min<int32_t>(c->wCandNum, pixeltools::kMaxCandidates);
          while (k < count && !Letter(c->wCandCode[k])) ++k;
          if (k < count) {
            std::swap(c->wCandCode[0], c->wCandCode[k]);
            std::swap(c->wCandAux[0], c->wCandAux[k]);
            std::swap(c->wCandScore[0], c->wCandScore[k]);
            word.Take(c, static_cast<char>(c->wCandCode[0]), run.NextId());
            c->dwMark2 = static_cast<uint32_t>(k);
            c = c->next;
            continue;
          }
        }
        if ((code == kSpace || Symbol(code) || Digit(code)) && !word.Empty()) {
          if (!run.Close(word)) return 0;
        }
        // A word not closed here (one followed by a line feed or a
        // character of another script) is dropped: its characters carry no
        // word.
        for (_BNODE* n : word.nodes) n->dwCustom = 0;
        word.Clear();
        while (c != nullptr && !Letter(Code(c))) {
          _BNODE* next = c->next;
          list->ReturnCharacter(c);
          c = next;
        }
      }
    }
    // The last word of the group is a word like any other.
    if (!word.Empty() && !run.Close(word)) return 0;
  }
  // Each character takes its word's rank.
  for (_BNODE* group = list->GetHead(); group != nullptr; group = group->next) {
    for (_BNODE* line = group->child; line != nullptr; line = line->next) {
      bool havePrevious = false;
      uint32_t previousId = 0, previousRank = 0;
      for (_BNODE* c = line->child; c != nullptr; c = c->next) {
        if (Code(c) == kSpace) continue;
        const uint32_t id = c->dwCustom;
        if (!havePrevious || id != previousId) {
          previousId = id;
          previousRank = run.Rank(id);
          havePrevious = true;
        }
        c->dwCustom = previousRank;
      }
    }
  }
  return 1;
}

}  // namespace linetrans

using namespace linetrans;

extern "C" int32_t IniDict() {
  if (Dict == nullptr) EngLoadDictionary(&Dict);
  return Dict != nullptr ? 1 : 0;
}

extern "C" int32_t FreeDict() {
  if (Dict != nullptr) EngFreeDictionary(&Dict);
  Dict = nullptr;
  return 1;
}

extern "C" __attribute__((no_sanitize("vptr"))) int32_t Translation_4_Lum(_BITMAPPTR* image, uint16_t, uint16_t, uint8_t*, pixeltools::_BLIST* blocks,
                                     uint8_t orientation) {
  pixeltools::CHDBitmap bitmap(image != nullptr ? *image : _BITMAPPTR{nullptr, nullptr, nullptr});
  const std::unique_ptr<CLumentaTrans> trans = std::make_unique<CLumentaTrans>(&bitmap);
  // The pick never fails the recognition, even without a word list.
  trans->Translation_4_Lum(blocks, orientation);
  return 1;
}

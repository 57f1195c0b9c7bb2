// Joining two neighbours that a rule suspects of being one broken character,
// and the repair of lines that hold a web or e-mail address: the strokes
// before "www" become slashes; inside the address commas become periods and
// misread narrow spaces go.
#include "ocr/alpharec/postprocess.h"

#include <algorithm>
#include <cstdlib>

void TakeJoinedResult(_BNODE* node, uint8_t* image, const MYRECT& box, const _RECOGRESULT& r, uint16_t layout,
                      uint8_t level) {
  std::free(node->image);
  node->image = image;
  node->box = box;
  node->blank = 0;
  node->result.count = std::min<uint16_t>(r.count, kMaxCandidates);
  for (int32_t i = 0; i < kMaxCandidates; ++i) {
    node->result.codes[i] = r.classes[i];
    node->result.scores[i] = i < r.count ? r.distances[i] : 0;
    node->result.second[i] = 0;
  }
  node->recogValue = r.flag;
  node->layoutAttr = layout;
  node->layoutLevel = layout != 0 ? level : 0;
  node->recognized = 1;
  node->pixelCount = CountInk(image, BoxWidth(box), BoxHeight(box));
}

uint16_t NodeLayoutCost(const _BNODE* node) {
  if (node == nullptr || node->blank != 0 || node->result.count == 0) return 0xFFFF;
  return GetCostLayoutFit_grr(node->result.codes, node->result.scores, node->result.count, node->layoutAttr);
}

void SteerTargets(_RECOGRESULT& r, const uint16_t* targets, int16_t targetCount) {
  auto isTarget = [&](uint16_t cls) {
    for (int32_t t = 0; t < targetCount; ++t) {
      if (targets[t] == cls) return true;
    }
    return false;
  };
  const int32_t n = std::min<int32_t>(r.count, kMaxCandidates);
  if (n == 0 || isTarget(r.classes[0])) return;
  int32_t hits = 0;
  for (int32_t i = 1; i < n && hits < targetCount; ++i) {
    if (!isTarget(r.classes[i])) continue;
    ++hits;
    const uint16_t cls = r.classes[i];
    const auto d = static_cast<uint16_t>(static_cast<uint32_t>(r.distances[i]) * 9 / 10);
    int32_t to = i;
    for (int32_t j = 0; j < i; ++j) {
      if (r.distances[j] > d) {
        to = j;
        break;
      }
    }
    for (int32_t k = i; k > to; --k) {
      r.classes[k] = r.classes[k - 1];
      r.distances[k] = r.distances[k - 1];
    }
    r.classes[to] = cls;
    r.distances[to] = d;
  }
}

bool ParticularMerge(_OCRENGINE* engine, _BLIST_GRR& list, _BNODE* left, _BNODE* right, uint16_t majorHeight,
                     uint16_t majorWidth, const uint16_t* targets, int16_t targetCount, bool close,
                     const uint16_t* valid, bool targetRequired) {
  if (engine == nullptr || left == nullptr || right == nullptr || left->next != right || left->image == nullptr ||
      right->image == nullptr) {
    return false;
  }
  MYRECT box{};
  uint8_t* joined = MergeTwoImg_grr(box, left->box, right->box, left->image, right->image);
  if (joined == nullptr) return false;
  _RECOGRESULT r{};
  if (OCR_Char2_grr(engine, joined, box, r, majorWidth, majorHeight, valid, 3) == 0 || r.count == 0) {
    std::free(joined);
    return false;
  }
  const uint16_t layout = DetermineLayoutAttr_grr(box, left->prev, right->next, engine->refLines, engine->majorWidth,
                                                  engine->majorHeight, false);
  const uint16_t cost = GetCostLayoutFit_grr(r.classes, r.distances, r.count, layout);
  // The Latin builds also take a join of two nearly touching pieces that
  // reads fairly well, and a join that must read as its target only then.
  const bool nearFair = Steps().rules.joinNearFair && r.distances[0] < 1900 && right->box.left - left->box.right <= 2;
  const bool missesTarget = targetRequired && targetCount > 0 && r.classes[0] != targets[0];
  if ((cost >= 2100 && !close && !nearFair) || missesTarget) {
    std::free(joined);
    return false;
  }
  SteerTargets(r, targets, targetCount);
  const bool merged = left->mergedInside != 0 || right->mergedInside != 0;
  TakeJoinedResult(left, joined, box, r, layout, 128);
  left->mergedInside = merged ? 1 : 0;
  list.ReturnCharacter(right);
  return true;
}

int32_t RoundJoinGapLimit(const _BNODE* open, const _BNODE* close, uint16_t majorHeight) {
  // Blur breaks an o, O or D into two arcs that stand farther apart than a
  // quarter of the major height. Arcs that stay above the base line are no
  // parentheses (those reach below it): the Latin builds try them up to half
  // the major height, and the join still has to read well.
  if (Steps().rules.widerArcGap && (open->layoutAttr & 0x08) == 0 && (close->layoutAttr & 0x08) == 0) return majorHeight / 2;
  return majorHeight / 4;
}

namespace {

bool IsStroke(uint16_t code) { return code == '|' || code == '1' || code == 'l' || code == 'I'; }
bool IsW(uint16_t code) { return code == 'w' || code == 'W'; }
bool Usable(const _BNODE* n) { return n != nullptr && n->blank == 0 && n->result.count > 0; }
bool IsAddressSeparator(const _BNODE* n) {
  if (!Usable(n)) return false;
  const uint16_t c = TopCode(n);
  return c == '.' || c == ',' || c == '@';
}

// Promotes the class when it is a candidate, otherwise forces it.
void MakeTop(_BNODE* n, uint16_t cls) {
  if (ReplaceBy_grr(&n->result, cls) == 0) ReplaceLastCandidate(&n->result, cls);
}

// Whether a space node inside an address was misread: it is narrow and
// stands beside a separator that belongs to the address, i.e. one that
// starts the run after the space ("ef ,gh", "cd @ef"), an '@' before it, or
// a separator standing alone between two spaces ("ef , gh"). A comma or
// period that ends a word ("address, word") is punctuation of the text.
bool InsideAddress(const _BNODE* space, uint16_t majorWidth) {
  if (space == nullptr || space->blank == 0 || BoxWidth(space->box) * 10 >= 8 * static_cast<int32_t>(majorWidth)) {
    return false;
  }
  const _BNODE* before = space->prev;
  const _BNODE* after = space->next;
  if (!Usable(before) || !Usable(after)) return false;
  if (IsAddressSeparator(after) || TopCode(before) == '@') return true;
  return IsAddressSeparator(before) && (before->prev == nullptr || before->prev->blank != 0);
}

}  // namespace

void CheckEmailComma(_BNODE* line, _BLIST_GRR& list, uint16_t majorWidth) {
  if (line == nullptr) return;
  _BNODE* start = nullptr;
  bool web = false;
  for (_BNODE* n = line->child; n != nullptr; n = n->next) {
    if (!Usable(n)) continue;
    const _BNODE* n1 = n->next;
    const _BNODE* n2 = n1 != nullptr ? n1->next : nullptr;
    if (IsW(TopCode(n)) && Usable(n1) && Usable(n2) && IsW(TopCode(n1)) && IsW(TopCode(n2))) {
      start = n;
      web = true;
      break;
    }
    // In the Latin builds an '@' marks an e-mail line also as the first node.
    if (TopCode(n) == '@' && (n->prev != nullptr || Steps().rules.emailFromFirstNode)) {
      start = n;
      break;
    }
  }
  if (start == nullptr) return;
  const uint16_t slash = ClassOfCode('/');
  if (web) {
    _BNODE* p = start->prev;
    _BNODE* q = p != nullptr ? p->prev : nullptr;
    if (Usable(p) && Usable(q) && slash < AlphaBuild().classCount) {
      const uint16_t pc = TopCode(p), qc = TopCode(q);
      if (IsStroke(pc) && (IsStroke(qc) || qc == '/')) MakeTop(p, slash);
      if (IsStroke(qc) && (IsStroke(pc) || pc == '/')) MakeTop(q, slash);
    }
  }
  // The repair keeps to the address: the run of non-space nodes holding the
  // start, widened over the spaces misread inside it. The words around it
  // keep their spaces and commas.
  _BNODE* first = start;
  while (first->prev != nullptr && (first->prev->blank == 0 || InsideAddress(first->prev, majorWidth))) {
    first = first->prev;
  }
  _BNODE* last = start;
  while (last->next != nullptr && (last->next->blank == 0 || InsideAddress(last->next, majorWidth))) {
    last = last->next;
  }
  const uint16_t period = ClassOfCode('.');
  bool afterStart = !web;
  _BNODE* n = first;
  while (n != nullptr) {
    _BNODE* next = n->next;
    const bool end = n == last;
    if (n == start) afterStart = true;
    if (n->blank == 0) {
      // A comma that ends the address is the text's own.
      if (!end && n->result.count > 0 && TopCode(n) == ',' && period < AlphaBuild().classCount) MakeTop(n, period);
    } else if (afterStart) {
      list.ReturnCharacter(n);
    }
    if (end) break;
    n = next;
  }
}

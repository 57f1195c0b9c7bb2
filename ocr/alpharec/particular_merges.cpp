// Joining two neighbours that a rule suspects of being one broken character,
// and the repair of lines that hold a web or e-mail address: the strokes
// before "www" become slashes, commas periods, narrow spaces go.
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
  const bool nearFair = LatinRules() && r.distances[0] < 1900 && right->box.left - left->box.right <= 2;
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

namespace {

bool IsStroke(uint16_t code) { return code == '|' || code == '1' || code == 'l' || code == 'I'; }
bool IsW(uint16_t code) { return code == 'w' || code == 'W'; }
bool Usable(const _BNODE* n) { return n != nullptr && n->blank == 0 && n->result.count > 0; }

// Promotes the class when it is a candidate, otherwise forces it.
void MakeTop(_BNODE* n, uint16_t cls) {
  if (ReplaceBy_grr(&n->result, cls) == 0) ForceClass(&n->result, cls);
}

bool IsAddressMark(const _BNODE* n) {
  if (!Usable(n)) return false;
  const uint16_t code = TopCode(n);
  return code == '@' || code == '.' || code == ',';
}

// The Latin builds' repair of an address among ordinary words: it walks out
// from the anchor (the '@', or the first w of "www") in one direction over
// the address. A narrow space lies inside the address, and is removed, when
// it is beside the '@' or followed by an '@', '.' or ',' (text puts no space
// before these, while a full stop or comma followed by a space ends a word);
// any other space ends the address, so the words around it keep their
// spaces. The commas of the address become periods.
void RepairAddressRun(_BNODE* anchor, bool forward, _BLIST_GRR& list, uint16_t majorWidth) {
  const uint16_t period = ClassOfCode('.');
  for (_BNODE* n = forward ? anchor->next : anchor->prev; n != nullptr;) {
    _BNODE* following = forward ? n->next : n->prev;
    if (n->blank == 0) {
      if (n->result.count > 0 && TopCode(n) == ',' && period < AlphaBuild().classCount) MakeTop(n, period);
      n = following;
      continue;
    }
    const _BNODE* near = forward ? n->prev : n->next;
    const bool narrow = BoxWidth(n->box) * 10 < 8 * static_cast<int32_t>(majorWidth);
    const bool inside = (near == anchor && TopCode(anchor) == '@') || IsAddressMark(n->next);
    if (!narrow || !inside) break;
    list.ReturnCharacter(n);
    n = following;
  }
}

}  // namespace

void CheckEmailComma(_BNODE* line, _BLIST_GRR& list, uint16_t majorWidth) {
  if (line == nullptr) return;
  const bool latin = AlphaBuild().variants != nullptr && AlphaBuild().variants->latinPipeline;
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
    if (TopCode(n) == '@' && (n->prev != nullptr || latin)) {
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
  if (latin) {  // the address alone, not the whole line
    if (!web) RepairAddressRun(start, false, list, majorWidth);
    RepairAddressRun(start, true, list, majorWidth);
    return;
  }
  const uint16_t period = ClassOfCode('.');
  bool afterStart = !web;
  _BNODE* n = line->child;
  while (n != nullptr) {
    _BNODE* next = n->next;
    if (n == start) afterStart = true;
    if (n->blank == 0) {
      if (n->result.count > 0 && TopCode(n) == ',' && period < AlphaBuild().classCount) MakeTop(n, period);
    } else if (afterStart && BoxWidth(n->box) * 10 < 8 * static_cast<int32_t>(majorWidth)) {
      list.ReturnCharacter(n);
    }
    n = next;
  }
}

#pragma once

// A pair of hand-made nodes as the rule merge's decision sees it, for the
// builds' tests: the geometry measured from the boxes (the gaps are the
// columns between a and b), codes, costs and same-row gap taken from a
// table row with the decision's names.

#include "ocr/alpharec/merging.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

namespace alpharec_test {

template <class T>
uint16_t CodeOf(T code) {
  if constexpr (std::is_same_v<T, char>) {
    return static_cast<uint8_t>(code);
  } else {
    return static_cast<uint16_t>(code);
  }
}

// c is the third piece (null when three pieces are not weighed), next the
// node after b.
template <class TRow>
SRuleMergeCase PairCase(const TRow& row, const _BNODE* a, const _BNODE* b, const _BNODE* c, const _BNODE* next,
                        int32_t W, int32_t H) {
  SRuleMergeCase k;
  k.a = a;
  k.b = b;
  k.c = c;
  k.next = next;
  k.N = CodeOf(row.N);
  k.X = CodeOf(row.X);
  k.M = CodeOf(row.M);
  k.M2 = CodeOf(row.M2);
  k.M3 = CodeOf(row.M3);
  k.gap = k.gapX = b->box.left - a->box.right - 1;
  k.same = row.same;
  k.spanH = std::max(a->box.top, b->box.top) - std::min(a->box.bottom, b->box.bottom) + 1;
  k.wb = BoxWidth(b->box);
  k.hb = BoxHeight(b->box);
  k.costA = row.costA;
  k.costB = row.costB;
  k.costC = row.costC;
  k.cost1 = row.cost1;
  k.cost2 = row.cost2;
  k.cost3 = row.cost3;
  k.W = W;
  k.H = H;
  k.twoHeight = k.spanH;
  k.threeWidth = 28;
  return k;
}

}  // namespace alpharec_test

/*
 * Implements the curve y^2 + xy = x^3 + b over GF(2^255) and the key, secret and signature
 * operations on it. Field elements are polynomials in t with 17 coefficients from GF(2^15),
 * multiplied through shared logarithm tables; gfInit must have set the table pointers first, which
 * the constructor sees to. Point routines combine field operations, with (0, 0) standing for the
 * point at infinity. Points travel as big numbers through ecPack and ecUnpack, while signing and
 * verifying reduce their numbers modulo the prime order.
 */
#include "engine/services/signature/elliptic_curve_context.h"

#include "engine/services/signature/domain_parameters.h"
#include "engine/services/signature/secure_wipe.h"
#include "engine/services/signature/signature_check.h"

#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace TVO {

namespace {

constexpr const char* kFieldModule = "ec_field";
constexpr int kMaxCoordinates = kFieldWords - 1;

// The count follows the last nonzero coordinate, so the constant is as trimmed as a computed
// element, which gfEqual relies on.
constexpr SFieldElement MakeElement(const uint16_t (&coordinates)[kFieldDegree]) {
  SFieldElement e{};
  int count = 0;
  for (int i = 0; i < kFieldDegree; ++i) {
    e.word[i + 1] = coordinates[i];
    if (coordinates[i] != 0) {
      count = i + 1;
    }
  }
  e.word[0] = static_cast<uint16_t>(count);
  return e;
}

constexpr SBigNumber MakeNumber(const uint16_t (&words)[kPrimeOrderWords]) {
  SBigNumber n{};
  for (int i = 0; i < kPrimeOrderWords; ++i) {
    n.word[i + 1] = words[i];
  }
  n.word[0] = kPrimeOrderWords;
  return n;
}

void Trim(SFieldElement& p) {
  while (p.word[0] > 0 && p.word[p.word[0]] == 0) {
    --p.word[0];
  }
}

// (0, 0) can stand for infinity because with x = 0 the curve equation gives y^2 = b, which zero
// does not satisfy for a nonzero b.
bool IsInfinity(const CEllipticCurveContext::ecPoint& p) { return p.x.word[0] == 0 && p.y.word[0] == 0; }

void SetSmall(SFieldElement& p, uint16_t value) {
  CEllipticCurveContext::gfClear(p);
  if (value != 0) {
    p.word[0] = 1;
    p.word[1] = value;
  }
}

}  // namespace

const CEllipticCurveContext::ecPoint CEllipticCurveContext::curve_point = {
    MakeElement(kBasePointX), MakeElement(kBasePointY)};
const SBigNumber CEllipticCurveContext::prime_order = MakeNumber(kPrimeOrder);

CEllipticCurveContext::CEllipticCurveContext() { gfInit(); }

CEllipticCurveContext::~CEllipticCurveContext() { gfQuit(); }

namespace {

struct SLogTables {
  uint16_t antilog[kGfOrder + 1];
  uint16_t log[kGfOrder + 1];
};

// Builds the tables on first use and keeps them for the life of the program, so the pointers that
// gfInit takes from here do not dangle.
const SLogTables& LogTables() {
  static const SLogTables* const tables = [] {
    auto* built = new SLogTables;
    built->antilog[0] = 1;
    for (int i = 1; i <= kGfOrder; ++i) {
      uint32_t next = static_cast<uint32_t>(built->antilog[i - 1]) << 1;
      if (next & (1u << kGfBits)) {
        // For example x^14 = 0x4000 doubles to 0x8000, and the exclusive or leaves 0x0003, that is
        // x + 1.
        next ^= 0x8003;  // x^15 = x + 1
      }
      built->antilog[i] = static_cast<uint16_t>(next);
    }
    // Stops short of kGfOrder, where the powers come back to 1, so that log[1] stays 0.
    for (int i = 0; i < kGfOrder; ++i) {
      built->log[built->antilog[i]] = static_cast<uint16_t>(i);
    }
    // Zero has no logarithm; kGfOrder, which no nonzero element gets, marks it and is what
    // gfMultiply tests for.
    built->log[0] = kGfOrder;
    return built;
  }();
  return *tables;
}

}  // namespace

// Returns 0 when the tables are in place, also on a repeated call, and 2 when just one of the
// pointers is set.
int CEllipticCurveContext::gfInit() {
  if (antilog_ != nullptr && log_ != nullptr) {
    return 0;
  }
  if (antilog_ != nullptr || log_ != nullptr) {
    return 2;
  }
  const SLogTables& tables = LogTables();
  antilog_ = tables.antilog;
  log_ = tables.log;
  return 0;
}

void CEllipticCurveContext::gfQuit() {
  antilog_ = nullptr;
  log_ = nullptr;
}

void CEllipticCurveContext::CheckTables() const { TVO_SIG_CHECK(kFieldModule, antilog_ != nullptr && log_ != nullptr); }

bool CEllipticCurveContext::gfEqual(const SFieldElement& p, const SFieldElement& q) {
  TVO_SIG_CHECK(kFieldModule, p.word[0] <= kMaxCoordinates && q.word[0] <= kMaxCoordinates);
  return std::memcmp(p.word, q.word, (p.word[0] + 1u) * sizeof(uint16_t)) == 0;
}

void CEllipticCurveContext::gfClear(SFieldElement& p) { std::memset(p.word, 0, sizeof(p.word)); }

void CEllipticCurveContext::gfCopy(SFieldElement& p, const SFieldElement& q) {
  std::memcpy(p.word, q.word, sizeof(q.word));
}

void CEllipticCurveContext::gfAdd(SFieldElement& r, const SFieldElement& p, const SFieldElement& q) {
  TVO_SIG_CHECK(kFieldModule, p.word[0] <= kMaxCoordinates && q.word[0] <= kMaxCoordinates);
  const SFieldElement& longer = p.word[0] >= q.word[0] ? p : q;
  const SFieldElement& shorter = p.word[0] >= q.word[0] ? q : p;
  // A local sum lets r be p or q, as in the callers that accumulate in place; trimming follows
  // because equal top coordinates cancel.
  SFieldElement sum;
  gfClear(sum);
  for (int i = 1; i <= longer.word[0]; ++i) {
    sum.word[i] = i <= shorter.word[0] ? static_cast<uint16_t>(longer.word[i] ^ shorter.word[i]) : longer.word[i];
  }
  sum.word[0] = longer.word[0];
  Trim(sum);
  gfCopy(r, sum);
}

void CEllipticCurveContext::gfMultiply(SFieldElement& r, const SFieldElement& p,
                                       const SFieldElement& q) const {
  CheckTables();
  // r is cleared and then accumulated while p and q are still being read, so it must be a separate
  // object.
  TVO_SIG_CHECK(kFieldModule, &r != &p && &r != &q);
  TVO_SIG_CHECK(kFieldModule, p.word[0] <= kFieldDegree && q.word[0] <= kFieldDegree);
  gfClear(r);
  if (p.word[0] == 0 || q.word[0] == 0) {
    return;
  }
  uint16_t log_q[kFieldDegree + 1];
  for (int j = 1; j <= q.word[0]; ++j) {
    log_q[j] = log_[q.word[j]];
  }
  for (int i = 1; i <= p.word[0]; ++i) {
    if (p.word[i] == 0) {
      continue;
    }
    const int log_p = log_[p.word[i]];
    for (int j = 1; j <= q.word[0]; ++j) {
      if (log_q[j] == kGfOrder) {
        continue;
      }
      int sum = log_p + log_q[j];
      if (sum >= kGfOrder) {
        sum -= kGfOrder;
      }
      // Coordinate i belongs to t^(i-1), so the product of coordinates i and j adds to t^(i+j-2),
      // which is word i + j - 1.
      r.word[i + j - 1] ^= antilog_[sum];
    }
  }
  r.word[0] = static_cast<uint16_t>(p.word[0] + q.word[0] - 1);
  gfReduce(r);
}

// In characteristic 2 the cross terms cancel in pairs, so a square needs one product per
// coordinate, placed at the even powers of t. Working in a local element lets r be p.
void CEllipticCurveContext::gfSquare(SFieldElement& r, const SFieldElement& p) const {
  CheckTables();
  TVO_SIG_CHECK(kFieldModule, p.word[0] <= kFieldDegree);
  SFieldElement square;
  gfClear(square);
  if (p.word[0] != 0) {
    for (int i = 1; i <= p.word[0]; ++i) {
      if (p.word[i] != 0) {
        int doubled = 2 * log_[p.word[i]];
        if (doubled >= kGfOrder) {
          doubled -= kGfOrder;
        }
        square.word[2 * i - 1] = antilog_[doubled];
      }
    }
    square.word[0] = static_cast<uint16_t>(2 * p.word[0] - 1);
    gfReduce(square);
  }
  gfCopy(r, square);
}

void CEllipticCurveContext::gfReduce(SFieldElement& p) {
  TVO_SIG_CHECK(kFieldModule, p.word[0] <= kMaxCoordinates);
  // t^17 = t^3 + 1: the coefficient of t^(i-1) moves to t^(i-18) and t^(i-15).
  for (int i = p.word[0]; i > kFieldDegree; --i) {
    const uint16_t c = p.word[i];
    if (c != 0) {
      p.word[i] = 0;
      p.word[i - kFieldDegree] ^= c;
      p.word[i - kFieldDegree + 3] ^= c;
    }
  }
  if (p.word[0] > kFieldDegree) {
    p.word[0] = kFieldDegree;
  }
  Trim(p);
}

void CEllipticCurveContext::gfSmallDiv(SFieldElement& p, uint16_t b) const {
  CheckTables();
  TVO_SIG_CHECK(kFieldModule, b != 0 && b <= kGfMask);
  const int log_b = log_[b];
  for (int i = 1; i <= p.word[0]; ++i) {
    if (p.word[i] != 0) {
      int difference = log_[p.word[i]] - log_b;
      if (difference < 0) {
        difference += kGfOrder;
      }
      p.word[i] = antilog_[difference];
    }
  }
}

void CEllipticCurveContext::gfAddMul(SFieldElement& p, uint16_t alpha, int j,
                                     const SFieldElement& q) const {
  CheckTables();
  TVO_SIG_CHECK(kFieldModule, &p != &q && j >= 0 && q.word[0] + j <= kMaxCoordinates);
  const int count = q.word[0] + j > p.word[0] ? q.word[0] + j : p.word[0];
  for (int i = p.word[0] + 1; i <= count; ++i) {
    p.word[i] = 0;
  }
  // alpha's logarithm once for all coordinates: the inversion spends most of
  // its time here.
  if (alpha != 0) {
    const int log_alpha = log_[alpha];
    for (int i = 1; i <= q.word[0]; ++i) {
      if (q.word[i] != 0) {
        int sum = log_alpha + log_[q.word[i]];
        if (sum >= kGfOrder) {
          sum -= kGfOrder;
        }
        p.word[i + j] ^= antilog_[sum];
      }
    }
  }
  p.word[0] = static_cast<uint16_t>(count);
  Trim(p);
}

int CEllipticCurveContext::gfInvert(SFieldElement& b, const SFieldElement& a) const {
  CheckTables();
  TVO_SIG_CHECK(kFieldModule, a.word[0] <= kFieldDegree);
  if (a.word[0] == 0) {
    return 1;
  }
  // Extended Euclid in GF(2^15)[t]: B * a = F and C * a = G modulo the field
  // polynomial hold throughout; when F is a constant, a^-1 = B / F.
  // The pairs trade places by their pointers, not their 72 bytes.
  SFieldElement f_store, g_store, b_store, c_store;
  SFieldElement* f = &f_store;
  SFieldElement* g = &g_store;
  SFieldElement* bb = &b_store;
  SFieldElement* c = &c_store;
  gfCopy(*f, a);
  gfClear(*g);
  // G starts as the field polynomial t^17 + t^3 + 1 with C = 0, and F as a with B = 1, which makes
  // both equations true at the start.
  g->word[0] = kFieldDegree + 1;
  g->word[1] = 1;
  g->word[4] = 1;
  g->word[kFieldDegree + 1] = 1;
  SetSmall(*bb, 1);
  gfClear(*c);
  for (;;) {
    if (f->word[0] == 1) {
      gfSmallDiv(*bb, f->word[1]);
      gfReduce(*bb);
      gfCopy(b, *bb);
      return 0;
    }
    // Keeps F at least as long as G. A constant F has already returned, so G never becomes a
    // constant.
    if (f->word[0] < g->word[0]) {
      std::swap(f, g);
      std::swap(bb, c);
    }
    const int j = f->word[0] - g->word[0];
    int log_alpha = log_[f->word[f->word[0]]] - log_[g->word[g->word[0]]];
    if (log_alpha < 0) {
      log_alpha += kGfOrder;
    }
    // alpha t^j is the ratio of the leading terms, so adding alpha t^j G cancels the top of F and
    // its count falls on each pass; B takes the same step with C to keep its equation true.
    const uint16_t alpha = antilog_[log_alpha];
    gfAddMul(*f, alpha, j, *g);
    gfAddMul(*bb, alpha, j, *c);
  }
}

void CEllipticCurveContext::gfSquareRoot(SFieldElement& p, uint16_t b) const {
  // In GF(2^255) the square root is the 2^254-th power.
  SetSmall(p, b);
  for (int i = 0; i < 254; ++i) {
    gfSquare(p, p);
  }
}

int CEllipticCurveContext::gfTrace(const SFieldElement& p) {
  // The trace to GF(2) of t^i (i >= 1) and of x^i (i >= 1) vanishes for these
  // two polynomials, and that of 1 is 17 * 15 = 1: only bit 0 of
  // coordinate 1 is left.
  return p.word[0] == 0 ? 0 : p.word[1] & 1;
}

int CEllipticCurveContext::gfQuadSolve(SFieldElement& p, const SFieldElement& beta) const {
  // z^2 + z has trace 0 for every z, so a beta of trace 1 has no solution and p is left as it was.
  if (gfTrace(beta) != 0) {
    return 1;
  }
  // The half-trace: z = sum of beta^(4^i), i = 0 .. 127.
  SFieldElement z;
  gfCopy(z, beta);
  // Each round makes z := z^4 + beta, so 127 rounds reach beta^(4^127). The other solution is z +
  // 1.
  for (int i = 0; i < 127; ++i) {
    gfSquare(z, z);
    gfSquare(z, z);
    gfAdd(z, z, beta);
  }
  gfCopy(p, z);
  return 0;
}

// Adding 1 to an element flips this bit, which lets ecCalcY choose between z and z + 1.
int CEllipticCurveContext::gfYbit(const SFieldElement& p) { return p.word[0] == 0 ? 0 : p.word[1] & 1; }

void CEllipticCurveContext::gfPack(const SFieldElement& p, SBigNumber& k) {
  TVO_SIG_CHECK(kFieldModule, p.word[0] <= kFieldDegree);
  vlClear(k);
  for (int i = 1; i <= p.word[0]; ++i) {
    const uint32_t digit = p.word[i] & kGfMask;
    // Coordinate 2 starts at bit 15: its lowest bit ends word 1 and the other 14 go to word 2.
    const int bit = kGfBits * (i - 1);
    const int index = bit / 16 + 1;
    const uint32_t shifted = digit << (bit % 16);
    k.word[index] = static_cast<uint16_t>(k.word[index] | shifted);
    k.word[index + 1] = static_cast<uint16_t>(k.word[index + 1] | (shifted >> 16));
  }
  k.word[0] = kBigNumberMaxWords;
  while (k.word[0] > 0 && k.word[k.word[0]] == 0) {
    --k.word[0];
  }
}

void CEllipticCurveContext::gfUnpack(SFieldElement& p, const SBigNumber& k) {
  TVO_SIG_CHECK(kFieldModule, vlNumBits(k) <= kGfBits * kFieldDegree);
  gfClear(p);
  for (int i = 1; i <= kFieldDegree; ++i) {
    const int bit = kGfBits * (i - 1);
    const int index = bit / 16 + 1;
    uint32_t pair = index <= k.word[0] ? k.word[index] : 0;
    if (index + 1 <= k.word[0]) {
      pair |= static_cast<uint32_t>(k.word[index + 1]) << 16;
    }
    p.word[i] = static_cast<uint16_t>((pair >> (bit % 16)) & kGfMask);
  }
  p.word[0] = kFieldDegree;
  Trim(p);
}

void CEllipticCurveContext::ecCopy(ecPoint& p, const ecPoint& q) {
  gfCopy(p.x, q.x);
  gfCopy(p.y, q.y);
}

bool CEllipticCurveContext::ecCalcY(ecPoint& p, int ybit) const {
  // x = 0 has the single point (0, sqrt(b)), so ybit does not matter.
  if (p.x.word[0] == 0) {
    gfSquareRoot(p.y, kCurveB);
    return true;
  }
  // On x^3 = b the two points are (x, 0) and (x, x); their y / x is 0 and 1.
  SFieldElement x2, x3, alpha, b;
  SetSmall(b, kCurveB);
  gfSquare(x2, p.x);
  gfMultiply(x3, x2, p.x);
  gfAdd(alpha, x3, b);
  if (alpha.word[0] == 0) {
    if (ybit != 0) {
      gfCopy(p.y, p.x);
    } else {
      gfClear(p.y);
    }
    return true;
  }
  // y = x z with z^2 + z = x + b / x^2.
  SFieldElement inverse, quotient, beta, z;
  gfInvert(inverse, x2);
  gfMultiply(quotient, b, inverse);
  gfAdd(beta, p.x, quotient);
  if (gfQuadSolve(z, beta) != 0) {
    return false;
  }
  // The half-trace returns one of the two roots; the other belongs to the negated point (x, x +
  // y).
  if (gfYbit(z) != ybit) {
    SFieldElement one;
    SetSmall(one, 1);
    gfAdd(z, z, one);
  }
  gfMultiply(p.y, p.x, z);
  return true;
}

void CEllipticCurveContext::ecAdd(ecPoint& p, const ecPoint& q) const {
  if (IsInfinity(q)) {
    return;
  }
  if (IsInfinity(p)) {
    ecCopy(p, q);
    return;
  }
  // Equal x means the same point or its negative: the slope formula would divide by zero, so these
  // cases go to doubling or to infinity.
  if (gfEqual(p.x, q.x)) {
    if (gfEqual(p.y, q.y)) {
      ecDouble(p);
    } else {
      gfClear(p.x);
      gfClear(p.y);
    }
    return;
  }
  // With slope lambda = dy / dx, x3 = lambda^2 + lambda + x1 + x2 and y3 = lambda (x1 + x3) + x3 +
  // y1. p is written last because its old coordinates enter y3.
  SFieldElement dx, dy, inverse, lambda, lambda2, x3, t, y3;
  gfAdd(dx, p.x, q.x);
  gfAdd(dy, p.y, q.y);
  gfInvert(inverse, dx);
  gfMultiply(lambda, dy, inverse);
  gfSquare(lambda2, lambda);
  gfAdd(x3, lambda2, lambda);
  gfAdd(x3, x3, dx);
  gfAdd(t, p.x, x3);
  gfMultiply(y3, lambda, t);
  gfAdd(y3, y3, x3);
  gfAdd(y3, y3, p.y);
  gfCopy(p.x, x3);
  gfCopy(p.y, y3);
}

void CEllipticCurveContext::ecSub(ecPoint& p, const ecPoint& q) const {
  ecPoint negated;
  gfCopy(negated.x, q.x);
  // The negative of (x, y) is (x, x + y) on this curve; infinity stays (0, 0).
  gfAdd(negated.y, q.x, q.y);
  ecAdd(p, negated);
}

void CEllipticCurveContext::ecDouble(ecPoint& p) const {
  if (p.x.word[0] == 0) {
    // The point of order 2 (and the point at infinity) doubles to infinity.
    gfClear(p.x);
    gfClear(p.y);
    return;
  }
  // The tangent slope is x + y / x, which gives x3 = lambda^2 + lambda and y3 = x^2 + lambda x3 +
  // x3.
  SFieldElement inverse, quotient, lambda, lambda2, x3, x2, t, y3;
  gfInvert(inverse, p.x);
  gfMultiply(quotient, p.y, inverse);
  gfAdd(lambda, p.x, quotient);
  gfSquare(lambda2, lambda);
  gfAdd(x3, lambda2, lambda);
  gfSquare(x2, p.x);
  gfMultiply(t, lambda, x3);
  gfAdd(y3, x2, t);
  gfAdd(y3, y3, x3);
  gfCopy(p.x, x3);
  gfCopy(p.y, y3);
}

void CEllipticCurveContext::ecMultiply(ecPoint& p, const SBigNumber& k) const {
  // Signed binary (non-adjacent) form from h = 3k: digit i-1 is h_i - k_i.
  SBigNumber h;
  // h gets its value inside the checked expression. The check also bounds k, as an 18-word scalar
  // has no room for 3k.
  TVO_SIG_CHECK(kFieldModule, vlShortMultiply(h, k, 3) == 0);
  ecPoint r;
  ecCopy(r, p);
  gfClear(p.x);
  gfClear(p.y);
  const int top = vlNumBits(h) - 1;
  // At step i, r is 2^(i-1) times the point. For k = 3, h = 9: bit 1 is set only in k and bit 3
  // only in h, so the result is -P + 4P = 3P. For k = 0 the loop does not run and p stays at
  // infinity.
  for (int i = 1; i <= top; ++i) {
    const int hi = vlTakeBit(h, i);
    const int ki = vlTakeBit(k, i);
    if (hi == 1 && ki == 0) {
      ecAdd(p, r);
    } else if (hi == 0 && ki == 1) {
      ecSub(p, r);
    }
    if (i < top) {
      ecDouble(r);
    }
  }
}

namespace {

// 2^i times the base point for every digit a scalar below the prime order
// can have in its signed binary form (3k has at most two bits more than k).
constexpr int kBaseDoublings = kPrimeOrderWords * 16 + 2;

}  // namespace

void CEllipticCurveContext::ecMultiplyBase(ecPoint& p, const SBigNumber& k) const {
  // Built once, on the first call, and shared by all contexts; that first call needs the logarithm
  // tables set, since ecDouble uses them.
  static const std::vector<ecPoint> doublings = [this] {
    std::vector<ecPoint> table(kBaseDoublings);
    ecCopy(table[0], curve_point);
    for (int i = 1; i < kBaseDoublings; ++i) {
      ecCopy(table[i], table[i - 1]);
      ecDouble(table[i]);
    }
    return table;
  }();
  // The digits are ecMultiply's, each added as its own doubling of the base.
  SBigNumber h;
  TVO_SIG_CHECK(kFieldModule, vlShortMultiply(h, k, 3) == 0);
  const int top = vlNumBits(h) - 1;
  // A longer scalar would index past the table, so it takes the general route.
  if (top > kBaseDoublings) {
    ecCopy(p, curve_point);
    ecMultiply(p, k);
    return;
  }
  gfClear(p.x);
  gfClear(p.y);
  for (int i = 1; i <= top; ++i) {
    const int hi = vlTakeBit(h, i);
    const int ki = vlTakeBit(k, i);
    if (hi == 1 && ki == 0) {
      ecAdd(p, doublings[i - 1]);
    } else if (hi == 0 && ki == 1) {
      ecSub(p, doublings[i - 1]);
    }
  }
}

int CEllipticCurveContext::ecYbit(const ecPoint& p) const {
  if (p.x.word[0] == 0) {
    return 0;
  }
  SFieldElement inverse, quotient;
  gfInvert(inverse, p.x);
  gfMultiply(quotient, p.y, inverse);
  return gfYbit(quotient);
}

// The packed form is 2x + ybit. With x = 0 it is 1 for (0, sqrt(b)) and 0 for infinity, and
// ecUnpack tells the two apart by the same bit.
void CEllipticCurveContext::ecPack(const ecPoint& p, SBigNumber& k) const {
  if (p.x.word[0] != 0) {
    gfPack(p.x, k);
    vlShortLshift(k, 1);
    SBigNumber bit;
    vlShortSet(bit, static_cast<uint16_t>(ecYbit(p)));
    vlAdd(k, bit);
  } else {
    vlShortSet(k, p.y.word[0] != 0 ? 1 : 0);
  }
}

bool CEllipticCurveContext::ecUnpack(ecPoint& p, const SBigNumber& k) const {
  gfClear(p.x);
  gfClear(p.y);
  if (vlNumBits(k) > kGfBits * kFieldDegree + 1) {
    return false;
  }
  const int ybit = vlTakeBit(k, 0);
  SBigNumber a;
  vlCopy(a, k);
  vlShortRshift(a, 1);
  gfUnpack(p.x, a);
  if (p.x.word[0] != 0 || ybit != 0) {
    if (!ecCalcY(p, ybit)) {
      gfClear(p.x);
      gfClear(p.y);
      return false;
    }
  }
  return true;
}

bool CEllipticCurveContext::ecOnCurve(const ecPoint& p) const {
  if (IsInfinity(p)) {
    return true;
  }
  // y^2 + xy + x^3 + b = 0
  SFieldElement y2, xy, x2, x3, sum, b;
  SetSmall(b, kCurveB);
  gfSquare(y2, p.y);
  gfMultiply(xy, p.x, p.y);
  gfSquare(x2, p.x);
  gfMultiply(x3, x2, p.x);
  gfAdd(sum, y2, xy);
  gfAdd(sum, sum, x3);
  gfAdd(sum, sum, b);
  return sum.word[0] == 0;
}

void CEllipticCurveContext::cpMakePublicKey(SBigNumber& public_key, const SBigNumber& private_key) const {
  ecPoint q;
  ecMultiplyBase(q, private_key);
  ecPack(q, public_key);
  SecureWipe(q);
}

// k is both input and output: the one-time scalar goes in, and the x coordinate of k times the
// public point comes out, written after both multiplications have used k. The receiver reaches the
// same point, since d(kG) = k(dG). On false, message and k are unchanged.
bool CEllipticCurveContext::cpEncodeSecret(const SBigNumber& public_key, SBigNumber& message,
                                           SBigNumber& k) const {
  ecPoint recipient;
  if (!ecUnpack(recipient, public_key)) {
    return false;
  }
  ecPoint q;
  ecMultiplyBase(q, k);
  ecPack(q, message);
  ecMultiply(recipient, k);
  gfPack(recipient.x, k);
  SecureWipe(recipient);
  SecureWipe(q);
  return true;
}

bool CEllipticCurveContext::cpDecodeSecret(const SBigNumber& private_key, const SBigNumber& message,
                                           SBigNumber& secret) const {
  ecPoint q;
  if (!ecUnpack(q, message)) {
    return false;
  }
  ecMultiply(q, private_key);
  gfPack(q.x, secret);
  SecureWipe(q);
  return true;
}

// Computes r = x(kG) + digest mod n and s = k - d r mod n, where d is the private key and n the
// prime order.
void CEllipticCurveContext::cpSign(const SBigNumber& private_key, const SBigNumber& k,
                                   const SBigNumber& digest, cpPair& signature) const {
  ecPoint q;
  ecMultiplyBase(q, k);
  gfPack(q.x, signature.r);
  vlAdd(signature.r, digest);
  vlRemainder(signature.r, prime_order);
  // With r = 0, s would come out as k itself; the pair is left as (0, 0) instead.
  if (signature.r.word[0] == 0) {
    vlClear(signature.s);
    return;
  }
  SBigNumber t;
  vlMulMod(t, private_key, signature.r, prime_order);
  vlCopy(signature.s, k);
  // Adding n first keeps the subtraction from going below zero: for n = 13, k = 3 and t = 5, s = 3
  // + 13 - 5 = 11.
  if (vlGreater(t, signature.s)) {
    vlAdd(signature.s, prime_order);
  }
  vlSubtract(signature.s, t);
  SecureWipe(t);
  SecureWipe(q);
}

// For a matching pair sG + rP equals kG, because s + r d = k mod n; taking its x coordinate from r
// then gives back the digest. Returns 1 on a match and 0 otherwise, also when the public key does
// not unpack.
int CEllipticCurveContext::cpVerify(const SBigNumber& public_key, const SBigNumber& digest,
                                    const cpPair& signature) const {
  ecPoint p;
  if (!ecUnpack(p, public_key)) {
    return 0;
  }
  // The scalars are taken modulo n, which leaves the points unchanged and
  // keeps a pair read from outside (up to 18 words) within the range of the
  // multiplication; r itself enters the comparison as given.
  SBigNumber s, r;
  vlCopy(s, signature.s);
  vlRemainder(s, prime_order);
  vlCopy(r, signature.r);
  vlRemainder(r, prime_order);
  ecPoint t;
  ecMultiplyBase(t, s);
  ecMultiply(p, r);
  ecAdd(t, p);
  SBigNumber v;
  gfPack(t.x, v);
  vlRemainder(v, prime_order);
  SBigNumber w;
  vlCopy(w, signature.r);
  // With n = 13, x = 9 and digest 7, signing gives r = 16 mod 13 = 3; here 9 > 3, so w = 3 + 13 -
  // 9 = 7, the digest again.
  if (vlGreater(v, w)) {
    vlAdd(w, prime_order);
  }
  vlSubtract(w, v);
  return vlEqual(w, digest) ? 1 : 0;
}

}  // namespace TVO

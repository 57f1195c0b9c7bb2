#pragma once

#include "engine/services/signature/big_number.h"

#include <cstdint>
#include <memory>

// The field GF(2^255), built as GF(2^15)[t] / (t^17 + t^3 + 1) over
// GF(2^15) = GF(2)[x] / (x^15 + x + 1), the curve y^2 + xy = x^3 + b over it
// with b = 161, and the signature and key-agreement primitives on that curve.
//
// The curve, the key derivation and the formats built on them are kept for
// the signed and encrypted files that use them. They are weak by today's
// standards (a 241-bit group over a composite-degree binary field, keys from
// unsalted SHA-1 of a pass phrase): nothing here is to be offered to users as
// protection of their data.
namespace TVO {

inline constexpr int kGfBits = 15;                  // bits of a GF(2^15) element
inline constexpr uint16_t kGfMask = 0x7FFF;
inline constexpr int kGfOrder = 32767;              // order of GF(2^15)*
inline constexpr int kFieldDegree = 17;             // coordinates of a reduced element
inline constexpr int kFieldWords = 2 * kFieldDegree + 2;  // count word + room for products
inline constexpr uint16_t kCurveB = 161;

// A field element: word 0 is the number of coordinates in use (0 for zero),
// word i >= 1 the coefficient of t^(i-1), an element of GF(2^15).
struct SFieldElement {
  uint16_t word[kFieldWords];
};

class CEllipticCurveContext {
 public:
  struct ecPoint {
    SFieldElement x;
    SFieldElement y;  // x = y = 0 is the point at infinity
  };
  struct cpPair {
    SBigNumber r;
    SBigNumber s;
  };

  // The base point G and its prime order n (see domain_parameters.h).
  static const ecPoint curve_point;
  static const SBigNumber prime_order;

  CEllipticCurveContext();
  virtual ~CEllipticCurveContext();
  CEllipticCurveContext(const CEllipticCurveContext&) = delete;
  CEllipticCurveContext& operator=(const CEllipticCurveContext&) = delete;

  // Takes the logarithm tables (built once per process): 0 on success or
  // when both are held, 2 when only one of them is.
  int gfInit();
  void gfQuit();

  // Field.
  static bool gfEqual(const SFieldElement& p, const SFieldElement& q);
  static void gfClear(SFieldElement& p);
  static void gfCopy(SFieldElement& p, const SFieldElement& q);
  static void gfAdd(SFieldElement& r, const SFieldElement& p, const SFieldElement& q);
  // r := p * q; r must be distinct from p and q.
  void gfMultiply(SFieldElement& r, const SFieldElement& p, const SFieldElement& q) const;
  void gfSquare(SFieldElement& r, const SFieldElement& p) const;
  static void gfReduce(SFieldElement& p);
  // Every coordinate of p divided by the nonzero GF(2^15) element b.
  void gfSmallDiv(SFieldElement& p, uint16_t b) const;
  // p := p + alpha * t^j * q, the step of the inversion.
  void gfAddMul(SFieldElement& p, uint16_t alpha, int j, const SFieldElement& q) const;
  // b := a^-1; 1 (b unchanged) when a is zero, else 0.
  int gfInvert(SFieldElement& b, const SFieldElement& a) const;
  // p := the square root of the GF(2^15) element b.
  void gfSquareRoot(SFieldElement& p, uint16_t b) const;
  static int gfTrace(const SFieldElement& p);
  // p := a solution of z^2 + z = beta; 1 (no solution) when the trace of beta is 1.
  int gfQuadSolve(SFieldElement& p, const SFieldElement& beta) const;
  static int gfYbit(const SFieldElement& p);
  // k := the coordinates of p as 15-bit digits, coordinate 1 least significant.
  static void gfPack(const SFieldElement& p, SBigNumber& k);
  // The inverse of gfPack; k must have at most 255 bits.
  static void gfUnpack(SFieldElement& p, const SBigNumber& k);

  // Curve.
  static void ecCopy(ecPoint& p, const ecPoint& q);
  // y for the x of p with the wanted y bit; false when no point has this x.
  bool ecCalcY(ecPoint& p, int ybit) const;
  void ecAdd(ecPoint& p, const ecPoint& q) const;
  void ecSub(ecPoint& p, const ecPoint& q) const;
  void ecDouble(ecPoint& p) const;
  // p := k * p; k below 18 words.
  void ecMultiply(ecPoint& p, const SBigNumber& k) const;
  // p := k * the base point, the same point ecMultiply gives, from the
  // base point's doublings worked out once per process: no doubling per call.
  void ecMultiplyBase(ecPoint& p, const SBigNumber& k) const;
  int ecYbit(const ecPoint& p) const;
  void ecPack(const ecPoint& p, SBigNumber& k) const;
  // false (p at infinity) when k has more than 256 bits or its x has no point.
  bool ecUnpack(ecPoint& p, const SBigNumber& k) const;
  // true when p satisfies the curve equation (the point at infinity counts).
  bool ecOnCurve(const ecPoint& p) const;

  // Keys, secrets and signatures.
  void cpMakePublicKey(SBigNumber& public_key, const SBigNumber& private_key) const;
  // message := packed k * G; k := the packed x of k * P (the shared secret).
  // false when the recipient's key is not a point.
  bool cpEncodeSecret(const SBigNumber& public_key, SBigNumber& message, SBigNumber& k) const;
  // secret := the packed x of private * (unpacked message); false when the
  // message is not a point.
  bool cpDecodeSecret(const SBigNumber& private_key, const SBigNumber& message,
                      SBigNumber& secret) const;
  // r of the pair is 0 when this k cannot be used; the caller picks another.
  void cpSign(const SBigNumber& private_key, const SBigNumber& k, const SBigNumber& digest,
              cpPair& signature) const;
  // 1 when the pair is a signature of the digest under the key, else 0.
  int cpVerify(const SBigNumber& public_key, const SBigNumber& digest,
               const cpPair& signature) const;

 private:
  void CheckTables() const;

  // Views of the process-wide tables, built once on first use and never
  // changed, so that a context costs nothing to make.
  const uint16_t* antilog_ = nullptr;  // x^i, i = 0 .. 32767
  const uint16_t* log_ = nullptr;      // log_[antilog_[i]] = i; log_[0] = 32767
};

}  // namespace TVO

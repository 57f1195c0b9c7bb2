/*
 * Checks the field, curve and signature primitives against algebraic laws and second ways of
 * computing the same value, not against stored results. The fixture supplies the curve context, a
 * generator of random elements and scalars, and comparison helpers; the tests then climb from
 * field arithmetic through point arithmetic to packing, signatures and key agreement. Each test
 * gets a fresh fixture whose generator starts from the same seed, so its random inputs repeat from
 * run to run and a failure can be reproduced.
 */
#include "engine/services/signature/elliptic_curve_context.h"

#include "engine/services/signature/domain_parameters.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace TVO {
namespace {

using Curve = CEllipticCurveContext;
using ecPoint = Curve::ecPoint;

class EllipticCurveTest : public testing::Test {
 protected:
  // Fills all 17 coordinates with 15-bit values and claims the full length. The top coordinate may
  // come out zero, so gfReduce must run before the element is used: word 0 has to match the
  // coordinates really in use.
  SFieldElement RandomElement() {
    SFieldElement e;
    Curve::gfClear(e);
    for (int i = 1; i <= kFieldDegree; ++i) {
      e.word[i] = static_cast<uint16_t>(random_() & kGfMask);
    }
    e.word[0] = kFieldDegree;
    Curve::gfReduce(e);
    return e;
  }

  // Fifteen 16-bit words hold at most 240 bits, while the prime order has 241, so the scalar is
  // below the order without any reduction.
  SBigNumber RandomScalar() {
    uint16_t w[15];
    for (uint16_t& word : w) {
      word = static_cast<uint16_t>(random_());
    }
    SBigNumber k;
    BigNumberFromWords(k, w, 15);
    return k;
  }

  // ecMultiply works in place, so the constant base point is copied first.
  ecPoint Multiple(const SBigNumber& k) {
    ecPoint p;
    Curve::ecCopy(p, Curve::curve_point);
    curve_.ecMultiply(p, k);
    return p;
  }

  static bool Same(const ecPoint& p, const ecPoint& q) {
    return Curve::gfEqual(p.x, q.x) && Curve::gfEqual(p.y, q.y);
  }
  // Both coordinates must be zero. A zero x alone is not enough, because the curve has a finite
  // point with x = 0.
  static bool IsInfinity(const ecPoint& p) { return p.x.word[0] == 0 && p.y.word[0] == 0; }

  Curve curve_;
  std::mt19937 random_{11};
};

TEST_F(EllipticCurveTest, FieldLawsHoldOnRandomElements) {
  SFieldElement one;
  Curve::gfClear(one);
  one.word[0] = 1;
  one.word[1] = 1;
  for (int round = 0; round < 30; ++round) {
    const SFieldElement a = RandomElement(), b = RandomElement(), c = RandomElement();
    SFieldElement ab, ba, ab_c, bc, a_bc, sum, left, ac, right;
    curve_.gfMultiply(ab, a, b);
    curve_.gfMultiply(ba, b, a);
    EXPECT_TRUE(Curve::gfEqual(ab, ba));
    curve_.gfMultiply(ab_c, ab, c);
    curve_.gfMultiply(bc, b, c);
    curve_.gfMultiply(a_bc, a, bc);
    EXPECT_TRUE(Curve::gfEqual(ab_c, a_bc));
    Curve::gfAdd(sum, b, c);
    curve_.gfMultiply(left, a, sum);
    curve_.gfMultiply(ac, a, c);
    Curve::gfAdd(right, ab, ac);
    EXPECT_TRUE(Curve::gfEqual(left, right));

    SFieldElement square, self;
    curve_.gfSquare(square, a);
    curve_.gfMultiply(self, a, a);
    EXPECT_TRUE(Curve::gfEqual(square, self));

    SFieldElement inverse, product;
    // A failed inversion would leave the inverse unset, so the test stops here instead of
    // multiplying by it.
    ASSERT_EQ(curve_.gfInvert(inverse, a), 0);
    curve_.gfMultiply(product, a, inverse);
    EXPECT_TRUE(Curve::gfEqual(product, one));

    SBigNumber packed;
    Curve::gfPack(a, packed);
    // 17 coordinates of 15 bits make 255 bits at most.
    EXPECT_LE(vlNumBits(packed), 255);
    SFieldElement unpacked;
    Curve::gfUnpack(unpacked, packed);
    EXPECT_TRUE(Curve::gfEqual(unpacked, a));
  }
  // Zero has no inverse. The output starts as one so that the check below can tell an untouched
  // result from an overwritten one.
  SFieldElement zero, untouched = one;
  Curve::gfClear(zero);
  EXPECT_EQ(curve_.gfInvert(untouched, zero), 1);
  EXPECT_TRUE(Curve::gfEqual(untouched, one));
}

TEST_F(EllipticCurveTest, TraceAndHalfTraceSolveTheQuadratic) {
  int solved = 0, refused = 0;
  for (int round = 0; round < 12; ++round) {
    const SFieldElement beta = RandomElement();
    // The trace by its definition: the sum of beta^(2^i), i = 0 .. 254.
    SFieldElement power, trace;
    Curve::gfCopy(power, beta);
    Curve::gfClear(trace);
    // The field has degree 15 * 17 = 255 over GF(2), hence 255 terms. Each pass adds the current
    // power before squaring it in place.
    for (int i = 0; i < 255; ++i) {
      Curve::gfAdd(trace, trace, power);
      curve_.gfSquare(power, power);
    }
    // A trace lies in GF(2), so the sum is either zero, with no coordinates, or a single
    // coordinate equal to 1.
    ASSERT_LE(trace.word[0], 1);
    EXPECT_EQ(Curve::gfTrace(beta), trace.word[0] == 0 ? 0 : trace.word[1]);

    SFieldElement z;
    if (curve_.gfQuadSolve(z, beta) != 0) {
      EXPECT_EQ(Curve::gfTrace(beta), 1);
      ++refused;
      continue;
    }
    SFieldElement z2, lhs;
    curve_.gfSquare(z2, z);
    // If z is a solution, so is z + 1; the equation is checked and not a particular z.
    Curve::gfAdd(lhs, z2, z);
    EXPECT_TRUE(Curve::gfEqual(lhs, beta));
    ++solved;
  }
  // Both outcomes must turn up among the twelve elements, or one branch of the loop would have
  // gone untested.
  EXPECT_GT(solved, 0);
  EXPECT_GT(refused, 0);

  SFieldElement root, square;
  curve_.gfSquareRoot(root, kCurveB);
  curve_.gfSquare(square, root);
  EXPECT_EQ(square.word[0], 1);
  EXPECT_EQ(square.word[1], kCurveB);
}

TEST_F(EllipticCurveTest, BasePointHasThePrimeOrder) {
  EXPECT_TRUE(curve_.ecOnCurve(Curve::curve_point));
  EXPECT_EQ(Curve::curve_point.x.word[0], kFieldDegree);
  EXPECT_EQ(Curve::curve_point.y.word[0], kFieldDegree);
  EXPECT_EQ(vlNumBits(Curve::prime_order), 241);
  // The order is prime and the base point is not infinity, so reaching infinity here means that
  // its order is exactly this number.
  EXPECT_TRUE(IsInfinity(Multiple(Curve::prime_order)));

  // (n - 1) G = -G = (x, x + y)
  SBigNumber n_minus_1, one;
  vlCopy(n_minus_1, Curve::prime_order);
  vlShortSet(one, 1);
  vlSubtract(n_minus_1, one);
  const ecPoint minus_g = Multiple(n_minus_1);
  ecPoint expected;
  Curve::gfCopy(expected.x, Curve::curve_point.x);
  Curve::gfAdd(expected.y, Curve::curve_point.x, Curve::curve_point.y);
  EXPECT_TRUE(Same(minus_g, expected));
}

TEST_F(EllipticCurveTest, MultiplicationAgreesWithRepeatedAddition) {
  // Value initialisation zeroes both coordinates, which is the point at infinity, the right sum
  // for k = 0.
  ecPoint sum{};
  for (uint16_t k = 0; k <= 20; ++k) {
    SBigNumber scalar;
    vlShortSet(scalar, k);
    EXPECT_TRUE(Same(Multiple(scalar), sum)) << "k = " << k;
    EXPECT_TRUE(curve_.ecOnCurve(sum));
    // Runs after the comparison, so sum is k * G at the top of each pass. The first additions also
    // cover special cases: infinity + G at k = 0 and G + G, a doubling, at k = 1.
    curve_.ecAdd(sum, Curve::curve_point);
  }
}

// The base point's table must give exactly the points the general
// multiplication gives, at both ends of the scalars' range and past it.
TEST_F(EllipticCurveTest, BaseMultiplicationAgreesWithTheGeneralOne) {
  std::vector<SBigNumber> scalars;
  for (uint16_t k : {0, 1, 2, 3, 5, 0xFFFF}) {
    SBigNumber scalar;
    vlShortSet(scalar, k);
    scalars.push_back(scalar);
  }
  SBigNumber order_minus_one = Curve::prime_order;
  SBigNumber one;
  vlShortSet(one, 1);
  vlSubtract(order_minus_one, one);
  // The order minus one gives -G and the order itself gives infinity, the two results at the upper
  // end of the range.
  scalars.push_back(order_minus_one);
  scalars.push_back(Curve::prime_order);
  for (int round = 0; round < 20; ++round) scalars.push_back(RandomScalar());
  // Wider than the table: 17 words of ones.
  uint16_t wide[17];
  for (uint16_t& word : wide) word = 0xFFFF;
  SBigNumber too_wide;
  BigNumberFromWords(too_wide, wide, 17);
  scalars.push_back(too_wide);
  for (size_t i = 0; i < scalars.size(); ++i) {
    // Left uninitialised on purpose of the interface: ecMultiplyBase takes no input point and must
    // write the whole result.
    ecPoint fixed;
    curve_.ecMultiplyBase(fixed, scalars[i]);
    EXPECT_TRUE(Same(fixed, Multiple(scalars[i]))) << "scalar " << i;
  }
}

TEST_F(EllipticCurveTest, GroupLawsHoldOnRandomPoints) {
  for (int round = 0; round < 3; ++round) {
    const SBigNumber a = RandomScalar(), b = RandomScalar(), c = RandomScalar();
    const ecPoint p = Multiple(a), q = Multiple(b), r = Multiple(c);
    ecPoint left = p;
    curve_.ecAdd(left, q);
    curve_.ecAdd(left, r);
    ecPoint qr = q;
    curve_.ecAdd(qr, r);
    ecPoint right = p;
    curve_.ecAdd(right, qr);
    EXPECT_TRUE(Same(left, right));

    // a (b G) = (a b mod n) G
    ecPoint abg = q;
    curve_.ecMultiply(abg, a);
    SBigNumber ab;
    // Reducing the product modulo the order keeps the point the same, since order * G is infinity.
    vlMulMod(ab, a, b, Curve::prime_order);
    EXPECT_TRUE(Same(abg, Multiple(ab)));

    // p - q + q = p
    ecPoint back = p;
    curve_.ecSub(back, q);
    curve_.ecAdd(back, q);
    EXPECT_TRUE(Same(back, p));
  }
}

TEST_F(EllipticCurveTest, PackingRoundTripsAndRefusesNonPoints) {
  for (int round = 0; round < 4; ++round) {
    const ecPoint p = Multiple(RandomScalar());
    SBigNumber packed;
    curve_.ecPack(p, packed);
    // 255 bits for x and one for the choice of y.
    EXPECT_LE(vlNumBits(packed), 256);
    ecPoint unpacked;
    ASSERT_TRUE(curve_.ecUnpack(unpacked, packed));
    EXPECT_TRUE(Same(unpacked, p));
  }
  SBigNumber number;
  ecPoint p;
  // The numbers 0 and 1 both carry x = 0. The first stands for infinity; the second is the finite
  // point, where the equation shrinks to y^2 = b and y is the square root of b.
  vlShortSet(number, 0);
  ASSERT_TRUE(curve_.ecUnpack(p, number));
  EXPECT_TRUE(IsInfinity(p));
  vlShortSet(number, 1);
  ASSERT_TRUE(curve_.ecUnpack(p, number));
  SFieldElement root;
  curve_.gfSquareRoot(root, kCurveB);
  EXPECT_EQ(p.x.word[0], 0);
  EXPECT_TRUE(Curve::gfEqual(p.y, root));
  EXPECT_TRUE(curve_.ecOnCurve(p));

  // An x with no point, and a number wider than a packed point.
  int refused = 0;
  for (uint16_t x = 2; x < 40; ++x) {
    // Doubling leaves the lowest bit, the y bit, at 0 and puts x above it: x = 2 is packed as 4.
    vlShortSet(number, static_cast<uint16_t>(2 * x));
    refused += curve_.ecUnpack(p, number) ? 0 : 1;
  }
  EXPECT_GT(refused, 0);
  uint16_t wide[17] = {};
  // Words run from least to most significant, so this is 2^256, which needs 257 bits, one more
  // than ecUnpack accepts.
  wide[16] = 1;
  BigNumberFromWords(number, wide, 17);
  EXPECT_FALSE(curve_.ecUnpack(p, number));
}

TEST_F(EllipticCurveTest, SignaturesVerifyOnlyForTheirKeyAndDigest) {
  const SBigNumber secret = RandomScalar();
  SBigNumber public_key;
  curve_.cpMakePublicKey(public_key, secret);
  const SBigNumber digest = RandomScalar();
  Curve::cpPair pair;
  curve_.cpSign(secret, RandomScalar(), digest, pair);
  // A zero r would mean that this k was unusable, and the checks below would say nothing about
  // verification.
  ASSERT_NE(pair.r.word[0], 0);
  EXPECT_EQ(curve_.cpVerify(public_key, digest, pair), 1);

  SBigNumber one;
  vlShortSet(one, 1);
  SBigNumber changed;
  vlCopy(changed, digest);
  vlAdd(changed, one);
  EXPECT_EQ(curve_.cpVerify(public_key, changed, pair), 0);
  Curve::cpPair altered = pair;
  vlAdd(altered.s, one);
  EXPECT_EQ(curve_.cpVerify(public_key, digest, altered), 0);
  altered = pair;
  // r plus the order is congruent to r, so a verifier that merely reduced it would accept the
  // pair. It must be refused as out of range.
  vlAdd(altered.r, Curve::prime_order);
  EXPECT_EQ(curve_.cpVerify(public_key, digest, altered), 0);
  SBigNumber other_key;
  curve_.cpMakePublicKey(other_key, RandomScalar());
  EXPECT_EQ(curve_.cpVerify(other_key, digest, pair), 0);
}

TEST_F(EllipticCurveTest, BothSidesOfTheKeyAgreementGetOneSecret) {
  const SBigNumber secret = RandomScalar();
  SBigNumber public_key;
  curve_.cpMakePublicKey(public_key, secret);
  SBigNumber k = RandomScalar(), message;
  // k goes in as the random scalar and comes out as the shared secret. The two sides meet because
  // k * (secret * G) equals secret * (k * G).
  ASSERT_TRUE(curve_.cpEncodeSecret(public_key, message, k));
  SBigNumber decoded;
  ASSERT_TRUE(curve_.cpDecodeSecret(secret, message, decoded));
  EXPECT_TRUE(vlEqual(decoded, k));
  // Guards against both sides agreeing on a trivial value such as zero.
  EXPECT_GT(vlNumBits(decoded), 200);
}

}  // namespace
}  // namespace TVO

// Computes the domain parameters of the signature curve
//   y^2 + xy = x^3 + b over GF(2^255) = GF(2^15)[t] / (t^17 + t^3 + 1), b = 161.
// b lies in GF(2^15), so the curve is defined over GF(q), q = 2^15. Its point
// count there, q + 1 - a, is counted directly; over GF(q^17) the count is
// q^17 + 1 - s_17 with s_0 = 2, s_1 = a, s_k = a s_(k-1) - q s_(k-2).
// The count over GF(q) divides the count over GF(q^17); the quotient must be
// a 241-bit prime n. The base point is G = h P for a point P of the curve,
// h = the cofactor, checked to satisfy n G = infinity.
//
// Usage: tvo-ec-domain FILE          writes domain_parameters.h to FILE (- standard output)
//        tvo-ec-domain --check FILE  exits 0 when FILE holds exactly that text
#include "engine/services/signature/big_number.h"
#include "engine/services/signature/elliptic_curve_context.h"
#include "tools/common/args.h"

#include <gmp.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using TVO::CEllipticCurveContext;
using TVO::SBigNumber;

constexpr uint32_t kQ = 1u << 15;
constexpr uint32_t kSmallPolynomial = (1u << 15) | 3u;  // x^15 + x + 1

uint32_t SmallMul(uint32_t a, uint32_t b) {
  uint32_t product = 0;
  while (b != 0) {
    if (b & 1) {
      product ^= a;
    }
    b >>= 1;
    a <<= 1;
    if (a & kQ) {
      a ^= kSmallPolynomial;
    }
  }
  return product;
}

uint32_t SmallPower(uint32_t a, uint32_t e) {
  uint32_t result = 1;
  while (e != 0) {
    if (e & 1) {
      result = SmallMul(result, a);
    }
    a = SmallMul(a, a);
    e >>= 1;
  }
  return result;
}

// The absolute trace a + a^2 + a^4 + ... + a^(2^14), 0 or 1.
uint32_t SmallTrace(uint32_t a) {
  uint32_t sum = 0;
  for (int i = 0; i < 15; ++i) {
    sum ^= a;
    a = SmallMul(a, a);
  }
  return sum;
}

// Points of the curve over GF(2^15), the point at infinity included. For
// x = 0 there is one point; for x != 0, y = x z with z^2 + z = x + b / x^2
// has two solutions when that element has trace 0 and none otherwise.
long CountSmallCurve() {
  long count = 2;
  for (uint32_t x = 1; x < kQ; ++x) {
    const uint32_t inverse_square = SmallPower(SmallMul(x, x), kQ - 2);
    const uint32_t beta = x ^ SmallMul(TVO::kCurveB, inverse_square);
    if (SmallTrace(beta) == 0) {
      count += 2;
    }
  }
  return count;
}

SBigNumber FromMpz(const mpz_t value) {
  std::vector<uint16_t> words((mpz_sizeinbase(value, 2) + 15) / 16 + 1, 0);
  size_t count = 0;
  mpz_export(words.data(), &count, -1, sizeof(uint16_t), 0, 0, value);
  SBigNumber number;
  TVO::BigNumberFromWords(number, words.data(), static_cast<int>(count));
  return number;
}

bool IsInfinity(const CEllipticCurveContext::ecPoint& p) { return p.x.word[0] == 0 && p.y.word[0] == 0; }

std::string WordList(const uint16_t* words, int count) {
  std::ostringstream out;
  char buffer[16];
  for (int i = 0; i < count; ++i) {
    std::snprintf(buffer, sizeof(buffer), "0x%04X", words[i]);
    out << (i == 0 ? "" : (i % 8 == 0 ? ",\n    " : ", ")) << buffer;
  }
  return out.str();
}

int Fail(const char* message) {
  std::fprintf(stderr, "tvo-ec-domain: %s\n", message);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string output, checked;
  ToolArgs::CParser args("tvo-ec-domain",
                         "Computes the domain parameters of the signature curve (group order, cofactor, base "
                         "point) and writes them as the header engine/services/signature/domain_parameters.h, "
                         "or checks that a header holds exactly what it computes. The count takes a few seconds.");
  args.Text("check", 0, "FILE", &checked, "compare FILE with the computed header instead of writing one");
  args.OptionalPositional("OUTPUT", &output, "the header to write, replaced whole; - writes standard output");
  args.Epilog("exit status: 0 written (or FILE matches), 1 the computation failed, FILE differs or a\n"
              "file cannot be read or written, 2 bad usage.");
  if (const auto status = args.Parse(argc, argv)) {
    return *status;
  }
  if (output.empty() == checked.empty()) {
    return args.UsageError(output.empty() ? "give OUTPUT, or --check FILE" : "OUTPUT and --check cannot go together");
  }
  std::string committed, error;
  if (!checked.empty() && !ToolArgs::ReadInput(checked, committed, error)) {
    return Fail(error.c_str());
  }

  const long small_count = CountSmallCurve();
  const long a = static_cast<long>(kQ) + 1 - small_count;

  mpz_t s_previous, s_current, s_next, q_mpz, total, cofactor, order, remainder;
  mpz_inits(s_previous, s_current, s_next, q_mpz, total, cofactor, order, remainder, nullptr);
  mpz_set_ui(q_mpz, kQ);
  mpz_set_ui(s_previous, 2);
  mpz_set_si(s_current, a);
  for (int k = 2; k <= TVO::kFieldDegree; ++k) {
    mpz_mul_si(s_next, s_current, a);
    mpz_submul(s_next, q_mpz, s_previous);
    mpz_swap(s_previous, s_current);
    mpz_swap(s_current, s_next);
  }
  mpz_pow_ui(total, q_mpz, TVO::kFieldDegree);
  mpz_add_ui(total, total, 1);
  mpz_sub(total, total, s_current);
  mpz_set_si(cofactor, small_count);
  mpz_tdiv_qr(order, remainder, total, cofactor);
  if (mpz_sgn(remainder) != 0) {
    return Fail("the count over GF(2^15) does not divide the count over GF(2^255)");
  }
  if (mpz_probab_prime_p(order, 64) == 0) {
    return Fail("the group order over the cofactor is not prime");
  }
  if (mpz_sizeinbase(order, 2) != 241) {
    return Fail("the prime order is not a 241-bit number");
  }
  const SBigNumber n = FromMpz(order);
  const SBigNumber h = FromMpz(cofactor);
  mpz_clears(s_previous, s_current, s_next, q_mpz, total, cofactor, order, remainder, nullptr);

  // P: the first x of the sequence below that lies on the curve, with y bit 0;
  // G = h P, kept when G and both its coordinates are full (17 coordinates).
  CEllipticCurveContext curve;
  CEllipticCurveContext::ecPoint g{};
  bool found = false;
  for (uint16_t c = 1; c < 1000 && !found; ++c) {
    CEllipticCurveContext::ecPoint p{};
    for (int i = 1; i <= TVO::kFieldDegree; ++i) {
      p.x.word[i] = static_cast<uint16_t>((c * 7919u + i * 104729u) & TVO::kGfMask);
    }
    p.x.word[0] = TVO::kFieldDegree;
    if (p.x.word[TVO::kFieldDegree] == 0 || !curve.ecCalcY(p, 0) || !curve.ecOnCurve(p)) {
      continue;
    }
    CEllipticCurveContext::ecCopy(g, p);
    curve.ecMultiply(g, h);
    if (IsInfinity(g) || g.x.word[0] != TVO::kFieldDegree || g.y.word[0] != TVO::kFieldDegree) {
      continue;
    }
    CEllipticCurveContext::ecPoint check_point;
    CEllipticCurveContext::ecCopy(check_point, g);
    curve.ecMultiply(check_point, n);
    if (!IsInfinity(check_point)) {
      return Fail("n G is not the point at infinity");
    }
    found = true;
  }
  if (!found) {
    return Fail("no base point found");
  }

  std::ostringstream text;
  text << "#pragma once\n\n"
          "// Domain parameters of the signature curve y^2 + xy = x^3 + 161 over\n"
          "// GF(2^255). Generated by tools/ec_domain (tvo-ec-domain THIS-FILE): the\n"
          "// curve has kCofactor * n points with n prime; G = kCofactor * P for a\n"
          "// point P of the curve, and n G is the point at infinity.\n\n"
          "#include <cstdint>\n\n"
          "namespace TVO {\n\n"
       << "inline constexpr int kCofactor = " << small_count << ";\n\n"
       << "// n, 16-bit words least significant first.\n"
       << "inline constexpr int kPrimeOrderWords = " << n.word[0] << ";\n"
       << "inline constexpr uint16_t kPrimeOrder[kPrimeOrderWords] = {\n    "
       << WordList(&n.word[1], n.word[0]) << "};\n\n"
       << "// G, the coefficients of t^0 .. t^16 of each coordinate.\n"
       << "inline constexpr uint16_t kBasePointX[17] = {\n    " << WordList(&g.x.word[1], 17) << "};\n"
       << "inline constexpr uint16_t kBasePointY[17] = {\n    " << WordList(&g.y.word[1], 17) << "};\n\n"
       << "}  // namespace TVO\n";

  if (checked.empty()) {
    return ToolArgs::WriteOutput(output, text.str(), error) ? 0 : Fail(error.c_str());
  }
  if (committed != text.str()) {
    return Fail((checked + ": the committed domain parameters differ from the computed ones").c_str());
  }
  return 0;
}

// The 16-bit print engine on arbitrary formats over a fixed argument list
// (read past its end or as another type it answers 0 or null), and its
// digit generator and integer conversion on arbitrary values, widths and
// precisions. Nothing may be written past a buffer, and the sized form must
// agree with itself at two sizes.
#include "scanner/lmwstring/lm_format_args.h"
#include "scanner/lmwstring/lm_wstring.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

template <typename T>
T Take(const uint8_t*& p, size_t& left) {
  T v{};
  const size_t n = left < sizeof v ? left : sizeof v;
  std::memcpy(&v, p, n);
  p += n;
  left -= n;
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* p = data;
  size_t left = size;
  const double value = Take<double>(p, left);
  const int64_t integer = Take<int64_t>(p, left);
  const int32_t width = Take<int32_t>(p, left);
  const int32_t precision = Take<int32_t>(p, left);
  const int32_t flags = Take<int32_t>(p, left);
  const uint8_t base = Take<uint8_t>(p, left);

  LMWCHAR digits[LMWString::kCvtBufSize];
  int decpt = 0, negative = 0;
  for (bool exponent : {true, false}) {
    const LMWCHAR* d = LMWString::cvt(value, precision, &decpt, &negative, digits, exponent);
    if (LMWString::wcsnlen(d, LMWString::kCvtBufSize) >= static_cast<size_t>(LMWString::kCvtBufSize)) std::abort();
  }
  std::vector<LMWCHAR> field(2 * LMWString::kMaxField + 80);
  size_t written = 0;
  LMWString::number(field.data(), field.size(), integer, base % 40, width, precision, flags, written);

  std::vector<LMWCHAR> format(left / 2 + 1, 0);
  for (size_t i = 0; i + 1 < format.size(); ++i) format[i] = static_cast<LMWCHAR>(p[2 * i] | (p[2 * i + 1] << 8));
  const LMWCHAR text[] = u"text";
  const LMWCHAR units[] = {1, 2, 3, 4, 5, 6};
  int count = 0;
  auto args = [&] {
    return CListFormatArgs({SFormatArg::Int(integer), SFormatArg::Real(value), SFormatArg::String(text),
                            SFormatArg::Units(units), SFormatArg::Count(&count), SFormatArg::Pointer(&count),
                            SFormatArg::Int(width), SFormatArg::Int(precision)});
  };
  std::vector<LMWCHAR> small(64), large(1 << 16);
  auto a1 = args();
  auto a2 = args();
  const int n1 = LMWString::Format(small.data(), small.size(), format.data(), a1);
  const int n2 = LMWString::Format(large.data(), large.size(), format.data(), a2);
  if (n1 != n2 || n1 < 0) std::abort();
  // The terminator stands where the text ends or the buffer does ("%c"
  // of 0 may put other zeros before it); the shorter text is the start of
  // the longer.
  const size_t end1 = std::min<size_t>(static_cast<size_t>(n1), small.size() - 1);
  const size_t end2 = std::min<size_t>(static_cast<size_t>(n2), large.size() - 1);
  if (small[end1] != 0 || large[end2] != 0) std::abort();
  if (std::memcmp(small.data(), large.data(), end1 * sizeof(LMWCHAR)) != 0) std::abort();
  return 0;
}

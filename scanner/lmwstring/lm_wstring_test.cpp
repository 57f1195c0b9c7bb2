/*
 * Checks the 16-bit string functions against literal texts and, for integer directives, against
 * what the C library's snprintf prints. Many format cases go through Fmt, which widens an ASCII
 * format, prints into a large buffer, compares the returned count with the length of the text and
 * hands back a narrow string. Cases about sizes, bases, digit generation or typed argument lists
 * call LMWString directly, since they need their own buffer or a count that differs from the text.
 * The later tests run copying, searching, editing and UTF-8 conversion on local buffers, so no
 * test relies on what another left behind.
 */
#include "scanner/lmwstring/lm_wstring.h"

#include "scanner/lmwstring/lm_format_args.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

// Units from 128 up become '?', so that a wrong unit cannot pass for ASCII: cut to its low byte,
// 0x0141 would read as 'A'.
std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out.push_back(c < 128 ? static_cast<char>(c) : '?');
  return out;
}

// Copies char by char, which is right for ASCII; where char is signed, a byte from 0x80 up would
// be sign-extended.
std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The arguments travel through C varargs, so each must have the type its directive reads: a long
// for "l", a typed pointer for "s" or "p".
template <typename... Args>
std::string Fmt(const std::string& format, Args... args) {
  // Filled with '#' and not zeros, so that a missing terminator is not hidden by a zero that was
  // already there.
  std::vector<LMWCHAR> out(4096, u'#');
  const std::u16string wide = Widen(format);
  const int n = LMWString::swprintf(out.data(), wide.c_str(), args...);
  const std::u16string text(out.data());
  EXPECT_EQ(static_cast<size_t>(n), text.size()) << format;
  return Narrow(text);
}

TEST(LMWStringFormatTest, IntegerDirectives) {
  EXPECT_EQ(Fmt("%5d", 42), "   42");
  EXPECT_EQ(Fmt("%-5d|", 42), "42   |");
  // The width counts the sign: five places hold '-' and four digits, with the zeros after the
  // sign.
  EXPECT_EQ(Fmt("%05d", -42), "-0042");
  EXPECT_EQ(Fmt("%#x", 255), "0xff");
  EXPECT_EQ(Fmt("%#X", 255), "0xFF");
  EXPECT_EQ(Fmt("%#o", 8), "010");
  EXPECT_EQ(Fmt("%u", -1), "4294967295");
  // The expected text, 2^64 - 1, needs a 64-bit long, as does -9000000000 on the next line.
  EXPECT_EQ(Fmt("%lu", -1L), "18446744073709551615");
  EXPECT_EQ(Fmt("%ld", -9000000000L), "-9000000000");
  EXPECT_EQ(Fmt("%d", INT32_MIN), "-2147483648");
  EXPECT_EQ(Fmt("%+d % d %+d", 5, 5, -5), "+5  5 -5");
  EXPECT_EQ(Fmt("%.4d", 7), "0007");
  // A negative "*" width means left-justified in its absolute value: -4 gives "2" and three
  // spaces.
  EXPECT_EQ(Fmt("%*d|%-*d", 4, 1, -4, 2), "   1|2   ");
  EXPECT_EQ(Fmt("%c%3c%-3c|", 'a', 'b', 'c'), "a  bc  |");
  EXPECT_EQ(Fmt("100%%"), "100%");
  // An unknown conversion is printed as it stands, percent sign included, and so is a lone '%' at
  // the end of the format.
  EXPECT_EQ(Fmt("%q %"), "%q %");
}

// Where the engine and the C library are meant to agree, they agree on
// every case. They differ by design where zero padding meets a precision
// (the engine pads) and where the alternate octal form meets a precision
// (the engine always adds its "0").
TEST(LMWStringFormatTest, IntegersAgreeWithTheCLibrary) {
  const char* flagSets[] = {"", "-", "+", " ", "0", "#", "-+", "+0", " 0", "-#", "#0"};
  const char* widths[] = {"", "1", "6", "12"};
  const char* precisions[] = {"", ".1", ".5"};
  const char conversions[] = {'d', 'u', 'o', 'x'};
  const int values[] = {1, -1, 42, -42, 255, INT32_MAX, INT32_MIN, 123456};
  int checked = 0;
  for (const char* flags : flagSets)
    for (const char* width : widths)
      for (const char* precision : precisions)
        for (char conv : conversions)
          for (int value : values) {
            const std::string f = std::string(flags);
            if (*precision && f.find('0') != std::string::npos) continue;
            // C leaves '#' undefined for d and u, so there is nothing to compare with.
            if (f.find('#') != std::string::npos && (conv == 'd' || conv == 'u' || (conv == 'o' && *precision)))
              continue;
            const std::string format = "%" + f + width + precision + conv;
            // The longest field here takes 12 characters, the widest width or "037777777777", so
            // 64 leaves ample room.
            char expected[64];
            std::snprintf(expected, sizeof expected, format.c_str(), value);
            EXPECT_EQ(Fmt(format, value), expected) << format << " " << value;
            ++checked;
          }
  // Guards against skips that quietly empty the table. The five flag sets without '0' or '#' alone
  // give 5 * 4 * 3 * 4 * 8 = 1920 cases.
  EXPECT_GT(checked, 1000);
}

// Digits are counted before they are written, straight into the output:
// every value where a count changes (each power of ten or of two, and one
// below it) prints as the C library prints it, whole and cut short.
TEST(LMWStringFormatTest, EveryDigitCountAgreesWithTheCLibrary) {
  std::vector<uint64_t> values{0, UINT64_MAX, uint64_t{INT64_MAX}, uint64_t{1} << 63};
  // The bound keeps p * 10 within 64 bits: the last pass has p = 10^18 and adds
  // 9999999999999999999.
  for (uint64_t p = 1; p <= UINT64_MAX / 10; p *= 10) values.insert(values.end(), {p - 1, p, p * 10 - 1});
  for (int bit = 0; bit < 64; ++bit) values.insert(values.end(), {(uint64_t{1} << bit) - 1, uint64_t{1} << bit});
  // Widths 22 and 21 exceed the longest decimal field (20 units), so those formats pad for every
  // value; precision 19 adds zeros except to values of 19 or 20 digits.
  const char* formats[] = {"%lu", "%ld", "%lx", "%lo", "%22lu|", "%-21ld|", "%.19lu"};
  for (uint64_t value : values)
    for (const char* format : formats) {
      char expected[64];
      const int length = std::snprintf(expected, sizeof expected, format, value);
      EXPECT_EQ(Fmt(format, value), expected) << format << " " << value;
      // Cut short: the field no longer fits, and is written unit by unit.
      for (size_t size : {size_t{1}, size_t{5}, static_cast<size_t>(length)}) {
        // Size 1 leaves room for the terminator alone, and a size equal to the length loses just
        // the last unit. The length is at least 1, so no size is zero.
        LMWCHAR out[64];
        char cut[64];
        std::snprintf(cut, size, format, value);
        // The return value stays the full length even when the text is cut, as with snprintf.
        EXPECT_EQ(LMWString::snwprintf(out, size, Widen(format).c_str(), value), length) << format << " " << value;
        EXPECT_EQ(Narrow(out), cut) << format << " " << value << " in " << size;
      }
    }
}

TEST(LMWStringFormatTest, FloatingPointDirectives) {
  // Literals are used because the exponent has at least three digits here ("e+004"), where the C
  // library usually prints two. Exact halves round away from zero: 2.5 gives "3" and 0.0625 to
  // three places gives "0.063". "%g" keeps the fixed form for exponent -4 (0.0001) and leaves it
  // at -5 or once the exponent reaches the precision, so 123456789, with exponent 8 against 6,
  // prints as "1.23457e+008". An infinity is padded with spaces even under the zero flag.
  struct SCase {
    const char* format;
    double value;
    const char* expected;
  } cases[] = {
      {"%#.0e", 12345, "1.e+004"},  {"%#.0f", 3, "3."},          {"%.3e", 1234.5, "1.235e+003"},
      {"%e", 0, "0.000000e+000"},   {"%f", 0.5, "0.500000"},     {"%.0f", 2.5, "3"},
      {"%g", 0.0001, "0.0001"},     {"%g", 1e-5, "1e-005"},      {"%E", -1.5e-12, "-1.500000E-012"},
      {"%G", 1e20, "1E+020"},       {"%g", 123456789, "1.23457e+008"}, {"%g", 100, "100"},
      {"%.0g", 7, "7"},             {"%#g", 1.5, "1.50000"},     {"%10.2f|", -3.14159, "     -3.14|"},
      {"%-10.1f|", 2.25, "2.3       |"}, {"%010.3f", -1.5, "-00001.500"}, {"%+f", 1, "+1.000000"},
      {"% .1f", 1, " 1.0"},         {"%.2f", 0.001, "0.00"},     {"%.3f", 0.0625, "0.063"},
      {"%f", 999999.9999999, "1000000.000000"}, {"%.1e", 9.96, "1.0e+001"},
      {"%e", 5e-324, "4.940656e-324"}, {"%.2e", 1e308, "1.00e+308"},
      {"%f", INFINITY, "inf"},      {"%f", -INFINITY, "-inf"},   {"%e", NAN, "nan"},
      {"%g", INFINITY, "inf"},      {"%08f|", INFINITY, "     inf|"}, {"%-6e|", -INFINITY, "-inf  |"},
  };
  for (const auto& c : cases) EXPECT_EQ(Fmt(c.format, c.value), c.expected) << c.format << " " << c.value;
}

TEST(LMWStringFormatTest, StringsPointersAndAddresses) {
  const LMWCHAR hello[] = u"hello";
  EXPECT_EQ(Fmt("[%s]", hello), "[hello]");
  EXPECT_EQ(Fmt("[%8.3s]", hello), "[     hel]");
  EXPECT_EQ(Fmt("[%-7s]", hello), "[hello  ]");
  // The cast matters: varargs carry no type, so the null must be passed as the pointer that "%s"
  // reads.
  EXPECT_EQ(Fmt("%s", static_cast<const LMWCHAR*>(nullptr)), "<NULL>");
  // One unit per address byte: "%la" reads six units and prints hex pairs, "%a" reads four and
  // prints decimals.
  const LMWCHAR mac[] = {0, 17, 34, 51, 68, 255};
  const LMWCHAR ip[] = {192, 168, 0, 1};
  EXPECT_EQ(Fmt("%la", mac), "00:11:22:33:44:ff");
  EXPECT_EQ(Fmt("%lA", mac), "00:11:22:33:44:FF");
  EXPECT_EQ(Fmt("%a", ip), "192.168.0.1");
  EXPECT_EQ(Fmt("%16a|", ip), "     192.168.0.1|");
  // Every digit of a 64-bit pointer.
  EXPECT_EQ(Fmt("%p", reinterpret_cast<const void*>(uintptr_t{0x00007f00deadbeef})), "00007f00deadbeef");
  // A null pointer prints as 16 zeros and not as "<NULL>", unlike a null string.
  EXPECT_EQ(Fmt("%p", static_cast<const void*>(nullptr)), "0000000000000000");
  // Starts at -1 so that a count never stored cannot be taken for a real one; "%n" prints nothing
  // and stores the 3 units before it.
  int count = -1;
  EXPECT_EQ(Fmt("abc%n def", &count), "abc def");
  EXPECT_EQ(count, 3);
}

TEST(LMWStringFormatTest, BoundsAreKept) {
  // A fixed form whose integer digits and fraction exceed the generator's
  // buffer is cut at its last place, not written past it.
  std::vector<LMWCHAR> out(2048, u'#');
  // 1e308 has 309 digits before the point, which puts the '.' at index 309; with 350 decimals the
  // whole would need 659 digits, against a buffer of 352 units.
  const int n = LMWString::swprintf(out.data(), u"%.350f", 1e308);
  const std::u16string text(out.data());
  EXPECT_EQ(static_cast<size_t>(n), text.size());
  EXPECT_GT(text.size(), 309u);
  EXPECT_EQ(text.substr(0, 3), u"100");
  EXPECT_EQ(text[309], u'.');

  // Width and precision digits that overflow an int are held at the limit.
  const int wide = LMWString::snwprintf(out.data(), 8, u"%99999999999d", 1);
  EXPECT_EQ(wide, LMWString::kMaxField);
  // The digit belongs at the far right of a 65535-unit field, so the 7 units that fit beside the
  // terminator are all padding.
  EXPECT_EQ(std::u16string(out.data()), u"       ");
  LMWString::snwprintf(out.data(), 32, u"%.99999999999e", 1.0);
  EXPECT_EQ(std::u16string(out.data()).substr(0, 5), u"1.000");

  // The sized form stops at its size and says how long the text is.
  EXPECT_EQ(LMWString::snwprintf(out.data(), 4, u"%d", 123456), 6);
  EXPECT_EQ(std::u16string(out.data()), u"123");
}

TEST(LMWStringFormatTest, DigitGeneratorBoundsAndRounding) {
  LMWCHAR buf[LMWString::kCvtBufSize];
  int decpt = 0, negative = 0;
  // 9.96 to two digits carries into a new place: the digits are "10" with the point after the
  // second. The sign comes out apart, so the digits hold no '-'.
  EXPECT_EQ(std::u16string(LMWString::ecvtbuf(-9.96, 2, &decpt, &negative, buf)), u"10");
  EXPECT_EQ(decpt, 2);
  EXPECT_EQ(negative, 1);
  EXPECT_EQ(std::u16string(LMWString::fcvtbuf(0.6, 0, &decpt, &negative, buf)), u"1");
  EXPECT_EQ(decpt, 1);
  // Nothing is left of 1e-10 at three decimals, so the digit string is empty and not "0".
  EXPECT_EQ(std::u16string(LMWString::fcvtbuf(1e-10, 3, &decpt, &negative, buf)), u"");
  for (double v : {INFINITY, -INFINITY, NAN}) {
    EXPECT_EQ(LMWString::cvt(v, 10, &decpt, &negative, buf, true)[0], 0);
    EXPECT_EQ(LMWString::cvt(v, 10, &decpt, &negative, buf, false)[0], 0);
  }
  // The counts lie below, on and above both ends of the 0..350 range; even ones take the exponent
  // form and odd ones the fixed form.
  for (int nd : {-5, 0, 349, 350, 351, 100000}) {
    for (double v : {1e308, 1e-308, 5e-324, 1.0, 0.0}) {
      const LMWCHAR* d = LMWString::cvt(v, nd, &decpt, &negative, buf, nd % 2 == 0);
      EXPECT_LT(LMWString::wcslen(d), static_cast<size_t>(LMWString::kCvtBufSize));
      for (const LMWCHAR* p = d; *p; ++p) EXPECT_TRUE(*p >= u'0' && *p <= u'9') << v;
    }
  }
}

TEST(LMWStringFormatTest, NumberRefusesOtherBases) {
  LMWCHAR out[80];
  // Starts at a nonzero value, so the check for 0 below proves that a refused base resets the
  // count.
  size_t written = 99;
  EXPECT_FALSE(LMWString::number(out, 80, 5, 1, 0, -1, 0, written));
  EXPECT_FALSE(LMWString::number(out, 80, 5, 37, 0, -1, 0, written));
  EXPECT_EQ(written, 0u);
  ASSERT_TRUE(LMWString::number(out, 80, 35, 36, 0, -1, LM_LARGE, written));
  EXPECT_EQ(std::u16string(out), u"Z");
  // 5 is 101 in base 2; a width of 6 leaves five places after the sign, hence two zeros.
  ASSERT_TRUE(LMWString::number(out, 80, -5, 2, 6, -1, LM_SIGN | LM_ZEROPAD, written));
  EXPECT_EQ(std::u16string(out), u"-00101");
  // Extreme widths and precisions are held within a field's limits.
  ASSERT_TRUE(LMWString::number(out, 80, -5, 10, INT32_MIN, INT32_MIN, LM_SIGN | LM_PLUS | LM_SPECIAL, written));
  // The minus sign wins over LM_PLUS, and LM_SPECIAL adds no prefix in base 10.
  EXPECT_EQ(std::u16string(out), u"-5");
}

TEST(LMWStringFormatTest, TypedListIsNeverReadPastItsEndOrAsAnotherType) {
  LMWCHAR out[128];
  // The second "%d" meets the real number and prints 0. That item is not kept for the later "%f",
  // which prints 0.000000 and not 2.5.
  CListFormatArgs args({SFormatArg::Int(7), SFormatArg::Real(2.5)});
  LMWString::Format(out, 128, u"%d %d %s %f %a", args);
  EXPECT_EQ(std::u16string(out), u"7 0 <NULL> 0.000000 <NULL>");
}

TEST(LMWStringFormatTest, FromAnsiWidensTheFormat) {
  LMWCHAR out[64];
  EXPECT_EQ(LMWString::swprintf_fromAnsi(out, "n=%d", 12), 4);
  EXPECT_EQ(std::u16string(out), u"n=12");
}

TEST(LMWStringTest, CopyCompareAndSearch) {
  LMWCHAR buf[32];
  LMWString::wcscpy(buf, u"abc");
  LMWString::wcscat(buf, u"DEF");
  EXPECT_EQ(std::u16string(buf), u"abcDEF");
  LMWCHAR pad[6];
  LMWString::wcsncpy(pad, u"xy", 6);
  // The explicit length compares the zero padding too; without it the string would end at the
  // first zero.
  EXPECT_EQ(std::u16string(pad, 6), std::u16string(u"xy\0\0\0\0", 6));
  LMWString::wcsncpy(pad, u"longer", 3);
  EXPECT_EQ(std::u16string(pad, 3), u"lon");
  EXPECT_EQ(pad[3], 0);  // from the first copy: no terminator was written
  LMWString::wcscpy_fromAnsi(buf, "a\x80\xff");
  EXPECT_EQ(buf[1], 0xFF80);
  EXPECT_EQ(buf[2], 0xFFFF);

  EXPECT_EQ(LMWString::wcslen(u"hello"), 5u);
  EXPECT_EQ(LMWString::wcsnlen(u"hello", 3), 3u);
  EXPECT_EQ(LMWString::wcscmp(u"abc", u"abd"), -1);
  EXPECT_EQ(LMWString::wcscmp(u"abd", u"abc"), 1);
  EXPECT_EQ(LMWString::wcscmp(u"abc", u"abc"), 0);
  EXPECT_EQ(LMWString::wcsncmp(u"abcx", u"abcy", 3), 0);
  EXPECT_EQ(LMWString::wcsncmp(u"a", u"b", 0), 0);
  // The limit of 5 lies past both strings, so the comparison must end at the terminator, where 0
  // sorts below 'c'.
  EXPECT_LT(LMWString::wcsncmp(u"ab", u"abc", 5), 0);
  EXPECT_EQ(LMWString::wcsicmp(u"HeLLo", u"hello"), 0);
  EXPECT_EQ(LMWString::wcsnicmp(u"ABCx", u"abcY", 3), 0);
  EXPECT_NE(LMWString::wcsnicmp(u"ABCx", u"abcY", 4), 0);

  const LMWCHAR* s = u"a/b/c";
  EXPECT_EQ(LMWString::wcschr(s, u'/'), s + 1);
  // Searching for 0 finds the terminator itself and not null.
  EXPECT_EQ(LMWString::wcschr(s, 0), s + 5);
  EXPECT_EQ(LMWString::wcschr(s, u'z'), nullptr);
  EXPECT_EQ(LMWString::wcsrchr(s, u'/'), s + 3);
  EXPECT_EQ(LMWString::wcsrchr(s, u'z'), nullptr);
  EXPECT_EQ(LMWString::wcsstr(s, u"b/"), s + 2);
  EXPECT_EQ(LMWString::wcsstr(s, u""), s);
  // The match begins at the last 'c' and then runs into the terminator, which must count as a
  // mismatch.
  EXPECT_EQ(LMWString::wcsstr(s, u"c/"), nullptr);
  EXPECT_EQ(LMWString::wcsspn(u"aabxa", u"ab"), 3u);
  EXPECT_EQ(LMWString::wcscspn(u"xyzab", u"ba"), 3u);
  // The earliest place in the text decides, not the order of the set: 'b' comes before 'c' in s.
  EXPECT_EQ(LMWString::wcspbrk(s, u"cb"), s + 2);
  EXPECT_EQ(LMWString::wcspbrk(s, u"q"), nullptr);
  LMWString::wcscpy(buf, u"abc");
  EXPECT_EQ(std::u16string(LMWString::wcsset(buf, u'z')), u"zzz");
  const LMWCHAR* digits = u"1234x";
  EXPECT_EQ(LMWString::skip_atoi(digits), 1234);
  EXPECT_EQ(*digits, u'x');
}

TEST(LMWStringTest, FindAndReplace) {
  EXPECT_EQ(LMWString::Find(u"abcabc", u"bc", 0), 1);
  // The result counts from the beginning of the string, not from the start position: searching
  // from 2 skips the match at 1 and returns 4.
  EXPECT_EQ(LMWString::Find(u"abcabc", u"bc", 2), 4);
  EXPECT_EQ(LMWString::Find(u"abcabc", u"", 3), 3);
  EXPECT_EQ(LMWString::Find(u"abcabc", u"bc", 6), -1);
  EXPECT_EQ(LMWString::Find(u"abcabc", u"abcd", 3), -1);
  EXPECT_EQ(LMWString::Find(nullptr, u"a", 0), -1);
  EXPECT_EQ(LMWString::Find(u"abc", u"a", -1), -1);

  // Replacement goes left to right without overlap, so "aaaa" holds "aa" twice. Replacing "-" by
  // "--" shows that inserted text is not searched again, which would never end.
  struct SCase {
    const char16_t *text, *old, *repl, *expected;
    bool replaced;
  } cases[] = {
      {u"a-b-c", u"-", u"+", u"a+b+c", true},   {u"a-b-c", u"-", u"--", u"a--b--c", true},
      {u"aaaa", u"aa", u"b", u"bb", true},       {u"abc", u"x", u"y", u"abc", false},
      {u"ab", u"abc", u"", u"ab", false},        {u"xabx", u"ab", u"", u"xx", true},
  };
  for (const auto& c : cases) {
    LMWCHAR buf[32];
    LMWString::wcscpy(buf, c.text);
    EXPECT_EQ(LMWString::Replace(buf, c.old, c.repl), c.replaced) << Narrow(c.text);
    EXPECT_EQ(std::u16string(buf), c.expected);
  }
  EXPECT_FALSE(LMWString::Replace(nullptr, u"a", u"b"));
}

TEST(LMWStringTest, EditingHelpers) {
  struct SCase {
    // Two backslashes collapse to one space that is both leading and trailing, so nothing remains.
    const char16_t *in, *out;
  } trims[] = {{u"  a\t\tb//c  ", u"a b c"}, {u"\"x\"", u"x"}, {u"\\\\", u""}, {u"", u""}, {u"ab", u"ab"}};
  for (const auto& c : trims) {
    LMWCHAR buf[32];
    LMWString::wcscpy(buf, c.in);
    LMWString::TrimPlus(buf);
    EXPECT_EQ(std::u16string(buf), c.out) << Narrow(c.in);
  }
  // Forcing puts the point before an exponent ("1.e+004"). Cropping drops the zeros that end the
  // fraction, and the point too once no fraction is left; text without a point keeps its digits.
  struct SNum {
    const char16_t *in, *forced, *cropped;
  } nums[] = {{u"12", u"12.", u"12"},
              {u"1e+004", u"1.e+004", u"1e+004"},
              {u"1.500", u"1.500", u"1.5"},
              {u"2.000e+003", u"2.000e+003", u"2e+003"},
              {u"0.0", u"0.0", u"0"}};
  for (const auto& c : nums) {
    LMWCHAR buf[32];
    LMWString::wcscpy(buf, c.in);
    LMWString::forcdecpt(buf);
    EXPECT_EQ(std::u16string(buf), c.forced);
    // Copied afresh, because both helpers edit in place and cropping must not see the forced
    // point.
    LMWString::wcscpy(buf, c.in);
    LMWString::cropzeros(buf);
    EXPECT_EQ(std::u16string(buf), c.cropped);
  }
}

TEST(LMWStringTest, Utf8Conversions) {
  // 0xD83D and 0xDE00 pair up to U+1F600 (0x10000 + 0x3D * 0x400 + 0x200), four bytes in UTF-8.
  // The lone 0xD800 is dropped, yet the conversion still returns true.
  const LMWCHAR text[] = {u'a', 0x00E9, 0x4E2D, 0xD83D, 0xDE00, 0xD800, u'z', 0};
  char utf8[32];
  EXPECT_TRUE(LMWString::ConvertLMWCHARBufferToUTF8Buffer(text, utf8, sizeof utf8));
  EXPECT_EQ(std::string(utf8), "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80z");
  // Cut short on a character boundary.
  EXPECT_FALSE(LMWString::ConvertLMWCHARBufferToUTF8Buffer(text, utf8, 5));
  // 'a' and U+00E9 take 3 of the 5 bytes; the next character needs 3 more besides the terminator,
  // so it is left out whole.
  EXPECT_EQ(std::string(utf8), "a\xC3\xA9");
  EXPECT_FALSE(LMWString::ConvertLMWCHARBufferToUTF8Buffer(nullptr, utf8, 5));

  LMWCHAR back[16];
  ASSERT_TRUE(LMWString::ConvertUTF8ToLMWCHARBuffer("a\xC3\xA9\xF0\x9F\x98\x80", back, 16));
  EXPECT_EQ(std::u16string(back), std::u16string({u'a', 0x00E9, 0xD83D, 0xDE00}));
  // An overlong form of zero, and on the next line an encoded surrogate (0xD800): UTF-8 forbids
  // both.
  EXPECT_FALSE(LMWString::ConvertUTF8ToLMWCHARBuffer("\xC0\x80", back, 16));
  EXPECT_FALSE(LMWString::ConvertUTF8ToLMWCHARBuffer("\xED\xA0\x80", back, 16));

  std::u16string s;
  EXPECT_TRUE(LMWString::ConvertLMWCHARBufferToString(u"abc", s));
  EXPECT_EQ(s, u"abc");
  EXPECT_FALSE(LMWString::ConvertLMWCHARBufferToString(nullptr, s));
  const std::u16string empty;
  // Filled with 'x' so that the terminator written for an empty string can be seen; empty input
  // succeeds where null fails.
  LMWCHAR out[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_TRUE(LMWString::ConvertStringToLMWCHARBuffer(&empty, out, 4));
  EXPECT_EQ(out[0], 0);
  EXPECT_FALSE(LMWString::ConvertStringToLMWCHARBuffer(nullptr, out, 4));
}

}  // namespace

// The UTF converters and the URL unescaping against answers worked out
// once with Python's codecs and urllib (testdata/make_codec_cases.py):
// hand-picked edge cases and a seeded random batch, with the target room,
// the result code and the consumed count of every conversion.
#include "engine/foundation/strings/unicode_codecs.h"
#include "engine/foundation/strings/xml_url_escaping.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One line of the table. Input and output are held as 32-bit values whatever the unit size of op,
// so that a single type serves all the conversions.
struct SCase {
  int line = 0;
  std::string op;
  ConversionFlags flags = strictConversion;
  // Target units the converter is given; a small number forces targetExhausted.
  size_t room = 0;
  std::vector<uint32_t> in;
  int result = 0;
  size_t consumed = 0;
  std::vector<uint32_t> out;
};

// Cuts a run of hex digits into units of equal width: "d83dde00" with 4 digits gives 0xD83D and
// 0xDE00. "-" stands for no units, because reading with >> skips blanks and could not return an
// empty field.
std::vector<uint32_t> Units(const std::string& hex, size_t digits) {
  std::vector<uint32_t> units;
  if (hex == "-") {
    return units;
  }
  for (size_t i = 0; i + digits <= hex.size(); i += digits) {
    units.push_back(static_cast<uint32_t>(std::stoul(hex.substr(i, digits), nullptr, 16)));
  }
  return units;
}

// Hex digits per unit on one side of the conversion. For "u8u16" the second 'u' is at 2, so the
// input reads "8" and gives 2 digits, the output reads "16" and gives 4.
size_t Digits(const std::string& op, bool input) {
  if (op == "url") {
    return 2;
  }
  if (op == "wurl") {
    return 8;
  }
  // "u8u16": the input's bits after the first 'u', the output's after the second.
  const size_t second = op.find('u', 1);
  const int bits = std::stoi(input ? op.substr(1, second - 1) : op.substr(second + 1));
  return static_cast<size_t>(bits / 4);
}

// Parsed on the first call and then shared by both tests. The path is relative to the working
// directory; if the file can't be opened the list stays empty, which the count checks at the end
// of the tests turn into a failure.
const std::vector<SCase>& Cases() {
  static const std::vector<SCase> cases = [] {
    std::vector<SCase> all;
    std::ifstream file("testdata/codec_cases.txt");
    std::string text;
    int number = 0;
    while (std::getline(file, text)) {
      ++number;
      std::istringstream fields(text);
      SCase c;
      int flags = 0;
      std::string in;
      std::string out;
      // The order of the fields in a table line; Digits needs op, so the units are split only
      // after this.
      fields >> c.op >> flags >> c.room >> in >> c.result >> c.consumed >> out;
      c.line = number;
      c.flags = static_cast<ConversionFlags>(flags);
      c.in = Units(in, Digits(c.op, true));
      c.out = Units(out, Digits(c.op, false));
      all.push_back(c);
    }
    return all;
  }();
  return cases;
}

struct SRun {
  int result;
  size_t consumed;
  std::vector<uint32_t> out;
};

// Narrows the input to the converter's own unit type, runs it and widens the result again for
// comparison.
template <class In, class Out, class F>
SRun Run(const SCase& c, F convert) {
  const std::vector<In> in(c.in.begin(), c.in.end());
  // Exactly the room of the case, so that a write past it is caught.
  std::vector<Out> out(c.room);
  const In* s = in.data();
  Out* t = out.data();
  const int result = convert(&s, in.data() + in.size(), &t, out.data() + out.size(), c.flags);
  // Only the units before the advanced cursor count as output, not the zeros left behind it.
  const Out* begin = out.data();
  const Out* end = t;
  return {result, static_cast<size_t>(s - in.data()), std::vector<uint32_t>(begin, end)};
}

SRun Convert(const SCase& c) {
  if (c.op == "u8u16") {
    return Run<UTF8, UTF16>(c, ConvertUTF8toUTF16);
  }
  if (c.op == "u8u32") {
    // This converter takes no flags; the lambda drops them to fit the call in Run.
    return Run<UTF8, UTF32>(c, [](const UTF8** s, const UTF8* se, UTF32** t, UTF32* te, ConversionFlags) {
      return ConvertUTF8toUTF32(s, se, t, te);
    });
  }
  if (c.op == "u16u8") {
    return Run<UTF16, UTF8>(c, ConvertUTF16toUTF8);
  }
  if (c.op == "u16u32") {
    return Run<UTF16, UTF32>(c, ConvertUTF16toUTF32);
  }
  if (c.op == "u32u8") {
    return Run<UTF32, UTF8>(c, ConvertUTF32toUTF8);
  }
  if (c.op == "u32u16") {
    return Run<UTF32, UTF16>(c, ConvertUTF32toUTF16);
  }
  ADD_FAILURE() << "line " << c.line << ": unknown operation " << c.op;
  return {};
}

TEST(UnicodeCodecsDifferential, ConvertersAgreeWithPython) {
  int checked = 0;
  for (const SCase& c : Cases()) {
    if (c.op == "url" || c.op == "wurl") {
      continue;
    }
    const SRun r = Convert(c);
    EXPECT_EQ(r.result, c.result) << "line " << c.line;
    EXPECT_EQ(r.consumed, c.consumed) << "line " << c.line;
    EXPECT_EQ(r.out, c.out) << "line " << c.line;
    ++checked;
  }
  // The table is read from the source tree: an empty one must not pass.
  EXPECT_GT(checked, 1000);
}

TEST(UnicodeCodecsDifferential, UrlUnescapingAgreesWithPython) {
  int checked = 0;
  for (const SCase& c : Cases()) {
    if (c.op == "url") {
      TVO::BaseString<char> text;
      for (const uint32_t b : c.in) {
        text += static_cast<char>(b);
      }
      UnEscapeURL(text);
      // Through unsigned char, since a signed char 0xE9 would widen to 0xFFFFFFE9.
      const std::vector<uint32_t> out(reinterpret_cast<const unsigned char*>(text.data()),
                                      reinterpret_cast<const unsigned char*>(text.data()) + text.size());
      EXPECT_EQ(out, c.out) << "line " << c.line;
      ++checked;
    } else if (c.op == "wurl") {
      TVO::BaseString<wchar_t> text;
      for (const uint32_t ch : c.in) {
        text += static_cast<wchar_t>(ch);
      }
      UnEscapeURL(text);
      const std::vector<uint32_t> out(text.begin(), text.end());
      EXPECT_EQ(out, c.out) << "line " << c.line;
      ++checked;
    }
  }
  EXPECT_GT(checked, 300);
}

}  // namespace

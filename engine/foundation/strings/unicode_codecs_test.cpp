/*
 * Checks the text codecs on small hand-written inputs, comparing the result code, the output and
 * often the cursor positions. The converter tests share one pattern: a target larger or smaller
 * than needed, a source and a target cursor passed by address, then the target cut down to where
 * its cursor stopped. Strict and lenient modes are set side by side where they differ. The Base64
 * and case-swapping tests start from filled strings, which shows whether a call replaces the old
 * content or leaves it.
 */
#include "engine/foundation/strings/unicode_codecs.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

// What one UTF-32 to UTF-16 call produced: units holds just what was written, consumed how far the
// source cursor moved.
struct SUtf16Result {
  ConversionResult result;
  std::vector<UTF16> units;
  size_t consumed;
};

// Runs the converter with a target of exactly room units, so a test can choose where the space
// ends.
SUtf16Result From32(std::vector<UTF32> in, size_t room, ConversionFlags flags) {
  std::vector<UTF16> out(room);
  const UTF32* s = in.data();
  UTF16* t = out.data();
  const ConversionResult r = ConvertUTF32toUTF16(&s, s + in.size(), &t, out.data() + room, flags);
  // The cursor ends one past the last unit written, so the difference is the output length.
  out.resize(static_cast<size_t>(t - out.data()));
  return {r, out, static_cast<size_t>(s - in.data())};
}

TEST(UnicodeCodecs, Utf32ToUtf16) {
  // 0x1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, added to 0xD800 give 0xD83D; its
  // lower ten, 0x200, added to 0xDC00 give 0xDE00.
  auto r = From32({0x1F600}, 4, strictConversion);
  EXPECT_EQ(r.result, conversionOK);
  EXPECT_EQ(r.units, (std::vector<UTF16>{0xD83D, 0xDE00}));
  // A pair needs two units. With room for one, neither half may be written and the source must
  // stay put, or a retry with more room would lose the character.
  r = From32({0x1F600}, 1, lenientConversion);
  EXPECT_EQ(r.result, targetExhausted);
  EXPECT_TRUE(r.units.empty());
  EXPECT_EQ(r.consumed, 0u);
  r = From32({0x110000, 0x41}, 4, lenientConversion);
  EXPECT_EQ(r.units, (std::vector<UTF16>{0xFFFD, 0x41}));
  r = From32({0x110000, 0x41}, 4, strictConversion);
  EXPECT_EQ(r.result, sourceIllegal);
  EXPECT_EQ(r.units, (std::vector<UTF16>{0x41}));
  // The cursor is left on the surrogate at index 1, after the converted 0x41.
  r = From32({0x41, 0xD800}, 4, strictConversion);
  EXPECT_EQ(r.result, sourceIllegal);
  EXPECT_EQ(r.consumed, 1u);
}

TEST(UnicodeCodecs, Utf16ToUtf32) {
  // The rows cover a whole pair, a high half followed by a non-surrogate, a lone low half and a
  // high half at the very end. Where the result is not conversionOK, consumed is the index of the
  // unit that stopped the call.
  const struct {
    std::vector<UTF16> in;
    ConversionFlags flags;
    ConversionResult result;
    std::vector<UTF32> out;
    size_t consumed;
  } cases[] = {
      {{0xD83D, 0xDE00}, strictConversion, conversionOK, {0x1F600}, 2},
      {{0xD83D, 0x0041}, lenientConversion, conversionOK, {0xD83D, 0x41}, 2},
      {{0xD83D, 0x0041}, strictConversion, sourceIllegal, {}, 0},
      {{0x41, 0xDC00}, strictConversion, sourceIllegal, {0x41}, 1},
      // A final high surrogate waits for its low half in the next buffer.
      {{0x41, 0xD83D}, strictConversion, sourceExhausted, {0x41}, 1},
      {{0x41, 0xD83D}, lenientConversion, sourceExhausted, {0x41}, 1},
      {{0xDC00, 0xD83D, 0xD83D, 0xDE00}, lenientConversion, conversionOK, {0xDC00, 0xD83D, 0x1F600}, 4},
  };
  for (const auto& c : cases) {
    // Four is enough for the longest row, which yields three characters, so no row ends for lack
    // of room.
    std::vector<UTF32> out(4);
    const UTF16* s = c.in.data();
    UTF32* t = out.data();
    EXPECT_EQ(ConvertUTF16toUTF32(&s, s + c.in.size(), &t, t + 4, c.flags), c.result);
    out.resize(static_cast<size_t>(t - out.data()));
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(static_cast<size_t>(s - c.in.data()), c.consumed);
  }
}

TEST(UnicodeCodecs, PairSplitBetweenBuffersConvertsWhole) {
  const std::vector<UTF16> first{0x41, 0xD83D};
  const std::vector<UTF16> second{0xDE00};
  std::vector<UTF8> bytes(8);
  // The target cursor is kept across both calls, so the second one appends its four bytes after
  // the 0x41 of the first.
  UTF8* t = bytes.data();
  const UTF16* s = first.data();
  EXPECT_EQ(ConvertUTF16toUTF8(&s, s + first.size(), &t, bytes.data() + 8, strictConversion), sourceExhausted);
  // The caller carries the unconsumed high surrogate over to the next buffer.
  ASSERT_EQ(s, first.data() + 1);
  // Only the high half is carried: 0x41 was consumed already and would otherwise be written twice.
  std::vector<UTF16> carried{*s, second[0]};
  s = carried.data();
  EXPECT_EQ(ConvertUTF16toUTF8(&s, s + carried.size(), &t, bytes.data() + 8, strictConversion), conversionOK);
  bytes.resize(static_cast<size_t>(t - bytes.data()));
  EXPECT_EQ(bytes, (std::vector<UTF8>{0x41, 0xF0, 0x9F, 0x98, 0x80}));
}

// Values UTF-8 has no form for: strict stops on them, lenient writes U+FFFD.
TEST(UnicodeCodecs, Utf8WritersRejectValuesWithoutUtf8Form) {
  // Each value is placed between 0x41 and 0x42. A 0x42 in the expected bytes shows that conversion
  // went on past the value; its absence shows that it stopped there.
  const struct {
    UTF32 value;
    ConversionFlags flags;
    ConversionResult result;
    std::vector<UTF8> bytes;
  } cases[] = {
      {0x10FFFF, strictConversion, conversionOK, {0x41, 0xF4, 0x8F, 0xBF, 0xBF, 0x42}},
      {0x110000, strictConversion, sourceIllegal, {0x41}},
      {0x1FFFFF, strictConversion, sourceIllegal, {0x41}},
      {0xFFFFFFFF, strictConversion, sourceIllegal, {0x41}},
      {0xD800, strictConversion, sourceIllegal, {0x41}},
      {0x110000, lenientConversion, conversionOK, {0x41, 0xEF, 0xBF, 0xBD, 0x42}},
      {0x1FFFFF, lenientConversion, conversionOK, {0x41, 0xEF, 0xBF, 0xBD, 0x42}},
      {0x80000000, lenientConversion, conversionOK, {0x41, 0xEF, 0xBF, 0xBD, 0x42}},
      {0xDFFF, lenientConversion, conversionOK, {0x41, 0xEF, 0xBF, 0xBD, 0x42}},
  };
  for (const auto& c : cases) {
    const std::vector<UTF32> in{0x41, c.value, 0x42};
    std::vector<UTF8> out(16);
    const UTF32* s = in.data();
    UTF8* t = out.data();
    EXPECT_EQ(ConvertUTF32toUTF8(&s, s + in.size(), &t, out.data() + out.size(), c.flags), c.result) << c.value;
    out.resize(static_cast<size_t>(t - out.data()));
    EXPECT_EQ(out, c.bytes) << c.value;
    // Either all three values are consumed, or the cursor rests on the middle one at index 1.
    EXPECT_EQ(s - in.data(), c.result == conversionOK ? 3 : 1) << c.value;
  }
  // A lone surrogate read leniently from UTF-16 has no UTF-8 form either.
  const std::vector<UTF16> units{0xDC00, 0x41, 0xD800, 0x42};
  std::vector<UTF8> out(16);
  const UTF16* s = units.data();
  UTF8* t = out.data();
  EXPECT_EQ(ConvertUTF16toUTF8(&s, s + units.size(), &t, out.data() + out.size(), lenientConversion), conversionOK);
  out.resize(static_cast<size_t>(t - out.data()));
  EXPECT_EQ(out, (std::vector<UTF8>{0xEF, 0xBF, 0xBD, 0x41, 0xEF, 0xBF, 0xBD, 0x42}));
}

TEST(UnicodeCodecs, Utf8ReadersRejectEncodedSurrogates) {
  // ED A0 BD has the three-byte shape and would decode to 0xD83D, a high surrogate, which UTF-8
  // does not allow.
  const std::vector<UTF8> bytes{0x41, 0xED, 0xA0, 0xBD};
  // Lenient mode makes no difference to the reader here: both modes stop on the 0xED, with only
  // 0x41 written.
  for (const ConversionFlags flags : {strictConversion, lenientConversion}) {
    std::vector<UTF16> units(4);
    const UTF8* s = bytes.data();
    UTF16* t = units.data();
    EXPECT_EQ(ConvertUTF8toUTF16(&s, s + bytes.size(), &t, units.data() + 4, flags), sourceIllegal);
    EXPECT_EQ(s, bytes.data() + 1);
    EXPECT_EQ(t, units.data() + 1);
  }
  std::vector<UTF32> values(4);
  const UTF8* s = bytes.data();
  UTF32* t = values.data();
  EXPECT_EQ(ConvertUTF8toUTF32(&s, s + bytes.size(), &t, values.data() + 4), sourceIllegal);
  EXPECT_EQ(s, bytes.data() + 1);
  EXPECT_FALSE(isLegalUTF8Sequence(bytes.data() + 1, bytes.data() + bytes.size()));
}

TEST(UnicodeCodecs, Utf8RoundTripsAndErrors) {
  // One character for each UTF-8 length: 1 + 2 + 3 + 4 gives the 10 bytes expected below. Each
  // conversion feeds the next, and the last must reproduce the bytes of the first.
  const std::vector<UTF32> text{0x41, 0xE9, 0x20AC, 0x1F600};
  std::vector<UTF8> bytes(16);
  const UTF32* s = text.data();
  UTF8* t = bytes.data();
  ASSERT_EQ(ConvertUTF32toUTF8(&s, s + text.size(), &t, t + bytes.size(), strictConversion), conversionOK);
  bytes.resize(static_cast<size_t>(t - bytes.data()));
  EXPECT_EQ(bytes.size(), 10u);

  std::vector<UTF16> units(8);
  const UTF8* b = bytes.data();
  UTF16* u = units.data();
  ASSERT_EQ(ConvertUTF8toUTF16(&b, b + bytes.size(), &u, u + 8, strictConversion), conversionOK);
  units.resize(static_cast<size_t>(u - units.data()));
  EXPECT_EQ(units, (std::vector<UTF16>{0x41, 0xE9, 0x20AC, 0xD83D, 0xDE00}));

  std::vector<UTF8> again(16);
  const UTF16* us = units.data();
  UTF8* a = again.data();
  ASSERT_EQ(ConvertUTF16toUTF8(&us, us + units.size(), &a, a + 16, strictConversion), conversionOK);
  again.resize(static_cast<size_t>(a - again.data()));
  EXPECT_EQ(again, bytes);

  // A cut sequence, an illegal one, and too little room each stop on the lead byte.
  const UTF8 cut[] = {0x41, 0xE2, 0x82};
  // C1 81 is an overlong form: its payload bits give 0x41, which must be written as one byte.
  const UTF8 bad[] = {0x41, 0xC1, 0x81};
  // Complete and legal, but its row has room for one character, and the leading 0x41 takes it.
  const UTF8 big[] = {0x41, 0xF0, 0x9F, 0x98, 0x80};
  UTF32 out[4];
  const struct {
    const UTF8* in;
    size_t length;
    size_t room;
    ConversionResult result;
  } cases[] = {{cut, 3, 4, sourceExhausted}, {bad, 3, 4, sourceIllegal}, {big, 5, 1, targetExhausted}};
  for (const auto& c : cases) {
    const UTF8* p = c.in;
    UTF32* o = out;
    EXPECT_EQ(ConvertUTF8toUTF32(&p, p + c.length, &o, o + c.room), c.result);
    EXPECT_EQ(p, c.in + 1);
    EXPECT_EQ(o, out + 1);
  }
}

TEST(UnicodeCodecs, LegalUtf8) {
  // The rows sit on both sides of the limits: ED 9F BF is U+D7FF, the last value before the
  // surrogates, and EE 80 80 is U+E000, the first after them. F4 8F BF BF is U+10FFFF, while F4 90
  // 80 80 would be 0x110000. E0 80 80 and C1 81 are overlong, F8 would lead five bytes, and 80 is
  // a continuation byte without a lead.
  const struct {
    std::vector<unsigned char> bytes;
    bool legal;
  } cases[] = {
      {{0xED, 0xA0, 0x80}, false}, {{0xED, 0xBF, 0xBF}, false}, {{0xED, 0x9F, 0xBF}, true},
      {{0xEE, 0x80, 0x80}, true},  {{0xE0, 0x80, 0x80}, false}, {{0xC1, 0x81}, false},
      {{0xF4, 0x90, 0x80, 0x80}, false}, {{0xF4, 0x8F, 0xBF, 0xBF}, true}, {{0xC3, 0xA9}, true},
      {{0xF8, 0x88, 0x80, 0x80, 0x80}, false}, {{0x80}, false},
  };
  for (const auto& c : cases) {
    // The cast prints the lead byte as a number in a failure message, not as a raw character.
    EXPECT_EQ(isLegalUTF8(c.bytes.data(), static_cast<int>(c.bytes.size())), c.legal) << int(c.bytes[0]);
  }
  // The lead C3 asks for two bytes, so the same data is legal with the end at 2 and illegal with
  // the end at 1.
  const unsigned char e9[] = {0xC3, 0xA9};
  EXPECT_TRUE(isLegalUTF8Sequence(e9, e9 + 2));
  EXPECT_FALSE(isLegalUTF8Sequence(e9, e9 + 1));
  // An empty range at the end of a heap block: nothing past it is read.
  const std::vector<unsigned char> lead = {0xC3};
  EXPECT_FALSE(isLegalUTF8Sequence(lead.data() + 1, lead.data() + 1));
}

TEST(UnicodeCodecs, NarrowingTo16Bits) {
  TVO::BaseString<unsigned short> out;
  // Relies on a 32-bit wchar_t, where the literal is two characters. 0x1F600 keeps its low 16
  // bits, 0xF600, and gives one unit, not a pair.
  EXPECT_EQ(WideStringToLE16(L"a\U0001F600", 2, out), 2);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], 'a');
  EXPECT_EQ(out[1], 0xF600);
}

TEST(Base64, EncodesBytes) {
  // Inputs of one, two, three and four bytes cover both padding lengths and none. The last row
  // also reaches '/', the value 63. No input holds a zero byte, since strlen measures it.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"", ""}, {"M", "TQ=="}, {"Ma", "TWE="}, {"Man", "TWFu"}, {"\xFF\xFE\xFD\xFC", "//79/A=="}};
  for (const auto& c : cases) {
    // The old content must be gone afterwards, for the empty input too.
    TVO::BaseString<char> out("old");
    EXPECT_EQ(Base64Encode(reinterpret_cast<const unsigned char*>(c.in), static_cast<unsigned>(strlen(c.in)), out),
              static_cast<int>(strlen(c.out)));
    EXPECT_EQ(out, c.out);
  }
  TVO::BaseString<wchar_t> wide(L"keep");
  EXPECT_EQ(Base64Encode(L"", wide), 0);
  EXPECT_EQ(wide, L"keep");
  // U+00E9 is first turned into C3 A9; those two bytes encode to "w6k=", four characters.
  EXPECT_EQ(Base64Encode(L"\u00E9", wide), 4);
  EXPECT_EQ(wide, L"w6k=");
}

TEST(Base64, DecodesAndStopsAtForeignCharacters) {
  // "TQ" lacks its padding and still gives a byte. "T===" has only six bits, too few for one. "TW
  // E" ends at the space with twelve bits: the first eight are 'M' and the other four are dropped.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"TWE=", "Ma"}, {"TQ", "M"}, {"TWFu\nTWFu", "Man"}, {"TWFuTWFu", "ManMan"}, {"", ""}, {"T===", ""},
               {"TW E", "M"}};
  for (const auto& c : cases) {
    TVO::BaseString<char> out("old");
    EXPECT_EQ(Base64Decode(c.in, out), static_cast<int>(strlen(c.out))) << c.in;
    EXPECT_EQ(out, c.out) << c.in;
  }
  // Start values that a successful call must overwrite, even when it decodes nothing.
  unsigned char* bytes = nullptr;
  int length = -1;
  EXPECT_EQ(Base64Decode("", bytes, length), 0);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(bytes[0], 0);
  // The array belongs to the caller, also when the length is 0.
  delete[] bytes;

  TVO::BaseString<wchar_t> wide(L"keep");
  EXPECT_EQ(Base64Decode("", wide), 0);
  EXPECT_EQ(wide, L"keep");
  // The result counts characters, not bytes: C3 A9 is one.
  EXPECT_EQ(Base64Decode(L"w6k=", wide), 1);
  EXPECT_EQ(wide, L"\u00E9");
}

TEST(EncodeCase, SwapsEveryStepthLetter) {
  // Indexes 0, 2 and 4 are swapped; the next one, 6, equals the length and is returned.
  TVO::BaseString<char> text("abcdef");
  EXPECT_EQ(EncodeCase(text, 2), 6);
  EXPECT_EQ(text, "AbCdEf");
  // With step 1 the digit is visited as well, but stays as it is.
  TVO::BaseString<char> mixed("A1b");
  EXPECT_EQ(EncodeCase(mixed, 1), 3);
  EXPECT_EQ(mixed, "a1B");
}

// Wide text to 16-bit units and back: pairs for characters past U+FFFF,
// U+FFFD past U+10FFFF, lone surrogates kept in both directions.
TEST(UnicodeCodecs, WideTextThroughUtf16Units) {
  // Builds the text from numbers, because a literal can't spell lone surrogates or values above
  // U+10FFFF with universal character names.
  auto wide = [](std::initializer_list<uint32_t> codes) {
    TVO::BaseString<wchar_t> text;
    for (const uint32_t c : codes) text.push_back(static_cast<wchar_t>(c));
    return text;
  };
  // 0xD800 stands before 'z', so it has no low half to join. Only 0x1F600 grows, and four
  // characters become five units.
  const TVO::BaseString<wchar_t> text = wide({'a', 0x1F600, 0xD800, 'z'});
  std::vector<uint16_t> units;
  WideToUtf16Units(text, units);
  EXPECT_EQ(units, (std::vector<uint16_t>{u'a', 0xD83D, 0xDE00, 0xD800, u'z'}));
  EXPECT_TRUE(WideFromUtf16Units(units.data(), static_cast<int>(units.size())) == text);
  WideToUtf16Units(wide({0x110000}), units);
  EXPECT_EQ(units, std::vector<uint16_t>{0xFFFD});
  // A high half in the last place: the reader must keep it without looking for a partner past the
  // given length.
  const uint16_t highAtEnd[] = {u'x', 0xDBFF};
  EXPECT_TRUE(WideFromUtf16Units(highAtEnd, 2) == wide({'x', 0xDBFF}));
  EXPECT_TRUE(WideFromUtf16Units(highAtEnd, 0).empty());
}

}  // namespace

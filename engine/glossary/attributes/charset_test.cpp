/*
 * Checks the conversions of CCharset, its setters and its text questions against known table rows.
 * Letters in the case tables stand for a position in the charset table, so reordering that table
 * breaks these expectations. Constructors and setters are tested apart, because the same bad value
 * gives byte 0 in one and a failure code in the other.
 */
#include "engine/glossary/attributes/charset.h"

#include "engine/foundation/strings/code_page.h"

#include <gtest/gtest.h>

TEST(CCharset, ConvertsBetweenLettersBytesAndOrdinals) {
  const CCharset lowerB('b');
  EXPECT_EQ(lowerB.ToByte(), 0);  // 'B' is Latin, byte 0, shared with 'A'
  EXPECT_EQ(lowerB.ToChar(), 'A');
  EXPECT_TRUE(lowerB == 'A');
  EXPECT_FALSE(lowerB == 'B');

  EXPECT_EQ(CCharset(static_cast<unsigned char>(99)).ToByte(), 0);
  EXPECT_EQ(CCharset('L').ToByte(), 177);
  EXPECT_EQ(CCharset(20).ToByte(), 253);
  // The table ends at ordinal 20, so 21 falls back to byte 0.
  EXPECT_EQ(CCharset(21).ToByte(), 0);
  EXPECT_EQ(CCharset::ByteToAscii(222), 'N');
  EXPECT_EQ(CCharset::ByteToAscii(99), 'A');
  EXPECT_EQ(CCharset::AsciiToOrd('z'), 0);
  EXPECT_EQ(CCharset::OrdToAscii(19), 'T');
  EXPECT_EQ(CCharset(static_cast<unsigned char>(254)).ToOrd(), 19);
}

TEST(CCharset, SettersRefuseValuesOutsideTheTableAndKeepTheOldOne) {
  // 'C' is ordinal 2, byte 238: a nonzero start that shows whether a refused call changed the
  // value.
  CCharset charset('C');
  EXPECT_EQ(charset.SetCharset(static_cast<unsigned char>(99)), kUnknownWindowsCharsetCode);
  EXPECT_EQ(charset.ToByte(), 238);
  // 'V' is ordinal 21, one past the last entry.
  EXPECT_EQ(charset.SetCharset('V'), kInvalidCharsetIndexCode);
  EXPECT_EQ(charset.SetCharset(-1), kInvalidCharsetIndexCode);
  EXPECT_EQ(charset.ToByte(), 238);
  EXPECT_EQ(charset.SetCharset('u'), 0);
  EXPECT_EQ(charset.ToByte(), 253);
  // Byte 0 must be accepted although ByteToOrd also returns 0 for unknown bytes.
  EXPECT_EQ(charset.SetCharset(static_cast<unsigned char>(0)), 0);
  EXPECT_EQ(charset.ToByte(), 0);
}

TEST(CCharset, AnswersTextQuestionsByCharset) {
  struct Case {
    char letter;
    bool multiByte, nonBreaking, rightToLeft, utf8, caseSwitching;
    uint32_t codePage;
  };
  // 'T' (254) shares the UTF-8 code page, yet IsUTF8 is false for it; 'P' (77) is expected to have
  // code page 0.
  const Case cases[] = {
      {'A', false, false, false, false, true, 1252},  {'D', false, false, false, false, true, 1251},
      {'E', true, true, false, false, false, 932},    {'J', true, false, false, false, false, 949},
      {'O', true, false, false, false, false, 1361},  {'L', false, false, true, false, false, 1255},
      {'M', false, false, true, false, false, 1256},  {'U', false, false, false, true, false, kUtf8CodePage},
      {'T', false, false, false, false, false, kUtf8CodePage}, {'P', false, false, false, false, false, 0},
  };
  for (const Case& c : cases) {
    const CCharset charset(c.letter);
    SCOPED_TRACE(c.letter);
    EXPECT_EQ(charset.IsMultiByte(), c.multiByte);
    EXPECT_EQ(charset.IsNonBreaking(), c.nonBreaking);
    EXPECT_EQ(charset.IsRightToLeft(), c.rightToLeft);
    EXPECT_EQ(charset.IsUTF8(), c.utf8);
    EXPECT_EQ(charset.HasUnicodeCaseSwitchingAbility(), c.caseSwitching);
    EXPECT_EQ(charset.GetCodePage(), c.codePage);
  }
  EXPECT_TRUE(CCharset('T').IsUnicodeByAnsiHex());
}

TEST(CCharset, MeasuresCharactersByLeadBytes) {
  struct Case {
    char letter;
    unsigned char byte;
    int length;
  };
  // For 'O' (130), 0xD5 lies in the gap between 0xD3 and 0xD8, and 0xF9 is the last lead byte.
  const Case cases[] = {
      {'U', 0xC3, 1}, {'U', 0x00, 0}, {'O', 0xD5, 1}, {'O', 0xD8, 2}, {'O', 0xF9, 2}, {'O', 0xFA, 1},
      {'E', 0x81, 2}, {'E', 0xA0, 1}, {'E', 0xFC, 2}, {'G', 0xFE, 2}, {'G', 0xFF, 1}, {'A', 0xE9, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CCharset(c.letter).GetByteSequenceLength(c.byte), c.length) << c.letter << " " << int(c.byte);
  }
}

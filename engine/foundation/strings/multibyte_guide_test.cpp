/*
 * Checks the guide through tables of charset, byte and expected result, chosen at the edges of the
 * lead-byte and letter ranges. The last test switches one guide from Hebrew to Big5 to show that
 * length and direction follow the charset together.
 */
#include "engine/foundation/strings/multibyte_guide.h"

#include <gtest/gtest.h>

TEST(CWinCSMultiByteGuide, SequenceLengthsPerCharset) {
  struct Case {
    unsigned char charset;
    unsigned char byte;
    int length;
  };
  // Both sides of a range end are listed: for charset 128, 0x9F is the last lead byte of the first
  // range and 0xA0 is single again. Charsets 0, 255 and 177 have no record and fall back to the
  // single-byte map.
  const Case cases[] = {
      {128, 0x81, 2}, {128, 0x9F, 2}, {128, 0xE0, 2}, {128, 0xFC, 2},
      {128, 0xA0, 1}, {128, 0xDF, 1}, {128, 0xFD, 1}, {128, 0x41, 1},
      {136, 0x80, 1}, {136, 0x81, 2}, {136, 0xFE, 2}, {136, 0xFF, 1},
      {134, 0xB0, 2}, {129, 0xB0, 2},
      {130, 0xD3, 2}, {130, 0xD4, 1}, {130, 0xDF, 1}, {130, 0xD8, 2}, {130, 0xF9, 2}, {130, 0xFA, 1},
      {253, 0xC3, 2}, {253, 0xE4, 3}, {253, 0xF0, 4}, {253, 0xF8, 5}, {253, 0xFC, 6}, {253, 0x80, 1},
      {0, 0x81, 1},   {255, 0xE4, 1}, {177, 0xE0, 1},
  };
  for (const Case& c : cases) {
    const CWinCSMultiByteGuide guide(c.charset);
    EXPECT_EQ(guide.GetByteSequenceLength(c.byte), c.length) << int(c.charset) << " " << int(c.byte);
    EXPECT_EQ(guide.InlineGetByteSequenceLength(c.byte), c.length);
  }
}

TEST(CWinCSMultiByteGuide, RightToLeftLettersOfHebrewAndArabic) {
  struct Case {
    unsigned char charset;
    unsigned char byte;
    bool rtl;
  };
  const Case cases[] = {{177, 0xE0, true}, {177, 0xFF, true}, {177, 0xDF, false}, {0, 0xE0, false},
                        {178, 0x98, true}, {178, 0xC8, true}, {178, 0x81, true},  {178, 0x8D, true},
                        {178, 0x90, true}, {178, 0xEE, false}, {178, 0x97, false}, {178, 0xC0, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(CWinCSMultiByteGuide(c.charset).IsRTLLetter(c.byte), c.rtl) << int(c.charset) << " " << int(c.byte);
  }
}

TEST(CWinCSMultiByteGuide, SetCharsetSwitchesLengthsAndDirection) {
  CWinCSMultiByteGuide guide(177);
  // Refers to the same object, so the virtual call must see the map that SetCharset puts in: 0xA4
  // has length 1 under 177 and 2 under 136.
  const IMultiByteGuide& asInterface = guide;
  EXPECT_TRUE(guide.IsRTLLetter(0xE5));
  EXPECT_EQ(asInterface.GetByteSequenceLength(0xA4), 1);
  guide.SetCharset(136);
  EXPECT_EQ(guide.GetCharset(), 136);
  EXPECT_FALSE(guide.IsRTLLetter(0xE5));
  EXPECT_EQ(asInterface.GetByteSequenceLength(0xA4), 2);
  // A copy takes over the map pointer with the charset and needs no lookup of its own.
  const CWinCSMultiByteGuide copy(guide);
  EXPECT_EQ(copy.GetByteSequenceLength(0xA4), 2);
  EXPECT_EQ(CWinCSMultiByteGuide().GetCharset(), 1);
}

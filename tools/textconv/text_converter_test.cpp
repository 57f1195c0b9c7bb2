/*
 * Checks the converter's public functions against exact output bytes: code page lookup, conversion
 * with its two loss flags, the case display and the hex dump. The conversions run through the real
 * converters, so the code pages used here must be available on the machine.
 */
#include "tools/textconv/text_converter.h"

#include "engine/foundation/strings/code_page.h"

#include <gtest/gtest.h>

using namespace textconv;

TEST(TextConv, CodePagesByNumberOrName) {
  EXPECT_EQ(ParseCodePage("1252"), 1252u);
  EXPECT_EQ(ParseCodePage("cp932"), 932u);
  EXPECT_EQ(ParseCodePage("UTF-8"), 65001u);
  EXPECT_EQ(ParseCodePage("cp936"), 936u);  // GBK, the Windows code page
  EXPECT_EQ(ParseCodePage("0"), 0u);
  // A well-formed number that is not in the table is refused.
  EXPECT_EQ(ParseCodePage("437"), std::nullopt);
  EXPECT_EQ(ParseCodePage("latin1"), std::nullopt);
  EXPECT_EQ(ParseCodePage(""), std::nullopt);
  EXPECT_EQ(ParseCodePage("99999999999999"), std::nullopt);
  // Has to change whenever the table of code pages gains or loses an entry.
  EXPECT_EQ(ListCodePages().size(), 17u);
}

TEST(TextConv, ConvertsAndReportsLosses) {
  SConversion cyrillic = ConvertText("\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0", kUtf8CodePage, 1251);
  EXPECT_EQ(cyrillic.output, "\xA8\xEB\xEA\xE0");
  EXPECT_FALSE(cyrillic.unmappableOutput);

  // The three bytes after "a" are one character, so a single "?" replaces them.
  SConversion lossy = ConvertText("a\xE4\xB8\xAD", kUtf8CodePage, 1252);
  EXPECT_EQ(lossy.output, "a?");
  EXPECT_TRUE(lossy.unmappableOutput);

  SConversion broken = ConvertText("a\xFF", kUtf8CodePage, 1252);
  EXPECT_TRUE(broken.undecodableInput);
  EXPECT_EQ(broken.output, "a");

  // In code page 932 the byte 0x81 begins a two-byte character, and here the second byte is
  // missing.
  SConversion strict = ConvertText("a\x81", 932, kUtf8CodePage);
  EXPECT_TRUE(strict.undecodableInput);
  EXPECT_TRUE(ConvertText("", kUtf8CodePage, 932).output.empty());
}

TEST(TextConv, CaseRuleShowsEveryLine) {
  // The literals are split before "e" because it would otherwise be read as another hex digit of
  // the escape.
  const SConversion shown = ShowCaseRule("Stra\xC3\x9F" "e \xCE\xA9\r\n\n\xD0\x81!", kUtf8CodePage, kUtf8CodePage);
  EXPECT_TRUE(shown.error.empty());
  EXPECT_EQ(shown.output,
            "text:  Stra\xC3\x9F" "e \xCE\xA9\n"
            "upper: STRA\xC3\x9F" "E \xCE\xA9\n"
            "lower: stra\xC3\x9F" "e \xCF\x89\n"
            "text:  \xD0\x81!\n"
            "upper: \xD0\x81!\n"
            "lower: \xD0\x81!\n");
}

TEST(TextConv, HexDumpSixteenBytesALine) {
  EXPECT_EQ(HexDump("\x01\xAB"), "01 AB\n");
  EXPECT_EQ(HexDump(std::string(17, 'A')), std::string("41 ") + "41 41 41 41 41 41 41 41 41 41 41 41 41 41 41\n41\n");
  EXPECT_EQ(HexDump(""), "");
}

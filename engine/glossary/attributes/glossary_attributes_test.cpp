/*
 * Checks how the computed attributes follow from the raw fields, what Unset and SafeCopyFrom do,
 * and the property and charset tables. Tests of derived values set raw fields, call
 * CalculateComplexAttributes and compare the results. The direction cases give source and target
 * the same input, so both halves of the calculation are held to one expectation. Language numbers
 * such as 0, 7 and 15 are indices into the language table, and the expectations depend on its
 * default charsets.
 */
#include "engine/glossary/attributes/glossary_attributes.h"

#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/uri/uri.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(SCommonDictionaryAttributes, GetsTheAutomaticUriOnlyWhenItHasNone) {
  SCommonDictionaryAttributes attributes;
  const unsigned char key[] = {1, 2, 3, 4, 5};
  attributes.PublicKey.Assign(key, sizeof key);
  attributes.CalculateComplexAttributes();
  TVO::BaseString<char> expected;
  // The expected URI is computed from the same key bytes, so the test pins where the URI comes
  // from and not its format.
  URI::CreateAutoURI(key, sizeof key, expected);
  EXPECT_EQ(attributes.GlossaryURI, expected);
  EXPECT_FALSE(expected.empty());

  // Replaces the URI filled in by the first call; the second call must keep it although the key is
  // still present.
  attributes.GlossaryURI = "my.glossary";
  attributes.CalculateComplexAttributes();
  EXPECT_EQ(attributes.GlossaryURI, "my.glossary");
}

TEST(SCommonDictionaryAttributes, DerivesCharsetsCodePagesAndDirection) {
  struct Case {
    const char* what;
    char sourceLetter;
    int32_t sourceLanguage;
    uint32_t typeFlags;
    uint8_t winCharset;
    int32_t codePage;
    bool rightToLeft;
  };
  // The first row gets index -1, hence charset 1 and code page 0. In the Arabic row the direction
  // is taken from charset 178 before the UTF-8 flag turns it into 253.
  const Case cases[] = {
      {"no letter, no language", 0, -1, 0, 1, 0, false},
      {"lower-case a defers to the language (Russian)", 'a', 7, 0, 204, 1251, false},
      {"explicit Hebrew", 'L', 0, 0, 177, 1255, true},
      {"English gets Latin", 0, 0, 0, 0, 1252, false},
      {"UTF-8 Arabic stays right to left", 0, 15, kGlossaryTypeUtf8, 253, kUtf8CodePage, true},
      {"lower-case letter", 'd', 0, 0, 204, 1251, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SCommonDictionaryAttributes attributes;
    attributes.SourceCharset = c.sourceLetter;
    attributes.SourceLanguageIndex = c.sourceLanguage;
    attributes.TargetCharset = c.sourceLetter;
    attributes.TargetLanguageIndex = c.sourceLanguage;
    attributes.GlossaryTypeFlags = c.typeFlags;
    attributes.CalculateComplexAttributes();
    EXPECT_EQ(attributes.SourceWinCharset, c.winCharset);
    EXPECT_EQ(attributes.SourceCodePage, c.codePage);
    EXPECT_EQ(attributes.SourceIsRightToLeft, c.rightToLeft);
    EXPECT_EQ(attributes.TargetWinCharset, c.winCharset);
    EXPECT_EQ(attributes.TargetCodePage, c.codePage);
    EXPECT_EQ(attributes.TargetIsRightToLeft, c.rightToLeft);
  }
}

TEST(SCommonDictionaryAttributes, ConvertsTextsWithTheTargetCodePage) {
  SCommonDictionaryAttributes attributes;
  attributes.TargetCharset = 'D';  // Cyrillic, 1251
  // In code page 1251 these bytes are the three Cyrillic letters expected below.
  attributes.Title = "\xCC\xE8\xF0";
  attributes.PartOfSpeechTable = "n;v";
  // The length is passed because the text starts with a zero byte, where a plain C string would
  // end.
  attributes.RegularExpression.assign("\0x", 2);
  attributes.CalculateComplexAttributes();
  EXPECT_EQ(attributes.WideTitle, L"\u041C\u0438\u0440");
  EXPECT_EQ(attributes.WidePartOfSpeechTable, L"n;v");
  EXPECT_TRUE(attributes.RegularExpression.empty());
}

TEST(SCommonDictionaryAttributes, UnsetKeepsTheServerFieldsAndSafeCopySharesNothing) {
  SCommonDictionaryAttributes attributes;
  // Set by hand, not calculated, to show that Unset leaves this field alone.
  attributes.WidePartOfSpeechTable = L"pos";
  attributes.AutoURI = "a";
  attributes.AutoCrossURI = "b";
  attributes.ToVersionID = 7;
  attributes.Title = "t";
  attributes.PublicKey.Assign("key", 3);
  SCommonDictionaryAttributes copy;
  copy.SafeCopyFrom(attributes);
  // Different addresses with equal contents show a deep copy; plain assignment would share the
  // key's storage.
  EXPECT_NE(copy.PublicKey.Get(), attributes.PublicKey.Get());
  EXPECT_TRUE(copy.PublicKey == attributes.PublicKey);
  EXPECT_EQ(copy.Title, "t");

  attributes.Unset();
  EXPECT_EQ(attributes.ToVersionID, -1);
  EXPECT_EQ(attributes.SourceCodePage, -1);
  EXPECT_TRUE(attributes.Title.empty());
  EXPECT_EQ(attributes.PublicKey.GetLength(), 0u);
  EXPECT_EQ(attributes.WidePartOfSpeechTable, L"pos");
  EXPECT_EQ(attributes.AutoURI, "a");
  EXPECT_EQ(attributes.AutoCrossURI, "b");
}

TEST(GlossaryPropertyTables, MapTagsAndIdsBothWays) {
  uint16_t id = 0;
  EXPECT_TRUE(ConvertGeneralInfoTag2ID("TVO:TITLE", id));
  EXPECT_EQ(id, 1);
  EXPECT_FALSE(ConvertGeneralInfoTag2ID("tvo:NoSuchThing", id));
  TVO::BaseString<char> tag = "unchanged";
  EXPECT_FALSE(ConvertGeneralInfoID2XML(18, tag));  // the date version has no tag
  EXPECT_EQ(tag, "unchanged");
  EXPECT_TRUE(ConvertGeneralInfoID2XML(401, tag));
  EXPECT_EQ(tag, "tvo:AutoCrossURI");

  TermPropertyType type = kTermPropertyText;
  EXPECT_TRUE(ConvertTermPropertyTag2ID("tvo:pos", id, type));
  EXPECT_EQ(id, 1);
  EXPECT_EQ(type, kTermPropertyNumber);
  TVO::BaseString<wchar_t> wideTag = L"x";
  EXPECT_TRUE(ConvertTermPropertyID2XML(16, wideTag, type));
  EXPECT_EQ(wideTag, L"tvo:Miv");
  EXPECT_EQ(type, kTermPropertyMiv);
  // Id 4 has no row, so the old tag must be emptied, unlike ConvertGeneralInfoID2XML above, which
  // leaves its tag unchanged.
  EXPECT_FALSE(ConvertTermPropertyID2XML(4, wideTag, type));
  EXPECT_TRUE(wideTag.empty());
}

TEST(CharsetTable, AnswersNamesIndicesAndWindowsCharsets) {
  EXPECT_EQ(GetWindowsCharsetByIndex(19), 254);
  EXPECT_EQ(GetWindowsCharsetByIndex(20), 253);
  EXPECT_EQ(GetWindowsCharsetByIndex(21), 1);
  EXPECT_EQ(GetWindowsCharsetByIndex(-1), 1);
  EXPECT_EQ(GetCharsetNameByIndex(19), nullptr);
  EXPECT_STREQ(GetCharsetNameByIndex(18), "Vietnamese");
  EXPECT_EQ(GetCharsetIndexByName("simplified chinese"), 6);
  // The UTF-8 row has no name, so a search by name misses it.
  EXPECT_EQ(GetCharsetIndexByName("UTF-8"), -1);
  EXPECT_EQ(GetDefaultCharsetIndexByLanguage(0), 1);
  // This -1 is what leads to Windows charset 1 when a glossary has neither letter nor language.
  EXPECT_EQ(GetDefaultCharsetIndexByLanguage(-1), -1);
  EXPECT_EQ(GetTalveroLanguageIndex("english"), 0);
  EXPECT_EQ(GetTalveroLanguageIndex(""), -1);
}

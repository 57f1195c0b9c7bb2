/*
 * Pins the language, interface language and country lookups to concrete indexes and codes, and
 * checks the MIME type map against text written for the test. The table tests call lookups on
 * fixed data, so moving a table row breaks them. The MIME tests share a fixture that writes one
 * file named after the process id; Init parses it and GetType is then asked by dotted extension.
 * Misses are pinned as well: -1 for an index that isn't found, a null pointer for an unknown MIME
 * type.
 */
#include "engine/foundation/languages/language_tables.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(TargetLanguage, LooksUpByIndexNameCodeAndCharset) {
  EXPECT_STREQ(TargetLanguage::GetIsoName(69), L"");
  EXPECT_STREQ(TargetLanguage::GetName(-1), L"");
  EXPECT_STREQ(TargetLanguage::GetName(10), L"Chinese (S)");
  EXPECT_EQ(TargetLanguage::GetCharsetIndex(69), 0);
  EXPECT_EQ(TargetLanguage::GetCharsetIndex(7), 3);
  EXPECT_EQ(TargetLanguage::GetDefaultCharsetIndex(0), 1);
  EXPECT_EQ(TargetLanguage::GetDefaultCharsetIndex(14), 11);
  EXPECT_EQ(TargetLanguage::GetDefaultCharsetIndex(69), -1);
  EXPECT_TRUE(TargetLanguage::IsValid(17));
  // ZH resolves to 18 by code below, yet 18 isn't valid: a found index alone doesn't prove that a
  // language may be used.
  EXPECT_FALSE(TargetLanguage::IsValid(18));
  EXPECT_FALSE(TargetLanguage::IsValid(69));

  struct Case {
    const wchar_t* text;
    int byCode;
    int byName;
  };
  // Each text goes through both lookups, so a code must not match as a name, nor a name as a code.
  // Mixed case is deliberate: "zht" and "HEBREW" must match whatever their case.
  const Case cases[] = {
      {L"ZH", 18, -1},      {L"zht", 9, -1},       {L"english", -1, 0}, {L"HEBREW", -1, 14},
      {L"", -1, -1},        {L"ot", 17, -1},       {L"Other", -1, 17},  {L"\u0391\u0392", -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TargetLanguage::GetIndexByIsoName(c.text), c.byCode);
    EXPECT_EQ(TargetLanguage::GetIndexByName(c.text), c.byName);
  }
  EXPECT_EQ(TargetLanguage::GetIndexByIsoName(nullptr), -1);
  EXPECT_EQ(TargetLanguage::GetIndexByCharset(12), 15);
  EXPECT_EQ(TargetLanguage::GetIndexByCharset(14), -1);

  // Language i is bit i % 8 of byte i / 8: 0x02 in byte 0 is language 1, 0x04 in byte 2 is 18, and
  // 0x20 in byte 3 is 24 + 5 = 29.
  const char bitmap[9] = {0x02, 0, 0x04, 0x20, 0, 0, 0, 0, static_cast<char>(0xFF)};
  EXPECT_TRUE(TargetLanguage::IsLangSet(1, bitmap));
  EXPECT_FALSE(TargetLanguage::IsLangSet(0, bitmap));
  EXPECT_FALSE(TargetLanguage::IsLangSet(18, bitmap));  // bit set, language not valid
  EXPECT_TRUE(TargetLanguage::IsLangSet(29, bitmap));
  // Bit 64 is set, in the ninth byte, and the answer must still be false.
  EXPECT_FALSE(TargetLanguage::IsLangSet(64, bitmap));
}

TEST(TargetLanguage, CaseRuleCoversGreekAndCyrillic) {
  EXPECT_EQ(my_wcsicmp(L"\u0391\u0411x", L"\u03b1\u0431X"), 0);
  EXPECT_LT(my_wcsicmp(L"ab", L"abc"), 0);
  // The result is exactly 1 here, not just some positive number.
  EXPECT_EQ(my_wcsicmp(L"B", L"a"), 1);
  EXPECT_EQ(my_wcsicmp(L"", L""), 0);
}

TEST(InterfaceLanguage, SelectsAndFallsBackToEnglish) {
  BInterLang finnish(5);  // not a valid interface language
  EXPECT_EQ(finnish.GetCurrent(), 0);
  // An id of -1 asks about the current language, here the fallback 0; any other id is looked up by
  // itself.
  EXPECT_EQ(finnish.GetCodePage(-1), 1252);
  EXPECT_EQ(finnish.GetCharSet(12), 128);
  EXPECT_EQ(finnish.GetCharSet(8), 0);  // invalid id: English's charset
  EXPECT_EQ(finnish.GetCodePage(13), 949);

  BInterLang lang(17);
  EXPECT_EQ(lang.GetCharSet(-1), 204);
  EXPECT_EQ(lang.GetCodePage(-1), 1251);
  EXPECT_EQ(lang.GetTargetIndex(-1), 7);
  EXPECT_EQ(lang.GetTargetIndex(20), 13);
  EXPECT_EQ(lang.GetTargetIndex(99), 0);
  int id = -1;
  EXPECT_EQ(lang.CheckLang(id), 17);
  // Changing the current language changes what -1 means: the charset goes from 204 to 177.
  EXPECT_TRUE(lang.SetCurrent(9));
  EXPECT_EQ(lang.GetCharSet(-1), 177);

  EXPECT_EQ(InterfaceLanguageBase::GetIDByShortName(L"HEB"), 9);
  EXPECT_EQ(InterfaceLanguageBase::GetIDByShortName(L"xx"), -1);
  EXPECT_STREQ(InterfaceLanguageBase::GetLangName(3), L"Chinese(T)");
  EXPECT_EQ(InterfaceLanguageBase::GetLangName(21), nullptr);
  // Each interface language points back at a language that names it.
  for (int i = 0; i < InterfaceLanguageBase::kCount; ++i) {
    EXPECT_EQ(TargetLanguage::Info[InterfaceLanguageBase::Info[i].languageIndex].interfaceLanguage, i);
  }
}

TEST(Countries, LookUpCodesConversionsAndDomains) {
  EXPECT_EQ(BCountries::GetIdByIsoName(L"fr"), 61);
  EXPECT_EQ(BCountries::GetIdByIsoName(L"ZW"), 185);
  EXPECT_EQ(BCountries::GetIdByIsoName(L""), 0);
  EXPECT_STREQ(BCountries::GetIsoNameById(0), L"");
  EXPECT_STREQ(BCountries::GetIsoNameById(183), L"ZR");
  EXPECT_EQ(BCountries::GetConvId(1), -1);
  EXPECT_EQ(BCountries::GetConvId(BCountries::GetIdByIsoName(L"us")), 11);
  EXPECT_EQ(BCountries::GetConvId(BCountries::GetIdByIsoName(L"TH")), 1);
  for (int i = 0; i < BCountries::kCount; ++i) {
    // A row's id must equal its position, so that an id can serve as an index into m_countries.
    EXPECT_EQ(BCountries::m_countries[i].id, i);
  }

  EXPECT_EQ(BCountriesDomains::GetLangByDomainName(L"uk"), 0);
  EXPECT_EQ(BCountriesDomains::GetLangByDomainName(L"Za"), 54);
  // An unknown domain gives -1 and not 0, since 0 is a real answer, as for "uk".
  EXPECT_EQ(BCountriesDomains::GetLangByDomainName(L"com"), -1);
}

class MimeTypes : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side from sharing a file.
    m_path = std::filesystem::path(::testing::TempDir()) / ("tvo_mime_" + std::to_string(::getpid()));
  }
  // Removing a file that doesn't exist is no error, so a test that writes nothing passes here too.
  void TearDown() override { std::filesystem::remove(m_path); }

  TVO::BaseString<wchar_t> Write(const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is on disk before Init
    // opens the file. Binary mode keeps "\r\n" as written.
    std::ofstream(m_path, std::ios::binary) << text;
    return TVO::BaseString<wchar_t>(m_path.wstring());
  }

  std::filesystem::path m_path;
};

TEST_F(MimeTypes, ReadsEveryExtensionOfEveryLine) {
  CMimeTypesMap map;
  ASSERT_TRUE(map.Init(Write("# comment html\n"
                             "text/html html htm\tshtml\r\n"
                             "\n"
                             "image/x-old JPG\n"
                             "image/jpeg jpeg jpg\n"
                             "application/x-lonely\n"
                             " leading blank\n")));
  struct Case {
    const wchar_t* extension;
    const char* type;
  };
  const Case cases[] = {
      {L".html", "text/html"}, {L".htm", "text/html"},   {L".shtml", "text/html"},
      {L".HTML", "text/html"}, {L".jpg", "image/jpeg"},  {L".leading", nullptr},
      {L".xyz", nullptr},      {L".comment", nullptr},
  };
  for (const Case& c : cases) {
    const char* type = map.GetType(TVO::BaseString<wchar_t>(c.extension));
    if (c.type == nullptr) {
      EXPECT_EQ(type, nullptr);
    } else {
      EXPECT_STREQ(type, c.type);
    }
  }
  // The keys are .html, .htm, .shtml, .jpg and .jpeg. JPG and jpg share one lower-case key, and
  // the later line's image/jpeg replaces image/x-old.
  EXPECT_EQ(map.size(), 5u);

  TVO::BaseString<char> type;
  EXPECT_FALSE(map.GetType(TVO::BaseString<wchar_t>(L".xyz"), type));
  EXPECT_EQ(type, "application/xyz");
  EXPECT_FALSE(map.GetType(TVO::BaseString<wchar_t>(L""), type));
  EXPECT_EQ(type, "application/");
  EXPECT_TRUE(map.GetType(TVO::BaseString<wchar_t>(L".Htm"), type));
  EXPECT_EQ(type, "text/html");
}

TEST_F(MimeTypes, InitAnswersWhetherItRead) {
  CMimeTypesMap map;
  EXPECT_FALSE(map.Init(TVO::BaseString<wchar_t>(m_path.wstring())));  // not written yet
  EXPECT_EQ(map.size(), 0u);
  // The default file belongs to the machine, so this part runs only where it exists.
  if (std::filesystem::exists("/etc/mime.types")) {
    ASSERT_TRUE(map.Init(TVO::BaseString<wchar_t>()));
    EXPECT_STREQ(map.GetType(TVO::BaseString<wchar_t>(L".html")), "text/html");
    EXPECT_STREQ(map.GetType(TVO::BaseString<wchar_t>(L".htm")), "text/html");
  }
}

}  // namespace

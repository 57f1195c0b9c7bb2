/*
 * Tests the path from ini text to window values: the parser and its caching wrapper, the language
 * tag taken from the environment, the choice of section, and the reading of a section with its
 * controls. Most tests are tables of cases run in one loop. Those that need a file write setup.ini
 * into a CDataFolder and read it through ULMiniMac, as the wrapper takes a path and not text.
 * Section builds a valid file in which a case changes one key, so a failure can be traced to that
 * key.
 */
#include "setup/setup_config.h"
#include "setup/setup_ini.h"
#include "setup/setup_test_support.h"

#include <gtest/gtest.h>

#include <map>

namespace LumentaSetup {
namespace {

using testing_support::CDataFolder;

TEST(SetupIniReader, ReadsSectionsKeysAndValuesAsAProfileReaderDoes) {
  // The text mixes both line endings, a byte order mark, an indented comment, blanks inside a
  // header and a second [MAIN] that differs in case from the first. NumberLang occurs three times
  // with different values, so the result shows which one was kept.
  const std::string text =
      "\xEF\xBB\xBF; a comment\r\n"
      "[Main]\r\n"
      "NumberLang = 2 \r\n"
      "numberlang=3\n"
      "  ; indented comment = x\n"
      "Empty=\n"
      "Eq=a=b\n"
      "no equals sign\n"
      "[ en ]\n"
      "Key\t=\t value with  blanks\t\n"
      "[MAIN]\n"
      "Late=1\n"
      "NumberLang=4\n";
  CSetupIni ini;
  std::string error;
  ASSERT_TRUE(ini.Parse(text, error)) << error;
  const struct {
    const char* section;
    const char* key;
    const char* value;  // null: missing
  } cases[] = {
      {"MAIN", "NumberLang", "2"},  // the first occurrence wins, across repeated sections too
      {"main", "NUMBERLANG", "2"},
      {"MAIN", "Empty", ""},
      {"MAIN", "Eq", "a=b"},
      {"MAIN", "Late", "1"},
      {"MAIN", "no equals sign", nullptr},
      {"MAIN", "; indented comment", nullptr},
      {"en", "key", "value with  blanks"},
      {"EN", "Key", "value with  blanks"},
      {"fr", "Key", nullptr},
  };
  for (const auto& c : cases) {
    const std::string* found = ini.Find(c.section, c.key);
    // Missing and empty are different answers: "Empty=" must be found with an empty value, while a
    // line without "=" must not be found at all.
    if (!c.value) {
      EXPECT_EQ(found, nullptr) << c.section << "/" << c.key;
    } else {
      ASSERT_NE(found, nullptr) << c.section << "/" << c.key;
      EXPECT_EQ(*found, c.value) << c.section << "/" << c.key;
    }
  }
  // One byte over the limit. The text is a single comment line that would otherwise parse, so only
  // its size can make Parse fail.
  EXPECT_FALSE(ini.Parse(std::string(kMaxIniBytes + 1, ';'), error));
  EXPECT_NE(error.find("larger"), std::string::npos);
}

TEST(SetupIniReader, WrapperAnswersErrorForMissingFilesAndLongValues) {
  CDataFolder data;
  // The two long values lie on either side of the limit: 1024 bytes is refused and 1023 bytes is
  // the longest accepted.
  data.Write("setup.ini", "[A]\nshort=x\nlong=" + std::string(kMaxValueBytes + 1, 'y') + "\nfits=" +
                              std::string(kMaxValueBytes, 'z') + "\n");
  ULMiniMac ini;
  std::string value;
  std::string why;
  EXPECT_EQ(ini.Read("A", "short", data.Ini(), value, why), ERead::found);
  EXPECT_EQ(value, "x");
  EXPECT_EQ(ini.Read("A", "fits", data.Ini(), value, why), ERead::found);
  EXPECT_EQ(ini.Read("A", "long", data.Ini(), value, why), ERead::tooLong);
  // A value that is too long is not cut short; the caller gets the same "Error" as for a missing
  // key, and only the result and why tell them apart.
  EXPECT_EQ(value, kMissing);
  EXPECT_NE(why.find("long"), std::string::npos);
  EXPECT_EQ(ini.Read("A", "none", data.Ini(), value, why), ERead::missing);
  EXPECT_EQ(ini.Read("A", "short", data.Path() + "/absent.ini", value, why), ERead::noFile);
  EXPECT_NE(why.find("absent.ini"), std::string::npos);
  std::string out;
  // The return value is the number of bytes copied, here 1 for "x", without the terminator.
  EXPECT_EQ(ini.LMGetProfileString("A", "short", kMissing, out, 1024, data.Ini()), 1);
  EXPECT_EQ(out, "x");
  ini.LMGetProfileString("A", "none", kMissing, out, 1024, data.Ini());
  EXPECT_EQ(out, kMissing);
  // A size of 3 leaves room for two bytes, and the default is cut just as a found value would be.
  ini.LMGetProfileString("A", "none", kMissing, out, 3, data.Ini());
  EXPECT_EQ(out, "Er");
  EXPECT_EQ(ini.LMWriteProfileString("A", "short", "y", data.Ini()), 0);
}

TEST(SetupLanguage, EnvironmentGivesTheLanguageTag) {
  // The cases also fix which variable wins: LANGUAGE goes before LANG unless it is empty, only the
  // first name of its list counts, and LC_ALL=POSIX gives no language even though LANG names one.
  const struct {
    std::map<std::string, std::string> env;
    const char* tag;  // empty: none
  } cases[] = {
      {{{"LANGUAGE", "ja"}, {"LANG", "en_US.UTF-8"}}, "ja"},
      {{{"LANG", "en_US.UTF-8"}}, "en"},
      {{{"LANG", "C"}}, ""},
      {{{"LC_ALL", "POSIX"}, {"LANG", "ja_JP.UTF-8"}}, ""},
      {{{"LANG", "zh_TW.UTF-8"}}, "zh-Hant"},
      {{{"LANG", "zh_HK"}}, "zh-Hant"},
      {{{"LC_MESSAGES", "zh_CN.GB2312"}}, "zh-Hans"},
      {{{"LANGUAGE", "ko_KR:en"}}, "ko"},
      {{{"LANG", "ja_JP.UTF-8"}}, "ja"},
      {{{"LANGUAGE", ""}, {"LANG", "de_DE@euro"}}, "de"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    std::string tag;
    const bool named = GetNowLangStr(
        [&](const char* name) -> const char* {
          const auto it = c.env.find(name);
          // The pointer refers to a string in the case's own map, which outlives the call.
          return it == c.env.end() ? nullptr : it->second.c_str();
        },
        tag);
    // The result must agree with the tag: true exactly when the tag is not empty.
    EXPECT_EQ(named, *c.tag != '\0') << c.tag;
    EXPECT_EQ(tag, c.tag);
  }
}

// Lang1Sname mixes a comma, a blank and a tab as separators, and Lang2Sname uses a blank alone, so
// the names are found only if each of them splits the list.
constexpr const char* kMainOfTwo =
    "[MAIN]\nNumberLang=2\nLang1Sname=en, en-GB\tfr\nLang1Section=English\n"
    "Lang2Sname=ja zh-Hant\nLang2Section=Asian\nDefaultSection=English\n";

TEST(SetupLanguage, SectionByExactNameElseDefault) {
  CDataFolder data;
  data.Write("setup.ini", kMainOfTwo);
  const struct {
    const char* language;
    const char* section;
  } cases[] = {
      {"en", "English"}, {"fr", "English"}, {"ja", "Asian"}, {"zh-Hant", "Asian"},
      {"EN", "English"},  // no match (case counts): the default, which is English here too
      {"ko", "English"},  {"", "English"},
  };
  ULMiniMac ini;
  // One reader serves all the cases, so the file is parsed once and later lookups use the kept
  // copy.
  for (const auto& c : cases) {
    std::string section;
    SSetupError error;
    ASSERT_TRUE(GetLanguageSection(ini, data.Ini(), c.language, section, error)) << c.language;
    EXPECT_EQ(section, c.section) << c.language;
  }
  // Case matters: with a default of its own, "EN" lands there.
  CDataFolder other;
  // The default differs from the section of "en" here, so a match that ignored case would give "E"
  // and not "D". The same reader can be used because files are kept by path.
  other.Write("setup.ini", "[MAIN]\nNumberLang=1\nLang1Sname=en\nLang1Section=E\nDefaultSection=D\n");
  std::string section;
  SSetupError error;
  ASSERT_TRUE(GetLanguageSection(ini, other.Ini(), "EN", section, error));
  EXPECT_EQ(section, "D");
}

// A language section with every value; a case replaces one key.
std::string Section(std::map<std::string, std::string> change) {
  // The values are chosen to exercise the number and field parsing too: a hexadecimal height
  // followed by a comment, a control line of kind 0, and one with quoted fields and no blanks.
  std::map<std::string, std::string> values = {
      {"CaptionName", "00530065007400750070"},
      {"DialogWidth", "400"},
      {"DialogHeight", "0x12C // 300"},
      {"BackgroundBmp", "bg.bmp"},
      {"ControlNo", "3"},
      {"MacFontName", "DejaVuSans-Bold"},
      {"MacFontSize", "18"},
      {"Ctl1", "1, OnCtlClick_ID1, 10, 20, 100, 30, 0, 0x000000FF, 0x0000FF00, 0x00FF0000, 004F0050004500E9"},
      {"Ctl2", "0, OnCtlClick_ID2, 0, 0, 1, 1, 0, 0, 0, 0, 0041"},
      {"Ctl3", "\"1\",\"OnCtlClick_ID0x10\",5,6,7,8,x,1,2,3,0041"},
  };
  for (auto& [key, value] : change) {
    // "-" stands for leaving the key out, which is how a case tests a missing key; any other value
    // replaces the key or adds it.
    if (value == "-") {
      values.erase(key);
    } else {
      values[key] = value;
    }
  }
  std::string text = "[MAIN]\nNumberLang=0\nDefaultSection=en\n[en]\n";
  // The map writes the keys in sorted order, not in the order they are read, which does no harm
  // since each one is looked up by name.
  for (const auto& [key, value] : values) text += key + "=" + value + "\n";
  return text;
}

TEST(SetupIniSection, ReadsTheWindowAndItsControls) {
  CDataFolder data;
  data.Write("setup.ini", Section({}));
  ULMiniMac ini;
  SSetupWindowInfo info;
  SSetupError error;
  ASSERT_TRUE(GetInfoAndCreateControls(ini, data.Ini(), "en", info, error)) << error.explanation;
  EXPECT_EQ(info.title, u"Setup");
  EXPECT_EQ(info.width, 400);
  // "0x12C // 300" is read as 0x12C, which is 1 * 256 + 2 * 16 + 12 = 300; the text after the
  // number is ignored.
  EXPECT_EQ(info.height, 300);
  EXPECT_EQ(info.background, "bg.bmp");
  EXPECT_EQ(info.fontName, "DejaVuSans-Bold");
  EXPECT_EQ(info.fontSize, 18);
  ASSERT_EQ(info.controls.size(), 2u);  // the kind-0 line makes nothing
  const SetupControl& first = info.controls[0];
  EXPECT_EQ(first.clickId, 1);
  EXPECT_EQ(first.left, 10);
  EXPECT_EQ(first.top, 20);
  // The line gives left 10, top 20, width 100 and height 30, so right is 10 + 100 = 110 and bottom
  // is 20 + 30 = 50.
  EXPECT_EQ(first.right, 110);
  EXPECT_EQ(first.bottom, 50);
  EXPECT_EQ(first.colours[0], 0xFFu);
  EXPECT_EQ(first.colours[2], 0xFF0000u);
  EXPECT_EQ(first.caption, u"OPE\u00E9");
  EXPECT_EQ(first.state, kStateNormal);
  // This is Ctl3, which moves up to index 1 because Ctl2 adds nothing. Its id is written as 0x10,
  // and the "x" in its seventh field does no harm as that field is not read.
  EXPECT_EQ(info.controls[1].clickId, 16);
  EXPECT_TRUE(first.Contains(110, 50));  // bounds inclusive
  EXPECT_FALSE(first.Contains(111, 50));
}

TEST(SetupIniSection, RefusesBadValuesNamingWhere) {
  std::string many = "[MAIN]\nNumberLang=0\nDefaultSection=en\n[en]\nCaptionName=0041\nDialogWidth=10\n"
                     "DialogHeight=10\nBackgroundBmp=x.bmp\nMacFontName=F\nMacFontSize=9\nControlNo=257\n";
  // All 257 lines are valid by themselves, so only the limit of 256 controls can refuse the file.
  for (int n = 1; n <= 257; ++n) many += "Ctl" + std::to_string(n) + "=1,OnCtlClick_ID1,0,0,1,1,0,0,0,0,0041\n";
  // Several cases sit just past a limit: 8193 for a side of at most 8192, 513 for a font size of
  // at most 512, and a width of 0 where 1 is the least. "00410" has five digits where a caption
  // takes four for each character.
  const struct {
    std::string text;
    const char* names;  // a part of the explanation
  } cases[] = {
      {Section({{"CaptionName", "-"}}), "CaptionName"},
      {Section({{"CaptionName", "00410"}}), "CaptionName"},
      {Section({{"DialogWidth", "0"}}), "DialogWidth"},
      {Section({{"DialogHeight", "8193"}}), "DialogHeight"},
      {Section({{"MacFontSize", "513"}}), "MacFontSize"},
      {Section({{"MacFontSize", "-"}}), "MacFontSize"},
      {Section({{"ControlNo", "4"}}), "Ctl4"},
      {Section({{"Ctl1", "1, OnCtlClick_ID1, 10, 20, 100, 30, 0, 1, 2, 3"}}), "Ctl1"},
      {Section({{"Ctl1", "1, Click1, 10, 20, 100, 30, 0, 1, 2, 3, 0041"}}), "OnCtlClick_ID"},
      {Section({{"Ctl1", "1, OnCtlClick_ID1, 10, 20, -1, 30, 0, 1, 2, 3, 0041"}}), "negative"},
      {Section({{"Ctl1", "1, OnCtlClick_ID1, 10, 20, 1, 30, 0, 1, 2, 3, 00zz"}}), "Ctl1"},
      {Section({{"Ctl1", "1, OnCtlClick_ID1, 10, 20, 1, 30, 0, 1, 2, 3, " + std::string(1020, '0')}}), "1023"},
      {many, "256"},
  };
  for (const auto& c : cases) {
    // Each case has its own folder and reader, so no file kept from an earlier case can answer for
    // this one.
    CDataFolder data;
    data.Write("setup.ini", c.text);
    ULMiniMac ini;
    SSetupWindowInfo info;
    SSetupError error;
    EXPECT_FALSE(GetInfoAndCreateControls(ini, data.Ini(), "en", info, error)) << c.names;
    EXPECT_EQ(error.message, kIniErrorMessage);
    // The message is the same for all these errors, so the explanation is what must lead the user
    // to the bad key or value.
    EXPECT_NE(error.explanation.find(c.names), std::string::npos) << error.explanation;
  }
}

TEST(SetupIniSection, MissingMainValuesAreErrors) {
  // Each text lacks just the key that its case names. In the last one "en" does not match "fr", so
  // the search ends at the missing DefaultSection; in the third it does match, and the missing
  // Lang1Section is an error although a default is there.
  const struct {
    const char* text;
    const char* names;
  } cases[] = {
      {"[MAIN]\nDefaultSection=en\n", "NumberLang"},
      {"[MAIN]\nNumberLang=1\nDefaultSection=en\n", "Lang1Sname"},
      {"[MAIN]\nNumberLang=1\nLang1Sname=en\nDefaultSection=en\n", "Lang1Section"},
      {"[MAIN]\nNumberLang=1\nLang1Sname=fr\nLang1Section=f\n", "DefaultSection"},
  };
  for (const auto& c : cases) {
    CDataFolder data;
    data.Write("setup.ini", c.text);
    ULMiniMac ini;
    std::string section;
    SSetupError error;
    EXPECT_FALSE(GetLanguageSection(ini, data.Ini(), "en", section, error)) << c.names;
    EXPECT_NE(error.explanation.find(c.names), std::string::npos) << error.explanation;
  }
}

}  // namespace
}  // namespace LumentaSetup

namespace LumentaSetup {
namespace {

// The worked example of setup_ini_format.md, as the document shows it.
TEST(SetupIniSection, TheFormatDocumentsExample) {
  CDataFolder data;
  // The [OnCtlClick_ID1] section at the end must not disturb the reading of [en]; its Command
  // belongs to the click and is not read here.
  data.Write("setup.ini",
             "[MAIN]\nNumberLang=1\nLang1Sname=ja\nLang1Section=ja\nDefaultSection=en\n[en]\n"
             "CaptionName=00530065007400750070\nDialogWidth=400\nDialogHeight=300\nBackgroundBmp=background.jpg\n"
             "ControlNo=1\nMacFontName=DejaVuSans-Bold\nMacFontSize=20\n"
             "Ctl1=1, OnCtlClick_ID1, 40, 60, 200, 30, 0, 0x00FFFFFF, 0x0000FFFF, 0x000000FF, "
             "0049006E007300740061006C006C\n[OnCtlClick_ID1]\nCommand=OPEN, 0061002E0070006B0067\n");
  ULMiniMac ini;
  std::string section;
  SSetupError error;
  // The only listed language is "ja", so "en" is reached through DefaultSection and not by a
  // match.
  ASSERT_TRUE(GetLanguageSection(ini, data.Ini(), "en", section, error));
  EXPECT_EQ(section, "en");
  SSetupWindowInfo info;
  ASSERT_TRUE(GetInfoAndCreateControls(ini, data.Ini(), section, info, error)) << error.explanation;
  EXPECT_EQ(info.title, u"Setup");
  EXPECT_EQ(info.width, 400);
  EXPECT_EQ(info.height, 300);
  ASSERT_EQ(info.controls.size(), 1u);
  const SetupControl& c = info.controls[0];
  EXPECT_EQ(c.caption, u"Install");
  // Right is 40 + 200 = 240 and bottom is 60 + 30 = 90.
  EXPECT_EQ(std::vector<int32_t>({c.left, c.top, c.right, c.bottom}), std::vector<int32_t>({40, 60, 240, 90}));
}

}  // namespace
}  // namespace LumentaSetup

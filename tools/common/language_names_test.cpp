/*
 * Tests how text becomes a language number, what the list shows, and how the option behaves inside
 * a parser. The expected numbers come from the engine's real language tables, so a change there
 * shows up here.
 */
#include "tools/common/language_names.h"

#include <gtest/gtest.h>

namespace {

TEST(LanguageNames, TakesNumbersCodesAndNamesInAnyCase) {
  const struct {
    const char* text;
    int32_t language;
  } cases[] = {{"0", 0}, {"68", 68}, {"en", 0}, {"FR", 1}, {"zhs", 10}, {"German", 6}, {"chinese (t)", 9}};
  for (const auto& c : cases) {
    // -5 is no language number, so a result written despite a refusal, or left unwritten on
    // success, is noticed.
    int32_t language = -5;
    EXPECT_TRUE(ToolArgs::ParseLanguage(c.text, language)) << c.text;
    EXPECT_EQ(language, c.language) << c.text;
  }
}

TEST(LanguageNames, RefusesWhatNamesNoLanguage) {
  // 1x is not all digits and is looked up as a code and a name; the long run of nines overflows
  // long and sets errno; 123 is out of range.
  for (const char* text : {"", "69", "-1", "1x", "xx", "123", "99999999999999999999", "fr\xC3\xA9", " en"}) {
    int32_t language = -5;
    EXPECT_FALSE(ToolArgs::ParseLanguage(text, language)) << text;
    EXPECT_EQ(language, -5) << text;
  }
}

TEST(LanguageNames, TheListShowsTheChoosableLanguages) {
  const std::string list = ToolArgs::LanguageList();
  EXPECT_EQ(list.rfind("en=0 English, fr=1 French, ", 0), 0u) << list;
  EXPECT_NE(list.find("fa=51 Farsi"), std::string::npos);
  EXPECT_NE(list.find("50 Belarusian"), std::string::npos);
  EXPECT_EQ(list.find("Hindi"), std::string::npos);  // not one to choose
}

TEST(LanguageNames, TheOptionStoresTheNumberAndRefusesAnUnknownLanguage) {
  std::vector<std::string> storage = {"tool", "--lang", "de"};
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  int64_t language = 0;
  ToolArgs::CParser args("tool", "test");
  ToolArgs::LanguageOption(args, "lang", 'l', &language, "the language");
  EXPECT_FALSE(args.Parse(static_cast<int>(argv.size()), argv.data()).has_value());
  EXPECT_EQ(language, 6);
  // Help still shows 0 en although language is 6 by now: the default text was fixed when the
  // option was declared.
  EXPECT_NE(args.Help().find("(default: 0 en)"), std::string::npos) << args.Help();

  storage[2] = "xx";
  // The assignment may have moved the text, so the pointer is taken again.
  argv[2] = storage[2].data();
  ToolArgs::CParser again("tool", "test");
  ToolArgs::LanguageOption(again, "lang", 'l', &language, "the language");
  testing::internal::CaptureStderr();
  EXPECT_EQ(again.Parse(static_cast<int>(argv.size()), argv.data()), std::optional<int>(ToolArgs::kExitUsage));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("--lang xx: is not a language"), std::string::npos);
}

}  // namespace

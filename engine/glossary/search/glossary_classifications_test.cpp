/*
 * Feeds short classification texts to the parser and compares the stored levels, the language
 * flags and the logged messages with what each line should give. Most tests pass text straight to
 * InitFromText; the last one goes through real paths to cover the file reading. Each test, and
 * each case of the table, starts with an empty map.
 */
#include "engine/glossary/search/glossary_classifications.h"

#include "engine/foundation/languages/language_tables.h"
#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

namespace {

using Levels = std::map<int32_t, int32_t>;
using Groups = std::map<std::string, int32_t>;

// Indices come from the language table itself, so the expectations do not depend on its order.
int Lang(const wchar_t* iso) {
  return TargetLanguage::GetIndexByIsoName(iso);
}

// Copies the names into std::string so that the groups can be compared with plain literals.
Groups GroupsOf(const SGlossaryClassification& c) {
  Groups out;
  for (const auto& [name, level] : c.groups) out[std::string(name.c_str())] = level;
  return out;
}

}  // namespace

TEST(GlossaryClassifications, LinesGiveTheLevelsTheirPairsAllow) {
  struct Case {
    const char* what;
    std::string line;
    bool kept;
    Levels languages;
    Groups groups;
  };
  const Case cases[] = {
      {"a level 0 ends the pairs", "u,en,3,fr,0,de,2", true, {{Lang(L"en"), 3}}, {}},
      {"a code at the line end keeps nothing", "u,en", false, {}, {}},
      {"a trailing code after a pair", "u,de,2,fr", true, {{Lang(L"de"), 2}}, {}},
      {"QU is a group and language -1", "u,QU,4", true, {{-1, 4}}, {{"QU", 4}}},
      {"qu in lower case is only a group", "u,qu,4", true, {}, {{"qu", 4}}},
      {"ISO codes in any case", "u,EN,5,Fr,1", true, {{Lang(L"en"), 5}, {Lang(L"fr"), 1}}, {}},
      {"a level's leading number counts", "u,en,7x,G,2", true, {{Lang(L"en"), 7}}, {{"G", 2}}},
      {"an empty code ends the pairs", "u,,3,en,1", false, {}, {}},
      {"an empty URI", ",en,1", false, {}, {}},
      {"no comma", "u", false, {}, {}},
      {"a carriage return before the line feed", "u,en,2\r", true, {{Lang(L"en"), 2}}, {}},
  };
  for (const Case& c : cases) {
    // The cases share the URI "u", so a map kept between them would let an earlier record pass for
    // the current one.
    CGlossaryClassifications map;
    const std::string text = c.line + "\n";
    map.InitFromText(text.data(), text.size());
    const SGlossaryClassification* got = map.GetGlossaryClassification("u");
    // A mismatch ends the test here, before a null record could be read.
    ASSERT_EQ(got != nullptr, c.kept) << c.what;
    if (got == nullptr) continue;
    EXPECT_EQ(got->languages, c.languages) << c.what;
    EXPECT_EQ(GroupsOf(*got), c.groups) << c.what;
  }
}

TEST(GlossaryClassifications, LanguagesUsedFollowTheLanguageLevelsOnly) {
  CGlossaryClassifications map;
  // The URI c appears twice and the empty line adds nothing, which leaves three glossaries.
  // Glossary a has only the group QU, so it marks no language.
  const std::string text = "a,QU,4\nb,de,2\n\nc,fr,1\nc,QU,1\n";
  map.InitFromText(text.data(), text.size());
  EXPECT_TRUE(map.IsLanguageUsed(Lang(L"de")));
  // A later line of the same URI replaces the record, but the language it
  // named stays marked.
  EXPECT_EQ(map.GetGlossaryClassification("c")->languages, (Levels{{-1, 1}}));
  EXPECT_TRUE(map.IsLanguageUsed(Lang(L"fr")));
  EXPECT_FALSE(map.IsLanguageUsed(Lang(L"en")));
  // Both ends just outside the flags, -1 and 69, must answer false, even though -1 is a key in the
  // stored levels.
  EXPECT_FALSE(map.IsLanguageUsed(-1));
  EXPECT_FALSE(map.IsLanguageUsed(69));
  EXPECT_EQ(map.GetNumberOfClassifiedGlossaries(), 3);
  map.EraseAll();
  EXPECT_FALSE(map.IsLanguageUsed(Lang(L"de")));
  EXPECT_EQ(map.GetGlossaryClassification("a"), nullptr);
}

TEST(GlossaryClassifications, LinesThatAreNotUtf8AreSkippedAndLogged) {
  CGlossaryClassifications map;
  constexpr char kText[] = "bad\xff,en,1\nu\xc3\xa9,fr,2\nnul\0x,en,1\n";
  // The length is given because the text holds a NUL, where a plain C string would end; the 1
  // taken off is the closing terminator.
  const std::string text(kText, sizeof kText - 1);
  // Created before the parse so that it is there when the message is reported.
  CReportedMessages reported;
  map.InitFromText(text.data(), text.size());
  EXPECT_EQ(map.GetGlossaryClassification("bad\xff"), nullptr);
  EXPECT_NE(map.GetGlossaryClassification("u\xc3\xa9"), nullptr);
  // Only the middle line counts: the first has a byte that is not UTF-8 and the third a NUL.
  EXPECT_EQ(map.GetNumberOfClassifiedGlossaries(), 1);
  EXPECT_NE(reported.Find(kPlainTextLogCode), nullptr);
}

TEST(GlossaryClassifications, AnUnreadableFileAnswersFalse) {
  CGlossaryClassifications map;
  EXPECT_FALSE(map.InitFromFile(L"/nonexistent/classifications.txt"));
  const std::string folder = testing::TempDir();
  // A folder exists but cannot be read as a file, so it must fail like a missing path.
  EXPECT_FALSE(map.InitFromFile(WideFromUtf8(folder)));
  const std::string path = folder + "/classifications_test.txt";
  // The temporary stream is closed at the end of this statement, so the text is on disk before it
  // is read back.
  std::ofstream(path) << "u,en,2\n";
  EXPECT_TRUE(map.InitFromFile(WideFromUtf8(path)));
  EXPECT_NE(map.GetGlossaryClassification("u"), nullptr);
}

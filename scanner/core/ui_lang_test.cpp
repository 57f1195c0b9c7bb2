/*
 * Checks the interface texts, the menu orders and the registering of icons. The text and menu
 * tests compare the compiled tables with expected values, while the icon tests decode the PNG
 * files of the resources folder, once as they are and once from a copy with two files spoiled.
 */
#include "scanner/core/lm_icon.h"
#include "scanner/core/ui_lang.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

namespace Lumenta {
namespace {

const std::string kResources = std::string(TVO_SCANNER_RESOURCES);

TEST(UILangTest, TextsByLanguageAndIdentifier) {
  // Both ranges are probed just outside each end: languages 0 and 10, ids 0 and 80.
  EXPECT_FALSE(CMacUILang::GetUIString(0, 5));
  EXPECT_FALSE(CMacUILang::GetUIString(10, 5));
  EXPECT_FALSE(CMacUILang::GetUIString(3, 0));
  EXPECT_FALSE(CMacUILang::GetUIString(3, 80));
  EXPECT_EQ(CMacUILang::GetUIString(3, 79), "Scan Image Direction:");
  EXPECT_EQ(CMacUILang::GetUIString(3, 2), "Lumenta");
  EXPECT_EQ(CMacUILang::GetUIString(3, 20), "English&&Numeral");
  EXPECT_EQ(CMacUILang::GetUIString(3, 71), "");
  for (int32_t language = 1; language <= 9; ++language) {
    const auto text = CMacUILang::GetUIString(language, 79);
    ASSERT_TRUE(text) << language;
    EXPECT_FALSE(text->empty()) << language;
    // The language names are written in their own languages in every table.
    EXPECT_EQ(CMacUILang::GetUIString(language, 30), "Fran\xC3\xA7" "ais");
    // A hex escape takes in every hex digit after it, so the French literal above is split before
    // "ais"; this one needs no split, as each escape is followed by a backslash or the end.
    EXPECT_EQ(CMacUILang::GetUIString(language, 34), "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
  }
  CMacUILang lang;
  EXPECT_EQ(lang.GetCurrentUILangID(), 3);
  EXPECT_EQ(lang.GetUIString(7), "OK");
  lang.SetCurrentUILangID(12);
  EXPECT_FALSE(lang.GetUIString(7));
}

TEST(UILangTest, RecognitionMenuOrders) {
  const RecogMenuOrder cjk = {39, 37, 42, 40, 41, 43, 44, 45, 46};
  struct SCase {
    int32_t language;
    RecogMenuOrder order;
  } cases[] = {
      {1, cjk}, {2, cjk}, {8, cjk}, {9, cjk},
      {3, {42, 43, 44, 45, 40, 41, 46, 39, 37}},
      {4, {44, 42, 41, 46, 43, 45, 40, 39, 37}},
      {5, {44, 42, 43, 45, 40, 41, 46, 37, 39}},
      {6, {41, 43, 40, 42, 45, 44, 46, 39, 37}},
      {7, {44, 41, 46, 43, 42, 45, 40, 39, 37}},
  };
  // A set drops duplicates, so nine members left from nine entries means that no language is
  // repeated.
  for (const auto& c : cases) {
    EXPECT_EQ(RecognitionMenuOrder(c.language), c.order) << c.language;
    // Each menu holds the nine recognition languages once.
    EXPECT_EQ(std::set<int32_t>(c.order.begin(), c.order.end()).size(), 9u);
  }
}

TEST(LMIconTest, IconsAreHandedOutOnceRegistered) {
  LMIcon icons(kResources);
  // A marker address that no icon can have and that is never dereferenced: it shows that id 55,
  // which is not in the table, leaves the output untouched.
  IconRef icon = reinterpret_cast<IconRef>(&icons);
  icons.GetIconRefByID(55, icon);
  EXPECT_EQ(icon, reinterpret_cast<IconRef>(&icons));
  icons.GetIconRefByID(36, icon);
  EXPECT_EQ(icon, nullptr);
  ASSERT_TRUE(icons.RegisterAllIcons());
  for (int32_t id : {36, 51, 52, 53, 54, 56, 57, 58, 59}) {
    // Cleared on each round, so an id that left the output alone would fail here and not pass with
    // the icon of the round before.
    icon = nullptr;
    icons.GetIconRefByID(id, icon);
    ASSERT_NE(icon, nullptr) << id;
    EXPECT_EQ(icon->width, 32u);
    EXPECT_EQ(icon->rgba.size(), 32u * icon->height * 4);
  }
}

TEST(LMIconTest, MissingOrDamagedFileLeavesTheIconUnregistered) {
  // The folder may be left from an earlier run, hence create_directories and overwrite_existing.
  const std::filesystem::path folder = testing::TempDir() + "icons";
  std::filesystem::create_directories(folder);
  for (const auto& entry : std::filesystem::directory_iterator(kResources))
    if (entry.path().extension() == ".png")
      std::filesystem::copy_file(entry.path(), folder / entry.path().filename(),
                                 std::filesystem::copy_options::overwrite_existing);
  std::filesystem::remove(folder / "ProgramIcon.png");
  // The file starts with the PNG signature but has no valid chunk after it, so the failure comes
  // from decoding and not from opening.
  std::ofstream(folder / "LUAbout.png") << "\x89PNG\r\n\x1a\n not really";

  LMIcon icons(folder.string());
  testing::internal::CaptureStderr();
  icons.RegisterAllIcons();
  const std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_NE(messages.find("ProgramIcon.png"), std::string::npos) << messages;
  EXPECT_NE(messages.find("LUAbout.png"), std::string::npos) << messages;
  IconRef icon = nullptr;
  icons.GetIconRefByID(36, icon);
  EXPECT_EQ(icon, nullptr);
  icons.GetIconRefByID(51, icon);
  EXPECT_EQ(icon, nullptr);
  // An intact file still registers, which shows that a failed icon does not end the loop.
  icons.GetIconRefByID(52, icon);
  EXPECT_NE(icon, nullptr);
  EXPECT_EQ(icons.RegisterNewIcon(""), nullptr);
}

}  // namespace
}  // namespace Lumenta

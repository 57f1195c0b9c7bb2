/*
 * Checks how a received text becomes the line to look up and the word to show, how input languages
 * are derived from keyboard settings or the environment, and how they shape the stored language
 * list and its menu. The keyboard test writes small files and changes process-wide environment
 * variables, which it unsets again so that later tests do not inherit them. Resources and defaults
 * are held in memory. The menu test builds its entries by hand and does not depend on the restored
 * list.
 */
#include "app/core/lookup_text.h"

#include "app/core/languages.h"
#include "platform/defaults/defaults.h"
#include "platform/files/atomic_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace talvero {
namespace {

// Index 8 is the "a" of "garden", so the shown text is cut to that word while the line keeps its
// comma and "!". Without an index the comma, the blank and the "!" leave one blank apiece, which
// is why "house  garden " has two in the middle and one at its end. An index past the end, 40 in a
// word of four letters, is passed on unchanged and cuts nothing.
TEST(PrepareReceivedText, CutsTheClickedWordAndKeepsTheLine) {
  const struct {
    const char* text;
    std::optional<int> index;
    const char* line;
    int sent;
    const char* shown;
  } cases[] = {
      {"house, garden!", 8, "house, garden!", 8, "garden"},
      {"house, garden!", 0, "house, garden!", 0, "house"},
      {"  house, garden!\n", std::nullopt, "house, garden!", -1, "house  garden "},
      {"two houses of worship", 6, "two houses of worship", 6, "houses"},
      {"mot-clé (test)", 2, "mot-clé (test)", 2, "mot"},
      // Positions count code points: "é" is one.
      {"été chaud", 5, "été chaud", 5, "chaud"},
      {"a\tb", 2, "a\tb", 2, "b"},
      {"word", 40, "word", 40, "word"},
  };
  for (const auto& c : cases) {
    const std::optional<SPreparedLookup> prepared = PrepareReceivedText(c.text, c.index);
    ASSERT_TRUE(prepared.has_value()) << c.text;
    EXPECT_EQ(prepared->line, c.line) << c.text;
    EXPECT_EQ(prepared->index, c.sent) << c.text;
    EXPECT_EQ(prepared->shown, c.shown) << c.text;
  }
  // The index makes no difference here: with nothing left after trimming there is no line to look
  // up.
  EXPECT_FALSE(PrepareReceivedText(" \t\n ", 3).has_value());
}

TEST(PrepareReceivedText, WordsAreCountedAtTheirSeparators) {
  EXPECT_TRUE(HasMoreThanOneWord("two words", false));
  EXPECT_FALSE(HasMoreThanOneWord("one", true));
  // The same text counts as two words or as one, depending on whether line ends separate.
  EXPECT_TRUE(HasMoreThanOneWord("line\nend", true));
  EXPECT_FALSE(HasMoreThanOneWord("line\nend", false));
}

// Knows one resource, "Languages" of type "plist"; clearing list makes it report that resource as
// missing, which the failure case of the restore test relies on.
class CLanguageResources : public IResources {
public:
  std::string list;
  bool Text(const std::string& name, const std::string& type, std::string& text) const override {
    if (name != "Languages" || type != "plist" || list.empty()) return false;
    text = list;
    return true;
  }
  std::string Folder() const override { return "/res"; }
};

TEST(InputLanguages, KeyboardLayoutsFirstThenTheEnvironment) {
  // The process id keeps test runs that share a temporary folder from writing over one another.
  const std::string folder = ::testing::TempDir() + "/input_languages_" + std::to_string(getpid());
  mkdir(folder.c_str(), 0700);
  const std::string rules =
      "<?xml version='1.0'?><!DOCTYPE xkbConfigRegistry SYSTEM 'xkb.dtd'><xkbConfigRegistry><layoutList>"
      "<layout><configItem><name>us</name><languageList><iso639Id>eng</iso639Id></languageList></configItem></layout>"
      "<layout><configItem><name>fr</name><languageList><iso639Id>fra</iso639Id></languageList></configItem></layout>"
      "<layout><configItem><name>xx</name></configItem></layout></layoutList></xkbConfigRegistry>";
  // The order of the layouts decides the order of the languages: "fr" then "us" gives fr, en, and
  // "xx", which has no language list in the rules, adds nothing.
  const std::string keyboard = "XKBMODEL=\"pc105\"\nXKBLAYOUT=\"fr,us,xx\"\n";
  ASSERT_TRUE(ReplaceFileAtomically(folder + "/evdev.xml", rules.data(), rules.size()));
  ASSERT_TRUE(ReplaceFileAtomically(folder + "/keyboard", keyboard.data(), keyboard.size()));
  SInputSources sources;
  sources.rulesFile = folder + "/evdev.xml";
  sources.keyboardFile = folder + "/keyboard";
  // This variable wins over the keyboard file, as the next check shows, so one inherited from the
  // shell would change the result.
  unsetenv("XKB_DEFAULT_LAYOUT");
  EXPECT_EQ(InputLanguages(sources), (std::vector<std::string>{"fr", "en"}));
  setenv("XKB_DEFAULT_LAYOUT", "us", 1);
  EXPECT_EQ(InputLanguages(sources), std::vector<std::string>{"en"});
  unsetenv("XKB_DEFAULT_LAYOUT");
  // No layout known: the environment's languages.
  sources.keyboardFile = folder + "/missing";
  // "fr_FR" gives "fr": the region is dropped, and the order of the list is kept.
  setenv("LANGUAGE", "de:fr_FR", 1);
  EXPECT_EQ(InputLanguages(sources), (std::vector<std::string>{"de", "fr"}));
  unsetenv("LANGUAGE");
}

TEST(RestoreDefaultLanguages, InputLanguagesComeFirstAndOn) {
  CLanguageResources resources;
  resources.list =
      "<plist version=\"1.0\"><dict><key>en</key><integer>0</integer><key>fr</key><integer>1</integer>"
      "<key>de</key><integer>6</integer><key>es</key><integer>2</integer></dict></plist>";
  platform::CMemoryDefaults defaults;
  // "fr" is given first and so stands first, although its value 1 is above the 0 of "en"; "de" and
  // "es" are not given and come out off.
  ASSERT_TRUE(RestoreDefaultLanguages(resources, defaults, {"fr", "en"}));
  const platform::CPlistValue* languages = defaults.Get(kLanguagesKey);
  ASSERT_NE(languages, nullptr);
  std::vector<std::string> order;
  for (const platform::CPlistValue& entry : languages->Items()) {
    order.push_back(entry.Find(kLanguageCode)->Text() + ":" + entry.Find(kLanguageName)->Text() + ":" +
                    std::to_string(entry.Find(kLanguageValue)->IntegerValue()) +
                    (entry.Find(kLanguageOn)->BooleanValue() ? ":on" : ":off"));
  }
  // Each named in itself; the others by name ("Deutsch" before "español").
  EXPECT_EQ(order, (std::vector<std::string>{"fr:français:1:on", "en:English:0:on", "de:Deutsch:6:off",
                                             "es:español:2:off"}));
  resources.list.clear();
  EXPECT_FALSE(RestoreDefaultLanguages(resources, defaults, {}));
}

}  // namespace
}  // namespace talvero

#include "app/core/language_menu.h"

namespace talvero {
namespace {

TEST(LanguageMenu, LanguagesThatAreOnStandAboveTheSeparator) {
  auto language = [](int64_t value, const char* name, bool on) {
    platform::CPlistValue entry = platform::CPlistValue::Dict();
    entry.Set(kLanguageValue, platform::CPlistValue::Integer(value));
    entry.Set(kLanguageName, platform::CPlistValue::String(name));
    entry.Set(kLanguageOn, platform::CPlistValue::Boolean(on));
    return entry;
  };
  const struct {
    std::vector<platform::CPlistValue> entries;
    size_t above, submenu;
    bool enabled;
  } cases[] = {
      {{language(1, "français", false), language(0, "English", true), language(6, "Deutsch", false)}, 1, 2, true},
      {{language(1, "français", false), language(6, "Deutsch", false)}, 0, 2, true},
      {{language(0, "English", true)}, 1, 0, false},
      {{}, 0, 0, false},
  };
  for (const auto& c : cases) {
    platform::CPlistValue list = platform::CPlistValue::Array();
    list.Items() = c.entries;
    const SLanguageMenu menu = BuildLanguageMenu(&list);
    EXPECT_EQ(menu.above.size(), c.above);
    EXPECT_EQ(menu.submenu.size(), c.submenu);
    EXPECT_EQ(menu.submenuEnabled, c.enabled);
  }
  // Being on outranks the order of the list: English comes second here but is the item above the
  // separator, with its value 0 as the tag.
  platform::CPlistValue list = platform::CPlistValue::Array();
  list.Items() = {language(1, "français", false), language(0, "English", true)};
  const SLanguageMenu menu = BuildLanguageMenu(&list);
  EXPECT_EQ(menu.above[0].tag, 0);
  EXPECT_EQ(menu.above[0].title, "English");
  EXPECT_EQ(menu.submenu[0].title, "français");
  // A null list still yields a menu, with its submenu disabled.
  EXPECT_FALSE(BuildLanguageMenu(nullptr).submenuEnabled);
}

}  // namespace
}  // namespace talvero

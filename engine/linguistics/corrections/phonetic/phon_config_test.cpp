/*
 * These tests drive the store through its text readers and through direct calls, then check stored
 * text, converted values, error numbers and exact messages. Most build a fresh store over the
 * language keys; the list test uses the general store, since the language table has no list key.
 * Within a test the order of calls matters, because values pile up in the store and each error
 * check refers to the call just before it.
 */
#include "engine/linguistics/corrections/phonetic/phon_config.h"

#include "engine/linguistics/corrections/phonetic/phon_errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace phon {
namespace {

PhonConfigImpl LangStore() { return PhonConfigImpl(kLangConfigName, kLangConfigKeys, kLangConfigKeysEnd); }

TEST(PhonConfig, ReadsKeysValuesAndComments) {
  PhonConfigImpl store = LangStore();
  // Covers an empty line, an indented comment and a comment after a value, whose preceding blanks
  // must not end up in the value.
  std::istringstream text("name english\n\n   # a comment line\ncharset iso8859-7  # Greek\n");
  ASSERT_TRUE(store.read_in_stream(text));
  EXPECT_STREQ(store.retrieve("name"), "english");
  EXPECT_STREQ(store.retrieve("charset"), "iso8859-7");
  // have sees explicit values only, so it is false although retrieve still finds the default.
  EXPECT_FALSE(store.have("soundslike"));
  EXPECT_STREQ(store.retrieve("soundslike"), "generic");
  EXPECT_STREQ(store.retrieve("keyboard"), "standard");
  EXPECT_EQ(store.retrieve("nonsense"), nullptr);
  EXPECT_EQ(store.error_number(), kErrUnknownKey);
}

TEST(PhonConfig, LinesAndTheirOutcome) {
  // One line of text and what it should lead to. The key and stored text are left null where the
  // line is refused.
  struct Case {
    const char* line;
    bool ok;
    int32_t error;
    const char* key;     // stored key to check when ok
    const char* stored;  // its value
    const char* message;
  };
  const Case cases[] = {
      {"run-together maybe", false, kErrBadValue, nullptr, nullptr,
       "The value \"maybe\" is not either \"true\" or \"false\" and is thus invalid for the key \"run-together\"."},
      {"dont-run-together", true, 0, "run-together", "false", ""},
      {"run-together", true, 0, "run-together", "true", ""},
      {"run-together false", true, 0, "run-together", "false", ""},
      {"add-run-together x", false, kErrUnknownKey, nullptr, nullptr, "The key \"add-run-together\" is not known"},
      {"speling x", false, kErrUnknownKey, nullptr, nullptr, "The key \"speling\" is not known"},
      {"run-together-limit -1", false, kErrBadValue, nullptr, nullptr,
       "The value \"-1\" is not a positive integer and is thus invalid for the key \"run-together-limit\"."},
      {"run-together-limit 0x10", true, 0, "run-together-limit", "0x10", ""},
      {"run-together-limit 99999999999", false, kErrBadValue, nullptr, nullptr,
       "The value \"99999999999\" is not a positive integer and is thus invalid for the key \"run-together-limit\"."},
      {"dont-name x", false, kErrUnknownKey, nullptr, nullptr, "The key \"name\" is not known"},
  };
  for (const Case& c : cases) {
    // A fresh store for each line, so that no value or error carries over from the case before.
    PhonConfigImpl store = LangStore();
    EXPECT_EQ(store.read_in_string(c.line), c.ok) << c.line;
    EXPECT_EQ(store.error_number(), c.error) << c.line;
    // The message is compared before retrieve is called, because retrieve clears the error.
    EXPECT_STREQ(store.error_message(), c.message) << c.line;
    if (c.key != nullptr) {
      EXPECT_STREQ(store.retrieve(c.key), c.stored) << c.line;
    }
  }
  PhonConfigImpl store = LangStore();
  ASSERT_TRUE(store.read_in_string("run-together-limit 0x10"));
  // The stored text stays "0x10"; only the query turns it into 16.
  EXPECT_EQ(store.retrieve_int("run-together-limit"), 16);
  EXPECT_EQ(store.retrieve_bool("run-together"), 0);
  // -1 marks an unknown key, unlike the 0 that an unset bool gave just above.
  EXPECT_EQ(store.retrieve_int("nonsense"), -1);
}

TEST(PhonConfig, FailingLineStopsTheTextAndEarlierLinesStay) {
  PhonConfigImpl store = LangStore();
  // The second of three parts fails, so "name" is kept and "charset" is never reached.
  EXPECT_FALSE(store.read_in_string("name x;run-together maybe;charset cp1252"));
  EXPECT_STREQ(store.retrieve("name"), "x");
  EXPECT_FALSE(store.have("charset"));
  // "<default>" removes an explicit value.
  ASSERT_TRUE(store.replace("name", "<default>"));
  EXPECT_FALSE(store.have("name"));
  // Nothing is left to remove, so the result is false, yet the error number stays 0.
  EXPECT_FALSE(store.remove("name"));
  EXPECT_EQ(store.error_number(), 0);
}

TEST(PhonConfig, ListKeysOfTheGeneralStore) {
  std::unique_ptr<PhonConfigImpl> store(new_phon_config());
  ASSERT_TRUE(store->replace("add-word-list-path", "a"));
  ASSERT_TRUE(store->replace("rem-word-list-path", "b"));
  // retrieve shows the raw history with its leading comma, not the resulting list.
  EXPECT_STREQ(store->retrieve("word-list-path"), ",+a,-b");
  ASSERT_TRUE(store->replace("rem-all-word-list-path", ""));
  // Clearing drops the two earlier actions instead of adding a third.
  EXPECT_STREQ(store->retrieve("word-list-path"), "!");
  // Clearing takes no value, so "x" is refused.
  EXPECT_FALSE(store->replace("add-all-word-list-path", "x"));
  EXPECT_EQ(store->error_number(), kErrBadValue);
  // A list key cannot be set as a whole; it needs a prefix.
  EXPECT_FALSE(store->replace("word-list-path", "x"));
  EXPECT_EQ(store->error_number(), kErrListSet);

  // Logs each container call as text, so the order of actions can be compared as well as the
  // items.
  struct Recorder : PhonMutableContainer {
    bool add(const char* item) override { return log.emplace_back(std::string("+") + item), true; }
    bool remove(const char* item) override { return log.emplace_back(std::string("-") + item), true; }
    bool clear() override { return log.emplace_back("!"), true; }
    std::vector<std::string> log;
  } recorder;
  ASSERT_TRUE(store->replace("add-module-search-order", "x"));
  ASSERT_TRUE(store->retrieve_list("module-search-order", recorder));
  // The two default items come first, then the stored one.
  EXPECT_EQ(recorder.log, (std::vector<std::string>{"+rules", "+plain", "+x"}));

  recorder.log.clear();
  // Mixes blanks before and after items with a clear standing between commas.
  itemize(" a, -b ,!, +c", recorder);
  EXPECT_EQ(recorder.log, (std::vector<std::string>{"+a", "-b", "!", "+c"}));
}

TEST(PhonConfig, NoDefaultHoldsASubstitution) {
  for (const PhonKeyInfo* i = kLangConfigKeys; i != kLangConfigKeysEnd; ++i) {
    // strpbrk returns null when none of the three characters occurs in the default.
    EXPECT_EQ(std::strpbrk(i->def, "<>$"), nullptr) << i->name;
  }
  for (const PhonKeyInfo* i = kGeneralConfigKeys; i != kGeneralConfigKeysEnd; ++i) {
    EXPECT_EQ(std::strpbrk(i->def, "<>$"), nullptr) << i->name;
  }
}

TEST(PhonConfig, CopiesAndPossibleElements) {
  PhonConfigImpl store = LangStore();
  ASSERT_TRUE(store.replace("name", "a"));
  std::unique_ptr<PhonConfig> copy(store.clone());
  // Changing the original after cloning shows that the copy holds its own values.
  ASSERT_TRUE(store.replace("name", "b"));
  EXPECT_STREQ(copy->retrieve("name"), "a");

  // The tables are static because the store keeps only pointers to them.
  static const PhonKeyInfo extra[] = {{"extra-key", kKeyString, "e", nullptr, {}}};
  static const PhonKeyInfo moduleKeys[] = {{"mod-key", kKeyInt, "1", nullptr, {}}};
  static const PhonModule modules[] = {{"mod", moduleKeys, moduleKeys + 1}};
  store.set_extra(extra, extra + 1);
  store.set_modules(modules, modules + 1);
  EXPECT_STREQ(store.retrieve("extra-key"), "e");
  EXPECT_EQ(store.retrieve_int("mod-key"), 1);
  // Module "mod" is found by its prefix but has no such entry, so the key is unknown.
  EXPECT_EQ(store.retrieve("mod-other"), nullptr);
  for (bool withExtra : {false, true}) {
    std::unique_ptr<PhonKeyInfoEmulation> walk(store.possible_elements(withExtra));
    std::vector<std::string> names;
    for (const PhonKeyInfo* i = walk->next(); i != nullptr; i = walk->next()) {
      names.emplace_back(i->name);
    }
    // Holds because the loop ran until next returned null.
    EXPECT_TRUE(walk->at_end());
    // 11 language keys and one module key make 12, and the extra key makes 13. A new language key
    // changes both numbers.
    ASSERT_EQ(names.size(), withExtra ? 13u : 12u);
    EXPECT_EQ(names.front(), "charset");
    EXPECT_EQ(names.back(), "mod-key");
  }
}

TEST(ConfigData, ErrorsBecomeTheLibrarysExceptions) {
  ConfigData data(kLangConfigName, kLangConfigKeys, kLangConfigKeysEnd);
  std::istringstream bad("run-together maybe\n");
  try {
    data.read_in_stream(bad);
    FAIL() << "no exception";
  } catch (const BadValue& e) {
    EXPECT_EQ(e.number(), kErrBadValue);
    EXPECT_NE(e.message().find("maybe"), std::string::npos);
  }
  std::istringstream unknown("speling x\n");
  EXPECT_THROW(data.read_in_stream(unknown), UnknownKey);
  EXPECT_THROW(data.retrieve("nothing"), UnknownKey);
  EXPECT_THROW(data.remove("nothing"), UnknownKey);
  EXPECT_EQ(data.retrieve("soundslike"), "generic");
  try {
    // The retrieve before this succeeded and left number 0, which is thrown as kErrOther and not
    // as a file error.
    data.throw_file_exception("f");
  } catch (const Exception& e) {
    EXPECT_EQ(e.number(), kErrOther);
  }
}

}  // namespace
}  // namespace phon

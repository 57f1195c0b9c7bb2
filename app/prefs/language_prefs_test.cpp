#include "app/prefs/language_prefs.h"

#include "app/core/app_log.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

namespace talvero::prefs {
namespace {

using platform::CPlistValue;

// Formats as "key|arg|arg", so that a test sees which text was asked for
// with what.
std::string LanguagePaneFormat(const std::string& key, const std::vector<std::string>& arguments) {
  std::string text = key;
  for (const std::string& argument : arguments) text += "|" + argument;
  return text;
}

// Builds one language entry in the shape of the stored setting. The value is the number a glossary
// record's language is matched against; it is separate from the entry's position in the array.
// With no glossaries the glossary key is left out rather than set to an empty array, so the German
// entry also exercises an entry without that key.
CPlistValue LanguageEntryOf(const char* code, const char* name, int64_t value, bool on,
                            std::vector<std::pair<std::string, bool>> glossaries = {}) {
  CPlistValue entry = CPlistValue::Dict();
  entry.Set(kLanguageCode, CPlistValue::String(code));
  entry.Set(kLanguageName, CPlistValue::String(name));
  entry.Set(kLanguageValue, CPlistValue::Integer(value));
  entry.Set(kLanguageOn, CPlistValue::Boolean(on));
  if (!glossaries.empty()) {
    CPlistValue list = CPlistValue::Array();
    for (const auto& [uri, glossaryOn] : glossaries) {
      CPlistValue glossary = CPlistValue::Dict();
      glossary.Set(kLanguageUri, CPlistValue::String(uri));
      glossary.Set(kLanguageOn, CPlistValue::Boolean(glossaryOn));
      list.Items().push_back(glossary);
    }
    entry.Set(kLanguageGlossaries, list);
  }
  return entry;
}

SGlossaryRecord RecordOf(int64_t language, const char* name) { return SGlossaryRecord{language, name, ""}; }

// English (0) with glossaries e1, e2, e3 and French (1) with f1; German (2)
// without any, off.
struct SLanguagePane {
  // Declared before the model because members are constructed in order and the model is given a
  // pointer to it.
  platform::CMemoryDefaults defaults;
  CLanguagesModel model{SLanguagesSetup{&defaults, LanguagePaneFormat, MediumDateText, ""}};

  SLanguagePane() {
    CPlistValue languages = CPlistValue::Array();
    languages.Items().push_back(LanguageEntryOf("en", "English", 0, true, {{"e1", true}, {"e2", true}, {"e3", true}}));
    languages.Items().push_back(LanguageEntryOf("fr", "français", 1, true, {{"f1", true}}));
    languages.Items().push_back(LanguageEntryOf("de", "Deutsch", 2, false));
    // The setting has to be in place before the installed list is handed over, since that call
    // rebuilds the outline from the setting and stores the result.
    defaults.Set(kLanguagesKey, languages);
    // Lists the same URIs as the stored entries, so the first rebuild neither adds nor removes a
    // glossary and the tests start from e1, e2, e3 and f1.
    model.SetInstalledGlossaries(GlossaryRecords{{"e1", RecordOf(0, "E one")},
                                                 {"e2", RecordOf(0, "E two")},
                                                 {"e3", RecordOf(0, "E three")},
                                                 {"f1", RecordOf(1, "F one")}});
  }
  // Reads the URIs through the model in row order, so a comparison checks order as well as
  // membership.
  std::vector<std::string> Uris(int language) const {
    std::vector<std::string> uris;
    for (int g = 0; g < model.GlossaryCount(language); ++g) uris.push_back(model.Uri(SItem{language, g}));
    return uris;
  }
  // What the stored setting says, to check that every change reached it.
  const CPlistValue& Stored() const { return *defaults.Get(kLanguagesKey); }
};

TEST(LanguagesRebuild, FollowsTheInstalledGlossaries) {
  {
    SCOPED_TRACE("a glossary installed for a language that is off joins it at the end and turns it on");
    SLanguagePane pane;
    // German is collapsed first so that the later check can show that gaining a glossary opens it
    // again.
    pane.model.DidCollapse(2);
    // Only d1 and x1 are new. The record d1 carries language 2, the German entry's value, while no
    // entry has the value 9 of x1, so x1 must not turn up under German.
    GlossaryRecords installed = {{"e1", RecordOf(0, "E one")}, {"e2", RecordOf(0, "E two")},
                                 {"e3", RecordOf(0, "E three")}, {"f1", RecordOf(1, "F one")},
                                 {"d1", RecordOf(2, "D one")}, {"x1", RecordOf(9, "no such language")}};
    pane.model.SetInstalledGlossaries(installed);
    EXPECT_EQ(pane.Uris(2), std::vector<std::string>{"d1"});
    EXPECT_TRUE(pane.model.IsOn(SItem{2, -1}));
    EXPECT_TRUE(pane.model.IsOn(SItem{2, 0}));
    EXPECT_FALSE(pane.model.IsCollapsed(2));
    EXPECT_EQ(pane.model.Name(SItem{2, 0}), "D one");
    EXPECT_EQ(pane.Stored(), pane.model.Languages());
  }
  {
    SCOPED_TRACE("two consecutive deleted glossaries both go");
    SLanguagePane pane;
    // With e1 and e2 both gone, a loop that erases by index and then steps on would fail: erasing
    // e1 at 0 moves e2 to 0, the index goes to 1, and e2 survives.
    pane.model.SetInstalledGlossaries(GlossaryRecords{{"e3", RecordOf(0, "E three")}, {"f1", RecordOf(1, "F one")}});
    EXPECT_EQ(pane.Uris(0), std::vector<std::string>{"e3"});
    EXPECT_EQ(pane.Uris(1), std::vector<std::string>{"f1"});
  }
  {
    SCOPED_TRACE("without a list from the engine the stored entries stay, and so does the last list");
    platform::CMemoryDefaults defaults;
    CPlistValue languages = CPlistValue::Array();
    languages.Items().push_back(LanguageEntryOf("en", "English", 0, true, {{"gone", true}}));
    defaults.Set(kLanguagesKey, languages);
    CLanguagesModel model(SLanguagesSetup{&defaults, LanguagePaneFormat, MediumDateText, ""});
    // No list is not the same as an empty list. Before the first list the stored entry is kept,
    // but its name is empty because no record exists to supply one.
    model.SetInstalledGlossaries(std::nullopt);
    EXPECT_EQ(model.GlossaryCount(0), 1);
    EXPECT_EQ(model.Name(SItem{0, 0}), "");
    // An empty list does say that nothing is installed, so the stored entry goes. The missing list
    // that follows leaves this empty one in force, and the entry does not come back.
    model.SetInstalledGlossaries(GlossaryRecords{});
    EXPECT_EQ(model.GlossaryCount(0), 0);
    model.SetInstalledGlossaries(std::nullopt);
    EXPECT_EQ(model.GlossaryCount(0), 0);
  }
}

// Switching a language off switches its glossaries off, and switching a glossary on switches its
// language on but leaves the other glossaries alone. Switching a glossary off does not reach the
// language.
TEST(LanguagesCheckBox, LanguageAndGlossarySwitchesGoTogetherOneWay) {
  SLanguagePane pane;
  pane.model.SetOn(SItem{0, -1}, false);
  for (int g = 0; g < 3; ++g) EXPECT_FALSE(pane.model.IsOn(SItem{0, g})) << g;
  pane.model.SetOn(SItem{0, 1}, true);
  EXPECT_TRUE(pane.model.IsOn(SItem{0, -1}));
  EXPECT_TRUE(pane.model.IsOn(SItem{0, 1}));
  EXPECT_FALSE(pane.model.IsOn(SItem{0, 0}));
  // The other two glossaries are still off from the first step, so now none is on, and the
  // language must stay on all the same.
  pane.model.SetOn(SItem{0, 1}, false);
  EXPECT_TRUE(pane.model.IsOn(SItem{0, -1}));
  EXPECT_EQ(pane.Stored(), pane.model.Languages());
}

TEST(LanguagesDrop, FollowsTheRules) {
  struct SDropCase {
    const char* name;
    SItem dragged;
    SDropTarget proposed;
    EDropOperation operation;
    SDropTarget retargeted;  // when moved
  };
  // Read a target as parent, then index: {{1, 0}, -1} is on the first French glossary and {{0,
  // -1}, 2} is before the third English one. For a dragged glossary 1, indexes 1 and 2 both leave
  // the order as it is, so both are refused. A move aimed at a row is turned into a position: onto
  // glossary 0 becomes index 0 under its language, and onto language 1 becomes index 1 under the
  // root.
  const SDropCase cases[] = {
      {"glossary onto a glossary of another language", {0, 1}, {{1, 0}, -1}, EDropOperation::none, {}},
      {"glossary into another language", {0, 1}, {{1, -1}, 0}, EDropOperation::none, {}},
      {"glossary just below itself", {0, 1}, {{0, -1}, 2}, EDropOperation::none, {}},
      {"glossary at its own place", {0, 1}, {{0, -1}, 1}, EDropOperation::none, {}},
      {"glossary on its language", {0, 1}, {{0, -1}, -1}, EDropOperation::none, {}},
      {"glossary on the root", {0, 1}, {{}, 1}, EDropOperation::none, {}},
      {"glossary above the first", {0, 2}, {{0, -1}, 0}, EDropOperation::move, {{0, -1}, 0}},
      {"glossary onto the first glossary", {0, 2}, {{0, 0}, -1}, EDropOperation::move, {{0, -1}, 0}},
      {"glossary at the end", {0, 0}, {{0, -1}, 3}, EDropOperation::move, {{0, -1}, 3}},
      {"language between languages", {2, -1}, {{}, 0}, EDropOperation::move, {{}, 0}},
      {"language just below itself", {0, -1}, {{}, 1}, EDropOperation::none, {}},
      {"language on a language", {2, -1}, {{1, -1}, -1}, EDropOperation::move, {{}, 1}},
      {"language among a language's glossaries", {2, -1}, {{0, -1}, 1}, EDropOperation::move, {{}, 1}},
      {"language on a glossary", {2, -1}, {{0, 1}, -1}, EDropOperation::none, {}},
      {"language on its own row", {1, -1}, {{1, -1}, -1}, EDropOperation::none, {}},
      {"language on the outline as a whole", {2, -1}, {{}, -1}, EDropOperation::none, {}},
  };
  for (const SDropCase& item : cases) {
    SCOPED_TRACE(item.name);
    SLanguagePane pane;
    // Validation writes the retargeted place back through its argument, so each case works on a
    // copy.
    SDropTarget proposed = item.proposed;
    EXPECT_EQ(pane.model.ValidateDrop(SDragged{item.dragged, {}}, proposed), item.operation);
    // The target is compared only for a move; for a refused drop the table's last column is just a
    // filler.
    if (item.operation == EDropOperation::move) {
      EXPECT_EQ(proposed, item.retargeted);
    }
  }
  EXPECT_TRUE(CLanguagesModel::CanDrag({SItem{0, 0}}));
  EXPECT_FALSE(CLanguagesModel::CanDrag({SItem{0, 0}, SItem{0, 1}}));
}

TEST(LanguagesDrop, MovesGlossariesAndLanguagesAndStoresThem) {
  SLanguagePane pane;
  // The drop is aimed at the row of e1. Validation rewrites it to index 0 under English, and that
  // rewritten target is what gets accepted. The install callback can be null because only dragged
  // files are passed to it.
  SDropTarget top{{0, 0}, -1};
  ASSERT_EQ(pane.model.ValidateDrop(SDragged{SItem{0, 2}, {}}, top), EDropOperation::move);
  EXPECT_TRUE(pane.model.AcceptDrop(SDragged{SItem{0, 2}, {}}, top, nullptr));
  EXPECT_EQ(pane.Uris(0), (std::vector<std::string>{"e3", "e1", "e2"}));
  // The index counts places before the dragged row is taken out: with three glossaries, 3 means
  // after the last. Moving e3 from 0 to 3 therefore gives e1, e2, e3.
  EXPECT_TRUE(pane.model.AcceptDrop(SDragged{SItem{0, 0}, {}}, SDropTarget{{0, -1}, 3}, nullptr));
  EXPECT_EQ(pane.Uris(0), (std::vector<std::string>{"e1", "e2", "e3"}));
  EXPECT_TRUE(pane.model.AcceptDrop(SDragged{SItem{2, -1}, {}}, SDropTarget{{}, 0}, nullptr));
  EXPECT_EQ(pane.model.Name(SItem{0, -1}), "Deutsch");
  // Items are positions, not identities. After German moves to the front, English is row 1 and
  // French row 2, and the next drop uses these new numbers.
  EXPECT_EQ(pane.model.Name(SItem{1, -1}), "English");
  // A drop the rules refuse changes nothing.
  EXPECT_FALSE(pane.model.AcceptDrop(SDragged{SItem{1, 0}, {}}, SDropTarget{{2, -1}, 0}, nullptr));
  EXPECT_EQ(pane.Stored(), pane.model.Languages());
  // The order reaches the setting a lookup reads.
  EXPECT_EQ(pane.Stored().Items()[0].Find(kLanguageCode)->Text(), "de");
}

TEST(LanguagesDrop, InstallsRegularGlossaryFilesOnly) {
  const std::string folder = ::testing::TempDir() + "/language_drops";
  ::mkdir(folder.c_str(), 0700);
  // The upper-case extension checks that letter case does not matter.
  const std::string first = folder + "/a.tvg", second = folder + "/b.TVD", text = folder + "/notes.txt";
  const std::string lookalike = folder + "/folder.tvg";
  // The text file really exists, so its refusal comes from its name and not from a missing file.
  // The content is a single letter, which shows that validation does not look inside.
  for (const std::string& path : {first, second, text}) std::ofstream(path) << "x";
  ::mkdir(lookalike.c_str(), 0700);
  struct SFilesCase {
    const char* name;
    std::vector<std::string> files;
    EDropOperation operation;
  };
  // One unsuitable file refuses the whole drop; the suitable ones beside it are not installed on
  // their own.
  const SFilesCase cases[] = {
      {"two glossary files", {first, second}, EDropOperation::copy},
      {"a glossary and a text file", {first, text}, EDropOperation::none},
      {"a folder named like a glossary", {lookalike}, EDropOperation::none},
      {"a missing file", {folder + "/missing.tvg"}, EDropOperation::none},
      {"a file named only by the extension", {folder + "/.tvg"}, EDropOperation::none},
  };
  for (const SFilesCase& item : cases) {
    SCOPED_TRACE(item.name);
    SLanguagePane pane;
    SDropTarget proposed{{0, -1}, 1};
    EXPECT_EQ(pane.model.ValidateDrop(SDragged{std::nullopt, item.files}, proposed), item.operation);
    std::vector<std::string> installed;
    // The target here is the root with index -1, a place refused for a dragged language. Files are
    // accepted there because the place does not matter for an install.
    const bool accepted = pane.model.AcceptDrop(SDragged{std::nullopt, item.files}, SDropTarget{},
                                                [&installed](const std::vector<std::string>& files) { installed = files; });
    EXPECT_EQ(accepted, item.operation == EDropOperation::copy);
    // A refused drop must not call install at all, so the list stays empty; an accepted one passes
    // the files on whole and in order.
    EXPECT_EQ(installed, accepted ? item.files : std::vector<std::string>{});
  }
}

TEST(LanguagesDelete, AsksAboutWhatWouldGo) {
  SLanguagePane pane;
  EXPECT_TRUE(pane.model.ShouldDelete(SItem{0, 1}));
  EXPECT_TRUE(pane.model.ShouldDelete(SItem{0, -1}));
  // German has no glossaries, so there is nothing to delete under it.
  EXPECT_FALSE(pane.model.ShouldDelete(SItem{2, -1}));
  // The callback's answer differs from the engine's name, "E two", so the message shows that the
  // name comes from the registry.
  const auto glossary = pane.model.DeleteQuestion(SItem{0, 1}, [](const std::string& uri) { return "registry " + uri; });
  EXPECT_EQ(glossary.message, "delete dictionary|registry e2");
  EXPECT_EQ(glossary.uris, std::vector<std::string>{"e2"});
  // For a language the name comes from its own entry, so no callback is needed, and the URIs are
  // those of its glossaries in row order.
  const auto language = pane.model.DeleteQuestion(SItem{0, -1}, nullptr);
  EXPECT_EQ(language.message, "delete dictionaries|English");
  EXPECT_EQ(language.informative, "delete dictionaries text");
  EXPECT_EQ(language.uris, (std::vector<std::string>{"e1", "e2", "e3"}));
  EXPECT_EQ(language.yes, "delete dictionary yes");
}

TEST(LanguagesList, ReadsTheEngineReply) {
  // The first entry's URI and header are wrapped in quotes and white space, and the header's angle
  // brackets are percent-encoded. The second entry is bare, and its header is no XML.
  const std::string reply =
      "<DOM_ServerMessage><CSI_ReplyGroup><CSI_ServerReply><CSI_GlossaryListSyncReply><CSI_GlossSyncRepInfoList>"
      "<CSI_GlossSyncRepInfo><CSI_GlossURI> \"urn:one\"\n</CSI_GlossURI><CSI_GlossHeaders>\"%3C?xml version='1.0' "
      "encoding='UTF-16'?%3E\n%3Ctvo:Headers "
      "xmlns:tvo='urn:schemas-talvero-com:tvo'%3E%3Ctvo:Title%3EOne%3C/tvo:Title%3E%3Ctvo:TargetLanguage%3E3"
      "%3C/tvo:TargetLanguage%3E%3C/tvo:Headers%3E\"\n</CSI_GlossHeaders></CSI_GlossSyncRepInfo>"
      "<CSI_GlossSyncRepInfo><CSI_GlossURI>urn:two</CSI_GlossURI><CSI_GlossHeaders>not xml</CSI_GlossHeaders>"
      "</CSI_GlossSyncRepInfo></CSI_GlossSyncRepInfoList></CSI_GlossaryListSyncReply></CSI_ServerReply>"
      "</CSI_ReplyGroup></DOM_ServerMessage>";
  const GlossaryRecords records = ParseGlossaryListXML(reply);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].first, "urn:one");
  EXPECT_EQ(records[0].second.name, "One");
  EXPECT_EQ(records[0].second.language, 3);
  // The kept header begins at its root element: the quote, the XML declaration and the line break
  // before it are gone.
  EXPECT_EQ(records[0].second.header.substr(0, 12), "<tvo:Headers");
  // A header that does not parse does not drop the glossary. The URI stays in the list with an
  // empty name.
  EXPECT_EQ(records[1].first, "urn:two");
  EXPECT_EQ(records[1].second.name, "");
  EXPECT_EQ(records[1].second.language, -1);  // under no language

  // Glossaries listed without their header take the registry's.
  GlossaryRecords listed = {{"urn:kept", SGlossaryRecord{-1, "", ""}}, {"urn:one", records[0].second}};
  CPlistValue registry = CPlistValue::Dict();
  CPlistValue entry = CPlistValue::Dict();
  entry.Set(kEntryHeader, CPlistValue::String("<tvo:Headers xmlns:tvo='urn:schemas-talvero-com:tvo'><tvo:Title>Kept"
                                                "</tvo:Title><tvo:TargetLanguage>2</tvo:TargetLanguage></tvo:Headers>"));
  registry.Set("urn:kept", entry);
  // Only the record without a header is filled in. The registry has no entry for urn:one, which
  // must keep what the reply gave it.
  CompleteFromRegistry(listed, registry);
  EXPECT_EQ(listed[0].second.name, "Kept");
  EXPECT_EQ(listed[0].second.language, 2);
  EXPECT_EQ(listed[1].second.name, "One");

  std::vector<std::string> logged;
  const LogSink before = SetAppLogSink([&logged](const std::string& line) { logged.push_back(line); });
  EXPECT_TRUE(ParseGlossaryListXML("<broken").empty());
  // The former sink is put back before the assertion below, which leaves the test when it fails;
  // the sink set here refers to a local vector that would then be gone.
  SetAppLogSink(before);
  ASSERT_EQ(logged.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(logged[0].rfind("glossary list parse ", 0), 0u);
}

TEST(LanguagesInfo, FillsTheTemplateSafely) {
  // Title occurs twice and the last one counts. Its entities decode to real angle brackets, so the
  // page is right only if the text is escaped again. The author's text looks like a placeholder
  // itself.
  const std::string header =
      "<tvo:Headers xmlns:tvo='urn:schemas-talvero-com:tvo'><tvo:Title>Old</tvo:Title><tvo:Title>"
      "&lt;script&gt;alert(1)&lt;/script&gt;</tvo:Title><tvo:CreationDate>1440</tvo:CreationDate>"
      "<tvo:Author>%Title;</tvo:Author><tvo:BadDate>soon</tvo:BadDate></tvo:Headers>";
  const auto dates = [](int64_t minutes) { return "day " + std::to_string(minutes / 1440); };
  struct SInfoCase {
    const char* name;
    const char* pageTemplate;
    const char* page;
  };
  // In "100%; 5% off %Title" the first percent sign has no name after it, the second is followed
  // by a space, and the third has a name but no semicolon, so all stay. For languages, 0 has a
  // name, which is escaped, while 9 has none and its number is shown.
  const SInfoCase cases[] = {
      {"the last element, escaped", "<h1>%Title;</h1>", "<h1>&lt;script&gt;alert(1)&lt;/script&gt;</h1>"},
      {"a missing element is empty", "[%Publisher;]", "[]"},
      {"a date", "%CreationDate;", "day 1"},
      {"a date that is no number", "[%BadDate;]", "[]"},
      {"values are not scanned again", "%Author;", "%Title;"},
      {"every occurrence", "%Author;%Author;", "%Title;%Title;"},
      {"no placeholder without a name and a semicolon", "100%; 5% off %Title", "100%; 5% off %Title"},
      {"a name stops at other characters", "%Ti'tle;", "%Ti'tle;"},
      {"a language by its name", "%SourceLanguage;/%TargetLanguage;", "&lt;English&gt;/9"},
  };
  const auto languageNames = [](int64_t number) { return number == 0 ? std::string("<English>") : std::string(); };
  // Cuts off the closing root tag, which is 14 characters long, so that the two language elements
  // land inside the root before it is closed again.
  const std::string withLanguages =
      header.substr(0, header.size() - 14) + "<tvo:SourceLanguage>0</tvo:SourceLanguage>"
      "<tvo:TargetLanguage>9</tvo:TargetLanguage></tvo:Headers>";
  for (const SInfoCase& item : cases) {
    SCOPED_TRACE(item.name);
    EXPECT_EQ(FillGlossaryInfo(item.pageTemplate, withLanguages, dates, languageNames), item.page);
  }
  // The day that begins 1440 minutes after the start of 1970, as the
  // user's medium style writes it (the test runs in UTC).
  setenv("TZ", "UTC", 1);
  // Only the year is checked, since the rest of a medium date depends on the user's locale.
  EXPECT_NE(MediumDateText(1440).find("1970"), std::string::npos) << MediumDateText(1440);
}

TEST(LanguagesInfo, LanguagePagesEscapeTheName) {
  platform::CMemoryDefaults defaults;
  CPlistValue languages = CPlistValue::Array();
  languages.Items().push_back(LanguageEntryOf("xx", "<b>Bold</b>", 4, true));
  defaults.Set(kLanguagesKey, languages);
  CLanguagesModel model(SLanguagesSetup{&defaults, LanguagePaneFormat, MediumDateText, ""});
  // The glossary's language 7 matches no entry, as the only one has value 4. The language's page
  // therefore counts 0 while the total counts 1, which shows that the total is taken from the
  // installed list and not from the outline.
  model.SetInstalledGlossaries(GlossaryRecords{{"g", RecordOf(7, "G")}});
  // The argument is the row, 0, and not the language's value, 4.
  const std::string page = model.LanguageInfoPage(0);
  EXPECT_NE(page.find("dictionaries for language|0|&lt;b&gt;Bold&lt;/b&gt;"), std::string::npos) << page;
  EXPECT_EQ(page.rfind("<body style='color:gray;", 0), 0u);
  EXPECT_NE(model.LanguageInfoPage(std::nullopt).find("dictionaries total|1"), std::string::npos);
}

}  // namespace
}  // namespace talvero::prefs

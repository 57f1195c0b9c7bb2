/*
 * Checks the three start-up maps by feeding them files written to a scratch folder and asking them
 * for what those files hold. LocalisationFile builds a registry tree, writes it out as XML against
 * a names tree, and the map then reads that XML back against a second names tree, so both
 * directions must agree on the element names. The failure cases load something good first, or
 * compare with a known count, so an empty answer means the map was cleared rather than never
 * filled.
 */
#include "engine/server/content/glossary_text_maps.h"

#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/registry/accessors/dom_localize.h"
#include "engine/registry/server_reg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using WString = TVO::BaseString<wchar_t>;

// Removes whatever an earlier run left under the name and creates nothing, so a path fresh from
// here does not exist until the test writes it; the missing.xml case relies on that.
std::string Scratch(const std::string& name) {
  const std::string path = testing::TempDir() + "/text_maps_" + name;
  std::filesystem::remove_all(path);
  return path;
}

// The names tree the configuration's CSI_CSINamesXMLFilePath gives.
struct SNames {
  // The map borrows this tree during Init, so the struct has to stay in scope until Init returns.
  IBServerReg* tree = BuildEmbeddedNamesTree();
  ~SNames() { tree->Release(); }
};

// A localisation file as the registry writes it: glossary URI to
// (property, text) pairs.
std::string LocalisationFile(const std::string& path,
                             const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>&
                                 glossaries) {
  IBServerReg* root = GetSR()->new_node();
  {
    // The accessors live in a block of their own, so they are gone before the tree is serialised
    // and released.
    BDomCSLocalize localise(root->create(10006, BDomCSLocalize::kElementId, nullptr, 0), false);
    auto* list = localise.NewGlossLocalizedList();
    for (const auto& [uri, values] : glossaries) {
      BDomGlossLocalized* item = list->AddNew();
      item->SetGlossURI(uri.c_str());
      auto* valueList = item->NewLocalizedValueList();
      for (const auto& [name, text] : values) {
        BDomLocalizedValue* value = valueList->AddNew();
        value->SetValue(name.c_str());
        value->SetLocalization(text.c_str());
      }
    }
  }
  SNames names;
  char* xml = nullptr;
  int length = 0;
  EXPECT_EQ(root->to_xml(&xml, &length, names.tree, false), 0);
  // EXPECT_EQ does not stop the function, so xml may still be null here, and streaming a null
  // character pointer is not allowed.
  std::ofstream(path) << (xml != nullptr ? xml : "");
  GetSR()->sr_free(xml);
  root->Release();
  return path;
}

}  // namespace

TEST(BetterDictionaryNames, LinesGiveURIAndTheRestOfTheLine) {
  struct Case {
    const char* what;
    std::string text;
    const char* uri;
    bool found;
    const wchar_t* name;
  };
  // The first tab splits a line: "u\tword\tother" gives URI "u" and name "word\tother". In the
  // UTF-8 case the bytes C3 A9 become the one character U+00E9 and the carriage return is not part
  // of the name. The byte FF cannot occur in UTF-8, so that line is dropped whole.
  const Case cases[] = {
      {"tabs inside the name stay", "u\tword\tother\n", "u", true, L"word\tother"},
      {"no tab: the whole line is the URI", "u\n", "u", true, L""},
      {"an empty URI is skipped", "\tname\n", "", false, L""},
      {"a later line replaces", "u\tfirst\nu\tsecond", "u", true, L"second"},
      {"UTF-8 names", "u\tcaf\xc3\xa9\r\n", "u", true, L"caf\u00e9"},
      {"a line that is not UTF-8 is skipped", "u\tbad\xff\n", "u", false, L""},
  };
  for (const Case& c : cases) {
    CBetterDictionaryNames names;
    names.InitFromText(c.text.data(), c.text.size());
    WString name;
    EXPECT_EQ(names.GetBetterDictionaryName(c.uri, name), c.found) << c.what;
    if (c.found) {
      EXPECT_EQ(name, WString(c.name)) << c.what;
    }
  }
}

TEST(BetterDictionaryNames, AnUnreadableFileAnswersFalseAndAReadableOneTrue) {
  CBetterDictionaryNames names;
  EXPECT_FALSE(names.Init(L"/nonexistent/better_names.txt"));
  const std::string path = Scratch("better.txt");
  std::ofstream(path) << "a\tA name\n\nb\tB name\n";
  EXPECT_TRUE(names.Init(WideFromUtf8(path)));
  // The empty line between the two entries adds nothing.
  EXPECT_EQ(names.size(), 2u);
  // A second read starts afresh.
  std::ofstream(path) << "c\tC\n";
  EXPECT_TRUE(names.Init(WideFromUtf8(path)));
  WString name;
  EXPECT_FALSE(names.GetBetterDictionaryName("a", name));
}

TEST(GlossaryLocalizationValues, ReadsEachGlossarysValues) {
  const std::string path = LocalisationFile(Scratch("localisation.xml"),
                                            {{"TVO!a", {{"tvo:Title", "Titre"}, {"tvo:Title", "Titre 2"}}},
                                             {"TVO!empty", {}},
                                             {"TVO!b", {{"tvo:Author", "Auteur"}}}});
  SNames names;
  CGlossaryLocalizationValues values;
  ASSERT_TRUE(values.Init(WideFromUtf8(path), names.tree));
  WString text;
  EXPECT_TRUE(values.GetHeaderValue("TVO!a", L"tvo:Title", text));
  EXPECT_EQ(text, WString(L"Titre 2"));
  // The URI is held but has no such property; the author text belongs to TVO!b.
  EXPECT_FALSE(values.GetHeaderValue("TVO!a", L"tvo:Author", text));
  EXPECT_TRUE(values.IsGlossAvailable("TVO!b"));
  // A glossary without values is not kept.
  EXPECT_FALSE(values.IsGlossAvailable("TVO!empty"));
  EXPECT_FALSE(values.IsGlossAvailable("TVO!c"));
}

TEST(GlossaryLocalizationValues, AFileThatDoesNotParseLeavesTheMapEmpty) {
  const std::string good = LocalisationFile(Scratch("good.xml"), {{"TVO!a", {{"tvo:Title", "Titre"}}}});
  const std::string bad = Scratch("bad.xml");
  std::ofstream(bad) << "<not closed";
  SNames names;
  for (const std::string& path : {bad, Scratch("missing.xml")}) {
    CGlossaryLocalizationValues values;
    // Filling the map first makes the later size of 0 show that a failed read clears earlier
    // content.
    ASSERT_TRUE(values.Init(WideFromUtf8(good), names.tree));
    // Starts collecting after the good read, so the message found below stems from the failing
    // one.
    CReportedMessages reported;
    EXPECT_FALSE(values.Init(WideFromUtf8(path), names.tree)) << path;
    EXPECT_EQ(values.size(), 0u) << path;
    const WString* logged = reported.Find(static_cast<int>(0xC0B60080u));
    ASSERT_NE(logged, nullptr) << path;
    EXPECT_NE(Utf8FromWide(std::wstring_view(logged->data(), logged->size())).find(path), std::string::npos);
  }
}

// Of the four places only Inside/main.xsl counts: Empty has no file, NotAFile/main.xsl is itself a
// folder, and the main.xsl at the top is not in a sub-folder.
TEST(DisplayTemplatesMap, FindsTemplateFilesButRegistersNone) {
  const std::string folder = Scratch("templates");
  std::filesystem::create_directories(folder + "/Inside");
  std::filesystem::create_directories(folder + "/Empty");
  std::filesystem::create_directories(folder + "/NotAFile/main.xsl");
  std::ofstream(folder + "/Inside/main.xsl") << "<xsl:stylesheet/>";
  std::ofstream(folder + "/main.xsl") << "<xsl:stylesheet/>";
  CDisplayTemplatesMap map;
  EXPECT_EQ(map.Init(WideFromUtf8(folder), L"main.xsl"), 1u);
  EXPECT_EQ(map.FindTemplateByName("Inside"), nullptr);
  EXPECT_EQ(map.size(), 0u);
  EXPECT_EQ(map.Init(L"/nonexistent/templates", L"main.xsl"), 0u);
}

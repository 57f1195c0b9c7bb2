// The glossary management requests of a message: delete, list
// synchronisation, correction list and words list, on a started server
// over small glossaries.

#include "engine/server/replier/content_replier.h"

#include "engine/glossary/search/installed_glossary.h"
#include "engine/glossary/search/search_test_support.h"
#include "engine/glossary/tvd/similar_characters.h"
#include "engine/registry/accessors/dom_accessors.h"
#include "engine/registry/server_reg.h"
#include "engine/server/core/content_server.h"
#include "engine/server/core/host.h"
#include "engine/server/core/trans_context.h"
#include "engine/server/testing/message_trees.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using NString = TVO::BaseString<char>;
using WString = TVO::BaseString<wchar_t>;

// Fixture stores the version and the source language in one byte each and only the low 16 bits of
// the type flags, so larger values would be cut off.
struct SGlossary {
  std::string uri;
  int version;
  int sourceLanguage;
  uint32_t typeFlags;
  std::vector<std::string> words;
};

// Five English glossaries (the last two the maker's own), a French one and
// one more English one.
const std::vector<SGlossary>& Glossaries() {
  // Positions matter: the words-list cases name glossaries by index, and SetUp names the files
  // g0.tvd to g6.tvd after them. New entries belong at the end.
  static const std::vector<SGlossary> glossaries = {
      {"test!en-a!a", 3, 0, 0, {"house", "horse"}},
      {"test!en-b!a", 1, 0, 0, {"hotel", "house"}},
      {"test!en-c!a", 1, 0, 0, {"ho"}},
      {"test!maker-1!a", 1, 0, 0x4, {"hold"}},
      {"test!maker-2!a", 1, 0, 0x4000, {"holy"}},
      {"test!fr-en!a", 1, 1, 0, {"homme"}},
      {"test!en-d!a", 1, 0, 0, {"hound"}},
  };
  return glossaries;
}

// Starts from the ready-made German fixture and replaces the identity, version, type and terms, so
// whatever isn't set here stays as in that fixture.
STVDFixture Fixture(const SGlossary& g) {
  STVDFixture fixture = search_test::GermanFixture();
  fixture.properties[7] = std::string(1, static_cast<char>(g.sourceLanguage));
  fixture.properties[8] = std::string(1, '\x06');
  fixture.properties[kPropURI] = g.uri;
  // Four bytes with the highest first: version 3 becomes 00 00 00 03. The type flags follow the
  // same layout, so 0x4000 becomes 00 00 40 00.
  fixture.properties[kPropVersionId] = std::string{0, 0, 0, static_cast<char>(g.version)};
  fixture.properties[kPropGlossaryType] =
      std::string{0, 0, static_cast<char>(g.typeFlags >> 8), static_cast<char>(g.typeFlags & 0xFF)};
  fixture.fold = [](const std::string& bytes) {
    CSimilarCharactersMatch folding;
    folding.SetInputType(0, 0);
    return folding.FoldBytes(search_test::WithoutIdentifiers(bytes));
  };
  // The German fixture's own terms must go, or they would count as held words.
  fixture.terms.clear();
  for (const std::string& word : g.words) {
    fixture.terms.push_back(search_test::Term(word, {"the " + word}));
  }
  // Completion walks the words sequence: the folded terms in order.
  std::vector<std::string> sorted = g.words;
  // The glossary's terms stay in the listed order, such as house before horse, but the words
  // sequence needs horse first. Sorting happens before folding, so a new test word must be one
  // whose folded form keeps this order.
  std::sort(sorted.begin(), sorted.end());
  for (const std::string& word : sorted) {
    CSimilarCharactersMatch folding;
    folding.SetInputType(0, 6);
    WString folded;
    folding.TranslateSimilarCharacters(WideFromUtf8(word), folded);
    std::u16string units;
    for (wchar_t c : folded) units.push_back(static_cast<char16_t>(c));
    fixture.wordsSequence.push_back({units, u""});
  }
  return fixture;
}

class GlossaryManagement : public testing::Test {
protected:
  // Each test gets its own files and server, because deleting changes both the installation counts
  // and the folder.
  void SetUp() override {
    folder_ = search_test::TempPath("glossary_management") + "/";
    // Files left by an interrupted run would be loaded as well and upset the number of entries
    // checked below.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    for (size_t i = 0; i < Glossaries().size(); ++i) {
      ASSERT_TRUE(WriteTVDFixtureFile(WideFromUtf8(folder_ + "g" + std::to_string(i) + ".tvd"),
                                      BuildTVDFixture(Fixture(Glossaries()[i]))));
    }
    // The configuration is built in a registry tree of its own, reopened for InitCS and released
    // once the server has started.
    IBServerReg* root = GetSR()->new_node();
    BDomCSConfig config(root->create(10006, BDomCSConfig::kElementId, nullptr, 0), false);
    config.SetGlossariesFolder(folder_.c_str());
    config.SetInitialVersion("8.0.1");
    server_ = std::make_unique<BContentServer>();
    // The context is built from the server's parameters, so the server must exist first; TearDown
    // releases the two in the opposite order.
    context_ = std::make_unique<CDefaultTransContext>(server_->GetParameters(), &host_);
    ASSERT_EQ(server_->InitCS(root->open(10006, BDomCSConfig::kElementId), &host_, context_.get()), 0);
    root->Release();
    // Stops here if a fixture file was not accepted, since the tests would otherwise fail later
    // with misleading results.
    ASSERT_EQ(server_->GetLookupFilesReference()->GetNumberOfEntries(), Glossaries().size());
  }
  void TearDown() override {
    server_->DeleteCS();
    context_.reset();
    server_.reset();
    std::filesystem::remove_all(folder_);
  }

  // Serves one message entirely in its constructor, so a test only inspects the outcome. The
  // request and reply are declared before the replier and are therefore destroyed after it, which
  // matters because it was built on them.
  struct SServed {
    SServed(BContentServer* server, CDefaultTransContext* context, const std::string& requests)
        : request(MessageTrees::Parse("<DOM_ServerMessage><CSI_RequestGroup><CSI_Requests>" + requests +
                                      "</CSI_Requests></CSI_RequestGroup></DOM_ServerMessage>"),
                  true) {
      replier = std::make_unique<BContentReplier>(server, context, request, reply, nullptr, nullptr);
      replier->Init();
      answer = replier->ProcessRequests();
    }
    // Despite their names, the New calls have to lead to the nodes the replier filled, because the
    // tests open the finished replies beneath them.
    BDomServerReply* Reply() { return reply.NewReplyGroup()->NewServerReply(); }

    BDomMessage request;
    BDomMessage reply;
    std::unique_ptr<BContentReplier> replier;
    int answer = 0;
  };
  // The object is built directly in the caller's variable, without a move, so the replier stays
  // with the messages it was built on.
  SServed Serve(const std::string& requests) { return SServed(server_.get(), context_.get(), requests); }

  // Returns 0 both for a glossary that is no longer installed and for a counter of 0. The entry's
  // reference is given back, so asking does not keep a glossary alive.
  int Users(const char* uri) {
    CLookupFileAttributes* entry = server_->GetLookupFilesReference()->GetLookupFileAttributes(uri, false);
    if (entry == nullptr) return 0;
    const int users = entry->GetInstallationCounter();
    entry->DereferenceObject(nullptr);
    return users;
  }

  std::string folder_;
  BSimpleHost host_;
  std::unique_ptr<BContentServer> server_;
  std::unique_ptr<CDefaultTransContext> context_;
};

std::string Contexts(const std::vector<std::string>& texts) {
  std::string xml = "<CSI_ClickContextList>";
  for (const std::string& text : texts) {
    // An empty text still produces a context element, which is what lets a case check that empty
    // positions are counted.
    xml += "<CSI_ClickContext><CSI_SourceText>\"" + text + "\"</CSI_SourceText></CSI_ClickContext>";
  }
  return xml + "</CSI_ClickContextList>";
}

TEST_F(GlossaryManagement, ACorrectionListNamesTheIndexesOfTheTermsTheGlossaryLacks) {
  struct SCase {
    const char* what;
    std::string uri;
    std::vector<std::string> texts;
    int answer;
    std::vector<int> indexes;
  };
  // In the second case "mouse" and "cat" are missing from the glossary, at positions 0 and 3. The
  // last two cases fail before any text is looked at, with different codes for a missing URI and
  // for a glossary that isn't installed.
  const std::vector<SCase> cases = {
      {"an empty first text still counts", "test!en-a!a", {"", "house", "hause"}, 0, {2}},
      {"held and lacking words", "test!en-a!a", {"mouse", "horse", "house", "cat"}, 0, {0, 3}},
      {"only empty texts", "test!en-a!a", {"", ""}, static_cast<int>(0x80BA0015u), {}},
      {"no URI", "", {"house"}, static_cast<int>(0xC0BA0016u), {}},
      {"a glossary not installed", "test!none!a", {"house"}, static_cast<int>(0xC0BB0023u), {}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    SServed s = Serve("<CSI_GlossaryCorrectionList><CSI_GlossURI>\"" + c.uri + "\"</CSI_GlossURI>" +
                      Contexts(c.texts) + "</CSI_GlossaryCorrectionList>");
    EXPECT_EQ(s.answer, c.answer);
    std::vector<int> indexes;
    // The replies are opened, not created, so a request that wrote none leaves the list empty and
    // compares equal to an empty expectation.
    if (BDomGlossaryCorrectionListReply* reply = s.Reply()->OpenGlossaryCorrectionListReply()) {
      if (BDomList<BDomWordForCorrection>* words = reply->OpenWordForCorrectionList()) {
        words->Reset();
        while (BDomWordForCorrection* word = words->GetNext()) indexes.push_back(word->GetWordIndex(-1));
      }
    }
    EXPECT_EQ(indexes, c.indexes);
    // A failure must reach the client as an error reply too, not only as the returned code.
    if (c.answer != 0) {
      EXPECT_NE(s.Reply()->OpenErrorReply(), nullptr);
    }
  }
}

TEST_F(GlossaryManagement, AWordsListCompletesFromTheListedGlossariesShortestFirst) {
  struct SCase {
    const char* what;
    std::vector<int> glossaries;  // indexes into Glossaries()
    std::string more;
    std::string words;
    std::string contributors;
  };
  // The requests carry no source language, so the handler falls back to 0. With five glossaries
  // the French "homme" is listed; with six it disappears, as only language 0 is asked.
  // Contributors follow the order of the request, while words go by length and then by character.
  // In the maker's case index 4 comes first, so "holy" is found and "hold" is not.
  const std::vector<SCase> cases = {
      {"two glossaries, a shared word once", {0, 1}, "", "horse hotel house", "test!en-a!a test!en-b!a"},
      {"five glossaries of any language", {0, 2, 5, 6, 1}, "", "ho homme horse hotel hound house",
       "test!en-a!a test!en-c!a test!fr-en!a test!en-d!a test!en-b!a"},
      {"six glossaries: only the request's language", {0, 2, 5, 6, 1, 3}, "",
       "ho hold horse hotel hound house", "test!en-a!a test!en-c!a test!en-d!a test!en-b!a test!maker-1!a"},
      {"the maker's English glossaries: the first only", {4, 3}, "", "holy", "test!maker-2!a"},
      {"at most the count asked", {0, 1}, "<CSI_MaxResultsCount>2</CSI_MaxResultsCount>", "horse hotel",
       "test!en-a!a test!en-b!a"},
      {"a negative count lists nothing", {0, 1}, "<CSI_MaxResultsCount>-1</CSI_MaxResultsCount>", "", ""},
      {"a glossary not installed is left out", {0}, "", "horse house", "test!en-a!a"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string list = "<CSI_TransGlossInfoList>";
    for (int i : c.glossaries) {
      list += "<CSI_TransGlossInfo>\"" + Glossaries()[static_cast<size_t>(i)].uri + "\"</CSI_TransGlossInfo>";
    }
    // The uninstalled glossary is added according to the case's description, so rewording that
    // description would silently drop it from the request.
    if (std::string(c.what).find("not installed") != std::string::npos) {
      list += "<CSI_TransGlossInfo>\"test!none!a\"</CSI_TransGlossInfo>";
    }
    list += "</CSI_TransGlossInfoList>";
    SServed s = Serve("<CSI_GlossaryWordsList><CSI_WordPrefix>\"ho\"</CSI_WordPrefix>" + list + c.more +
                      "</CSI_GlossaryWordsList>");
    ASSERT_EQ(s.answer, 0);
    BDomGlossaryWordsListReply* reply = s.Reply()->OpenGlossaryWordsListReply();
    ASSERT_NE(reply, nullptr);
    NString prefix;
    reply->GetWordPrefix(prefix);
    EXPECT_EQ(std::string(prefix), "ho");
    std::string words;
    if (BDomList<BDomWord>* list = reply->OpenWordList()) {
      list->Reset();
      while (BDomWord* word = list->GetNext()) {
        NString text;
        word->GetWordText(text);
        words += (words.empty() ? "" : " ") + std::string(text);
      }
    }
    EXPECT_EQ(words, c.words);
    std::string contributors;
    if (BDomList<BDomTransGlossInfo>* list = reply->OpenTransGlossInfoList()) {
      list->Reset();
      while (BDomTransGlossInfo* item = list->GetNext()) {
        NString uri;
        item->GetGlossURI(uri);
        contributors += (contributors.empty() ? "" : " ") + std::string(uri);
      }
    }
    EXPECT_EQ(contributors, c.contributors);
  }
}

TEST_F(GlossaryManagement, AListSyncSendsHeadersOnlyWhereTheClientsVersionDiffersOrWhenAsked) {
  struct SCase {
    const char* what;
    std::string items;
    bool recalculate;
    std::vector<std::pair<std::string, bool>> expected;  // URI, with headers
  };
  auto item = [](const std::string& uri, int version) {
    return "<CSI_GlossSyncReqInfo><CSI_GlossURI>\"" + uri + "\"</CSI_GlossURI><CSI_GlossVersion>" +
           std::to_string(version) + "</CSI_GlossVersion></CSI_GlossSyncReqInfo>";
  };
  // In the first case version 3 equals the installed one and gets no headers, 7 differs from 1 and
  // does, and the unknown URI is left out. In the second both versions match, so only the
  // recalculation flag can bring the headers.
  const std::vector<SCase> cases = {
      {"equal and other versions, one not installed",
       item("test!en-a!a", 3) + item("test!en-b!a", 7) + item("test!none!a", 1), false,
       {{"test!en-a!a", false}, {"test!en-b!a", true}}},
      {"recalculation sends every one", item("test!en-a!a", 3) + item("test!en-b!a", 1), true,
       {{"test!en-a!a", true}, {"test!en-b!a", true}}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The flag is left out rather than sent as 0, which also exercises the handler's default of
    // false.
    SServed s = Serve("<CSI_GlossaryListSyncRequest><CSI_GlossSyncReqInfoList>" + c.items +
                      "</CSI_GlossSyncReqInfoList>" +
                      (c.recalculate ? "<CSI_AlwaysRecalculateHeaders>1</CSI_AlwaysRecalculateHeaders>" : "") +
                      "</CSI_GlossaryListSyncRequest>");
    ASSERT_EQ(s.answer, 0);
    BDomGlossaryListSyncReply* reply = s.Reply()->OpenGlossaryListSyncReply();
    ASSERT_NE(reply, nullptr);
    std::vector<std::pair<std::string, bool>> got;
    if (BDomList<BDomGlossSyncRepInfo>* list = reply->OpenGlossSyncRepInfoList()) {
      list->Reset();
      while (BDomGlossSyncRepInfo* info = list->GetNext()) {
        NString uri, headers;
        info->GetGlossURI(uri);
        // The getter must succeed and the text must hold the headers element, so an empty value
        // does not pass for headers.
        const bool has = info->GetGlossHeaders(headers) == 0 && headers.find("tvo:Headers") != NString::npos;
        got.emplace_back(std::string(uri), has);
      }
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(GlossaryManagement, DeletingTakesOneUserAtATimeAndAlwaysNamesTheURI) {
  constexpr char kURI[] = "test!en-d!a";
  // Adds a second user to the one from the installation, so that the first deletion leaves one
  // behind.
  ASSERT_EQ(server_->IncrementInstallationCount(kURI), 0);
  // The glossary en-d stands at position 6 of Glossaries(), which gives its file this name.
  const std::string path = folder_ + "g6.tvd";
  struct SCase {
    const char* uri;
    int usersAfter;
    bool fileAfter;
  };
  // The users go from 2 to 1, then to 0, and only that last step removes the file. Deleting again,
  // or deleting a glossary that was never installed, changes nothing but still returns 0 and names
  // the URI.
  for (const SCase& c : {SCase{kURI, 1, true}, SCase{kURI, 0, false}, SCase{kURI, 0, false},
                         SCase{"test!never-installed!a", 0, false}}) {
    SCOPED_TRACE(std::to_string(c.usersAfter) + " " + c.uri);
    SServed s = Serve(std::string("<CSI_DeleteGlossRequest><CSI_GlossURI>\"") + c.uri +
                      "\"</CSI_GlossURI></CSI_DeleteGlossRequest>");
    EXPECT_EQ(s.answer, 0);
    BDomGlossDeleteReply* reply = s.Reply()->OpenGlossDeleteReply();
    ASSERT_NE(reply, nullptr);
    BDomList<BDomGlossURI>* uris = reply->OpenGlossURIList();
    ASSERT_NE(uris, nullptr);
    EXPECT_NE(uris->Find(BString(c.uri)), nullptr);
    EXPECT_EQ(Users(kURI), c.usersAfter);
    EXPECT_EQ(std::filesystem::exists(path), c.fileAfter);
  }
}

}  // namespace

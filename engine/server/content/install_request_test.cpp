// The XML install request as a client sends it: through the engine's C
// interface to a started engine, which compiles and installs the named file
// and answers with the installed glossary, or fails the message and leaves
// the glossaries folder as it was.

#include "engine/foundation/files/testing/scratch_folder_fixture.h"
#include "engine/glossary/source/tvg_test_support.h"
#include "engine/registry/accessors/dom_accessors.h"
#include "engine/server/core/engine_interface.h"
#include "engine/server/testing/message_trees.h"
#include "engine/services/signature/stamp_key_setting.h"
#include "engine/services/signature/test_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <stdlib.h>

namespace install_request_test {

using NString = TVO::BaseString<char>;
using TVGWriter::CTVGRecordBuffer;

// Sources made by WriteSource share this URI, so to the engine they are the same glossary whatever
// their file names or words.
constexpr char kURI[] = "urn:request:animals";

// What the engine answered to one message.
struct SAnswer {
  int code = -1;
  std::string reply;
};

// Each test gets its own scratch folder and an engine started on it, so installed glossaries and
// user counts do not carry over from one test to the next.
class InstallRequest : public ScratchFolderTest {
protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    ASSERT_TRUE(TVO::SetStampPublicKey(TVO::TestKeys::kTestOnlyPublicKey));
    MakeFolder("glossaries");
    MakeFolder("inputs");
    // Set before tvo_init so the engine finds it at start; the last argument overwrites the value
    // an earlier test left, which named that test's folder.
    setenv("TVO_ENGINE_LOG", P("Talvero.log").c_str(), 1);
    // Text values stand in double quotes inside their elements, here and in the requests below,
    // while numbers such as CSI_Flags go without.
    const std::string configuration =
        "<ROOT><DOM_ROOT><CSI_ContentServerConfig><CSI_GlossariesFolder>\"" + P("glossaries/") +
        "\"</CSI_GlossariesFolder><CSI_Corrections><CSI_MetaphoneDataFilePath>\"" TVO_TEST_METAPHONE_DAT
        "\"</CSI_MetaphoneDataFilePath></CSI_Corrections></CSI_ContentServerConfig></DOM_ROOT></ROOT>";
    ASSERT_EQ(tvo_init(configuration.c_str(), nullptr), kTvoOk);
  }
  void TearDown() override {
    // The engine stops before the base class tears down the scratch folder it works in.
    tvo_terminate();
    ScratchFolderTest::TearDown();
  }

  // A signed glossary source of the words in the inputs folder.
  std::string WriteSource(const std::string& name, const std::vector<std::string>& words) const {
    CTVGRecordBuffer r;
    TVGTest::WordListInformation(r, "Animals", kURI, 1);
    // Each word gets a definition made from it, so "cat" is stored with "the cat".
    for (const std::string& word : words) r.LongWord(0, word, "the " + word);
    r.EndOfRecords();
    const std::string path = P("inputs/" + name);
    TVGTest::WriteFile(path, r.Bytes());
    return path;
  }

  // Wraps the request elements in one message and copies the reply before the engine's buffer is
  // freed. When the engine gives no reply the pointer stays null and the answer's text stays
  // empty, which is what the failure cases compare with.
  static SAnswer Send(const std::string& requests) {
    const std::string message = "<DOM_ServerMessage><CSI_RequestGroup><CSI_Requests>" + requests +
                                "</CSI_Requests></CSI_RequestGroup></DOM_ServerMessage>";
    SAnswer answer;
    char* reply = nullptr;
    int length = 0;
    answer.code = tvo_processXMLBuffer(message.c_str(), &reply, &length);
    if (reply != nullptr) answer.reply = reply;
    tvo_freeMem(reply);
    return answer;
  }
  static SAnswer Install(const std::string& url, const std::string& flags = "") {
    // Without flags the element is left out altogether rather than sent empty, so the test can
    // tell "not asked" from a given number.
    return Send("<CSI_InstallGlossRequest><CSI_GlossURL>\"" + url + "\"</CSI_GlossURL>" +
                (flags.empty() ? "" : "<CSI_Flags>" + flags + "</CSI_Flags>") + "</CSI_InstallGlossRequest>");
  }

  std::vector<std::string> FolderNames() const {
    std::vector<std::string> names;
    FileEnvironment().ListFolder(P("glossaries/"), names);
    // Sorted because a folder listing comes in no fixed order and the tests compare whole vectors.
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The one installed glossary a reply names.
struct SInstalledItem {
  // Reads the items through the accessors. If the reply has no installed list, count stays 0 and
  // the fields keep their start values; with several items the fields hold the last one, so the
  // test checks count as well.
  explicit SInstalledItem(const std::string& reply) : message(MessageTrees::Parse(reply), true) {
    BDomGlossInstalledReply* installed = message.NewReplyGroup()->NewServerReply()->OpenGlossInstalledReply();
    BDomList<BDomGlossInstalledInfo>* list = installed != nullptr ? installed->OpenGlossInstalledInfoList() : nullptr;
    if (list == nullptr) return;
    list->Reset();
    while (BDomGlossInstalledInfo* item = list->GetNext()) {
      ++count;
      item->GetGlossURI(uri);
      item->GetGlossName(name);
      item->GetGlossPath(path);
      item->GetHeaders(headers);
      // The defaults passed here and below (true, true, 99) differ from what the test expects, so
      // an element absent from the reply fails the test instead of passing by chance.
      subscribe = item->isSubscribe(true);
      update = item->isUpdate(true);
      flags = item->GetFlags(99);
    }
  }
  BDomMessageMain message;
  int count = 0;
  NString uri, name, path, headers;
  bool subscribe = true;
  bool update = true;
  int flags = 99;
};

// Follows one glossary through its life: install, look-up, a second install that raises the user
// count to 2, then two deletions that bring it to 1 and to 0. The steps build on each other, so
// their order matters.
TEST_F(InstallRequest, ASourceIsInstalledAndNamedInTheReplyAndTheSameVersionAgainOnlyAddsAUser) {
  const std::string source = WriteSource("animals.tvg", {"cat", "dog"});
  const SAnswer first = Install(source, "5");
  ASSERT_EQ(first.code, kTvoOk);
  const SInstalledItem item(first.reply);
  EXPECT_EQ(item.count, 1);
  EXPECT_EQ(std::string(item.uri), kURI);
  EXPECT_EQ(std::string(item.name), "Animals");
  EXPECT_EQ(std::string(item.path), P("glossaries/animals.tvd"));
  EXPECT_NE(std::string(item.headers).find("<tvo:Headers"), std::string::npos);
  EXPECT_FALSE(item.subscribe);
  EXPECT_FALSE(item.update);
  EXPECT_EQ(item.flags, 5) << "the request's flags come back";
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"animals.tvd", "tvdmpers.dat"}));

  // Served at once: the correction list finds the installed words.
  const SAnswer words = Send(std::string("<CSI_GlossaryCorrectionList><CSI_GlossURI>\"") + kURI +
                             "\"</CSI_GlossURI><CSI_ClickContextList><CSI_ClickContext><CSI_SourceText>\"cat\""
                             "</CSI_SourceText></CSI_ClickContext><CSI_ClickContext><CSI_SourceText>\"emu\""
                             "</CSI_SourceText></CSI_ClickContext></CSI_ClickContextList>"
                             "</CSI_GlossaryCorrectionList>");
  ASSERT_EQ(words.code, kTvoOk);
  std::vector<int> lacking;
  BDomMessageMain reply(MessageTrees::Parse(words.reply), true);
  if (BDomGlossaryCorrectionListReply* list = reply.NewReplyGroup()->NewServerReply()->OpenGlossaryCorrectionListReply()) {
    if (BDomList<BDomWordForCorrection>* found = list->OpenWordForCorrectionList()) {
      found->Reset();
      while (BDomWordForCorrection* word = found->GetNext()) lacking.push_back(word->GetWordIndex(-1));
    }
  }
  // Word indices count from 0 in the order sent: "cat" is 0 and "emu" is 1, and the reply lists
  // just the words the glossary lacks.
  EXPECT_EQ(lacking, std::vector<int>{1}) << "cat is held, emu is not";

  // Without a controller the same version is accepted without a rebuild:
  // one more user of the same file, no flags asked.
  const int64_t built = Modified("glossaries/animals.tvd");
  const SAnswer again = Install(source);
  ASSERT_EQ(again.code, kTvoOk);
  const SInstalledItem second(again.reply);
  EXPECT_EQ(std::string(second.path), P("glossaries/animals.tvd"));
  // The second request carried no flags, so the reply has -1 and not the 5 of the first install.
  EXPECT_EQ(second.flags, -1);
  // An unchanged modification time shows that the file was not written again.
  EXPECT_EQ(Modified("glossaries/animals.tvd"), built);
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"animals.tvd", "tvdmpers.dat"}));
  // Two users: the first deletion keeps the file, the second removes it.
  const std::string remove = std::string("<CSI_DeleteGlossRequest><CSI_GlossURI>\"") + kURI +
                             "\"</CSI_GlossURI></CSI_DeleteGlossRequest>";
  ASSERT_EQ(Send(remove).code, kTvoOk);
  EXPECT_TRUE(Exists("glossaries/animals.tvd"));
  ASSERT_EQ(Send(remove).code, kTvoOk);
  EXPECT_FALSE(Exists("glossaries/animals.tvd"));
}

// Whatever names no glossary this host can read fails the message: no
// reply, nothing compiled or added.
TEST_F(InstallRequest, WhatIsNoReadableGlossaryFailsTheMessageAndChangesNothing) {
  Put("inputs/notes.txt", "not a glossary\n");
  MakeFolder("inputs/folder.tvg");
  // A good glossary goes in first, so the folder compared below is not empty and damage to an
  // installed file name would show.
  ASSERT_EQ(Install(WriteSource("animals.tvg", {"cat"})).code, kTvoOk);
  const std::vector<std::string> before = FolderNames();
  const std::string cut = WriteSource("cut.tvg", {"cat", "dog", "emu"});
  // The arguments are evaluated before WriteFile runs, so the source is read whole before its
  // first half replaces it. It carries the URI of the installed glossary, so accepting it would
  // touch an existing entry.
  TVGTest::WriteFile(cut, Get("inputs/cut.tvg").substr(0, Get("inputs/cut.tvg").size() / 2));
  // Reading /dev/zero never reaches an end, so a reader that took it for an ordinary file would
  // not come back.
  const struct {
    const char* what;
    std::string url;
  } cases[] = {
      {"a text file", P("inputs/notes.txt")},
      {"a folder", P("inputs/folder.tvg")},
      {"a device", "/dev/zero"},
      {"a missing file", P("inputs/none.tvg")},
      {"a web address", "http://127.0.0.1:9/animals.tvg"},
      {"an empty name", ""},
      {"a truncated source", cut},
  };
  // The cases run against one engine and are compared with the same starting list, so a file left
  // behind by one case also fails those after it.
  for (const auto& c : cases) {
    const SAnswer answer = Install(c.url);
    EXPECT_EQ(answer.code, kTvoRequestFailed) << c.what;
    EXPECT_EQ(answer.reply, "") << c.what;
    EXPECT_EQ(FolderNames(), before) << c.what;
  }
}

}  // namespace install_request_test

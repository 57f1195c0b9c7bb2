/*
 * Exercises the four C entries from the caller's side: what each failure answers, who owns a
 * reply, and how stopping meets requests on other threads. The fixture puts a fake facade behind
 * the interface through EngineSeams, so a test picks the facade's results and then reads the code
 * that comes out. Two tests work without the fixture's fake facade, and one of them starts, stops
 * and restarts an engine over a real folder. The engine, the seams and the environment variables
 * belong to the whole process, so what a test leaves set is seen by the tests after it.
 */
#include "engine/server/core/engine_interface.h"

#include "engine/registry/server_reg.h"
#include "engine/server/core/content_facade.h"
#include "engine/server/core/engine_seams.h"
#include "engine/server/core/host.h"
#include "engine/server/doctrans/document_translation.h"
#include "engine/server/doctrans/text_translation_context.h"
#include "engine/server/testing/fake_content.h"
#include "engine/server/testing/log_lines.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr char kConfiguration[] =
    "<ROOT><DOM_ROOT><CSI_ContentServerConfig><CSI_GlossariesFolder>\"/g/\"</CSI_GlossariesFolder>"
    "</CSI_ContentServerConfig></DOM_ROOT></ROOT>";
// The number 17 is there to be found again in the reply, which ties the answer to this request.
constexpr char kRequest[] = "<DOM_ServerMessage><CSI_MessageNumber>17</CSI_MessageNumber></DOM_ServerMessage>";

class EngineInterface : public ::testing::Test {
protected:
  void SetUp() override {
    // Set before any tvo_init, because that call is what opens the log file; the folder is the
    // test's temporary one.
    setenv("TVO_ENGINE_LOG", (::testing::TempDir() + "engine-interface/Talvero.log").c_str(), 1);
    EngineSeams::SetContentFacade(&m_facade);
  }
  // The engine is stopped while the fake is still in place. The seams are then put back, because
  // m_facade dies with the fixture and a later test would otherwise reach a destroyed object.
  void TearDown() override {
    tvo_terminate();
    EngineSeams::SetContentFacade(nullptr);
    EngineSeams::SetNamesSchemaText(nullptr);
  }

  // The code of one request; a reply is checked and released.
  int Request(const char* text, std::string* replyText = nullptr) {
    char* reply = nullptr;
    // No reply can have the length -7, so finding it unchanged after a failure shows that the call
    // wrote nothing to the caller's variables.
    int length = -7;
    const int result = tvo_processXMLBuffer(text, &reply, &length);
    if (result != kTvoOk) {
      EXPECT_EQ(reply, nullptr);
      EXPECT_EQ(length, -7);
      return result;
    }
    EXPECT_NE(reply, nullptr);
    // EXPECT_NE records a failure and goes on, so the null test is still needed to keep strlen and
    // the indexing off a null reply.
    if (reply != nullptr) {
      EXPECT_EQ(length, static_cast<int>(std::strlen(reply)) + 1);
      EXPECT_EQ(reply[length - 1], '\0');
      if (replyText != nullptr) *replyText = reply;
    }
    tvo_freeMem(reply);
    return result;
  }

  // GoogleTest builds a new fixture for each test, so the fake's counters and chosen results start
  // afresh every time.
  CFakeContent m_facade;
};

TEST_F(EngineInterface, CodesOfEachFailureAndOfSuccess) {
  // Stopping when nothing was started is a success, which also lets TearDown call tvo_terminate
  // whatever the test did.
  EXPECT_EQ(tvo_terminate(), kTvoOk);
  EXPECT_EQ(Request(kRequest), kTvoNotStarted);

  EXPECT_EQ(tvo_init("<ROOT><DOM_ROOT>", nullptr), kTvoBadConfiguration);
  EXPECT_EQ(Request(kRequest), kTvoNotStarted);

  // The configuration is good here and only the schema is cut short, so the code tells which of
  // the two texts failed to parse.
  EngineSeams::SetNamesSchemaText("<ROOT version=\"3\"><DOM_ROOT");
  EXPECT_EQ(tvo_init(kConfiguration, nullptr), kTvoBadNamesSchema);
  EngineSeams::SetNamesSchemaText(nullptr);

  // A start refused by the facade must leave the interface as if never started; the request that
  // follows checks this.
  m_facade.initResult = kContentServerNotInitializedCode;
  EXPECT_EQ(tvo_init(kConfiguration, nullptr), kTvoStartFailed);
  EXPECT_EQ(Request(kRequest), kTvoNotStarted);

  m_facade.initResult = 0;
  ASSERT_EQ(tvo_init(kConfiguration, nullptr), kTvoOk);
  // The first three cases fail on the request text itself, and the last three send the same good
  // request with different facade answers. The fourth has a reply ready as well as a failing
  // result, and the failure must win.
  const struct {
    const char* request;
    int submitResult;
    bool giveReply;
    int expected;
  } cases[] = {
      {"", 0, true, kTvoEmptyRequest},
      {"rt=OL&w=x", 0, true, kTvoBadRequest},
      {"<DOM_ServerMessage><CSI_MessageNumber>", 0, true, kTvoBadRequest},
      {kRequest, static_cast<int>(0xC0BB0001u), true, kTvoRequestFailed},
      {kRequest, 0, false, kTvoNoReply},
      {kRequest, 0, true, kTvoOk},
  };
  // Only the three kRequest cases get as far as the facade, which is why the count of deleted
  // thread variables after the loop is 3 and not 6.
  for (const auto& c : cases) {
    m_facade.submitResult = c.submitResult;
    m_facade.giveReply = c.giveReply;
    EXPECT_EQ(Request(c.request), c.expected) << c.request;
  }
  // Thread variables go back to the facade after every submitted request.
  EXPECT_EQ(m_facade.variablesDeleted.load(), 3);

  std::string reply;
  m_facade.giveReply = true;
  m_facade.submitResult = 0;
  ASSERT_EQ(Request(kRequest, &reply), kTvoOk);
  EXPECT_NE(reply.find("CSI_MessageNumber"), std::string::npos) << reply;
  EXPECT_NE(reply.find("17"), std::string::npos) << reply;

  tvo_freeMem(nullptr);
  // Even when the facade reports a failure on stopping, the engine counts as stopped: the next
  // request answers kTvoNotStarted, not a reply.
  m_facade.deleteResult = static_cast<int>(0xC0BB0002u);
  EXPECT_EQ(tvo_terminate(), kTvoTerminateFailed);
  m_facade.deleteResult = 0;
  EXPECT_EQ(Request(kRequest), kTvoNotStarted);
}

TEST_F(EngineInterface, TheHostCarriesTheControllerAndAnswersAsADesktopHost) {
  // The fake's address merely serves as a recognisable pointer; the test compares it and calls
  // nothing through it.
  auto* controller = reinterpret_cast<IBGlossaryInstallationController*>(&m_facade);
  ASSERT_EQ(tvo_init(kConfiguration, controller), kTvoOk);
  BSimpleHost& host = EngineSeams::Host();
  IBGlossaryInstallationController* given = nullptr;
  EXPECT_EQ(host.CreateGlossaryInstallationController(L"/x.tvd", 0, &given), 0);
  EXPECT_EQ(given, controller);
  EXPECT_EQ(host.CheckRequestStatus(12), 0);
  std::list<std::string> headers;
  unsigned char* data = nullptr;
  EXPECT_EQ(host.GetURLData(L"http://x/", 0, 0, L"", "", headers, &data), BSimpleHost::kNoURLData);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(host.GetTranslationProvider(L"any"), nullptr);
  EXPECT_NE(host.GetLanguageDetection(), nullptr);
  EXPECT_EQ(host.GetLanguageDetection(), host.GetLanguageDetection());
  // One document translation for the process, whose factory is the host's:
  // it makes no provider.
  IDocumentTranslationReference* reference = host.GetDocumentReference();
  ASSERT_NE(reference, nullptr);
  EXPECT_EQ(host.GetDocumentReference(), reference);
  // A new context each time, which the caller releases.
  ITextTranslationContext* first = host.GetTextTransContext();
  ITextTranslationContext* second = host.GetTextTransContext();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, second);
  first->Release();
  second->Release();
}

TEST_F(EngineInterface, RequestsDuringAndAfterTerminateAnswerNotStarted) {
  ASSERT_EQ(tvo_init(kConfiguration, nullptr), kTvoOk);
  std::atomic<bool> terminated{false};
  std::atomic<int> wrongAfterTerminate{0};
  std::atomic<int> unexpected{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        // The flag is read before the call. If it is already true, tvo_terminate had returned
        // before this request began, so only kTvoNotStarted is right; a request that overlaps the
        // stop may answer either code.
        const bool after = terminated.load();
        char* reply = nullptr;
        int length = 0;
        const int result = tvo_processXMLBuffer(kRequest, &reply, &length);
        tvo_freeMem(reply);
        if (result != kTvoOk && result != kTvoNotStarted) ++unexpected;
        if (after && result != kTvoNotStarted) ++wrongAfterTerminate;
      }
    });
  }
  // Gives the 4 threads time to get some of their 800 requests in before the stop. The checks hold
  // for any interleaving, so the length of the pause affects only how much overlap is tried.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(tvo_terminate(), kTvoOk);
  terminated = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(unexpected.load(), 0);
  EXPECT_EQ(wrongAfterTerminate.load(), 0);
}

TEST(EngineLogPath, TheOverrideThenTheStateFolderThenTheHome) {
  // The values are copied into strings at once, since a later setenv or unsetenv may invalidate
  // the pointer getenv returned.
  const char* oldLog = std::getenv("TVO_ENGINE_LOG");
  const std::string savedLog = oldLog != nullptr ? oldLog : "";
  const char* oldState = std::getenv("XDG_STATE_HOME");
  const std::string savedState = oldState != nullptr ? oldState : "";
  setenv("TVO_ENGINE_LOG", "/tmp/x/e.log", 1);
  EXPECT_EQ(EngineLogFilePath(), "/tmp/x/e.log");
  unsetenv("TVO_ENGINE_LOG");
  setenv("XDG_STATE_HOME", "/s", 1);
  EXPECT_EQ(EngineLogFilePath(), "/s/talvero/Talvero.log");
  // A relative XDG_STATE_HOME is passed over, and the path falls through to the home folder.
  setenv("XDG_STATE_HOME", "relative", 1);
  const std::string home = EngineLogFilePath();
  // Only the end of the path is compared, because the home folder in front of it depends on the
  // user running the test.
  EXPECT_EQ(home.substr(home.size() - std::strlen("/.local/state/talvero/Talvero.log")),
            "/.local/state/talvero/Talvero.log");
  // No else is needed here: the variable was already unset above, so one that was absent or empty
  // at the start stays unset.
  if (!savedLog.empty()) setenv("TVO_ENGINE_LOG", savedLog.c_str(), 1);
  if (!savedState.empty()) setenv("XDG_STATE_HOME", savedState.c_str(), 1);
  else unsetenv("XDG_STATE_HOME");
}

TEST(EngineUnbuiltFacade, AValidConfigurationIsCheckedAndThenRefused) {
  setenv("TVO_ENGINE_LOG", (::testing::TempDir() + "engine-unbuilt/Talvero.log").c_str(), 1);
  EXPECT_EQ(tvo_init(kConfiguration, nullptr), kTvoStartFailed);
  char* reply = nullptr;
  int length = 0;
  EXPECT_EQ(tvo_processXMLBuffer(kRequest, &reply, &length), kTvoNotStarted);
  EXPECT_EQ(tvo_terminate(), kTvoOk);
}

}  // namespace

TEST(EngineInterfaceWithTheEngine, ASecondStartIsRefusedAndTheFirstKeepsServing) {
  const std::string folder = ::testing::TempDir() + "engine-interface-real/";
  // Clears what an earlier run may have left, so the engine starts on an empty glossaries folder.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder + "g");
  setenv("TVO_ENGINE_LOG", (folder + "Talvero.log").c_str(), 1);
  const std::string configuration = "<ROOT><DOM_ROOT><CSI_ContentServerConfig><CSI_GlossariesFolder>\"" + folder +
                                    "g/\"</CSI_GlossariesFolder></CSI_ContentServerConfig></DOM_ROOT></ROOT>";
  auto request = [] {
    char* reply = nullptr;
    int length = 0;
    const int result = tvo_processXMLBuffer(kRequest, &reply, &length);
    const std::string text = reply != nullptr ? reply : "";
    tvo_freeMem(reply);
    return result == kTvoOk && text.find("17") != std::string::npos ? kTvoOk : result;
  };
  ASSERT_EQ(tvo_init(configuration.c_str(), nullptr), kTvoOk);
  {
    // Captures the log just around the second start, so the message found must come from that
    // refusal.
    CLogLines log;
    EXPECT_EQ(tvo_init(configuration.c_str(), nullptr), kTvoStartFailed);
    EXPECT_NE(log.Find(L"CS Objects already initialized."), L"");
  }
  EXPECT_EQ(request(), kTvoOk);
  EXPECT_EQ(tvo_terminate(), kTvoOk);
  EXPECT_EQ(request(), kTvoNotStarted);
  // A stopped engine can be started again in the same process with the same configuration.
  ASSERT_EQ(tvo_init(configuration.c_str(), nullptr), kTvoOk);
  EXPECT_EQ(request(), kTvoOk);
  EXPECT_EQ(tvo_terminate(), kTvoOk);
  // The second stop finds nothing running and still answers kTvoOk.
  EXPECT_EQ(tvo_terminate(), kTvoOk);
}

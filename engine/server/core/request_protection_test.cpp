// The repeated-request pool and the request monitors as the facade uses
// them: XML messages through ProcessRequest, the request collector, and
// many request threads at once.

#include "engine/server/core/content_facade.h"

#include "engine/registry/accessors/dom_accessors.h"
#include "engine/registry/server_reg.h"
#include "engine/server/core/content_server.h"
#include "engine/server/core/host.h"
#include "engine/server/stats/client_habits.h"
#include "engine/server/stats/familiar_requests.h"
#include "engine/server/stats/request_listeners.h"
#include "engine/server/stats/serving_times.h"
#include "engine/server/testing/fake_request_context.h"
#include "engine/server/testing/log_lines.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace protection_test {

namespace fs = std::filesystem;

// A field left at 0 is still written to the configuration, except collectLimit: a 0 there leaves
// the collector's element out altogether.
struct SProtectionSettings {
  int size = 0;
  int maxMessageNumbers = 0;
  int maxClients = 0;
  int monitors = 0;
  int collectLimit = 0;
};

// A facade over an empty glossaries folder whose XML requests are parsed
// against the built-in names, with the pool, the monitors and the
// collector configured as given.
struct SProtectedFacade {
  // Builds the folder and the configuration tree but does not start the server; Start does that,
  // so a test can also try to start twice.
  SProtectedFacade(const std::string& name, const SProtectionSettings& settings)
      : folder(testing::TempDir() + "/request_protection_" + name + "/") {
    // Files from an earlier run would spoil the counts, because the collector appends to the file
    // it finds.
    fs::remove_all(folder);
    fs::create_directories(folder + "glossaries");
    std::ofstream(folder + "names.xml") << GetEmbeddedNamesSchema();
    root = GetSR()->new_node();
    // The configuration element is created inside root, which keeps it alive after this accessor
    // is gone. Start opens the same element again by its ids.
    BDomCSConfig config(root->create(10006, BDomCSConfig::kElementId, nullptr, 0), false);
    config.SetGlossariesFolder((folder + "glossaries/").c_str());
    config.SetCSINamesXMLFilePath((folder + "names.xml").c_str());
    BDomServerProtection* protection = config.NewServerProtection();
    protection->SetRequestIdentificationArraySize(settings.size);
    protection->SetMaxIdenticalClientMessageNumbers(settings.maxMessageNumbers);
    protection->SetMaxIdenticalClients(settings.maxClients);
    config.NewParallelService()->SetMaxRequestMonitors(settings.monitors);
    if (settings.collectLimit != 0) {
      BDomServerCollectData* collect = config.NewServerCollectData();
      collect->SetServerCollectLimit(settings.collectLimit);
      collect->SetServerCollectFileName(CollectFile().c_str());
    }
  }
  ~SProtectedFacade() {
    // The server is taken down before the tree it was configured from is released.
    facade.DeleteCS();
    root->Release();
  }
  int Start() { return facade.InitCS(root->open(10006, BDomCSConfig::kElementId), &host); }
  std::string CollectFile() const { return folder + "collected.txt"; }
  // Reads the file anew at each call, so a test can compare the content before and after a
  // request. A file that was never created gives an empty text.
  std::string Collected() const {
    std::ifstream in(CollectFile());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The reply sent, or "" when nothing was sent.
  std::string Send(const std::string& xml, int* result = nullptr) {
    // Each request gets a fresh context, so the joined blocks belong to this request alone. The
    // facade's own result goes out through the optional pointer, apart from the reply text.
    FakeRequestContext context;
    context.input = xml;
    const int answer = facade.ProcessRequest(&context, nullptr, nullptr);
    if (result != nullptr) *result = answer;
    std::string sent;
    for (const std::string& block : context.blocks) sent += block;
    return sent;
  }
  BContentServer& Server() { return facade.GetServer(); }

  std::string folder;
  IBServerReg* root;
  BSimpleHost host;
  BContentImpl facade;
};

// A translation request of the user with the message number, asking the
// internal pages for "server".
std::string UserMessage(int user, int number) {
  // The user id and the message number are the two parts that vary, so equal arguments give an
  // identical text. The fixed client type of 3 is the one whose count the last test checks.
  return "<DOM_ServerMessage><CSI_RequestGroup><CSI_ClientInfo><CSI_UserID>" + std::to_string(user) +
         "</CSI_UserID><CSI_ClientType>3</CSI_ClientType></CSI_ClientInfo><CSI_Requests><CSI_TranslationRequest>"
         "<CSI_RequestType>\"Translation\"</CSI_RequestType><CSI_ClickContext><CSI_SourceText>\"server\""
         "</CSI_SourceText><CSI_ClickIndexUTF>0</CSI_ClickIndexUTF></CSI_ClickContext><CSI_TransGlossInfoList>"
         "<CSI_TransGlossInfo>\"TVO!Internal!\"</CSI_TransGlossInfo></CSI_TransGlossInfoList>"
         "</CSI_TranslationRequest></CSI_Requests></CSI_RequestGroup><CSI_MessageNumber>" +
         std::to_string(number) + "</CSI_MessageNumber></DOM_ServerMessage>";
}

// Counts matches that do not overlap: the search goes on behind each match, so "aa" is found twice
// in "aaaa".
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

}  // namespace protection_test

using namespace protection_test;

// A limit of 1 allows one repetition: the first message and its repeat are answered in full, and
// the third is refused. The refusal is no error to the caller, because the result stays 0 and a
// reply is still sent, only without the requested page.
TEST(RequestProtection, TheThirdIdenticalMessageIsRefusedAndAnsweredWithoutResults) {
  SProtectedFacade s("replay", {.size = 16, .maxMessageNumbers = 1});
  ASSERT_EQ(s.Start(), 0);
  CLogLines log;
  std::vector<std::string> replies;
  for (int i = 0; i < 3; ++i) {
    int result = -1;
    replies.push_back(s.Send(UserMessage(5, 77), &result));
    EXPECT_EQ(result, 0) << i;
  }
  EXPECT_NE(replies[0].find("TVO!Internal!"), std::string::npos);
  EXPECT_NE(replies[1].find("TVO!Internal!"), std::string::npos);
  ASSERT_FALSE(replies[2].empty());
  EXPECT_EQ(replies[2].find("TVO!Internal!"), std::string::npos) << replies[2];
  EXPECT_EQ(log.Codes({kSimilarRequestRefusedCode}).size(), 1u);
  EXPECT_EQ(s.Server().GetServingTimes()->GetRequest(kRequestReplayAttack).count, 1);

  // Another message number, no message number, or a user id of 0 pass.
  EXPECT_NE(s.Send(UserMessage(5, 78)).find("TVO!Internal!"), std::string::npos);
  // The same message goes out three times with a user id of 0. Under the rule for user 5 the third
  // would be refused, so three full answers show that such requests are not matched against each
  // other.
  EXPECT_NE(s.Send(UserMessage(0, 77)).find("TVO!Internal!"), std::string::npos);
  EXPECT_NE(s.Send(UserMessage(0, 77)).find("TVO!Internal!"), std::string::npos);
  EXPECT_NE(s.Send(UserMessage(0, 77)).find("TVO!Internal!"), std::string::npos);
  // Still the one refusal from the first loop; the four requests since then added none.
  EXPECT_EQ(log.Codes({kSimilarRequestRefusedCode}).size(), 1u);
}

TEST(RequestProtection, TheCollectorWritesEachRequestOnceAlsoAfterARefusedRestart) {
  SProtectedFacade s("collect", {.monitors = 2, .collectLimit = -1});
  ASSERT_EQ(s.Start(), 0);
  // The second start is turned away before it can register another collector. With two listeners
  // each request would be written twice, which the listener count and the single occurrences below
  // would reveal.
  EXPECT_EQ(s.Start(), ContentServerCodes::kAlreadyInitialized);
  ASSERT_EQ(s.Server().GetRequestMonitors()->GetListenerCount(), 1u);
  for (int i = 1; i <= 3; ++i) s.Send(UserMessage(1, i));
  const std::string collected = s.Collected();
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(Occurrences(collected, UserMessage(1, i)), 1u) << i;
  }
  // A text that is no request is not collected.
  s.Send("Zzz");
  // The file is unchanged because a text that is not a request does not reach the collector.
  EXPECT_EQ(s.Collected(), collected);
}

// The collector occupies a place among the request monitors. With room for 0 it is not registered
// and nothing is written, yet the server still starts.
TEST(RequestProtection, WithoutMonitorsTheCollectorIsRefused) {
  SProtectedFacade s("nomonitors", {.monitors = 0, .collectLimit = 5});
  ASSERT_EQ(s.Start(), 0);
  EXPECT_FALSE(s.Server().GetRequestMonitors()->HasListeners());
  s.Send(UserMessage(1, 1));
  EXPECT_EQ(s.Collected(), "");
}

// Request threads, a thread rendering the client statistics and, in the
// second round, one resetting them: no race, and without resets every
// count is exact.
TEST(RequestProtection, ConcurrentRequestsCountExactlyWhileTheStatisticsAreRendered) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 12;
  // The two rounds use different folder names, so the collected lines of one do not count in the
  // other.
  for (const bool resetting : {false, true}) {
    SProtectedFacade s(resetting ? "threads_reset" : "threads", {.size = 4096, .monitors = 1, .collectLimit = -1});
    ASSERT_EQ(s.Start(), 0);
    CFamiliarClientRequestsPool* pool = s.Server().GetFamiliarRequestsPool();
    CClientHabitsCollection* habits = s.Server().GetClientHabitsCollection();
    std::atomic<bool> done{false};
    // Keeps reading the statistics while the senders change them, which brings out missing locks.
    // The page is new in each pass, so it does not grow without end.
    std::thread renderer([&] {
      while (!done.load()) {
        TVO::BaseString<wchar_t> page;
        habits->ProduceHTMLTables(page);
        pool->PresentStatistics(page);
        if (resetting) {
          habits->Reset();
          pool->Reset();
        }
      }
    });
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
      senders.emplace_back([&s, t] {
        // Each thread acts as its own user and cycles through the message numbers 0, 1 and 2, so
        // 12 sends give each number 4 times.
        for (int i = 0; i < kPerThread; ++i) s.Send(UserMessage(t + 1, i % 3));
      });
    }
    // The senders finish before the flag is set, so rendering overlaps the whole of the sending.
    // The renderer is joined before the exact counts are read.
    for (std::thread& sender : senders) sender.join();
    done = true;
    renderer.join();
    const std::string collected = s.Collected();
    // Holds in both rounds, because resetting the statistics does not touch the collected file: 8
    // threads times 12 requests give 96.
    EXPECT_EQ(Occurrences(collected, "<DOM_ServerMessage>"), static_cast<size_t>(kThreads * kPerThread));
    // After a reset the counters hold only what arrived since, so exact values can be expected
    // only in the round without resets.
    if (resetting) continue;
    EXPECT_EQ(habits->GetClientTypeCount(3), static_cast<uint32_t>(kThreads * kPerThread));
    for (int t = 0; t < kThreads; ++t) {
      // A user's total is 12 and each of the three message numbers has 4. The pool has 4096 places
      // for these 24 user and number pairs.
      EXPECT_EQ(pool->GetClientSeenCount(t + 1), kPerThread) << t;
      for (int n = 0; n < 3; ++n) EXPECT_EQ(pool->GetRequestSeenCount(t + 1, n), kPerThread / 3) << t << " " << n;
    }
  }
}

// Translation messages sent through the C interface from several threads at
// once over four installed glossaries: every reply is the one the same
// message gets when it is sent alone, and the replies and log lines of the
// messages sent alone are the recorded ones, byte for byte.
#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/server/core/engine_interface.h"
#include "engine/server/testing/small_glossaries.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::string Message(const std::string& type, const std::string& text, int click, const std::string& items,
                    const std::string& more = "") {
  return "<DOM_ServerMessage><CSI_MessageNumber>5</CSI_MessageNumber><CSI_RequestGroup><CSI_Requests>"
         "<CSI_TranslationRequest><CSI_RequestType>\"" + type + "\"</CSI_RequestType><CSI_ClickContext>"
         "<CSI_SourceText>\"" + text + "\"</CSI_SourceText><CSI_ClickIndexUTF>" + std::to_string(click) +
         "</CSI_ClickIndexUTF>" + more + "</CSI_ClickContext>" + items +
         "</CSI_TranslationRequest></CSI_Requests></CSI_RequestGroup></DOM_ServerMessage>";
}

std::string Items(const std::vector<std::string>& uris, const std::string& extra = "") {
  std::string xml = "<CSI_TransGlossInfoList>";
  for (const std::string& uri : uris) xml += "<CSI_TransGlossInfo>\"" + uri + "\"" + extra + "</CSI_TransGlossInfo>";
  return xml + "</CSI_TransGlossInfoList>";
}

// The reply text, or the code when there is none.
std::string Reply(const std::string& message) {
  char* reply = nullptr;
  int length = 0;
  const int result = tvo_processXMLBuffer(message.c_str(), &reply, &length);
  std::string text = result == kTvoOk && reply != nullptr ? std::string(reply) : "code " + std::to_string(result);
  tvo_freeMem(reply);
  return text;
}

// The texts of the log's reports, as the log file writes them after the
// time; the number of a request (counted since the process started), the
// milliseconds it lasted and the fixture's folder are replaced by marks.
class CRecordedLogLines : public IBLogSystemListener {
 public:
  explicit CRecordedLogLines(std::string folder) : m_folder(std::move(folder)) {}
  void OnLogReport(int, const TVO::BaseString<wchar_t>& text) override {
    std::string line = UtfString(text).c_str();
    for (size_t at = line.find(m_folder); at != std::string::npos; at = line.find(m_folder, at)) {
      line.replace(at, m_folder.size(), "<folder>/");
    }
    line = std::regex_replace(line, std::regex("request number [0-9]+ lasted [0-9]+ milliseconds"),
                              "request number N lasted N milliseconds");
    const std::lock_guard<std::mutex> hold(m_mutex);
    m_text += line + "\n";
  }
  std::string Take() {
    const std::lock_guard<std::mutex> hold(m_mutex);
    return std::exchange(m_text, std::string());
  }

 private:
  const std::string m_folder;
  std::mutex m_mutex;
  std::string m_text;
};

constexpr char kRecordedTranslationReplies[] = "testdata/translation_replies.txt";

}  // namespace

TEST(TranslationThreads, EveryReplyFromEightThreadsIsTheReplyOfOneThread) {
  const std::string folder = ::testing::TempDir() + "translation-threads/";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder + "g");
  setenv("TVO_ENGINE_LOG", (folder + "Talvero.log").c_str(), 1);
  using ServerTesting::SmallTerm;
  const std::vector<std::string> uris = {"test!en-fr!a", "test!en-de!a", "test!en-es!a", "test!en-it!a"};
  const char targets[] = {'\x01', '\x06', '\x02', '\x03'};
  const std::vector<std::vector<STVDFixtureTerm>> terms = {
      {SmallTerm("house", "maison"), SmallTerm("house of worship", "eglise"), SmallTerm("take", "prendre")},
      {SmallTerm("house", "Haus"), SmallTerm("mouse", "Maus"), SmallTerm("worship", "Anbetung")},
      {SmallTerm("house", "casa"), SmallTerm("take", "tomar"), SmallTerm("two", "dos")},
      {SmallTerm("mouse", "topo"), SmallTerm("worship", "culto"), SmallTerm("of", "di")},
  };
  for (size_t i = 0; i < uris.size(); ++i) {
    ASSERT_TRUE(ServerTesting::WriteSmallGlossary(folder + "g/" + std::to_string(i) + ".tvd", uris[i].c_str(),
                                                  targets[i], terms[i]));
  }
  ASSERT_EQ(tvo_init(ServerTesting::SmallEngineConfiguration(folder + "g/").c_str(), nullptr), kTvoOk);
  // Found and missed words, an expression, the click past the end, every
  // glossary with headers, a stale listed version, candidates and an
  // analysis of the click's context.
  const std::vector<std::string> messages = {
      Message("Translation", "two houses of worship", 6, Items(uris)),
      Message("Translation", "a house of worship", 3, Items({uris[0], uris[1]})),
      Message("Translation", "take", 0, Items(uris)),
      Message("Translation", "zebra", 0, Items(uris)),
      Message("Translation", "mouse", 40, Items(uris)),
      Message("TranslateAll", "house", 0, ""),
      Message("Translation", "mouse", 1, Items(uris, "<CSI_Version>1</CSI_Version>")),
      Message("Translation", "", 0, Items({uris[0], uris[2]}),
              "<CSI_OptCandidateList><CSI_OptCandidate><CSI_CandUText>\"house\"</CSI_CandUText>"
              "<CSI_CandClickIndex>0</CSI_CandClickIndex><CSI_CandScore>5</CSI_CandScore><CSI_CandID>7"
              "</CSI_CandID></CSI_OptCandidate><CSI_OptCandidate><CSI_CandUText>\"take\"</CSI_CandUText>"
              "<CSI_CandClickIndex>0</CSI_CandClickIndex><CSI_CandScore>5</CSI_CandScore><CSI_CandID>8"
              "</CSI_CandID></CSI_OptCandidate></CSI_OptCandidateList>"),
      Message("Context", "the mouse of worship", 5, Items(uris)),
  };
  std::vector<std::string> alone;
  CRecordedLogLines lines(folder);
  IBLogSystemListener* previous = nullptr;
  GetLog()->SetListener(&lines, &previous);
  std::string record;
  for (size_t i = 0; i < messages.size(); ++i) {
    alone.push_back(Reply(messages[i]));
    record += "=== message " + std::to_string(i) + "\n" + alone.back() + "--- log\n" + lines.Take();
  }
  GetLog()->SetListener(previous, nullptr);
  // TVO_RECORD_REPLIES=1 writes the record anew, for a change that means to
  // change replies or log lines.
  if (const char* again = std::getenv("TVO_RECORD_REPLIES"); again != nullptr && std::string(again) == "1") {
    std::ofstream(kRecordedTranslationReplies, std::ios::binary) << record;
  }
  std::ifstream in(kRecordedTranslationReplies, std::ios::binary);
  std::stringstream recorded;
  recorded << in.rdbuf();
  EXPECT_EQ(record, recorded.str());
  for (const std::string& reply : alone) ASSERT_EQ(reply.rfind("code ", 0), std::string::npos) << reply;
  ASSERT_NE(alone[1].find("eglise"), std::string::npos) << alone[1];
  ASSERT_NE(alone[2].find("tomar"), std::string::npos) << alone[2];

  constexpr size_t kThreads = 8;
  constexpr size_t kRounds = 6;
  std::vector<std::vector<std::string>> replies(kThreads);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread starts the mix at a message of its own, so that
      // different requests meet.
      for (size_t i = 0; i < kRounds * messages.size(); ++i) {
        replies[t].push_back(Reply(messages[(t + i) % messages.size()]));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t t = 0; t < kThreads; ++t) {
    ASSERT_EQ(replies[t].size(), kRounds * messages.size());
    for (size_t i = 0; i < replies[t].size(); ++i) {
      ASSERT_EQ(replies[t][i], alone[(t + i) % messages.size()]) << "thread " << t << ", message " << i;
    }
  }
  EXPECT_EQ(tvo_terminate(), kTvoOk);
  std::filesystem::remove_all(folder);
}

/*
 * Drives the streamed reply callback, the timed service and the request collector without a
 * network or a real disk. A fake context records the headers and blocks it is given, and scripted
 * clocks make the waiting times exact. The collector tests put an in-memory file environment in
 * place for their scope, so the collector and the helper that reads its file back must both run
 * inside that scope. System log lines are captured in a vector for inspection.
 */
#include "engine/server/core/request_context.h"

#include "platform/files/file_environment.h"
#include "platform/files/testing/file_environment_doubles.h"
#include "engine/foundation/log/log_system.h"
#include "engine/registry/server_reg.h"
#include "engine/server/stats/serving_times.h"
#include "engine/server/testing/fake_request_context.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// A block is the type, an eight-digit length and the payload, each followed by a colon, with
// "TVO:" in front of the first one. An empty payload still gives a complete block, "R:00000000::".
TEST(ReplyStream, BlocksCarryThePrefixOnlyWhenFirst) {
  const struct {
    bool first;
    char type;
    const char* payload;
    const char* block;
  } cases[] = {
      {true, 'F', "hello", "TVO:F:00000005:hello:"},
      {false, 'F', "hello", "F:00000005:hello:"},
      {false, 'R', "", "R:00000000::"},
  };
  for (const auto& c : cases) {
    FakeRequestContext context;
    CRequestContextTranslationCallback callback(&context, nullptr, [] { return int64_t{0}; });
    // Uses up the first-block state, so that the block under test is the second of its stream.
    if (!c.first) callback.SendTranslationBlock(reinterpret_cast<const unsigned char*>("x"), 1, 'R');
    ASSERT_TRUE(callback.SendTranslationBlock(reinterpret_cast<const unsigned char*>(c.payload),
                                              static_cast<int>(std::strlen(c.payload)), c.type));
    EXPECT_EQ(context.blocks.back(), c.block);
    // Headers go out once, before the first block.
    ASSERT_EQ(context.headers.size(), 1u);
    EXPECT_EQ(context.headers[0], s_szClientHttpHeader);
    EXPECT_TRUE(context.automaticFlush);
  }
}

// Walks one callback through an early call, a send, a second early call and a failed send. The
// clocks read the same variable, so moving it moves the callback and the statistics together.
TEST(ReplyStream, PartialRepliesWaitForTheDoublingInterval) {
  int64_t now = 0;
  FakeRequestContext context;
  CServingTimes times([&] { return now; });
  CRequestContextTranslationCallback callback(&context, &times, [&] { return now; });
  IBServerReg* reply = GetSR()->new_node();
  reply->set_id(10);

  IBServerReg* first = reply->create(4);
  first->set(7);
  now = 500'000;  // 0.5 s: too early, the node stays in the reply
  EXPECT_EQ(callback.SetTranslation(first), 0);
  EXPECT_TRUE(context.blocks.empty());
  EXPECT_EQ(reply->num_children(), 1);

  now = 1'200'000;  // 1.2 s: sent, and the next send waits 2 s
  EXPECT_EQ(callback.SetTranslation(first), 0);
  ASSERT_EQ(context.blocks.size(), 1u);
  EXPECT_EQ(context.blocks[0].rfind("TVO:R:", 0), 0u) << context.blocks[0];
  // The sent node has left the reply tree, so a final block built from that tree would not repeat
  // it.
  EXPECT_EQ(reply->num_children(), 0);
  EXPECT_EQ(callback.GetInterval(), 2);
  EXPECT_EQ(times.GetStream(IServingTimes::kStreamSrToBuffer).count, 1);

  IBServerReg* second = reply->create(6);
  second->set(8);
  // 1.9 seconds after the last send is short of the 2 required, so the block count stays at 1.
  now = 1'200'000 + 1'900'000;
  EXPECT_EQ(callback.SetTranslation(second), 0);
  EXPECT_EQ(context.blocks.size(), 1u);
  now = 1'200'000 + 2'000'000;
  context.failSends = true;
  // Exactly 2 seconds is enough. The fake records the block although it answers false, so the
  // attempt can be seen, and the interval still doubles to 4.
  EXPECT_EQ(callback.SetTranslation(second), kFailedToSendReplyCode);
  ASSERT_EQ(context.blocks.size(), 2u);
  EXPECT_EQ(context.blocks[1].rfind("R:", 0), 0u) << context.blocks[1];
  EXPECT_EQ(callback.GetInterval(), 4);
  reply->Release();
}

TEST(TimedRequestService, TimesTheRepliesAndHoldsTheContextToItsLastRelease) {
  int64_t now = 0;
  FakeRequestContext context;
  context.input = "q";
  CServingTimes times([&] { return now; });
  // Each send takes 25 microseconds on the scripted clock.
  auto* timed = new CTimedRequestService(&context, &times, [&] { return now += 25; });
  EXPECT_STREQ(timed->GetInputText(), "q");
  EXPECT_STREQ(timed->GetApplicationURL(), context.applicationURL.c_str());
  EXPECT_TRUE(timed->SendHttpHeaders("H: v\n\n", 6));
  context.failSends = true;
  EXPECT_FALSE(timed->SendReply(reinterpret_cast<const unsigned char*>("body"), 4));
  const auto stream = times.GetStream(IServingTimes::kStreamWebReply);
  // The failed SendReply is counted too: 6 header bytes and 4 body bytes make 10.
  EXPECT_EQ(stream.count, 2);
  EXPECT_EQ(stream.bytes, 10);
  EXPECT_EQ(stream.microseconds, 50);
  ASSERT_EQ(context.blocks.size(), 1u);
  EXPECT_EQ(context.blocks[0], "body");

  // A monitor's extra reference keeps the wrapped context alive.
  EXPECT_EQ(timed->AddRef(), 2);
  {
    // The holder takes over a reference without adding one. The count goes from 2 to 1 at the end
    // of this scope, and the explicit Release below brings it to 0, which also releases the
    // wrapped context.
    CAutoReleaseRequestContext hold(timed);
  }
  EXPECT_EQ(context.references, 1);
  EXPECT_EQ(timed->Release(), 0);
  EXPECT_EQ(context.references, 0);
}

// Keeps what would have gone to the system log.
class CSystemLogLines : public ISystemLogSink {
public:
  void Open(const char*) override {}
  void Write(const char* text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

// Reads through whichever file environment is current, so it sees the in-memory files only while a
// scoped environment is active. A file that cannot be opened reads as empty text.
std::string ReadMemoryFile(const std::string& path) {
  std::unique_ptr<IFile> file = FileEnvironment().Open(path, "r", 0);
  std::string text;
  if (!file) return text;
  char buffer[4096];
  for (int64_t n; (n = file->Read(buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  return text;
}

TEST(CollectRequests, AppendsEachTextAsALineToAPrivateFile) {
  CMemoryFileEnvironment memory;
  CScopedFileEnvironment scope(memory);
  CSystemLogLines systemLog;
  auto* collector = new CCollectRequests("/requests.log", &systemLog);
  ASSERT_TRUE(collector->HasFile());
  EXPECT_TRUE(collector->SendReply(reinterpret_cast<const unsigned char*>("<a/>"), 4));
  EXPECT_TRUE(collector->SendReply(reinterpret_cast<const unsigned char*>("<b/>"), 4));
  // The last Release destroys the collector and closes its file before the content is read back.
  EXPECT_EQ(collector->Release(), 0);
  EXPECT_EQ(ReadMemoryFile("/requests.log"), "<a/>\n<b/>\n");
  SFileInfo info;
  ASSERT_EQ(memory.Stat("/requests.log", info), 0);
  // The mask keeps only the permission bits, because the mode may also carry the file type.
  EXPECT_EQ(info.mode & 0777, 0600u);
  EXPECT_TRUE(systemLog.lines.empty());
}

TEST(CollectRequests, FailuresReachTheSystemLogWithLengthsNeverTheText) {
  const std::string secret = "<q>my private words</q>";
  const auto* bytes = reinterpret_cast<const unsigned char*>(secret.data());
  const int length = static_cast<int>(secret.size());
  CMemoryFileEnvironment memory;
  {
    // No folder for the file: every line is reported by length.
    CScopedFileEnvironment scope(memory);
    CSystemLogLines systemLog;
    auto* collector = new CCollectRequests("/missing/requests.log", &systemLog);
    EXPECT_FALSE(collector->HasFile());
    EXPECT_TRUE(collector->SendReply(bytes, length));
    EXPECT_TRUE(collector->SendReply(bytes, length));
    collector->Release();
    // One line comes from the failed open in the constructor and one from each of the two sends.
    ASSERT_EQ(systemLog.lines.size(), 3u);
    for (const std::string& line : systemLog.lines) EXPECT_EQ(line.find("private"), std::string::npos) << line;
    // The text has 23 bytes; the line break added by the collector makes it 24.
    EXPECT_NE(systemLog.lines[1].find("24 bytes"), std::string::npos) << systemLog.lines[1];
  }
  {
    // A short write: the log and the system log are told, the caller is not failed.
    CFaultyFileEnvironment faulty(memory);
    CScopedFileEnvironment scope(faulty);
    CSystemLogLines systemLog;
    auto* collector = new CCollectRequests("/requests.log", &systemLog);
    // Armed after the collector was made, so its file is open and the fault meets the write.
    faulty.ShortWrite(1);
    CReportedMessages reported;
    EXPECT_TRUE(collector->SendReply(bytes, length));
    collector->Release();
    ASSERT_EQ(systemLog.lines.size(), 1u);
    // Only the start is compared, because the size of the lost line follows the fixed text.
    EXPECT_EQ(systemLog.lines[0].rfind(CCollectRequests::kWriteErrorText, 0), 0u) << systemLog.lines[0];
    EXPECT_EQ(systemLog.lines[0].find("private"), std::string::npos);
    ASSERT_NE(reported.Find(kPlainTextLogCode), nullptr);
    EXPECT_EQ(reported.Text(kPlainTextLogCode), "Error writing requests to log file....");
  }
}

// Each thread writes lines of 64 copies of its own letter, so a mixed line shows up as a change of
// letter inside it. The threads take turns in no fixed order, and the test does not depend on one.
TEST(CollectRequests, LinesFromManyThreadsStayWhole) {
  CMemoryFileEnvironment memory;
  CScopedFileEnvironment scope(memory);
  CSystemLogLines systemLog;
  auto* collector = new CCollectRequests("/requests.log", &systemLog);
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([collector, t] {
      // Each thread holds a reference of its own while it writes. The creator's reference is
      // released only after the joins, so the collector outlives the last write.
      collector->AddRef();
      const std::string line(64, static_cast<char>('a' + t));
      for (int i = 0; i < kLines; ++i) {
        collector->SendReply(reinterpret_cast<const unsigned char*>(line.data()), static_cast<int>(line.size()));
      }
      collector->Release();
    });
  }
  for (auto& thread : threads) thread.join();
  collector->Release();
  const std::string text = ReadMemoryFile("/requests.log");
  // 8 threads times 200 lines times 65 bytes, line break included, is 104000; a lost or doubled
  // line would change the size.
  ASSERT_EQ(text.size(), static_cast<size_t>(kThreads * kLines * 65));
  for (size_t at = 0; at < text.size(); at += 65) {
    // The first character that differs from the start of the line must be exactly 64 places on,
    // and the next check requires it to be the line break.
    ASSERT_EQ(text.find_first_not_of(text[at], at), at + 64) << "line at " << at;
    ASSERT_EQ(text[at + 64], '\n');
  }
}

}  // namespace

#include "engine/services/network/network_file_client.h"

#include "engine/services/network/testing/network_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Buffers are filled with this value before a read, so a byte that no longer holds it was written
// during the read.
constexpr unsigned char kGuard = 0xA5;

class NetworkFileClientTest : public ServedFolderTest {
protected:
  // Needs StartServer first. The constructor connects and reads the greeting but cannot return a
  // failure, so callers look at IsSynchronized.
  std::unique_ptr<CNetworkFileClient> Connect() {
    return std::make_unique<CNetworkFileClient>("127.0.0.1", server_->GetPort());
  }
  std::vector<std::string> Lines() const { return server_->GetReceivedLines(); }
};

TEST_F(NetworkFileClientTest, ReadsTheSameBytesAsTheLocalFile) {
  const std::string local = PutFile("sample.tvd", 300000);
  StartServer();
  auto client = Connect();
  ASSERT_TRUE(client->IsSynchronized());
  ASSERT_EQ(client->OpenFileForReading(L"sample.tvd"), 0);
  EXPECT_TRUE(client->IsOpen());
  EXPECT_EQ(client->GetSize(), static_cast<long long>(local.size()));
  long long size = 0;
  EXPECT_TRUE(client->GetFileSize(L"sample.tvd", size));
  EXPECT_EQ(size, static_cast<long long>(local.size()));

  const long long end = static_cast<long long>(local.size());
  struct Case {
    long long position;
    unsigned count;
  };
  // Besides plain reads these cover the edges: no bytes at all, the last byte, a request that runs
  // past the end (100 asked with 10 left), a read at the end itself, and one that stops exactly
  // there.
  std::vector<Case> cases = {{0, 0},        {0, 100},       {1000, 70000}, {end - 1, 1},
                             {end - 10, 100}, {end, 10},    {5, 200000},   {end - 65536, 65536}};
  // The fixed seed gives the same positions and counts in every run, so a failure can be repeated.
  // Positions stay below the file size, while counts go up to 4999 and may run past the end.
  std::mt19937 random(7);
  for (int i = 0; i < 20; ++i) {
    cases.push_back({static_cast<long long>(random() % local.size()), static_cast<unsigned>(random() % 5000)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "at " << c.position << " count " << c.count);
    ASSERT_TRUE(client->SetPosition(c.position));
    // The 16 extra bytes lie behind the count handed to Read and must keep the guard value.
    std::vector<unsigned char> buffer(c.count + 16, kGuard);
    const int got = client->Read(buffer.data(), c.count);
    // At end - 10 with a count of 100 this is min(100, 10) = 10; at the end itself it is 0, which
    // is a valid result and not an error.
    const long long expected = std::min<long long>(c.count, end - c.position);
    ASSERT_EQ(got, expected);
    EXPECT_EQ(memcmp(buffer.data(), local.data() + c.position, static_cast<size_t>(got)), 0);
    for (size_t k = c.count; k < buffer.size(); ++k) {
      ASSERT_EQ(buffer[k], kGuard) << "written past the count";
    }
    // The position grows by what arrived, not by what was asked: from end - 10 a request for 100
    // leaves it at end.
    EXPECT_EQ(client->GetPosition(), c.position + got);
    EXPECT_TRUE(client->IsSynchronized());
  }
}

TEST_F(NetworkFileClientTest, SendsEveryLineByteForByte) {
  PutFile("a.tvd", 10);
  StartServer();
  {
    // The inner scope destroys the client, whose destructor sends the last expected line.
    auto client = Connect();
    ASSERT_TRUE(client->IsSynchronized());
    EXPECT_EQ(client->OpenFileForReading(L"a.tvd"), 0);
    EXPECT_TRUE(client->SetPosition(5));
    EXPECT_TRUE(client->SetPosition(5));  // The current position: no exchange.
    char buffer[3];
    EXPECT_EQ(client->Read(buffer, 3), 3);
    EXPECT_EQ(client->GetSize(), 10);
    long long size = 0;
    // Only the bytes sent matter here, so the size is not checked. The path mixes characters of
    // two and three UTF-8 bytes.
    EXPECT_TRUE(client->GetFileSize(L"d\u00e9j\u00e0/\u4e2d.tvd", size));
    client->DescribeFile(L"English \u2192 Fran\u00e7ais");
    TVO::BaseString<char> statistics;
    EXPECT_TRUE(client->AddFileServerStatistics(statistics));
    client->Close();
    client->Close();  // No file open: sends nothing.
  }
  // Eleven calls, counting the destructor, make nine lines: the repeated SetPosition and the
  // second Close send nothing. The wait lets the goodbye reach the server's list before the
  // comparison.
  ASSERT_TRUE(server_->WaitForLineCount(9, 5000));
  // The description is split after \xA7 because the next letter, a, is a hexadecimal digit and
  // would otherwise be taken into the escape.
  const std::vector<std::string> expected = {
      "Open file for reading a.tvd\r\n",
      "Set position 5\r\n",
      "Read 3\r\n",
      "Get size.\r\n",
      "Get file size for d\xC3\xA9j\xC3\xA0/\xE4\xB8\xAD.tvd\r\n",
      "File description is English \xE2\x86\x92 Fran\xC3\xA7" "ais\r\n",
      "Get statistics.\r\n",
      "Close file.\r\n",
      "Goodbye.\r\n",
  };
  EXPECT_EQ(Lines(), expected);
}

enum class EOperation { open, setPosition, read, getSize, getFileSize, statistics };

// One scripted reply and what the client must make of it. The operation has to be the one that
// sends the command, or the scripted reply is never drawn.
struct SReplyCase {
  const char* name;
  const char* command;  // The command the scripted reply answers.
  const char* reply;
  EOperation operation;
  // The return value for open, read and getSize; for setPosition 0 stands for false. The
  // getFileSize and statistics rows do not use it, as those calls must always return false here.
  long long result;
  bool synchronized;
};

// What the client makes of each reply: ordinary answers keep it in step;
// anything it cannot place puts it out of step.
TEST_F(NetworkFileClientTest, RepliesTable) {
  PutFile("f.tvd", 100);
  // "Error 4294967296" is 2^32, which cut to 32 bits would be 0 and pass for success. "Sending 11"
  // is one more than the 10 bytes asked for. "Size is many" matches the prefix and reads as 0, so
  // the client stays in step, whereas "Size is " has nothing after the prefix and is not a size
  // reply at all.
  const SReplyCase cases[] = {
      {"open error number", "Open", "Error 5", EOperation::open, 5, true},
      {"open negative error", "Open", "Error -3", EOperation::open, -3, true},
      {"open error 0", "Open", "Error 0", EOperation::open, -10, false},
      {"open error not a number", "Open", "Error five", EOperation::open, -10, false},
      {"open error past 32 bits", "Open", "Error 4294967296", EOperation::open, -10, false},
      {"open error without number", "Open", "Error ", EOperation::open, -10, false},
      {"open other text", "Open", "Success", EOperation::open, -10, false},
      {"position refused", "Set position", "Error 22", EOperation::setPosition, 0, true},
      {"position other text", "Set position", "Sending 1", EOperation::setPosition, 0, false},
      {"read nothing", "Read", "Sending 0", EOperation::read, 0, true},
      {"read more than asked", "Read", "Sending 11", EOperation::read, -10, false},
      {"read signed count", "Read", "Sending +5", EOperation::read, -10, false},
      {"read negative count", "Read", "Sending -1", EOperation::read, -10, false},
      {"read count with text", "Read", "Sending 5x", EOperation::read, -10, false},
      {"read huge count", "Read", "Sending 99999999999999999999999", EOperation::read, -10, false},
      {"read result line", "Read", "Success.", EOperation::read, -10, false},
      {"size not a number", "Get size", "Size is many", EOperation::getSize, 0, true},
      {"size prefix only", "Get size", "Size is ", EOperation::getSize, 0, false},
      {"size negative", "Get size", "Size is -5", EOperation::getSize, 0, false},
      {"file size negative", "Get file size", "Size is -1", EOperation::getFileSize, 0, false},
      {"size beyond 63 bits", "Get size", "Size is 99999999999999999999999", EOperation::getSize, 0, false},
      {"file size other text", "Get file size", "Error 2", EOperation::getFileSize, 0, false},
      {"statistics over 64 KiB", "Get statistics", "Sending 65537", EOperation::statistics, 0, false},
      {"statistics not a block", "Get statistics", "Success.", EOperation::statistics, 0, false},
  };
  for (const SReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    SServerScript script;
    script.faults.push_back({c.command, EServerFault::reply, c.reply, 0, 0});
    StartServer(script);
    auto client = Connect();
    ASSERT_TRUE(client->IsSynchronized());
    // The open rows skip this, since this call would draw the scripted reply before the one under
    // test.
    if (c.operation != EOperation::open) {
      ASSERT_EQ(client->OpenFileForReading(L"f.tvd"), 0);
    }
    // A start of 3 tells a kept position from one reset to 0. The setPosition rows must stay at 0,
    // because moving to 3 would itself draw the scripted reply.
    const long long start = c.operation == EOperation::setPosition ? 0 : 3;
    if (c.operation != EOperation::open && start != 0) {
      ASSERT_TRUE(client->SetPosition(start));
    }
    unsigned char buffer[16];
    memset(buffer, kGuard, sizeof buffer);
    // The value must survive: a failed GetFileSize leaves the caller's size as it was.
    long long size = -1;
    TVO::BaseString<char> statistics;
    switch (c.operation) {
      case EOperation::open:
        EXPECT_EQ(client->OpenFileForReading(L"f.tvd"), c.result);
        EXPECT_FALSE(client->IsOpen());
        break;
      case EOperation::setPosition:
        EXPECT_EQ(client->SetPosition(50) ? 1 : 0, c.result);
        // After a refusal the old position is kept; out of step GetPosition gives -10 instead.
        EXPECT_EQ(client->GetPosition(), c.synchronized ? start : -10);
        break;
      case EOperation::read:
        EXPECT_EQ(client->Read(buffer, 10), c.result);
        // Holds for "Sending 0" as well as for the refused counts: a count that is too large must
        // be rejected before any of the block is stored.
        EXPECT_EQ(buffer[0], kGuard);
        EXPECT_EQ(client->GetPosition(), c.synchronized ? start : -10);
        break;
      case EOperation::getSize:
        EXPECT_EQ(client->GetSize(), c.result);
        break;
      case EOperation::getFileSize:
        EXPECT_FALSE(client->GetFileSize(L"f.tvd", size));
        EXPECT_EQ(size, -1);
        break;
      case EOperation::statistics:
        EXPECT_FALSE(client->AddFileServerStatistics(statistics));
        EXPECT_TRUE(statistics.empty());
        break;
    }
    EXPECT_EQ(client->IsSynchronized(), c.synchronized);
    if (!c.synchronized) {
      // Out of step: the connection is closed and nothing more is sent.
      EXPECT_EQ(client->GetDescriptor(), -1);
      EXPECT_EQ(client->OpenFileForReading(L"f.tvd"), -10);
    }
    // Destroying the client first lets one that is in step say goodbye while the server still
    // runs.
    client.reset();
    server_->Stop();
  }
}

TEST_F(NetworkFileClientTest, AGreetingThatDiffersInAnyCharacterLeavesTheClientOutOfStep) {
  // One space too many, a small first letter, a missing full stop and an empty line: the greeting
  // has to match exactly.
  for (const char* greeting : {"Welcome to the file server. ", "welcome to the file server.", "Welcome to the file server",
                               ""}) {
    SCOPED_TRACE(greeting);
    SServerScript script;
    script.greeting = greeting;
    StartServer(script);
    auto client = Connect();
    EXPECT_FALSE(client->IsSynchronized());
    EXPECT_EQ(client->OpenFileForReading(L"f.tvd"), -10);
    EXPECT_EQ(client->GetSize(), -10);
    long long size = 0;
    EXPECT_FALSE(client->GetFileSize(L"f.tvd", size));
    // The client is destroyed before the check so that its destructor is covered too.
    client.reset();
    // Nothing was sent, not even a goodbye.
    EXPECT_TRUE(server_->GetReceivedLines().empty());
    server_->Stop();
  }
}

struct SFaultCase {
  const char* name;
  SServerScript script;
  bool synchronized;
};

// The fault is tied to "Read", so the greeting, the open and the position change before it work
// normally. extra is the number of surplus bytes for oversend, intervalMs the pause between bytes
// for slowBytes.
SServerScript WithFault(EServerFault kind, int64_t extra = 0, int32_t intervalMs = 0) {
  SServerScript script;
  script.faults.push_back({"Read", kind, "", extra, intervalMs});
  return script;
}

// end closes ordinary reply lines and blockEnd the line that announces a block, where a lone CR is
// hardest to read because the next byte already belongs to the data.
SServerScript WithLineEnds(const char* end, const char* blockEnd, bool bytePerWrite = false) {
  SServerScript script;
  script.lineEnd = end;
  script.blockLineEnd = blockEnd;
  script.bytePerWrite = bytePerWrite;
  return script;
}

// A server that lies or stalls in the middle of a read costs the client one
// bounded wait and its place in the stream, never bytes past its buffer;
// odd but lawful line ends and writes cost nothing.
TEST_F(NetworkFileClientTest, ScriptedFaultsTable) {
  const std::string local = PutFile("f.tvd", 4000);
  const SFaultCase cases[] = {
      {"silence before the reply", WithFault(EServerFault::silenceBefore), false},
      {"silence inside the block", WithFault(EServerFault::silenceInside), false},
      {"one byte at a time, slower than the exchange limit", WithFault(EServerFault::slowBytes, 0, 60), false},
      {"close in the middle of the block", WithFault(EServerFault::closeMidBlock), false},
      {"more bytes than asked", WithFault(EServerFault::oversend, 1), false},
      {"one byte per write", WithLineEnds("\r\n", "", true), true},
      {"lines ended by LF", WithLineEnds("\n", ""), true},
      {"block announced by a line ended by a lone CR", WithLineEnds("\r\n", "\r"), true},
      {"lone CR, one byte per write", WithLineEnds("\n", "\r", true), true},
  };
  // From position 100 this ends at 3100 of 4000 bytes, so a short result can only come from the
  // fault and not from the end of the file.
  const unsigned count = 3000;
  for (const SFaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    StartServer(c.script);
    auto client = Connect();
    ASSERT_TRUE(client->IsSynchronized());
    ASSERT_EQ(client->OpenFileForReading(L"f.tvd"), 0);
    ASSERT_TRUE(client->SetPosition(100));
    std::vector<unsigned char> buffer(count + 64, kGuard);
    const auto start = std::chrono::steady_clock::now();
    const int got = client->Read(buffer.data(), count);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // At 60 ms a byte the slow row would need 3000 x 60 ms = 180 s. A limit that starts again with
    // each byte would not stop it; one over the whole exchange does.
    EXPECT_LT(elapsed, std::chrono::seconds(3)) << "not bounded by the test's time limits";
    EXPECT_EQ(client->IsSynchronized(), c.synchronized);
    EXPECT_LE(got, static_cast<int>(count));
    // A broken read may return -10 or a part of the block; whatever is reported as received must
    // be the right bytes.
    if (got > 0) {
      EXPECT_EQ(memcmp(buffer.data(), local.data() + 100, static_cast<size_t>(got)), 0);
    }
    for (size_t k = count; k < buffer.size(); ++k) {
      ASSERT_EQ(buffer[k], kGuard) << "written past the count";
    }
    if (c.synchronized) {
      EXPECT_EQ(got, static_cast<int>(count));
      // The stream is still in step: the next exchange reads its own reply.
      EXPECT_EQ(client->GetSize(), 4000);
      EXPECT_EQ(client->GetPosition(), 100 + count);
    } else {
      EXPECT_EQ(client->GetPosition(), -10);
    }
    client.reset();
    server_->Stop();
  }
}

TEST_F(NetworkFileClientTest, UnsafeParametersAreRefusedWithoutAnExchange) {
  PutFile("f.tvd", 10);
  StartServer();
  auto client = Connect();
  ASSERT_EQ(client->OpenFileForReading(L"f.tvd"), 0);
  long long size = 0;
  // The first two would put a second command on the wire, a lone CR also ends a line, and a
  // surrogate has no UTF-8 form.
  for (const wchar_t* path : {L"f.tvd\r\nGoodbye.", L"f.tvd\nClose file.", L"a\rb", L"bad \xD800 surrogate"}) {
    EXPECT_EQ(client->OpenFileForReading(path), -10);
    EXPECT_FALSE(client->GetFileSize(path, size));
    // DescribeFile returns nothing, so the list of received lines below is the only proof that it
    // sent nothing.
    client->DescribeFile(path);
  }
  EXPECT_FALSE(client->SetPosition(-1));
  char buffer[4];
  // 0x80000000 is INT_MAX + 1. The buffer holds only 4 bytes, so the refusal must come before any
  // data is stored.
  EXPECT_EQ(client->Read(buffer, 0x80000000u), -10);
  EXPECT_TRUE(client->IsSynchronized());
  EXPECT_TRUE(client->IsOpen());
  EXPECT_EQ(client->GetSize(), 10);
  ASSERT_TRUE(server_->WaitForLineCount(2, 5000));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Open file for reading f.tvd\r\n", "Get size.\r\n"}));
}

TEST_F(NetworkFileClientTest, ReconnectAfterABreakMakesTheClientUsableAgain) {
  PutFile("f.tvd", 10);
  StartServer();
  // Kept because the second server must listen on the same port for Reconnect to find it.
  const int port = server_->GetPort();
  auto client = Connect();
  ASSERT_EQ(client->OpenFileForReading(L"f.tvd"), 0);
  server_->Stop();
  // Either 0 or -10 will do here; what counts is that the client notices the break and loses its
  // step.
  EXPECT_LE(client->GetSize(), 0);
  EXPECT_FALSE(client->IsSynchronized());
  EXPECT_FALSE(client->Reconnect());  // Nobody listens.

  server_ = std::make_unique<CLoopbackFileServer>(root_);
  ASSERT_TRUE(server_->Start(port));
  ASSERT_TRUE(client->Reconnect());
  // Reconnect restores the connection only. The file is not opened again and the position starts
  // at 0, so the user must open it once more.
  EXPECT_FALSE(client->IsOpen());
  EXPECT_EQ(client->GetPosition(), 0);
  EXPECT_EQ(client->OpenFileForReading(L"f.tvd"), 0);
  EXPECT_EQ(client->GetSize(), 10);
}

TEST_F(NetworkFileClientTest, AfterATimeOutReconnectAnswersFalseAtOnceForAWhile) {
  // The short limits make the silent server time out quickly, while a pause of 60000 ms cannot run
  // out during the test.
  SNetworkTimeouts timeouts = CScopedNetworkTimeouts::Short();
  timeouts.reconnectBackoffMs = 60000;
  CScopedNetworkTimeouts longPause(timeouts);
  PutFile("f.tvd", 10);
  StartServer(WithFault(EServerFault::silenceBefore));
  auto client = Connect();
  ASSERT_EQ(client->OpenFileForReading(L"f.tvd"), 0);
  char buffer[4];
  EXPECT_EQ(client->Read(buffer, 4), -10);
  // Counted after the time-out, so an equal count later shows that Reconnect gave up without
  // trying to connect.
  const int connections = server_->GetConnectionCount();
  EXPECT_FALSE(client->Reconnect());
  EXPECT_EQ(server_->GetConnectionCount(), connections) << "a connection was tried during the pause";

  // An ordinary protocol failure does not pause: the server is answering.
  SServerScript script;
  script.faults.push_back({"Get size", EServerFault::reply, "Size is ", 0, 0});
  server_->SetScript(script);
  // A second client is needed, as the first is still in its pause.
  auto other = Connect();
  // No file is open, but the scripted reply comes anyway; without a number it gives 0 and costs
  // the client its step.
  EXPECT_EQ(other->GetSize(), 0);
  EXPECT_FALSE(other->IsSynchronized());
  EXPECT_TRUE(other->Reconnect());
}

TEST_F(NetworkFileClientTest, StatisticsAreAppendedAndClonesHaveTheirOwnConnection) {
  PutFile("f.tvd", 10);
  StartServer();
  auto client = Connect();
  ASSERT_EQ(client->OpenFileForReading(L"f.tvd"), 0);
  TVO::BaseString<char> statistics("before\n");
  ASSERT_TRUE(client->AddFileServerStatistics(statistics));
  // The seven characters that were there before must still lead the text.
  EXPECT_EQ(statistics.compare(0, 7, "before\n"), 0);
  EXPECT_NE(statistics.find("Files opened: 1"), TVO::BaseString<char>::npos);

  CNetworkFileClient* clone = client->Clone();
  // A clone starts with a count of 0, so the caller has to take a reference before the Release
  // below can bring it back to 0 and delete it.
  EXPECT_EQ(clone->AddRef(), 1);
  EXPECT_TRUE(clone->IsSynchronized());
  // The clone shares the server but not the open file of its source.
  EXPECT_FALSE(clone->IsOpen());
  EXPECT_NE(clone->GetDescriptor(), client->GetDescriptor());
  EXPECT_EQ(clone->Release(), 0);  // Deletes it (the sanitizer checks).
  EXPECT_EQ(server_->GetConnectionCount(), 2);
}

}  // namespace

/*
 * Checks the socket transport from the outside, in three groups. Address parsing is tested with no
 * connection. Reading, giving back and writing run over a socket pair, where the test itself plays
 * the peer through the raw second descriptor and can stall or close at a chosen moment. The client
 * is tested over real TCP against servers started in the same process, whose listening ports are
 * opened and closed to make a connection fail or succeed.
 */
#include "engine/services/network/socket_transport.h"

#include "engine/services/network/testing/network_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

TEST(SocketAddress, OnlyTrueAddressesAndTheTwoNamesAreTaken) {
  struct Case {
    const char* host;
    bool ok;
    const char* address;
  };
  const Case cases[] = {
      {"any", true, "0.0.0.0"},          {"ANY", true, "0.0.0.0"},
      {"aNy", true, "0.0.0.0"},          {"localhost", true, "127.0.0.1"},
      {"LocalHost", true, "127.0.0.1"},  {"192.168.1.20", true, "192.168.1.20"},
      {"10.1", false, nullptr},          {"1.2.3.4.5", false, nullptr},
      {"1.2.3.300", false, nullptr},     {"...", false, nullptr},
      {"", false, nullptr},              {"010.1.1.1", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    sockaddr_in address{};
    ASSERT_EQ(CSocketDataTransport::SetIPAddressStructure(c.host, 9660, address), c.ok);
    // The structure starts zeroed, so this also requires the family to be written for the refused
    // hosts.
    EXPECT_EQ(address.sin_family, AF_INET);
    if (c.ok) {
      char text[INET_ADDRSTRLEN];
      EXPECT_STREQ(inet_ntop(AF_INET, &address.sin_addr, text, sizeof text), c.address);
      EXPECT_EQ(ntohs(address.sin_port), 9660);
    }
  }
  sockaddr_in address{};
  EXPECT_FALSE(CSocketDataTransport::SetIPAddressStructure(nullptr, 1, address));
  // Cut to 16 bits, 65536 would become port 0 and -1 port 65535, so the range has to be checked
  // before any narrowing.
  EXPECT_FALSE(CSocketDataTransport::SetIPAddressStructure("localhost", 65536, address));
  EXPECT_FALSE(CSocketDataTransport::SetIPAddressStructure("localhost", -1, address));
  EXPECT_TRUE(CSocketDataTransport::IsDigitsAndDots(""));
  EXPECT_FALSE(CSocketDataTransport::IsDigitsAndDots("1.2.3.4a"));
}

// A transport over one end of a socket pair; the test holds the other.
class SocketPairTest : public ::testing::Test {
protected:
  // The transport owns ends[0] and the test owns ends[1]. A Unix pair has no IPv4 peer, so the
  // address handed over is made up.
  void SetUp() override {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    peer_ = ends[1];
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    transport_ = std::make_unique<CSocketDataTransport>(ends[0], address);
    transport_->SetTimeouts(CScopedNetworkTimeouts::Short());
  }
  // A test that closes the peer itself sets peer_ to -1; a second close here could hit a
  // descriptor number already in use again.
  void TearDown() override {
    transport_.reset();
    if (peer_ >= 0) {
      close(peer_);
    }
  }
  // A failed ASSERT leaves only this helper, not the calling test. Nobody reads during the send,
  // so the bytes must fit in the socket's buffer.
  void PeerSends(const std::string& bytes) const {
    ASSERT_EQ(send(peer_, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  }

  int peer_ = -1;
  std::unique_ptr<CSocketDataTransport> transport_;
};

TEST_F(SocketPairTest, AdoptedSocketKnowsItsPeer) {
  EXPECT_TRUE(transport_->IsInitialized());
  EXPECT_EQ(transport_->GetRemoteAddress(), "127.0.0.1");
  EXPECT_FALSE(transport_->GetRemoteHost().empty());
  EXPECT_EQ(transport_->GetWriterType(), BWriter::communication);
  EXPECT_STREQ(transport_->GetWriterID(), L"SDT");
}

// Bytes queued before the close still arrive, so 500 of 1000 are returned. The clear time-out flag
// tells this end from a stall.
TEST_F(SocketPairTest, APeerThatClosesHalfWayGivesTheHalf) {
  PeerSends(std::string(500, 'h'));
  close(peer_);
  peer_ = -1;
  std::string buffer(1000, '\0');
  EXPECT_EQ(transport_->ReadBytes(buffer.data(), 1000), 500);
  EXPECT_FALSE(transport_->HasTimedOut());
}

// The peer stays open but silent: 3 of the 10 bytes come back, and the flag cleared by
// StartExchange is set by the wait that ran out.
TEST_F(SocketPairTest, APeerThatStallsCostsOneIdleLimit) {
  PeerSends("abc");
  char buffer[10];
  transport_->StartExchange();
  EXPECT_EQ(transport_->ReadBytes(buffer, 10), 3);
  EXPECT_TRUE(transport_->HasTimedOut());
}

TEST_F(SocketPairTest, TheByteAfterALineEndCanBeGivenBack) {
  PeerSends("xy");
  char c = 0;
  ASSERT_EQ(transport_->ReadBytes(&c, 1), 1);
  ASSERT_EQ(transport_->ReadBytes(&c, 1), 1);
  EXPECT_EQ(c, 'y');
  EXPECT_TRUE(transport_->UnreadByte());
  EXPECT_FALSE(transport_->UnreadByte());  // One byte only.
  ASSERT_EQ(transport_->ReadBytes(&c, 1), 1);
  EXPECT_EQ(c, 'y');
}

// The block of 3145745 bytes is meant to outgrow the socket buffers, so the thread must drain the
// peer's end while WriteBytes is still sending. It echoes only after its receive loop ends, when
// the main thread turns to reading.
TEST_F(SocketPairTest, LargeBlocksPassWholeInBothDirections) {
  std::string block(3 * 1024 * 1024 + 17, '\0');
  for (size_t i = 0; i < block.size(); ++i) {
    // The pattern runs 7, 38, 69 and repeats only after 256 bytes, so a lost or doubled byte
    // shifts what follows and shows in the comparison.
    block[i] = static_cast<char>(i * 31 + 7);
  }
  std::string received;
  std::thread reader([&] {
    std::string chunk(100000, '\0');
    while (received.size() < block.size()) {
      const ssize_t n = recv(peer_, chunk.data(), chunk.size(), 0);
      if (n <= 0) {
        break;
      }
      received.append(chunk.data(), static_cast<size_t>(n));
    }
    send(peer_, received.data(), received.size(), 0);
  });
  EXPECT_EQ(transport_->WriteBytes(block.data(), static_cast<int>(block.size())), static_cast<int>(block.size()));
  std::string back(block.size(), '\0');
  EXPECT_EQ(transport_->ReadBytes(back.data(), static_cast<int>(back.size())), static_cast<int>(back.size()));
  reader.join();
  // Compared as a bool so that a failure does not print megabytes of data.
  EXPECT_TRUE(back == block);
}

TEST_F(SocketPairTest, WritingToAClosedPeerFailsWithoutASignal) {
  close(peer_);
  peer_ = -1;
  // SIGPIPE would end the test process here.
  EXPECT_EQ(transport_->WriteBytes("Goodbye.\r\n", 10), -1);
}

TEST(SocketClient, ReconnectAfterAFailedFirstConnectionAndThePauseAfterIt) {
  CScopedNetworkTimeouts timeouts(CScopedNetworkTimeouts::Short());
  // A port that was just free: nobody listens on it now.
  int port = 0;
  {
    CLoopbackFileServer probe(testing::TempDir());
    ASSERT_TRUE(probe.Start());
    port = probe.GetPort();
  }
  CSocketClient client("127.0.0.1", port);
  EXPECT_FALSE(client.IsInitialized());
  EXPECT_EQ(client.GetDescriptor(), -1) << "a failed connection keeps its socket";

  CLoopbackFileServer server(testing::TempDir());
  ASSERT_TRUE(server.Start(port));
  // This passes only when the limits from Short() leave no reconnection pause in force.
  EXPECT_TRUE(client.Reconnect());
  EXPECT_TRUE(client.IsInitialized());

  server.Stop();
  SNetworkTimeouts withPause = CScopedNetworkTimeouts::Short();
  // A minute outlasts the test, so the refusal below comes from the pause, although a server
  // listens on the port again by then.
  withPause.reconnectBackoffMs = 60000;
  CScopedNetworkTimeouts pause(withPause);
  CSocketClient paused("127.0.0.1", port);
  EXPECT_FALSE(paused.IsInitialized());
  CLoopbackFileServer again(testing::TempDir());
  ASSERT_TRUE(again.Start(port));
  EXPECT_FALSE(paused.Reconnect());
  EXPECT_EQ(again.GetConnectionCount(), 0) << "a connection was tried during the pause";
}

}  // namespace

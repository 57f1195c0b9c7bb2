/*
 * Exercises ports from both sides: typed messages within the process, and byte requests over the
 * socket. A port answers only while its loop runs, so tests that need an answer send from a second
 * thread and turn the loop on the test's own thread until an atomic flag is set. The thread is
 * joined before its plain results are read. Socket names include the process id, so runs side by
 * side do not collide.
 */
#include "platform/msgport/message_port.h"

#include "platform/runloop/clock.h"
#include "platform/runloop/run_loop.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace platform::msgport {
namespace {

std::string TestName(const char* what) { return "org.talvero.test." + std::string(what) + "." + std::to_string(getpid()); }

// The handler records each id and answers only 1008, with the int payload plus one; other
// processes may ask only for 1010. The port keeps the seen pointer, so the vector must outlive it.
std::unique_ptr<CLocalPort> MakePort(const std::string& name, std::vector<int32_t>* seen, bool* taken) {
  return CLocalPort::Create(
      name,
      [seen](int32_t id, std::any& payload) -> std::optional<std::any> {
        seen->push_back(id);
        if (id == 1008) return std::any(std::any_cast<int>(payload) + 1);
        return std::nullopt;
      },
      {1010}, [](int32_t) -> std::optional<std::string> { return std::string("owner-app"); }, taken);
}

TEST(MessagePort, DeliversMessagesOnThePortsLoopInOrderAndReturnsReplies) {
  bool taken = false;
  std::vector<int32_t> seen;
  auto port = MakePort(TestName("order"), &seen, &taken);
  ASSERT_TRUE(port);
  std::shared_ptr<CRemotePort> remote = CRemotePort::Find(port->Name());
  ASSERT_TRUE(remote);
  std::atomic<bool> done{false};
  ESend result = ESend::kNoPort;
  std::any reply;
  std::thread sender([&] {
    // With no reply asked for, Send returns once the message is queued, so three messages can be
    // waiting together and their order is put to the test.
    remote->Send(1006, std::any(0), 5000, 0, nullptr);
    remote->Send(1007, std::any(0), 5000, 0, nullptr);
    result = remote->Send(1008, std::any(41), 5000, 5000, &reply);
    done = true;
    CRunLoop::Current();  // the sender's own loop is not involved
  });
  while (!done) CRunLoop::Current().RunOnce(10);
  sender.join();
  EXPECT_EQ(seen, (std::vector<int32_t>{1006, 1007, 1008}));
  ASSERT_EQ(result, ESend::kOk);
  // The payload 41 went in and the handler added one.
  EXPECT_EQ(std::any_cast<int>(reply), 42);
}

TEST(MessagePort, ANameHasOneOwnerUntilItsPortGoes) {
  const std::string name = TestName("owner");
  bool taken = false;
  std::vector<int32_t> seen;
  auto first = MakePort(name, &seen, &taken);
  ASSERT_TRUE(first);
  // The failure comes from the socket's bind, not from the registry, and must leave the first
  // port's name in place.
  EXPECT_FALSE(MakePort(name, &seen, &taken));
  EXPECT_TRUE(taken);
  first.reset();
  EXPECT_FALSE(CRemotePort::Find(name));
  EXPECT_TRUE(MakePort(name, &seen, &taken));
}

TEST(MessagePort, AMessageThatCannotBePostedIsDestroyedWithItsPayload) {
  bool taken = false;
  std::vector<int32_t> seen;
  auto port = MakePort(TestName("drop"), &seen, &taken);
  std::shared_ptr<CRemotePort> remote = CRemotePort::Find(port->Name());
  port.reset();
  auto payload = std::make_shared<int>(7);
  std::weak_ptr<int> watch = payload;
  // The payload's only owner moves into the call, so the weak pointer expires as soon as Send has
  // destroyed the message it could not post.
  EXPECT_EQ(remote->Send(1005, std::any(std::move(payload)), 5000, 0, nullptr), ESend::kNoPort);
  EXPECT_TRUE(watch.expired());
}

TEST(MessagePort, AWaitForAReplyEndsByTheProcessClock) {
  // With a manual clock the 1000 ms limit passes without waiting in real time. The main thread
  // keeps stepping until the sender is done, because the sender may begin its wait only after some
  // steps have gone by.
  CManualClock clock;
  SetClock(&clock);
  bool taken = false;
  std::vector<int32_t> seen;
  auto port = MakePort(TestName("late"), &seen, &taken);
  std::shared_ptr<CRemotePort> remote = CRemotePort::Find(port->Name());
  std::atomic<bool> done{false};
  ESend result = ESend::kOk;
  std::thread sender([&] {
    std::any reply;
    result = remote->Send(1008, std::any(1), 5000, 1000, &reply);  // nobody runs the port's loop
    done = true;
  });
  while (!done) clock.Advance(std::chrono::milliseconds(100));
  sender.join();
  EXPECT_EQ(result, ESend::kReplyTimeout);
  // Restored only after the join, as the sender reads the clock until it returns and the clock is
  // a local of this test.
  SetClock(nullptr);
}

// Connects to the port's name as another process would, sending raw bytes.
std::string RawRequest(const std::string& name, const std::string& bytes) {
  // Builds the address and bytes by hand, without the port's own helpers, so a mistake made alike
  // in encoder and decoder would still show. The reading lasts until the owner closes, so the
  // port's loop must be running on another thread.
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), length), 0);
  EXPECT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  std::string got;
  char buffer[256];
  ssize_t n;
  while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) got.append(buffer, static_cast<size_t>(n));
  close(fd);
  return got;
}

TEST(MessagePort, OtherProcessesGetOnlyTheAdmittedRequestWithABoundedReply) {
  bool taken = false;
  std::vector<int32_t> seen;
  auto port = MakePort(TestName("remote"), &seen, &taken);
  const std::string name = port->Name();
  std::atomic<bool> done{false};
  std::string owner, refused, missing;
  bool found = false, foundMissing = true;
  std::string raw1005, raw1010;
  std::thread other([&] {
    found = RequestFromOwner(name, 1010, 10000, &owner);
    RequestFromOwner(name, 1005, 10000, &refused);
    // These bytes are 0x3ED, or 1005, which is not admitted; the next request's are 0x3F2, or
    // 1010, which is.
    raw1005 = RawRequest(name, std::string("\xED\x03\x00\x00", 4));
    raw1010 = RawRequest(name, std::string("\xF2\x03\x00\x00", 4));
    foundMissing = RequestFromOwner(TestName("nobody"), 1010, 10000, &missing);
    done = true;
  });
  while (!done) CRunLoop::Current().RunOnce(10);
  other.join();
  EXPECT_TRUE(found);
  EXPECT_EQ(owner, "owner-app");
  EXPECT_EQ(refused, "");
  EXPECT_EQ(raw1005, "");
  // The bytes of message_port_format.md: the length, little-endian, then the reply.
  EXPECT_EQ(raw1010, std::string("\x09\x00\x00\x00" "owner-app", 13));
  EXPECT_TRUE(seen.empty());  // nothing from outside reaches the handler
  EXPECT_FALSE(foundMissing);
}

}  // namespace
}  // namespace platform::msgport

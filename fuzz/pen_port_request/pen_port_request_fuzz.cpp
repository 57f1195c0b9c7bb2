// The API port's request reader, as another process reaches it: the input is
// sent over a connection to the port's machine-wide name, the writing side
// is closed, and the port's loop turns until the port has closed the
// connection. Only the owner-name request may be answered, with a bounded
// reply.
#include "platform/msgport/message_port.h"
#include "platform/runloop/run_loop.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const std::string& Name() {
  static const std::string name = "org.talvero.fuzz.port." + std::to_string(getpid());
  return name;
}

platform::msgport::CLocalPort* Port() {
  static std::unique_ptr<platform::msgport::CLocalPort> port = [] {
    bool taken = false;
    return platform::msgport::CLocalPort::Create(
        Name(), [](int32_t, std::any&) -> std::optional<std::any> { std::abort(); }, {1010},
        [](int32_t id) -> std::optional<std::string> {
          if (id != 1010) std::abort();
          return std::string("owner");
        },
        &taken);
  }();
  return port.get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!Port()) return 0;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, Name().data(), Name().size());
  const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + Name().size());
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    close(fd);
    return 0;
  }
  if (size > 0) (void)!send(fd, data, size < 4096 ? size : 4096, MSG_NOSIGNAL);
  shutdown(fd, SHUT_WR);
  std::string reply;
  for (int turn = 0; turn < 1000; ++turn) {
    platform::CRunLoop::Current().RunOnce(1);
    char buffer[256];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n == 0) break;
    if (n > 0) reply.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  if (reply.size() > 4 + platform::msgport::kRemoteReplyLimit) std::abort();
  return 0;
}

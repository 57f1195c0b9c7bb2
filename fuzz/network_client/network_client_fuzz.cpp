// Plays the file server: the input is everything the server says, written
// into a loopback connection at once and then closed, while the client runs
// a fixed set of operations against it with time limits of milliseconds.
// Whatever the server says, the client must not read or write outside its
// buffers, and must not write past the count it asked for.
#include "engine/services/network/network_file_client.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr unsigned char kGuard = 0x5A;

int Listen(int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

void CheckGuard(const unsigned char* buffer, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    if (buffer[i] != kGuard) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 32 * 1024) return 0;
  SNetworkTimeouts timeouts;
  timeouts.connectMs = 200;
  timeouts.idleMs = 20;
  timeouts.exchangeMs = 40;
  timeouts.perBlockMs = 5;
  timeouts.reconnectBackoffMs = 0;
  SetNetworkTimeouts(timeouts);

  int port = 0;
  const int listener = Listen(port);
  if (listener < 0) return 0;
  // The server's side: accept, say everything at once, stop sending, then
  // take in whatever the client sends until it hangs up.
  std::thread server([listener, data, size] {
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
    if (fd < 0) return;
    size_t sent = 0;
    while (sent < size) {
      const ssize_t n = send(fd, data + sent, size - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    shutdown(fd, SHUT_WR);
    char sink[4096];
    while (recv(fd, sink, sizeof sink, 0) > 0) {
    }
    close(fd);
  });

  {
    auto* client = new CNetworkFileClient("127.0.0.1", port);
    client->AddRef();
    client->OpenFileForReading(L"glossary.tvd");
    client->GetSize();
    long long fileSize = 0;
    client->GetFileSize(L"other.tvd", fileSize);
    client->SetPosition(10);
    unsigned char buffer[64 + 16];
    memset(buffer, kGuard, sizeof buffer);
    const int got = client->Read(buffer, 64);
    if (got > 64) __builtin_trap();
    CheckGuard(buffer, 64, sizeof buffer);
    client->Read(buffer, 0);
    CheckGuard(buffer, 64, sizeof buffer);
    TVO::BaseString<char> statistics;
    client->AddFileServerStatistics(statistics);
    if (statistics.size() > 64 * 1024) __builtin_trap();
    client->DescribeFile(L"English-French");
    client->Close();
    client->GetPosition();
    client->Release();
  }
  server.join();
  return 0;
}

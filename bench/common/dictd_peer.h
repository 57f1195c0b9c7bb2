#pragma once

// The loopback sockets and the dictd child that the benchmarks measure
// against: one database from the packaged FreeDict files, served on a free
// loopback port from a private folder that goes with the object.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace benchpeer {

// A listening socket on a free loopback port (its number in port); -1 on failure.
inline int ListenLoopback(int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

// A connection to the loopback port with Nagle's delay off; -1 on failure.
inline int ConnectLoopback(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

inline bool SendAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
    if (n <= 0) {
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

inline bool SendAll(int fd, const std::string& text) { return SendAll(fd, text.data(), text.size()); }

// A connection to dictd on the loopback port with its banner (220) read;
// -1 on failure.
inline int ConnectDictd(int port) {
  const int fd = ConnectLoopback(port);
  if (fd < 0) {
    return -1;
  }
  std::string pending;
  char chunk[4096];
  while (pending.find('\n') == std::string::npos) {
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) {
      close(fd);
      return -1;
    }
    pending.append(chunk, static_cast<size_t>(n));
  }
  return fd;
}

// The value below which the fraction p of the values lies; 0 for none.
inline double Percentile(std::vector<double> values, double p) {
  if (values.empty()) {
    return 0;
  }
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())))];
}

// The reply ends with a status line: 250 after the definitions, or a 5xx
// (552: no match); matched tells
// which. Re-arms TCP_QUICKACK before each read; false when the connection ends.
inline bool ReadDefineReply(int fd, std::string& pending, bool& matched) {
  char chunk[16384];
  for (;;) {
    size_t start = 0;
    for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
      if (pending.compare(start, 4, "250 ") == 0 || pending.compare(start, 1, "5") == 0) {
        matched = pending.compare(start, 4, "250 ") == 0;
        pending.erase(0, end + 1);
        return true;
      }
    }
    pending.erase(0, start);
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) {
      return false;
    }
    pending.append(chunk, static_cast<size_t>(n));
  }
}

// The commands sent one after the other over one connection to dictd on
// the loopback port: the rate, each command's microseconds up to the end of
// its reply, and how many matched. Stops at the first failed exchange.
struct SDictdRun {
  double perSecond = 0;
  std::vector<double> micros;
  size_t answered = 0;
};

inline SDictdRun RunDictdCommands(int port, const std::vector<std::string>& commands) {
  using Clock = std::chrono::steady_clock;
  SDictdRun run;
  const int fd = ConnectDictd(port);
  if (fd < 0) {
    return run;
  }
  std::string pending;
  const auto start = Clock::now();
  for (const std::string& command : commands) {
    const auto begin = Clock::now();
    bool matched = false;
    if (!SendAll(fd, command) || !ReadDefineReply(fd, pending, matched)) break;
    run.answered += matched ? 1 : 0;
    run.micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
  }
  run.perSecond = static_cast<double>(run.micros.size()) / std::chrono::duration<double>(Clock::now() - start).count();
  close(fd);
  return run;
}

// One database of a dictd peer: its name and its data and index files.
struct SDictdDatabase {
  std::string name;
  std::string data;
  std::string index;
};

// The packaged FreeDict dictionaries of the pairs ("eng-deu"), each as the
// database "fd-PAIR".
inline std::vector<SDictdDatabase> FreeDictDatabases(const std::vector<std::string>& pairs) {
  std::vector<SDictdDatabase> databases;
  for (const std::string& pair : pairs) {
    const std::string base = "/usr/share/dictd/freedict-" + pair;
    databases.push_back({"fd-" + pair, base + ".dict.dz", base + ".index"});
  }
  return databases;
}

// dictd serving databases (data and index files) as a child process.
// Ready() is false when dictd or the files are missing or it did not start.
class CDictdPeer {
public:
  CDictdPeer(const std::string& database, const std::string& data, const std::string& index)
      : CDictdPeer(std::vector<SDictdDatabase>{{database, data, index}}) {}
  // extraArguments go to dictd after the others (such as "-L", FILE, "-l",
  // "all" to log every command to a file).
  explicit CDictdPeer(const std::vector<SDictdDatabase>& databases,
                      const std::vector<std::string>& extraArguments = {}) {
    for (const SDictdDatabase& d : databases) {
      if (access(d.data.c_str(), R_OK) != 0 || access(d.index.c_str(), R_OK) != 0) {
        return;
      }
    }
    if (databases.empty() || access("/usr/sbin/dictd", X_OK) != 0) {
      return;
    }
    std::string folder = (std::filesystem::temp_directory_path() / "dictdpeerXXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
      return;
    }
    chmod(folder.c_str(), 0755);  // dictd drops its privileges.
    m_folder = folder;
    const std::string config = folder + "/dictd.conf";
    FILE* file = fopen(config.c_str(), "w");
    if (file == nullptr) {
      return;
    }
    fprintf(file,
            "global { limit_queries 100000000 pid_file %s/dictd.pid }\naccess { allow 127.0.0.1 }\n",
            folder.c_str());
    for (const SDictdDatabase& d : databases) {
      fprintf(file, "database %s { data \"%s\" index \"%s\" }\n", d.name.c_str(), d.data.c_str(), d.index.c_str());
    }
    fclose(file);
    int probe = 0;
    const int fd = ListenLoopback(probe);
    close(fd);
    m_port = probe;
    const std::string port = std::to_string(m_port);
    std::vector<const char*> argv = {"dictd", "-c", config.c_str(), "-p", port.c_str(), "--listen-to", "127.0.0.1",
                                     "-d", "nodetach", "--pp", "cat"};
    for (const std::string& argument : extraArguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&m_pid, "/usr/sbin/dictd", &actions, nullptr, const_cast<char**>(argv.data()), environ) != 0) {
      m_pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; i < 100 && m_pid > 0; ++i) {
      const int test = ConnectLoopback(m_port);
      if (test >= 0) {
        close(test);
        m_ready = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  CDictdPeer(const CDictdPeer&) = delete;
  CDictdPeer& operator=(const CDictdPeer&) = delete;
  ~CDictdPeer() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
    if (!m_folder.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(m_folder, ignored);
    }
  }
  bool Ready() const { return m_ready; }
  int Port() const { return m_port; }

private:
  std::string m_folder;
  pid_t m_pid = -1;
  int m_port = 0;
  bool m_ready = false;
};

}  // namespace benchpeer

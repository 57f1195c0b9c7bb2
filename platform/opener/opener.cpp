/*
 * Opens addresses and documents by starting an opener program with the target as its single
 * argument. Each request is checked first, then Start spawns the program without a shell and
 * leaves a detached thread to wait for its end. Success therefore means only that the program
 * started; how it ended is found through WaitAll and Statuses. The count of running children and
 * their statuses sit in a shared record under one lock.
 */
#include "platform/opener/opener.h"

#include "platform/opener/web_address.h"

#include <fcntl.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace platform::opener {
namespace {

bool HasSchemeNoCase(const std::string& address, const char* scheme) {
  // The address must be longer than the scheme, so a bare "mailto:" is refused while "MAILTO:a"
  // passes.
  const size_t n = std::strlen(scheme);
  return address.size() > n && strncasecmp(address.c_str(), scheme, n) == 0;
}

}  // namespace

bool CheckOpenableAddress(const std::string& address, std::string& error) {
  // A NUL would end the argument early, and the program would get a shorter address than the one
  // checked.
  if (address.find('\0') == std::string::npos &&
      (IsHttpAddress(address) || HasSchemeNoCase(address, "mailto:"))) {
    return true;
  }
  error = "Cannot open \"" + address + "\": only http, https and mailto addresses are opened";
  return false;
}

bool CheckDocumentPath(const std::string& path, std::string& error) {
  // The leading slash also keeps the opener from taking the path for an option, as it would one
  // beginning with a dash.
  if (!path.empty() && path[0] == '/' && path.find('\0') == std::string::npos) return true;
  error = "Cannot open \"" + path + "\": not an absolute path";
  return false;
}

// Held jointly by the launcher and its waiting threads, so a child may outlive the launcher and
// still have its end recorded.
struct CSpawnLauncher::SChildren {
  std::mutex lock;
  std::condition_variable changed;
  int running = 0;
  std::vector<int> statuses;
};

CSpawnLauncher::CSpawnLauncher(std::string opener)
    : m_opener(std::move(opener)), m_children(std::make_shared<SChildren>()) {}

bool CSpawnLauncher::OpenAddress(const std::string& address, std::string& error) {
  return CheckOpenableAddress(address, error) && Start({m_opener, address}, error);
}

bool CSpawnLauncher::OpenDocument(const std::string& path, std::string& error) {
  return CheckDocumentPath(path, error) && Start({m_opener, path}, error);
}

bool CSpawnLauncher::Start(const std::vector<std::string>& argv, std::string& error) {
  if (argv.empty() || argv[0].empty()) {
    error = "Cannot start a program without a name";
    return false;
  }
  std::vector<char*> args;
  for (const std::string& arg : argv) {
    if (arg.find('\0') != std::string::npos) {
      error = "Cannot start " + argv[0] + ": an argument holds a NUL character";
      return false;
    }
    // The pointers lead into argv's own strings, which stay unchanged until the spawn below has
    // returned.
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int status = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, so the message is made from status and not from
  // errno.
  if (status != 0) {
    error = "Cannot start " + argv[0] + ": " + std::strerror(status);
    return false;
  }
  {
    // Counted before the thread exists, so WaitAll cannot miss a child just started and the count
    // cannot drop below zero.
    std::lock_guard<std::mutex> hold(m_children->lock);
    ++m_children->running;
  }
  std::thread([children = m_children, pid] {
    int result = 0;
    // Waiting also reaps the child, which would otherwise stay a zombie; a wait broken by a signal
    // is taken up again.
    while (waitpid(pid, &result, 0) < 0 && errno == EINTR) {
    }
    std::lock_guard<std::mutex> hold(children->lock);
    // This is the raw wait status, to be read with WIFEXITED and WEXITSTATUS, and it is stored in
    // the order children end, not the order they started.
    children->statuses.push_back(result);
    --children->running;
    children->changed.notify_all();
  }).detach();
  return true;
}

bool CSpawnLauncher::WaitAll(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> hold(m_children->lock);
  // Returns true at once when nothing is running, and false when a child is still running at the
  // time-out; that child is left alone.
  return m_children->changed.wait_for(hold, timeout, [this] { return m_children->running == 0; });
}

std::vector<int> CSpawnLauncher::Statuses() {
  std::lock_guard<std::mutex> hold(m_children->lock);
  return m_children->statuses;
}

}  // namespace platform::opener

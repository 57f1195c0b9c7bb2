#pragma once

// Opening addresses with the user's default application, and starting
// programs, always by argument vector: no shell ever reads what is passed,
// so spaces, quotes, ";" or "$(...)" in an address stay one argument. The
// child's standard streams are /dev/null and it is reaped when it ends.
// Tests hand the callers a CRecordingLauncher (testing/) instead.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace platform::opener {

class ILauncher {
public:
  virtual ~ILauncher() = default;
  // Opens an http, https or mailto address with the default application;
  // any other address is refused. False with error when it could not be
  // started.
  virtual bool OpenAddress(const std::string& address, std::string& error) = 0;
  // Opens a local document (an absolute path) with its default application.
  virtual bool OpenDocument(const std::string& path, std::string& error) = 0;
  // Starts argv[0] (looked up on PATH when it holds no "/") with argv.
  virtual bool Start(const std::vector<std::string>& argv, std::string& error) = 0;
};

// True for the schemes OpenAddress opens (http, https, mailto), else
// false with the reason in error.
bool CheckOpenableAddress(const std::string& address, std::string& error);
// True for an absolute path, else false with the reason in error.
bool CheckDocumentPath(const std::string& path, std::string& error);

// Starts children with posix_spawnp. Each child is reaped by a thread of
// its own that waits for it, so a browser that stays in the foreground of
// its opener never holds up the caller (nor the caller's exit).
class CSpawnLauncher final : public ILauncher {
public:
  // opener: the program given an address or document ("xdg-open").
  explicit CSpawnLauncher(std::string opener = "xdg-open");
  bool OpenAddress(const std::string& address, std::string& error) override;
  bool OpenDocument(const std::string& path, std::string& error) override;
  bool Start(const std::vector<std::string>& argv, std::string& error) override;
  // Waits at most timeout until every child started has ended and been
  // reaped; true when none is left.
  bool WaitAll(std::chrono::milliseconds timeout);
  // Exit statuses (as waitpid gives them) of the children reaped, in order.
  std::vector<int> Statuses();

private:
  struct SChildren;
  std::string m_opener;
  // Shared with the reaping threads, which may outlive the launcher.
  std::shared_ptr<SChildren> m_children;
};

}  // namespace platform::opener

#pragma once
// Background glossary installation: the files of a run are installed one
// after another, each on a thread of its own while the engine compiles it,
// so that the window stays responsive. The engine asks this controller for
// consent and reports progress from that thread; questions go to the user
// through alerts on the main thread (the installing thread waits for the
// answer), the progress panel is updated on the main thread, and each
// installed glossary is recorded there. A file the engine fails on is
// reported with its code and the run goes on with the next one.

#include "app/gui/app_strings.h"
#include "engine/glossary/search/glossary_files.h"
#include "platform/runloop/run_loop.h"
#include "platform/ui/alerts.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace talvero {

// An engine result code as the user and the log see it ("0xC0BB0016").
std::string ResultCodeText(int code);

// What the panel shows (the glossary's title and header are the file's
// data: plain text).
struct SInstallInfo {
  int64_t fileCount = 0;
  int64_t fileNum = 0;  // from 1; 0 before the first file
  std::string fileName, uri, header;
  int64_t progressRange = 0;
  int64_t progressValue = 0;
  bool abort = false;
  bool running = false;
};

class IInstallPanel {
public:
  virtual ~IInstallPanel() = default;
  // Shows the panel in front with info.
  virtual void Show(const SInstallInfo& info) = 0;
  virtual void Update(const SInstallInfo& info) = 0;
  virtual void Hide() = 0;
};

struct SInstallSetup {
  // The main thread's loop.
  platform::CRunLoop* mainLoop = nullptr;
  platform::ui::IAlerts* alerts = nullptr;
  IInstallPanel* panel = nullptr;
  const CAppStrings* strings = nullptr;
  // Installs one file through the engine, on the calling thread: true
  // when the engine answered 0; else its result code in *result.
  std::function<bool(const std::string& path, int* result)> install;
  // Records an installed glossary (main thread).
  std::function<void(const std::string& uri, const std::string& header)> record;
};

class CInstallQueue final : public IBGlossaryInstallationController {
public:
  // The engine's code that ends the current installation.
  static constexpr int kStopInstallation = static_cast<int>(0xC0BB0016u);

  CInstallQueue() = default;
  // Stops a run and waits for its thread.
  ~CInstallQueue() override;
  CInstallQueue(const CInstallQueue&) = delete;
  CInstallQueue& operator=(const CInstallQueue&) = delete;
  // Before the first run (the engine is given the controller before the
  // functions it needs exist).
  void SetUp(SInstallSetup setup);

  // Main thread. Queues the paths (joining the run going on, if any) and
  // shows the panel.
  void InstallGlossaries(const std::vector<std::string>& paths);
  // Main thread. Ends the run and hides the panel; the file in the engine
  // is abandoned at its next progress report.
  void Stop();
  SInstallInfo Info() const;
  bool Running() const;

  int InitProgressBar(int total) override;
  int AcceptGlossaryBeforeInstallation(IBGlossaryInformationProvider* provider, GlossaryVersionRelation relation,
                                       int installations, bool& reinstall) override;
  int NotifyProgress(int progress) override;
  int TerminateInstallation(int result) override;

private:
  void InstallNext();
  void InstallInBackground(std::string path, uint64_t run);
  void FileDone(uint64_t run, const std::string& path, bool ok, int result);
  // Runs task on the main thread while this object lives.
  void OnMain(std::function<void()> task);
  // Main thread: the alert for a relation; done(abort).
  void AskAbout(GlossaryVersionRelation relation, std::function<void(bool abort)> done);
  void UpdatePanel();

  SInstallSetup m_setup;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

  mutable std::mutex m_lock;
  SInstallInfo m_info;
  std::vector<std::string> m_files;
  int m_terminateResult = 0;
  bool m_refused = false;  // the current file skipped by the user or a refusal
  // The run's number; a stop or the end of a run moves it on, which is
  // what the installing thread reads as the stop signal.
  std::atomic<uint64_t> m_run{0};
  std::atomic<bool> m_stopped{true};
  std::condition_variable m_answered;
  std::optional<bool> m_answer;
  bool m_closing = false;
  std::thread m_worker;
};

}  // namespace talvero

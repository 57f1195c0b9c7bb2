/*
 * Installs queued glossary files one at a time, each on a worker thread, while the main thread
 * keeps the state moving. InstallGlossaries starts a run or extends it, InstallNext launches a
 * worker, and the worker posts FileDone, which records or reports the file and calls InstallNext
 * again until the list is used up and Stop ends the run. The engine's callbacks come in on the
 * worker and reach the panel and the alerts through OnMain. m_lock guards the shared state and is
 * not recursive, so it is released before Info, Running or UpdatePanel is called.
 */
#include "app/gui/install_queue.h"

#include "app/core/app_log.h"
#include "app/core/utilities.h"

#include <cstdio>
#include <utility>

namespace talvero {
std::string ResultCodeText(int code) {
  char text[16];
  // The cast prints negative codes as their bit pattern, and the padding gives eight digits: 11
  // becomes "0x0000000B".
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
  return text;
}

CInstallQueue::~CInstallQueue() {
  {
    // The flag is set under the lock so that a worker about to wait for an answer cannot miss it;
    // the join below would then never return.
    std::lock_guard<std::mutex> hold(m_lock);
    m_closing = true;
  }
  m_stopped = true;
  ++m_run;
  m_answered.notify_all();
  *m_alive = false;
  if (m_worker.joinable()) m_worker.join();
}

void CInstallQueue::SetUp(SInstallSetup setup) { m_setup = std::move(setup); }

void CInstallQueue::OnMain(std::function<void()> task) {
  // The task holds its own share of the flag, so it can be tested after the queue is gone. The
  // flag is a plain bool, so the queue must be destroyed on the main thread, where the tasks run.
  std::shared_ptr<bool> alive = m_alive;
  m_setup.mainLoop->Post([alive, task = std::move(task)]() {
    if (*alive) task();
  });
}

void CInstallQueue::InstallGlossaries(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  bool start = false;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_files.insert(m_files.end(), paths.begin(), paths.end());
    if (m_info.running) {
      m_info.fileCount += static_cast<int64_t>(paths.size());
    } else {
      m_info = SInstallInfo();
      m_info.fileCount = static_cast<int64_t>(paths.size());
      m_info.running = true;
      start = true;
    }
  }
  // Done outside the block above because InstallNext takes m_lock itself.
  if (start) {
    m_stopped = false;
    ++m_run;
    InstallNext();
  }
  if (Running() && m_setup.panel != nullptr) m_setup.panel->Show(Info());
}

void CInstallQueue::InstallNext() {
  std::string path;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    // fileNum counts from 1, so the number of the file just handled is also the index of the next.
    // With 3 files, 0 picks m_files[0] and becomes 1; at 3 nothing is left, path stays empty and
    // the run ends.
    const size_t next = static_cast<size_t>(m_info.fileNum);
    if (next < m_files.size()) {
      path = m_files[next];
      m_info.fileNum = static_cast<int64_t>(next) + 1;
      m_info.abort = false;
      m_info.fileName.clear();
      m_info.uri.clear();
      m_info.header.clear();
      m_info.progressRange = 0;
      m_info.progressValue = 0;
      m_refused = false;
      m_terminateResult = 0;
      m_answer.reset();
    }
  }
  if (path.empty()) {
    Stop();
    return;
  }
  UpdatePanel();
  // The thread of the file before has posted its end already; it is done
  // or about to be.
  if (m_worker.joinable()) m_worker.join();
  m_worker = std::thread(&CInstallQueue::InstallInBackground, this, path, m_run.load());
}

void CInstallQueue::InstallInBackground(std::string path, uint64_t run) {
  int result = 0;
  const bool ok = m_setup.install(path, &result);
  OnMain([this, run, path, ok, result]() { FileDone(run, path, ok, result); });
}

void CInstallQueue::FileDone(uint64_t run, const std::string& path, bool ok, int result) {
  // A stopped run's thread is joined by the next run or at the end.
  if (run != m_run.load() || m_stopped) return;
  if (m_worker.joinable()) m_worker.join();
  bool refused = false;
  int terminated = 0;
  std::string uri, header;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    refused = m_refused;
    terminated = m_terminateResult;
    uri = m_info.uri;
    header = m_info.header;
  }
  // A refused file is neither recorded nor reported, since the user has already answered or seen
  // an alert about it.
  if (ok && terminated == 0 && !refused) {
    if (m_setup.record) m_setup.record(uri, header);
  } else if (!refused) {
    // An engine failure: the engine has logged its cause; the user learns
    // which file failed and with what code, and the run goes on.
    const int code = terminated != 0 ? terminated : result;
    AppLog("Cannot install " + path + ": " + ResultCodeText(code));
    platform::ui::SAlert alert;
    alert.message = m_setup.strings->Format("dictionary failed", {path, ResultCodeText(code)});
    if (m_setup.alerts != nullptr) m_setup.alerts->Alert(alert, nullptr);
  }
  InstallNext();
}

void CInstallQueue::Stop() {
  // Set before the lock is taken: a worker that clears m_answer after the block below has filled
  // it then finds m_stopped true and does not wait.
  m_stopped = true;
  ++m_run;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_files.clear();
    m_info.running = false;
    // A question still open is answered "skip", so that the engine ends
    // the file at once.
    if (!m_answer) m_answer = true;
  }
  m_answered.notify_all();
  if (m_setup.panel != nullptr) m_setup.panel->Hide();
}

SInstallInfo CInstallQueue::Info() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_info;
}

bool CInstallQueue::Running() const { return Info().running; }

void CInstallQueue::UpdatePanel() {
  // Progress posted before a stop can arrive after it; the check keeps it away from the hidden
  // panel.
  if (m_setup.panel != nullptr && Running()) m_setup.panel->Update(Info());
}

int CInstallQueue::InitProgressBar(int total) {
  OnMain([this, total]() {
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_info.progressRange = total;
      m_info.progressValue = 0;
    }
    UpdatePanel();
  });
  return 0;
}

int CInstallQueue::NotifyProgress(int progress) {
  OnMain([this, progress]() {
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_info.progressValue = progress;
    }
    UpdatePanel();
  });
  // The return value is how a stop reaches the engine in the middle of a file.
  return m_stopped ? kStopInstallation : 0;
}

int CInstallQueue::AcceptGlossaryBeforeInstallation(IBGlossaryInformationProvider* provider,
                                                    GlossaryVersionRelation relation, int, bool& reinstall) {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    if (provider != nullptr) {
      m_info.header = StringWithWideCharacters(provider->GetXMLProperties().c_str());
      m_info.uri = provider->GetURI().c_str();
      m_info.fileName = StringWithWideCharacters(provider->GetTitle().c_str());
    }
    m_answer.reset();
  }
  OnMain([this]() { UpdatePanel(); });
  if (m_stopped) return kStopInstallation;
  // A glossary that is new or newer needs no consent. Other relations raise an alert, and this
  // thread waits for its answer.
  if (relation == kGlossaryNotInstalled || relation == kGlossaryNewer) return 0;
  OnMain([this, relation]() {
    AskAbout(relation, [this](bool abort) {
      {
        std::lock_guard<std::mutex> hold(m_lock);
        // The first answer stands, so a late click cannot overturn the skip set by Stop.
        if (!m_answer) m_answer = abort;
      }
      m_answered.notify_all();
    });
  });
  bool abort = true;
  {
    std::unique_lock<std::mutex> hold(m_lock);
    // The condition is tested before sleeping, so an answer that came first is seen, and a wakeup
    // without one goes back to waiting.
    m_answered.wait(hold, [this]() { return m_answer.has_value() || m_closing; });
    abort = m_closing || m_answer.value_or(true) || m_stopped;
    if (abort) {
      m_refused = true;
      m_info.abort = true;
    }
  }
  if (abort) return kStopInstallation;
  reinstall = true;
  return 0;
}

int CInstallQueue::TerminateInstallation(int result) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_terminateResult = result;
  return 0;
}

void CInstallQueue::AskAbout(GlossaryVersionRelation relation, std::function<void(bool abort)> done) {
  const CAppStrings& strings = *m_setup.strings;
  const std::string name = Info().fileName;
  platform::ui::SAlert alert;
  const bool question = relation == kGlossaryOlder || relation == kGlossarySameVersion;
  if (question) {
    alert.message = strings.Format(relation == kGlossaryOlder ? "dictionary exists newer" : "dictionary exists", {name});
    alert.detail = strings.Text("dictionary replace");
    alert.buttons = {strings.Text("dictionary replace no"), strings.Text("dictionary replace yes")};
  } else {
    alert.message = strings.Format(relation == kGlossaryOnline ? "dictionary not supported" : "dictionary damaged", {name});
  }
  // Button 0 is "no" and aborts, button 1 replaces. When the alert is just a notice, whichever
  // button closes it aborts the file.
  m_setup.alerts->Alert(alert, [question, done = std::move(done)](int32_t button) { done(!question || button == 0); });
}

}  // namespace talvero

/*
 * Runs the install queue against a fake engine that calls the controller back from the installing
 * thread. SQueueRig ties the queue to a real run loop, scripted alerts and a panel that logs what
 * it is shown; its files map sets how each path behaves. A test fills that map, queues paths, runs
 * the loop with RunToEnd and then compares the files the engine was given, those recorded and the
 * alerts asked. Steps that must happen in the middle of a file go through the during hook and
 * OnMainAndWait.
 */
#include "app/gui/install_queue.h"

#include "app/core/testing/map_resources.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <string>
#include <vector>

namespace talvero {
namespace {

// The glossary the fake engine reads from a file.
class CQueueProvider final : public IBGlossaryInformationProvider {
public:
  explicit CQueueProvider(const std::string& name) : m_name(name) {}
  TVO::BaseString<wchar_t> GetTitle() const override { return Wide("Title " + m_name); }
  TVO::BaseString<wchar_t> GetFilePath() const override { return Wide(m_name); }
  int32_t GetTargetVersionID() const override { return 1; }
  int32_t GetUpgradeFromVersionID() const override { return 0; }
  bool IsOnlineGlossary() const override { return false; }
  bool IsGlossaryUpdate() const override { return false; }
  TVO::BaseString<wchar_t> GetXMLProperties() const override { return Wide("<header>" + m_name + "</header>"); }
  TVO::BaseString<char> GetURI() const override { return TVO::BaseString<char>(("uri!" + m_name).c_str()); }
  bool IsTalveroGlossary() const override { return false; }
  bool IsAssistGlossary() const override { return false; }
  bool IsLookupFile() const override { return true; }
  int GetSourceLanguage() const override { return 0; }
  int GetTargetLanguage() const override { return 1; }

private:
  static TVO::BaseString<wchar_t> Wide(const std::string& text) {
    // Widens byte by byte, which is right for the ASCII names used here but would not decode
    // UTF-8.
    std::wstring wide(text.begin(), text.end());
    return TVO::BaseString<wchar_t>(wide.c_str());
  }
  std::string m_name;
};

// How the fake engine treats a file.
struct SFakeFile {
  GlossaryVersionRelation relation = kGlossaryNotInstalled;
  int failure = 0;  // the code the installation ends with; 0 installs
  // Runs on the installing thread once the file has been accepted.
  std::function<void()> during;
};

class CPanelLog final : public IInstallPanel {
public:
  // A pair is added when it differs from the last one, so repeated progress reports for a file do
  // not pile up.
  std::vector<std::pair<int64_t, int64_t>> files;  // fileNum, fileCount as shown
  std::vector<int64_t> progress;
  int64_t range = 0;
  bool shown = false;
  int hides = 0;
  void Show(const SInstallInfo& info) override {
    shown = true;
    Update(info);
  }
  void Update(const SInstallInfo& info) override {
    if (files.empty() || files.back() != std::make_pair(info.fileNum, info.fileCount)) {
      files.emplace_back(info.fileNum, info.fileCount);
    }
    // The queue sets the range back to 0 for each new file; skipping zeros keeps the last real
    // range for the check after the run.
    if (info.progressRange != 0) range = info.progressRange;
    if (progress.empty() || progress.back() != info.progressValue) progress.push_back(info.progressValue);
  }
  void Hide() override {
    shown = false;
    ++hides;
  }
};

struct SQueueRig {
  // The queue is declared last and so destroyed first: its destructor joins the thread that still
  // uses the loop, the files and the lists above it.
  std::shared_ptr<platform::CRunLoop> loop = platform::CRunLoop::Make();
  platform::ui::CScriptedAlerts alerts;
  CPanelLog panel;
  CMapResources resources;
  CAppStrings strings;
  std::map<std::string, SFakeFile> files;
  std::vector<std::string> installed;  // the files the engine was given, in order
  std::vector<std::string> recorded;   // uri: header
  std::vector<bool> reinstalls;
  CInstallQueue queue;

  explicit SQueueRig(std::vector<int32_t> answers = {}) : alerts(std::move(answers)) {
    // There is no text for "dictionary damaged", so an alert that uses it shows the key itself,
    // which the test of refusals expects.
    resources.texts["Localizable.plist"] =
        "<plist version=\"1.0\"><dict><key>dictionary exists</key><string>%@ exists</string>"
        "<key>dictionary not supported</key><string>%@ is online</string>"
        "<key>dictionary failed</key><string>%@ failed: %@</string></dict></plist>";
    strings = CAppStrings(resources);
    SInstallSetup setup;
    setup.mainLoop = loop.get();
    setup.alerts = &alerts;
    setup.panel = &panel;
    setup.strings = &strings;
    setup.install = [this](const std::string& path, int* result) { return Engine(path, result); };
    setup.record = [this](const std::string& uri, const std::string& header) { recorded.push_back(uri + ": " + header); };
    queue.SetUp(setup);
  }

  // What the engine does with one file, calling the controller as it does.
  bool Engine(const std::string& path, int* result) {
    installed.push_back(path);
    // A path not in the map gets a default entry here: not installed yet, no failure and no hook,
    // so it installs without a question.
    const SFakeFile file = files[path];
    CQueueProvider provider(path);
    queue.InitProgressBar(1000);
    bool reinstall = false;
    // Blocks while a question is open, so the main loop has to be running on the other thread.
    int code = queue.AcceptGlossaryBeforeInstallation(&provider, file.relation, 1, reinstall);
    reinstalls.push_back(reinstall);
    if (code == 0 && file.during) file.during();
    // Reports 0, 250, 500, 750 and 1000 and ends at the first code that is not 0, which is how a
    // stop cuts a file short.
    for (int progress = 0; code == 0 && progress <= 1000; progress += 250) code = queue.NotifyProgress(progress);
    if (code == 0) code = file.failure;
    queue.TerminateInstallation(code);
    // Differs from the code passed to TerminateInstallation, so an alert's text tells which of the
    // two the queue reported.
    if (code != 0) *result = 11;
    return code == 0;
  }

  // Runs the main loop until the run has ended.
  void RunToEnd() {
    // Pending loop work counts as well as the running flag, because a stopped run can leave posted
    // tasks behind. The turn limit bounds a run that never ends.
    for (int turn = 0; turn < 10000 && (queue.Running() || loop->MillisToNextWork() >= 0); ++turn) loop->RunOnce(100);
  }
  // From the installing thread: runs task on the main thread and waits.
  void OnMainAndWait(std::function<void()> task) {
    std::promise<void> done;
    // Capturing by reference is possible because this frame waits for the task. Called on the main
    // thread it would wait forever, as that thread is the one to run the task.
    loop->Post([&]() {
      task();
      done.set_value();
    });
    done.get_future().wait();
  }
};

TEST(InstallQueue, InstallsFilesInTurnWithProgressAndRecordsEach) {
  SQueueRig rig;
  rig.queue.InstallGlossaries({"/g/a", "/g/b", "/g/c"});
  EXPECT_TRUE(rig.panel.shown);
  rig.RunToEnd();
  EXPECT_EQ(rig.installed, (std::vector<std::string>{"/g/a", "/g/b", "/g/c"}));
  EXPECT_EQ(rig.recorded, (std::vector<std::string>{"uri!/g/a: <header>/g/a</header>", "uri!/g/b: <header>/g/b</header>",
                                                    "uri!/g/c: <header>/g/c</header>"}));
  // The whole batch is queued before the first file starts, so the count is 3 from the first
  // update on.
  const std::vector<std::pair<int64_t, int64_t>> expected = {{1, 3}, {2, 3}, {3, 3}};
  for (const auto& file : expected) {
    EXPECT_NE(std::find(rig.panel.files.begin(), rig.panel.files.end(), file), rig.panel.files.end()) << file.first;
  }
  EXPECT_EQ(rig.panel.range, 1000);
  // The last report of a file, 1000, must reach the panel before the next file sets the value back
  // to 0.
  EXPECT_NE(std::find(rig.panel.progress.begin(), rig.panel.progress.end(), 1000), rig.panel.progress.end());
  EXPECT_FALSE(rig.panel.shown);
  // The default relation is not installed, which needs no consent.
  EXPECT_TRUE(rig.alerts.Asked().empty());
}

TEST(InstallQueue, FilesAddedDuringARunJoinIt) {
  SQueueRig rig;
  // Waiting inside the hook makes sure the two paths are queued while /g/b is still being
  // installed, so they extend the run instead of starting one.
  rig.files["/g/b"].during = [&rig]() { rig.OnMainAndWait([&rig]() { rig.queue.InstallGlossaries({"/g/d", "/g/e"}); }); };
  rig.queue.InstallGlossaries({"/g/a", "/g/b", "/g/c"});
  rig.RunToEnd();
  EXPECT_EQ(rig.installed, (std::vector<std::string>{"/g/a", "/g/b", "/g/c", "/g/d", "/g/e"}));
  EXPECT_EQ(rig.recorded.size(), 5u);
  // The count grows from 3 to 5 in the same run, and the last file is shown as 5 of 5.
  EXPECT_NE(std::find(rig.panel.files.begin(), rig.panel.files.end(), std::make_pair(int64_t{5}, int64_t{5})),
            rig.panel.files.end());
}

TEST(InstallQueue, AskedQuestionsSkipOrReplaceAndRefusalsGoOn) {
  struct SCase {
    const char* name;
    GlossaryVersionRelation relation;
    std::vector<int32_t> answers;
    bool replaced;
    const char* message;
  };
  // For the two questions, answer 0 keeps the installed copy and 1 replaces it. The other two are
  // notices with no scripted answer, and they skip the file however they are closed.
  const SCase cases[] = {
      {"same version, keep", kGlossarySameVersion, {0}, false, "Title /g/a exists"},
      {"same version, replace", kGlossarySameVersion, {1}, true, "Title /g/a exists"},
      {"online glossary", kGlossaryOnline, {}, false, "Title /g/a is online"},
      {"damaged copy", kGlossaryOtherVersion, {}, false, "dictionary damaged"},
  };
  for (const SCase& item : cases) {
    SCOPED_TRACE(item.name);
    SQueueRig rig(item.answers);
    rig.files["/g/a"].relation = item.relation;
    rig.queue.InstallGlossaries({"/g/a", "/g/b"});
    rig.RunToEnd();
    ASSERT_EQ(rig.alerts.Asked().size(), 1u);
    EXPECT_EQ(rig.alerts.Asked()[0].message, item.message);
    EXPECT_EQ(rig.installed, (std::vector<std::string>{"/g/a", "/g/b"}));
    // One entry per file given to the engine: the first follows the answer, while /g/b is
    // installed without being asked about.
    ASSERT_EQ(rig.reinstalls.size(), 2u);
    EXPECT_EQ(rig.reinstalls[0], item.replaced);
    const std::vector<std::string> both = {"uri!/g/a: <header>/g/a</header>", "uri!/g/b: <header>/g/b</header>"};
    // A skipped /g/a leaves no record, but /g/b after it is still installed and recorded.
    EXPECT_EQ(rig.recorded, item.replaced ? both : std::vector<std::string>{both[1]});
  }
}

TEST(InstallQueue, AStopDuringTheFirstFileAbandonsItAndStartsNoOther) {
  SQueueRig rig;
  bool hiddenAtOnce = false;
  // The stop lands after the file was accepted and before its first progress report, so that
  // report returns the stop code and the fake engine gives up.
  rig.files["/g/a"].during = [&rig, &hiddenAtOnce]() {
    rig.OnMainAndWait([&rig, &hiddenAtOnce]() {
      rig.queue.Stop();
      hiddenAtOnce = !rig.panel.shown;
    });
  };
  rig.queue.InstallGlossaries({"/g/a", "/g/b"});
  rig.RunToEnd();
  EXPECT_TRUE(hiddenAtOnce);
  EXPECT_EQ(rig.installed, std::vector<std::string>{"/g/a"});
  EXPECT_TRUE(rig.recorded.empty());
  // The engine ends the abandoned file with an error code, yet no alert follows, because FileDone
  // returns early once the run is stopped.
  EXPECT_TRUE(rig.alerts.Asked().empty());
  // A new run after the stop starts afresh.
  rig.queue.InstallGlossaries({"/g/c"});
  rig.RunToEnd();
  // /g/b does not come back: the stop emptied the list, so the new run holds just /g/c.
  EXPECT_EQ(rig.recorded, std::vector<std::string>{"uri!/g/c: <header>/g/c</header>"});
}

TEST(InstallQueue, AFileTheEngineFailsOnIsReportedAndTheRunGoesOn) {
  SQueueRig rig;
  rig.files["/g/truncated"].failure = static_cast<int>(0xC0BB0021u);
  rig.queue.InstallGlossaries({"/g/truncated", "/g/b"});
  rig.RunToEnd();
  ASSERT_EQ(rig.alerts.Asked().size(), 1u);
  // The alert shows the code the engine ended with, not the 11 that install returned in result.
  EXPECT_EQ(rig.alerts.Asked()[0].message, "/g/truncated failed: 0xC0BB0021");
  EXPECT_EQ(rig.recorded, std::vector<std::string>{"uri!/g/b: <header>/g/b</header>"});
  EXPECT_FALSE(rig.queue.Running());
}

}  // namespace
}  // namespace talvero

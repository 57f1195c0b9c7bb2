// lumenta-setup: the setup launcher of the scanner package. Shows the
// menu window that setup.ini of the data folder beside the program
// describes, in the user's language; its buttons open the package's files
// and web pages, or quit.
#include "platform/files/atomic_file.h"
#include "platform/opener/testing/recording_launcher.h"
#include "platform/ui/gtk_ui.h"
#include "setup/setup_misc.h"
#include "setup/setup_window.h"
#include "tools/common/args.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* kLauncherVariable = "TVO_SETUP_LAUNCHER";

// The recording launcher of tests, which writes each request (its argument
// vector, one argument a tab apart) as a line of a file.
class CFileRecordingLauncher final : public platform::opener::ILauncher {
public:
  explicit CFileRecordingLauncher(std::string path) : m_path(std::move(path)) {}
  bool OpenAddress(const std::string& address, std::string& error) override {
    return Keep(m_record.OpenAddress(address, error), error);
  }
  bool OpenDocument(const std::string& path, std::string& error) override {
    return Keep(m_record.OpenDocument(path, error), error);
  }
  bool Start(const std::vector<std::string>& argv, std::string& error) override {
    return Keep(m_record.Start(argv, error), error);
  }

private:
  // Builds the file's text from the requests held in m_record and replaces the whole file, so a
  // reader finds either the previous list or the new one. A request that m_record refuses writes
  // nothing and returns its own false.
  bool Keep(bool started, std::string& error) {
    if (!started) return false;
    std::string text;
    for (const auto& argv : m_record.started) {
      // A tab goes before each argument but the first: {"open", "a.pdf"} becomes "open", a tab,
      // "a.pdf" and a line end.
      for (size_t i = 0; i < argv.size(); ++i) text += (i ? "\t" : "") + argv[i];
      text += "\n";
    }
    return ReplaceFileAtomically(m_path, text.data(), text.size(), &error);
  }
  std::string m_path;
  platform::opener::CRecordingLauncher m_record;
};

}  // namespace

int main(int argc, char** argv) {
  ToolArgs::CParser args("lumenta-setup",
                         "Shows the setup menu of the package: the picture and buttons that setup.ini in the data "
                         "folder describes, in the language of LANGUAGE, LC_ALL, LC_MESSAGES or LANG.");
  // Set before parsing, so that --data-dir replaces the default only when it is given.
  std::string dataFolder = LumentaSetup::GetApDir("data");
  std::string render;
  int64_t hover = 0;
  int64_t press = 0;
  args.Text("data-dir", 0, "DIR", &dataFolder, "the folder holding setup.ini and the files it names",
            "data/ beside the program");
  args.Text("render", 0, "PNG", &render, "draw the window without a display into this PNG file and end");
  args.Integer("hover", 0, "N", &hover, 0, 256, "with --render: the pointer over control N (from 1; 0 none)");
  args.Integer("press", 0, "N", &press, 0, 256, "with --render: the button pressed on control N (from 1; 0 none)");
  args.Epilog("The environment variable TVO_SETUP_LAUNCHER=record:FILE writes the files and addresses the buttons "
              "would open, one a line, into FILE instead of opening them (for tests).\n"
              "Exit status: 0 when the window was shown and closed or drawn, 1 when the ini file or the display "
              "failed, 2 for a wrong command line.");
  // A value from Parse ends the program at once with that exit status; an empty one means go on.
  if (const auto status = args.Parse(argc, argv)) return *status;
  // Zero stands for "no control" in both options, so "--hover 0" without --render passes this
  // test.
  if ((hover || press) && render.empty()) return args.UsageError("--hover and --press need --render");
  if (hover && press) return args.UsageError("--hover and --press cannot go together");

  // Owned here and lent to the options as a bare pointer, so it must outlive the window made from
  // them.
  std::unique_ptr<platform::opener::ILauncher> launcher;
  const char* chosen = std::getenv(kLauncherVariable);
  // rfind from position 0 tests the start only. "record:" has 7 characters, so a size above 7
  // demands a file name after it.
  if (chosen && std::string(chosen).rfind("record:", 0) == 0 && std::string(chosen).size() > 7) {
    launcher = std::make_unique<CFileRecordingLauncher>(std::string(chosen).substr(7));
  } else if (chosen && *chosen) {
    // Any other non-empty value ends the program, so a misspelt "record:" never leads to files
    // being opened for real. An empty variable counts as unset.
    std::fprintf(stderr, "lumenta-setup: %s must be record:FILE, not \"%s\"\n", kLauncherVariable, chosen);
    return ToolArgs::kExitUsage;
  } else {
    launcher = std::make_unique<platform::opener::CSpawnLauncher>();
  }
  LumentaSetup::SSetupOptions options;
  options.dataFolder = dataFolder;
  options.launcher = launcher.get();

  // This branch returns before MakeGtkUi is called, which is why drawing to a file needs no
  // display.
  if (!render.empty()) {
    std::string error;
    if (!LumentaSetup::RenderSetupWindow(options, static_cast<int32_t>(hover), static_cast<int32_t>(press), render,
                                         error)) {
      std::fprintf(stderr, "lumenta-setup: %s\n", error.c_str());
      return ToolArgs::kExitFailure;
    }
    return ToolArgs::kExitOk;
  }
  std::string error;
  std::unique_ptr<platform::ui::IUi> ui = platform::ui::MakeGtkUi(error);
  if (!ui) {
    std::fprintf(stderr, "lumenta-setup: %s\n", error.c_str());
    return ToolArgs::kExitFailure;
  }
  int status = ToolArgs::kExitOk;
  {
    // The block destroys the window before ui and launcher, both of which it was given.
    LumentaSetup::CSetupWindow setup(*ui, options);
    // A failed Start sets the exit status but does not return: whether the loop runs depends on
    // Waiting() alone.
    if (!setup.Start()) status = ToolArgs::kExitFailure;
    if (setup.Waiting()) ui->Run();
  }
  return status;
}

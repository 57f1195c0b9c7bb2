// lumenta: the scanner application. Its windows are not built yet, so it
// runs headless only: the driver manager with its queue and three worker
// threads, the user's configuration read or created, the interface strings,
// line bitmaps fed from files in place of the pen, until SIGINT or SIGTERM.
// Events go to standard output, one line each; diagnostics to standard error.

#include "scanner/core/config_data.h"
#include "scanner/core/drv_man.h"
#include "scanner/core/grey_image.h"
#include "scanner/core/lm_icon.h"
#include "scanner/core/ui_lang.h"
#include "tools/common/args.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr const char* kProgram = "lumenta";

struct SLanguageName {
  const char* name;
  int32_t number;
};
constexpr SLanguageName kLanguages[] = {{"zh-hans", 1}, {"zh_CN", 1}, {"zh-hant", 2}, {"zh_TW", 2}, {"en", 3},
                                        {"fr", 4},      {"de", 5},    {"it", 6},      {"es", 7},     {"ja", 8},
                                        {"ko", 9}};

int32_t ParseLanguage(const std::string& text) {
  if (text.size() == 1 && text[0] >= '1' && text[0] <= '9') return text[0] - '0';
  for (const auto& l : kLanguages)
    if (strcasecmp(text.c_str(), l.name) == 0) return l.number;
  return 0;
}

// The folder of the running program.
std::string ProgramFolder() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string(".") : self.parent_path().string();
}

// The resources: beside the program in a build tree, else the installation's.
std::string DefaultDataFolder() {
  const std::string here = ProgramFolder();
  std::error_code error;
  if (std::filesystem::is_directory(here + "/resources", error)) return here + "/resources";
  return here + "/../share/lumenta";
}

std::mutex gOutputLock;
void Say(const std::string& line) {
  std::lock_guard<std::mutex> hold(gOutputLock);
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

struct SFeed {
  std::string path;
  std::string bytes;
  Lumenta::SBitmapPtr triple;
};

}  // namespace

int main(int argc, char** argv) {
  ToolArgs::CParser args(kProgram,
                         "The scanner application. Until its windows are built it runs only headless: it starts its "
                         "queue and worker threads, reads or creates the user's settings and runs until SIGINT or "
                         "SIGTERM, printing its events on standard output.");
  bool headless = false, strings = false;
  std::string configDir, dataDir, language;
  std::vector<std::string> feeds;
  args.Flag("headless", 0, &headless, "run without windows (required for now)");
  args.Text("config-dir", 0, "DIR", &configDir,
            "the folder of the settings file LMLUPenConfig.xml (made when missing)",
            "$XDG_CONFIG_HOME/lumenta, else $HOME/.config/lumenta");
  args.Text("data-dir", 0, "DIR", &dataDir,
            "the resources folder: the button icons and the read-only default settings",
            "resources beside the program, else <prefix>/share/lumenta");
  args.Custom(
      "feed", 0, "FILE.bmp",
      [&feeds](const std::string& v) {
        feeds.push_back(v);
        return std::string();
      },
      "queue an 8-bit line bitmap as if the pen had scanned it (repeatable; - reads standard input)", "none",
      true);
  args.Flag("strings", 0, &strings,
            "print the interface texts (identifier, tab, text) of LANG, or of the interface language, and stop");
  args.OptionalPositional("LANG", &language,
                          "with --strings: 1-9 or zh-hans, zh-hant, en, fr, de, it, es, ja, ko");
  args.Epilog(
      "Interface languages: 1 zh-hans (Simplified Chinese), 2 zh-hant (Traditional\n"
      "Chinese), 3 en, 4 fr, 5 de, 6 it, 7 es, 8 ja, 9 ko. The interface language\n"
      "follows LANGUAGE, LC_ALL, LC_MESSAGES and LANG.\n"
      "Recognition is not built yet: a fed line is reported (\"recognition not\n"
      "available\") and removed.\n"
      "Exit status: 0 stopped by a signal or after --strings, 1 a file could not be\n"
      "read, 2 a wrong command line.");
  if (const auto status = args.Parse(argc, argv)) return *status;
  if (!language.empty() && !strings) return args.UsageError("LANG is given only with --strings");
  int32_t stringsLanguage = 0;
  if (!language.empty() && (stringsLanguage = ParseLanguage(language)) == 0)
    return args.UsageError("unknown interface language '" + language + "'");
  if (!headless) return ToolArgs::Fail(kProgram, "windows not built yet; run it with --headless");

  // Every fed file is read and checked before anything starts.
  std::vector<SFeed> lines;
  for (const std::string& path : feeds) {
    SFeed feed{path, {}, {}};
    std::string error;
    if (!ToolArgs::ReadInput(path, feed.bytes, error)) return ToolArgs::Fail(kProgram, error);
    if (!Lumenta::CheckQueuedBitmap(reinterpret_cast<const uint8_t*>(feed.bytes.data()), feed.bytes.size(),
                                    feed.triple, error))
      return ToolArgs::Fail(kProgram, path + ": " + error);
    // The largest payload an empty ring takes: its size less one page.
    const size_t most = Lumenta::kRingCapacity - Lumenta::kRingPage - 1;
    if (feed.bytes.size() > most)
      return ToolArgs::Fail(kProgram, path + ": " + std::to_string(feed.bytes.size()) +
                                          " bytes, more than the queue takes (" + std::to_string(most) + ")");
    lines.push_back(std::move(feed));
  }
  if (dataDir.empty()) dataDir = DefaultDataFolder();

  // The worker threads inherit this mask, so the signals reach sigwait.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  Lumenta::SDrvManOptions options;
  options.config.folder = configDir;
  options.config.systemDefault = dataDir + "/" + Lumenta::kConfigFileName;
  options.config.translatorPath = ProgramFolder() + "/talvero";
  options.event = Say;
  {
    Lumenta::CDrvMan man(options);
    Lumenta::CConfigData& config = man.Config();
    Lumenta::UILang().SetCurrentUILangID(config.uiLang.load());
    Lumenta::LMIcon icons(dataDir);
    icons.RegisterAllIcons();
    Say("started: settings " + config.FilePath() + ", interface language " + std::to_string(config.uiLang.load()) +
        ", translator " + (config.translatorInstalled.load() ? "installed" : "not installed"));
    if (strings) {
      const int32_t lang = stringsLanguage ? stringsLanguage : Lumenta::UILang().GetCurrentUILangID();
      std::string table;
      for (int32_t id = 1; id <= 79; ++id)
        table += std::to_string(id) + "\t" + Lumenta::CMacUILang::GetUIString(lang, id).value_or("") + "\n";
      {
        std::lock_guard<std::mutex> hold(gOutputLock);
        std::fputs(table.c_str(), stdout);
        std::fflush(stdout);
      }
    } else {
      for (const SFeed& feed : lines) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(feed.bytes.data());
        if (!man.QueueImage(bytes, static_cast<int32_t>(feed.bytes.size()), feed.triple.header.biHeight,
                            feed.triple.header.biWidth))
          std::fprintf(stderr, "lumenta: %s: not queued, the queue is full\n", feed.path.c_str());
      }
      int signal = 0;
      while (sigwait(&stop, &signal) != 0) {
      }
      Say(std::string("stopping on ") + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
    }
  }
  Say("stopped");
  return ToolArgs::kExitOk;
}

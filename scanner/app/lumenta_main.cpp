// lumenta: the scanner application: the driver manager with its queue and
// three worker threads, the user's configuration read or created, the
// interface strings, the tool window (GTK, or the headless backend), the pen through libStyloCore.so, or line bitmaps (or
// texts, as if recognized) fed in place of the pen, recognized by libocrkit.so and delivered as they would be to the
// application in front (through the X11 clipboard and XTest keys, or only
// recorded), until SIGINT or SIGTERM. Events, including what is pasted and
// which keys are sent, go to standard output, one line each, optionally
// led by a monotonic time stamp; diagnostics to standard error.

#include "scanner/core/config_data.h"
#include "scanner/core/drv_man.h"
#include "scanner/core/grey_image.h"
#include "scanner/core/lm_icon.h"
#include "scanner/core/ui_lang.h"
#include "scanner/cutters/phrase_cutter.h"
#include "scanner/cutters/text_units.h"
#include "scanner/output/result_output.h"
#include "scanner/pen/stylo_core_manager.h"
#include "scanner/recognition/recog_man.h"
#include "scanner/windows/wnd_full_screen.h"
#include "platform/ui/gtk_ui.h"
#include "platform/ui/headless_ui.h"
#include "platform/runloop/run_loop.h"
#include "platform/files/atomic_file.h"
#include "platform/files/file_environment.h"
#include "ocr/bmpcodec/bmp_file.h"
#include "tools/common/args.h"

#include <signal.h>
#include <strings.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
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

// The recognition libraries and the Japanese word lists: beside the program
// in a build tree, else in the installation's library folder.
std::string DefaultLibraryFolder() {
  const std::string here = ProgramFolder();
  std::error_code error;
  if (std::filesystem::exists(here + "/libocrkit.so", error)) return here;
  const std::string installed = here + "/../" TVO_LUMENTA_INSTALL_LIBDIR;
  if (std::filesystem::is_directory(installed, error)) return installed;
  return here;
}

// The resources: beside the program in a build tree, else the installation's.
std::string DefaultDataFolder() {
  const std::string here = ProgramFolder();
  std::error_code error;
  if (std::filesystem::is_directory(here + "/resources", error)) return here + "/resources";
  return here + "/../share/lumenta";
}

std::mutex gOutputLock;
bool gTrace = false;
void Say(const std::string& line) {
  std::string out;
  if (gTrace) {
    // CLOCK_MONOTONIC, the clock every process of the machine shares, so
    // that a pasting client's stamps compare with these.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%lld.%06ld ", static_cast<long long>(now.tv_sec), now.tv_nsec / 1000);
    out = stamp;
  }
  out += line + "\n";
  std::lock_guard<std::mutex> hold(gOutputLock);
  std::fputs(out.c_str(), stdout);
  std::fflush(stdout);
}

struct SFeed {
  std::string path;
  std::string bytes;
  Lumenta::SBitmapPtr triple;
};

// The recognition languages by name, beside their numbers.
struct SRecogLanguage {
  const char* name;
  uint16_t number;
};
constexpr SRecogLanguage kRecogLanguages[] = {{"zh-hans", 100}, {"zh-hant", 101}, {"en", 110}, {"ja", 120},
                                              {"ko", 130},      {"fr", 140},      {"de", 150}, {"it", 160},
                                              {"es", 170}};

// A bitmap file image of 8-bit grey rows, as the pen writes it.
std::string PenBitmapOf(const Lumenta::SGreyImage& image) {
  Lumenta::SBitmapPtr triple;
  std::vector<uint8_t> packed;
  Lumenta::CGImage2BITMAPPTR(triple, packed, image);
  const uint32_t offBits = 14 + 40 + 1024;
  const uint32_t fileSize = 14 + static_cast<uint32_t>(packed.size());
  std::string out = "BM";
  for (uint32_t v : {fileSize, 0u, offBits})
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  out.append(reinterpret_cast<const char*>(packed.data()), packed.size());
  return out;
}

// A 1-bit BMP (as line renderers write them) turned into the pen's 8-bit
// form; other files are left as they are.
bool WidenOneBitBmp(std::string& bytes, std::string& error) {
  if (bytes.size() < 30 || bytes[0] != 'B' || bytes[1] != 'M' || bytes[28] != 1 || bytes[29] != 0) return true;
  std::vector<uint8_t> dib;
  if (!bmpcodec::DecodeBmpToDib(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &dib, &error))
    return false;
  bmpcodec::UseLibraryPalette(&dib);
  auto le32 = [&dib](size_t at) {
    return static_cast<int32_t>(dib[at] | dib[at + 1] << 8 | dib[at + 2] << 16 | static_cast<uint32_t>(dib[at + 3]) << 24);
  };
  Lumenta::SGreyImage image;
  image.width = le32(4);
  image.height = le32(8);
  image.rowBytes = Lumenta::RowBytes(image.width);
  image.pixels.assign(static_cast<size_t>(image.rowBytes) * static_cast<size_t>(image.height), 0);
  const size_t stride = (static_cast<size_t>(image.width) + 31) / 32 * 4;
  const uint8_t* rows = dib.data() + 40 + 8;
  for (int32_t y = 0; y < image.height; ++y)
    for (int32_t x = 0; x < image.width; ++x) {
      const bool paper = rows[static_cast<size_t>(y) * stride + static_cast<size_t>(x) / 8] & (0x80 >> (x % 8));
      image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.rowBytes) + static_cast<size_t>(x)] =
          paper ? 255 : 0;
    }
  bytes = PenBitmapOf(image);
  return true;
}

// Recognizes fed texts in order, as if the recognizer had read them.
class CTextRecognizer final : public Lumenta::IRecognizer {
public:
  explicit CTextRecognizer(std::vector<std::u16string> texts) : m_texts(std::move(texts)) {}
  int32_t Recognize(const uint8_t*, int32_t, const Lumenta::CConfigData&, Lumenta::SRecogResult& out) override {
    if (m_next >= m_texts.size()) return Lumenta::kRecognitionOff;
    out.text = m_texts[m_next++];
    for (size_t i = 0; i < out.text.size(); ++i)
      out.rects.push_back(Lumenta::SRecogRect{static_cast<int32_t>(10 * i), 0, static_cast<int32_t>(10 * i + 9), 15});
    return 0;
  }

private:
  std::vector<std::u16string> m_texts;
  size_t m_next = 0;
};

// Hands results on to an output set once the driver manager is up, first
// keeping each line's image in keepFolder when one is given.
class CDeferredSink final : public Lumenta::IResultSink {
public:
  explicit CDeferredSink(std::string keepFolder) : m_keepFolder(std::move(keepFolder)) {}
  void Set(Lumenta::IResultSink* to) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_to = to;
  }
  void Deliver(const Lumenta::SRecogResult& result) override {
    std::lock_guard<std::mutex> hold(m_lock);
    if (result.kind == Lumenta::SRecogResult::EKind::line && !m_keepFolder.empty()) Keep(result);
    if (m_to) m_to->Deliver(result);
  }

private:
  void Keep(const Lumenta::SRecogResult& line) {
    char name[32];
    std::snprintf(name, sizeof name, "/line-%04zu.bmp", ++m_kept);
    const std::string path = m_keepFolder + name;
    // The queue rounds a pen line up to whole words: the file keeps the
    // bitmap's own size, which readers of BMP files hold it to.
    size_t size = line.image.size();
    if (size >= 14) {
      const uint8_t* b = line.image.data();
      const size_t own = b[2] | b[3] << 8 | b[4] << 16 | static_cast<size_t>(b[5]) << 24;
      if (own >= 14 && own < size) size = own;
    }
    std::string error;
    if (ReplaceFileAtomically(path, line.image.data(), size, &error))
      Say("kept " + path);
    else
      std::fprintf(stderr, "lumenta: %s: %s\n", path.c_str(), error.c_str());
  }

  std::mutex m_lock;
  Lumenta::IResultSink* m_to = nullptr;
  std::string m_keepFolder;
  size_t m_kept = 0;
};

// How long after the start the pen must be there (the tool window's
// hardware-check timer). Tests that expect the alert shorten it through
// kHardwareCheckVariable (milliseconds, 1 to 10000).
constexpr std::chrono::milliseconds kHardwareCheckDelay{1000};
constexpr const char* kHardwareCheckVariable = "TVO_LUMENTA_HARDWARE_CHECK_MS";
// The help document, in the resources folder.
constexpr const char* kHelpDocument = "LumentaHelp.pdf";

std::chrono::milliseconds HardwareCheckDelay() {
  const char* value = std::getenv(kHardwareCheckVariable);
  if (!value || !*value) return kHardwareCheckDelay;
  char* end = nullptr;
  errno = 0;
  const long ms = std::strtol(value, &end, 10);
  if (errno == 0 && *end == 0 && ms >= 1 && ms <= 10000) return std::chrono::milliseconds(ms);
  std::fprintf(stderr, "lumenta: %s='%s' is not a number of milliseconds from 1 to 10000; the check waits 1 s\n",
               kHardwareCheckVariable, value);
  return kHardwareCheckDelay;
}

// The alert of a missing pen, as one event line: its message,
// explanation and button.
void SayHardwareAlert() {
  const auto text = [](int32_t id) { return Lumenta::UILang().GetUIString(id).value_or(""); };
  Say("alert \"" + text(3) + "\" \"" + text(5) + "\" [" + text(7) + "]");
}

// Runs the pen client and the tool window on this thread's run loop until
// SIGINT or SIGTERM (stop), the window is closed, or the hardware check
// finds no supported pen (then 1).
int RunPen(platform::ui::IUi& ui, const std::string& library, const std::string& dataDir, const std::string& translator,
           Lumenta::CDrvMan& man, const sigset_t& stop, int& signal) {
  Lumenta::CSharedLibrary framework;
  Lumenta::SStyloCoreEntries entries;
  std::filesystem::path path(library);
  // The framework's work posted to this thread's loop outlives this call.
  if (!framework.Open(path.parent_path().string(), path.filename().string(), Say,
                      Lumenta::CSharedLibrary::EUnload::never) ||
      !Lumenta::BindStyloCore(framework, entries, Say)) {
    SayHardwareAlert();
    return ToolArgs::kExitFailure;
  }
  Lumenta::SPenQueue queue;
  queue.image = [&man](const uint8_t* bytes, int32_t size, int32_t height, int32_t width) {
    return man.QueueImage(bytes, size, height, width);
  };
  queue.button = [&man](int32_t button) { return man.QueueButton(button); };
  queue.status = [&man](bool present) { return man.QueuePenStatus(present); };
  // Stamped where the pen stops, before its line is captured.
  if (gTrace) queue.passEnded = [] { Say("pen stop"); };
  Lumenta::StyloCoreManager pen(entries, std::move(queue), Say);
  platform::CRunLoop& loop = platform::CRunLoop::Current();
  const int signals = signalfd(-1, &stop, SFD_CLOEXEC);
  if (signals < 0) return ToolArgs::Fail(kProgram, std::string("signalfd: ") + std::strerror(errno));
  loop.AddDescriptor(signals, [&] {
    signalfd_siginfo info{};
    if (read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      signal = static_cast<int>(info.ssi_signo);
      ui.Quit();
    }
  });
  int status = ToolArgs::kExitOk;
  // The tool window sets the pen's scan parameters as it is made.
  if (const int32_t opened = pen.InitializeStyloCoreManager(); opened != 0) {
    Say("pen framework not opened (status " + std::to_string(opened) + ")");
  }
  Lumenta::SToolWindowOptions windowOptions;
  windowOptions.resourcesFolder = dataDir;
  windowOptions.setScanParams = [&pen](bool asian, int32_t thickness) { pen.SetScanParams(asian, thickness); };
  windowOptions.hardwareCheckDelay = HardwareCheckDelay();
  windowOptions.hardwareCheck = [&] {
    if (pen.SupportedPenPresent()) return;
    SayHardwareAlert();
    status = ToolArgs::kExitFailure;
    // The alert stays a second (or until answered), then lumenta ends.
    const auto text = [](int32_t id) { return Lumenta::UILang().GetUIString(id).value_or(""); };
    ui.Alert({text(3), text(5), {text(7)}}, [&ui](int32_t) { ui.Quit(); });
    ui.AddTimer(std::chrono::milliseconds(1000), [&ui] { ui.Quit(); });
  };
  windowOptions.helpDocument = dataDir + "/" + kHelpDocument;
  windowOptions.translatorCommand = {translator};
  windowOptions.trace = [](const char* what) { Say(what); };
  Lumenta::CWndFullScreen tool(ui, man.Config(), windowOptions);
  if (!tool.Create()) {
    loop.RemoveDescriptor(signals);
    close(signals);
    pen.UninitializeStyloCoreManager();
    return ToolArgs::Fail(kProgram, "the tool window cannot be made");
  }
  Say("tool window shown");
  // The worker threads show each line and frame each word in the window.
  man.SetCallbackFunc(&tool, &Lumenta::CWndFullScreen::ImageProcessCallBack);
  man.SetSwitchOrgImageCallBackFunc(&tool, &Lumenta::CWndFullScreen::SwitchOrgImage);
  ui.Run();
  man.SetCallbackFunc(nullptr, nullptr);
  man.SetSwitchOrgImageCallBackFunc(nullptr, nullptr);
  loop.RemoveDescriptor(signals);
  close(signals);
  // Closed before the queue goes, so that no thread of the framework
  // outlives what its callbacks reach.
  pen.UninitializeStyloCoreManager();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  ToolArgs::CParser args(kProgram,
                         "The scanner application: it starts its queue and worker threads, reads or creates the user's "
                         "settings, shows its tool window (which never takes the focus from the application that "
                         "receives the text) and runs until SIGINT or SIGTERM or the window is closed, printing its "
                         "events on standard output.");
  bool headless = false, strings = false, online = false;
  std::string configDir, dataDir, language, libDir, mode, keepDir, penLibrary, outputTo = "record";
  uint16_t recogLanguage = 0;
  std::vector<std::string> feeds, feedTexts;
  args.Flag("headless", 0, &headless,
            "run without a display: the tool window is made on the headless backend (without this option it is "
            "shown on the display, DISPLAY, with GTK)");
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
  args.Custom(
      "feed-text", 0, "TEXT",
      [&feedTexts](const std::string& v) {
        feedTexts.push_back(v);
        return std::string();
      },
      "deliver UTF-8 TEXT as if a scanned line had been recognized as it (repeatable; after the --feed lines)",
      "none", true);
  args.Text("lib-dir", 0, "DIR", &libDir,
            "the folder of the recognition libraries libocrkit.so, libhanseg.so and libbig5seg.so and of the "
            "Japanese word lists jpWord1.bin-jpWord8.bin",
            "the program's folder, or the installation's library folder when the program is installed");
  args.Text("pen-library", 0, "FILE.so", &penLibrary,
            "the pen framework, used when nothing is fed with --feed or --feed-text",
            "libStyloCore.so in the program's folder");
  args.Custom(
      "lang", 0, "N",
      [&recogLanguage](const std::string& v) {
        for (const SRecogLanguage& l : kRecogLanguages)
          if (strcasecmp(v.c_str(), l.name) == 0 || v == std::to_string(l.number)) {
            recogLanguage = l.number;
            return std::string();
          }
        return "'" + v + "' is not a recognition language";
      },
      "the recognition language for this run: 100 zh-hans, 101 zh-hant, 110 en, 120 ja, 130 ko, 140 fr, 150 de, "
      "160 it, 170 es",
      "the settings' Recogn_lang");
  args.Custom(
      "mode", 0, "text|image",
      [&mode](const std::string& v) {
        if (v != "text" && v != "image") return "'" + v + "' is neither text nor image";
        mode = v;
        return std::string();
      },
      "paste the recognized text, or the line image", "the settings' scan mode");
  args.Custom(
      "output", 0, "x11|record",
      [&outputTo](const std::string& v) {
        if (v != "x11" && v != "record") return "'" + v + "' is neither x11 nor record";
        outputTo = v;
        return std::string();
      },
      "x11: paste through the X11 CLIPBOARD and synthesized keys (XTest) into the window in front; record: "
      "only print what would be pasted and which keys sent",
      "record");
  args.Text("keep-images", 0, "DIR", &keepDir,
            "write each delivered line image to DIR as line-0001.bmp, line-0002.bmp ... (DIR must exist)", "none");
  args.Flag("trace", 0, &gTrace,
            "lead every event line with a CLOCK_MONOTONIC time stamp in seconds (a fed line's \"queued\" is where "
            "the pen would have stopped)");
  args.Flag("online", 0, &online,
            "online translation: paste the line's words one at a time, each followed by the keypad's Enter");
  args.Flag("strings", 0, &strings,
            "print the interface texts (identifier, tab, text) of LANG, or of the interface language, and stop");
  args.OptionalPositional("LANG", &language,
                          "with --strings: 1-9 or zh-hans, zh-hant, en, fr, de, it, es, ja, ko");
  args.Epilog(
      "Interface languages: 1 zh-hans (Simplified Chinese), 2 zh-hant (Traditional\n"
      "Chinese), 3 en, 4 fr, 5 de, 6 it, 7 es, 8 ja, 9 ko. The interface language\n"
      "follows LANGUAGE, LC_ALL, LC_MESSAGES and LANG.\n"
      "Without --feed or --feed-text the lines come from the pen (TVO_PEN_SIMULATION\n"
      "selects a simulated one); when no supported pen is there a second after the\n"
      "start, the hardware alert is printed and lumenta ends with status 1\n"
      "(TVO_LUMENTA_HARDWARE_CHECK_MS sets that wait in milliseconds, for tests).\n"
      "Without libocrkit.so a fed line is reported (\"recognition not available\")\n"
      "and nothing is pasted. What is pasted and sent is printed (\"pasted ...\",\n"
      "\"KP_Enter ...\"); with --output x11 it also goes to the display (DISPLAY).\n"
      "Exit status: 0 stopped by a signal or after --strings, 1 a file could not be\n"
      "read or no pen was found, 2 a wrong command line.");
  if (const auto status = args.Parse(argc, argv)) return *status;
  if (!language.empty() && !strings) return args.UsageError("LANG is given only with --strings");
  int32_t stringsLanguage = 0;
  if (!language.empty() && (stringsLanguage = ParseLanguage(language)) == 0)
    return args.UsageError("unknown interface language '" + language + "'");

  // Every fed file is read and checked before anything starts.
  std::vector<SFeed> lines;
  for (const std::string& path : feeds) {
    SFeed feed{path, {}, {}};
    std::string error;
    if (!ToolArgs::ReadInput(path, feed.bytes, error)) return ToolArgs::Fail(kProgram, error);
    if (!WidenOneBitBmp(feed.bytes, error)) return ToolArgs::Fail(kProgram, path + ": " + error);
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
  std::vector<std::u16string> texts;
  for (const std::string& text : feedTexts) {
    std::u16string wide;
    if (!Lumenta::Utf16Of(text, wide)) return args.UsageError("--feed-text '" + text + "' is not UTF-8");
    texts.push_back(std::move(wide));
  }
  if (!texts.empty() && !lines.empty())
    return args.UsageError("--feed and --feed-text are not given together");
  if (!keepDir.empty()) {
    SFileInfo info;
    if (FileEnvironment().Stat(keepDir, info) != 0)
      return ToolArgs::Fail(kProgram, keepDir + ": " + std::strerror(errno));
    if (!info.isFolder) return ToolArgs::Fail(kProgram, keepDir + ": " + std::strerror(ENOTDIR));
  }
  // Every thread inherits this mask (the clipboard's, the workers', the pen
  // framework's), so the signals reach sigwait or the signal descriptor.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  // The windows: GTK's on the display, or the headless backend's, in real
  // time on this thread's loop. GTK starts after the mask, so that its
  // threads take no signal meant for the loop.
  std::unique_ptr<platform::ui::IUi> ui;
  if (headless) {
    ui = std::make_unique<platform::ui::CHeadlessUi>();
  } else {
    std::string error;
    ui = platform::ui::MakeGtkUi(error);
    if (!ui) return ToolArgs::Fail(kProgram, error + " (--headless runs without one)");
  }

  std::unique_ptr<platform::clipboard::IClipboard> x11Clipboard;
  std::unique_ptr<platform::keys::IKeys> x11Keys;
  if (outputTo == "x11") {
    std::string error;
    x11Clipboard = platform::clipboard::MakeX11Clipboard(platform::clipboard::SX11ClipboardOptions{}, error);
    if (x11Clipboard) x11Keys = platform::keys::MakeXTestKeys(error);
    if (!x11Keys) return ToolArgs::Fail(kProgram, "--output x11: " + error);
  }
  if (dataDir.empty()) dataDir = DefaultDataFolder();
  if (libDir.empty()) libDir = DefaultLibraryFolder();
  if (penLibrary.empty()) penLibrary = ProgramFolder() + "/" + Lumenta::kStyloCoreLibrary;

  Lumenta::SDrvManOptions options;
  options.config.folder = configDir;
  options.config.systemDefault = dataDir + "/" + Lumenta::kConfigFileName;
  options.config.translatorPath = ProgramFolder() + "/talvero";
  options.event = Say;

  // The recognizer and the cutters come first and go last: the driver
  // manager's threads use them until it is gone.
  Lumenta::CRecogMan recognizer(Say);
  CTextRecognizer fedTexts(texts);
  // --strings only prints: it loads neither the recognition library nor the
  // Japanese word lists (which take a while to read).
  if (texts.empty() && !strings) recognizer.LoadOCRLib(libDir);
  options.recognizer = texts.empty() ? static_cast<Lumenta::IRecognizer*>(&recognizer) : &fedTexts;
  Lumenta::CGBPhraseCutter gbCutter(libDir, Say);
  Lumenta::CBig5PhraseCutter big5Cutter(libDir, Say);
  std::optional<Lumenta::CJapanPhraseCutter> japaneseCutter;
  if (strings)
    japaneseCutter.emplace();
  else
    japaneseCutter.emplace(libDir, Say);
  Lumenta::CErupLangPhraseCutter europeanCutter;
  gbCutter.InitCutter();
  big5Cutter.InitCutter();
  platform::clipboard::CMemoryClipboard clipboard;
  platform::keys::CRecordingKeys keys;
  Lumenta::SOutputOptions outputOptions;
  outputOptions.clipboard = x11Clipboard ? x11Clipboard.get() : static_cast<platform::clipboard::IClipboard*>(&clipboard);
  outputOptions.keys = x11Keys ? x11Keys.get() : static_cast<platform::keys::IKeys*>(&keys);
  outputOptions.cutters = Lumenta::SCutters{&gbCutter, &big5Cutter, &*japaneseCutter, &europeanCutter};
  outputOptions.log = Say;
  std::unique_ptr<Lumenta::CResultOutput> output;
  // The output needs the configuration, which the driver manager owns;
  // it is made before the first line is queued.
  CDeferredSink sink(keepDir);
  options.results = &sink;
  int exitStatus = ToolArgs::kExitOk;
  {
    Lumenta::CDrvMan man(options);
    Lumenta::CConfigData& config = man.Config();
    // --lang and --mode hold for this run only: the user's settings, which
    // the driver manager writes when it stops, keep their own values.
    const uint16_t savedLanguage = config.recogLang.load(), savedMode = config.scanMode.load();
    if (recogLanguage) config.recogLang.store(recogLanguage);
    if (!mode.empty()) config.scanMode.store(mode == "image" ? Lumenta::kScanModeImage : Lumenta::kScanModeText);
    if (online) config.onlineTranslation.store(100);
    outputOptions.config = &config;
    // The word being pasted is framed in the tool window's line.
    outputOptions.highlight = [&man](const Lumenta::SRecogRect& r) {
      const int32_t rect[4] = {r.left, r.top, r.right, r.bottom};
      man.SwitchOrgImage(rect);
    };
    output = std::make_unique<Lumenta::CResultOutput>(outputOptions);
    sink.Set(output.get());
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
      // A fed text travels as a small blank line image.
      Lumenta::SGreyImage blank{8, 4, 8, std::vector<uint8_t>(32, 255)};
      const std::string blankBitmap = PenBitmapOf(blank);
      for (size_t i = 0; i < texts.size(); ++i)
        man.QueueImage(reinterpret_cast<const uint8_t*>(blankBitmap.data()), static_cast<int32_t>(blankBitmap.size()),
                       4, 8);
      for (const SFeed& feed : lines) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(feed.bytes.data());
        // Stamped as it goes in, before the worker threads can take it.
        if (gTrace) Say("queued " + feed.path);
        if (!man.QueueImage(bytes, static_cast<int32_t>(feed.bytes.size()), feed.triple.header.biHeight,
                            feed.triple.header.biWidth))
          std::fprintf(stderr, "lumenta: %s: not queued, the queue is full\n", feed.path.c_str());
      }
      int signal = 0;
      if (lines.empty() && texts.empty()) {
        exitStatus = RunPen(*ui, penLibrary, dataDir, options.config.translatorPath, man, stop, signal);
      } else {
        while (sigwait(&stop, &signal) != 0) {
        }
      }
      if (signal != 0) Say(std::string("stopping on ") + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
    }
    // The settings keep their own values unless the user chose others in
    // the window during the run.
    if (recogLanguage && config.recogLang.load() == recogLanguage) config.recogLang.store(savedLanguage);
    if (!mode.empty() && config.scanMode.load() == (mode == "image" ? Lumenta::kScanModeImage : Lumenta::kScanModeText))
      config.scanMode.store(savedMode);
  }
  Say("stopped");
  return exitStatus;
}

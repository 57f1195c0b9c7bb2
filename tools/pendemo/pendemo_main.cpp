// pendemo: a client of the pen framework. Loads libStyloCore.so with dlopen,
// turns its run loop and prints every event of the pen in order: the
// connection, each pass (start, buttons, coordinates, stop, the image with
// its bitmap file), the replay of the recorded bytes, a second process's
// refused opening and the unplugging.
//
// With --ask it is that second process: it tries to open the framework and
// prints the result and the owner's name.
//
// On the simulated pen (TVO_PEN_SIMULATION) the run ends when the pen's
// stream is spent: every pass it holds has delivered its line, or, when the
// setting unplugs the pen, the pen is gone. On a real pen it ends when the
// pen is unplugged.

#include "pen/stylo_core.h"
#include "platform/runloop/run_loop.h"
#include "platform/usb/simulated_pen.h"
#include "tools/common/args.h"

#include <dlfcn.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

// Loads the pen framework at run time, registers a handler for each of its events and drives
// everything from one thread's run loop. The handlers print what arrives and set the file-level
// flags; main moves from step to step by calling Turn with a condition on those flags. The steps
// run in a fixed order: first image, replay, second process, end of the stream or unplugging. A
// failed step sets the exit status and skips the later ones, but the framework is still closed.
// The same executable, started with --ask, takes the short path through Ask.
extern char** environ;

namespace {

constexpr char kProgram[] = "tvo-pendemo";

// One list serves two expansions: SApi declares a pointer for each name and Load looks each one
// up. A function added here is therefore declared and resolved together, and must be declared in
// stylo_core.h.
#define STYLO_FUNCTIONS(X)                                                                      \
  X(InitializeStyloCore) X(UnInitializeStyloCore) X(SetScanStartCallbackFunc)                   \
  X(SetScanStopCallbackFunc) X(SetScanImageCallbackFunc) X(SetButtonCallbackFunc)               \
  X(SetPenConnectCallbackFunc) X(SetScanImageCoordCallbackFunc) X(SetUsbDataCallbackFunc)       \
  X(GetScanImageWidth) X(GetScanImageHeight) X(GetScanImageBitmapSize) X(WriteScanImageBitmap)  \
  X(GetScanImageRawSize) X(WriteRawScanImage) X(DestroyScanImage) X(CreateUsbData)              \
  X(DestroyUsbData) X(ResendUsbDataToImageLib) X(UsbDataBufferSize) X(WriteUsbDataToBuffer)     \
  X(IsPenPresent)

struct SApi {
// decltype only reads the type from the header's declaration, so the program gets checked
// signatures without linking against the library. The leading :: names the global function, not
// the member of the same name.
#define MEMBER(name) decltype(&::name) name = nullptr;
  STYLO_FUNCTIONS(MEMBER)
#undef MEMBER
};

SApi api;
std::string outDir;
uint32_t nextSequence = 1;
int images = 0;
// The callbacks set these flags and main's Turn conditions poll them. None is ever cleared, so a
// condition also holds for an event that came before the wait began.
bool connected = false, disconnected = false, sawImage = false, writeFailed = false;
std::vector<uint8_t> lastImage;   // raw bits of the last live image
bool replaying = false, replaySame = false;

bool Load(const char* path) {
  // RTLD_NOW makes an unresolved symbol of the library fail here rather than at a later call. The
  // handle is not closed, so the pointers in api stay valid until the process ends.
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "%s: %s\n", kProgram, dlerror());
    return false;
  }
// The first name that cannot be found ends Load with false, so once Load succeeds no pointer in
// api is null and callers need no check.
#define RESOLVE(name)                                                            \
  api.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));         \
  if (!api.name) {                                                               \
    std::fprintf(stderr, "%s: %s lacks %s\n", kProgram, path, #name);            \
    return false;                                                                \
  }
  STYLO_FUNCTIONS(RESOLVE)
#undef RESOLVE
  return true;
}

// Asks for the size first, then lets the framework fill a buffer of exactly that size. An image of
// size zero gives an empty vector and no write call. The result is a copy that outlives the image.
std::vector<uint8_t> RawBits(ScanImage* image) {
  int size = 0;
  api.GetScanImageRawSize(image, &size);
  std::vector<uint8_t> bits(static_cast<size_t>(size));
  if (size > 0) api.WriteRawScanImage(image, bits.data(), size);
  return bits;
}

void OnConnect(_PenConnectMessage message) {
  std::printf("connect %d\n", message);
  if (message == 0) connected = true;
  if (message == 1) disconnected = true;
}
// The framework gets the number before the increment: the first start returns 1, the next 2.
uint32_t OnStart() {
  std::printf("start: sequence %u\n", nextSequence);
  return nextSequence++;
}
void OnButton(uint8_t button, uint8_t state) { std::printf("button %u state %u\n", button, state); }
void OnCoord(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { std::printf("coordinates %u %u %u %u\n", a, b, c, d); }
void OnStop(uint32_t sequence) { std::printf("stop %u\n", sequence); }

// Handles live and replayed images alike, told apart by the replaying flag that Replay sets. A
// live image is written to a file and its bits are kept; a replayed one is only compared with
// them. The handler owns the image and destroys it last, after everything needed has been copied
// out.
void OnImage(ScanImage* image, uint32_t sequence, _StyloCoreScanError code) {
  int width = 0, height = 0, size = 0;
  api.GetScanImageWidth(image, &width);
  api.GetScanImageHeight(image, &height);
  api.GetScanImageBitmapSize(image, &size);
  const std::vector<uint8_t> bits = RawBits(image);
  if (replaying) {
    // Vector comparison covers length and content of the raw bits. Width, height and code are
    // printed but do not enter the verdict.
    replaySame = bits == lastImage;
    std::printf("replayed image %u: %dx%d code %d, %s\n", sequence, width, height, code,
                replaySame ? "the same image" : "a different image");
  } else {
    std::vector<uint8_t> bmp(static_cast<size_t>(size));
    api.WriteScanImageBitmap(image, bmp.data(), size);
    // Files are numbered by live images from 0, not by sequence: the image of sequence 1 goes to
    // image-0.bmp. The counter moves on even if the write fails, so main can compare it with the
    // number of passes.
    const std::string path = outDir + "/image-" + std::to_string(images++) + ".bmp";
    std::string error;
    if (!ToolArgs::WriteOutput(path, std::string(bmp.begin(), bmp.end()), error)) {
      std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
      // A failed write does not stop the run; main turns this flag into exit status 1 at the end.
      writeFailed = true;
    }
    std::printf("image %u: %dx%d code %d -> %s\n", sequence, width, height, code, path.c_str());
    lastImage = bits;
    sawImage = true;
  }
  api.DestroyScanImage(image);
}

// The bytes of a pass up to its stop; the block holding the stop stays in
// the engine's record and is read with the buffer functions.
StyloUsbDataHandle* keptRecord = nullptr;
// Takes ownership of each handle and keeps only the newest, destroying the one before it. Replay
// depends on keptRecord still being alive when it resends the bytes.
void OnUsbData(StyloUsbDataHandle* handle) {
  if (keptRecord) api.DestroyUsbData(&keptRecord);
  keptRecord = handle;
}

// Rebuilds the pass from its two pieces: the kept handle, and a tail made from the engine's own
// record. True needs both pieces accepted and a replayed image equal to lastImage; if no image
// comes back, replaySame keeps its initial false.
bool Replay() {
  int size = 0;
  api.UsbDataBufferSize(nullptr, &size);
  std::vector<uint8_t> rest(static_cast<size_t>(size));
  StyloUsbDataHandle* tail = nullptr;
  // The order matters: the buffer is filled only if it has a size, and the tail handle is made
  // only from a filled buffer.
  if (size <= 0 || api.WriteUsbDataToBuffer(nullptr, rest.data(), size) != 0 ||
      api.CreateUsbData(&tail, rest.data(), size) != 0)
    return false;
  std::printf("replaying the recorded bytes\n");
  replaying = true;
  // The kept bytes go first, since the tail holds the stop that ends the pass. The image has to
  // arrive inside these two calls, because replaying is cleared directly after them and a later
  // image would be taken as live.
  const bool ok = api.ResendUsbDataToImageLib(keptRecord) == 0 && api.ResendUsbDataToImageLib(tail) == 0;
  replaying = false;
  api.DestroyUsbData(&tail);
  return ok && replaySame;
}

// Tests the condition before each turn and once more at the end, so a condition that already holds
// costs no turn. With the default 3000 turns of at most 10 ms, one wait lasts about 30 seconds at
// the longest.
bool Turn(const std::function<bool()>& done, int turns) {
  for (int i = 0; i < turns && !done(); ++i) platform::CRunLoop::Current().RunOnce(10);
  return done();
}

// Success is reversed here: status 1, the refusal, gives exit status 0. If the framework opens
// after all, it is closed again and the exit status is 1, which the parent reports.
int Ask() {
  char owner[64];
  std::memset(owner, 0, sizeof owner);
  const _StyloCoreAPIStatus status = api.InitializeStyloCore("0.1.1", "second-process", owner);
  std::printf("second process: InitializeStyloCore %d, owner \"%s\" (%zu characters)\n", status, owner,
              std::strlen(owner));
  if (status == 0) api.UnInitializeStyloCore();
  return status == 1 ? 0 : 1;
}

// What the simulated pen will send, when TVO_PEN_SIMULATION selects it.
struct SSimulation {
  bool on = false;
  uint32_t passes = 0;   // the passes of its stream
  bool unplugs = false;  // the setting unplugs the pen
};

// An unset variable is not an error: the function returns true and simulation->on stays false,
// meaning a real pen. False is returned only for a setting that does not parse.
bool ReadSimulation(SSimulation* simulation) {
  const char* setting = std::getenv(platform::usb::kSimulationVariable);
  if (setting == nullptr) return true;
  platform::usb::SSimulatedPenOptions options;
  std::string error;
  if (!platform::usb::ParseSimulation(setting, &options, &error)) {
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, platform::usb::kSimulationVariable, error.c_str());
    return false;
  }
  simulation->on = true;
  simulation->passes = platform::usb::CountPasses(options.stream);
  simulation->unplugs = options.unplugAtEndMs != 0 || options.unplugAfterTransfers != 0;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string library;
  // Sixty characters and the terminating null take 61 of the 64 bytes in the owner buffers.
  std::string name = "pendemo-owner-with-a-name-of-sixty-characters-for-the-demo..";
  bool ask = false;
  int64_t turns = 3000;
  ToolArgs::CParser args(kProgram,
                         "Runs the pen framework (libStyloCore.so, loaded with dlopen) on the pen TVO_PEN_SIMULATION "
                         "describes, else on a real pen, and prints its events in order: the connection, each pass "
                         "(start, buttons, coordinates, stop, the image with its bitmap file), the replay of the "
                         "recorded bytes, a second process's refused opening and the unplugging.");
  args.Text("library", 0, "FILE.so", &library, "the pen framework, by path (required)");
  args.Text("out", 'o', "DIR", &outDir, "the folder the images go to, as DIR/image-N.bmp (required but with --ask)");
  args.Text("name", 0, "APP", &name, "the name the framework is opened under (the owner a second process is told)",
            "a name of sixty characters");
  args.Integer("turns", 0, "N", &turns, 1, 1000000,
               "how long to wait for each step (an image, the replay, the second process, the end), in turns of the "
               "run loop of at most 10 ms each");
  args.Flag("ask", 0, &ask, "be the second process: try to open the framework and print the result and the owner");
  args.Epilog(
      "On a simulated pen the run ends when every pass of its stream has delivered its\n"
      "line (or, when the setting unplugs the pen, when it is unplugged); on a real\n"
      "pen when the pen is unplugged. Exit status 0 when every step happened, 1 when\n"
      "one did not (standard error says which) or an image could not be written.");
  if (const auto status = args.Parse(argc, argv)) return *status;
  if (library.empty()) return args.UsageError("--library is required");
  if (!ask && outDir.empty()) return args.UsageError("--out is required");
  if (!ask) {
    struct stat info {};
    if (::stat(outDir.c_str(), &info) != 0) return ToolArgs::Fail(kProgram, outDir, errno);
    if (!S_ISDIR(info.st_mode)) return ToolArgs::Fail(kProgram, outDir, ENOTDIR);
  }
  SSimulation simulation;
  if (!ask && !ReadSimulation(&simulation)) return ToolArgs::kExitFailure;
  const int wait = static_cast<int>(turns);
  // The child shares this standard output. Line buffering lets each finished line out at once, so
  // the lines of both processes keep their order even when the output is a file or a pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (!Load(library.c_str())) return ToolArgs::kExitFailure;
  if (ask) return Ask();

  char owner[64] = {};
  const _StyloCoreAPIStatus status = api.InitializeStyloCore("0.1.1", name.c_str(), owner);
  if (status != 0) {
    std::fprintf(stderr, "%s: InitializeStyloCore %d (owner \"%s\")\n", kProgram, status, owner);
    return ToolArgs::kExitFailure;
  }
  api.SetPenConnectCallbackFunc(OnConnect);
  api.SetScanStartCallbackFunc(OnStart);
  api.SetScanStopCallbackFunc(OnStop);
  api.SetButtonCallbackFunc(OnButton);
  api.SetScanImageCoordCallbackFunc(OnCoord);
  api.SetScanImageCallbackFunc(OnImage);
  api.SetUsbDataCallbackFunc(OnUsbData);
  int rc = 0;
  // Turn also returns true when the pen goes away, so sawImage is tested again: an unplugging
  // before the first image counts as a failure.
  if (!Turn([] { return sawImage || disconnected; }, wait) || !sawImage) {
    std::fprintf(stderr, "%s: no image arrived\n", kProgram);
    rc = 1;
  }
  if (rc == 0) {
    // An image alone does not show that the recorded bytes are ready. Replay needs both the kept
    // handle and a non-empty engine record, so the loop turns until both are there.
    Turn([] {
      int size = 0;
      api.UsbDataBufferSize(nullptr, &size);
      return keptRecord && size > 0;
    }, wait);
    if (!Replay()) {
      std::fprintf(stderr, "%s: the replay did not give the same image\n", kProgram);
      rc = 1;
    }
  }
  // A second process asks for the pen while this one turns its loop.
  if (rc == 0) {
    pid_t child = 0;
    // The child gets the same library but neither --out nor --name, which --ask does not need. The
    // list must end with a null pointer, and argv[0] is used as a path without a search of PATH.
    std::vector<char*> childArgs = {argv[0], const_cast<char*>("--library"), library.data(),
                                    const_cast<char*>("--ask"), nullptr};
    if (posix_spawn(&child, argv[0], nullptr, nullptr, childArgs.data(), environ) == 0) {
      int childStatus = 0;
      // WNOHANG returns at once while the child runs, so this process's loop keeps turning. Turn's
      // result is not used: its closing test calls waitpid again, which no longer finds a child
      // already reaped.
      Turn([&] { return waitpid(child, &childStatus, WNOHANG) == child; }, wait);
      if (!WIFEXITED(childStatus) || WEXITSTATUS(childStatus) != 0) {
        std::fprintf(stderr, "%s: the second process was not refused\n", kProgram);
        rc = 1;
      }
    }
  }
  if (rc == 0 && simulation.on && !simulation.unplugs) {
    // The stream is spent when each of its passes has delivered its line.
    const int expected = static_cast<int>(simulation.passes);
    // Replayed images do not raise the count, so two passes need two live images. The wait also
    // ends on an unplugging, hence the second look at the count.
    if (Turn([expected] { return images >= expected || disconnected; }, wait) && images >= expected) {
      std::printf("end of the simulated pen's stream: %d pass(es), %d image(s)\n", expected, images);
    } else {
      std::fprintf(stderr, "%s: %d of the stream's %d passes delivered a line\n", kProgram, images, expected);
      rc = 1;
    }
  } else if (rc == 0 && !Turn([] { return disconnected; }, wait)) {
    std::fprintf(stderr, "%s: the pen was not unplugged\n", kProgram);
    rc = 1;
  }
  // Later steps record failure in rc instead of returning, so this call is reached on every path
  // after a successful opening.
  api.UnInitializeStyloCore();
  if (rc == 0 && writeFailed) rc = 1;
  return rc;
}

// pendemo: a client of the pen framework. Loads libStyloCore.so with dlopen,
// turns its run loop and prints every event of the pen in order: the
// connection, each pass (start, buttons, coordinates, stop, the image with
// its bitmap file), the replay of the recorded bytes, a second process's
// refused opening and the unplugging.
//
// With --ask it is that second process: it tries to open the framework and
// prints the result and the owner's name.

#include "pen/stylo_core.h"
#include "platform/runloop/run_loop.h"

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

const char kUsage[] =
    "usage: tvo-pendemo --library libStyloCore.so --out DIR [--name APP] [--turns N]\n"
    "       tvo-pendemo --library libStyloCore.so --ask\n"
    "Runs the pen framework on the pen that TVO_PEN_SIMULATION describes (else a real\n"
    "pen) and prints its events; images are written as DIR/image-N.bmp.\n";

#define STYLO_FUNCTIONS(X)                                                                      \
  X(InitializeStyloCore) X(UnInitializeStyloCore) X(SetScanStartCallbackFunc)                   \
  X(SetScanStopCallbackFunc) X(SetScanImageCallbackFunc) X(SetButtonCallbackFunc)               \
  X(SetPenConnectCallbackFunc) X(SetScanImageCoordCallbackFunc) X(SetUsbDataCallbackFunc)       \
  X(GetScanImageWidth) X(GetScanImageHeight) X(GetScanImageBitmapSize) X(WriteScanImageBitmap)  \
  X(GetScanImageRawSize) X(WriteRawScanImage) X(DestroyScanImage) X(CreateUsbData)              \
  X(DestroyUsbData) X(ResendUsbDataToImageLib) X(UsbDataBufferSize) X(WriteUsbDataToBuffer)     \
  X(IsPenPresent)

struct SApi {
#define MEMBER(name) decltype(&::name) name = nullptr;
  STYLO_FUNCTIONS(MEMBER)
#undef MEMBER
};

SApi api;
std::string outDir;
uint32_t nextSequence = 1;
int images = 0;
bool connected = false, disconnected = false, sawImage = false;
std::vector<uint8_t> lastImage;   // raw bits of the last live image
bool replaying = false, replaySame = false;

bool Load(const char* path) {
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "tvo-pendemo: %s\n", dlerror());
    return false;
  }
#define RESOLVE(name)                                                            \
  api.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));         \
  if (!api.name) {                                                               \
    std::fprintf(stderr, "tvo-pendemo: %s lacks %s\n", path, #name);             \
    return false;                                                                \
  }
  STYLO_FUNCTIONS(RESOLVE)
#undef RESOLVE
  return true;
}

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
uint32_t OnStart() {
  std::printf("start: sequence %u\n", nextSequence);
  return nextSequence++;
}
void OnButton(uint8_t button, uint8_t state) { std::printf("button %u state %u\n", button, state); }
void OnCoord(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { std::printf("coordinates %u %u %u %u\n", a, b, c, d); }
void OnStop(uint32_t sequence) { std::printf("stop %u\n", sequence); }

void OnImage(ScanImage* image, uint32_t sequence, _StyloCoreScanError code) {
  int width = 0, height = 0, size = 0;
  api.GetScanImageWidth(image, &width);
  api.GetScanImageHeight(image, &height);
  api.GetScanImageBitmapSize(image, &size);
  const std::vector<uint8_t> bits = RawBits(image);
  if (replaying) {
    replaySame = bits == lastImage;
    std::printf("replayed image %u: %dx%d code %d, %s\n", sequence, width, height, code,
                replaySame ? "the same image" : "a different image");
  } else {
    std::vector<uint8_t> bmp(static_cast<size_t>(size));
    api.WriteScanImageBitmap(image, bmp.data(), size);
    const std::string path = outDir + "/image-" + std::to_string(images++) + ".bmp";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(bmp.data(), 1, bmp.size(), f);
      std::fclose(f);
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
void OnUsbData(StyloUsbDataHandle* handle) {
  if (keptRecord) api.DestroyUsbData(&keptRecord);
  keptRecord = handle;
}

bool Replay() {
  int size = 0;
  api.UsbDataBufferSize(nullptr, &size);
  std::vector<uint8_t> rest(static_cast<size_t>(size));
  StyloUsbDataHandle* tail = nullptr;
  if (size <= 0 || api.WriteUsbDataToBuffer(nullptr, rest.data(), size) != 0 ||
      api.CreateUsbData(&tail, rest.data(), size) != 0)
    return false;
  std::printf("replaying the recorded bytes\n");
  replaying = true;
  const bool ok = api.ResendUsbDataToImageLib(keptRecord) == 0 && api.ResendUsbDataToImageLib(tail) == 0;
  replaying = false;
  api.DestroyUsbData(&tail);
  return ok && replaySame;
}

bool Turn(const std::function<bool()>& done, int turns) {
  for (int i = 0; i < turns && !done(); ++i) platform::CRunLoop::Current().RunOnce(10);
  return done();
}

int Ask() {
  char owner[64];
  std::memset(owner, 0, sizeof owner);
  const _StyloCoreAPIStatus status = api.InitializeStyloCore("0.1.1", "second-process", owner);
  std::printf("second process: InitializeStyloCore %d, owner \"%s\" (%zu characters)\n", status, owner,
              std::strlen(owner));
  if (status == 0) api.UnInitializeStyloCore();
  return status == 1 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const char* library = nullptr;
  std::string name = "pendemo-owner-with-a-name-of-sixty-characters-for-the-demo..";
  bool ask = false;
  int turns = 3000;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--library" && i + 1 < argc) library = argv[++i];
    else if (a == "--out" && i + 1 < argc) outDir = argv[++i];
    else if (a == "--name" && i + 1 < argc) name = argv[++i];
    else if (a == "--turns" && i + 1 < argc) turns = std::atoi(argv[++i]);
    else if (a == "--ask") ask = true;
    else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (!library || (!ask && outDir.empty())) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (!Load(library)) return 1;
  if (ask) return Ask();

  char owner[64] = {};
  const _StyloCoreAPIStatus status = api.InitializeStyloCore("0.1.1", name.c_str(), owner);
  if (status != 0) {
    std::fprintf(stderr, "tvo-pendemo: InitializeStyloCore %d (owner \"%s\")\n", status, owner);
    return 1;
  }
  api.SetPenConnectCallbackFunc(OnConnect);
  api.SetScanStartCallbackFunc(OnStart);
  api.SetScanStopCallbackFunc(OnStop);
  api.SetButtonCallbackFunc(OnButton);
  api.SetScanImageCoordCallbackFunc(OnCoord);
  api.SetScanImageCallbackFunc(OnImage);
  api.SetUsbDataCallbackFunc(OnUsbData);
  int rc = 0;
  if (!Turn([] { return sawImage; }, turns)) {
    std::fprintf(stderr, "tvo-pendemo: no image arrived\n");
    rc = 1;
  }
  if (rc == 0) {
    Turn([] {
      int size = 0;
      api.UsbDataBufferSize(nullptr, &size);
      return keptRecord && size > 0;
    }, turns);
    if (!Replay()) {
      std::fprintf(stderr, "tvo-pendemo: the replay did not give the same image\n");
      rc = 1;
    }
  }
  // A second process asks for the pen while this one turns its loop.
  if (rc == 0) {
    pid_t child = 0;
    std::vector<char*> args = {argv[0], const_cast<char*>("--library"), const_cast<char*>(library),
                               const_cast<char*>("--ask"), nullptr};
    if (posix_spawn(&child, argv[0], nullptr, nullptr, args.data(), environ) == 0) {
      int childStatus = 0;
      Turn([&] { return waitpid(child, &childStatus, WNOHANG) == child; }, turns);
      if (!WIFEXITED(childStatus) || WEXITSTATUS(childStatus) != 0) rc = 1;
    }
  }
  if (rc == 0 && !Turn([] { return disconnected; }, turns)) {
    std::fprintf(stderr, "tvo-pendemo: the pen was not unplugged\n");
    rc = 1;
  }
  api.UnInitializeStyloCore();
  return rc;
}

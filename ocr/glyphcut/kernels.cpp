/*
 * Keeps at most one recognition kernel loaded, with the state for it in file-level globals that
 * have no locking. A load request maps the character set to a table row, frees the previous kernel
 * if its id differs, opens the row's libraries, starts the engine for the set and, for sets 0x0200
 * to 0x0600, opens the detector last. Entries are then fetched by library and index, and read as
 * null once the library is closed. Failures unwind through one path that leaves no kernel current.
 */
#include "ocr/glyphcut/kernels.h"

#include "ocr/libfolder/lib_folder.h"

#include <dlfcn.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace glyphcut {

namespace {

// Indexed by the ELibrary value, so rows must stay in the enum's order. Entry positions matter
// too: in the alphabetic rows 0 starts the engine and 1 closes it, while in the first three rows 1
// is a line recognizer.
constexpr SKernelFiles kLibraries[kLibraryCount] = {
    {"libhanzirec.so", {"RecogChar", "RecogLine"}},
    {"libkanjirec.so", {"RecogCharJAP", "RecogLineJAP"}},
    {"libhangulrec.so", {"RecogCharKSC", "RecogLineKSC"}},
    {"libalpharec.so", {"QRKCtlIni", "QRKCtlClose", "QRKGetResult"}},
    {"libalpharecNEU.so", {"QRKCtlIni_NEU", "QRKCtlClose_NEU", "QRKGetResult_NEU", "QRKGetCharResult_NEU"}},
    {"libalpharecEEU.so", {"QRKCtlIni_EEU", "QRKCtlClose_EEU", "QRKGetResult_EEU"}},
    {"libalpharecRus.so", {"QRKCtlIni_RUS", "QRKCtlClose_RUS", "QRKGetResult_RUS"}},
    {"libalpharecGR.so", {"QRKCtlIni_GR", "QRKCtlClose_GR", "QRKGetResult_GR"}},
    {"libalpharecTKY.so", {"QRKCtlIni_TKY", "QRKCtlClose_TKY", "QRKGetResult_TKY"}},
    {"liblatindetect.so", {"EngDetect"}},
};

constexpr ELibrary kNone = ELibrary::kCount;
// KernelOf takes the English row by its position, 3, so inserting or moving rows above it means
// changing that index as well.
constexpr SKernelRow kKernels[] = {
    {kKernelChinese, 0x0200, 0x0300, {ELibrary::kHanzi, ELibrary::kEnglish}, ELibrary::kEnglish, false},
    {kKernelJapanese, 0x0400, 0x0400, {ELibrary::kKanji, ELibrary::kEnglish}, ELibrary::kEnglish, false},
    {kKernelKorean, 0x0500, 0x0500, {ELibrary::kHangul, ELibrary::kEnglish}, ELibrary::kEnglish, false},
    {kKernelEnglish, 0x0600, 0x0600, {ELibrary::kEnglish, kNone}, ELibrary::kEnglish, false},
    {kKernelNeu, 0x0700, 0x1000, {ELibrary::kNeu, kNone}, ELibrary::kNeu, true},
    {kKernelEeu, 0x1300, 0x1900, {ELibrary::kEeu, kNone}, ELibrary::kEeu, false},
    {kKernelRus, 0x1200, 0x1200, {ELibrary::kRus, kNone}, ELibrary::kRus, false},
    {kKernelGreek, 0x1A00, 0x1A00, {ELibrary::kGreek, kNone}, ELibrary::kGreek, false},
    {kKernelTurkish, 0x1100, 0x1100, {ELibrary::kTurkish, kNone}, ELibrary::kTurkish, false},
};

// The loaded libraries and their bound entries, cleared together.
struct SLoaded {
  void* handle = nullptr;
  void* entries[kMaxEntries] = {};
};
SLoaded g_libraries[kLibraryCount];
int16_t g_lastKernel = 0;   // Last_Recog_Kernal
uint16_t g_lastCharSet = 0;  // Last_CharSet
// Whether the current kernel's engine runs (for g_lastCharSet): the set
// 0x0000 of the English kernel leaves g_lastCharSet at 0.
bool g_engineStarted = false;

SLoaded& Slot(ELibrary library) { return g_libraries[static_cast<int>(library)]; }

std::string PathOf(ELibrary library) { return Folder() + KernelFiles(library).file; }

// Text beyond 1023 characters is cut off, not overrun.
void VLine(const char* format, va_list args) {
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  std::fprintf(stderr, "glyphcut: %s\n", text);
}

void Close(ELibrary library) {
  SLoaded& slot = Slot(library);
  if (!slot.handle) return;
  Trace("close %s", PathOf(library).c_str());
  dlclose(slot.handle);
  // Clears the entries together with the handle, so no pointer into the unloaded library can still
  // be fetched.
  slot = SLoaded{};
}

// Opens and binds one library unless it is open; false with a line saying why.
bool Open(ELibrary library) {
  SLoaded& slot = Slot(library);
  if (slot.handle) return true;
  const SKernelFiles& files = KernelFiles(library);
  // Without a folder the path would be a bare file name, which dlopen looks up in the system's
  // library directories instead.
  if (Folder().empty()) {
    Refuse("cannot load %s: the folder of libglyphcut.so is unknown", files.file);
    return false;
  }
  const std::string path = PathOf(library);
  // PATH_MAX counts the terminating null, so a path of exactly that length is already too long.
  if (path.size() >= PATH_MAX) {
    Refuse("cannot load %s from %s: the path is too long", files.file, Folder().c_str());
    return false;
  }
  // RTLD_NOW makes unresolved symbols fail here rather than at the first call into the library.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    Refuse("cannot load %s from %s: %s", files.file, Folder().c_str(), why ? why : "unknown error");
    return false;
  }
  Trace("load %s", path.c_str());
  // Filled aside and stored only once every entry is bound, so a failure leaves the slot empty.
  SLoaded loaded;
  loaded.handle = handle;
  // The bound on i is needed besides the null check: the NEU row uses all four places and has no
  // null at its end.
  for (int i = 0; i < kMaxEntries && files.entries[i]; ++i) {
    loaded.entries[i] = dlsym(handle, files.entries[i]);
    if (!loaded.entries[i]) {
      Refuse("%s in %s has no entry %s", files.file, Folder().c_str(), files.entries[i]);
      dlclose(handle);
      return false;
    }
    Trace("bind %s", files.entries[i]);
  }
  slot = loaded;
  return true;
}

// Calls the close entry of an open alphabetic library.
void CloseEngine(ELibrary library) {
  if (auto close = EntryAs<PFN_QrkCtlClose>(library, 1)) {
    Trace("%s ()", KernelFiles(library).entries[1]);
    close();
  }
}

// Starts the kernel's engine for the set: skipped when it runs for this set,
// closed and started again for another set of the same kernel.
bool StartEngine(const SKernelRow& kernel, uint16_t charSetHigh) {
  // Set 0x0300 after 0x0200 stays in the Chinese kernel but does not match here, so the English
  // engine is closed and started again.
  if (g_engineStarted && g_lastCharSet == charSetHigh) return true;
  if (g_engineStarted) CloseEngine(kernel.engine);
  g_engineStarted = false;
  g_lastCharSet = charSetHigh;
  const char* name = KernelFiles(kernel.engine).entries[0];
  int started = 0;
  if (kernel.country) {
    // Set 0x0900 is 2304, and 2304 / 256 - 5 gives country 4; the NEU range 0x0700 to 0x1000 gives
    // 2 to 11.
    const short country = static_cast<short>(charSetHigh / 256 - 5);
    Trace("start %s (%d)", name, country);
    if (auto start = EntryAs<PFN_QrkCtlIniCountry>(kernel.engine, 0)) started = start(country);
  } else {
    Trace("start %s ()", name);
    if (auto start = EntryAs<PFN_QrkCtlIni>(kernel.engine, 0)) started = start();
  }
  if (!started) {
    Refuse("%s of %s in %s refused to start", name, KernelFiles(kernel.engine).file, Folder().c_str());
    // The engine did not start: nothing to close.
    g_lastCharSet = 0;
    return false;
  }
  g_engineStarted = true;
  return true;
}

// After any failure: every library of the kernel closed (its engine closed
// first when it had started), no kernel remembered.
int32_t Fail(const SKernelRow* kernel, bool engineStarted) {
  if (kernel && engineStarted) {
    FreeLib(kernel->id);
  } else if (kernel) {
    // The engine is not running, so its close entry must not be called; the libraries are only
    // unloaded. The detector may still be open from an earlier set of the same kernel.
    for (const ELibrary library : kernel->libraries)
      if (library != ELibrary::kCount) Close(library);
    Close(ELibrary::kDetect);
  }
  g_lastKernel = 0;
  g_lastCharSet = 0;
  g_engineStarted = false;
  return 0;
}

}  // namespace

const SKernelFiles& KernelFiles(ELibrary library) { return kLibraries[static_cast<int>(library)]; }

const SKernelRow* KernelOf(uint16_t charSetHigh, uint16_t charSetLow) {
  if (charSetHigh == 0) return charSetLow == 0xC0 ? &kKernels[3] : nullptr;
  for (const SKernelRow& k : kKernels)
    if (charSetHigh >= k.firstSet && charSetHigh <= k.lastSet) return &k;
  return nullptr;
}

void* Entry(ELibrary library, int index) {
  if (library == ELibrary::kCount || index < 0 || index >= kMaxEntries) return nullptr;
  return Slot(library).entries[index];
}

bool IsOpen(ELibrary library) { return library != ELibrary::kCount && Slot(library).handle != nullptr; }

int16_t LastKernel() { return g_lastKernel; }
uint16_t LastCharSet() { return g_lastCharSet; }

const std::string& Folder() { return szPath; }

// Leaves g_lastKernel alone. Loading the same kernel afterwards still works, because the closed
// libraries are reopened and the cleared flag forces an engine start.
int32_t FreeLib(int16_t id) {
  switch (id) {
    case kKernelChinese: Close(ELibrary::kHanzi); break;
    case kKernelJapanese: Close(ELibrary::kKanji); break;
    case kKernelKorean: Close(ELibrary::kHangul); break;
    case kKernelEnglish: break;
    case kKernelNeu: case kKernelEeu: case kKernelRus: case kKernelGreek: case kKernelTurkish: {
      for (const SKernelRow& k : kKernels)
        if (k.id == id && IsOpen(k.engine)) {
          CloseEngine(k.engine);
          Close(k.engine);
        }
      g_lastCharSet = 0;
      g_engineStarted = false;
      return 1;
    }
    default: return 1;
  }
  // Reached by the four kernels that share the detector and the English engine. The engine's close
  // entry has to run before its library is unloaded.
  Close(ELibrary::kDetect);
  if (IsOpen(ELibrary::kEnglish)) {
    CloseEngine(ELibrary::kEnglish);
    Close(ELibrary::kEnglish);
  }
  g_lastCharSet = 0;
  g_engineStarted = false;
  return 1;
}

// A set without a kernel skips the first block and leaves the loaded kernel as it is.
int32_t LoadLib(uint16_t charSetHigh, uint16_t charSetLow) {
  const SKernelRow* kernel = KernelOf(charSetHigh, charSetLow);
  if (kernel) {
    if (g_lastKernel != kernel->id) {
      if (g_lastKernel != 0) FreeLib(g_lastKernel);
      g_lastKernel = kernel->id;
    }
    // Libraries that are already open return at once, so repeated calls for one set load nothing
    // again.
    for (const ELibrary library : kernel->libraries)
      if (library != ELibrary::kCount && !Open(library)) return Fail(kernel, false);
    if (!StartEngine(*kernel, charSetHigh)) return Fail(kernel, false);
  }
  // The engine is running by now, so a failure here passes true to have it closed first. Set
  // 0x0000 with 0xC0 uses the English kernel but falls below this range and loads no detector.
  if (charSetHigh >= 0x0200 && charSetHigh <= 0x0600 && !IsOpen(ELibrary::kDetect) && !Open(ELibrary::kDetect))
    return Fail(kernel, true);
  return 1;
}

void Trace(const char* format, ...) {
  const char* v = std::getenv("TVO_OCR_TRACE");
  // The variable is read on each call, and an empty value counts as unset.
  if (!v || !*v) return;
  va_list args;
  va_start(args, format);
  VLine(format, args);
  va_end(args);
}

void Refuse(const char* format, ...) {
  va_list args;
  va_start(args, format);
  VLine(format, args);
  va_end(args);
}

}  // namespace glyphcut

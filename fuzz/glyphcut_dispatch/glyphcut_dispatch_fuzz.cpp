// The segmentation's dispatch through TestSegment on fuzzed lines: the test
// build with spy segmenters and the fake kernels, in one folder made once.
//
// Input: records of 6 bytes, one line each: the character-set word (2 bytes,
// high byte first), the mode (byte - 2: -2 to 253), the layout code, the
// kernels' answers (bit 0: the English start refuses, bit 1: the other
// starts refuse, bits 2-3: the detector's answer 0, 1, 2 or -1, bit 4: the
// line entries fail, bit 5: a 24-bit image), and a change to the folder
// (0 none; else the fake (byte - 1) % 10 is removed, or put back, with
// bit 7 its build without the last entry).
//
// Every answer is 0 or 1, and no entry is called of a library that the log
// does not show loaded.
#include "testsupport/fakekernels/fake_log.h"
#include "testsupport/fakekernels/kernel_folder.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

struct SWorld {
  fakekernels::CKernelFolder folder;
  std::set<std::string> present;
  std::unique_ptr<fakekernels::SSegmentation> segmentation;
  SWorld() {
    folder.Add(GLYPHCUT_SPIED, "libglyphcut.so");
    folder.AddAllFakes();
    for (const char* file : fakekernels::kFakeFiles) present.insert(file);
    segmentation = std::make_unique<fakekernels::SSegmentation>(folder);
    if (!segmentation->TestSegment) std::abort();
  }
};

// The library a logged entry call belongs to, or empty for other lines.
std::string FileOfCall(const std::string& call) {
  static const std::pair<const char*, const char*> kSuffixes[] = {
      {"_NEU(", "libalpharecNEU.so"}, {"_EEU(", "libalpharecEEU.so"}, {"_RUS(", "libalpharecRus.so"},
      {"_GR(", "libalpharecGR.so"},   {"_TKY(", "libalpharecTKY.so"}, {"JAP(", "libkanjirec.so"},
      {"KSC(", "libhangulrec.so"},
  };
  if (call.rfind("load ", 0) == 0 || call.rfind("unload ", 0) == 0 || call.find(" on ") != std::string::npos ||
      call.rfind("merge ", 0) == 0 || call.rfind("Latin runs", 0) == 0)
    return {};
  for (const auto& [suffix, file] : kSuffixes)
    if (call.find(suffix) != std::string::npos) return file;
  if (call.rfind("EngDetect(", 0) == 0) return "liblatindetect.so";
  if (call.rfind("RecogChar(", 0) == 0 || call.rfind("RecogLine(", 0) == 0) return "libhanzirec.so";
  if (call.rfind("QRK", 0) == 0) return "libalpharec.so";
  std::fprintf(stderr, "unknown call %s\n", call.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SWorld world;
  static std::map<std::string, int> loaded;
  for (size_t at = 0; at + 6 <= size && at < 6 * 64; at += 6) {
    const uint16_t charSet = static_cast<uint16_t>(data[at] << 8 | data[at + 1]);
    const auto mode = static_cast<int16_t>(data[at + 2] - 2);
    uint8_t layout = data[at + 3];
    const uint8_t answers = data[at + 4];
    const uint8_t change = data[at + 5];
    if (change) {
      const std::string file = fakekernels::kFakeFiles[(change & 0x7F) % 10];
      if (world.present.erase(file)) world.folder.Remove(file);
      else {
        world.folder.AddFake(file, (change & 0x80) && (file == "libhanzirec.so" || file == "libalpharecNEU.so" ||
                                                       file == "liblatindetect.so"));
        world.present.insert(file);
      }
    }
    fakekernels::Reset();
    fakekernels::SScript& script = fakekernels::Script();
    if (answers & 1) script.starts["QRKCtlIni"] = 0;
    if (answers & 2)
      for (const char* start : {"QRKCtlIni_NEU", "QRKCtlIni_EEU", "QRKCtlIni_RUS", "QRKCtlIni_GR", "QRKCtlIni_TKY"})
        script.starts[start] = 0;
    static const int32_t kDetections[] = {0, 1, 2, -1};
    script.detectDefault = kDetections[(answers >> 2) & 3];
    script.lineAnswer = (answers & 0x10) ? 0 : 1;
    script.latinLines = {fakekernels::Reading("Hello wo"), fakekernels::Reading("#$%&")};
    fakekernels::SLine line((answers & 0x20) ? 24 : 1);
    script.mainList = &line.blocks;
    const uint32_t answer = line.Segment(world.segmentation->TestSegment, charSet, mode, layout);
    if (answer > 1) std::abort();
    for (const std::string& call : fakekernels::Calls()) {
      if (call.rfind("load ", 0) == 0) ++loaded[call.substr(5)];
      else if (call.rfind("unload ", 0) == 0) --loaded[call.substr(7)];
      else if (const std::string file = FileOfCall(call); !file.empty() && loaded[file] <= 0) {
        std::fprintf(stderr, "%s called with %s not loaded\n", call.c_str(), file.c_str());
        std::abort();
      }
    }
  }
  return 0;
}

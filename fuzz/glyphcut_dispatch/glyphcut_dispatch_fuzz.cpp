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
// Bit 6 of the answers byte hands the line to the shipped segmenters and
// merges, and the 34 bytes after the record script what the engines answer:
// a count byte (low 3 bits: entries, bit 7: a count of 300 in the result)
// and four entries of 4 bytes for the alphabetic engine's line result (code,
// score, left, width and rows), then a count byte and four characters of 4
// bytes for the CJK line recognizer's reading (code, distance, left and
// width, candidate count and node kind from the last byte).
//
// Every answer is 0 or 1, no entry is called of a library that the log
// does not show loaded, and the block list is well formed after each line.
#include "ocr/shared/pixeltools_records.h"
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
#include <vector>

namespace {

using pixeltools::_BLIST;
using pixeltools::_BNODE;

constexpr size_t kRecord = 6;
constexpr size_t kReadings = 34;

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "block list broken: %s\n", what);
  std::abort();
}

// Links both ways, parents, kinds and candidate counts, and the list's
// counters against what its tree holds.
void CheckList(_BLIST& blocks) {
  uint32_t groups = 0, lines = 0, chars = 0;
  const _BNODE* previousGroup = nullptr;
  for (_BNODE* g = blocks.GetHead(); g; previousGroup = g, g = g->next) {
    if (++groups > blocks.dwUsed) Broken("more groups than nodes in use");
    if (g->prev != previousGroup || g->parent || g->type != pixeltools::BLOCK_GROUP) Broken("group");
    const _BNODE* previousLine = nullptr;
    for (_BNODE* l = g->child; l; previousLine = l, l = l->next) {
      if (++lines > blocks.dwUsed) Broken("more lines than nodes in use");
      if (l->prev != previousLine || l->parent != g || l->type != pixeltools::BLOCK_LINE) Broken("line");
      const _BNODE* previousChar = nullptr;
      for (_BNODE* c = l->child; c; previousChar = c, c = c->next) {
        if (++chars > blocks.dwUsed) Broken("more characters than nodes in use");
        if (c->prev != previousChar || c->parent != l || c->child) Broken("character");
        if (c->wCandNum > pixeltools::kMaxCandidates) Broken("candidate count");
      }
    }
  }
  if (groups + lines + chars != blocks.dwUsed) Broken("nodes in use");
}

// The engines' answers for the shipped segmenters, from the bytes after a
// record.
void ScriptReadings(const uint8_t* r, fakekernels::SScript& script) {
  std::vector<short> result{static_cast<short>((r[0] & 0x80) ? 300 : (r[0] & 7) % 5)};
  for (int i = 0; i < 4; ++i) {
    const uint8_t* e = r + 1 + 4 * i;
    const auto left = static_cast<short>(static_cast<int8_t>(e[2]) * 2);
    result.insert(result.end(), {static_cast<short>(e[0] | e[1] << 8), left,
                                 static_cast<short>(left + (e[3] & 0x3F)), static_cast<short>(e[3] >> 6),
                                 static_cast<short>(20 + (e[3] >> 4))});
  }
  script.lineResults = {result, result};
  std::vector<fakekernels::SCjkChar> cjk;
  const uint8_t* c = r + 17;
  for (int i = 0; i < (c[0] & 7) % 5; ++i) {
    const uint8_t* e = c + 1 + 4 * i;
    const auto left = static_cast<int16_t>(static_cast<int8_t>(e[2]));
    const bool twoByte = e[3] & 0x80;
    cjk.push_back({static_cast<uint16_t>(twoByte ? (0xA4 | e[0] << 8) : e[0]), static_cast<uint16_t>(e[1] * 16),
                   left, static_cast<int16_t>(27 + (e[3] & 7)), static_cast<int16_t>(left + (e[3] & 0x38)),
                   static_cast<int16_t>(4 - (e[3] & 3)), static_cast<uint16_t>(1 + ((e[3] >> 5) & 3) * 5),
                   (e[3] & 0x40) ? 2 : (e[1] == 0xFF ? 7 : 1)});
  }
  script.cjkLines = {cjk, cjk};
}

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
  for (size_t at = 0; at + kRecord <= size && at < kRecord * 64; at += kRecord) {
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
    if ((answers & 0x40) && at + kRecord + kReadings <= size) {
      script.realSegmenters = true;
      ScriptReadings(data + at + kRecord, script);
      at += kReadings;
    }
    fakekernels::SLine line((answers & 0x20) ? 24 : 1);
    script.mainList = &line.blocks;
    const uint32_t answer = line.Segment(world.segmentation->TestSegment, charSet, mode, layout);
    if (answer > 1) std::abort();
    CheckList(line.blocks);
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

/*
 * Sets up a temporary folder of library files, opens the segmentation library from it and builds a
 * synthetic line to run through it. The folder lives as long as its CKernelFolder, and
 * libglyphcut.so has to be added before an SSegmentation is made from it, or the handle and both
 * entries stay null. An SLine owns the bitmap, block list and settings whose addresses Segment
 * passes to the loaded function. Shape writes the list as text for comparison.
 */
#include "testsupport/fakekernels/kernel_folder.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace fakekernels {

namespace fs = std::filesystem;
using pixeltools::_BNODE;
using pixeltools::_MYRECT;

const char* const kFakeFiles[10] = {
    "libhanzirec.so",    "libkanjirec.so",    "libhangulrec.so", "libalpharec.so",   "libalpharecNEU.so",
    "libalpharecEEU.so", "libalpharecRus.so", "libalpharecGR.so", "libalpharecTKY.so", "liblatindetect.so",
};

CKernelFolder::CKernelFolder() {
  const char* base = std::getenv("TEST_TMPDIR");
  // A set and non-empty TEST_TMPDIR wins over the system's temporary folder. mkdtemp overwrites
  // the six X in the string's own buffer, so pattern holds the real name afterwards.
  std::string pattern = (base && *base ? std::string(base) : fs::temp_directory_path().string()) + "/kernels.XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder for the kernels");
  // As the loader names the folder of a library loaded from it.
  path_ = fs::canonical(pattern).string() + "/";
}

CKernelFolder::~CKernelFolder() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void CKernelFolder::AddFake(const std::string& file, bool missingEntry) {
  Add(std::string(TVO_FAKE_KERNEL_DIR) + (missingEntry ? "/missing/" : "/") + file, file);
}

void CKernelFolder::AddAllFakes() {
  for (const char* file : kFakeFiles) AddFake(file);
}

// A file is replaced by a new one, never rewritten: a library loaded from
// the old one keeps its pages.
void CKernelFolder::Add(const std::string& from, const std::string& as) {
  // Removing an absent file is no error, so a first copy takes the same path. Without this step
  // copy_file would fail on an existing target.
  fs::remove(path_ + as);
  fs::copy_file(from, path_ + as);
}

void CKernelFolder::Remove(const std::string& file) { fs::remove(path_ + file); }

SSegmentation::SSegmentation(const CKernelFolder& folder) {
  // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the open and
  // not a later call. RTLD_LOCAL keeps its symbols from serving libraries loaded afterwards.
  handle = dlopen((folder.Path() + "libglyphcut.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "%s\n", dlerror());
    return;
  }
  // dlsym gives null for an absent name, so an entry can be null even when the handle is not.
  TestSegment = reinterpret_cast<PFN_TestSegment>(dlsym(handle, "TestSegment"));
  MyRecognition = reinterpret_cast<PFN_MyRecognition>(dlsym(handle, "MyRecognition"));
}

SSegmentation::~SSegmentation() {
  if (handle) dlclose(handle);
}

namespace {

// 96 pixels at 1 bit are 12 bytes, already a multiple of 4; kRowBytes holds for the 1-bit image
// alone.
constexpr int kWidth = 96, kHeight = 32, kRowBytes = 12;

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

SLine::SLine(uint16_t bitCount) : header(40, 0), palette{0, 0, 0, 0, 255, 255, 255, 0} {
  Put32(header, 0, 40);
  Put32(header, 4, kWidth);
  Put32(header, 8, kHeight);
  Put16(header, 12, 1);
  Put16(header, 14, bitCount);
  // Rows are rounded up to 4 bytes: 1 bit gives (96 + 31) / 32 * 4 = 12, 24 bits give (2304 + 31)
  // / 32 * 4 = 288.
  const size_t rowBytes = (static_cast<size_t>(bitCount) * kWidth + 31) / 32 * 4;
  bits.assign(rowBytes * kHeight, 0xFF);
  // Clearing a bit makes ink, as palette entry 0 is black. Block c = 1 covers x 15 to 22. Other
  // depths get no ink, though the list below still describes eight characters.
  if (bitCount == 1)
    for (int c = 0; c < 8; ++c)
      for (int y = 4; y <= 27; ++y)
        for (int x = 4 + 11 * c; x < 12 + 11 * c; ++x)
          bits[static_cast<size_t>(y) * kRowBytes + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
  // The record points into the three vectors, so they must not be resized from here on.
  record = _BITMAPPTR{header.data(), palette.data(), bits.data()};
  if (!blocks.Constructor(1000, 500)) throw std::runtime_error("no block list");
  // The box is inclusive with rows counted bottom-up, so top is 27 and bottom 4. Its right edge is
  // that of the last block: 4 + 11 * 7 + 7 = 88.
  _BNODE* group = blocks.RequestGroup(nullptr, nullptr, _MYRECT{4, 27, 88, 4, 0});
  _BNODE* line = blocks.RequestLine(group, nullptr, nullptr, _MYRECT{4, 27, 88, 4, 0});
  _BNODE* previous = nullptr;
  for (int c = 0; c < 8; ++c) {
    const auto left = static_cast<int16_t>(4 + 11 * c);
    previous = blocks.RequestCharacter(line, previous, nullptr, _MYRECT{left, 27, static_cast<int16_t>(left + 7), 4, 0});
  }
  settings.byDirection = 3;
}

// Pairs with the explicit Constructor call made when the line was built.
SLine::~SLine() { blocks.Destructor(); }

uint32_t SLine::Segment(PFN_TestSegment segment, uint16_t charSet, int16_t mode, uint8_t& layout) {
  settings.wCharSet = charSet;
  return segment(&pointer, &blocks, &settings, nullptr, &layout, mode);
}

// For callers that don't need the layout: it starts at 19 and what the call leaves in it is
// dropped.
uint32_t SLine::Segment(PFN_TestSegment segment, uint16_t charSet, int16_t mode) {
  uint8_t layout = 19;
  return Segment(segment, charSet, mode, layout);
}

std::string SLine::Shape() const {
  std::string text;
  char word[96];
  for (const _BNODE* g = blocks.pHead; g; g = g->next) {
    std::snprintf(word, sizeof word, "G%d[", g->wAttr);
    text += word;
    for (const _BNODE* l = g->child; l; l = l->next) {
      std::snprintf(word, sizeof word, "L%d(%d,%d,%d,%d){", l->wAttr, l->rect.left, l->rect.top, l->rect.right,
                    l->rect.bottom);
      text += word;
      for (const _BNODE* c = l->child; c; c = c->next) {
        // A character without candidates prints -1 as its code, so the first block would read
        // "-1:4,11 ".
        std::snprintf(word, sizeof word, "%d:%d,%d ", c->wCandNum ? c->wCandCode[0] : -1, c->rect.left, c->rect.right);
        text += word;
      }
      text += "}";
    }
    text += "]";
  }
  return text;
}

}  // namespace fakekernels

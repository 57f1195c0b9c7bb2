#pragma once
// A valid Korean template file for the fuzz targets of the Korean
// recognizer, and the means to put files beside the library in memory: the
// features are the ink of 2 x 2 mesh cells, every class has its templates,
// map node 0 lists a few classes of each range.
#include "fuzz/memory_files.h"
#include "ocr/cjkcore/cjk_template_file.h"
#include "ocr/hangulrec/hangulrec.h"
#include "ocr/libfolder/lib_folder.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

inline constexpr cjkcore::STemplateCounts kFuzzKoreanCounts{kClassEnd, kTemplateCount, kMemberSlots, kHangulClasses, 6};

inline const std::vector<uint8_t>& FuzzKoreanModel() {
  static const std::vector<uint8_t> file = [] {
    const cjkcore::STemplateCounts& c = kFuzzKoreanCounts;
    std::vector<uint8_t> f(c.FileSize(), 0);
    const auto put16 = [&f](size_t offset, size_t index, uint16_t v) { std::memcpy(&f[offset + 2 * index], &v, 2); };
    const auto put32 = [&f](size_t offset, size_t index, uint32_t v) { std::memcpy(&f[offset + 4 * index], &v, 4); };
    for (int i = 0; i < 256; ++i) put16(c.DequantiseOffset(), i, static_cast<uint16_t>((i - 128) * 64));
    for (int k = 0; k < 64; ++k)
      for (int r = 0; r < 2; ++r)
        for (int col = 0; col < 2; ++col)
          put16(c.MatrixOffset(), k * 640 + 128 + (2 * (k / 8) + r) * 16 + 2 * (k % 8) + col, 8192);
    uint32_t t = 0;
    for (int cls = 0; cls < kClassEnd; ++cls) {
      put16(c.ClassStartsOffset(), cls, static_cast<uint16_t>(t));
      for (int i = 0; i < (cls < 7233 ? 4 : 3); ++i, ++t) put16(c.CodesOffset(), t, hangulrec::ClassCode(cls));
    }
    put16(c.ClassStartsOffset(), kClassEnd, static_cast<uint16_t>(t));
    for (size_t i = 0; i < static_cast<size_t>(kTemplateCount) * 64; ++i)
      f[c.TemplatesOffset() + i] = static_cast<uint8_t>(128 + (i * 7919) % 60);
    const uint16_t members[] = {0, 1, 1200, 2349, 2350, 5618, 7237, kLatinBase, kLatinBase + 8, kDigitBase + 1,
                                kHalfSymbolBase, kHalfSymbolBase + 21, kHalfSymbolBase + 27};
    for (size_t i = 0; i < std::size(members); ++i) put16(c.MembersOffset(), i, members[i]);
    for (int n = 1; n <= 256; ++n) put32(c.NodeStartsOffset(), n, static_cast<uint32_t>(std::size(members)));
    for (int s = 0; s < kHangulClasses; ++s) {
      f[c.ExtraOffset() + 6 * s] = 21;
      f[c.ExtraOffset() + 6 * s + 1] = 40;
      f[c.ExtraOffset() + 6 * s + 2] = 1;
    }
    return f;
  }();
  return file;
}

// Writes a file into the library's folder (in memory) and points the
// library there, forgetting what it mapped before.
inline void PutBesideLibrary(const char* name, const uint8_t* data, size_t size) {
  static const char kFolder[] = "/tvo_hangulrec_fuzz";
  WriteFuzzMemoryFile(kFolder, name, data, size);
  FreeDatabase();
  szPath = std::string(kFolder) + "/";
}

// A fixed character image: a box with a bar through it.
inline CharInfo FuzzFixedCharacter(std::vector<uint8_t>& pixels) {
  pixels.assign(24 * 24, 0);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) pixels[y * 24 + x] = (x < 2 || x > 21 || y < 2 || y > 21 || x == 11) ? 1 : 0;
  CharInfo info{};
  info.wFlag = 0xF0;
  info.wHanja = 1;
  info.width = 24;
  info.height = 24;
  info.pImage = pixels.data();
  return info;
}

#pragma once

// A small stand-in for the trained template file, for the tests: features
// are 64 times the ink of 2 x 2 mesh cells (exactly quantised), every class
// has templates far from any character until a test gives it one made from
// an image, and map node 0 lists the classes a test lets compete.

#include "ocr/cjkcore/cjk_features.h"
#include "ocr/cjkcore/cjk_template_file.h"
#include "ocr/hangulrec/hangulrec.h"
#include "ocr/libfolder/lib_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace hangulrec_test {

inline constexpr cjkcore::STemplateCounts kKoreanCounts{kClassEnd, kTemplateCount, kMemberSlots, kHangulClasses, 6};

// A character image, rows of '#' (ink) and '.' (paper).
struct SGlyph {
  int16_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

inline SGlyph Glyph(const std::vector<std::string>& rows) {
  SGlyph g;
  g.height = static_cast<int16_t>(rows.size());
  g.width = static_cast<int16_t>(rows[0].size());
  for (const std::string& row : rows)
    for (char c : row) g.pixels.push_back(c == '#' ? 1 : 0);
  return g;
}

// A w x h image with ink where inked(x, y).
template <typename F>
SGlyph Drawn(int16_t w, int16_t h, F inked) {
  SGlyph g;
  g.width = w;
  g.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) g.pixels.push_back(inked(x, y) ? 1 : 0);
  return g;
}

inline CharInfo InfoOf(SGlyph& g, uint16_t flag = 0xF0, uint16_t hanja = 1, uint16_t type = 0) {
  CharInfo info{};
  info.wFlag = flag;
  info.wHanja = hanja;
  info.wCharType = type;
  info.width = g.width;
  info.height = g.height;
  info.pImage = g.pixels.data();
  return info;
}

class CTestModel {
 public:
  CTestModel() : file_(kKoreanCounts.FileSize(), 0) {
    Put<int16_t>(kKoreanCounts.DequantiseOffset(), 255, 32767);
    for (int i = 0; i < 255; ++i) Put<int16_t>(kKoreanCounts.DequantiseOffset(), i, static_cast<int16_t>((i - 128) * 64));
    for (int k = 0; k < 64; ++k) {
      const int br = k / 8, bc = k % 8;
      for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
          Put<int16_t>(kKoreanCounts.MatrixOffset(), k * 640 + 128 + (2 * br + r) * 16 + 2 * bc + c, 8192);
    }
    // Map node 0 at the origin, the others out of reach.
    for (int n = 1; n < 256; ++n)
      for (int k = 0; k < 64; ++k) Put<int16_t>(kKoreanCounts.NodesOffset(), n * 64 + k, 32767);
    uint32_t t = 0;
    for (int c = 0; c < kClassEnd; ++c) {
      Put<uint16_t>(kKoreanCounts.ClassStartsOffset(), c, static_cast<uint16_t>(t));
      const uint32_t n = c < 7233 ? 4 : 3;
      for (uint32_t i = 0; i < n; ++i, ++t) Put<uint16_t>(kKoreanCounts.CodesOffset(), t, hangulrec::ClassCode(c));
    }
    Put<uint16_t>(kKoreanCounts.ClassStartsOffset(), kClassEnd, static_cast<uint16_t>(t));
    std::memset(file_.data() + kKoreanCounts.TemplatesOffset(), 255, static_cast<size_t>(kTemplateCount) * 64);
    for (int s = 0; s < kHangulClasses; ++s) {
      file_[kKoreanCounts.ExtraOffset() + s * 6] = 21;
      file_[kKoreanCounts.ExtraOffset() + s * 6 + 1] = 40;
      file_[kKoreanCounts.ExtraOffset() + s * 6 + 2] = 1;
    }
    SetMembers({});
  }

  // The classes of map node 0, in order.
  void SetMembers(const std::vector<uint16_t>& classes) {
    for (int n = 0; n <= 256; ++n)
      Put<uint32_t>(kKoreanCounts.NodeStartsOffset(), n, n == 0 ? 0 : static_cast<uint32_t>(classes.size()));
    for (size_t i = 0; i < classes.size(); ++i) Put<uint16_t>(kKoreanCounts.MembersOffset(), i, classes[i]);
  }

  // The raw features of an image.
  static std::vector<uint8_t> RawOf(const SGlyph& glyph) {
    uint8_t image[64 * 64];
    std::vector<uint8_t> raw(640);
    EXPECT_TRUE(cjkcore::DotDensityNN(64, 64, glyph.width, glyph.height, glyph.pixels.data(), image));
    cjkcore::ComputeRawFeatures(image, raw.data());
    return raw;
  }

  // Template `which` of a class becomes the image's features, plus offset
  // quantisation steps on feature 0 (a worse match).
  void Teach(int32_t cls, const SGlyph& glyph, int32_t which = 0, int32_t offset = 0) {
    TeachRaw(cls, RawOf(glyph), which, offset);
  }

  void TeachRaw(int32_t cls, const std::vector<uint8_t>& raw, int32_t which = 0, int32_t offset = 0) {
    const cjkcore::STemplateFile v = cjkcore::TablesAt(file_.data(), kKoreanCounts);
    int16_t f[64];
    cjkcore::TransformFeature(v.matrix, v.means, 7, raw.data(), f);
    const uint32_t t = v.classStarts[cls] + which;
    for (int k = 0; k < 64; ++k)
      file_[kKoreanCounts.TemplatesOffset() + t * 64 + k] = static_cast<uint8_t>(128 + f[k] / 64 + (k == 0 ? offset : 0));
  }

  std::vector<uint8_t>& Bytes() { return file_; }

  // Writes the file as kocr into a folder of its own and points the
  // library there (unmapping what an earlier test mapped).
  std::string Install(const std::string& name) const {
    const std::string folder = ::testing::TempDir() + "/" + name + "/";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "kocr", std::ios::binary).write(reinterpret_cast<const char*>(file_.data()), file_.size());
    FreeDatabase();
    szPath = folder;
    return folder;
  }

  template <typename T>
  void Put(size_t offset, size_t index, T value) {
    std::memcpy(file_.data() + offset + index * sizeof(T), &value, sizeof(T));
  }

 private:
  std::vector<uint8_t> file_;
};

}  // namespace hangulrec_test

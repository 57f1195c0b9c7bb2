// The line-type decision with the shipped Latin-script segmenter reading
// rendered lines through the real English build and the real Latin-line
// detector: Latin lines, CJK lines and a group holding one of each.
#include "ocr/alpharec/english_dict_builder.h"
#include "ocr/glyphcut/block_tools.h"
#include "ocr/glyphcut/kernels.h"
#include "ocr/glyphcut/segment.h"
#include "ocr/libfolder/lib_folder.h"
#include "testsupport/fakekernels/fake_log.h"
#include "testsupport/fakekernels/kernel_folder.h"
#include "testsupport/lineblocks/line_blocks.h"
#include "testsupport/linerender/line_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using pixeltools::_BNODE;
using pixeltools::_MYRECT;

constexpr char kSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr char kCjkFont[] = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// Rendered lines stacked top to bottom in one image, and a block list of
// one group with a line per rendered line and a character per inked box, as
// grouping leaves them (no candidates). splitEvery > 0 cuts every such
// character in two, as a grouping that over-cuts.
struct SStack {
  linerender::SLineImage image;
  std::vector<std::vector<_MYRECT>> lines;
  lineblocks::SPackedImage packed;
  pixeltools::_BLIST blocks{};

  SStack(const std::vector<std::pair<const char*, std::u32string>>& texts, bool split = false) {
    std::vector<linerender::SLineImage> parts;
    int width = 0, height = 0;
    for (const auto& [font, text] : texts) {
      linerender::CLineRenderer renderer;
      std::string error;
      linerender::SLineImage part;
      linerender::SRenderOptions options;
      options.pixelSize = 32;
      if (!renderer.Open(font, 0, &error) || !renderer.Render(text, options, &part, &error))
        ADD_FAILURE() << error;
      width = std::max(width, part.width);
      height += part.height;
      parts.push_back(std::move(part));
    }
    image.Reset(width, height, 300);
    int top = height;
    for (const linerender::SLineImage& part : parts) {
      const int offset = top - part.height;
      for (int y = 0; y < part.height; ++y)
        for (int x = 0; x < part.width; ++x)
          if (part.IsInk(x, y)) image.SetInk(x, y + offset, true);
      std::vector<_MYRECT> boxes;
      for (const linerender::SCharBox& b : part.boxes) {
        const auto bottom = static_cast<int16_t>(b.bottom + offset), topRow = static_cast<int16_t>(b.top + offset);
        if (split && b.right - b.left >= 3) {
          const auto mid = static_cast<int16_t>((b.left + b.right) / 2);
          boxes.push_back({static_cast<int16_t>(b.left), topRow, mid, bottom, 0});
          boxes.push_back({static_cast<int16_t>(mid + 1), topRow, static_cast<int16_t>(b.right), bottom, 0});
        } else {
          boxes.push_back({static_cast<int16_t>(b.left), topRow, static_cast<int16_t>(b.right), bottom, 0});
        }
      }
      lines.push_back(boxes);
      top = offset;
    }
    packed = lineblocks::PackImage(image);
    blocks.Constructor(1000, 500);
    _BNODE* group = blocks.RequestGroup(nullptr, nullptr, _MYRECT{0, static_cast<int16_t>(height - 1),
                                                                  static_cast<int16_t>(width - 1), 0, 0});
    _BNODE* previousLine = nullptr;
    for (const auto& boxes : lines) {
      const _MYRECT box = glyphcut::Bounds(boxes.begin(), boxes.end());
      _BNODE* line = blocks.RequestLine(group, previousLine, nullptr, box);
      _BNODE* last = nullptr;
      for (const _MYRECT& b : boxes) last = blocks.RequestCharacter(line, last, nullptr, b);
      previousLine = line;
    }
  }
  ~SStack() { blocks.Destructor(); }
  SStack(const SStack&) = delete;
  SStack& operator=(const SStack&) = delete;
};

class RealLineType : public testing::Test {
 protected:
  void SetUp() override {
    fakekernels::Reset();
    folder_.AddAllFakes();
    folder_.Add(ALPHAREC_EN_LIBRARY, "libalpharec.so");
    folder_.Add(LATINDETECT_LIBRARY, "liblatindetect.so");
    WriteBytes(folder_.Path() + "dict_eng.dat", BuildEnglishWordImage({"hello", "world"}, nullptr));
    WriteBytes(folder_.Path() + "DictEng.dat", BuildSpellImage({{"walk", 12}, {"hello", 8}}, nullptr));
    szPath = folder_.Path();
    ASSERT_EQ(glyphcut::LoadLib(0x0300, 0xD0), 1);
    fakekernels::Script().realSegmenters = true;
  }
  void TearDown() override {
    glyphcut::FreeLib(glyphcut::LastKernel());
    szPath.clear();
    fakekernels::Reset();
  }

  // The decision over the stack's group; the attribute of each line after.
  int32_t Decide(SStack& stack, int useDetector, int16_t& lineCount, std::vector<int>& attributes) {
    _BITMAPPTR pointer = stack.packed.Pointer();
    glyphcut::SLineBitmap view(pointer);
    glyphcut::CCharSegment segment(&view);
    SEGMENTATION::_SETTINGS settings{};
    settings.wCharSet = 0x03D0;
    segment.settings = &settings;
    segment.charSetHigh = 0x0300;
    segment.layoutCode = 18;
    uint8_t orientation = 18;
    lineCount = 0;
    const int32_t result = segment.DecideLineType(stack.blocks, orientation, lineCount, useDetector);
    attributes.clear();
    for (const _BNODE* l = stack.blocks.GetHead()->child; l; l = l->next) attributes.push_back(l->wAttr);
    EXPECT_EQ(stack.blocks.GetHead()->next, nullptr) << "the Latin reading's group went back";
    return result;
  }

  fakekernels::CKernelFolder folder_;
};

TEST_F(RealLineType, RenderedLinesAreJudgedByTheirEnglishReading) {
  struct SCase {
    const char* what;
    std::vector<std::pair<const char*, std::u32string>> lines;
    bool split;
    int useDetector;
    int32_t result;
    int16_t lineCount;
    std::vector<int> attributes;
  };
  const SCase cases[] = {
      {"English", {{kSans, U"Hello world 2024"}}, false, 0, 2, 1, {64}},
      {"English, detector", {{kSans, U"Hello world 2024"}}, false, 1, 2, 1, {64}},
      // The grouping over-cut every letter: the reading has half as many
      // characters, so the line is not taken as Latin.
      {"English over-cut", {{kSans, U"Hello world 2024"}}, true, 0, 3, 1, {128}},
      {"Chinese", {{kCjkFont, U"中文字符识别测试"}}, false, 0, 3, 1, {128}},
      // The detector leaves the CJK line out: nothing is compared.
      {"Chinese, detector", {{kCjkFont, U"中文字符识别测试"}}, false, 1, 3, 1, {0}},
      // One of two lines Latin: its line is replaced, the count says two
      // lines were compared, and the answer is 3.
      {"English over Chinese", {{kSans, U"Hello world"}, {kCjkFont, U"中文字符识别"}}, false, 0, 3, 2, {64, 128}},
  };
  for (const SCase& c : cases) {
    SStack stack(c.lines, c.split);
    int16_t lineCount = 0;
    std::vector<int> attributes;
    EXPECT_EQ(Decide(stack, c.useDetector, lineCount, attributes), c.result) << c.what;
    EXPECT_EQ(lineCount, c.lineCount) << c.what;
    EXPECT_EQ(attributes, c.attributes) << c.what;
  }
}

}  // namespace

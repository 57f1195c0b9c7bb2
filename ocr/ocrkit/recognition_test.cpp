// One recognition through the entry and the pipeline, with the scripted
// segmentation answering in place of the recognizers.

#include "ocr/framesplit/framesplit.h"
#include "ocr/framesplit/pipeline.h"
#include "ocr/glyphcut/test_glyphcut.h"
#include "ocr/notices/notices.h"
#include "ocr/ocrkit/dib_test_support.h"
#include "ocr/ocrkit/dib_utils.h"
#include "ocr/ocrkit/entry.h"
#include "ocr/poolfaults/pool_faults.h"
#include "testsupport/linerender/line_renderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace ocrkit {
namespace {

using pixeltools::_BLIST;
using pixeltools::_BNODE;

// Tests that render text need this font installed at exactly this path.
constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";


// A rendered 1-bit line as a packed DIB.
DibPtr RenderLine(const std::u32string& text, int32_t pixelSize = 40) {
  // The rendered rows are copied in one piece, so the renderer's row padding and row order must
  // match those of CreateImage. The returned pointer owns the whole block, since palette and bits
  // lie behind the header in one allocation.
  linerender::CLineRenderer renderer;
  std::string error;
  EXPECT_TRUE(renderer.Open(kFont, 0, &error)) << error;
  linerender::SRenderOptions options;
  options.pixelSize = pixelSize;
  options.tracking = 4;
  linerender::SLineImage line;
  EXPECT_TRUE(renderer.Render(text, options, &line, &error)) << error;
  _BITMAPPTR image{};
  EXPECT_TRUE(CreateImage(&image, line.width, line.height, 1, 11811, 11811));
  std::memcpy(image.bits, line.bits.data(), line.bits.size());
  return DibPtr(const_cast<uint8_t*>(image.header));
}

// The tests draw on this image by clearing bits, so a set bit is paper and a cleared one is ink.
DibPtr Blank(int32_t w, int32_t h) {
  _BITMAPPTR image{};
  EXPECT_TRUE(CreateImage(&image, w, h, 1, 0, 0));
  return DibPtr(const_cast<uint8_t*>(image.header));
}

// A blank 1-bit image with ink in one rectangle (left, top, right, bottom,
// rows counted from the top).
DibPtr BlankWithInk(int32_t w, int32_t h, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  DibPtr dib = Blank(w, h);
  uint8_t* bits = const_cast<uint8_t*>(DibPointers(dib.get()).bits);
  const uint32_t stride = RowSize(1, static_cast<uint32_t>(w));
  // Both bounds are inclusive. Rows are stored bottom up, so row 18 from the top of a 40-row image
  // is stored row 40 - 1 - 18 = 21. Within a row the highest bit is the leftmost pixel: x = 100 is
  // byte 12, mask 0x80 >> 4 = 0x08.
  for (int32_t y = top; y <= bottom; ++y)
    for (int32_t x = left; x <= right; ++x)
      bits[static_cast<size_t>(h - 1 - y) * stride + x / 8] &= static_cast<uint8_t>(~(0x80u >> (x % 8)));
  return dib;
}

// Flags 255 set the mixed bit and the two option bits 2 and 4. The default direction 1032 is
// horizontal, which keeps DIB2DIBN from turning a tall image, and 1030 is no turning code, so
// wRotation becomes 1.
LMLX_INPUTINFO Request(void* dib, uint32_t language = 110, uint32_t direction = 1032) {
  return LMLX_INPUTINFO{255, 1005, language, language, direction, 1030, dib};
}

// Each code is cut to one byte, so this serves ASCII texts only. A record without a list gives an
// empty string, the same as one with an empty list.
std::string Text(const LMLX_RETURNTYPE& r) {
  std::string s;
  if (!r.pList) return s;
  for (auto* n = r.pList->GetHead(); n; n = n->pNext) s += static_cast<char>(n->data->wCode);
  return s;
}

// Holds only when both pointers are null as well, so a record that passes has nothing left to
// free.
bool IsZero(const LMLX_RETURNTYPE& r) {
  return r.dwType == 0 && !r.pDib && r.dwReserved1 == 0 && r.dwReserved2 == 0 && r.nWidth == 0 && r.nHeight == 0 &&
         !r.pList;
}

TEST(EntryRequest, RefusedRequestsLeaveTheRecordUntouched) {
  DibPtr dib = Blank(20, 10);
  DibPtr bad = Blank(20, 10);
  // Offset 14 in the header is biBitCount, after the size, width and height of 4 bytes each and
  // the 2-byte plane count.
  const uint16_t fourBits = 4;
  std::memcpy(static_cast<uint8_t*>(bad.get()) + 14, &fourBits, 2);
  struct SCase {
    LMLX_INPUTINFO request;
    int32_t code;
  };
  // The order of the checks shows in the second case: with neither image nor flags the answer is
  // -100, because the image is tested first. Flags come before the header, which is looked at
  // last.
  const SCase cases[] = {
      {LMLX_INPUTINFO{255, 0, 110, 110, 1032, 1030, nullptr}, -100},
      {LMLX_INPUTINFO{0, 0, 110, 110, 1032, 1030, nullptr}, -100},
      {LMLX_INPUTINFO{0, 0, 110, 110, 1032, 1030, dib.get()}, -102},
      {LMLX_INPUTINFO{255, 0, 110, 110, 1032, 1030, bad.get()}, -101},
  };
  for (const SCase& c : cases) {
    LMLX_INPUTINFO request = c.request;
    // The made-up pointer 8 must survive the call. Freeing it would crash, so a refusal may not
    // pass through LMLX_DelResult.
    LMLX_RETURNTYPE record{7, reinterpret_cast<void*>(8), 9, 10, 11, 12, nullptr};
    // An accepted request gets its size field rewritten in DIB2DIBN; an unchanged header shows
    // that a refused one never got that far.
    const std::vector<uint8_t> before(static_cast<uint8_t*>(dib.get()), static_cast<uint8_t*>(dib.get()) + 40);
    EXPECT_EQ(LMLX_DoRecognize(&request, &record), c.code);
    EXPECT_EQ(record.dwType, 7u);
    EXPECT_EQ(record.pDib, reinterpret_cast<void*>(8));
    EXPECT_EQ(record.nHeight, 12);
    EXPECT_EQ(std::memcmp(before.data(), dib.get(), 40), 0);
  }
}

TEST(EntryRequest, TheCallersSizeFieldIsRewrittenEvenWhenRecognitionFails) {
  DibPtr dib = Blank(21, 10);
  // DIB2DIBN writes the field before the pipeline runs, so a blank image that ends in
  // kNoComponents still gets it. A row of 21 one-bit pixels pads to 4 bytes, which makes 4 * 10 =
  // 40.
  const uint32_t wrong = 3;
  std::memcpy(static_cast<uint8_t*>(dib.get()) + 20, &wrong, 4);
  LMLX_INPUTINFO request = Request(dib.get());
  LMLX_RETURNTYPE record{};
  EXPECT_EQ(LMLX_DoRecognize(&request, &record), ocrkit_codes::kNoComponents);
  EXPECT_EQ(Header(dib.get()).biSizeImage, 4u * 10);
  EXPECT_TRUE(IsZero(record));
}

TEST(EntryRequest, SettingsFromTheRequest) {
  struct SCase {
    uint32_t language, flags, rotation, direction;
    uint16_t charSet, wRotation, altForm, extra;
    uint8_t byDirection;
  };
  // Languages 110 to 130 return before the mixed bit is added, so 110 with flags 0xFF gives 0x0600
  // | 0x40 | 0x80 = 0x06C0, while 103 with 255 gives 0x0300 | 0x10 | 0x40 | 0x80 = 0x03D0. Without
  // the mixed bit 103 and 107 lose their set and keep only the option bits, but 106 keeps 0x0400.
  // 122 becomes (122 - 104) * 256 = 0x1200, and 99 and 131 lie outside the ranges and have set 0.
  const SCase cases[] = {
      {110, 1, 1030, 1032, 0x0600, 1, 0, 0, 16}, {110, 0xFF, 1027, 1033, 0x06D0 & 0xFFC0, 2, 0, 0, 32},
      {103, 255, 1028, 1031, 0x03D0, 3, 1, 0, 0}, {103, 2, 1029, 1031, 0x0040, 4, 1, 0, 0},
      {106, 2, 1, 1040, 0x0440, 1, 0, 0, 0},      {107, 4, 1030, 1032, 0x0080, 1, 1, 0, 16},
      {109, 1, 1030, 1032, 0x0510, 1, 0, 1, 16},  {104, 1, 1030, 1032, 0x0210, 1, 0, 1, 16},
      {122, 1, 1030, 1032, 0x1200, 1, 0, 0, 16},  {130, 0, 1030, 1032, 0x1A00, 1, 0, 0, 16},
      {99, 1, 1030, 1032, 0x0010, 1, 0, 0, 16},   {131, 0, 1030, 1032, 0x0000, 1, 0, 0, 16},
  };
  for (const SCase& c : cases) {
    LMLX_INPUTINFO request{c.flags, 0, c.language, 0, c.direction, c.rotation, nullptr};
    SEGMENTATION::_SETTINGS s;
    // The fill is a value no case expects, so a checked field that InitBlockInfo forgets to write
    // shows up.
    std::memset(&s, 0xAB, sizeof s);
    InitBlockInfo(&s, &request);
    EXPECT_EQ(s.wCharSet, c.charSet) << c.language << " flags " << c.flags;
    EXPECT_EQ(s.wRotation, c.wRotation) << c.rotation;
    EXPECT_EQ(s.wAltForm, c.altForm) << c.language;
    EXPECT_EQ(s.wExtra, c.extra) << c.language;
    EXPECT_EQ(s.byDirection, c.byDirection) << c.direction;
    EXPECT_EQ(s.wFlags, 0);
    EXPECT_EQ(s.wReserved2, 0);
  }
}

TEST(EntryRequest, TallImagesArePreRotatedUnlessHorizontal) {
  struct SCase {
    int32_t w, h;
    uint32_t direction;
    bool turned;
  };
  // The height must be strictly greater than the width, so the square image stays. The unknown
  // direction 1099 counts as not horizontal and lets the tall image turn.
  const SCase cases[] = {{10, 30, 1031, true},  {10, 30, 1033, true},  {10, 30, 1032, false},
                         {10, 30, 1099, true},  {20, 20, 1031, false}, {30, 10, 1033, false}};
  for (const SCase& c : cases) {
    DibPtr dib = Blank(c.w, c.h);
    LMLX_INPUTINFO request = Request(dib.get(), 110, c.direction);
    // Starts as neither 0 nor 1, so the function has to write the flag in both outcomes.
    uint8_t pre = 9;
    DibPtr work(DIB2DIBN(dib.get(), &request, &pre));
    ASSERT_TRUE(work);
    EXPECT_EQ(pre, c.turned ? 1 : 0) << c.w << "x" << c.h << " " << c.direction;
    EXPECT_EQ(Header(work.get()).biWidth, c.turned ? c.h : c.w);
  }
}

TEST(EntryRequest, ResultTypeDescribesTheCallersImage) {
  for (int32_t r = 1; r <= 4; ++r) EXPECT_EQ(ResultType(r, 0), static_cast<uint32_t>(r));
  // With the first quarter turn added, r becomes (r + 2) % 4 + 1. For r = 2 that is 4 % 4 + 1 = 1:
  // a turn of 270 degrees and one of 90 cancel out.
  const uint32_t after[] = {4, 1, 2, 3};
  for (int32_t r = 1; r <= 4; ++r) EXPECT_EQ(ResultType(r, 1), after[r - 1]);
  EXPECT_EQ(ResultType(5, 0), 0u);
}

TEST(EntryResult, FreeResultOfZeroedAndOfNull) {
  LMLX_RETURNTYPE zero{};
  EXPECT_EQ(LMLX_FreeResult(&zero), 0);
  EXPECT_EQ(LMLX_FreeResult(nullptr), -1);
}

// A space block and trailing zeroed blocks; a block whose first code is 0,
// a kind-4 block and an inverted box are skipped. A Latin-1 code of a
// European language stays as it is.
TEST(EntryResult, SpacesAndZeroBlocks) {
  // Only blocks 0, 1 and 4 reach the list. Block 2 has its left edge 12 right of its right edge
  // 11, and block 5 stays all zero.
  NAMECARD::_BLOCK2 blocks[6] = {};
  blocks[0] = NAMECARD::_BLOCK2{2, 9, 30, 5, 1, 1, {'A'}, {}, {}};
  blocks[1] = NAMECARD::_BLOCK2{77, 77, 77, 77, 2, 1, {0x20}, {}, {100}};
  blocks[2] = NAMECARD::_BLOCK2{12, 11, 30, 5, 1, 1, {'B'}, {}, {}};
  blocks[3] = NAMECARD::_BLOCK2{12, 20, 30, 5, 4, 1, {'C'}, {}, {}};
  blocks[4] = NAMECARD::_BLOCK2{12, 20, 30, 5, 1, 1, {0xA4}, {}, {}};
  // The blocks live on the stack, so this result must not be given to NewLumentaFreeResult.
  SEGMENTATION::_LXRESULT lx{16, 0, 0, 0, 6, blocks};
  COCRCharList list(10);
  LMLX_INPUTINFO request = Request(nullptr);
  ASSERT_TRUE(SetNewLumentaContent(lx, &list, 100, 40, 1, 255, 0, SEGMENTATION::_SETTINGS{}, &request));
  ASSERT_EQ(list.GetCount(), 3);
  const COCRChar* a = list.GetHead()->data;
  EXPECT_EQ(a->wCode, 'A');
  EXPECT_EQ(a->rcBox.left, 2);
  // Blocks measure y from the bottom and the list from the top: with height 40, y1 = 30 becomes
  // top 10 and y2 = 5 becomes bottom 35.
  EXPECT_EQ(a->rcBox.top, 10);
  EXPECT_EQ(a->rcBox.right, 9);
  EXPECT_EQ(a->rcBox.bottom, 35);
  const COCRChar* space = list.GetHead()->pNext->data;
  EXPECT_EQ(space->wKind, 2);
  EXPECT_EQ(space->wCode, 0x20);
  // The OR is 0 only if all four edges are 0, so the 77s in the space's block were not taken over.
  EXPECT_EQ(space->rcBox.left | space->rcBox.top | space->rcBox.right | space->rcBox.bottom, 0);
  EXPECT_EQ(list.GetTail()->data->wCode, 0xA4);
  // The elements are separate allocations, so they are deleted here before the list goes out of
  // scope.
  ClearObject(&list);
}

TEST(Pipeline, LayoutCodesFromHandAndDirection) {
  struct SCase {
    uint8_t hand, direction;
    uint32_t layout;
  };
  // The expected codes are a sum: 16 for hand 1 or 32 for hand 0, plus 2 for direction 16, 1 for
  // direction 32 and 3 for direction 0. Hand 0 with direction 0 gives 32 + 3 = 35.
  for (const SCase& c : {SCase{1, 16, 18}, SCase{0, 0, 35}, SCase{1, 0, 19}, SCase{0, 32, 33}}) {
    DibPtr dib = RenderLine(U"ab");
    _BITMAPPTR bin = DibPointers(dib.get());
    SEGMENTATION::_SETTINGS settings{0, c.direction, 0, 0x0600, 1, 0, 0, 0};
    SEGMENTATION::_LXRESULT lx{};
    // A script is the orientation, a colon and the text the segmentation is to answer with.
    testglyphcut::SetScript("0:ab");
    framesplit::CLumentaProcess process;
    EXPECT_EQ(process.Lumenta(&bin, &settings, &lx, c.hand, 0), 1);
    EXPECT_EQ(process.dwLayout, c.layout);
    NewLumentaFreeResult(&lx);
  }
}

TEST(Pipeline, WhiteThenBlackPaletteIsInvertedWithoutThePadding) {
  DibPtr dib = Blank(10, 3);  // 10 pixels: 6 bits of padding in the second byte, 2 bytes more
  _BITMAPPTR image = DibPointers(dib.get());
  auto* palette = const_cast<uint8_t*>(image.palette);
  const uint8_t whiteBlack[8] = {255, 255, 255, 0, 0, 0, 0, 0};
  std::memcpy(palette, whiteBlack, 8);
  std::memset(image.bits, 0, 12);  // all paper in the white-first palette
  // Palette and bits must be swapped together, or the picture would turn into its negative. Paper
  // was index 0 and is index 1 afterwards.
  framesplit::CLumentaProcess::Set_Black_is_0(image);
  EXPECT_EQ(palette[0], 0);
  EXPECT_EQ(palette[4], 255);
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(image.bits[4 * y], 0xFF);
    EXPECT_EQ(image.bits[4 * y + 1], 0xC0);  // pixels 8 and 9 only
    EXPECT_EQ(image.bits[4 * y + 2], 0);
  }
}

TEST(Pipeline, OnlyOnePixelColumnStripesAreInvertedInTheInnerRows) {
  // Every row of the 12 x 5 image is the pattern ('#' ink); the inner rows
  // 1 to 3 must read as expected afterwards, the first and last unchanged.
  struct SCase {
    const char* what;
    const char* row;
    const char* inner;
  };
  // A pixel flips when both its left and right neighbours have the other colour. In a two-pixel
  // bar each pixel has one neighbour of its own colour, and columns 0 and 11 lack one. The cases
  // at x = 7 and x = 8 need a neighbour from the adjoining byte.
  const SCase cases[] = {
      {"an ink stripe goes, its neighbours stay", "....#.......", "............"},
      {"a paper stripe in ink is filled", "####.#######", "############"},
      {"a two-pixel bar is no stripe", "...##.......", "...##......."},
      {"a stripe at the border has one neighbour only", "#..........#", "#..........#"},
      {"a stripe beside a bar", "#.##........", "####........"},
      {"a stripe at the end of a byte", "#######.####", "############"},
      {"a stripe at the start of a byte", "........#...", "............"},
  };
  // Reads the bits back in the notation of the table: a set bit is paper.
  auto pattern = [](const _BITMAPPTR& image, int y) {
    std::string row;
    for (int x = 0; x < 12; ++x) row += (image.bits[4 * y + x / 8] >> (7 - x % 8)) & 1 ? '.' : '#';
    return row;
  };
  for (const SCase& c : cases) {
    DibPtr dib = Blank(12, 5);
    _BITMAPPTR image = DibPointers(dib.get());
    // All rows are alike, so it makes no difference here that DIB rows are stored bottom up.
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 12; ++x)
        if (c.row[x] == '#') image.bits[4 * y + x / 8] &= static_cast<uint8_t>(~(0x80u >> (x % 8)));
    framesplit::CLumentaProcess::FixPic(image);
    for (int y = 0; y < 5; ++y) EXPECT_EQ(pattern(image, y), y >= 1 && y <= 3 ? c.inner : c.row) << c.what << ", row " << y;
  }
}

TEST(Pipeline, DumpedBoxesByOrientation) {
  _BNODE node{};
  node.type = pixeltools::BLOCK_CHARACTER;
  // In order left, top, right and bottom, with y growing upwards, which is why the top, 30, is
  // greater than the bottom, 5.
  node.rect = pixeltools::_MYRECT{10, 30, 20, 5, 0};
  node.wCandNum = 1;
  node.wCandCode[0] = 'x';
  struct SCase {
    uint8_t orientation;
    uint16_t x1, x2, y1, y2;
  };
  const int32_t W = 100, H = 40;
  // Orientation 1 takes x from the old bottom and top, 5 and 30, and y from W - 10 = 90 and W - 20
  // = 80. Orientation 2 mirrors both axes: x is 100 - 20 = 80 to 100 - 10 = 90, y is 40 - 5 = 35
  // and 40 - 30 = 10. Orientation 3 takes x from H - 30 = 10 and H - 5 = 35, and y from 20 and 10.
  for (const SCase& c : {SCase{0, 10, 20, 30, 5}, SCase{1, 5, 30, 90, 80}, SCase{2, 80, 90, 35, 10},
                         SCase{3, 10, 35, 20, 10}}) {
    NAMECARD::_BLOCK2 b{};
    framesplit::CLumentaProcess::DumpQRKNode(&b, &node, W, H, c.orientation);
    EXPECT_EQ(b.x1, c.x1) << int(c.orientation);
    EXPECT_EQ(b.x2, c.x2) << int(c.orientation);
    EXPECT_EQ(b.y1, c.y1) << int(c.orientation);
    EXPECT_EQ(b.y2, c.y2) << int(c.orientation);
  }
  // A box outside the image is clamped instead of wrapping in 16 bits.
  node.rect = pixeltools::_MYRECT{-5, 30, 120, 5, 0};
  NAMECARD::_BLOCK2 b{};
  framesplit::CLumentaProcess::DumpQRKNode(&b, &node, W, H, 2);
  // The mirrored left edge is 100 - 120 = -20, which would wrap to 65516 as an unsigned 16-bit
  // value; the right edge, 100 + 5 = 105, is cut to the width.
  EXPECT_EQ(b.x1, 0);
  EXPECT_EQ(b.x2, W);
}

class Recognition : public ::testing::Test {
 protected:
  // Runs even after a fatal assertion has left the test early, so an armed allocation failure
  // cannot reach the next test.
  void TearDown() override { ocrpool::ArmFailure(0, false); }
  // The script has to be set before the call, as the segmentation answers from it while the entry
  // runs. After a return of 0 the caller must free the record.
  int32_t Run(void* dib, const std::string& script, LMLX_RETURNTYPE* record, uint32_t language = 110,
              uint32_t direction = 1032) {
    testglyphcut::SetScript(script);
    LMLX_INPUTINFO request = Request(dib, language, direction);
    return LMLX_DoRecognize(&request, record);
  }
};

TEST_F(Recognition, ScriptedLineComesBackWithTypeImageAndBoxes) {
  DibPtr dib = RenderLine(U"Hello");
  const BITMAPINFOHEADER h = Header(dib.get());
  struct SCase {
    uint8_t orientation;
    uint32_t type;
    bool quarter;
  };
  // Orientation n comes back as pipeline result n + 1. The direction is horizontal, so nothing was
  // turned beforehand and the type equals that result. Quarter turns swap width and height.
  for (const SCase& c : {SCase{0, 1, false}, SCase{1, 2, true}, SCase{2, 3, false}, SCase{3, 4, true}}) {
    LMLX_RETURNTYPE record{};
    ASSERT_EQ(Run(dib.get(), std::to_string(c.orientation) + ":Hello", &record), 0);
    EXPECT_EQ(record.dwType, c.type);
    EXPECT_EQ(record.nWidth, c.quarter ? h.biHeight : h.biWidth);
    EXPECT_EQ(record.nHeight, c.quarter ? h.biWidth : h.biHeight);
    EXPECT_EQ(Header(record.pDib).biWidth, record.nWidth);
    EXPECT_EQ(record.pList->GetCount(), 5);
    if (c.orientation == 0) {
      EXPECT_EQ(Text(record), "Hello");
      // Boxes in the result image, rows from the top, left to right.
      int32_t lastLeft = -1;
      for (auto* n = record.pList->GetHead(); n; n = n->pNext) {
        const tagRECT& r = n->data->rcBox;
        // Strictly growing left edges prove that the list runs in reading order.
        EXPECT_GT(r.left, lastLeft);
        EXPECT_LE(r.left, r.right);
        EXPECT_LE(r.top, r.bottom);
        EXPECT_GE(r.top, 0);
        EXPECT_LE(r.bottom, h.biHeight);
        lastLeft = r.left;
      }
      const COCRChar* first = record.pList->GetHead()->data;
      // The scripted segmentation offers a letter's other case as its second candidate, so both
      // codes must get through the block into the list.
      EXPECT_EQ(first->wCandCount, 2);
      EXPECT_EQ(first->wCodes[1], 'h');
    }
    EXPECT_EQ(LMLX_FreeResult(&record), 0);
    EXPECT_TRUE(IsZero(record));
  }
}

TEST_F(Recognition, PreRotatedLineReportsTheTurnOfTheCallersImage) {
  DibPtr line = RenderLine(U"abc");
  // A tall image: the line turned a quarter clockwise, read vertically.
  DibPtr tall(GetResultImage(line.get(), 2));
  const BITMAPINFOHEADER h = Header(tall.get());
  // Without a height above the width DIB2DIBN would not turn the image, and the test would check
  // nothing.
  ASSERT_GT(h.biHeight, h.biWidth);
  LMLX_RETURNTYPE record{};
  ASSERT_EQ(Run(tall.get(), "0:abc", &record, 110, 1033), 0);
  // The pipeline sees an upright line and answers 1; the turn made before it changes that to (1 +
  // 2) % 4 + 1 = 4.
  EXPECT_EQ(record.dwType, 4u);
  // The result image is the caller's image turned as type 4 says.
  DibPtr expected(GetResultImage(tall.get(), 4));
  // Equal widths are required first, because the comparison of the bits relies on both images
  // having the same layout.
  ASSERT_EQ(Header(record.pDib).biWidth, Header(expected.get()).biWidth);
  EXPECT_EQ(std::memcmp(DibPointers(record.pDib).bits, DibPointers(expected.get()).bits,
                        Header(expected.get()).biSizeImage),
            0);
  EXPECT_EQ(Text(record), "abc");
  LMLX_FreeResult(&record);
}

TEST_F(Recognition, ZeroCandidatesLeaveNoCharacterAndSpacesStay) {
  DibPtr dib = RenderLine(U"abcd");
  LMLX_RETURNTYPE record{};
  // The script decides the text, not the picture. The tilde yields a character with zero
  // candidates, whose first code of 0 makes the list conversion skip it, while the space has a
  // code of its own.
  ASSERT_EQ(Run(dib.get(), "0:a~c d", &record), 0);
  EXPECT_EQ(Text(record), "ac d");
  LMLX_FreeResult(&record);
}

TEST_F(Recognition, ClonedResultIsEqualAndOwnedApart) {
  DibPtr dib = RenderLine(U"xyz");
  LMLX_RETURNTYPE record{}, copy{};
  ASSERT_EQ(Run(dib.get(), "0:xyz", &record), 0);
  // Success is 1 here, unlike the 0 of LMLX_DoRecognize and LMLX_FreeResult.
  ASSERT_EQ(LMLX_CopyResult(&copy, &record), 1);
  EXPECT_EQ(Text(copy), "xyz");
  EXPECT_NE(copy.pDib, record.pDib);
  EXPECT_EQ(std::memcmp(copy.pDib, record.pDib, DibBlockSize(Header(record.pDib))), 0);
  EXPECT_EQ(copy.pList->GetHead()->data->rcBox.left, record.pList->GetHead()->data->rcBox.left);
  // The original goes first, so a character or image still shared with the copy would be read
  // after its release in the next line.
  LMLX_FreeResult(&record);
  EXPECT_EQ(Text(copy), "xyz");
  LMLX_FreeResult(&copy);
}

// Every pipeline failure leaves a zeroed record; ASan reports a leak of any
// block left behind.
TEST_F(Recognition, FailuresLeaveAZeroedRecord) {
  DibPtr line = RenderLine(U"ab");
  DibPtr blank = Blank(60, 20);
  // Components that pass the speck filter but that grouping keeps as no
  // text line: a ruled line across the image, a lone dot, a bar from top to
  // bottom.
  DibPtr rule = BlankWithInk(200, 40, 0, 18, 199, 20);
  // A square of 4 x 4 pixels, as both bounds count.
  DibPtr dot = BlankWithInk(200, 40, 100, 18, 103, 21);
  DibPtr bar = BlankWithInk(200, 40, 100, 0, 102, 39);
  struct SCase {
    void* dib;
    const char* script;
    uint32_t language;
    int32_t code;
  };
  // The last case follows the same numbering as a good result: orientation 7 becomes 7 + 1 = 8.
  // MakeReturnInfo finds it outside 1 to 4 and hands it back as the code, without building an
  // image or a list.
  const SCase cases[] = {
      {blank.get(), "0:", 110, ocrkit_codes::kNoComponents},
      {rule.get(), "0:", 110, ocrkit_codes::kGroupingFailed},
      {dot.get(), "0:", 110, ocrkit_codes::kGroupingFailed},
      {bar.get(), "0:", 110, ocrkit_codes::kGroupingFailed},
      {line.get(), "fail", 110, ocrkit_codes::kSegmentationFailed},
      {line.get(), "7:ab", 110, 8},                                    // an orientation outside 0-3
  };
  for (const SCase& c : cases) {
    // The numbers start nonzero so that the zeroing is seen. The pointers start null because the
    // entry overwrites the record without freeing what it held; a used record has to be freed
    // before it is passed in again.
    LMLX_RETURNTYPE record{5, nullptr, 1, 1, 1, 1, nullptr};
    EXPECT_EQ(Run(c.dib, c.script, &record, c.language), c.code)
        << "case " << (&c - cases) << ": " << c.script << " " << c.language;
    EXPECT_TRUE(IsZero(record)) << c.script;
  }
}

// The corrections accept lines of every character set: a Chinese line and a
// French one read as the segmentation read them.
TEST_F(Recognition, CorrectionsAcceptEveryCharacterSet) {
  DibPtr line = RenderLine(U"ab");
  // With flags 255, 102 gives the set 0x03D0 and 111 gives (111 - 104) * 256 = 0x0700 with both
  // option bits, 0x07C0.
  for (uint32_t language : {102u, 111u}) {
    LMLX_RETURNTYPE record{};
    ASSERT_EQ(Run(line.get(), "0:ab", &record, language), 0) << language;
    EXPECT_EQ(Text(record), "ab") << language;
    LMLX_FreeResult(&record);
  }
}

// Mode 1 runs the word pick; without a word list beside the library the
// pick stops early, but the recognition does not fail and every character
// is dumped with its group id and swap index.
TEST_F(Recognition, ModeOneDumpsTheCharactersThroughTheWordPick) {
  DibPtr dib = RenderLine(U"ab");
  testglyphcut::SetScript("0:ab");
  SEGMENTATION::_SETTINGS settings{0, 16, 0, 0x0600, 1, 0, 0, 0};
  SEGMENTATION::_LXRESULT lx{};
  _BITMAPPTR bin{};
  void* p = dib.get();
  // The sixth argument is the mode; LMLX_DoRecognize passes 0. Progress may be null.
  EXPECT_GT(Lumenta_Prog(&p, &bin, &settings, &lx, 1, 1, nullptr), 0);
  ASSERT_NE(lx.pBlocks, nullptr);
  ASSERT_EQ(lx.dwCount, 2u);
  // Mode 1 fills the result with _BLOCK3 records, which wrap a block together with its group id
  // and swap index. Reading them as the _BLOCK2 of mode 0 would use the wrong record size.
  const auto* blocks = static_cast<const NAMECARD::_BLOCK3*>(lx.pBlocks);
  EXPECT_EQ(blocks[0].block.wCodes[0], 'a');
  EXPECT_EQ(blocks[1].block.wCodes[0], 'b');
  // Both letters belong to one word and so share a group.
  EXPECT_EQ(blocks[0].dwGroupId, blocks[1].dwGroupId);
  EXPECT_EQ(blocks[0].dwSwapIndex, 0u);
  NewLumentaFreeResult(&lx);
  // The binary image is a separate allocation that NewLumentaFreeResult does not release; the
  // entry frees it by itself too.
  std::free(const_cast<uint8_t*>(bin.header));
  // Mode 2 is refused with 0, and the image pointer is reset, so the address freed above does not
  // remain in it.
  EXPECT_EQ(Lumenta_Prog(&p, &bin, &settings, &lx, 1, 2, nullptr), 0);
  EXPECT_EQ(bin.header, nullptr);
}

// Fails the 1st, 2nd, ... allocation of a recognition until one gets
// through: each failure gives 0xEC01 and a zeroed record, never a leak.
TEST_F(Recognition, EveryAllocationFailureGivesNoMemory) {
  DibPtr dib = RenderLine(U"Hi there");
  // The loop ends once nth exceeds the number of allocations in one recognition, because then
  // nothing fails. The bound of 200 stops it if no run ever succeeds.
  for (uint32_t nth = 1;; ++nth) {
    ASSERT_LT(nth, 200u);
    ocrpool::ArmFailure(nth, false);
    LMLX_RETURNTYPE record{};
    const int32_t code = Run(dib.get(), "0:Hi there", &record);
    // Disarmed before the checks, so a failure that was not used up cannot strike later code.
    ocrpool::ArmFailure(0, false);
    if (code == 0) {
      EXPECT_EQ(Text(record), "Hi there");
      LMLX_FreeResult(&record);
      // Success at 5 or later means that at least the first four allocations each failed once; a
      // counter that never fired would succeed at 1.
      EXPECT_GT(nth, 4u);
      break;
    }
    EXPECT_EQ(code, ocrkit_codes::kNoMemory) << nth;
    EXPECT_TRUE(IsZero(record)) << nth;
  }
}

}  // namespace
}  // namespace ocrkit

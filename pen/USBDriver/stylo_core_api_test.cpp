/*
 * Exercises the C interface from outside, once closed and once open, and compares statuses as
 * plain numbers: 0 success, 1 failure, 2 not initialised, 3 wrong version. The StyloCoreClosed
 * tests begin with nothing open, while the StyloCoreTest fixture opens the interface on a
 * simulated bus without a pen and closes it after each test. The interface keeps one state per
 * process, so a test that leaves it open would break the ones after it.
 */
#include "pen/stylo_core.h"
#include "platform/files/byte_order.h"

#include "pen/linecapture/capture_types.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

namespace {

// Written out here instead of shared with the implementation, so a change of the accepted version
// makes these tests fail until both agree.
constexpr char kVersion[] = "0.1.1";

class StyloCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A port of this process's own and no pen on a simulated bus, so tests
    // run side by side.
    setenv("TVO_STYLO_PORT", ("org.talvero.test.stylocore." + std::to_string(getpid())).c_str(), 1);
    // Both variables must be in place before InitializeStyloCore, which reads its engine options
    // from the environment.
    setenv("TVO_PEN_SIMULATION", "plugged=0", 1);
    char owner[64] = {};
    ASSERT_EQ(InitializeStyloCore(kVersion, "test02", owner), 0);
  }
  // The status is ignored on purpose of cleaning up: closing an interface that did not open only
  // returns 2.
  void TearDown() override { UnInitializeStyloCore(); }

  // A scan image as the parser makes them; the interface takes ownership.
  static ScanImage* MakeImage(uint32_t byteWidth, uint32_t height, std::vector<uint8_t> bits) {
    auto image = std::make_unique<ScanImage>();
    // Leaves three bits of each row unused, so width and byteWidth * 8 differ: 2 bytes give 13
    // pixels. A getter that mixed the two up would be noticed.
    image->width = byteWidth * 8 - 3;
    image->height = height;
    image->byteWidth = byteWidth;
    image->size = byteWidth * height;
    image->resolution = 400;
    image->scanDirection = 1;
    // May be empty while height is not, which gives an image that lacks its rows.
    image->bits = std::move(bits);
    return image.release();
  }
};

TEST(StyloCoreClosed, WrongVersionsOpenNothing) {
  char owner[64] = {};
  // A different last digit, a longer text, a mere prefix and an empty text: the version has to
  // match as a whole.
  for (const char* version : {"0.1.2", "0.1.1x", "0.1", ""}) {
    EXPECT_EQ(InitializeStyloCore(version, "test02", owner), 3) << version;
  }
  EXPECT_EQ(UnInitializeStyloCore(), 2) << "nothing was opened";
}

// The calls run while the table is being built; the loop only compares what they returned. Some
// pass null arguments on purpose, since the closed state has to be reported before arguments are
// looked at.
TEST(StyloCoreClosed, EveryCallReportsNotInitialised) {
  ScanSettings* settings = nullptr;
  int value = 0;
  bool flag = false;
  const struct {
    const char* name;
    _StyloCoreAPIStatus status;
  } calls[] = {
      {"UnInitializeStyloCore", UnInitializeStyloCore()},
      {"CreateScanSettings", CreateScanSettings(&settings)},
      {"IsPenPresent", IsPenPresent(nullptr)},
      {"GetInvertBackgroundAutoDetection", GetInvertBackgroundAutoDetection(&flag)},
      {"UsbDataBufferSize", UsbDataBufferSize(nullptr, &value)},
      {"SetStyloCoreAPILogLevel", SetStyloCoreAPILogLevel(0)},
  };
  for (const auto& call : calls) EXPECT_EQ(call.status, 2) << call.name;
  // A closed interface must not have created a record either, as nobody would free it.
  EXPECT_EQ(settings, nullptr);
}

TEST(StyloCoreClosed, ImagesAndUsbDataAreReleasedWhateverTheState) {
  // Made while open, released after closing: the sanitizer reports a leak otherwise.
  char owner[64] = {};
  ASSERT_EQ(InitializeStyloCore(kVersion, "test02", owner), 0);
  StyloUsbDataHandle* handle = nullptr;
  const uint8_t bytes[3] = {1, 2, 3};
  ASSERT_EQ(CreateUsbData(&handle, bytes, 3), 0);
  ASSERT_EQ(UnInitializeStyloCore(), 0);
  // Expects 0 and not 2: releasing what the client owns does not depend on the interface being
  // open.
  EXPECT_EQ(DestroyUsbData(&handle), 0);
  EXPECT_EQ(handle, nullptr);
  auto image = std::make_unique<ScanImage>();
  EXPECT_EQ(DestroyScanImage(image.release()), 0);
}

TEST_F(StyloCoreTest, SecondOpeningInTheProcessReportsTheOwner) {
  char owner[64];
  // Filled with a character other than zero, so the comparison below passes only if the name
  // arrives with its own terminator.
  std::memset(owner, 'x', sizeof owner);
  EXPECT_EQ(InitializeStyloCore(kVersion, "other", owner), 1);
  EXPECT_STREQ(owner, "test02");
}

TEST_F(StyloCoreTest, NoPenMeansNoPenRequests) {
  short value = 7;
  // Starts as true, so reading false later proves that the getter wrote it.
  bool flag = true;
  EXPECT_EQ(IsPenPresent(&value), 1);
  EXPECT_EQ(GetPenVersion(&value), 1);
  EXPECT_EQ(EnableInvertBackgroundAutoDetection(true), 1);
  EXPECT_EQ(GetInvertBackgroundAutoDetection(&flag), 0);
  EXPECT_FALSE(flag) << "a refused request changes nothing";
}

TEST_F(StyloCoreTest, UsbDataCannotBeResentWithoutAPen) {
  StyloUsbDataHandle* handle = nullptr;
  // The two bytes are never interpreted here: the resend stops at the missing pen.
  ASSERT_EQ(CreateUsbData(&handle, "\x02\x01", 2), 0);
  EXPECT_EQ(ResendUsbDataToImageLib(handle), 1);
  EXPECT_EQ(ResendUsbDataToImageLib(nullptr), 1);
  EXPECT_EQ(DestroyUsbData(&handle), 0);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(DestroyUsbData(&handle), 0) << "a released handle may be released again";
}

TEST_F(StyloCoreTest, NothingRecordedWithoutAPen) {
  // Starts at -1 to tell a written 0 from an output left alone.
  int size = -1;
  EXPECT_EQ(UsbDataBufferSize(nullptr, &size), 0);
  EXPECT_EQ(size, 0);
  char buffer[4];
  // Even a copy of zero bytes fails when nothing is recorded.
  EXPECT_EQ(WriteUsbDataToBuffer(nullptr, buffer, 0), 1);
}

TEST_F(StyloCoreTest, SettingsRecordDefaults) {
  ScanSettings* s = nullptr;
  ASSERT_EQ(CreateScanSettings(&s), 0);
  const struct {
    const char* name;
    _StyloCoreAPIStatus (*get)(ScanSettings*, bool*);
    bool value;
  } flags[] = {
      {"deskew for Asian characters", GetAdjustDeskewForAsianCharacters, false},
      {"line extraction", GetLineExtraction, true},
      {"raster filter", GetRasterFilter, true},
  };
  for (const auto& f : flags) {
    // Starts as the opposite of the expected default, so a getter that succeeds without writing is
    // caught.
    bool flag = !f.value;
    EXPECT_EQ(f.get(s, &flag), 0) << f.name;
    EXPECT_EQ(flag, f.value) << f.name;
  }
  uint8_t thickness = 0;
  EXPECT_EQ(GetThickness(s, &thickness), 0);
  EXPECT_EQ(thickness, 8);
  EXPECT_EQ(DestroyScanSettings(s), 0);
  EXPECT_EQ(CreateScanSettings(nullptr), 1);
}

TEST_F(StyloCoreTest, FlagSettersAreReadBackByTheirGetters) {
  ScanSettings* s = nullptr;
  ASSERT_EQ(CreateScanSettings(&s), 0);
  const struct {
    const char* name;
    _StyloCoreAPIStatus (*set)(ScanSettings*, bool);
    _StyloCoreAPIStatus (*get)(ScanSettings*, bool*);
  } flags[] = {
      {"deskew for Asian characters", EnableAdjustDeskewForAsianCharacters, GetAdjustDeskewForAsianCharacters},
      {"line extraction", EnableLineExtraction, GetLineExtraction},
      {"raster filter", EnableRasterFilter, GetRasterFilter},
  };
  for (const auto& f : flags) {
    // Three steps cover both changes, on to off and off to on, whatever value the record began
    // with.
    for (bool on : {true, false, true}) {
      bool flag = !on;
      EXPECT_EQ(f.set(s, on), 0) << f.name;
      EXPECT_EQ(f.get(s, &flag), 0) << f.name;
      EXPECT_EQ(flag, on) << f.name;
    }
    EXPECT_EQ(f.set(nullptr, true), 1) << f.name;
    bool flag = false;
    EXPECT_EQ(f.get(nullptr, &flag), 1) << f.name;
    EXPECT_EQ(f.get(s, nullptr), 1) << f.name;
  }
  // A flag reads true only when it holds exactly 1.
  bool flag = true;
  // Written straight into the record, because the setter can store only 0 or 1.
  s->lineExtraction = 2;
  EXPECT_EQ(GetLineExtraction(s, &flag), 0);
  EXPECT_FALSE(flag);
  EXPECT_EQ(DestroyScanSettings(s), 0);
}

TEST_F(StyloCoreTest, ThicknessAbove15IsRefusedAndKeepsTheOldValue) {
  ScanSettings* s = nullptr;
  ASSERT_EQ(CreateScanSettings(&s), 0);
  uint8_t thickness = 0;
  // 15 is the highest value allowed and 16 the first refused, so the pair pins the limit from both
  // sides.
  EXPECT_EQ(SetThickness(s, 15), 0);
  EXPECT_EQ(SetThickness(s, 16), 1);
  EXPECT_EQ(GetThickness(s, &thickness), 0);
  EXPECT_EQ(thickness, 15);
  EXPECT_EQ(DestroyScanSettings(s), 0);
}

TEST_F(StyloCoreTest, SettingsAreHandedToTheCaptureLibrary) {
  ScanSettings* s = nullptr;
  ASSERT_EQ(CreateScanSettings(&s), 0);
  // Succeeds with no pen plugged in: handing over settings needs only an open interface.
  EXPECT_EQ(SetScanSettings(s), 0);
  EXPECT_EQ(SetScanSettings(nullptr), 1);
  EXPECT_EQ(DestroyScanSettings(s), 0);
}

TEST_F(StyloCoreTest, ImageGettersReportTheRecord) {
  // Rows of 2 bytes become 16 pixels of one byte each in the bitmap, so 3 rows take 48 bytes after
  // the 1078 bytes of headers and palette, 1126 in all.
  ScanImage* image = MakeImage(2, 3, {1, 2, 3, 4, 5, 6});
  const struct {
    const char* name;
    _StyloCoreAPIStatus (*get)(ScanImage*, int*);
    int value;
  } getters[] = {
      {"width", GetScanImageWidth, 13},
      {"height", GetScanImageHeight, 3},
      {"byte width", GetScanImageByteWidth, 2},
      {"resolution", GetScanImageResolution, 400},
      {"scan direction", GetScanImageScanDirection, 1},
      {"raw size", GetScanImageRawSize, 6},
      {"bitmap size", GetScanImageBitmapSize, 6 * 8 + 1078},
  };
  for (const auto& g : getters) {
    int v = -1;
    EXPECT_EQ(g.get(image, &v), 0) << g.name;
    EXPECT_EQ(v, g.value) << g.name;
    EXPECT_EQ(g.get(nullptr, &v), 1) << g.name;
    EXPECT_EQ(g.get(image, nullptr), 1) << g.name;
  }
  EXPECT_EQ(DestroyScanImage(image), 0);
}

TEST_F(StyloCoreTest, RawCopyNeedsRoomAndRows) {
  ScanImage* image = MakeImage(2, 3, {1, 2, 3, 4, 5, 6});
  std::vector<uint8_t> raw(10, 0xEE);
  // Room for 5 bytes is one short of the 6 needed. The full comparison below also shows that the
  // four bytes after the rows keep their 0xEE.
  EXPECT_EQ(WriteRawScanImage(image, raw.data(), 5), 1);
  EXPECT_EQ(WriteRawScanImage(image, raw.data(), 10), 0);
  EXPECT_EQ(raw, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 0xEE, 0xEE}));
  ScanImage* empty = MakeImage(2, 3, {});
  EXPECT_EQ(WriteRawScanImage(empty, raw.data(), 10), 1);
  EXPECT_EQ(DestroyScanImage(empty), 0);
  EXPECT_EQ(DestroyScanImage(image), 0);
  EXPECT_EQ(DestroyScanImage(nullptr), 1);
}

TEST_F(StyloCoreTest, BitmapExportFollowsTheHeaderTable) {
  // Two rows of byte width 1: the top raw row 0x80, the bottom raw row 0x01.
  ScanImage* image = MakeImage(1, 2, {0x80, 0x01});
  int size = 0;
  ASSERT_EQ(GetScanImageBitmapSize(image, &size), 0);
  ASSERT_EQ(size, 1078 + 16);
  // Four bytes longer than the bitmap, so a write past its end shows up in the last check.
  std::vector<uint8_t> bmp(static_cast<size_t>(size) + 4, 0xAB);
  EXPECT_EQ(WriteScanImageBitmap(image, bmp.data(), size - 1), 1) << "too small: a failure";
  EXPECT_EQ(bmp[0], 0xAB) << "and nothing written";
  ASSERT_EQ(WriteScanImageBitmap(image, bmp.data(), size), 0);
  auto u16 = [&](size_t at) { return GetLeU16(bmp.data() + at); };
  auto u32 = [&](size_t at) { return GetLeU32(bmp.data() + at); };
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  // Offsets are those of the BMP headers: file size 1094 at 2, start of pixels 1078 at 10, header
  // size 40 at 14, then 8 by 2 pixels. The width is byteWidth * 8 and not the image's own width of
  // 5, and the positive height means that rows are stored bottom up.
  const struct {
    size_t offset;
    uint32_t value;
  } fields[] = {{2, 1094}, {6, 0}, {10, 1078}, {14, 40}, {18, 8}, {22, 2}, {30, 0},
                {34, 16},  {38, 11811}, {42, 11811}, {46, 0}, {50, 0}};
  for (const auto& f : fields) EXPECT_EQ(u32(f.offset), f.value) << "offset " << f.offset;
  EXPECT_EQ(u16(26), 1u);
  EXPECT_EQ(u16(28), 8u);
  // The palette has 256 entries of 4 bytes from offset 54 to 1078. All are zero except entry 255,
  // so a set bit has to become pixel value 255.
  for (size_t i = 54; i < 54 + 255 * 4; ++i) ASSERT_EQ(bmp[i], 0) << i;
  for (size_t i = 54 + 255 * 4; i < 1078; ++i) EXPECT_EQ(bmp[i], 0xFF);
  // File row 0 is the bottom raw row (0x01), file row 1 the top one (0x80).
  const std::vector<uint8_t> rows(bmp.begin() + 1078, bmp.begin() + 1094);
  // Bits are spread from the highest down: 0x01 lights the last of its eight pixels and 0x80 the
  // first.
  EXPECT_EQ(rows, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(bmp[1094], 0xAB);
  EXPECT_EQ(DestroyScanImage(image), 0);
}

}  // namespace

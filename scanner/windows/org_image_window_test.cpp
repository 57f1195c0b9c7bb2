/*
 * Drives the scanned-image area through a whole tool window on the headless ui, and checks the
 * scroll arithmetic on its own. The fixture builds the window, and its Show helper passes a bitmap
 * to ImageProcessCallBack and then runs the pending main-thread work, because the area has not
 * taken the line over until then. The tests then read scroll bars, offsets and the stored line, or
 * look at the results from outside: pixels of a PNG snapshot, a saved JPEG decoded again, and the
 * trace strings gathered in one vector. Painting happens in Snapshot, so what depends on drawing
 * is checked after one.
 */
#include "scanner/windows/org_image_window.h"

#include "platform/ui/headless_ui.h"
#include "scanner/core/config_data.h"
#include "scanner/testing/pen_bitmap.h"
#include "scanner/windows/wnd_full_screen.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace Lumenta {
namespace {

TEST(LiveScroll, ArrowsMoveByFivePagesByAPageLessOneAndNeverPastTheEnds) {
  struct SCase {
    int32_t part, value, step;
  };
  // Range 0..100, a page of 30.
  const SCase cases[] = {
      {kPartUpArrow, 0, 0},    {kPartUpArrow, 4, -4},     {kPartUpArrow, 5, -5},     {kPartUpArrow, 50, -5},
      {kPartDownArrow, 100, 0}, {kPartDownArrow, 97, 3},  {kPartDownArrow, 50, 5},   {kPartPageUp, 0, 0},
      {kPartPageUp, 29, -29},  {kPartPageUp, 30, -29},    {kPartPageUp, 80, -29},    {kPartPageDown, 100, 0},
      {kPartPageDown, 90, 10}, {kPartPageDown, 10, 29},   {kPartThumb, 40, 0},
  };
  // The rows pair an ordinary move with one cut short by an end. With a page of 30, page up moves
  // 29: from 30 it stops at 1, from 29 it lands exactly on 0. The down arrow at 97 has only 3
  // left, so it gives 3 and not 5.
  for (const SCase& c : cases) {
    EXPECT_EQ(LiveScrollStep(c.part, c.value, 0, 100, 30), c.step) << c.part << " at " << c.value;
  }
}

class ImageArea : public ::testing::Test {
protected:
  void SetUp() override {
    SConfigOptions options;
    // Each test gets a configuration folder named after itself, so settings written by one test
    // are not read by another. The getenv replacement answers null for every name, which keeps the
    // machine's environment out of the result.
    options.folder = ::testing::TempDir() + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    options.getenv = [](const char*) -> const char* { return nullptr; };
    config = std::make_unique<CConfigData>(options);
    SToolWindowOptions windowOptions;
    windowOptions.resourcesFolder = TVO_SCANNER_RESOURCES;
    windowOptions.launcher = &launcher;
    windowOptions.trace = [this](const char* what) { traced.push_back(what); };
    // The options must be complete before this, and Create must succeed before the window and the
    // area are fetched.
    tool = std::make_unique<CWndFullScreen>(ui, *config, windowOptions);
    ASSERT_TRUE(tool->Create());
    window = tool->GetWindowRef();
    area = tool->ImageArea();
    ui.Click(kOrgImageButton);
  }
  // A queued line of width × height, handed over as the recognition
  // thread does.
  void Show(int32_t width, int32_t height, int32_t angle = 0) {
    // The ASSERT below ends only this helper when it fails, not the calling test. A test that goes
    // on to use the line can still find none.
    const std::vector<uint8_t> bitmap = testing::PenBitmap(width, height);
    ASSERT_EQ(CWndFullScreen::ImageProcessCallBack(tool.get(), bitmap.data(), static_cast<int32_t>(bitmap.size()), angle), 0);
    ui.RunPending();
  }

  // The order of these members matters: ui is given the clock's address, and tool is built over
  // ui, config and launcher. Members are destroyed in reverse, so tool goes before the things it
  // was built over.
  platform::CManualClock clock;
  platform::ui::CHeadlessUi ui{{&clock, "", 1920, 1080}};
  platform::opener::CSpawnLauncher launcher{"true"};
  std::unique_ptr<CConfigData> config;
  std::unique_ptr<CWndFullScreen> tool;
  platform::ui::IWindow* window = nullptr;
  COrgImageWindow* area = nullptr;
  std::vector<std::string> traced;
};

TEST_F(ImageArea, ALineNoTallerThanTheViewHidesTheVerticalBar) {
  Show(500, 40);
  ASSERT_NE(area->GetOrgImage(), nullptr);
  EXPECT_FALSE(window->IsVisible(kVerticalScrollBar));
  // The view is 352 by 100 pixels and a bar's maximum is the part that does not fit: 500 - 352 =
  // 148 here. The second line, 300 wide, fits, so its horizontal maximum stops at 0 instead of
  // going to -52.
  EXPECT_EQ(window->Maximum(kHorizontalScrollBar), 500 - 352);
  EXPECT_EQ(window->ViewSize(kHorizontalScrollBar), 352);
  EXPECT_EQ(window->ViewSize(kVerticalScrollBar), 100);
  Show(300, 130);
  EXPECT_TRUE(window->IsVisible(kVerticalScrollBar));
  EXPECT_EQ(window->Maximum(kVerticalScrollBar), 130 - 100);
  EXPECT_EQ(window->Maximum(kHorizontalScrollBar), 0);
  area->LiveScrollProc(kVerticalScrollBar, kPartDownArrow);
  EXPECT_EQ(window->Value(kVerticalScrollBar), 5);
  EXPECT_EQ(area->VerticalOffset(), -5);
  // A thumb drag has a step of 0, so the bar's value is set first and LiveScrollProc then only
  // takes it over as the offset, with its sign turned.
  window->SetValue(kVerticalScrollBar, 17);
  area->LiveScrollProc(kVerticalScrollBar, kPartThumb);
  EXPECT_EQ(area->VerticalOffset(), -17);
}

// "line drawn" (what the window benchmark times) once for each new line,
// when it is painted, not for repaints of the same line.
TEST_F(ImageArea, EachNewLineIsTracedAsDrawnOnceWhenPainted) {
  const std::string png = ::testing::TempDir() + "drawn.png";
  std::string error;
  const auto drawn = [&] { return std::count(traced.begin(), traced.end(), "line drawn"); };
  Show(200, 40);
  // Taking the line over is not enough for the trace: the count stays 0 until the snapshot paints
  // it.
  EXPECT_EQ(drawn(), 0);
  ASSERT_TRUE(ui.Snapshot(*window, png, error)) << error;
  EXPECT_EQ(drawn(), 1);
  ASSERT_TRUE(ui.Snapshot(*window, png, error)) << error;
  EXPECT_EQ(drawn(), 1);
  Show(300, 40);
  ASSERT_TRUE(ui.Snapshot(*window, png, error)) << error;
  EXPECT_EQ(drawn(), 2);
}

TEST_F(ImageArea, AVerticalScanShownAtNinetyDegreesSwapsItsSizes) {
  Show(60, 20, 90);
  EXPECT_EQ(area->GetOrgImage()->width, 20);
  EXPECT_EQ(area->GetOrgImage()->height, 60);
  Show(60, 20, 270);
  EXPECT_EQ(area->GetOrgImage()->width, 20);
  // Only the two letters of a bitmap header and two more bytes: the callback answers 1 for data it
  // cannot read as a bitmap.
  const uint8_t damaged[] = {'B', 'M', 0, 0};
  EXPECT_EQ(CWndFullScreen::ImageProcessCallBack(tool.get(), damaged, sizeof damaged, 0), 1);
}

TEST_F(ImageArea, TheWordIsFramedInRedAndARectangleWithoutRightOrBottomClearsTheFrame) {
  Show(200, 40);
  // The frame is shown only while highlighting is on, so the test first switches it on through the
  // menu of the web button, as a user would.
  config->onlineTranslation = 0;
  ui.Click(kTransWebButton);
  ASSERT_TRUE(ui.Choose(kTransWebCommandFirst + 1));
  ASSERT_TRUE(area->HighlightOn());
  const int32_t word[4] = {20, 5, 60, 30};
  ASSERT_EQ(CWndFullScreen::SwitchOrgImage(tool.get(), word), 0);
  ui.RunPending();
  // A redraw is put off by 0.1 s, so the manual clock must move that far before the snapshot.
  ui.Advance(platform::Millis(100));
  const std::string png = ::testing::TempDir() + "area.png";
  std::string error;
  ASSERT_TRUE(ui.Snapshot(*window, png, error)) << error;
  cairo_surface_t* shot = cairo_image_surface_create_from_png(png.c_str());
  // Rows are reached by the surface's stride, not by width times 4, and the mask drops the top
  // byte so that only red, green and blue are compared.
  const auto pixel = [&](int x, int y) {
    return *reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(shot) + y * cairo_image_surface_get_stride(shot) +
                                              x * 4) & 0xFFFFFF;
  };
  // Scrolled to the word, its frame's left edge lies at its left + 10 in
  // the view, 48 below the buttons; inside the frame the line's own grey.
  EXPECT_EQ(area->HorizontalOffset(), -20);
  // Margin 10 plus word left 20 minus scroll 20 gives x = 10. The word is 60 - 20 = 40 wide, so
  // the right edge is at 50. The row probed is image row 15, between the word's top 5 and bottom
  // 30, so it crosses the two side edges and not the horizontal ones.
  const int left = 10 + 20 + area->HorizontalOffset();
  EXPECT_EQ(pixel(left, 48 + 10 + 15), 0xFF0000u);
  EXPECT_EQ(pixel(left + 40, 48 + 10 + 15), 0xFF0000u);
  EXPECT_NE(pixel(left + 20, 48 + 10 + 15), 0xFF0000u);
  EXPECT_NE(pixel(left - 2, 48 + 10 + 15), 0xFF0000u);
  cairo_surface_destroy(shot);

  int32_t kept[4];
  area->Highlight(kept);
  EXPECT_EQ(std::vector<int32_t>(kept, kept + 4), std::vector<int32_t>(word, word + 4));
  // One rectangle lacks the right and the other the bottom, since either zero alone must clear.
  // The word is framed again before each, so there is a frame to remove.
  for (const auto& clear : {std::array<int32_t, 4>{20, 5, 0, 30}, std::array<int32_t, 4>{20, 5, 60, 0}}) {
    area->SwitchImageRect(word);
    area->SwitchImageRect(clear.data());
    area->Highlight(kept);
    EXPECT_EQ(std::vector<int32_t>(kept, kept + 4), std::vector<int32_t>(4, 0));
  }
}

// Reads a grey JPEG file back, top row first.
std::vector<uint8_t> ReadJpeg(const std::string& path, int& width, int& height) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  // The error manager has to be in place before jpeg_create_decompress, which already reports
  // through it.
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  // libjpeg reads straight from this memory, so bytes must live until decoding ends.
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  std::vector<uint8_t> pixels;
  // Without a valid header width and height keep the caller's values and the result is empty,
  // which the caller's size checks catch.
  if (jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK) {
    jpeg_start_decompress(&info);
    width = static_cast<int>(info.output_width);
    height = static_cast<int>(info.output_height);
    pixels.resize(static_cast<size_t>(width) * height * info.output_components);
    // jpeg_read_scanlines moves output_scanline on, so the row address is worked out afresh each
    // time. All rows must be read before jpeg_finish_decompress.
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = &pixels[static_cast<size_t>(info.output_scanline) * width * info.output_components];
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
  }
  jpeg_destroy_decompress(&info);
  return pixels;
}

TEST_F(ImageArea, ARightClickSavesTheUprightLineAsJpegOnceAtATime) {
  const std::string path = ::testing::TempDir() + "line.jpg";
  ui.SetSavePath(path);
  Show(64, 32);
  // Holding the chooser open keeps the save unfinished, which is the only way here to see Saving
  // true and a second SaveImage refused with 1.
  ui.HoldSaveChooser(true);
  ui.ClickAt(*window, 100, 100, 2);
  EXPECT_TRUE(area->Saving());
  EXPECT_EQ(area->SaveImage(), 1);
  ASSERT_TRUE(ui.AnswerSaveChooser());
  EXPECT_FALSE(ui.AnswerSaveChooser());
  EXPECT_FALSE(area->Saving());
  // One request in all: the refused call opened no second chooser.
  ASSERT_EQ(ui.SaveRequests().size(), 1u);
  EXPECT_EQ(ui.SaveRequests()[0], (std::pair<std::string, std::string>{"Save Image", "unfiled.jpg"}));
  EXPECT_NE(std::find(traced.begin(), traced.end(), "saved image"), traced.end());

  int width = 0, height = 0;
  const std::vector<uint8_t> read = ReadJpeg(path, width, height);
  ASSERT_EQ(width, 64);
  ASSERT_EQ(height, 32);
  ASSERT_EQ(read.size(), 64u * 32u);
  // The pen's rows lie bottom first: the file's top row is the last one.
  const auto line = area->GetOrgImage();
  int worst = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // File row 0 is compared with stored row 31, and file row 31 with stored row 0. Stored rows
      // are rowBytes apart, which need not equal the width.
      const int expected = line->pixels[static_cast<size_t>(height - 1 - y) * line->rowBytes + x];
      worst = std::max(worst, std::abs(expected - read[static_cast<size_t>(y) * width + x]));
    }
  }
  // JPEG is lossy, so grey values may differ a little; a picture saved upside down or shifted is
  // what this bound is meant to tell apart.
  EXPECT_LE(worst, 24);
}

TEST_F(ImageArea, AFailedSaveAlertsWithThePathAndLeavesTheEarlierFileWhole) {
  EXPECT_EQ(area->SaveImage(), 1);  // nothing shown yet
  Show(64, 32);
  const std::string path = ::testing::TempDir() + "kept.jpg";
  ui.SetSavePath(path);
  ASSERT_EQ(area->SaveImage(), 0);
  std::ifstream before(path, std::ios::binary);
  const std::string earlier{std::istreambuf_iterator<char>(before), std::istreambuf_iterator<char>()};
  // If the first save had left nothing, the comparison at the end would hold for two empty strings
  // and prove nothing.
  ASSERT_FALSE(earlier.empty());

  const std::string missing = ::testing::TempDir() + "no-such-folder/line.jpg";
  // 1 + 600 + 4 = 605 characters, past the limit of 512 that the second alert names.
  const std::string tooLong = "/" + std::string(600, 'x') + ".jpg";
  for (const std::string& bad : {missing, tooLong}) {
    ui.SetSavePath(bad);
    // SaveImage still returns 0 for a bad path: the result tells that a save was started, and the
    // failure itself arrives as an alert.
    ASSERT_EQ(area->SaveImage(), 0);
  }
  ASSERT_EQ(ui.Alerts().size(), 2u);
  EXPECT_NE(ui.Alerts()[0].detail.find(missing), std::string::npos) << ui.Alerts()[0].detail;
  EXPECT_NE(ui.Alerts()[1].detail.find("512"), std::string::npos) << ui.Alerts()[1].detail;
  std::ifstream after(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after), std::istreambuf_iterator<char>()), earlier);
  // Cancelled, the chooser saves nothing.
  ui.SetSavePath("");
  EXPECT_EQ(area->SaveImage(), 0);
  EXPECT_EQ(ui.Alerts().size(), 2u);
}

}  // namespace
}  // namespace Lumenta

/*
 * Runs the image area under real threads: one hands over lines and word frames, another reads the
 * current line back, and the main thread meanwhile advances the clock and paints snapshots.
 * Nothing is asserted about the order in which the threads meet; the checks on the final line and
 * frame come after both joins.
 */
#include "platform/ui/headless_ui.h"
#include "scanner/core/config_data.h"
#include "scanner/testing/pen_bitmap.h"
#include "scanner/windows/wnd_full_screen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace Lumenta {
namespace {

// The recognition and result threads hand lines and frames over while the
// main thread draws and the result thread reads the line back.
TEST(ImageAreaThreads, LinesAndFramesFromWorkerThreadsReachTheMainThread) {
  SConfigOptions options;
  options.folder = ::testing::TempDir() + "threads";
  options.getenv = [](const char*) -> const char* { return nullptr; };
  CConfigData config(options);
  platform::CManualClock clock;
  platform::ui::CHeadlessUi ui{{&clock, "", 1920, 1080}};
  SToolWindowOptions windowOptions;
  windowOptions.resourcesFolder = TVO_SCANNER_RESOURCES;
  windowOptions.trace = [](const char*) {};
  CWndFullScreen tool(ui, config, windowOptions);
  ASSERT_TRUE(tool.Create());
  ui.Click(kOrgImageButton);
  constexpr int kLines = 40;
  std::atomic<int> read{0};
  std::thread recognition([&] {
    for (int i = 0; i < kLines; ++i) {
      const std::vector<uint8_t> bitmap = testing::PenBitmap(100 + i, 30);
      CWndFullScreen::ImageProcessCallBack(&tool, bitmap.data(), static_cast<int32_t>(bitmap.size()), 0);
      const int32_t word[4] = {i, 2, i + 20, 20};
      CWndFullScreen::SwitchOrgImage(&tool, word);
    }
  });
  std::thread result([&] {
    for (int i = 0; i < kLines; ++i) {
      // A null line is a normal answer here, since this thread may run before the first line has
      // been taken over.
      if (auto line = CWndFullScreen::GetOrgImageRef(&tool)) read += line->width > 0;
    }
  });
  const std::string png = ::testing::TempDir() + "threads.png";
  std::string error;
  for (int i = 0; i < kLines; ++i) {
    ui.Advance(platform::Millis(100));
    ASSERT_TRUE(ui.Snapshot(*tool.GetWindowRef(), png, error)) << error;
  }
  recognition.join();
  result.join();
  // Work posted after the last pass of the loop is still queued, so it must run before the final
  // state is checked.
  ui.RunPending();
  ASSERT_NE(tool.ImageArea()->GetOrgImage(), nullptr);
  // The last line has i = 39: width 139, and a frame starting at 39.
  EXPECT_EQ(tool.ImageArea()->GetOrgImage()->width, 100 + kLines - 1);
  int32_t frame[4];
  tool.ImageArea()->Highlight(frame);
  EXPECT_EQ(frame[0], kLines - 1);
}

}  // namespace
}  // namespace Lumenta

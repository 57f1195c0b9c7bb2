#pragma once

// Test helpers: a rendered page, a generated pen stream and a recorder of
// everything the capture library reports while the stream is parsed.

#include "pen/linecapture/capture_types.h"
#include "pen/linecapture/rle_fragment.h"
#include "pen/linecapture/usb_parser.h"
#include "testsupport/linerender/line_renderer.h"
#include "testsupport/penstream/pen_pass.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace capture_test {

inline constexpr char kSansFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A line of text at the pen's resolution, with partial lines above and below.
linerender::SLineImage RenderPage(const std::u32string& text, int32_t pixelSize = 40);

struct SHandOver {
  uint32_t stamp;
  int32_t x;
  int32_t y;
};

struct SEvent {
  std::string what;  // "start", "stop", "image", "button", "coord"
  uint32_t a = 0, b = 0, c = 0, d = 0;
};

// A capture library of its own with recording callbacks: watches the
// matcher's hand-overs and, with keepStrips, ends each pass after stitching
// and keeps its strip; without, passes run to the delivered image.
class CCaptureRecorder {
 public:
  explicit CCaptureRecorder(bool keepStrips = true);
  ~CCaptureRecorder();
  CCaptureRecorder(const CCaptureRecorder&) = delete;
  CCaptureRecorder& operator=(const CCaptureRecorder&) = delete;

  _ScanError Parse(const std::vector<uint8_t>& bytes);

  scanlib::CLineCapture capture;

  std::vector<SEvent> events;
  std::vector<SHandOver> handOvers;
  std::vector<_ScanError> imageCodes;
  std::vector<std::unique_ptr<ScanImage>> images;
  std::vector<SGrayStrip> strips;  // one per pass that reached the estimator's end
  uint32_t nextSequence = 100;
  uint32_t estimatorEmpties = 0;  // empty frames that reached the estimator

 private:
  class CStripStage : public IEstimatorStage {
   public:
    explicit CStripStage(CCaptureRecorder* owner) : owner_(owner) {}
    _ScanError StartScan(ScanSettings*, uint32_t) override { return kScanOk; }
    _ScanError NewRleFragment(const CFragmentBlock&, uint32_t, int32_t, int32_t) override { return kScanOk; }
    _ScanError EmptyImage() override {
      ++owner_->estimatorEmpties;
      return kScanOk;
    }
    _ScanError EndScan(OcrImage*, std::unique_ptr<CFragmentBlock> block, uint32_t, uint32_t, int32_t,
                       int32_t) override;

   private:
    CCaptureRecorder* owner_;
  };
  CStripStage stripStage_;
};

}  // namespace capture_test

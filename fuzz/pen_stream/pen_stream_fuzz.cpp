// Feeds bytes to the capture library as one block of USB data from the pen.
// The whole pipeline runs behind the parser: frame decoding, the matcher, the
// stitcher, the estimator, resampling, the OCR feed and line extraction, so a
// device sending garbage reaches them all, to the delivered image.
//
// Input: a settings byte (bit 0 turns the deskew for Asian characters on, so
// the text-row tracker estimates in place of the chunks; bit 1 turns the
// frame raster filter off; bit 2 turns line extraction off; bit 3 turns the
// output raster filter on; bits 4-7 are the thickness), then the bytes the
// pen sends.
//
// One capture library serves every input, as one serves every pass of a
// session: building it zeroes the matcher's pools and scratch (most of the
// time an input took), while each input's Init, pass start and Exit reset
// all that a pass reads. The replay of the corpus in the normal build runs
// every seed through the same instance, one after the other.
//
// Every pass start builds the stitcher's fragment block and the pipeline's
// buffers afresh, so an input of many short passes cost as much as hundreds
// of inputs while reaching nothing a few passes do not (each pass starts
// from the same reset state). The walk therefore stops at the start of the
// fifth pass of an input; otherwise it is the library's own walk, message by
// message until the first failure.
#include "pen/linecapture/usb_parser.h"

#include <cstddef>
#include <cstdint>

namespace {

void OnImage(void*, ScanImage* image, uint32_t, _ScanError) { delete image; }
uint32_t OnStart(void*) { return 1; }

constexpr int kMaxPasses = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static scanlib::CLineCapture capture;
  scanlib::SCaptureCallbacks callbacks;
  callbacks.image = OnImage;
  callbacks.start = OnStart;
  if (capture.Init(scanlib::scan_dll_version, callbacks) != kScanOk) return 0;
  ScanSettings settings;
  settings.deskewForAsianCharacters = data[0] & 1;
  settings.frameRasterFilter = (data[0] & 2) != 0 ? 0 : 1;
  settings.lineExtraction = (data[0] & 4) != 0 ? 0 : 1;
  settings.outputRasterFilter = (data[0] & 8) != 0 ? 1 : 0;
  settings.thickness = static_cast<uint8_t>(data[0] >> 4);
  capture.UseSettings(&settings);
  const uint8_t* bytes = data + 1;
  const size_t length = size - 1;
  size_t at = 0;
  int passes = 0;
  while (at < length) {
    if (length - at >= scanlib::kMessageHeaderSize &&
        (bytes[at + 4] | bytes[at + 5] << 8) == scanlib::kMsgStart && ++passes > kMaxPasses)
      break;
    uint32_t consumed = 0;
    if (capture.USBParser(bytes + at, length - at, &consumed) != kScanOk) break;
    at += consumed;
  }
  capture.Exit();
  return 0;
}

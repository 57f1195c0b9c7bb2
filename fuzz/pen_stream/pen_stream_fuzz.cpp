// Feeds bytes to the capture library as one block of USB data from the pen.
// The whole pipeline runs behind the parser: frame decoding, the matcher,
// the estimator and the stitcher, so a device sending garbage reaches them all.
#include "pen/linecapture/usb_parser.h"

#include <cstddef>
#include <cstdint>

namespace {

void OnImage(ScanImage* image, uint32_t, _ScanError) { delete image; }
uint32_t OnStart() { return 1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (scanlib::Init(scanlib::scan_dll_version, OnImage, nullptr, nullptr, OnStart, nullptr) != kScanOk) {
    return 0;
  }
  scanlib::ParseUSBData(data, size);
  scanlib::Exit();
  return 0;
}

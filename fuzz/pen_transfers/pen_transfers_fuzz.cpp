// The pen's transfers as the device layer and the receiver take them: the
// input is a sequence of transfers (u16 little-endian length, then that many
// bytes, the last one cut short as it comes); each goes through the device
// layer's transfer check into a block and the blocks are parsed in order, as
// the receiver does, through the whole capture pipeline.
#include "pen/USBDriver/pen_device.h"
#include "pen/linecapture/usb_parser.h"

#include <cstddef>
#include <cstdint>

namespace {

void OnImage(void*, ScanImage* image, uint32_t, _ScanError) { delete image; }
uint32_t OnStart(void*) { return 1; }
constexpr int kMaxTransfers = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static scanlib::CLineCapture capture;
  scanlib::SCaptureCallbacks callbacks;
  callbacks.image = OnImage;
  callbacks.start = OnStart;
  if (capture.Init(scanlib::scan_dll_version, callbacks) != kScanOk) return 0;
  size_t at = 0;
  for (int n = 0; n < kMaxTransfers && at + 2 <= size; ++n) {
    size_t length = static_cast<size_t>(data[at] | data[at + 1] << 8);
    at += 2;
    if (length > size - at) length = size - at;
    if (std::optional<pen::SUsbBlock> block = pen::BlockOfTransfer({data + at, length}))
      capture.ParseUSBData(block->bytes.data(), block->bytes.size());
    at += length;
  }
  capture.Exit();
  return 0;
}

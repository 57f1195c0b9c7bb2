// Feeds bytes to penreplay's walk: every message through the capture
// library, going on after failed messages as the tool does, with the frame
// headers printed and the frames decoded, and in strip mode each pass ended
// after the stitcher with its strip decoded. The text goes to /dev/null.
//
// Input: a settings byte (bit 0 turns the text-row tracker on, bit 1 the
// frame raster filter off, bit 2 frame decoding on, bit 3 strip mode on,
// bit 4 quiet), then the stream.
//
// One capture library serves every input, as in the pen-stream target: Init,
// each pass's start and Exit reset what a pass reads.
#include "tools/penreplay/stream_walk.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace {

void OnImage(void*, ScanImage* image, uint32_t, _ScanError) { delete image; }
uint32_t OnStart(void* context) { return (*static_cast<uint32_t*>(context))++; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static std::FILE* sink = std::fopen("/dev/null", "w");
  static scanlib::CLineCapture capture;
  static uint32_t pass = 0;
  if (sink == nullptr) return 0;
  pass = 0;
  static penreplay::CStripStage strip(sink, "", &pass);
  scanlib::SCaptureCallbacks callbacks;
  callbacks.context = &pass;
  callbacks.image = OnImage;
  callbacks.start = OnStart;
  if (capture.Init(scanlib::scan_dll_version, callbacks) != kScanOk) return 0;
  ScanSettings settings;
  settings.deskewForAsianCharacters = data[0] & 1;
  settings.frameRasterFilter = (data[0] & 2) != 0 ? 0 : 1;
  capture.UseSettings(&settings);
  LineCapture_SetEstimatorOverride(capture, (data[0] & 8) != 0 ? &strip : nullptr);
  penreplay::SWalkOptions options;
  options.frames = (data[0] & 4) != 0;
  options.quiet = (data[0] & 16) != 0;
  penreplay::WalkStream(capture, data + 1, size - 1, options, sink);
  capture.Exit();
  return 0;
}

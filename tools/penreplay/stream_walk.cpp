/*
 * Steps through a pen stream in memory, one message at a time, and prints what each one is and how
 * the capture library took it. WalkStream names the message, has DescribeFrame print an image
 * frame, then gives the bytes to USBParser, which says how far to advance. When CStripStage is
 * installed as the estimator, the library calls its EndScan with the stitched fragments, which are
 * decoded and can be saved as a greyscale picture.
 */
#include "tools/penreplay/stream_walk.h"

#include "platform/files/byte_order.h"
#include "pen/linecapture/preprocess.h"
#include "pen/linecapture/rle_fragment.h"
#include "tools/common/args.h"

#include <vector>

namespace penreplay {

namespace {

const char* TypeName(uint32_t type) {
  switch (type) {
    case scanlib::kMsgStart: return "start";
    case scanlib::kMsgStop: return "stop";
    case scanlib::kMsgRleImage: return "frame";
    case scanlib::kMsgEmptyImage: return "empty-frame";
    case scanlib::kMsgCoord: return "coordinates";
    case scanlib::kMsgButton: return "button";
    case scanlib::kMsgDebug: return "debug";
    default: return "other";
  }
}

}  // namespace

_ScanError CStripStage::EndScan(OcrImage* image, std::unique_ptr<CFragmentBlock> block, uint32_t, uint32_t,
                                int32_t across, int32_t along) {
  image->scanDirection = direction_;
  SGrayStrip strip;
  if (!DecodeStrip(*block, &strip)) {
    std::fprintf(out_, "strip damaged\n");
    return kScanInternal;
  }
  // Both ranges are printed with their last position included: a minimum of -3 and a count of 10
  // give -3..6.
  std::fprintf(out_, "strip direction %u batches %u along %d..%d across %d..%d totals %d %d\n", direction_, batches_,
               strip.alongMin, strip.alongMin + strip.alongCount - 1, strip.acrossMin,
               strip.acrossMin + strip.acrossCount - 1, across, along);
  if (prefix_.empty() || strip.gray.empty()) return kScanOk;
  std::string pgm = "P5\n" + std::to_string(strip.alongCount) + " " + std::to_string(strip.acrossCount) + "\n255\n";
  // The strip is stored one along position after another, while the picture has one row per across
  // position, so the loops transpose it. The factor 17 spreads 0 to 15 over the full byte: 15 * 17
  // = 255.
  for (int32_t c = 0; c < strip.acrossCount; ++c)
    for (int32_t r = 0; r < strip.alongCount; ++r)
      pgm.push_back(static_cast<char>(strip.gray[size_t(r) * strip.acrossCount + c] * 17));
  // The start callback has already counted this pass, so the first one finds 1 here and is written
  // as PREFIX-0.pgm.
  const std::string path = prefix_ + "-" + std::to_string(*pass_ - 1) + ".pgm";
  std::string error;
  if (!ToolArgs::WriteOutput(path, pgm, error)) {
    std::fprintf(stderr, "tvo-penreplay: %s\n", error.c_str());
    writeFailed_ = true;
    return kScanInternal;
  }
  std::fprintf(out_, "strip written to %s\n", path.c_str());
  return kScanOk;
}

void DescribeFrame(std::FILE* out, bool frames, const uint8_t* m, size_t remaining) {
  if (remaining < scanlib::kFrameHeaderSize) return;
  const uint32_t stamp = GetLeU32(m + 6), width = GetLeU16(m + 14), height = GetLeU16(m + 16), flags = GetLeU16(m + 18),
                 size = GetLeU16(m + 20);
  std::fprintf(out, "  frame stamp %u size %ux%u flags 0x%04x payload %u bytes\n", stamp, width, height, flags, size);
  // The payload must lie wholly within the remaining bytes before it is unpacked. The width must
  // be a multiple of 8 because each row is addressed as width / 8 elements.
  if (!frames || remaining < scanlib::kFrameHeaderSize + size || width % 8 != 0 || width == 0 || height > 4096) {
    return;
  }
  uint32_t rows = 0;
  CFramePixels frame =
      Preprocess_RLEUnpackNibbles(m + scanlib::kFrameHeaderSize, size, (flags & 1) != 0, width, height, &rows);
  if (!frame) return;
  std::fprintf(out, "  %u rows decoded\n", rows);
  for (uint32_t y = 0; y < height; ++y) {
    std::string line = "  ";
    // Each element holds eight pixels of four bits, the lowest bits first: x = 10 is in element 1,
    // shifted by 8. Any value but zero prints as '#'.
    for (uint32_t x = 0; x < width; ++x) line += (frame[y * (width / 8) + x / 8] >> (4 * (x % 8))) & 0xF ? '#' : '.';
    std::fprintf(out, "%s\n", line.c_str());
  }
}

SWalkCounts WalkStream(scanlib::CLineCapture& capture, const uint8_t* bytes, size_t size, const SWalkOptions& options,
                       std::FILE* out) {
  SWalkCounts counts;
  size_t at = 0;
  while (at < size) {
    const uint8_t* m = bytes + at;
    const size_t remaining = size - at;
    // The type field ends at byte 6. A shorter rest is labelled "other" and still goes to the
    // parser, which decides what to do with it.
    const uint32_t type = remaining >= 6 ? GetLeU16(m + 4) : 0xFFFF;
    if (!options.quiet || type != scanlib::kMsgRleImage) std::fprintf(out, "@%zu %s\n", at, TypeName(type));
    if (type == scanlib::kMsgRleImage && !options.quiet) DescribeFrame(out, options.frames, m, remaining);
    uint32_t consumed = 0;
    const _ScanError code = capture.USBParser(m, remaining, &consumed);
    ++counts.messages;
    if (code != kScanOk) {
      ++counts.failures;
      std::fprintf(out, "  result %d\n", code);
    }
    // Without progress the loop would repeat the same message for ever. A message that failed but
    // consumed bytes does not end the walk.
    if (consumed == 0) {
      std::fprintf(out, "cannot continue at byte %zu\n", at);
      counts.stopped = true;
      counts.stoppedAt = at;
      break;
    }
    at += consumed;
  }
  return counts;
}

}  // namespace penreplay

#pragma once

// The message walk of penreplay: each message of a pen stream through the
// capture library, printed as it goes, with the decoded frames and, in strip
// mode, each pass's stitched strip. Shared by the tool and its fuzz target.

#include "pen/linecapture/estimator_stage.h"
#include "pen/linecapture/usb_parser.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace penreplay {

struct SWalkOptions {
  bool frames = false;  // print every decoded frame
  bool quiet = false;   // leave out frame messages and key frames
};

struct SWalkCounts {
  size_t messages = 0;
  size_t failures = 0;
  bool stopped = false;  // a message consumed nothing: the rest is not a pen stream
  size_t stoppedAt = 0;  // its byte offset
};

// Ends each pass after the stitcher and prints its strip; with a prefix,
// writes it as PREFIX-N.pgm, N the pass number *pass holds minus one (the
// client's start callback counts the passes); a strip that cannot be
// written is reported on standard error and remembered.
class CStripStage : public IEstimatorStage {
 public:
  CStripStage(std::FILE* out, std::string prefix, const uint32_t* pass)
      : out_(out), prefix_(std::move(prefix)), pass_(pass) {}

  _ScanError StartScan(ScanSettings*, uint32_t direction) override {
    direction_ = direction;
    batches_ = 0;
    return kScanOk;
  }
  _ScanError NewRleFragment(const CFragmentBlock&, uint32_t, int32_t, int32_t) override {
    ++batches_;
    return kScanOk;
  }
  _ScanError EmptyImage() override {
    std::fprintf(out_, "estimator empty frame\n");
    return kScanOk;
  }
  _ScanError EndScan(OcrImage* image, std::unique_ptr<CFragmentBlock> block, uint32_t, uint32_t, int32_t across,
                     int32_t along) override;

  bool WriteFailed() const { return writeFailed_; }

 private:
  std::FILE* out_;
  std::string prefix_;
  const uint32_t* pass_;
  uint32_t direction_ = 0;
  uint32_t batches_ = 0;
  bool writeFailed_ = false;
};

// Prints the frame header of the message at m (remaining bytes left) and,
// with frames on, its decoded pixels ('#' where a nibble is set).
void DescribeFrame(std::FILE* out, bool frames, const uint8_t* m, size_t remaining);

// Parses bytes message by message; after a failed message goes on with the
// next one, as the next USB transfer would, until a message consumes nothing.
SWalkCounts WalkStream(scanlib::CLineCapture& capture, const uint8_t* bytes, size_t size, const SWalkOptions& options,
                       std::FILE* out);

}  // namespace penreplay

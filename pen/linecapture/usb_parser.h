#pragma once

// The pen's USB stream parser and the capture library frame around the
// pipeline: passes start and end with the pen's messages, frames go into the
// pipeline, and each pass's result becomes the ScanImage handed to the client.

#include "pen/linecapture/capture_types.h"
#include "pen/linecapture/direction_filter.h"
#include "pen/linecapture/estimator_stage.h"
#include "pen/linecapture/matcher.h"
#include "pen/linecapture/preprocess.h"
#include "pen/linecapture/stitch.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace scanlib {

inline constexpr char scan_dll_version[] = "0.00.003";

// Stream message: u16 magic, u16 not interpreted, u16 type, body.
inline constexpr uint16_t kMessageMagic = 0x0102;
inline constexpr uint16_t kMsgStart = 0x2001;
inline constexpr uint16_t kMsgStop = 0x2002;
inline constexpr uint16_t kMsgRleImage = 0x2000;
inline constexpr uint16_t kMsgEmptyImage = 0x2006;
inline constexpr uint16_t kMsgCoord = 0x1000;
inline constexpr uint16_t kMsgButton = 0x3000;
inline constexpr uint16_t kMsgDebug = 0x0000;
inline constexpr uint32_t kMessageHeaderSize = 6;
inline constexpr uint32_t kFrameHeaderSize = 22;
inline constexpr uint8_t triggerButtonMask = 1;
inline constexpr uint8_t functionButtonMask = 2;

// What a pass reports, with the context given at Init. The receiver of the
// image owns the ScanImage. Any of them may be null.
struct SCaptureCallbacks {
  void* context = nullptr;
  void (*image)(void* context, ScanImage* image, uint32_t sequence, _ScanError code) = nullptr;
  void (*coord)(void* context, uint32_t, uint32_t, uint32_t, uint32_t) = nullptr;
  void (*button)(void* context, uint8_t button, uint8_t state) = nullptr;
  uint32_t (*start)(void* context) = nullptr;
  void (*stop)(void* context, uint32_t sequence) = nullptr;
};

// One capture library: the parser's state and the pipeline of stages that
// a pass runs through, one pass at a time. Independent instances can run
// passes side by side.
class CLineCapture {
 public:
  CLineCapture();
  ~CLineCapture();
  CLineCapture(const CLineCapture&) = delete;
  CLineCapture& operator=(const CLineCapture&) = delete;

  _ScanError Init(const char* version, const SCaptureCallbacks& callbacks);
  _ScanError Exit();
  // Takes effect at the next pass; 7 while a pass runs.
  _ScanError UseSettings(const ScanSettings* settings);
  // Parses the one message at data (size bytes remain in the block).
  _ScanError USBParser(const uint8_t* data, size_t size, uint32_t* consumed);
  // Walks a block of USB data message by message; the first nonzero result
  // ends the walk and the rest of the block is dropped.
  _ScanError ParseUSBData(const uint8_t* bytes, size_t length);
  _ScanError ResetScan();

  bool IsInitialized() const;
  bool IsScanInProgress() const;

  // Tools and tests: the stages themselves, the matcher's hand-overs, the estimator.
  CMatcherStage& Matcher() { return matcher_; }
  CPreprocessStage& Preprocess() { return preprocess_; }
  CEstimatorChoice& Estimators() { return estimators_; }

  struct SState;

 private:
  CEstimatorChoice estimators_;
  CStitchStage stitch_{&estimators_};
  CDirFilterStage dirFilter_{&stitch_};
  CMatcherStage matcher_{&dirFilter_};
  CPreprocessStage preprocess_{&matcher_};
  std::unique_ptr<SState> st_;
};

bool LineCapture_ValidSettings(const ScanSettings* settings);

}  // namespace scanlib

// Replaces the estimator of every pass of one capture library (tools that
// look at the stitched strip, tests); null restores the settings' choice.
void LineCapture_SetEstimatorOverride(scanlib::CLineCapture& capture, IEstimatorStage* stage);

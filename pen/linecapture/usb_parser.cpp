/*
 * Walks a block of device bytes message by message and turns it into calls on the preprocessing
 * stage and on the client's callbacks. ParseUSBData repeats USBParser, which checks the header,
 * lets one handler read the body through a shared cursor and reports how far it got. The handlers
 * share one state, above all whether a pass is running and the frame size. A start message carries
 * no size, so the pipeline usually starts only with the first frame of a pass. A message that
 * fails during a pass ends that pass, though the client still gets its stop and image callbacks.
 */
#include "pen/linecapture/usb_parser.h"

#include "platform/files/byte_order.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace scanlib {

namespace {

}  // namespace

struct CLineCapture::SState {
  CPreprocessStage* pre = nullptr;  // the pipeline's first stage, kept across Init
  bool geIsInitialized = false;
  bool geScanInProgress = false;
  uint32_t glImageWidth = 0;
  uint32_t glImageHeight = 0;
  uint32_t glImageResoultion = 0;
  // Set when an empty image comes before the size is known; the first frame passes it on once the
  // pipeline has started. Several such messages count as one.
  bool geGotEmptyBeforeFirstImage = false;
  uint8_t g_old_button_state = 0;
  // The number returned by the client's start callback, handed back with stop and image; 0 without
  // such a callback.
  uint32_t g_image_sequence = 0;
  bool frameRefused = false;  // the pass's first frame had a size the pipeline cannot hold
  // The pipeline is given the address of this member, so UseSettings refuses to replace it during
  // a pass.
  ScanSettings gtState;
  SCaptureCallbacks client;
};

namespace {

using SParserState = CLineCapture::SState;

// Bounded little-endian reader over one message.
class CCursor {
 public:
  CCursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // The reading methods do not check anything themselves, so ask here first. Were at_ to pass
  // size_, the unsigned subtraction would wrap and this would answer true.
  bool Has(size_t n) const { return size_ - at_ >= n; }
  uint8_t getUChar() { return data_[at_++]; }
  uint16_t getUShort() {
    const auto v = static_cast<uint16_t>(GetLeU16(data_ + at_));
    at_ += 2;
    return v;
  }
  uint32_t getLong() {
    const uint32_t v = GetLeU32(data_ + at_);
    at_ += 4;
    return v;
  }
  const uint8_t* Here() const { return data_ + at_; }
  void Skip(size_t n) { at_ += n; }
  size_t At() const { return at_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Makes the next pass take its size from its own first frame. A start message that interrupts a
// pass does not come through here, so the size carries over to the new pass.
void ForgetFrameSize(SParserState& st) {
  st.glImageWidth = 0;
  st.glImageHeight = 0;
  st.geGotEmptyBeforeFirstImage = false;
}

_ScanError OnStop(SParserState& st) {
  if (!st.geScanInProgress) return kScanWrongState;
  if (st.client.stop) st.client.stop(st.client.context, st.g_image_sequence);
  OcrImage ocr;
  // After a refused frame the pipeline was not started for this pass, so there is nothing in it to
  // end.
  const _ScanError code = st.frameRefused ? kScanInvalidData : st.pre->EndScan(&ocr);
  st.geScanInProgress = false;
  st.frameRefused = false;
  std::unique_ptr<ScanImage> image(new (std::nothrow) ScanImage);
  if (!image) return code;
  image->width = ocr.width;
  image->height = ocr.height;
  image->byteWidth = ocr.byteWidth;
  image->size = ocr.size;
  image->bits = std::move(ocr.pixels);
  image->scanDirection = ocr.scanDirection;
  image->resolution = st.glImageResoultion;
  // The image is delivered even when the pass failed, with the code telling so. From here it
  // belongs to the client; without a callback it is freed on return.
  if (st.client.image) st.client.image(st.client.context, image.release(), st.g_image_sequence, code);
  // A cut line is delivered like any other; the message itself succeeded.
  return code == kScanLineCut ? kScanOk : code;
}

_ScanError OnStart(SParserState& st) {
  // A start inside a pass closes the old one first, so the client sees its stop and image before
  // the new start. The old pass's result is not returned.
  if (st.geScanInProgress) OnStop(st);
  st.geScanInProgress = true;
  st.frameRefused = false;
  st.g_image_sequence = st.client.start ? st.client.start(st.client.context) : 0;
  // The size is known here only when it carried over from an interrupted pass; otherwise
  // OnRleImage starts the pipeline.
  if (st.glImageWidth != 0 && st.glImageHeight != 0) {
    st.gtState.frameWidth = st.glImageWidth;
    st.gtState.frameHeight = st.glImageHeight;
    return st.pre->StartScan(&st.gtState);
  }
  return kScanOk;
}

_ScanError OnRleImage(SParserState& st, CCursor& in) {
  if (!st.geScanInProgress) return kScanWrongState;
  // The message header has already been read, so only the rest of the frame header is asked for.
  if (!in.Has(kFrameHeaderSize - kMessageHeaderSize)) return kScanInvalidData;
  const uint32_t stamp = in.getLong();
  in.getLong();
  const uint32_t width = in.getUShort();
  const uint32_t height = in.getUShort();
  const uint16_t flags = in.getUShort();
  const uint32_t size = in.getUShort();
  if (!in.Has(size)) return kScanInvalidData;  // the payload runs past the block
  if (st.glImageWidth == 0 && st.glImageHeight == 0) {
    // Sizes come from the device: refuse what the matcher cannot hold before
    // anything is allocated for the pass.
    if (!IsSupportedFrameSize(width, height)) {
      // Each error return from here on still moves past the payload, so that the consumed count
      // covers the whole message.
      in.Skip(size);
      st.frameRefused = true;
      return kScanInvalidData;
    }
    // The height alone decides: 96 gives resolution 500 and orientation 0, any other supported
    // height 400 and 1.
    const bool tall = height == 96;
    st.glImageResoultion = tall ? 500 : 400;
    st.gtState.sensorOrientation = tall ? 0 : 1;
    st.glImageWidth = width;
    st.glImageHeight = height;
    st.gtState.frameWidth = width;
    st.gtState.frameHeight = height;
    const _ScanError started = st.pre->StartScan(&st.gtState);
    if (started != kScanOk) {
      in.Skip(size);
      return started;
    }
    if (st.geGotEmptyBeforeFirstImage) {
      const _ScanError code = st.pre->EmptyImage();
      if (code != kScanOk) {
        in.Skip(size);
        return code;
      }
    }
  }
  std::vector<uint8_t> payload;
  try {
    // The pipeline takes ownership of its payload, so the bytes are copied out of the caller's
    // block. The length is a 16-bit field, at most 65535.
    payload.assign(in.Here(), in.Here() + size);
  } catch (const std::bad_alloc&) {
    in.Skip(size);
    return kScanOutOfMemory;
  }
  in.Skip(size);
  if (width == st.glImageWidth && height == st.glImageHeight) {
    return st.pre->NewImage(std::move(payload), (flags & 1) != 0, stamp);
  }
  // A change of size within a pass is an error; USBParser then ends the pass and forgets both
  // sizes.
  st.glImageWidth = width;
  st.glImageHeight = height;
  return kScanInvalidData;
}

_ScanError OnEmptyImage(SParserState& st) {
  if (!st.geScanInProgress) return kScanWrongState;
  if (st.glImageWidth != 0 && st.glImageHeight != 0) return st.pre->EmptyImage();
  st.geGotEmptyBeforeFirstImage = true;
  return kScanOk;
}

_ScanError OnCoord(SParserState& st, CCursor& in) {
  if (!in.Has(24)) return kScanInvalidData;
  uint32_t v[6];
  for (uint32_t& value : v) value = in.getLong();
  // All six values are read to consume the message, but only the first four reach the client.
  if (st.client.coord) st.client.coord(st.client.context, v[0], v[1], v[2], v[3]);
  return kScanOk;
}

_ScanError OnButton(SParserState& st, CCursor& in) {
  if (!in.Has(1)) return kScanInvalidData;
  const uint8_t state = in.getUChar();
  // Only changed bits lead to a callback: the same state sent twice gives 0 here and stays silent.
  const uint8_t changed = state ^ st.g_old_button_state;
  if (st.client.button && (changed & triggerButtonMask)) st.client.button(st.client.context, 1, state & triggerButtonMask);
  if (st.client.button && (changed & functionButtonMask)) {
    st.client.button(st.client.context, 2, state & functionButtonMask);
  }
  st.g_old_button_state = state;
  return kScanOk;
}

// A debug record: text, NUL, a type byte and a value whose length follows
// from the type; only its length matters.
_ScanError OnDbg(CCursor& in) {
  size_t text = 0;
  while (in.Has(text + 1) && in.Here()[text] != 0) ++text;
  // Room for the text, its NUL and the type byte. This also fails when the loop above ran to the
  // end without finding a NUL.
  if (!in.Has(text + 2)) return kScanInvalidData;
  in.Skip(text + 1);
  const int8_t type = static_cast<int8_t>(in.getUChar());
  size_t rest;
  switch (type) {
    case 0: case 1: rest = 1; break;
    case 2: case 3: rest = 2; break;
    case 4: case 5: rest = 4; break;
    default: {
      // The count lies two bytes after the type byte; the values follow it.
      if (!in.Has(2)) return kScanInvalidData;
      // For type 18 and a count of 3 the rest is 2 + 2 * 3 = 8 bytes. A type not listed has unit
      // 0, so just the two bytes are skipped.
      const size_t n = in.Here()[1];
      const size_t unit = (type == 16 || type == 17) ? 1 : (type == 18 || type == 19) ? 2
                          : (type == 20 || type == 21) ? 4 : 0;
      rest = 2 + unit * n;
    }
  }
  if (!in.Has(rest)) return kScanInvalidData;
  in.Skip(rest);
  return kScanOk;
}

}  // namespace

CLineCapture::CLineCapture() : st_(std::make_unique<SState>()) { st_->pre = &preprocess_; }

CLineCapture::~CLineCapture() = default;

_ScanError CLineCapture::Init(const char* version, const SCaptureCallbacks& callbacks) {
  if (!version || std::strcmp(version, scan_dll_version) != 0) return kScanBadVersion;
  if (st_->geIsInitialized) return kScanWrongState;
  const uint8_t buttons = st_->g_old_button_state;  // survives passes and re-initialisation
  *st_ = SState{};
  st_->pre = &preprocess_;
  st_->g_old_button_state = buttons;
  st_->client = callbacks;
  st_->geIsInitialized = true;
  return kScanOk;
}

_ScanError CLineCapture::Exit() {
  if (!st_->geIsInitialized) return kScanWrongState;
  _ScanError code = kScanOk;
  // A pass still running is ended without telling the client, and its image is thrown away; only
  // the code is returned.
  if (st_->geScanInProgress) {
    OcrImage discarded;
    code = st_->frameRefused ? kScanInvalidData : preprocess_.EndScan(&discarded);
    st_->geScanInProgress = false;
  }
  st_->geIsInitialized = false;
  return code;
}

bool LineCapture_ValidSettings(const ScanSettings*) { return true; }

_ScanError CLineCapture::UseSettings(const ScanSettings* settings) {
  if (st_->geScanInProgress) return kScanWrongState;
  if (!settings || !LineCapture_ValidSettings(settings)) return kScanInvalidData;
  // The frame size and sensor orientation given here are overwritten by the first frame that sets
  // the size.
  st_->gtState = *settings;
  return kScanOk;
}

_ScanError CLineCapture::USBParser(const uint8_t* data, size_t size, uint32_t* consumed) {
  *consumed = 0;
  CCursor in(data, size);
  // Returns with nothing consumed and before the code that ends a pass, so a running pass stays
  // open.
  if (in.Has(2) && GetLeU16(data) != kMessageMagic) return kScanBadVersion;
  // A message must lie wholly within its block.
  _ScanError code = kScanInvalidData;
  uint16_t type = 0xFFFF;
  if (in.Has(kMessageHeaderSize)) {
    in.getUShort();
    in.getUShort();
    type = in.getUShort();
    switch (type) {
      case kMsgStart: code = OnStart(*st_); break;
      case kMsgStop: code = OnStop(*st_); break;
      case kMsgRleImage: code = OnRleImage(*st_, in); break;
      case kMsgEmptyImage: code = OnEmptyImage(*st_); break;
      case kMsgCoord: code = OnCoord(*st_, in); break;
      case kMsgButton: code = OnButton(*st_, in); break;
      case kMsgDebug: code = OnDbg(in); break;
      // An unknown type counts as a bare header: it succeeds, and the next message is looked for
      // right behind it.
      default: code = kScanOk; break;
    }
  }
  if (type == kMsgStop) ForgetFrameSize(*st_);
  *consumed = static_cast<uint32_t>(in.At());
  // A failed stop message has already cleared the flag, so a pass is not ended twice. The code
  // returned is that of the failing message, not that of OnStop.
  if (code != kScanOk && st_->geScanInProgress) {
    OnStop(*st_);
    ForgetFrameSize(*st_);
  }
  return code;
}

_ScanError CLineCapture::ParseUSBData(const uint8_t* bytes, size_t length) {
  size_t at = 0;
  _ScanError code = kScanOk;
  // The first failure drops the rest of the block, and a message cut off at its end is not kept
  // for the next call. Success implies that at least a header was consumed, so the loop advances.
  while (at < length && code == kScanOk) {
    uint32_t consumed = 0;
    code = USBParser(bytes + at, length - at, &consumed);
    at += consumed;
  }
  return code;
}

_ScanError CLineCapture::ResetScan() { return kScanWrongState; }

bool CLineCapture::IsInitialized() const { return st_->geIsInitialized; }
bool CLineCapture::IsScanInProgress() const { return st_->geScanInProgress; }

}  // namespace scanlib

// Call it between passes: the stitcher selects its estimator when a pass starts and keeps it until
// the end.
void LineCapture_SetEstimatorOverride(scanlib::CLineCapture& capture, IEstimatorStage* stage) {
  capture.Estimators().SetOverride(stage);
}

#include "pen/linecapture/usb_parser.h"

#include "pen/linecapture/preprocess.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace scanlib {

namespace {

struct SParserState {
  bool geIsInitialized = false;
  bool geScanInProgress = false;
  uint32_t glImageWidth = 0;
  uint32_t glImageHeight = 0;
  uint32_t glImageResoultion = 0;
  bool geGotEmptyBeforeFirstImage = false;
  uint8_t g_old_button_state = 0;
  uint32_t g_image_sequence = 0;
  bool frameRefused = false;  // the pass's first frame had a size the pipeline cannot hold
  ScanSettings gtState;
  ScanImageCallback gImageCB = nullptr;
  CoordCallback gCoordCB = nullptr;
  ButtonCallback gButtonCB = nullptr;
  StartCallback gStartCB = nullptr;
  StopCallback gStopCB = nullptr;
};

SParserState gParser;

// Bounded little-endian reader over one message.
class CCursor {
 public:
  CCursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Has(size_t n) const { return size_ - at_ >= n; }
  uint8_t getUChar() { return data_[at_++]; }
  uint16_t getUShort() {
    const uint16_t v = static_cast<uint16_t>(data_[at_] | (data_[at_ + 1] << 8));
    at_ += 2;
    return v;
  }
  uint32_t getLong() {
    const uint32_t lo = getUShort();
    return lo | (uint32_t{getUShort()} << 16);
  }
  const uint8_t* Here() const { return data_ + at_; }
  void Skip(size_t n) { at_ += n; }
  size_t At() const { return at_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

void ForgetFrameSize() {
  gParser.glImageWidth = 0;
  gParser.glImageHeight = 0;
  gParser.geGotEmptyBeforeFirstImage = false;
}

_ScanError OnStop() {
  if (!gParser.geScanInProgress) return kScanWrongState;
  if (gParser.gStopCB) gParser.gStopCB(gParser.g_image_sequence);
  OcrImage ocr;
  const _ScanError code = gParser.frameRefused ? kScanInvalidData : PreprocessEndScan(&ocr);
  gParser.geScanInProgress = false;
  gParser.frameRefused = false;
  std::unique_ptr<ScanImage> image(new (std::nothrow) ScanImage);
  if (!image) return code;
  image->width = ocr.width;
  image->height = ocr.height;
  image->byteWidth = ocr.byteWidth;
  image->size = ocr.size;
  image->bits = std::move(ocr.pixels);
  image->scanDirection = ocr.scanDirection;
  image->resolution = gParser.glImageResoultion;
  if (gParser.gImageCB) gParser.gImageCB(image.release(), gParser.g_image_sequence, code);
  return code;
}

_ScanError OnStart() {
  if (gParser.geScanInProgress) OnStop();
  gParser.geScanInProgress = true;
  gParser.frameRefused = false;
  gParser.g_image_sequence = gParser.gStartCB ? gParser.gStartCB() : 0;
  if (gParser.glImageWidth != 0 && gParser.glImageHeight != 0) {
    gParser.gtState.frameWidth = gParser.glImageWidth;
    gParser.gtState.frameHeight = gParser.glImageHeight;
    return PreprocessStartScan(&gParser.gtState);
  }
  return kScanOk;
}

_ScanError OnRleImage(CCursor& in) {
  if (!gParser.geScanInProgress) return kScanWrongState;
  if (!in.Has(kFrameHeaderSize - kMessageHeaderSize)) return kScanInvalidData;
  const uint32_t stamp = in.getLong();
  in.getLong();
  const uint32_t width = in.getUShort();
  const uint32_t height = in.getUShort();
  const uint16_t flags = in.getUShort();
  const uint32_t size = in.getUShort();
  if (!in.Has(size)) return kScanInvalidData;  // the payload runs past the block
  if (gParser.glImageWidth == 0 && gParser.glImageHeight == 0) {
    // Sizes come from the device: refuse what the matcher cannot hold before
    // anything is allocated for the pass.
    if (!IsSupportedFrameSize(width, height)) {
      in.Skip(size);
      gParser.frameRefused = true;
      return kScanInvalidData;
    }
    const bool tall = height == 96;
    gParser.glImageResoultion = tall ? 500 : 400;
    gParser.gtState.sensorOrientation = tall ? 0 : 1;
    gParser.glImageWidth = width;
    gParser.glImageHeight = height;
    gParser.gtState.frameWidth = width;
    gParser.gtState.frameHeight = height;
    const _ScanError started = PreprocessStartScan(&gParser.gtState);
    if (started != kScanOk) {
      in.Skip(size);
      return started;
    }
    if (gParser.geGotEmptyBeforeFirstImage) {
      const _ScanError code = PreprocessEmptyImage();
      if (code != kScanOk) {
        in.Skip(size);
        return code;
      }
    }
  }
  std::vector<uint8_t> payload;
  try {
    payload.assign(in.Here(), in.Here() + size);
  } catch (const std::bad_alloc&) {
    in.Skip(size);
    return kScanOutOfMemory;
  }
  in.Skip(size);
  if (width == gParser.glImageWidth && height == gParser.glImageHeight) {
    return PreprocessNewImage(std::move(payload), (flags & 1) != 0, stamp);
  }
  gParser.glImageWidth = width;
  gParser.glImageHeight = height;
  return kScanInvalidData;
}

_ScanError OnEmptyImage() {
  if (!gParser.geScanInProgress) return kScanWrongState;
  if (gParser.glImageWidth != 0 && gParser.glImageHeight != 0) return PreprocessEmptyImage();
  gParser.geGotEmptyBeforeFirstImage = true;
  return kScanOk;
}

_ScanError OnCoord(CCursor& in) {
  if (!in.Has(24)) return kScanInvalidData;
  uint32_t v[6];
  for (uint32_t& value : v) value = in.getLong();
  if (gParser.gCoordCB) gParser.gCoordCB(v[0], v[1], v[2], v[3]);
  return kScanOk;
}

_ScanError OnButton(CCursor& in) {
  if (!in.Has(1)) return kScanInvalidData;
  const uint8_t state = in.getUChar();
  const uint8_t changed = state ^ gParser.g_old_button_state;
  if (gParser.gButtonCB && (changed & triggerButtonMask)) gParser.gButtonCB(1, state & triggerButtonMask);
  if (gParser.gButtonCB && (changed & functionButtonMask)) gParser.gButtonCB(2, state & functionButtonMask);
  gParser.g_old_button_state = state;
  return kScanOk;
}

// A debug record: text, NUL, a type byte and a value whose length follows
// from the type; only its length matters.
_ScanError OnDbg(CCursor& in) {
  size_t text = 0;
  while (in.Has(text + 1) && in.Here()[text] != 0) ++text;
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

_ScanError Init(const char* version, ScanImageCallback image, CoordCallback coord, ButtonCallback button,
                StartCallback start, StopCallback stop) {
  if (!version || std::strcmp(version, scan_dll_version) != 0) return kScanBadVersion;
  if (gParser.geIsInitialized) return kScanWrongState;
  const uint8_t buttons = gParser.g_old_button_state;  // survives passes and re-initialisation
  gParser = SParserState{};
  gParser.g_old_button_state = buttons;
  gParser.gImageCB = image;
  gParser.gCoordCB = coord;
  gParser.gButtonCB = button;
  gParser.gStartCB = start;
  gParser.gStopCB = stop;
  gParser.geIsInitialized = true;
  return kScanOk;
}

_ScanError Exit() {
  if (!gParser.geIsInitialized) return kScanWrongState;
  _ScanError code = kScanOk;
  if (gParser.geScanInProgress) {
    OcrImage discarded;
    code = gParser.frameRefused ? kScanInvalidData : PreprocessEndScan(&discarded);
    gParser.geScanInProgress = false;
  }
  gParser.geIsInitialized = false;
  return code;
}

bool LineCapture_ValidSettings(const ScanSettings*) { return true; }

_ScanError UseSettings(const ScanSettings* settings) {
  if (gParser.geScanInProgress) return kScanWrongState;
  if (!settings || !LineCapture_ValidSettings(settings)) return kScanInvalidData;
  gParser.gtState = *settings;
  return kScanOk;
}

_ScanError USBParser(const uint8_t* data, size_t size, uint32_t* consumed) {
  *consumed = 0;
  CCursor in(data, size);
  if (in.Has(2) && (data[0] | (data[1] << 8)) != kMessageMagic) return kScanBadVersion;
  // A message must lie wholly within its block.
  _ScanError code = kScanInvalidData;
  uint16_t type = 0xFFFF;
  if (in.Has(kMessageHeaderSize)) {
    in.getUShort();
    in.getUShort();
    type = in.getUShort();
    switch (type) {
      case kMsgStart: code = OnStart(); break;
      case kMsgStop: code = OnStop(); break;
      case kMsgRleImage: code = OnRleImage(in); break;
      case kMsgEmptyImage: code = OnEmptyImage(); break;
      case kMsgCoord: code = OnCoord(in); break;
      case kMsgButton: code = OnButton(in); break;
      case kMsgDebug: code = OnDbg(in); break;
      default: code = kScanOk; break;
    }
  }
  if (type == kMsgStop) ForgetFrameSize();
  *consumed = static_cast<uint32_t>(in.At());
  if (code != kScanOk && gParser.geScanInProgress) {
    OnStop();
    ForgetFrameSize();
  }
  return code;
}

_ScanError ParseUSBData(const uint8_t* bytes, size_t length) {
  size_t at = 0;
  _ScanError code = kScanOk;
  while (at < length && code == kScanOk) {
    uint32_t consumed = 0;
    code = USBParser(bytes + at, length - at, &consumed);
    at += consumed;
  }
  return code;
}

_ScanError ResetScan() { return kScanWrongState; }

bool IsInitialized() { return gParser.geIsInitialized; }
bool IsScanInProgress() { return gParser.geScanInProgress; }

}  // namespace scanlib

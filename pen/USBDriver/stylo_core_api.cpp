// The pen framework's C interface.

#include "pen/stylo_core.h"

#include "pen/USBDriver/core_engine.h"
#include "pen/USBDriver/pen_log.h"
#include "pen/USBDriver/stylo_core_internal.h"
#include "pen/linecapture/capture_report.h"
#include "pen/linecapture/bitmap_writer.h"
#include "pen/linecapture/capture_types.h"
#include "pen/linecapture/usb_parser.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

// The bytes sit in a shared constant block, so they are never changed once a handle holds them.
// Handles come from the usbData hook or from CreateUsbData, belong to the client either way, and
// are freed through DestroyUsbData.
struct StyloUsbDataHandle {
  std::shared_ptr<const std::vector<uint8_t>> block;
};

namespace {

// Clients compare against these numbers, so the values are part of the interface and must not be
// renumbered.
constexpr _StyloCoreAPIStatus kOk = 0;
constexpr _StyloCoreAPIStatus kFailure = 1;
constexpr _StyloCoreAPIStatus kNotInitialised = 2;
constexpr _StyloCoreAPIStatus kVersionMismatch = 3;

constexpr char StyloCoreDllVersion[] = "0.1.1";
constexpr short kPenProductId = 0x0106;
// Longest owner name in bytes, without its terminator: a caller's buffer needs 50 bytes.
constexpr size_t kOwnerTextMax = 49;
constexpr uint16_t kVendorInvertOn = pen::kInvertBackgroundDetectionOn;
constexpr uint16_t kVendorInvertOff = pen::kInvertBackgroundDetectionOff;
constexpr uint8_t kMaxThickness = 15;

// One state per process, shared by the exported functions and the engine's hooks. Closing the
// interface resets only the flag and the engine; the callbacks and the log level keep their values
// into the next opening.
struct SApiState {
  bool apiInitialised = false;
  std::unique_ptr<CCoreEngine> engine;
  int currentLogLevel = 1;
  bool invertBackgroundDetection = false;
  ScanStartCallbackFunc startCB = nullptr;
  ScanStopCallbackFunc stopCB = nullptr;
  ScanImageCallbackFunc imageCB = nullptr;
  ButtonCallbackFunc buttonCB = nullptr;
  PenConnectCallbackFunc connectCB = nullptr;
  ScanImageCoordCallbackFunc coordCB = nullptr;
  std::atomic<UsbDataCallbackFunc> usbDataCB{nullptr};
};

SApiState gApi;

// Lower levels let more through: the message is reported at level 1, the starting value, and
// below, and is dropped from level 2 up.
void LogError(const char* text) {
  if (gApi.currentLogLevel <= 1) LineCapture_Report(text);
}

// Writes a value that must fit the interface's int.
_StyloCoreAPIStatus Report(uint64_t value, int* out) {
  // The test comes before the cast, which would otherwise turn a large size into a wrong int. A
  // raw size of 65536 * 32768 = 2147483648 is one above INT_MAX, so it fails and leaves *out as it
  // was.
  if (value > static_cast<uint64_t>(INT_MAX)) return kFailure;
  *out = static_cast<int>(value);
  return kOk;
}

// The product is widened to 64 bits first, so large dimensions cannot wrap to a small number and
// pass. An image without bits is refused even when it has zero rows, and callers that accept zero
// rows must test for that themselves.
bool HasRawBits(const ScanImage* image) {
  return !image->bits.empty() && image->bits.size() >= uint64_t{image->byteWidth} * image->height;
}

}  // namespace

namespace {

// The client's callbacks as the engine calls them, on the client's thread.
SEngineClient MakeClient() {
  SEngineClient client;
  client.connect = [](int32_t state) {
    // A connection always clears the kept invert flag; a disconnection only
    // when someone is told about it.
    if (state == 0) gApi.invertBackgroundDetection = false;
    // This return separates the two cases: state 0 has already cleared the flag, while state 1
    // gets to clear it only with a callback set.
    if (!gApi.connectCB) return;
    if (state == 1) gApi.invertBackgroundDetection = false;
    // The flag is cleared before this call, so a client asking for it from inside the callback
    // reads false.
    gApi.connectCB(state);
  };
  client.image = [](ScanImage* image, uint32_t sequence, int32_t code) {
    // Owned from the first moment: with no callback the image is deleted here. Otherwise release()
    // passes it to the client, which must give it back through DestroyScanImage.
    std::unique_ptr<ScanImage> owned(image);
    if (gApi.imageCB) gApi.imageCB(owned.release(), sequence, code);
  };
  client.coordinates = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    if (gApi.coordCB) gApi.coordCB(a, b, c, d);
  };
  client.button = [](uint8_t button, uint8_t state) {
    if (gApi.buttonCB) gApi.buttonCB(button, state);
  };
  // An empty result means that no callback is set, which keeps it apart from a callback that
  // returned 0.
  client.start = []() -> std::optional<uint32_t> {
    if (!gApi.startCB) return std::nullopt;
    return gApi.startCB();
  };
  client.stop = [](uint32_t sequence) {
    if (gApi.stopCB) gApi.stopCB(sequence);
  };
  client.recording = [] { return gApi.usbDataCB.load() != nullptr; };
  client.usbData = [](std::vector<uint8_t> bytes) {
    // Loaded once into a local, because the pointer may be cleared after the recording hook
    // answered true, or between the test and the call below.
    UsbDataCallbackFunc callback = gApi.usbDataCB.load();
    if (!callback) return;
    StyloUsbDataHandle* handle = nullptr;
    try {
      handle = std::make_unique<StyloUsbDataHandle>(
                   StyloUsbDataHandle{std::make_shared<const std::vector<uint8_t>>(std::move(bytes))})
                   .release();
    } catch (const std::bad_alloc&) {
      // Without memory for the handle the bytes are dropped and the client is not called, so a
      // callback never receives a null handle.
      return;
    }
    callback(handle);
  };
  return client;
}

// Cuts the name to 49 bytes and always terminates it: a 60-byte name fills indexes 0 to 48 and the
// terminator goes to 49. A null buffer means the caller does not want the name.
void CopyOwner(const std::string& owner, char* ownerOut) {
  if (!ownerOut) return;
  const size_t n = owner.size() < kOwnerTextMax ? owner.size() : kOwnerTextMax;
  std::memcpy(ownerOut, owner.data(), n);
  ownerOut[n] = '\0';
}

}  // namespace

extern "C" {

// Opens the interface in a fixed order: version, an engine in this process, an owner in another
// process, then creation. ownerOut is written only when the pen is found to be taken; a wrong
// version, any other failure and success leave it untouched.
_StyloCoreAPIStatus InitializeStyloCore(const char* version, const char* appName, char* ownerOut) {
  if (!version || std::strcmp(version, StyloCoreDllVersion) != 0) return kVersionMismatch;
  if (gApi.engine) {
    // The pen already has an owner in this process.
    CopyOwner(gApi.engine->AppName(), ownerOut);
    return kFailure;
  }
  SEngineOptions options = EngineOptionsFromEnvironment();
  std::string owner;
  // Asked before an engine is created, so that a refusal can carry the owner's name. Without an
  // answer the opening goes on, and creation itself decides whether the port can be had.
  if (platform::msgport::RequestFromOwner(options.portName, kMsgOwnerName, kOwnerReplyTimeoutMs, &owner)) {
    // Another process has the pen.
    CopyOwner(owner, ownerOut);
    return kFailure;
  }
  // Set ahead of Create, so a call arriving while the engine is being made is not answered with
  // kNotInitialised. It can still find gApi.engine null, which is why the functions below test
  // both.
  gApi.apiInitialised = true;
  CCoreEngine::ECreate why = CCoreEngine::ECreate::kFailed;
  try {
    // The options are moved away here, so options.portName must be used before this point. A null
    // appName becomes an empty name.
    gApi.engine = CCoreEngine::Create(appName ? appName : "", MakeClient(), std::move(options), &why);
  } catch (...) {
    // No exception may cross the C interface. After one, why still holds kFailed, so the caller
    // gets a plain failure and no owner text.
    gApi.engine.reset();
  }
  if (!gApi.engine) {
    gApi.apiInitialised = false;
    // Taken between the question and the creation: its owner did not answer in time.
    if (why == CCoreEngine::ECreate::kPortTaken) CopyOwner("", ownerOut);
    return kFailure;
  }
  return kOk;
}

// The flag falls before the engine is destroyed, so calls made during the destruction are turned
// away instead of reaching a dying engine. A second closing returns kNotInitialised.
_StyloCoreAPIStatus UnInitializeStyloCore(void) {
  if (!gApi.apiInitialised) return kNotInitialised;
  gApi.apiInitialised = false;
  gApi.engine.reset();
  return kOk;
}

// The status alone answers the question, so product may be null. It is written only when a pen is
// connected, and with a fixed id, not one read from the device.
_StyloCoreAPIStatus IsPenPresent(short* product) {
  if (!gApi.apiInitialised) return kNotInitialised;
  if (!gApi.engine || !gApi.engine->PenConnected()) return kFailure;
  if (product) *product = kPenProductId;
  return kOk;
}

_StyloCoreAPIStatus GetPenVersion(short* version) {
  if (!gApi.apiInitialised) return kNotInitialised;
  if (!gApi.engine || !gApi.engine->PenConnected()) return kFailure;
  if (version) *version = static_cast<short>(gApi.engine->DeviceRelease());
  return kOk;
}

// A null callback is accepted and switches the notification off. The hooks from MakeClient look
// the pointer up at each event, so a change applies from the next event without telling the
// engine.
#define STYLO_SET_CALLBACK(name, type, field) \
  _StyloCoreAPIStatus name(type callback) {   \
    if (!gApi.apiInitialised) return kNotInitialised; \
    gApi.field = callback;                    \
    return kOk;                               \
  }

STYLO_SET_CALLBACK(SetScanStartCallbackFunc, ScanStartCallbackFunc, startCB)
STYLO_SET_CALLBACK(SetScanStopCallbackFunc, ScanStopCallbackFunc, stopCB)
STYLO_SET_CALLBACK(SetScanImageCallbackFunc, ScanImageCallbackFunc, imageCB)
STYLO_SET_CALLBACK(SetButtonCallbackFunc, ButtonCallbackFunc, buttonCB)
STYLO_SET_CALLBACK(SetPenConnectCallbackFunc, PenConnectCallbackFunc, connectCB)
STYLO_SET_CALLBACK(SetScanImageCoordCallbackFunc, ScanImageCoordCallbackFunc, coordCB)
_StyloCoreAPIStatus SetUsbDataCallbackFunc(UsbDataCallbackFunc callback) {
  if (!gApi.apiInitialised) return kNotInitialised;
  // Storing null also makes the recording hook answer false.
  gApi.usbDataCB.store(callback);
  return kOk;
}

// The expression is pasted in after the null tests, so it may use image freely. Values pass
// through Report, and one too large for an int fails without touching *out.
#define STYLO_IMAGE_GETTER(name, expression)               \
  _StyloCoreAPIStatus name(ScanImage* image, int* out) {    \
    if (!gApi.apiInitialised) return kNotInitialised;       \
    if (!image || !out) return kFailure;                    \
    return Report(expression, out);                         \
  }

STYLO_IMAGE_GETTER(GetScanImageWidth, image->width)
STYLO_IMAGE_GETTER(GetScanImageHeight, image->height)
STYLO_IMAGE_GETTER(GetScanImageResolution, image->resolution)
STYLO_IMAGE_GETTER(GetScanImageByteWidth, image->byteWidth)
STYLO_IMAGE_GETTER(GetScanImageRawSize, uint64_t{image->byteWidth} * image->height)
STYLO_IMAGE_GETTER(GetScanImageBitmapSize, BUBitmapSize(image->byteWidth, image->height))
STYLO_IMAGE_GETTER(GetScanImageScanDirection, image->scanDirection)

_StyloCoreAPIStatus WriteScanImageBitmap(ScanImage* image, void* dst, int len) {
  if (!gApi.apiInitialised) return kNotInitialised;
  // The sign must be tested before len becomes a size_t further down, where -1 would turn into an
  // enormous buffer length.
  if (!image || !dst || len < 0) return kFailure;
  // An image without its rows, or a buffer too small for the bitmap, fails
  // and receives nothing.
  if (image->height != 0 && !HasRawBits(image)) return kFailure;
  return BUCreateBitmap(image->bits.data(), image->byteWidth, image->height, static_cast<uint8_t*>(dst),
                        static_cast<size_t>(len))
             ? kOk
             : kFailure;
}

// Copies the packed rows as they are and leaves anything beyond them in dst alone. Unlike the
// bitmap export, it refuses an image of zero rows, since HasRawBits wants some bits.
_StyloCoreAPIStatus WriteRawScanImage(ScanImage* image, void* dst, int len) {
  if (!gApi.apiInitialised) return kNotInitialised;
  if (!image || !dst || !HasRawBits(image)) return kFailure;
  const uint64_t raw = uint64_t{image->byteWidth} * image->height;
  if (len < 0 || static_cast<uint64_t>(len) < raw) return kFailure;
  std::memcpy(dst, image->bits.data(), raw);
  return kOk;
}

_StyloCoreAPIStatus DestroyScanImage(ScanImage* image) {
  // Released whether or not the interface is open: the client owns it.
  if (!image) return gApi.apiInitialised ? kFailure : kNotInitialised;
  // Deleted when this goes out of scope. The client's own pointer is passed by value and keeps its
  // old address, so it must not be used again.
  std::unique_ptr<ScanImage> release(image);
  return kOk;
}

// The client owns the new record, which starts with the defaults ScanSettings gives itself. On
// failure *out is not written.
_StyloCoreAPIStatus CreateScanSettings(ScanSettings** out) {
  if (!gApi.apiInitialised) return kNotInitialised;
  if (!out) return kFailure;
  try {
    *out = std::make_unique<ScanSettings>().release();
  } catch (const std::bad_alloc&) {
    return kFailure;
  }
  return kOk;
}

// Works only while the interface is open, unlike the release of images and USB data: after closing
// it returns kNotInitialised and frees nothing, so settings have to be destroyed first.
_StyloCoreAPIStatus DestroyScanSettings(ScanSettings* settings) {
  if (!gApi.apiInitialised) return kNotInitialised;
  if (!settings) return kFailure;
  std::unique_ptr<ScanSettings> release(settings);
  return kOk;
}

_StyloCoreAPIStatus SetScanSettings(ScanSettings* settings) {
  if (!gApi.apiInitialised) return kNotInitialised;
  if (!settings || !gApi.engine) return kFailure;
  return gApi.engine->UseSettings(settings);
}

// Makes a getter and setter pair for one numeric field. The setter stores 1 or 0 and the getter
// reads true for exactly 1, so a field holding 2 reads as false. Only the record changes;
// SetScanSettings is what hands it to the engine.
#define STYLO_FLAG_ACCESSORS(getter, setter, field)                \
  _StyloCoreAPIStatus getter(ScanSettings* settings, bool* out) {   \
    if (!gApi.apiInitialised) return kNotInitialised;               \
    if (!settings || !out) return kFailure;                         \
    *out = settings->field == 1;                                    \
    return kOk;                                                     \
  }                                                                 \
  _StyloCoreAPIStatus setter(ScanSettings* settings, bool on) {     \
    if (!gApi.apiInitialised) return kNotInitialised;               \
    if (!settings) return kFailure;                                 \
    settings->field = on ? 1 : 0;                                   \
    return kOk;                                                     \
  }

STYLO_FLAG_ACCESSORS(GetAdjustDeskewForAsianCharacters, EnableAdjustDeskewForAsianCharacters,
                     deskewForAsianCharacters)
STYLO_FLAG_ACCESSORS(GetLineExtraction, EnableLineExtraction, lineExtraction)
STYLO_FLAG_ACCESSORS(GetRasterFilter, EnableRasterFilter, frameRasterFilter)

_StyloCoreAPIStatus GetThickness(ScanSettings* settings, uint8_t* out) {
  if (!gApi.apiInitialised) return kNotInitialised;
  if (!settings || !out) return kFailure;
  *out = settings->thickness;
  return kOk;
}

// Accepts 0 to 15. A refused value such as 16 leaves the earlier thickness in place.
_StyloCoreAPIStatus SetThickness(ScanSettings* settings, uint8_t thickness) {
  if (!gApi.apiInitialised) return kNotInitialised;
  if (!settings || thickness > kMaxThickness) return kFailure;
  settings->thickness = thickness;
  return kOk;
}

_StyloCoreAPIStatus EnableInvertBackgroundAutoDetection(bool on) {
  if (!gApi.apiInitialised) return kNotInitialised;
  if (!gApi.engine || !gApi.engine->SendVendorCommand(on ? kVendorInvertOn : kVendorInvertOff)) return kFailure;
  // Reached only once the command has gone through, so the kept flag never shows a setting that
  // was refused.
  gApi.invertBackgroundDetection = on;
  return kOk;
}

// Answers from the kept flag without asking the pen, so it succeeds with no pen connected.
_StyloCoreAPIStatus GetInvertBackgroundAutoDetection(bool* out) {
  if (!gApi.apiInitialised) return kNotInitialised;
  if (!out) return kFailure;
  *out = gApi.invertBackgroundDetection;
  return kOk;
}

// The level is kept twice: LogError in this file reads the copy in gApi, and pen::LogLevel() holds
// the other. Both must be set together.
_StyloCoreAPIStatus SetStyloCoreAPILogLevel(int level) {
  if (!gApi.apiInitialised) return kNotInitialised;
  gApi.currentLogLevel = level;
  pen::LogLevel().store(level);
  return kOk;
}

// Copies the bytes, so the caller may reuse its buffer at once. A null pointer is accepted with
// len 0 and gives a handle with an empty block; with a positive len it is refused.
_StyloCoreAPIStatus CreateUsbData(StyloUsbDataHandle** out, const void* bytes, int len) {
  if (!gApi.apiInitialised) return kNotInitialised;
  if (!out || len < 0 || (len > 0 && !bytes)) return kFailure;
  try {
    auto block = std::make_shared<const std::vector<uint8_t>>(static_cast<const uint8_t*>(bytes),
                                                              static_cast<const uint8_t*>(bytes) + len);
    *out = std::make_unique<StyloUsbDataHandle>(StyloUsbDataHandle{std::move(block)}).release();
  } catch (const std::bad_alloc&) {
    return kFailure;
  }
  return kOk;
}

// Takes the address of the handle so that it can null the client's pointer. A second call then
// deletes nothing and still returns kOk.
_StyloCoreAPIStatus DestroyUsbData(StyloUsbDataHandle** handle) {
  // Released whether or not the interface is open: the client owns it.
  if (!handle) return gApi.apiInitialised ? kFailure : kNotInitialised;
  std::unique_ptr<StyloUsbDataHandle> release(*handle);
  *handle = nullptr;
  return kOk;
}

_StyloCoreAPIStatus ResendUsbDataToImageLib(StyloUsbDataHandle* handle) {
  if (!gApi.apiInitialised) return kNotInitialised;
  if (!handle) return kFailure;
  // Tested ahead of the pen: with no block or no engine there is nothing to replay, which counts
  // as success. A block of zero bytes is still a block and goes on to the pen test.
  if (!handle->block || !gApi.engine) return kOk;
  if (!gApi.engine->PenConnected()) {
    LogError("ResendUsbDataToImageLib failed, no pen connected\n");
    return kFailure;
  }
  gApi.engine->Replay(handle->block->data(), handle->block->size());
  return kOk;
}

// The handle plays no part: the size is that of the engine's recording, or 0 without an engine.
_StyloCoreAPIStatus UsbDataBufferSize(StyloUsbDataHandle*, int* size) {
  if (!gApi.apiInitialised) return kNotInitialised;
  if (!size) return kFailure;
  return Report(gApi.engine ? gApi.engine->RecordedSize() : 0, size);
}

// Copies from the engine's recording, whatever handle is passed. CopyRecorded decides whether len
// will do, and its refusal becomes kFailure.
_StyloCoreAPIStatus WriteUsbDataToBuffer(StyloUsbDataHandle*, void* dst, int len) {
  if (!gApi.apiInitialised) return kNotInitialised;
  if (!gApi.engine || !dst || len < 0) return kFailure;
  return gApi.engine->CopyRecorded(dst, static_cast<size_t>(len)) ? kOk : kFailure;
}

}  // extern "C"

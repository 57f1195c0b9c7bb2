#include "pen/USBDriver/core_engine.h"

#include "pen/USBDriver/stylo_core_internal.h"
#include "pen/linecapture/usb_parser.h"

#include <cstring>
#include <new>

std::unique_ptr<CCoreEngine> CCoreEngine::Create(const std::string& appName) {
  std::unique_ptr<CCoreEngine> engine(new (std::nothrow) CCoreEngine(appName));
  if (!engine) return nullptr;
  // The C interface has one client, so its callbacks need no context.
  scanlib::SCaptureCallbacks callbacks;
  callbacks.image = [](void*, ScanImage* image, uint32_t sequence, _ScanError code) {
    StyloCore_ForwardImage(image, sequence, code);
  };
  callbacks.coord = [](void*, uint32_t a, uint32_t b, uint32_t c, uint32_t d) { StyloCore_ForwardCoord(a, b, c, d); };
  callbacks.button = [](void*, uint8_t button, uint8_t state) { StyloCore_ForwardButton(button, state); };
  callbacks.start = [](void*) { return StyloCore_ForwardStart(); };
  callbacks.stop = [](void*, uint32_t sequence) { StyloCore_ForwardStop(sequence); };
  if (engine->capture_.Init(scanlib::scan_dll_version, callbacks) != kScanOk) return nullptr;
  return engine;
}

CCoreEngine::~CCoreEngine() { capture_.Exit(); }

bool CCoreEngine::SendVendorCommand(uint8_t) { return false; }

_ScanError CCoreEngine::ParseUSBData(const uint8_t* bytes, size_t length) {
  return capture_.ParseUSBData(bytes, length);
}

_ScanError CCoreEngine::UseSettings(const ScanSettings* settings) { return capture_.UseSettings(settings); }

size_t CCoreEngine::RecordedSize() {
  std::lock_guard<std::mutex> hold(recordedLock_);
  return recorded_.size();
}

bool CCoreEngine::CopyRecorded(void* destination, size_t length) {
  std::lock_guard<std::mutex> hold(recordedLock_);
  if (recorded_.empty() || length != recorded_.size()) return false;
  std::memcpy(destination, recorded_.data(), length);
  return true;
}

#include "pen/USBDriver/core_engine.h"

#include "pen/USBDriver/stylo_core_internal.h"
#include "pen/linecapture/usb_parser.h"

#include <cstring>
#include <new>

std::unique_ptr<CCoreEngine> CCoreEngine::Create(const std::string& appName) {
  std::unique_ptr<CCoreEngine> engine(new (std::nothrow) CCoreEngine(appName));
  if (!engine) return nullptr;
  if (scanlib::Init(scanlib::scan_dll_version, StyloCore_ForwardImage, StyloCore_ForwardCoord,
                    StyloCore_ForwardButton, StyloCore_ForwardStart, StyloCore_ForwardStop) != kScanOk) {
    return nullptr;
  }
  return engine;
}

CCoreEngine::~CCoreEngine() { scanlib::Exit(); }

bool CCoreEngine::SendVendorCommand(uint8_t) { return false; }

_ScanError CCoreEngine::ParseUSBData(const uint8_t* bytes, size_t length) {
  return scanlib::ParseUSBData(bytes, length);
}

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

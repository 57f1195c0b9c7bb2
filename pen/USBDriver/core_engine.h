#pragma once

// The pen framework's engine as far as this build has it: it owns the
// capture library while the interface is open, keeps the raw USB bytes
// recorded for the client and runs USB data through the stream parser. It has
// no device layer and no message ports yet, so no pen is ever connected.

#include "pen/linecapture/capture_types.h"
#include "pen/linecapture/usb_parser.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CCoreEngine {
 public:
  // Null when the capture library cannot be initialised.
  static std::unique_ptr<CCoreEngine> Create(const std::string& appName);
  ~CCoreEngine();
  CCoreEngine(const CCoreEngine&) = delete;
  CCoreEngine& operator=(const CCoreEngine&) = delete;

  const std::string& AppName() const { return appName_; }
  bool PenConnected() const { return false; }
  uint16_t DeviceRelease() const { return 0; }
  // Vendor request to the pen; fails without a pen.
  bool SendVendorCommand(uint8_t command);

  // Walks a block of USB data on the calling thread.
  _ScanError ParseUSBData(const uint8_t* bytes, size_t length);
  // Settings of the next pass.
  _ScanError UseSettings(const ScanSettings* settings);

  size_t RecordedSize();
  // False unless length equals the recorded size.
  bool CopyRecorded(void* destination, size_t length);

 private:
  explicit CCoreEngine(std::string appName) : appName_(std::move(appName)) {}

  std::string appName_;
  scanlib::CLineCapture capture_;  // the one capture library of the interface
  std::mutex recordedLock_;
  std::vector<uint8_t> recorded_;
};

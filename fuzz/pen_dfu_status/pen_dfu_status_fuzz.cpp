// DFU status replies as a pen in its download form sends them: the input
// is the device's side of the conversation (one byte of the reply's length,
// then up to six reply bytes, per status request; the first byte of the
// input fails the configuration when odd). A two-block firmware file is
// downloaded against it; every length, status and state is checked and the
// polls stay bounded. Time runs on a manual clock, so poll time-outs cost
// nothing.
#include "pen/USBDriver/firmware_download.h"
#include "pen/USBDriver/pen_log.h"
#include "platform/runloop/clock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

class CScriptedDevice : public platform::usb::IDevice {
 public:
  CScriptedDevice(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint16_t ReleaseNumber() override { return 0; }
  platform::usb::EResult Configure() override {
    return size_ > 0 && (data_[0] & 1) ? platform::usb::EResult::kBadDescriptor : platform::usb::EResult::kOk;
  }
  platform::usb::EResult OpenInterface() override { return platform::usb::EResult::kOk; }
  platform::usb::EResult SubmitRead(size_t, platform::usb::ReadDone) override { return platform::usb::EResult::kError; }
  platform::usb::EResult ClearHalt() override { return platform::usb::EResult::kOk; }
  void AbortReads() override {}
  platform::usb::EResult Reset() override { return platform::usb::EResult::kOk; }
  platform::usb::EResult Control(const platform::usb::SControlRequest& request, uint8_t* data,
                                 uint16_t* transferred) override {
    *transferred = 0;
    if (request.requestType == 0x21) {
      *transferred = request.length;
      return platform::usb::EResult::kOk;
    }
    if (at_ >= size_) return platform::usb::EResult::kTimeout;
    size_t n = data_[at_++] % 8;
    if (n > request.length) return platform::usb::EResult::kOverrun;
    if (n > size_ - at_) n = size_ - at_;
    std::memcpy(data, data_ + at_, n);
    at_ += n;
    *transferred = static_cast<uint16_t>(n);
    return platform::usb::EResult::kOk;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 1;
};

// The firmware folder: one of this process's own in the system's temporary
// folder, removed with the firmware file when the process ends.
const std::string& Resources() {
  struct SFolder {
    std::string path;
    SFolder() {
      std::error_code error;
      path = (std::filesystem::temp_directory_path(error) / ("tvo-dfu-fuzz-" + std::to_string(getpid()))).string();
      mkdir(path.c_str(), 0700);
      if (std::FILE* f = std::fopen(pen::FirmwarePath(path, 0x0A93, 0x0105).c_str(), "wb")) {
        const std::string image(1500, 'F');
        std::fwrite(image.data(), 1, image.size(), f);
        std::fclose(f);
      }
    }
    ~SFolder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const SFolder folder;
  return folder.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static platform::CManualClock clock;
  pen::LogLevel().store(2);  // the download's complaints are expected here
  platform::SetClock(&clock);
  CScriptedDevice device(data, size);
  if (pen::ConfigureDfuDevice(device) == 0) pen::DownloadToDfuDevice(device, 0x0A93, 0x0105, Resources());
  platform::SetClock(nullptr);
  return 0;
}

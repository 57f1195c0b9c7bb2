/*
 * Downloads firmware into a pen that came up in its download form. LoadFirmware opens the device,
 * trying again while another holder keeps it, configures it, and passes it to DownloadToDfuDevice,
 * which sends the file block by block and lets PollWhileBusy wait out the device after each. The
 * first failure ends the sequence with its EDownload value, and the pen is reset only when every
 * block, the closing empty one included, was accepted.
 */
#include "pen/USBDriver/firmware_download.h"

#include "pen/USBDriver/pen_log.h"
#include "platform/runloop/clock.h"

#include <dlfcn.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace pen {
namespace {

using platform::usb::EResult;
using platform::usb::SControlRequest;

// Class requests addressed to the interface; the top bit of 0xA1 marks the direction from device
// to host.
constexpr uint8_t kDfuOut = 0x21;
constexpr uint8_t kDfuIn = 0xA1;
constexpr uint8_t kDfuDnload = 1;
constexpr uint8_t kDfuGetStatus = 3;
constexpr int kDfuOpenTries = 5;

struct SFileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Polls until the device leaves its busy state, waiting each reply's poll
// time-out; false when a reply is short or reports an error, or the device
// stays busy past the bounds.
EDownload PollWhileBusy(platform::usb::IDevice& device) {
  uint32_t waited = 0;
  for (uint32_t poll = 0; poll < kDfuMaxPolls; ++poll) {
    uint8_t reply[kDfuStatusSize] = {};
    uint16_t got = 0;
    const SControlRequest request{kDfuIn, kDfuGetStatus, 0, 0, static_cast<uint16_t>(kDfuStatusSize)};
    if (device.Control(request, reply, &got) != EResult::kOk) return EDownload::kRequestFailed;
    if (got != kDfuStatusSize) return EDownload::kBadStatus;
    const uint8_t status = reply[0];
    // The poll time-out is 24 bits wide, low byte first: the bytes 2C 01 00 give 300 ms.
    const uint32_t pollMs = uint32_t{reply[1]} | uint32_t{reply[2]} << 8 | uint32_t{reply[3]} << 16;
    const uint8_t state = reply[4];
    if (status != 0 || state == kDfuStateError) return EDownload::kBadStatus;
    if (state != kDfuStateDnBusy) return EDownload::kDone;
    // Checked before sleeping, so the total never passes the limit: 9900 ms waited and a reply of
    // 200 ends here. Replies of 0 ms add nothing, and then the poll count ends the loop.
    if (waited + pollMs > kDfuMaxPollMillis) break;
    waited += pollMs;
    platform::Clock().SleepFor(std::chrono::milliseconds(pollMs));
  }
  return EDownload::kStillBusy;
}

}  // namespace

std::string FirmwarePath(const std::string& resourceDir, uint16_t vendor, uint16_t product) {
  char name[16];
  std::snprintf(name, sizeof name, "%04X%04X", vendor, product);
  return resourceDir + "/" + name + ".dfu";
}

std::string LibraryFolder() {
  Dl_info info{};
  // Looks up this function's own address, so the name found is that of the binary holding this
  // code.
  if (dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) == 0 || !info.dli_fname) return {};
  std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash);
}

int ConfigureDfuDevice(platform::usb::IDevice& device) {
  const EResult result = device.Configure();
  if (result == EResult::kOk) return 0;
  Log(1, "\tunable to get config descriptor for index %d (err = %08x)\n", 0, static_cast<unsigned>(result));
  return -1;
}

EDownload DownloadToDfuDevice(platform::usb::IDevice& device, uint16_t vendor, uint16_t product,
                              const std::string& resourceDir) {
  // Without this check the path would begin with a slash and name a file in the root folder.
  if (resourceDir.empty()) {
    Log(1, "File open failed\n");
    return EDownload::kFileOpenFailed;
  }
  const std::string path = FirmwarePath(resourceDir, vendor, product);
  Log(0, "%s\n", path.c_str());
  std::unique_ptr<std::FILE, SFileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    Log(1, "File open failed\n");
    return EDownload::kFileOpenFailed;
  }
  // Blocks 0 .. n-1 of data and the closing empty block n must all have a
  // 16-bit number: refuse a larger file before any request.
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return EDownload::kFileOpenFailed;
  const long size = std::ftell(file.get());
  if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) return EDownload::kFileOpenFailed;
  // Rounded up, plus one for the empty block: 1500 bytes give 2 + 1 = 3, 2048 also give 3, and an
  // empty file gives 1.
  const uint64_t blocks = (static_cast<uint64_t>(size) + kDfuBlockSize - 1) / kDfuBlockSize + 1;
  if (blocks > 0x10000) {
    Log(1, "firmware file too large: %ld bytes\n", size);
    return EDownload::kTooLarge;
  }
  std::vector<uint8_t> block(kDfuBlockSize);
  for (uint32_t number = 0;; ++number) {
    // A short count is normal at the end of the file and comes to 0 once the data is used up;
    // ferror tells it from a failed read.
    const size_t n = std::fread(block.data(), 1, kDfuBlockSize, file.get());
    if (n < kDfuBlockSize && std::ferror(file.get())) return EDownload::kFileOpenFailed;
    const SControlRequest request{kDfuOut, kDfuDnload, static_cast<uint16_t>(number), 0, static_cast<uint16_t>(n)};
    uint16_t sent = 0;
    if (device.Control(request, block.data(), &sent) != EResult::kOk || sent != n) return EDownload::kRequestFailed;
    // After the empty block the device manifests: wait for that too.
    const EDownload polled = PollWhileBusy(device);
    if (polled != EDownload::kDone) return polled;
    if (n == 0) return EDownload::kDone;
  }
}

EDownload LoadFirmware(platform::usb::IHost& host, const platform::usb::SDeviceRef& ref,
                       const std::string& resourceDir) {
  std::unique_ptr<platform::usb::IDevice> device;
  EResult opened = EResult::kError;
  for (int attempt = 0; attempt < kDfuOpenTries; ++attempt) {
    if (attempt > 0) platform::Clock().SleepFor(std::chrono::seconds(1));
    opened = host.Open(ref, &device);
    // Only exclusive access is worth another try; success and other errors leave at once. Five
    // tries mean at most 4 s of pauses.
    if (opened != EResult::kExclusiveAccess) break;
  }
  if (opened != EResult::kOk) return EDownload::kRequestFailed;
  if (ConfigureDfuDevice(*device) != 0) return EDownload::kRequestFailed;
  const EDownload result = DownloadToDfuDevice(*device, ref.id.vendor, ref.id.product, resourceDir);
  // Only a pen that took its whole firmware is made to enumerate again.
  if (result == EDownload::kDone) device->Reset();
  return result;
}

}  // namespace pen

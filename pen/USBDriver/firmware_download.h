#pragma once

// Loading the firmware into a pen that arrives in its download form (DFU
// class requests through the default control pipe), after which it leaves
// the bus and comes back as the working pen.

#include "platform/usb/usb_host.h"

#include <cstdint>
#include <string>

namespace pen {

inline constexpr uint16_t kDfuProduct = 0x0105;
inline constexpr size_t kDfuBlockSize = 1024;
inline constexpr size_t kDfuStatusSize = 6;
inline constexpr uint8_t kDfuStateDnBusy = 4;
inline constexpr uint8_t kDfuStateError = 10;
// Status polls of one wait, and their total poll time, are bounded: a device
// that stays busy ends the download.
inline constexpr uint32_t kDfuMaxPolls = 200;
inline constexpr uint32_t kDfuMaxPollMillis = 10000;

// The firmware file of a device: "%04X%04X" of its ids with the type "dfu",
// in the framework's resource folder.
std::string FirmwarePath(const std::string& resourceDir, uint16_t vendor, uint16_t product);

// The folder of the installed library (its resources), or empty when it
// cannot be found.
std::string LibraryFolder();

// Sets the first configuration. 0, or -1 with its message printed.
int ConfigureDfuDevice(platform::usb::IDevice& device);

enum class EDownload { kDone, kFileOpenFailed, kTooLarge, kRequestFailed, kBadStatus, kStillBusy };

// Sends the firmware file in 1024-byte blocks and a closing empty block,
// checking every request and status reply.
EDownload DownloadToDfuDevice(platform::usb::IDevice& device, uint16_t vendor, uint16_t product,
                              const std::string& resourceDir);

// The whole handling of one device in download form: open (5 tries, 1 s
// apart), configure, download and, only after a successful download, reset
// so that it comes back as the working pen.
EDownload LoadFirmware(platform::usb::IHost& host, const platform::usb::SDeviceRef& device,
                       const std::string& resourceDir);

}  // namespace pen

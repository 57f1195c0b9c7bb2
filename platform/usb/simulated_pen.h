#pragma once

// A pen on a simulated bus. In its working form (product 0x0106) it sends a
// recorded stream in transfers of whole messages of at most 1286 bytes,
// paced by the frames' time stamps or as fast as reads are issued; in its
// download form (0x0105) it speaks the DFU download state machine and comes
// back as the working pen only when it received exactly the image it
// expects. Faults can be injected: opens refused as busy, a stalled pipe, a
// pen that stops responding, an unplug after some transfers, transfers of
// bad sizes, DFU status replies that are short, in error or always busy.

#include "platform/usb/usb_host.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::usb {

inline constexpr uint16_t kSimVendor = 0x0A93;
inline constexpr uint16_t kSimWorkingProduct = 0x0106;
inline constexpr uint16_t kSimDownloadProduct = 0x0105;
inline constexpr size_t kSimTransferLimit = 1286;

struct SSimulatedPenOptions {
  std::vector<uint8_t> stream;  // what the working pen sends once opened
  bool paced = false;
  bool plugged = true;          // plugged in before the watch starts
  bool downloadForm = false;    // arrives in its download form
  std::vector<uint8_t> expectedFirmware;
  uint16_t release = 0x0100;
  uint32_t busyOpens = 0;          // opens refused before one succeeds
  uint32_t stallAtRead = 0;        // 1-based read that stalls (0: none)
  uint32_t notRespondingAtRead = 0;
  uint32_t unplugAfterTransfers = 0;
  uint32_t unplugAtEndMs = 0;      // unplugged this long after its last transfer (0: stays)
  std::string holdUntil;           // sends nothing until this file exists (empty: at once)
  uint32_t badSizesAtRead = 0;     // this read gets 3 bytes, the next one too many
  bool dfuAlwaysBusy = false;
  bool dfuShortStatus = false;
  bool dfuErrorStatus = false;
  uint32_t dfuPollMs = 10;
};

// Reads the setting's text: comma-separated key=value pairs, keys stream,
// plugged, paced, download, firmware, busy, stall, unplug-after,
// unplug-at-end (milliseconds; files are read here), hold (a file whose
// appearance lets the stream go, looked for every 10 ms: a test scans
// when it is ready for the line).
bool ParseSimulation(const std::string& text, SSimulatedPenOptions* options, std::string* error);

// Whole messages of the stream, grouped into transfers of at most limit
// bytes; each with the delay before it (microseconds, from frame stamps).
struct STransfer {
  std::vector<uint8_t> bytes;
  uint32_t delayMicros = 0;
};
std::vector<STransfer> SplitIntoTransfers(const std::vector<uint8_t>& stream, size_t limit);

// The passes the stream holds: its stop messages, up to a damaged tail. A
// client of the simulated pen knows from it when the last line is in.
uint32_t CountPasses(const std::vector<uint8_t>& stream);

class CSimulatedPen : public IHost {
 public:
  explicit CSimulatedPen(SSimulatedPenOptions options);
  ~CSimulatedPen() override;

  bool Watch(const std::vector<SUsbId>& ids, CRunLoop& loop, Notify arrived, Notify left) override;
  void StopWatching() override;
  EResult Open(const SDeviceRef& device, std::unique_ptr<IDevice>* out) override;

  // Test controls, from any thread: the change is made on the watch's loop.
  void Plug();
  void Unplug();

  // What the pen saw.
  struct SRecord {
    std::vector<SControlRequest> vendorRequests;
    std::vector<std::vector<uint8_t>> dfuBlocks;  // data of each DNLOAD, in order
    std::vector<uint16_t> dfuBlockNumbers;
    uint32_t opens = 0;
    uint32_t refusedOpens = 0;
    uint32_t statusPolls = 0;
    uint32_t clearedHalts = 0;
    uint32_t resets = 0;
    uint32_t transfersSent = 0;
    bool working = false;  // in its working form now
  };
  SRecord Record();

  struct SState;

 private:
  std::shared_ptr<SState> st_;
};

}  // namespace platform::usb

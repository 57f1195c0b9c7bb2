#pragma once

// The pen on USB: found by its ids, opened, read with ten transfers in
// flight on its image pipe, every block handed as a copy to the receiver's
// queue; arrivals and removals reported; vendor commands sent. A USB thread
// of its own runs the host's notifications and read completions on its run
// loop, and loads the firmware of a pen arriving in its download form.

#include "pen/USBDriver/mp_tasks.h"
#include "pen/USBDriver/pen_mouse.h"
#include "platform/runloop/run_loop.h"
#include "platform/usb/usb_host.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace pen {

inline constexpr uint16_t kPenVendor = 0x0A93;
inline constexpr uint16_t kPenProduct = 0x0106;
inline constexpr size_t kReadSize = 1286;
inline constexpr uint32_t kReadsInFlight = 10;
inline constexpr size_t kMessageHeaderSize = 6;
// Blocks waiting for the receiver; beyond it blocks are dropped and counted.
inline constexpr size_t kReceiverQueueLimit = 2048;
inline constexpr int kOpenTries = 5;

// Vendor request: type 0x40, request 0xFE, value 0x00DE, the command as index.
inline constexpr uint8_t kVendorRequestType = 0x40;
inline constexpr uint8_t kVendorRequest = 0xFE;
inline constexpr uint16_t kVendorValue = 0x00DE;
inline constexpr uint16_t kRasterFilterOff = 7;
inline constexpr uint16_t kRasterFilterAuto = 8;
inline constexpr uint16_t kInvertBackgroundDetectionOn = 8;
inline constexpr uint16_t kInvertBackgroundDetectionOff = 7;

// One block of the pen's stream for the receiver.
struct SUsbBlock {
  uint16_t type = 0;  // the stream message type of its first message
  std::vector<uint8_t> bytes;
};

// The block a transfer becomes: none for a transfer without a whole message
// header or longer than a read asks for.
std::optional<SUsbBlock> BlockOfTransfer(std::span<const uint8_t> data);

class CPenDevice {
 public:
  virtual ~CPenDevice() = default;
  uint16_t GetVendor() const { return kPenVendor; }
  uint16_t GetProduct() const { return kPenProduct; }
};

struct SDeviceSetup {
  std::unique_ptr<platform::usb::IHost> host;
  // Posts a connection message (1000 connected, 1001 disconnected).
  std::function<void(int32_t id)> postConnection;
  std::string resourceDir;  // where the firmware file lives
  platform::pointer::IPointer* pointer = nullptr;
};

class CPenApplicationDevice : public CPenDevice {
 public:
  // Starts the USB thread.
  explicit CPenApplicationDevice(SDeviceSetup setup);
  ~CPenApplicationDevice() override;
  CPenApplicationDevice(const CPenApplicationDevice&) = delete;
  CPenApplicationDevice& operator=(const CPenApplicationDevice&) = delete;

  // Stops the device on the USB thread and waits for the thread to end. A
  // stop made before the thread reaches its loop waits in the loop's queue.
  void StopUSBThread();

  bool Connected() const { return connected_.load(std::memory_order_acquire); }
  bool ThreadRunning() const { return threadRunning_.load(); }
  CMPQueueOf<SUsbBlock>& MessageQueue() { return queue_; }
  uint64_t DroppedBlocks() const { return dropped_.load(); }
  uint8_t CurrentState() const { return state_; }

  // The pen's release number; 0 without a pen.
  uint16_t PenVersion();
  // The vendor request with a command; kNoDevice without a pen. Safe from
  // the client's thread: it never overlaps the closing of the pen.
  platform::usb::EResult FEDERequest(uint16_t command);

  // Button logic of the status byte (the pointer emulation's).
  void DoEvent(uint8_t status);
  CPenMouse& Mouse() { return mouse_; }

 private:
  void UsbThread();
  void Arrived(const platform::usb::SDeviceRef& ref);
  void Left(const platform::usb::SDeviceRef& ref);
  bool DeviceConnected(const platform::usb::SDeviceRef& ref);
  void Stop();
  void IssueRead();
  void ReadComplete(platform::usb::EResult result, std::span<const uint8_t> data);
  void EnqueueMessage(std::span<const uint8_t> data);

  SDeviceSetup setup_;
  std::shared_ptr<platform::CRunLoop> loop_;
  std::thread thread_;
  CMPQueueOf<SUsbBlock> queue_{kReceiverQueueLimit};
  std::atomic<bool> connected_{false};
  std::atomic<bool> threadRunning_{false};
  std::atomic<bool> stopped_{false};
  std::atomic<uint64_t> dropped_{0};
  uint8_t state_ = 0;
  CPenMouse mouse_;

  // USB thread only, except under deviceLock_ for the client's requests.
  std::mutex deviceLock_;
  std::unique_ptr<platform::usb::IDevice> device_;
  uint64_t deviceKey_ = 0;
  bool reading_ = false;
};

}  // namespace pen

/*
 * Carries the pen's data from USB to the receiver's queue. A dedicated thread runs the loop that
 * delivers arrivals, removals and read completions, and that thread alone opens, reads and closes
 * the pen. An arriving working pen is opened and given its reads; a completion with data submits a
 * replacement and then queues a copy. The open device is swapped in and out under deviceLock_,
 * which PenVersion and FEDERequest also take, so a request from another thread holds off the
 * closing. Shutting down is posted to the same loop and then waited for.
 */
#include "pen/USBDriver/pen_device.h"

#include "pen/USBDriver/firmware_download.h"
#include "pen/USBDriver/pen_log.h"
#include "platform/runloop/clock.h"

namespace pen {

using platform::usb::EResult;
using platform::usb::SDeviceRef;

namespace {
constexpr int32_t kConnectedMessage = 1000;
constexpr int32_t kDisconnectedMessage = 1001;
}  // namespace

CPenApplicationDevice::CPenApplicationDevice(SDeviceSetup setup)
    : setup_(std::move(setup)), loop_(platform::CRunLoop::Make()), mouse_(setup_.pointer) {
  // Started in the body, when the loop, queue and mouse that UsbThread may reach have all been
  // constructed.
  thread_ = std::thread([this] { UsbThread(); });
}

CPenApplicationDevice::~CPenApplicationDevice() { StopUSBThread(); }

void CPenApplicationDevice::UsbThread() {
  platform::usb::IHost* host = setup_.host.get();
  // Without a host the loop still runs, so StopUSBThread has something to post to and join.
  if (host) {
    // The download form is watched with the working pen, on the same loop.
    const bool watching = host->Watch(
        {{kPenVendor, kDfuProduct}, {kPenVendor, kPenProduct}}, *loop_,
        [this](const SDeviceRef& ref) { Arrived(ref); }, [this](const SDeviceRef& ref) { Left(ref); });
    if (!watching) Log(1, "Pen: unable to watch the USB bus\n");
  }
  threadRunning_ = true;
  loop_->Run();
  threadRunning_ = false;
  if (host) host->StopWatching();
}

void CPenApplicationDevice::StopUSBThread() {
  // Only the first call posts and joins; the destructor after an explicit stop returns here.
  if (stopped_.exchange(true)) return;
  // Runs on the USB thread once its loop turns, however early this is called.
  loop_->Post([this] {
    // The pen is closed before the loop is told to end, so closing happens on the thread that owns
    // the device.
    Stop();
    loop_->Stop();
  });
  if (thread_.joinable()) thread_.join();
}

void CPenApplicationDevice::Arrived(const SDeviceRef& ref) {
  if (ref.id.vendor != kPenVendor) return;
  // The download form is never kept as device_; the pen is opened when it arrives under
  // kPenProduct.
  if (ref.id.product == kDfuProduct) {
    const std::string dir = setup_.resourceDir;
    const EDownload result = LoadFirmware(*setup_.host, ref, dir);
    if (result != EDownload::kDone) Log(1, "Pen: firmware download failed (%d)\n", static_cast<int>(result));
    return;
  }
  // While one pen is open, a second is ignored.
  if (ref.id.product != kPenProduct || device_) return;
  // Connected is posted only after a successful open, so the callback and
  // IsPenPresent always agree.
  if (DeviceConnected(ref) && setup_.postConnection) setup_.postConnection(kConnectedMessage);
}

void CPenApplicationDevice::Left(const SDeviceRef& ref) {
  // The key tells the open pen from other watched devices, whose removal must not close it.
  if (!device_ || ref.key != deviceKey_) return;
  Stop();
  if (setup_.postConnection) setup_.postConnection(kDisconnectedMessage);
}

bool CPenApplicationDevice::DeviceConnected(const SDeviceRef& ref) {
  std::unique_ptr<platform::usb::IDevice> device;
  EResult result = EResult::kError;
  // Only exclusive access by someone else is worth waiting out; other results end the loop at
  // once. Five tries mean at most four sleeps of one second, and the USB loop handles nothing else
  // meanwhile.
  for (int attempt = 0; attempt < kOpenTries; ++attempt) {
    if (attempt > 0) platform::Clock().SleepFor(std::chrono::seconds(1));
    result = setup_.host->Open(ref, &device);
    if (result != EResult::kExclusiveAccess) break;
  }
  if (result != EResult::kOk) {
    Log(1, "Pen: unable to open the pen (%s)\n", platform::usb::ResultName(result));
    return false;
  }
  result = device->Configure();
  if (result == EResult::kOk) result = device->OpenInterface();
  // Returning destroys the local device and leaves device_ empty, so a later arrival can try
  // again.
  if (result != EResult::kOk) {
    Log(1, "Pen: unable to obtain the number of configurations. ret = %08x\n", static_cast<unsigned>(result));
    return false;
  }
  {
    std::lock_guard<std::mutex> hold(deviceLock_);
    device_ = std::move(device);
    deviceKey_ = ref.key;
  }
  // Must be set before the reads are issued, because IssueRead does nothing while it is false.
  reading_ = true;
  // DoEvent compares against this, so bits from an earlier pen must not carry over.
  state_ = 0;
  connected_.store(true, std::memory_order_release);
  for (uint32_t i = 0; i < kReadsInFlight; ++i) IssueRead();
  return true;
}

void CPenApplicationDevice::Stop() {
  // Takes the device out under the lock, then aborts and destroys it after the lock is released.
  std::unique_ptr<platform::usb::IDevice> closing;
  {
    std::lock_guard<std::mutex> hold(deviceLock_);
    if (!device_) return;
    connected_.store(false, std::memory_order_release);
    reading_ = false;
    closing = std::move(device_);
    deviceKey_ = 0;
  }
  // By now reading_ is false and device_ is empty, so completions caused by the abort submit no
  // new reads.
  closing->AbortReads();
}

void CPenApplicationDevice::IssueRead() {
  // Ends the cycle of reads after Stop or once the pen has stopped responding.
  if (!reading_ || !device_) return;
  const EResult result =
      device_->SubmitRead(kReadSize, [this](EResult r, std::span<const uint8_t> d) { ReadComplete(r, d); });
  if (result != EResult::kOk && result != EResult::kNoDevice)
    Log(1, "Pen: a read could not be issued (%s)\n", platform::usb::ResultName(result));
}

void CPenApplicationDevice::ReadComplete(EResult result, std::span<const uint8_t> data) {
  switch (result) {
    case EResult::kOk:
      // The next read first, so that ten stay in flight.
      IssueRead();
      EnqueueMessage(data);
      return;
    case EResult::kPipeStalled:
      // A halted pipe carries no transfers until the halt is cleared, so this precedes the next
      // read.
      if (device_) device_->ClearHalt();
      IssueRead();
      return;
    case EResult::kNotResponding:
      // No more reads until the pen is plugged in again.
      reading_ = false;
      return;
    default:
      IssueRead();
      return;
  }
}

// Sizes from 6 to 1286 bytes are accepted, both included; the lower limit also guarantees that
// bytes 4 and 5 exist.
std::optional<SUsbBlock> BlockOfTransfer(std::span<const uint8_t> data) {
  // The pen sends whole messages in transfers of at most kReadSize bytes.
  if (data.size() < kMessageHeaderSize || data.size() > kReadSize) return std::nullopt;
  SUsbBlock block;
  // Little-endian: bytes 0x01, 0x02 give type 0x0201. The header stays in the copied bytes.
  block.type = static_cast<uint16_t>(data[4] | data[5] << 8);
  block.bytes.assign(data.begin(), data.end());
  return block;
}

void CPenApplicationDevice::EnqueueMessage(std::span<const uint8_t> data) {
  std::optional<SUsbBlock> block = BlockOfTransfer(data);
  if (!block) {
    Log(1, "Pen: dropped a transfer of %zu bytes\n", data.size());
    return;
  }
  if (!queue_.Notify(std::move(*block))) {
    // Counts only blocks refused by a full or deleted queue, not transfers of a wrong size.
    const uint64_t dropped = ++dropped_;
    // Logged at the first drop and then every 100th, so a flood stays quiet.
    if (dropped == 1 || dropped % 100 == 0)
      Log(1, "Pen: receiver queue full, %llu blocks dropped\n", static_cast<unsigned long long>(dropped));
  }
}

uint16_t CPenApplicationDevice::PenVersion() {
  std::lock_guard<std::mutex> hold(deviceLock_);
  return device_ ? device_->ReleaseNumber() : 0;
}

EResult CPenApplicationDevice::FEDERequest(uint16_t command) {
  std::lock_guard<std::mutex> hold(deviceLock_);
  if (!device_ || !connected_.load()) return EResult::kNoDevice;
  uint16_t transferred = 0;
  return device_->Control({kVendorRequestType, kVendorRequest, kVendorValue, command, 0}, nullptr, &transferred);
}

// Acts on changed bits only. From 0 to 6 bit 2 is newly set, so an active mouse gets a button
// press; repeating 6 does nothing.
void CPenApplicationDevice::DoEvent(uint8_t status) {
  const uint8_t changed = status ^ state_;
  if (changed & 2) {
    if ((status & 2) == 0)
      mouse_.ButtonUp();
    else if (mouse_.Active())
      mouse_.ButtonDown();
  }
  // From 6 to 2 the mouse is deactivated with its button kept; from 6 to 0 the button is released
  // as well.
  if ((changed & 4) && (status & 4) == 0) mouse_.Deactivate((status & 2) != 0);
  state_ = status;
}

}  // namespace pen

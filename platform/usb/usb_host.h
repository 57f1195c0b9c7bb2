#pragma once

// Narrow USB access for the pen framework: watch a few vendor/product ids,
// open a device, its interface 0 with the first endpoint as pipe 1,
// asynchronous reads on that pipe, control requests, clearing a halt and a
// reset. Two hosts stand behind it: libusb-1.0 and a simulated pen.
//
// Every callback runs on the run loop given to Watch.

#include "platform/runloop/run_loop.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform::usb {

enum class EResult : int32_t {
  kOk = 0,
  kNoDevice,         // unplugged, or nothing open
  kExclusiveAccess,  // held open elsewhere
  kPipeStalled,
  kNotResponding,
  kAborted,          // a read cancelled by AbortReads or a closing device
  kOverrun,          // the device sent more than was asked for
  kTimeout,
  kNotPermitted,     // the user may not open the device
  kBadDescriptor,    // a descriptor that fails its checks
  kError,
};

const char* ResultName(EResult result);

struct SUsbId {
  uint16_t vendor = 0;
  uint16_t product = 0;
};

// One device on the bus, as notified.
struct SDeviceRef {
  uint64_t key = 0;  // unique while the device stays plugged in
  SUsbId id;
};

struct SControlRequest {
  uint8_t requestType = 0;
  uint8_t request = 0;
  uint16_t value = 0;
  uint16_t index = 0;
  uint16_t length = 0;  // bytes of the data stage
};

using ReadDone = std::function<void(EResult, std::span<const uint8_t>)>;

class IDevice {
 public:
  virtual ~IDevice() = default;
  // bcdDevice of the device descriptor.
  virtual uint16_t ReleaseNumber() = 0;
  // Sets the value of the first configuration, its descriptor checked.
  virtual EResult Configure() = 0;
  // Claims interface 0 and takes its first endpoint as pipe 1.
  virtual EResult OpenInterface() = 0;
  // An asynchronous read of at most length bytes on pipe 1.
  virtual EResult SubmitRead(size_t length, ReadDone done) = 0;
  virtual EResult ClearHalt() = 0;
  // Every read in flight completes with kAborted.
  virtual void AbortReads() = 0;
  // A control request on the default pipe. data holds request.length bytes
  // (sent for host-to-device requests, filled otherwise); *transferred gets
  // the bytes of the data stage.
  virtual EResult Control(const SControlRequest& request, uint8_t* data, uint16_t* transferred) = 0;
  // Makes the device leave the bus and enumerate again.
  virtual EResult Reset() = 0;
};

class IHost {
 public:
  using Notify = std::function<void(const SDeviceRef&)>;
  virtual ~IHost() = default;
  // Watches the ids on the loop, which must be the calling thread's. Devices
  // already plugged in arrive at once; a device arriving twice, or leaving
  // without having arrived, is reported once and not at all.
  virtual bool Watch(const std::vector<SUsbId>& ids, CRunLoop& loop, Notify arrived, Notify left) = 0;
  virtual void StopWatching() = 0;
  virtual EResult Open(const SDeviceRef& device, std::unique_ptr<IDevice>* out) = 0;
};

// The environment setting that selects the simulated pen (see the README).
inline constexpr char kSimulationVariable[] = "TVO_PEN_SIMULATION";

// The simulated pen when the setting is present, else libusb. Null with
// *error when neither can start.
std::unique_ptr<IHost> MakeHost(std::string* error);

}  // namespace platform::usb

/*
 * Picks the USB host at run time from one environment variable and gives the result codes their
 * texts.
 */
#include "platform/usb/usb_host.h"

#include "platform/usb/libusb_host.h"
#include "platform/usb/simulated_pen.h"

#include <cstdlib>

namespace platform::usb {

const char* ResultName(EResult result) {
  switch (result) {
    case EResult::kOk: return "ok";
    case EResult::kNoDevice: return "no device";
    case EResult::kExclusiveAccess: return "exclusive access";
    case EResult::kPipeStalled: return "pipe stalled";
    case EResult::kNotResponding: return "not responding";
    case EResult::kAborted: return "aborted";
    case EResult::kOverrun: return "overrun";
    case EResult::kTimeout: return "time-out";
    case EResult::kNotPermitted: return "not permitted";
    case EResult::kBadDescriptor: return "bad descriptor";
    case EResult::kError: return "error";
  }
  // Only a value outside the enumerators gets here, as the switch has no default.
  return "error";
}

std::unique_ptr<IHost> MakeHost(std::string* error) {
  const char* simulation = std::getenv(kSimulationVariable);
  // Presence alone decides: a variable set to empty text still selects the simulation. A setting
  // that fails to parse gives null, with no fallback to libusb.
  if (simulation) {
    SSimulatedPenOptions options;
    if (!ParseSimulation(simulation, &options, error)) return nullptr;
    return std::make_unique<CSimulatedPen>(std::move(options));
  }
  return MakeLibusbHost(error);
}

}  // namespace platform::usb

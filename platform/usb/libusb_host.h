#pragma once

// The libusb-1.0 host: hotplug with enumeration, every event handled on the
// run loop of the thread that watches.

#include "platform/usb/usb_host.h"

#include <memory>
#include <string>

namespace platform::usb {

// libusb's error codes (LIBUSB_ERROR_*) and transfer states
// (LIBUSB_TRANSFER_*) as results.
EResult MapLibusbError(int code);
EResult MapTransferStatus(int status);

std::unique_ptr<IHost> MakeLibusbHost(std::string* error);

}  // namespace platform::usb

#pragma once

// Web addresses as the user configures them ("example.org/find?q=",
// "https://dictionary.example/"), made into addresses the opener may hand
// to the default browser. An address with a scheme keeps it as written;
// one without gets "http://" in front. Only http and https are opened:
// anything else (file:, javascript:, smb:, an address that would read as
// an option) is refused with a reason.

#include <string>
#include <string_view>

namespace platform::opener {

// True with the address to open in out, or false with the reason in error
// (out is then left empty). A valid http or https address comes back
// unchanged.
bool NormaliseWebAddress(std::string_view address, std::string& out, std::string& error);

// True when the address starts with "http://" or "https://" (any case)
// followed by something.
bool IsHttpAddress(std::string_view address);

}  // namespace platform::opener

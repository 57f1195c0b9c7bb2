// The web address normaliser on arbitrary text. What it accepts is an http
// or https address that does not read as an option, is accepted again
// unchanged, and is the input itself when the input already was one.
#include "platform/opener/web_address.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string out;
  std::string error;
  const bool ok = platform::opener::NormaliseWebAddress(in, out, error);
  if (!ok) {
    if (!out.empty() || error.empty()) std::abort();
    return 0;
  }
  if (!platform::opener::IsHttpAddress(out) || out[0] == '-') std::abort();
  if (platform::opener::IsHttpAddress(in) && out != in) std::abort();
  std::string again;
  if (!platform::opener::NormaliseWebAddress(out, again, error) || again != out) std::abort();
  return 0;
}

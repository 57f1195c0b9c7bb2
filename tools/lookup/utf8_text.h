#pragma once
// The tool's UTF-8 arguments and output as the engine's wide text and back,
// through the engine's converter.

#include "engine/foundation/strings/base_string.h"
#include "engine/foundation/strings/code_page.h"

#include <cstdint>
#include <string>

namespace LookupUtf8 {

inline TVO::BaseString<wchar_t> Wide(const std::string& utf8) {
  TVO::BaseString<wchar_t> out;
  ConvertTextFormat(utf8.data(), static_cast<uint32_t>(utf8.size()), 65001, out);
  return out;
}

inline std::string Narrow(const TVO::BaseString<wchar_t>& wide) {
  TVO::BaseString<char> out;
  ConvertTextFormat(wide.data(), static_cast<uint32_t>(wide.size()), 65001, out);
  return out;
}

}  // namespace LookupUtf8

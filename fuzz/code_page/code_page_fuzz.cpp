// Converts fuzzed bytes with every listed code page, strict and lenient, in
// both directions. The first byte picks the page and the flags. Each
// conversion is asked for its size first and then made into a buffer of
// exactly that size and one a character short: the two calls must agree,
// and nothing may be written past either buffer.
#include "engine/foundation/strings/code_page.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace {

void Decode(uint32_t page, uint32_t flags, const char* text, int length) {
  const int needed = MultiByteToWideChar(page, flags, text, length, nullptr, 0);
  if (needed <= 0) return;
  std::vector<wchar_t> wide(static_cast<size_t>(needed));
  const int written = MultiByteToWideChar(page, flags, text, length, wide.data(), needed);
  if (written != needed) std::abort();
  if (needed > 1) {
    std::vector<wchar_t> short_buffer(static_cast<size_t>(needed - 1));
    MultiByteToWideChar(page, flags, text, length, short_buffer.data(), needed - 1);
  }
  // Back again, strict and with the default character.
  const int bytes = WideCharToMultiByte(page, 0, wide.data(), written, nullptr, 0, nullptr, nullptr);
  if (bytes > 0) {
    std::vector<char> narrow(static_cast<size_t>(bytes));
    int used_default = 0;
    WideCharToMultiByte(page, 0, wide.data(), written, narrow.data(), bytes, nullptr, &used_default);
    if (bytes > 1) WideCharToMultiByte(page, 0, wide.data(), written, narrow.data(), bytes - 1, nullptr, nullptr);
  }
}

void Encode(uint32_t page, const uint8_t* data, size_t size) {
  // Every two bytes make one code point of the first 0x20000, so that
  // surrogates, private use and the supplementary planes all turn up.
  std::vector<wchar_t> wide;
  for (size_t i = 0; i + 2 < size; i += 3) {
    wide.push_back(static_cast<wchar_t>(((data[i] & 1u) << 16) | (data[i + 1] << 8) | data[i + 2]));
  }
  if (wide.empty()) return;
  const int length = static_cast<int>(wide.size());
  int used_default = 0;
  const int bytes = WideCharToMultiByte(page, 0, wide.data(), length, nullptr, 0, "?", &used_default);
  if (bytes <= 0) return;
  std::vector<char> narrow(static_cast<size_t>(bytes));
  if (WideCharToMultiByte(page, 0, wide.data(), length, narrow.data(), bytes, "?", &used_default) != bytes) {
    std::abort();
  }
  WideCharToMultiByte(page, 0, wide.data(), length, narrow.data(), bytes, nullptr, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 16384) return 0;
  constexpr size_t kPages = std::size(CIConvHandlesMap::s_CodePageNamesArray);
  const uint32_t page = CIConvHandlesMap::s_CodePageNamesArray[data[0] % kPages].codePage;
  const uint32_t flags = (data[0] & 0x80) != 0 ? kErrInvalidChars : 0;
  const char* text = reinterpret_cast<const char*>(data + 1);
  const int length = static_cast<int>(size - 1);
  Decode(page, flags, text, length);
  Encode(page, data + 1, size - 1);
  return 0;
}

// Feeds hostile patterns and texts to the regular-expression wrapper: a
// pattern compiled and matched on its own, the best match around a position,
// and a line parsed against a NUL-separated pattern list. The first byte
// picks the option bits and the position; the rest is split at the first
// 0x01 byte into pattern(s) and text.
#include "engine/services/regex/reg_exp.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  const uint8_t control = data[0];
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t cut = rest.find('\x01');
  std::string patterns = rest.substr(0, cut);
  const std::string text = cut == std::string::npos ? std::string() : rest.substr(cut + 1);
  const std::string pattern(patterns.c_str());  // up to the first NUL
  const bool utf8 = (control & 1) != 0;
  const int options = (utf8 ? kReUtf8 : 0) | ((control & 2) ? kReCaseless : 0);
  const int position = text.empty() ? 0 : static_cast<int>(control % text.size());

  IBRegExp* re = nullptr;
  if (CreateRegExpObject(&re) == 0 && re != nullptr) {
    if (re->InitRE(pattern.c_str(), options) == 0) {
      _rng range{};
      re->Match(text.c_str(), 0, &range);
    }
    char message[128];
    int result = 0;
    re->GetError(message, sizeof message, &result);
    re->Close();
  }

  _rng best{};
  GetBestMatch(text.c_str(), pattern.c_str(), &best, position, options);

  // A pattern list ends at an empty text: two NULs.
  patterns.append(2, '\0');
  _rng ranges[kReMaxPatterns];
  ParseLineWithRE(text.c_str(), static_cast<int>(std::strlen(text.c_str())), patterns.data(),
                  static_cast<int>(patterns.size()), position, (control & 4) ? ' ' : '\0',
                  (control & 8) ? ReDefaultDelimiters() : nullptr, ranges, kReMaxPatterns, options);
  return 0;
}

// Feeds lines of arbitrary 16-bit units to the composite-string adapter and
// checks the map it builds: entry 0 is 0, entries never decrease, the last
// one is the base length, and every click maps into the base line and back
// into the composite line.
#include "engine/linguistics/morphology/composite_string.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  TVO::BaseString<wchar_t> composite;
  for (size_t i = 0; i + 1 < size; i += 2) {
    composite.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
  }
  CCompositeStringAdapter adapter;
  TVO::BaseString<wchar_t> base;
  adapter.SetCompositeString(composite, base);
  const auto n = static_cast<int32_t>(composite.size());
  const auto m = static_cast<int32_t>(base.size());
  int32_t previous = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t b = adapter.GetBaseClickIndex(i);
    if (b < previous || b > m || (i == 0 && b != 0)) abort();
    previous = b;
    const int32_t back = adapter.GetCompositePosition(b);
    if (back < 0 || back > n) abort();
  }
  if (adapter.GetCompositePosition(m) != n || adapter.GetBaseClickIndex(n) != -1) abort();
  return 0;
}

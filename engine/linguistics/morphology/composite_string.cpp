#include "engine/linguistics/morphology/composite_string.h"

#include "engine/foundation/memory/predicted_array.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/services/unicode/unicode_properties.h"

#include <climits>
#include <new>

CCompositeStringAdapter::CCompositeStringAdapter() : m_properties(GetUCP()) {}

void CCompositeStringAdapter::SetCompositeString(const TVO::BaseString<wchar_t>& composite,
                                                 TVO::BaseString<wchar_t>& base) {
  TVO_CRASH_GUARD(guard, L"CSA::SCS in=\"%.*s\"", static_cast<int>(composite.size()), composite.c_str());
  // The map and the first buffer hold one entry per character plus one: a
  // line that long cannot be counted in 32 bits.
  if (composite.size() >= static_cast<size_t>(INT32_MAX)) {
    throw std::bad_alloc();
  }
  const auto n = static_cast<int32_t>(composite.size());
  m_length = n;
  PredictedArray<wchar_t, 256> buffer(n + 1);
  m_map.reset(new int32_t[static_cast<size_t>(n) + 1]);
  int capacity = n + 1;
  int needed = m_properties->ExtractBaseComposition(composite.data(), n, true, capacity, buffer.Get(), m_map.get());
  if (needed > capacity) {
    // Characters that expand into several base characters: a second pass
    // into a buffer of exactly the size the first pass reported.
    capacity = needed;
    needed = m_properties->ExtractBaseComposition(composite.data(), n, true, capacity,
                                                  buffer.ReallocateIfNecessary(capacity), m_map.get());
  }
  if (needed < 0) {
    needed = 0;
  }
  m_map[static_cast<size_t>(n)] = needed;
  base.assign(buffer.Get(), static_cast<size_t>(needed));
}

int32_t CCompositeStringAdapter::GetBaseClickIndex(int32_t compositeIndex) const {
  TVO_CRASH_GUARD(guard, L"CSA::GBCI origi=%d", compositeIndex);
  if (compositeIndex < 0 || compositeIndex >= m_length || !m_map) {
    return -1;
  }
  return m_map[static_cast<size_t>(compositeIndex)];
}

int32_t CCompositeStringAdapter::GetCompositePosition(int32_t baseIndex) const {
  if (baseIndex < 0) {
    return -1;
  }
  if (!m_map) {
    return 0;
  }
  int32_t i = m_length;
  while (i > 0 && m_map[static_cast<size_t>(i)] > baseIndex) {
    --i;
  }
  return i;
}

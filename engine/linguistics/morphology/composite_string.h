#pragma once
// CCompositeStringAdapter turns a line holding compatibility and
// presentation forms into its base characters and keeps the map between
// the two, so that a click can be carried into the base line and a word
// found there carried back.

#include "engine/foundation/strings/base_string.h"

#include <cstdint>
#include <memory>

class IBUnicodeCharacterProperties;

class CCompositeStringAdapter {
public:
  CCompositeStringAdapter();
  virtual ~CCompositeStringAdapter() = default;
  CCompositeStringAdapter(const CCompositeStringAdapter&) = delete;
  CCompositeStringAdapter& operator=(const CCompositeStringAdapter&) = delete;

  // Builds the map of the composite line and writes its base form.
  void SetCompositeString(const TVO::BaseString<wchar_t>& composite, TVO::BaseString<wchar_t>& base);
  // The base index at which a composite character's base characters begin;
  // -1 outside the composite line.
  int32_t GetBaseClickIndex(int32_t compositeIndex) const;
  // The largest composite index whose base characters begin at or before
  // the base index; -1 for a negative index.
  int32_t GetCompositePosition(int32_t baseIndex) const;

private:
  IBUnicodeCharacterProperties* m_properties;
  std::unique_ptr<int32_t[]> m_map;
  int32_t m_length = 0;
};

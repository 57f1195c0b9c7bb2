#pragma once
// Values of the panes' settings read leniently: the settings file is the
// user's, and a value of the wrong kind reads as the fallback.

#include "platform/plist/plist.h"

#include <cstdint>
#include <string>

namespace talvero::prefs {

inline int64_t IntegerOf(const platform::CPlistValue* value, int64_t fallback = 0) {
  using EKind = platform::CPlistValue::EKind;
  if (value == nullptr) return fallback;
  if (value->Kind() == EKind::integer || value->Kind() == EKind::boolean) return value->IntegerValue();
  if (value->Kind() == EKind::real) {
    const double real = value->RealValue();
    return real > -9.0e18 && real < 9.0e18 ? static_cast<int64_t>(real) : fallback;
  }
  return fallback;
}

inline bool BoolOf(const platform::CPlistValue* value) { return IntegerOf(value, 0) != 0; }

inline std::string StringOf(const platform::CPlistValue* value) {
  return value != nullptr && value->Kind() == platform::CPlistValue::EKind::string ? value->Text() : std::string();
}

}  // namespace talvero::prefs

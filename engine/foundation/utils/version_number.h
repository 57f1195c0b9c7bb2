#pragma once
// The four-part version number of configurations, content maps and
// clients: major.minor.build.revision.

#include "engine/foundation/strings/base_string.h"

#include <cstdint>

class BLicVersion {
public:
  // The leading dot-separated integers, up to four; missing parts are 0.
  explicit BLicVersion(const wchar_t* text);
  // 10205 is 1.2.5, 105 is 10.5, 7 is 7.0.
  explicit BLicVersion(int packed);

  int GetNormalized() const;
  int GetInt() const;
  void GetVersionString(TVO::BaseString<wchar_t>& out) const;
  int GetMajorVersion() const { return m_major; }
  bool operator<(const BLicVersion& other) const;

  int32_t m_major = 0;
  int32_t m_minor = 0;
  int32_t m_build = 0;
  int32_t m_revision = 0;
};

/*
 * Builds a version from text or a packed decimal integer, converts it back to either form and
 * orders versions part by part. The revision counts in the ordering but is left out of the integer
 * and text forms.
 */
#include "engine/foundation/utils/version_number.h"

#include <cwchar>

BLicVersion::BLicVersion(const wchar_t* text) {
  if (text == nullptr) {
    return;
  }
  int parts[4] = {0, 0, 0, 0};
  // Scanning stops at the first mismatch, and n tells how many leading parts were read. For "x1"
  // it is 0 and the members keep their zero defaults.
  const int n = swscanf(text, L"%d.%d.%d.%d", &parts[0], &parts[1], &parts[2], &parts[3]);
  if (n >= 1) {
    m_major = parts[0];
    m_minor = n >= 2 ? parts[1] : 0;
    m_build = n >= 3 ? parts[2] : 0;
    m_revision = n >= 4 ? parts[3] : 0;
  }
}

BLicVersion::BLicVersion(int packed) {
  if (packed >= 1000) {
    m_major = packed / 10000;
    m_minor = (packed / 100) % 100;
    m_build = packed % 100;
  } else if (packed >= 10) {
    m_major = packed / 10;
    m_minor = packed % 10;
  } else {
    m_major = packed;
  }
}

int BLicVersion::GetNormalized() const {
  return m_major * 10000 + m_minor * 100 + m_build;
}

int BLicVersion::GetInt() const {
  // The short form needs one-digit minors: 2.1 gives 21, but 1.10 falls through to 11000.
  if (m_build <= 0 && m_minor <= 9 && m_major <= 99) {
    return m_minor > 0 || m_major > 9 ? m_major * 10 + m_minor : m_major;
  }
  return GetNormalized();
}

void BLicVersion::GetVersionString(TVO::BaseString<wchar_t>& out) const {
  if (m_build <= 0) {
    out.Format(L"%d.%d", m_major, m_minor);
  } else {
    out.Format(L"%d.%d.%d", m_major, m_minor, m_build);
  }
}

bool BLicVersion::operator<(const BLicVersion& o) const {
  if (m_major != o.m_major) {
    return m_major < o.m_major;
  }
  if (m_minor != o.m_minor) {
    return m_minor < o.m_minor;
  }
  if (m_build != o.m_build) {
    return m_build < o.m_build;
  }
  return m_revision < o.m_revision;
}

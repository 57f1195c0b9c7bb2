/*
 * Holds a file time as six comparable calendar fields, filled from a count of seconds or from a
 * file's modification time.
 */
#pragma once
// File times as calendar fields in UTC.

#include "engine/foundation/strings/base_string.h"

#include <cstdint>

using WString = TVO::BaseString<wchar_t>;

class BTimeVariables {
public:
  BTimeVariables() = default;
  void Reset() { *this = BTimeVariables(); }
  bool operator<(const BTimeVariables& other) const;
  bool operator==(const BTimeVariables& other) const;

  // All zeros mean that no time is set; such a value sorts before any date with a positive year.
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
};

// A file time in UTC.
class BFileTime {
public:
  BFileTime() = default;
  // 0 stands for 2000-01-01 00:00:00.
  explicit BFileTime(long t);
  void FromTimeT(long t);
  bool GetModificationTime(int descriptor);
  bool GetModificationTime(const WString& path);
  const BTimeVariables& GetTime() const { return m_time; }

private:
  BTimeVariables m_time;
};

/*
 * Turns file modification times into UTC calendar fields and compares them. Both
 * GetModificationTime overloads pass whole seconds to FromTimeT, one from a descriptor through
 * fstat, the other from a path through the file environment.
 */
#include "engine/foundation/files/file_times.h"

#include "engine/foundation/files/bfile.h"
#include "platform/files/file_environment.h"
#include "engine/foundation/threads/timers.h"

#include <string>

#include <sys/stat.h>

bool BTimeVariables::operator<(const BTimeVariables& o) const {
  const int32_t a[] = {year, month, day, hour, minute, second};
  const int32_t b[] = {o.year, o.month, o.day, o.hour, o.minute, o.second};
  for (int i = 0; i < 6; ++i) {
    if (a[i] != b[i]) {
      // The first field that differs decides, from year down to second: 2023-12-31 sorts before
      // 2024-01-01 although its month and day are larger.
      return a[i] < b[i];
    }
  }
  return false;
}

bool BTimeVariables::operator==(const BTimeVariables& o) const {
  return year == o.year && month == o.month && day == o.day && hour == o.hour && minute == o.minute &&
         second == o.second;
}

BFileTime::BFileTime(long t) {
  if (t != 0) {
    FromTimeT(t);
  } else {
    m_time.year = 2000;
    m_time.month = 1;
    m_time.day = 1;
  }
}

void BFileTime::FromTimeT(long t) {
  const time_t value = t;
  struct tm parts {};
  if (!SafeUniversalTime(&value, &parts)) {
    // A time that cannot be converted leaves all fields zero.
    m_time.Reset();
    return;
  }
  // The tm structure counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  m_time.year = parts.tm_year + 1900;
  m_time.month = parts.tm_mon + 1;
  m_time.day = parts.tm_mday;
  m_time.hour = parts.tm_hour;
  m_time.minute = parts.tm_min;
  m_time.second = parts.tm_sec;
}

bool BFileTime::GetModificationTime(int descriptor) {
  struct stat info {};
  if (fstat(descriptor, &info) != 0) {
    // On failure the time held before stays unchanged.
    return false;
  }
  FromTimeT(static_cast<long>(info.st_mtime));
  return true;
}

bool BFileTime::GetModificationTime(const WString& path) {
  std::string narrow;
  SFileInfo info;
  if (!NarrowFilePath(path, narrow) || FileEnvironment().Stat(narrow, info) != 0) {
    return false;
  }
  FromTimeT(static_cast<long>(info.modified));
  return true;
}

/*
 * Splits, joins and checks paths, and turns bytes, numbers and time spans into text. The path
 * rules are templates in the unnamed namespace, and the public overloads for char and wchar_t
 * forward to them, so both widths behave alike. Results go to an out parameter; some functions
 * clear it before they read their input, others build the result apart and assign it last, which
 * decides whether out may be the same string as an input.
 */
#include "engine/foundation/strings/path_helpers.h"

#include "engine/foundation/threads/crash_guard.h"

#include <cstdio>

namespace {

template <class T>
bool IsSeparator(T c) {
  return c == T('/') || c == T('\\');
}

// Only the ASCII letters count as drives, whatever the locale. The size test comes first so that
// path[1] is not read from a shorter string.
template <class T>
bool HasDrive(const TVO::BaseString<T>& path) {
  if (path.size() < 2 || path[1] != T(':')) {
    return false;
  }
  const T c = path[0];
  return (c >= T('A') && c <= T('Z')) || (c >= T('a') && c <= T('z'));
}

template <class T>
bool IsNetwork(const TVO::BaseString<T>& path) {
  return path.size() >= 2 && path[0] == T('\\') && path[1] == T('\\');
}

template <class T>
void Directory(const TVO::BaseString<T>& path, TVO::BaseString<T>& out) {
  // Cleared before path is searched, so out must not be the same string as path.
  out.clear();
  const T separators[] = {T('\\'), T('/'), T(0)};
  const auto last = path.find_last_of(separators);
  if (last != TVO::BaseString<T>::npos) {
    out.assign(path, 0, last + 1);
  }
}

template <class T>
void FullPath(const TVO::BaseString<T>& path, const TVO::BaseString<T>& base, TVO::BaseString<T>& out) {
  // The order of the tests matters: a network path also starts with a backslash and has to be
  // caught before the branches for a single one. With base "C:\dir\", "x.txt" gives
  // "C:\dir\x.txt", but "\x.txt" is rooted and takes just the drive, giving "C:\x.txt". Without a
  // drive in base, a rooted path stays as it is.
  if (path.empty()) {
    out.clear();
  } else if (path[0] == T('/') || HasDrive(path) || IsNetwork(path)) {
    out = path;
  } else if (path[0] != T('\\')) {
    TVO::BaseString<T> joined(base);
    joined += path;
    out = joined;
  } else if (HasDrive(base)) {
    TVO::BaseString<T> joined(base.substr(0, 2));
    joined += path;
    out = joined;
  } else {
    out = path;
  }
}

template <class T>
bool SafeName(const TVO::BaseString<T>& name) {
  // A name such as "c:x" has no separator, yet Windows reads it as a path on drive c, so the drive
  // test is needed besides the loop below.
  if (name.empty() || HasDrive(name)) {
    return false;
  }
  // Matches just "." and ".."; three or more dots form an ordinary name and pass.
  if (name.size() <= 2 && name.find_first_not_of(T('.')) == TVO::BaseString<T>::npos) {
    return false;
  }
  for (T c : name) {
    // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20; the
    // unsigned value lets non-ASCII names through.
    const auto code = static_cast<std::make_unsigned_t<T>>(c);
    if (IsSeparator(c) || code < 0x20 || code == 0x7F) {
      return false;
    }
  }
  return true;
}

template <class T>
bool JoinSafe(const TVO::BaseString<T>& folder, const TVO::BaseString<T>& name, TVO::BaseString<T>& out) {
  if (!SafeName(name)) {
    return false;
  }
  // Built apart from out, so out can be the same string as folder or name. An empty folder gets no
  // '/', which would turn the name into an absolute path.
  TVO::BaseString<T> joined(folder);
  if (!joined.empty() && !IsSeparator(joined.back())) {
    joined += T('/');
  }
  joined += name;
  out = joined;
  return true;
}

}  // namespace

bool PathHasDrive(const TVO::BaseString<char>& path) {
  return HasDrive(path);
}
bool PathHasDrive(const TVO::BaseString<wchar_t>& path) {
  return HasDrive(path);
}
bool IsNetworkPath(const TVO::BaseString<char>& path) {
  return IsNetwork(path);
}
bool IsNetworkPath(const TVO::BaseString<wchar_t>& path) {
  return IsNetwork(path);
}
void RemoveDirectoryComponent(TVO::BaseString<wchar_t>& path) {
  RemoveDirectoryComponent_T(path);
}

void GetDirectory(const TVO::BaseString<char>& path, TVO::BaseString<char>& out) {
  Directory(path, out);
}
void GetDirectory(const TVO::BaseString<wchar_t>& path, TVO::BaseString<wchar_t>& out) {
  Directory(path, out);
}

void GetFullPath(const TVO::BaseString<char>& path, const TVO::BaseString<char>& base, TVO::BaseString<char>& out) {
  FullPath(path, base, out);
}
void GetFullPath(const TVO::BaseString<wchar_t>& path, const TVO::BaseString<wchar_t>& base,
                 TVO::BaseString<wchar_t>& out) {
  FullPath(path, base, out);
}

bool IsSafeFileName(const TVO::BaseString<char>& name) {
  return SafeName(name);
}
bool IsSafeFileName(const TVO::BaseString<wchar_t>& name) {
  return SafeName(name);
}
bool JoinSafeFileName(const TVO::BaseString<char>& folder, const TVO::BaseString<char>& name,
                      TVO::BaseString<char>& out) {
  return JoinSafe(folder, name, out);
}
bool JoinSafeFileName(const TVO::BaseString<wchar_t>& folder, const TVO::BaseString<wchar_t>& name,
                      TVO::BaseString<wchar_t>& out) {
  return JoinSafe(folder, name, out);
}

// The search stops at whichever of dot and separator comes last, so the dot in "a.b/c" is not
// taken for an extension. The pointer is valid only while path lives unchanged.
const wchar_t* GetFileExtension_WStr(const TVO::BaseString<wchar_t>& path) {
  const auto last = path.find_last_of(L"./\\");
  if (last != TVO::BaseString<wchar_t>::npos && path[last] == L'.') {
    return path.c_str() + last;
  }
  return path.c_str() + path.size();
}
const wchar_t* GetFileExtension(const TVO::BaseString<wchar_t>& path) {
  return GetFileExtension_WStr(path);
}

void RemoveFirstDotExtension(TVO::BaseString<wchar_t>& path) {
  const auto dot = path.find(L'.');
  if (dot != TVO::BaseString<wchar_t>::npos) {
    path.erase(dot);
  }
}

void ExtractBaseFilePart(const TVO::BaseString<wchar_t>& path, TVO::BaseString<wchar_t>& out) {
  out = path;
  // The folder has to go first: cutting "C:/a.b/file.tar.gz" at its first dot would leave "C:/a"
  // and lose the file name.
  RemoveDirectoryComponent(out);
  RemoveFirstDotExtension(out);
}

void GetHexStringFromBuffer(const unsigned char* bytes, int count, TVO::BaseString<wchar_t>& out) {
  TVO_CRASH_GUARD(guard, L"GHSFB len=%d", count);
  static const wchar_t kDigits[] = L"0123456789ABCDEF";
  out.clear();
  // A count of zero or less reserves nothing and skips the loop, leaving out empty.
  out.reserve(count > 0 ? static_cast<size_t>(count) * 2 : 0);
  for (int i = 0; i < count; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0F];
  }
}

// Accepts both cases of digit; -1 marks any other character, since 0 is a valid value.
int GetHexCharValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') {
    return c - L'0';
  }
  if (c >= L'A' && c <= L'F') {
    return c - L'A' + 10;
  }
  if (c >= L'a' && c <= L'f') {
    return c - L'a' + 10;
  }
  return -1;
}

bool GetBufferFromHexString(const TVO::BaseString<wchar_t>& text, TVO::BaseString<char>& out) {
  TVO_CRASH_GUARD(guard, L"GBFHS str=\"%ls\"", text.c_str());
  if (text.size() % 2 != 0) {
    return false;
  }
  // Sized before decoding, so a bad pair leaves the full length behind: "410G" stores 'A' in the
  // first byte, then returns false.
  out.resize(text.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    const int high = GetHexCharValue(text[2 * i]);
    const int low = GetHexCharValue(text[2 * i + 1]);
    if (high < 0 || low < 0) {
      return false;
    }
    out[i] = static_cast<char>(high * 16 + low);
  }
  return true;
}

void ReplaceLFWithCRLF(const TVO::BaseString<wchar_t>& text, TVO::BaseString<wchar_t>& out) {
  TVO_CRASH_GUARD(guard, L"RLFWC src=\"%ls\"", text.c_str());
  out.clear();
  // Twice the length covers the worst case, a text of nothing but line feeds.
  out.reserve(text.size() * 2);
  for (size_t i = 0; i < text.size(); ++i) {
    // Looks back in the source text, so an existing CR LF pair stays as it is, while the second
    // line feed of two in a row still gets its own CR.
    if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) {
      out += L'\r';
    }
    out += text[i];
  }
}

void GetReadableNumberDisplay(long long value, TVO::BaseString<char>& out) {
  char part[32];
  while (value >= 1000) {
    // Groups are taken from the right and padded to three digits: 1000005 gives ",005", then
    // ",000", then "1". Values below 1000, negative ones included, skip the loop.
    snprintf(part, sizeof part, ",%03d", static_cast<int>(value % 1000));
    out.insert(0, part);
    value /= 1000;
  }
  snprintf(part, sizeof part, "%lld", value);
  out.insert(0, part);
}

void GetReadableTimeSpanDisplay(int32_t seconds, TVO::BaseString<char>& out) {
  static const char* const kUnits[] = {"second", "minute", "hour", "day", "week"};
  static const int32_t kDivisors[] = {60, 60, 24, 7};
  int64_t count = seconds;
  char part[96];
  // Works from seconds upwards, putting each larger unit in front, and stops once nothing is left
  // to carry. 3600 gives 0 seconds with 60 carried, 0 minutes with 1 carried, then 1 hour, so
  // smaller units show even when zero. Weeks have no divisor and take the whole rest.
  for (int unit = 0; unit < 5; ++unit) {
    int64_t value = count;
    if (unit < 4) {
      value = count % kDivisors[unit];
      count /= kDivisors[unit];
    } else {
      count = 0;
    }
    // The separator follows its own unit, so " and " comes after the minutes, just before the
    // seconds, and larger units end in a comma.
    const char* separator = unit == 0 ? "" : unit == 1 ? " and " : ", ";
    snprintf(part, sizeof part, "%lld %s%s%s", static_cast<long long>(value), kUnits[unit], value == 1 ? "" : "s",
             separator);
    out.insert(0, part);
    if (count == 0) {
      break;
    }
  }
}

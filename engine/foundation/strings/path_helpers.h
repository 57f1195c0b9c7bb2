#pragma once
// Path splitting and joining, hexadecimal text of bytes, readable numbers
// and time spans. Paths here may use both '/' and '\' as separators and may
// start with a drive ("c:") or a network prefix (two backslashes).
//
// GetFullPath joins without looking at what it joins. A name that comes from
// outside (a glossary file, a request) goes through IsSafeFileName or
// JoinSafeFileName before it becomes part of a path.

#include "engine/foundation/strings/base_string.h"

bool PathHasDrive(const TVO::BaseString<char>& path);
bool PathHasDrive(const TVO::BaseString<wchar_t>& path);
bool IsNetworkPath(const TVO::BaseString<char>& path);
bool IsNetworkPath(const TVO::BaseString<wchar_t>& path);

// Erases up to and including the last '\' or '/'.
template <class T>
void RemoveDirectoryComponent_T(TVO::BaseString<T>& path) {
  const T separators[] = {T('\\'), T('/'), T(0)};
  const auto last = path.find_last_of(separators);
  if (last != TVO::BaseString<T>::npos) {
    path.erase(0, last + 1);
  }
}
void RemoveDirectoryComponent(TVO::BaseString<wchar_t>& path);

// The path up to and including its last separator; empty without one.
void GetDirectory(const TVO::BaseString<char>& path, TVO::BaseString<char>& out);
void GetDirectory(const TVO::BaseString<wchar_t>& path, TVO::BaseString<wchar_t>& out);

// path made absolute against base (no separator is inserted; base ends with
// one). Absolute paths, drive paths and network paths stay as they are.
void GetFullPath(const TVO::BaseString<char>& path, const TVO::BaseString<char>& base, TVO::BaseString<char>& out);
void GetFullPath(const TVO::BaseString<wchar_t>& path, const TVO::BaseString<wchar_t>& base,
                 TVO::BaseString<wchar_t>& out);

// A single file or folder name that stays inside the folder it is joined to:
// not empty, not "." or "..", no '/' or '\', no drive prefix, no control
// characters (below 0x20 and 0x7F).
bool IsSafeFileName(const TVO::BaseString<char>& name);
bool IsSafeFileName(const TVO::BaseString<wchar_t>& name);
// folder, a '/' when folder does not end with a separator, then name; false
// (out unchanged) when the name is not safe.
bool JoinSafeFileName(const TVO::BaseString<char>& folder, const TVO::BaseString<char>& name,
                      TVO::BaseString<char>& out);
bool JoinSafeFileName(const TVO::BaseString<wchar_t>& folder, const TVO::BaseString<wchar_t>& name,
                      TVO::BaseString<wchar_t>& out);

// Points into the path's own text at its extension (with its dot), or at the
// end when the last of '.', '/' and '\' is not a dot.
const wchar_t* GetFileExtension_WStr(const TVO::BaseString<wchar_t>& path);
const wchar_t* GetFileExtension(const TVO::BaseString<wchar_t>& path);
void RemoveFirstDotExtension(TVO::BaseString<wchar_t>& path);
// The file name without folder and without anything from its first dot on.
void ExtractBaseFilePart(const TVO::BaseString<wchar_t>& path, TVO::BaseString<wchar_t>& out);

// Two upper-case digits per byte.
void GetHexStringFromBuffer(const unsigned char* bytes, int count, TVO::BaseString<wchar_t>& out);
int GetHexCharValue(wchar_t c);
// false for an odd length (out unchanged) or at the first bad pair (out has
// its new length with the pairs before decoded).
bool GetBufferFromHexString(const TVO::BaseString<wchar_t>& text, TVO::BaseString<char>& out);
void ReplaceLFWithCRLF(const TVO::BaseString<wchar_t>& text, TVO::BaseString<wchar_t>& out);

// Inserted at the front of out: "1,234,567"; "1 minute and 30 seconds".
void GetReadableNumberDisplay(long long value, TVO::BaseString<char>& out);
void GetReadableTimeSpanDisplay(int32_t seconds, TVO::BaseString<char>& out);

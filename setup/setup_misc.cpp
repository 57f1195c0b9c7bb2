/*
 * Turns raw ini text into clean strings, numbers and Unicode text, and builds paths from the
 * running program's folder. The value readers stack up: GetString2Value copies its input, has
 * LMMlangGetPureString cut the comment and trim through TrimPlus, then parses the rest.
 * GetString2Value and Hex2StringU both check their digits with HexDigit. The UTF-16 path functions
 * all go through GetApDir, which reads the program's own link and cuts the file name off with
 * GetFullPathNamePath. The functions share no state.
 */
#include "setup/setup_misc.h"

#include "scanner/lmwstring/lm_wstring.h"

#include <unistd.h>

#include <climits>
#include <vector>

namespace LumentaSetup {

void TrimPlus(std::string& text) {
  if (text.empty()) return;
  std::string out;
  out.reserve(text.size());
  bool inRun = false;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '"') {
      if (!inRun) out.push_back(' ');
      inRun = true;
    } else {
      out.push_back(c);
      inRun = false;
    }
  }
  // Runs are already folded, so at most one blank stands at each end. Text of blanks alone is
  // empty after the first erase, hence the second test for empty.
  if (!out.empty() && out.front() == ' ') out.erase(out.begin());
  if (!out.empty() && out.back() == ' ') out.pop_back();
  text = std::move(out);
}

void LMMlangGetPureString(std::string& text) {
  // Cutting comes first, so that TrimPlus also removes the blank before the comment: "42 // c"
  // becomes "42 ", then "42". A value that itself contains "//" loses its rest.
  if (const size_t comment = text.find("//"); comment != std::string::npos) text.resize(comment);
  TrimPlus(text);
}

int32_t Hex2Value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return static_cast<unsigned char>(c);
}

namespace {

// Unlike Hex2Value it gives -1 for anything but a hexadecimal digit, which lets callers refuse the
// text.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int32_t GetString2Value(const std::string& text) {
  std::string copy = text;
  LMMlangGetPureString(copy);
  if (copy.empty()) return 0;
  const size_t lower = copy.find("0x");
  const size_t upper = copy.find("0X");
  if (lower != std::string::npos && upper != std::string::npos) return 0;
  if (lower != std::string::npos || upper != std::string::npos) {
    uint32_t value = 0;
    for (size_t i = (lower != std::string::npos ? lower : upper) + 2; i < copy.size(); ++i) {
      const int digit = HexDigit(copy[i]);
      if (digit < 0) return 0;
      // Eight digits fill the value and a ninth pushes the first out: 0x123456789 leaves
      // 0x23456789.
      value = (value << 4) | static_cast<uint32_t>(digit);
    }
    return static_cast<int32_t>(value);
  }
  size_t i = 0;
  while (i < copy.size() && (copy[i] == ' ' || copy[i] == '\t')) ++i;
  bool negative = false;
  if (i < copy.size() && (copy[i] == '-' || copy[i] == '+')) negative = copy[i++] == '-';
  int64_t value = 0;
  for (; i < copy.size() && copy[i] >= '0' && copy[i] <= '9'; ++i) {
    value = value * 10 + (copy[i] - '0');
    // Stopping just above 2147483648 keeps the 64-bit value from overflowing, while -2147483648 is
    // still read exactly.
    if (value > static_cast<int64_t>(INT32_MAX) + 1) break;  // saturates below
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

bool Hex2StringU(const std::string& text, std::u16string& out, std::string& error) {
  out.clear();
  // Checked before the loop, which reads four characters at a time without testing the end.
  if (text.size() % 4 != 0) {
    error = "the hexadecimal text has " + std::to_string(text.size()) + " digits, not a multiple of 4";
    return false;
  }
  for (size_t i = 0; i < text.size(); i += 4) {
    uint32_t unit = 0;
    for (size_t k = 0; k < 4; ++k) {
      const int digit = HexDigit(text[i + k]);
      if (digit < 0) {
        error = "'" + std::string(1, text[i + k]) + "' at " + std::to_string(i + k + 1) +
                " is not a hexadecimal digit";
        return false;
      }
      unit = unit * 16 + static_cast<uint32_t>(digit);
    }
    out.push_back(static_cast<char16_t>(unit));
  }
  return true;
}

bool Utf16ToUtf8Strict(const std::u16string& text, std::string& out, std::string& error) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // The converter gets a zero-terminated string, so a NUL inside would silently cut the text
    // there.
    if (c == 0) {
      error = "the text holds a NUL character";
      return false;
    }
    // A high surrogate followed by a low one is skipped as a pair; one at the end of the text
    // falls through to the error.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      error = "the text holds a lone surrogate";
      return false;
    }
  }
  // Three bytes at most for each unit (a pair takes four for two).
  std::vector<char> buffer(text.size() * 3 + 1, '\0');
  if (!LMWString::ConvertLMWCHARBufferToUTF8Buffer(text.c_str(), buffer.data(), buffer.size())) {
    error = "the text cannot be converted to UTF-8";
    return false;
  }
  out = buffer.data();
  return true;
}

bool GetFullPathNamePath(std::string& path) {
  if (path.empty()) return false;
  if (const size_t last = path.find_last_of("/\\"); last != std::string::npos) path.resize(last);
  return true;
}

bool GetFullPathNameFileExt(std::string& path, bool upper) {
  const size_t last = path.find_last_of("/\\");
  if (last == std::string::npos) return false;
  path.erase(0, last + 1);
  if (const size_t dot = path.rfind('.'); dot != std::string::npos) {
    path.erase(0, dot + 1);
    if (upper) {
      for (char& c : path) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
    }
  }
  return true;
}

std::string GetApDir(const std::string& name) {
  std::vector<char> self(PATH_MAX + 1, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", self.data(), PATH_MAX);
  // readlink writes no terminating zero, so its length sets the end. On failure "." stands in, and
  // the result is "./" and name.
  std::string folder = length > 0 ? std::string(self.data(), static_cast<size_t>(length)) : std::string(".");
  GetFullPathNamePath(folder);
  return folder + "/" + name;
}

std::u16string GetApDirW(const std::u16string& name) {
  const std::string folder = GetApDir("");
  // The folder's UTF-8 name as 16-bit units, then the name.
  std::vector<LMWCHAR> path(folder.size() + name.size() + 1, 0);
  // A UTF-8 text never needs more 16-bit units than it has bytes, so the buffer holds folder, name
  // and the final zero.
  if (!LMWString::ConvertUTF8ToLMWCHARBuffer(folder.c_str(), path.data(), folder.size() + 1)) return {};
  LMWString::wcscat(path.data(), name.c_str());
  return std::u16string(path.data(), LMWString::wcslen(path.data()));
}

std::u16string GetApDatasDirW(const std::u16string& name) { return GetApDirW(u"data/" + name); }

int32_t CoordConvertXY(int32_t height, int32_t y, int32_t origin) { return height - y - origin; }

}  // namespace LumentaSetup

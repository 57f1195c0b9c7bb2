// Text conversion between UTF-8 and the segmenter's code pages with glibc
// iconv, for tests and benchmarks.
#pragma once

#include <iconv.h>

#include <stdexcept>
#include <string>

namespace seg::test {

// Converts between UTF-8 and "GBK" or "BIG5"; throws on text the target lacks.
inline std::string Iconv(const std::string& text, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    throw std::runtime_error("iconv_open failed");
  }
  std::string in = text;
  std::string out(in.size() * 4 + 4, '\0');
  char* src = in.data();
  size_t left = in.size();
  char* dst = out.data();
  size_t room = out.size();
  const size_t r = iconv(cd, &src, &left, &dst, &room);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) {
    throw std::runtime_error("text not convertible: " + text);
  }
  out.resize(out.size() - room);
  return out;
}

inline std::string Enc(const std::string& utf8, bool big5) {
  return Iconv(utf8, big5 ? "BIG5" : "GBK", "UTF-8");
}

inline std::string Utf8(const std::string& bytes, bool big5) {
  return Iconv(bytes, "UTF-8", big5 ? "BIG5" : "GBK");
}

}  // namespace seg::test

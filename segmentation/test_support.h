// Helpers shared by the segmenter's tests: text conversion between UTF-8 and
// the two code pages, and small dictionaries built in memory.
#pragma once

#include <iconv.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

#include "segmentation/dict_writer.h"
#include "segmentation/seg_build.h"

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

// The tests are built once per build of the segmenter, like the library.
inline constexpr bool kBig5 = HANSEG_BIG5 != 0;

// Text in this build's code page: the simplified text for GBK, the
// traditional one (when it differs) for Big5.
inline std::string T(const std::string& gb_utf8, const std::string& big5_utf8 = {}) {
  return kBig5 ? Enc(big5_utf8.empty() ? gb_utf8 : big5_utf8, true) : Enc(gb_utf8, false);
}
inline std::string FromT(const std::string& bytes) {
  return Utf8(bytes, kBig5);
}

// One word of a test dictionary, written in UTF-8.
struct STestWord {
  std::string word;
  std::string pos = "noun";
  std::string meaning;  // marker letters
  uint8_t attribute = 0;
};

struct STestSpecial {
  std::string pattern;
  std::string meaning;
};

// Builds a dictionary image of the given words and special patterns.
format::SDictImage BuildTestDictionary(const std::vector<STestWord>& words,
                                       const std::vector<STestSpecial>& specials, bool big5);

}  // namespace seg::test

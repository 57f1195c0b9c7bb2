// Helpers shared by the segmenter's tests: text conversion between UTF-8 and
// the two code pages, and small dictionaries built in memory.
#pragma once

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "segmentation/dict_writer.h"
#include "segmentation/dictionary.h"
#include "segmentation/seg_build.h"
#include "segmentation/test_text.h"

namespace seg::test {

// The tests are built once per build of the segmenter, like the library.
inline constexpr bool kBig5 = HANSEG_BIG5 != 0;

// The traditional spelling of the simplified characters the tests use.
inline std::string Traditional(std::string text) {
  static const char* const kPairs[][2] = {
      {"国", "國"}, {"华", "華"}, {"学", "學"}, {"们", "們"}, {"书", "書"}, {"开", "開"}, {"会", "會"},
      {"价", "價"}, {"实", "實"}, {"现", "現"}, {"里", "裡"}, {"东", "東"}, {"风", "風"}, {"电", "電"},
      {"桥", "橋"}, {"兰", "蘭"}, {"个", "個"}, {"万", "萬"}, {"亿", "億"}, {"点", "點"}, {"两", "兩"},
      {"号", "號"}, {"吗", "嗎"}, {"岁", "歲"}, {"车", "車"}, {"红", "紅"}, {"兴", "興"}, {"时", "時"},
  };
  for (const auto& pair : kPairs) {
    for (size_t at = text.find(pair[0]); at != std::string::npos; at = text.find(pair[0], at)) {
      text.replace(at, std::strlen(pair[0]), pair[1]);
    }
  }
  return text;
}

// Text in this build's code page: the simplified text for GBK, the
// traditional one for Big5 (given, or made from the simplified text).
inline std::string T(const std::string& gb_utf8, const std::string& big5_utf8 = {}) {
  return kBig5 ? Enc(big5_utf8.empty() ? Traditional(gb_utf8) : big5_utf8, true) : Enc(gb_utf8, false);
}
// Expected UTF-8 text of this build.
inline std::string U(const std::string& gb_utf8) {
  return kBig5 ? Traditional(gb_utf8) : gb_utf8;
}
inline std::string FromT(const std::string& bytes) {
  return Utf8(bytes, kBig5);
}

// One word of a test dictionary, in UTF-8: simplified, and traditional when
// the Big5 spelling differs.
struct STestWord {
  STestWord(std::string gb_text, std::string big5_text = {}, std::string part = "noun", std::string markers = {},
            uint8_t attr = 0)
      : gb(std::move(gb_text)), big5(std::move(big5_text)), pos(std::move(part)), meaning(std::move(markers)),
        attribute(attr) {}
  std::string gb;
  std::string big5;
  std::string pos;
  std::string meaning;  // marker letters
  uint8_t attribute;
};

struct STestSpecial {
  STestSpecial(std::string gb_text, std::string big5_text = {}, std::string sense = "%0")
      : gb(std::move(gb_text)), big5(std::move(big5_text)), meaning(std::move(sense)) {}
  std::string gb;
  std::string big5;
  std::string meaning;
};

// Builds a dictionary image of the given words and special patterns in this
// build's code page.
format::SDictImage BuildTestDictionary(const std::vector<STestWord>& words,
                                       const std::vector<STestSpecial>& specials);

// Makes the given words the open dictionaries of this build.
inline void InstallTestDictionary(const std::vector<STestWord>& words, const std::vector<STestSpecial>& specials) {
  format::SDictImage image = BuildTestDictionary(words, specials);
  HANSEG_NS::UseDictionaries(format::CDictFile::FromBytes(std::move(image.main), "test dictionary"),
                             format::CDictFile::FromBytes(std::move(image.special), "test special words"));
}

// The words and patterns most lookup tests share.
inline const std::vector<STestWord>& FixtureWords() {
  static const std::vector<STestWord> words = {
      {"中国", ""}, {"中国人", "中國人"}, {"中华人民共和国", "中華人民共和國"}, {"人民", ""},
      {"你好", ""}, {"北京", ""}, {"北京大学", "北京大學"}, {"大学", "大學"}, {"学生", "學生", "noun", "", 2},
      {"生活", ""}, {"研究", ""}, {"研究生", "", "noun", "", 2}, {"生命", ""}, {"科学", "科學"},
      {"在家", ""}, {"家里", "家裡"}, {"实现", "實現"}, {"在", ""}, {"今天", ""}, {"我们", "我們"},
      {"价格", "價格"}, {"开会", "開會"}, {"星期", ""}, {"好", ""}, {"学", "學"}, {"生", ""},
      {"个", "個", "noun", "h"}, {"本", "", "noun", "h"}, {"元", "", "noun", "f"}, {"书", "書"},
      {"吃", "", "vt"}, {"红", "紅", "adj"},
  };
  return words;
}

inline const std::vector<STestSpecial>& FixtureSpecials() {
  static const std::vector<STestSpecial> specials = {
      {"11年11月", "", "%0-%1"}, {"11年", ""}, {"11:11", "", "%0:%1"}, {"num_idiom 14", "", "%0 %1"}, {"星期15", ""},
      {"第eng_idiom", ""}, {"第11", ""},
  };
  return specials;
}

inline void InstallFixtureDictionary() {
  InstallTestDictionary(FixtureWords(), FixtureSpecials());
}

}  // namespace seg::test

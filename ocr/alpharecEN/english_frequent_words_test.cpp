// The library as built, beside the dictionaries made from the Debian word
// lists, reads English's most frequent words as they are printed: the spell
// check must not turn a correct word into another entry.
#include "ocr/alpharecEN/alpharec.h"
#include "ocr/alpharecGR/alpharecGR.h"
#include "ocr/alpharecGR/render_fixture.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using PFN_GetResultEN = int (*)(_BITMAPPTR, short*, short);

std::vector<std::string> FrequentWords() {
  std::ifstream in(ALPHAREC_EN_FREQUENT_WORDS);
  std::vector<std::string> words;
  for (std::string w; std::getline(in, w);) {
    if (!w.empty()) words.push_back(w);
  }
  return words;
}

class BuiltLibrary : public testing::Test {
 protected:
  void SetUp() override {
    const fs::path folder = fs::path(ALPHAREC_EN_LIBRARY).parent_path();
    if (!fs::exists(folder / "dict_eng.dat") || !fs::exists(folder / "DictEng.dat")) {
      GTEST_SKIP() << "the dictionaries were not made (wamerican and hunspell-en-us missing)";
    }
    handle_ = dlopen(ALPHAREC_EN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    start_ = reinterpret_cast<PFN_QRKCtlIni>(dlsym(handle_, "QRKCtlIni"));
    stop_ = reinterpret_cast<PFN_QRKCtlClose>(dlsym(handle_, "QRKCtlClose"));
    read_ = reinterpret_cast<PFN_GetResultEN>(dlsym(handle_, "QRKGetResult"));
    ASSERT_TRUE(start_ && stop_ && read_);
    ASSERT_EQ(start_(), 1);
  }
  void TearDown() override {
    if (stop_ != nullptr) stop_();
    if (handle_ != nullptr) dlclose(handle_);
  }
  std::string Read(const std::string& text, const char* font, int32_t size = 40) {
    alpharec_fixture::SRenderedLine line;
    std::string error;
    const std::u32string wide(text.begin(), text.end());
    EXPECT_TRUE(alpharec_fixture::RenderLine(wide, font, size, &line, &error)) << error;
    std::vector<short> result(4096, 0);
    if (read_(line.Record(), result.data(), 7) != 1) return "(refused)";
    std::string s;
    for (int i = 0; i < result[0]; ++i) s += static_cast<char>(result[1 + 5 * i] & 0xFF);
    return s;
  }

  void* handle_ = nullptr;
  PFN_QRKCtlIni start_ = nullptr;
  PFN_QRKCtlClose stop_ = nullptr;
  PFN_GetResultEN read_ = nullptr;
};

// Eight words a line, in order of frequency, in a serif and a sans face.
TEST_F(BuiltLibrary, TheThousandMostFrequentWordsReadBackUnchanged) {
  const std::vector<std::string> words = FrequentWords();
  ASSERT_EQ(words.size(), 1000u);
  for (size_t i = 0; i < words.size(); i += 8) {
    std::string text;
    for (size_t k = i; k < std::min(words.size(), i + 8); ++k) text += (text.empty() ? "" : " ") + words[k];
    EXPECT_EQ(Read(text, alpharec_fixture::kSerifFont), text);
    EXPECT_EQ(Read(text, alpharec_fixture::kSansFont), text);
  }
}

// The words of the confusions that rewrote them, in sentences.
TEST_F(BuiltLibrary, CommonWordsNextToConfusableEntries) {
  for (const char* text : {"such as this", "go into it", "he has it", "as is", "of a man"}) {
    EXPECT_EQ(Read(text, alpharec_fixture::kSerifFont), text);
  }
}

// Word spaces in the sans face, whose letter gaps are wide: on short lines
// most gaps are word gaps, an f's bar narrows the gap after it, a thin l
// stands before a round o, and a one-letter word ends the line.
TEST_F(BuiltLibrary, SpacesBetweenShortWordsInSans) {
  const struct {
    const char* text;
    int32_t size;
  } cases[] = {
      {"it is", 40},       {"it is", 48},         {"a to", 40},          {"is a go", 32},
      {"is a go", 48},     {"jim is in", 32},     {"final office", 40},  {"final office", 48},
      {"out of a", 40},    {"the a to of and is you in", 40},            {"it I that for be", 32},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Read(c.text, alpharec_fixture::kSansFont, c.size), c.text) << c.size << " px";
  }
}

}  // namespace

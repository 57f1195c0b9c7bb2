// The words of both libraries on a few hundred KB of varied text (technical
// prose from manual pages, classical verse, short sayings and our own lines
// full of numbers, dates and punctuation), compared byte for byte with the
// words recorded in testdata/golden_*.gz. Any change to what the segmenter
// returns shows up here as the first line that differs.
//
// The recorded words belong to the dictionaries they were made with (their
// CRC-32s head each file); with other dictionaries the test is skipped.
// To record the words again after an intended change, run the test with
// HANSEG_GOLDEN_WRITE=1 (the inputs of the files stay as they are).
#include "segmentation/hanseg.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct SBuild {
  const char* name;
  const char* golden;    // file in testdata
  const char* main_dat;  // dictionary files beside the library
  const char* spec_dat;
  int (*open)(const char*);
  void (*close)();
  int (*trans)(const char*, LEXICAL*, int, int*);
  void (*release)(LEXICAL*);
};

const SBuild kBuilds[] = {
    {"gb", "golden_gb.gz", "hanseg.dat", "scut.dat", OpenDict, CloseDict, TransHanseg, free_lexical},
    {"big5", "golden_big5.gz", "hansegb.dat", "scutb.dat", OpenDictB, CloseDictB, TransHansegB, free_lexicalB},
};

// A recorded file: a header line with the dictionaries' CRC-32s, then per
// input line two lines: the input, and "result count" followed by the words,
// each after a 0x1F byte.
struct SGolden {
  std::string header;
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
};

std::string ReadGz(const std::string& path) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (f == nullptr) {
    return {};
  }
  std::string out;
  char buffer[65536];
  int n = 0;
  while ((n = gzread(f, buffer, sizeof(buffer))) > 0) {
    out.append(buffer, static_cast<size_t>(n));
  }
  gzclose(f);
  return out;
}

bool WriteGz(const std::string& path, const std::string& bytes) {
  gzFile f = gzopen(path.c_str(), "wb9");
  if (f == nullptr) {
    return false;
  }
  const bool ok = gzwrite(f, bytes.data(), static_cast<unsigned>(bytes.size())) == static_cast<int>(bytes.size());
  return gzclose(f) == Z_OK && ok;
}

SGolden Parse(const std::string& text) {
  SGolden g;
  std::istringstream in(text);
  std::getline(in, g.header);
  std::string input;
  std::string output;
  while (std::getline(in, input) && std::getline(in, output)) {
    g.inputs.push_back(input);
    g.outputs.push_back(output);
  }
  return g;
}

std::string Crc32Of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
  char hex[16];
  std::snprintf(hex, sizeof(hex), "%08lx", crc);
  return hex;
}

std::string Header(const SBuild& b) {
  const std::string dir = HANSEG_BUILT_DICT_DIR;
  return "hanseg golden words 1 " + std::string(b.main_dat) + " " + Crc32Of(dir + b.main_dat) + " " + b.spec_dat +
         " " + Crc32Of(dir + b.spec_dat);
}

// The scanner application's list holds 256 entries; every 37th line is cut
// to a short list so that full lists are recorded too.
int MaxFor(size_t line) {
  return line % 37 == 36 ? 5 : 256;
}

std::string Words(const SBuild& b, const std::string& input, int max) {
  std::vector<LEXICAL> out(static_cast<size_t>(max), LEXICAL{'2', nullptr});
  int count = -1;
  const int result = b.trans(input.c_str(), out.data(), max, &count);
  std::string line = std::to_string(result) + " " + std::to_string(count);
  for (int i = 0; i < count && i < max; ++i) {
    line += '\x1f';
    line += out[static_cast<size_t>(i)].word != nullptr ? out[static_cast<size_t>(i)].word : "(null)";
  }
  for (LEXICAL& e : out) {
    b.release(&e);
  }
  return line;
}

class GoldenWordsTest : public testing::TestWithParam<SBuild> {};

TEST_P(GoldenWordsTest, WordsAreThoseRecorded) {
  const SBuild& b = GetParam();
  const std::string path = std::string(HANSEG_TESTDATA_DIR) + b.golden;
  SGolden golden = Parse(ReadGz(path));
  ASSERT_FALSE(golden.inputs.empty()) << "cannot read " << path;
  ASSERT_EQ(b.open(nullptr), 1);
  const bool write = std::getenv("HANSEG_GOLDEN_WRITE") != nullptr;
  if (!write && golden.header != Header(b)) {
    b.close();
    GTEST_SKIP() << "the dictionaries beside the library are not those the words were recorded with ("
                 << golden.header << " against " << Header(b) << ")";
  }
  std::string recorded = Header(b) + "\n";
  size_t differing = 0;
  for (size_t i = 0; i < golden.inputs.size(); ++i) {
    const std::string words = Words(b, golden.inputs[i], MaxFor(i));
    recorded += golden.inputs[i] + "\n" + words + "\n";
    if (!write && words != golden.outputs[i] && ++differing <= 3) {
      ADD_FAILURE() << b.name << " line " << i + 1 << " differs\n  input:    " << golden.inputs[i]
                    << "\n  recorded: " << golden.outputs[i] << "\n  now:      " << words;
    }
  }
  b.close();
  EXPECT_EQ(differing, 0u) << "lines whose words changed";
  if (write) {
    ASSERT_TRUE(WriteGz(path, recorded)) << "cannot write " << path;
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, GoldenWordsTest, testing::ValuesIn(kBuilds),
                         [](const testing::TestParamInfo<SBuild>& info) { return std::string(info.param.name); });

}  // namespace

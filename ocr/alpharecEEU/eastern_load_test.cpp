// The built Eastern European library loaded as the host loads it: its
// counted starts keep dict_eeu.dat mapped until the last stop, a damaged
// dictionary counts as absent, and a line is read with its country.
#include "ocr/alpharec/dict_builder.h"
#include "ocr/alpharecEEU/alpharecEEU.h"
#include "ocr/alpharecEEU/eastern_tables.h"
#include "ocr/alpharecEN/library_folder_fixture.h"
#include "ocr/alpharecGR/render_fixture.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool IsMapped(const fs::path& file) {
  std::ifstream maps("/proc/self/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str().find(fs::canonical(file).string()) != std::string::npos;
}

class EasternLibrary : public alpharec_fixture::CLibraryFolderTest {
 protected:
  void SetUp() override {
    MakeRoot("alpharec_eeu_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    AddLibrary("eeu", ALPHAREC_EEU_LIBRARY, "libalpharecEEU.so");
    dictionary_ = root_ / "eeu" / "dict_eeu.dat";
  }
  fs::path dictionary_;
};

TEST_F(EasternLibrary, TwoStartsAndOneStopKeepTheDictionaryTheSecondStopUnmapsIt) {
  const SWordFormat format{kEasternCode2Index.data(), kEasternClasses, EWordFold::kCentral, 15, true};
  WriteFile(dictionary_, BuildWordImage({"gy\xF5r", "\xF5sz"}, format, nullptr));
  void* h = Open(root_ / "eeu" / "libalpharecEEU.so");
  const auto e = Entries(h, "_EEU");
  ASSERT_TRUE(e.Bound());
  EXPECT_EQ(e.start(), 1);
  EXPECT_EQ(e.start(), 1);
  EXPECT_TRUE(IsMapped(dictionary_));
  EXPECT_EQ(e.stop(), 1);
  EXPECT_TRUE(IsMapped(dictionary_));
  EXPECT_EQ(e.stop(), 1);
  EXPECT_FALSE(IsMapped(dictionary_));
  // An unpaired stop leaves the count at 0: the next start maps again.
  EXPECT_EQ(e.stop(), 1);
  EXPECT_EQ(e.start(), 1);
  EXPECT_TRUE(IsMapped(dictionary_));
  EXPECT_EQ(e.stop(), 1);
}

TEST_F(EasternLibrary, ADamagedDictionaryCountsAsAbsentAndLinesAreStillRead) {
  // A header whose word area lies past the file's end.
  std::vector<uint8_t> bad(128, 0);
  bad[4] = 0xFF;
  bad[5] = 0xFF;
  WriteFile(dictionary_, bad);
  void* h = Open(root_ / "eeu" / "libalpharecEEU.so");
  const auto e = Entries(h, "_EEU");
  ASSERT_TRUE(e.Bound());
  EXPECT_EQ(e.start(), 1);
  EXPECT_FALSE(IsMapped(dictionary_));
  alpharec_fixture::SRenderedLine line;
  std::string error;
  ASSERT_TRUE(alpharec_fixture::RenderLine(U"Ősz 1990", alpharec_fixture::kSerifFont, 40, &line, &error)) << error;
  std::vector<short> result(2048, 0);
  const auto read = reinterpret_cast<int (*)(_BITMAPPTR, short*, short, short)>(e.read);
  ASSERT_EQ(read(line.Record(), result.data(), 7, 3), 1);
  std::string codes;
  for (int i = 0; i < result[0]; ++i) codes += static_cast<char>(result[static_cast<size_t>(1 + 5 * i)] & 0xFF);
  EXPECT_EQ(codes, "\xD5sz 1990");
  // Polish has no Ő: the same line reads another letter there.
  ASSERT_EQ(read(line.Record(), result.data(), 7, 2), 1);
  EXPECT_NE(result[1] & 0xFF, 0xD5);
  EXPECT_EQ(e.stop(), 1);
}

}  // namespace

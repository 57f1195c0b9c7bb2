// The built Western European library loaded as the host loads it, beside the
// English library whose line and free entries carry the same names with
// other arguments: both bound in one process, each reading its own lines
// and mapping its own country's dictionary.
#include "ocr/alpharec/dict_builder.h"
#include "ocr/alpharecEN/library_folder_fixture.h"
#include "ocr/alpharecGR/render_fixture.h"
#include "ocr/alpharecNEU/alpharecNEU.h"
#include "ocr/alpharecNEU/western_tables.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using PFN_StartNEU = int (*)(short);
using PFN_StopNEU = int (*)();
using PFN_ReadNEU = int (*)(_BITMAPPTR, short*, short, short);
using PFN_LineNEU = int (*)(_OCRENGINE*, _BITMAPPTR*, _BLIST_NEU&, unsigned short, short);
using PFN_FreeNEU = void (*)(_BLIST_NEU&);
using PFN_LineEN = int (*)(_OCRENGINE*, _BITMAPPTR*, _BLIST_GRR*, unsigned char);
using PFN_FreeEN = void (*)(_BLIST_GRR*);
using PFN_ReadEN = int (*)(_BITMAPPTR, short*, short);

bool MappedFile(const fs::path& file) {
  std::ifstream maps("/proc/self/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str().find(fs::canonical(file).string()) != std::string::npos;
}

// The codes of a result array (code page 1252).
std::string Codes(const std::vector<short>& result) {
  std::string s;
  for (int i = 0; i < result[0]; ++i) s += static_cast<char>(result[static_cast<size_t>(1 + 5 * i)] & 0xFF);
  return s;
}

class WesternLibrary : public alpharec_fixture::CLibraryFolderTest {
 protected:
  void SetUp() override {
    MakeRoot("alpharec_neu_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    AddLibrary("neu", ALPHAREC_NEU_LIBRARY, "libalpharecNEU.so");
    AddLibrary("en", ALPHAREC_EN_LIBRARY, "libalpharec.so");
    const SWordFormat format{kWesternCode2Index.data(), kWesternClasses, EWordFold::kLatin1, 30, true};
    WriteFile(root_ / "neu" / "dict_ger.dat", BuildWordImage({"gr\xF6\xDF" "e", "f\xFCr"}, format, nullptr));
    WriteFile(root_ / "neu" / "dict_fr.dat", BuildWordImage({"bien"}, format, nullptr));
  }
};

TEST_F(WesternLibrary, BothLineAndFreeEntriesAreBoundFromEachLibraryAndEachReadsItsOwnLine) {
  void* neu = Open(root_ / "neu" / "libalpharecNEU.so");
  void* en = Open(root_ / "en" / "libalpharec.so");
  ASSERT_TRUE(neu != nullptr && en != nullptr);
  auto start = reinterpret_cast<PFN_StartNEU>(dlsym(neu, "QRKCtlIni_NEU"));
  auto stop = reinterpret_cast<PFN_StopNEU>(dlsym(neu, "QRKCtlClose_NEU"));
  auto read = reinterpret_cast<PFN_ReadNEU>(dlsym(neu, "QRKGetResult_NEU"));
  auto lineNEU = reinterpret_cast<PFN_LineNEU>(dlsym(neu, "QRKRecogLine"));
  auto freeNEU = reinterpret_cast<PFN_FreeNEU>(dlsym(neu, "QRKFreeBlist"));
  auto lineEN = reinterpret_cast<PFN_LineEN>(dlsym(en, "QRKRecogLine"));
  auto freeEN = reinterpret_cast<PFN_FreeEN>(dlsym(en, "QRKFreeBlist"));
  auto readEN = reinterpret_cast<PFN_ReadEN>(dlsym(en, "QRKGetResult"));
  ASSERT_TRUE(start && stop && read && lineNEU && freeNEU && lineEN && freeEN && readEN);
  EXPECT_NE(reinterpret_cast<void*>(lineNEU), reinterpret_cast<void*>(lineEN));
  EXPECT_NE(reinterpret_cast<void*>(freeNEU), reinterpret_cast<void*>(freeEN));
  EXPECT_NE(dlsym(neu, "QRKRecogChar_NEU"), nullptr);
  EXPECT_NE(dlsym(neu, "QRKGetCharResult_NEU"), nullptr);
  EXPECT_EQ(dlsym(neu, "AlphaBuild"), nullptr);
  EXPECT_EQ(dlsym(neu, "VContourProfile"), nullptr);

  // Without an engine record neither line entry reads anything; freeing an
  // empty list is harmless in both.
  _BLIST_GRR empty;
  std::memset(static_cast<void*>(&empty), 0, sizeof(empty));
  EXPECT_EQ(lineNEU(nullptr, nullptr, empty, 7, 3), 0);
  EXPECT_EQ(lineEN(nullptr, nullptr, &empty, 7), 0);
  freeNEU(empty);
  freeEN(&empty);

  // The German start maps the German file only.
  EXPECT_EQ(start(3), 1);
  EXPECT_TRUE(MappedFile(root_ / "neu" / "dict_ger.dat"));
  EXPECT_FALSE(MappedFile(root_ / "neu" / "dict_fr.dat"));
  alpharec_fixture::SRenderedLine line;
  std::string error;
  ASSERT_TRUE(alpharec_fixture::RenderLine(U"Gr\u00f6\u00dfe f\u00fcr", alpharec_fixture::kSerifFont, 40, &line,
                                           &error))
      << error;
  std::vector<short> result(2048, 0);
  ASSERT_EQ(read(line.Record(), result.data(), 7, 3), 1);
  EXPECT_EQ(Codes(result), "Gr\xF6\xDF" "e f\xFCr");
  // Without the country's letters the umlauts cannot be read.
  std::fill(result.begin(), result.end(), 0);
  ASSERT_EQ(read(line.Record(), result.data(), 7, 13), 1);
  EXPECT_EQ(Codes(result).find('\xF6'), std::string::npos) << Codes(result);

  alpharec_fixture::SRenderedLine word;
  ASSERT_TRUE(alpharec_fixture::RenderLine(U"hello 42", alpharec_fixture::kSerifFont, 40, &word, &error)) << error;
  std::fill(result.begin(), result.end(), 0);
  ASSERT_EQ(readEN(word.Record(), result.data(), 7), 1);
  EXPECT_EQ(Codes(result), "hello 42");

  // France after Germany without a stop: the French file in place of the German.
  EXPECT_EQ(start(2), 1);
  EXPECT_FALSE(MappedFile(root_ / "neu" / "dict_ger.dat"));
  EXPECT_TRUE(MappedFile(root_ / "neu" / "dict_fr.dat"));
  EXPECT_EQ(stop(), 1);
  EXPECT_FALSE(MappedFile(root_ / "neu" / "dict_fr.dat"));
}

}  // namespace

// The library as a host loads it: copies of libalpharecGR.so in separate
// folders, each loaded with RTLD_LOCAL, keep their own folder, dictionary
// mapping and start count.
#include "ocr/alpharecGR/alpharecGR.h"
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

struct SLoaded {
  void* handle = nullptr;
  PFN_QRKCtlIni start = nullptr;
  PFN_QRKCtlClose stop = nullptr;
  PFN_QRKGetResult recognize = nullptr;
};

class GreekTwoCopies : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(testing::TempDir()) / "alpharecGR_copies";
    fs::remove_all(root_);
    for (const char* name : {"a", "b", "c"}) {
      fs::create_directories(root_ / name);
      fs::copy_file(ALPHAREC_GR_LIBRARY, root_ / name / "libalpharecGR.so");
    }
    // A dictionary without words: the header alone, word area right after it.
    std::string empty(128, '\0');
    empty[4] = static_cast<char>(128);
    std::ofstream(root_ / "a" / "dict_gr.dat", std::ios::binary) << empty;
    std::ofstream(root_ / "b" / "dict_gr.dat", std::ios::binary) << empty;
  }
  void TearDown() override {
    for (SLoaded& l : loaded_) {
      if (l.handle != nullptr) dlclose(l.handle);
    }
    fs::remove_all(root_);
  }
  SLoaded& Load(const char* name) {
    SLoaded l;
    l.handle = dlopen((root_ / name / "libalpharecGR.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(l.handle, nullptr) << dlerror();
    if (l.handle != nullptr) {
      l.start = reinterpret_cast<PFN_QRKCtlIni>(dlsym(l.handle, "QRKCtlIni_GR"));
      l.stop = reinterpret_cast<PFN_QRKCtlClose>(dlsym(l.handle, "QRKCtlClose_GR"));
      l.recognize = reinterpret_cast<PFN_QRKGetResult>(dlsym(l.handle, "QRKGetResult_GR"));
      EXPECT_EQ(dlsym(l.handle, "InitialOcrEngine_grr"), nullptr);  // internals stay hidden
      EXPECT_NE(dlsym(l.handle, "VContourProfile_grr"), nullptr);   // the profiles are exported
    }
    loaded_.push_back(l);
    return loaded_.back();
  }
  // Whether the process maps the dictionary of the copy in that folder.
  bool Mapped(const char* name) const {
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find((fs::canonical(root_) / name / "dict_gr.dat").string()) != std::string::npos;
  }

  fs::path root_;
  std::vector<SLoaded> loaded_;
};

TEST_F(GreekTwoCopies, EachCopyMapsTheDictionaryOfItsOwnFolder) {
  loaded_.reserve(3);
  SLoaded& a = Load("a");
  SLoaded& b = Load("b");
  SLoaded& c = Load("c");
  ASSERT_NE(a.handle, b.handle);
  ASSERT_TRUE(a.start && b.start && c.start && a.stop && b.stop && c.stop);
  EXPECT_EQ(a.start(), 1);
  EXPECT_TRUE(Mapped("a"));
  EXPECT_FALSE(Mapped("b"));
  EXPECT_EQ(b.start(), 1);
  EXPECT_EQ(c.start(), 1);  // no dictionary beside it: it still starts
  EXPECT_TRUE(Mapped("b"));
  EXPECT_EQ(a.stop(), 1);
  EXPECT_FALSE(Mapped("a"));
  EXPECT_TRUE(Mapped("b"));

  alpharec_fixture::SRenderedLine line;
  std::string error;
  ASSERT_TRUE(alpharec_fixture::RenderLine(U"λ7", alpharec_fixture::kSerifFont, 40, &line, &error)) << error;
  std::vector<short> result(2048, 0);
  ASSERT_EQ(b.recognize(line.Record(), result.data(), 7, 2), 1);
  ASSERT_EQ(result[0], 2);
  EXPECT_EQ(result[1] & 0xFF, 0xEB);
  EXPECT_EQ(result[6] & 0xFF, '7');
  EXPECT_EQ(b.stop(), 1);
  EXPECT_FALSE(Mapped("b"));
  EXPECT_EQ(c.stop(), 1);
}

}  // namespace

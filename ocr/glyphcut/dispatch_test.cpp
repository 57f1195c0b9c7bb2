// Scenarios of the segmentation library loaded as the pipeline loads it: a
// copy of it (the test build with spy segmenters, or the shipped one) in a
// temporary folder with the fake kernels, or real ones, beside it. Each test
// runs in a process of its own, so each starts with nothing loaded.
#include "ocr/alpharec/english_dict_builder.h"
#include "testsupport/fakekernels/fake_log.h"
#include "testsupport/fakekernels/kernel_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using fakekernels::Calls;
using fakekernels::CallsStartingWith;
using fakekernels::Script;
using Lines = std::vector<std::string>;

class Dispatch : public testing::Test {
 protected:
  void SetUp() override {
    fakekernels::Reset();
    folder_.Add(GLYPHCUT_SPIED, "libglyphcut.so");
  }
  void Open() {
    segmentation_ = std::make_unique<fakekernels::SSegmentation>(folder_);
    ASSERT_NE(segmentation_->TestSegment, nullptr);
  }
  uint32_t Segment(uint16_t charSet, int16_t mode = 0) {
    fakekernels::SLine line;
    Script().mainList = &line.blocks;
    return line.Segment(segmentation_->TestSegment, charSet, mode);
  }
  // The log since the last Forget.
  Lines Since() const { return Lines(Calls().begin() + static_cast<long>(mark_), Calls().end()); }
  void Forget() { mark_ = Calls().size(); }
  // Every fake opened is closed again.
  static void ExpectAllUnloaded() {
    for (const char* file : fakekernels::kFakeFiles)
      EXPECT_EQ(CallsStartingWith(std::string("load ") + file).size(),
                CallsStartingWith(std::string("unload ") + file).size())
          << file << "\n" << fakekernels::CallsText();
  }

  fakekernels::CKernelFolder folder_;
  std::unique_ptr<fakekernels::SSegmentation> segmentation_;
  size_t mark_ = 0;
};

const std::string kMixedBig5 = "mixed on main (layout 19, set 0x0200, orientation 19)";

TEST_F(Dispatch, BigFiveThenGbLoadsOnceAndRestartsTheEnglishEngine) {
  folder_.AddAllFakes();
  Open();
  ASSERT_EQ(Segment(0x02D0), 1u);
  EXPECT_EQ(Calls(), (Lines{"load libhanzirec.so", "load libalpharec.so", "QRKCtlIni()", "load liblatindetect.so",
                            kMixedBig5, "RecogLine(0, 0x0200, 0, 0, gb 0)",
                            "Latin on copy (layout 19, set 0x0000, orientation 0)", "QRKGetResult(7)",
                            "merge copy into main (horizontal)"}));
  Forget();
  ASSERT_EQ(Segment(0x03D0), 1u);
  EXPECT_EQ(Since(), (Lines{"QRKCtlClose()", "QRKCtlIni()", "mixed on main (layout 19, set 0x0300, orientation 19)",
                            "RecogLine(0, 0x0300, 0, 0, gb 1)",
                            "Latin on copy (layout 19, set 0x0000, orientation 0)", "QRKGetResult(7)",
                            "merge copy into main (horizontal)"}));
}

TEST_F(Dispatch, WesternEuropeanAfterChineseReleasesEverythingAndStartsTheCountry) {
  folder_.AddAllFakes();
  Open();
  ASSERT_EQ(Segment(0x02D0), 1u);
  Forget();
  ASSERT_EQ(Segment(0x0C00), 1u);  // country 12 - 5
  EXPECT_EQ(Since(), (Lines{"unload libhanzirec.so", "unload liblatindetect.so", "QRKCtlClose()",
                            "unload libalpharec.so", "load libalpharecNEU.so", "QRKCtlIni_NEU(7)",
                            "Latin on main (layout 19, set 0x0C00, orientation 19)", "QRKGetResult_NEU(7, 2)"}));
  // Another country: the same library, its engine closed and started again.
  Forget();
  ASSERT_EQ(Segment(0x0700), 1u);
  EXPECT_EQ(Since(), (Lines{"QRKCtlClose_NEU()", "QRKCtlIni_NEU(2)",
                            "Latin on main (layout 19, set 0x0700, orientation 19)", "QRKGetResult_NEU(7, 2)"}));
}

TEST_F(Dispatch, EnglishFlagsAloneLoadEnglishWithoutTheDetector) {
  folder_.AddAllFakes();
  Open();
  ASSERT_EQ(Segment(0x00C0), 1u);
  EXPECT_EQ(Calls(), (Lines{"load libalpharec.so", "QRKCtlIni()",
                            "Latin on main (layout 19, set 0x0000, orientation 19)", "QRKGetResult(7)"}));
}

// Sets that select no kernel load nothing and are read in mode 2 with the
// English engine when one is bound, and refused when none is.
TEST_F(Dispatch, SetsWithoutAKernelLoadNothingAndReadWithTheBoundEngine) {
  folder_.AddAllFakes();
  Open();
  for (const uint16_t set : {0x0000, 0x0100}) {
    Forget();
    testing::internal::CaptureStderr();
    EXPECT_EQ(Segment(set), 0u) << set;
    EXPECT_NE(testing::internal::GetCapturedStderr().find("mode 2 of set 0x0"), std::string::npos);
    EXPECT_EQ(Since(), Lines{}) << set;
  }
  ASSERT_EQ(Segment(0x0640), 1u);
  for (const uint16_t set : {0x0000, 0x0100}) {
    Forget();
    EXPECT_EQ(Segment(set), 1u) << set;
    EXPECT_EQ(Since(), (Lines{"Latin on main (layout 19, set 0x" + std::string(set ? "0100" : "0000") +
                                  ", orientation 19)",
                              "QRKGetResult(7)"}));
  }
}

// Chinese, then Western European, then a set without a kernel: the English
// engine was closed with the Chinese kernel, so its line entry must not be
// called (it lay in a library no longer mapped).
TEST_F(Dispatch, NoEntryOfAClosedLibraryIsCalled) {
  folder_.AddAllFakes();
  Open();
  ASSERT_EQ(Segment(0x02D0), 1u);
  ASSERT_EQ(Segment(0x0700), 1u);
  Forget();
  testing::internal::CaptureStderr();
  EXPECT_EQ(Segment(0x0000), 0u);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no alphabetic line entry is bound"), std::string::npos);
  EXPECT_EQ(Since(), Lines{});
}

TEST_F(Dispatch, LinesThatAreNotSegmentedAnswerOneAndKeepTheList) {
  folder_.AddAllFakes();
  Open();
  fakekernels::SLine deep(24);
  const std::string before = deep.Shape();
  EXPECT_EQ(deep.Segment(segmentation_->TestSegment, 0x02D0, 0), 1u);
  EXPECT_EQ(deep.Shape(), before);
  EXPECT_EQ(Calls(), Lines{}) << "a 24-bit image loads nothing";
  for (const int16_t mode : {7, 6, -1}) {
    fakekernels::SLine line;
    const std::string shape = line.Shape();
    Forget();
    EXPECT_EQ(line.Segment(segmentation_->TestSegment, 0x02D0, mode), 1u) << mode;
    EXPECT_EQ(line.Shape(), shape) << mode;
    for (const std::string& call : Since()) EXPECT_EQ(call.find(" on "), std::string::npos) << call;
  }
}

struct SFailure {
  const char* what;
  uint16_t set;
  const char* file;     // replaced or removed
  bool missingEntry;    // the build without the row's last entry; else removed
  const char* start;    // a start entry answering 0, or null
  const char* message;  // part of the refusal
};

void PrintTo(const SFailure& f, std::ostream* out) { *out << f.what; }

class Failures : public Dispatch, public testing::WithParamInterface<SFailure> {};

// A failed load, bind or start answers 0 with one line naming library,
// entry and folder, closes what it opened and remembers no kernel: the next
// line of the set, once the cause is gone, loads again.
TEST_P(Failures, RefuseCloseAndRetry) {
  const SFailure& f = GetParam();
  folder_.AddAllFakes();
  if (f.start) Script().starts[f.start] = 0;
  else if (f.missingEntry) folder_.AddFake(f.file, true);
  else folder_.Remove(f.file);
  Open();
  testing::internal::CaptureStderr();
  EXPECT_EQ(Segment(f.set), 0u);
  const std::string refusal = testing::internal::GetCapturedStderr();
  EXPECT_NE(refusal.find(f.message), std::string::npos) << refusal;
  EXPECT_NE(refusal.find(folder_.Path()), std::string::npos) << refusal;
  ExpectAllUnloaded();
  for (const std::string& call : Calls())
    EXPECT_TRUE(call.rfind("load ", 0) == 0 || call.rfind("unload ", 0) == 0 || call.find("Ini") != std::string::npos ||
                call.find("Close") != std::string::npos)
        << "nothing but loading, starting and closing ran: " << call;

  if (f.start) Script().starts.clear();
  else folder_.AddFake(f.file);
  Forget();
  EXPECT_EQ(Segment(f.set), 1u);
  EXPECT_FALSE(CallsStartingWith("load ").empty());
  EXPECT_NE(Since()[0].find("load "), std::string::npos) << "the kernel loads again";
}

INSTANTIATE_TEST_SUITE_P(
    Kernels, Failures,
    testing::Values(SFailure{"missing library", 0x02D0, "libhanzirec.so", false, nullptr, "cannot load libhanzirec.so"},
                    SFailure{"missing second library", 0x02D0, "libalpharec.so", false, nullptr,
                             "cannot load libalpharec.so"},
                    SFailure{"missing entry", 0x02D0, "libhanzirec.so", true, nullptr, "has no entry RecogLine"},
                    SFailure{"missing last entry", 0x0700, "libalpharecNEU.so", true, nullptr,
                             "has no entry QRKGetCharResult_NEU"},
                    SFailure{"missing detector", 0x04D0, "liblatindetect.so", false, nullptr,
                             "cannot load liblatindetect.so"},
                    SFailure{"detector without its entry", 0x05D0, "liblatindetect.so", true, nullptr,
                             "has no entry EngDetect"},
                    SFailure{"English start refused", 0x0640, "libalpharec.so", false, "QRKCtlIni",
                             "QRKCtlIni of libalpharec.so in"},
                    SFailure{"country start refused", 0x0900, "libalpharecNEU.so", false, "QRKCtlIni_NEU",
                             "QRKCtlIni_NEU of libalpharecNEU.so in"}),
    [](const testing::TestParamInfo<SFailure>& info) {
      std::string name = info.param.what;
      for (char& c : name)
        if (c == ' ') c = '_';
      return name;
    });

// The shipped library reads a CJK line through the mixed segmenter and the
// set's line recognizer (mode 5); in mode 6 it reads the line a second time
// with the alphabetic engine and merges the readings: a good Latin reading
// across the whole line takes its place.
TEST_F(Dispatch, TheShippedLibraryReadsCjkLinesAndMergesALatinReading) {
  folder_.Add(GLYPHCUT_LIBRARY, "libglyphcut.so");
  folder_.AddAllFakes();
  Open();
  {
    fakekernels::SLine line;
    Script().cjkLines = {{{0xA4A4, 900, 4, 27, 11, 4}, {0xA4A4, 950, 15, 27, 22, 4}}};
    EXPECT_EQ(line.Segment(segmentation_->TestSegment, 0x02D0, 5), 1u);
    EXPECT_EQ(CallsStartingWith("RecogLine"), (std::vector<std::string>{"RecogLine(0, 0x02D0, 0, 0, gb 0)"}));
    EXPECT_EQ(line.Shape(), "G0[L0(4,27,88,4){42148:4,11 42148:15,22 }]");
  }
  fakekernels::Reset();
  fakekernels::SLine line;
  Script().cjkLines = {{{0xA4A4, 1500, 4, 27, 40, 4}, {0xA4A4, 1600, 44, 27, 88, 4}}};
  // "Hi" across the cut (rows from its bottom), both read well.
  Script().lineResults = {{2, static_cast<short>('H' | 10 << 8), 0, 40, 23, 0,
                           static_cast<short>('i' | 12 << 8), 44, 84, 23, 0}};
  EXPECT_EQ(line.Segment(segmentation_->TestSegment, 0x0200, 0), 1u);
  EXPECT_EQ(CallsStartingWith("QRKGetResult"), (std::vector<std::string>{"QRKGetResult(7)"}));
  EXPECT_EQ(line.Shape(), "G0[L64(4,27,88,5){72:4,44 105:48,88 }]") << fakekernels::CallsText();
}

bool Mapped(const std::string& file) {
  std::ifstream maps("/proc/self/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str().find(file) != std::string::npos;
}

void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// The real English and Greek builds and a fake Western European one, loaded,
// switched and released in one process, each reading its own tables from
// the folder it was loaded from.
TEST_F(Dispatch, RealEnglishAndGreekBuildsSwitchWithAFakeBeside) {
  folder_.Add(ALPHAREC_EN_LIBRARY, "libalpharec.so");
  folder_.Add(ALPHAREC_GR_LIBRARY, "libalpharecGR.so");
  folder_.Add(LATINDETECT_LIBRARY, "liblatindetect.so");
  folder_.AddFake("libalpharecNEU.so");
  Write(folder_.Path() + "dict_eng.dat", BuildEnglishWordImage({"hello", "world"}, nullptr));
  Write(folder_.Path() + "DictEng.dat", BuildSpellImage({{"walk", 12}, {"hello", 8}}, nullptr));
  std::string greek(128, '\0');
  greek[4] = static_cast<char>(128);
  std::ofstream(folder_.Path() + "dict_gr.dat", std::ios::binary) << greek;
  Open();
  setenv("TVO_OCR_TRACE", "1", 1);
  testing::internal::CaptureStderr();

  EXPECT_EQ(Segment(0x0640), 1u);
  EXPECT_TRUE(Mapped(folder_.Path() + "libalpharec.so"));
  EXPECT_TRUE(Mapped(folder_.Path() + "dict_eng.dat"));
  EXPECT_TRUE(Mapped(folder_.Path() + "liblatindetect.so"));
  EXPECT_EQ(Segment(0x1A00), 1u);
  EXPECT_FALSE(Mapped(folder_.Path() + "libalpharec.so"));
  EXPECT_FALSE(Mapped(folder_.Path() + "dict_eng.dat"));
  EXPECT_FALSE(Mapped(folder_.Path() + "liblatindetect.so"));
  EXPECT_TRUE(Mapped(folder_.Path() + "dict_gr.dat"));
  EXPECT_EQ(Segment(0x0700), 1u);
  EXPECT_FALSE(Mapped(folder_.Path() + "libalpharecGR.so"));
  EXPECT_FALSE(Mapped(folder_.Path() + "dict_gr.dat"));

  const std::string trace = testing::internal::GetCapturedStderr();
  unsetenv("TVO_OCR_TRACE");
  const char* const steps[] = {"load ", "bind QRKGetResult", "start QRKCtlIni ()", "QRKCtlClose ()", "close ",
                               "start QRKCtlIni_GR ()", "QRKCtlClose_GR ()", "start QRKCtlIni_NEU (2)"};
  size_t at = 0;
  for (const char* step : steps) {
    at = trace.find(step, at);
    ASSERT_NE(at, std::string::npos) << step << " in order in\n" << trace;
  }
  EXPECT_EQ(Calls(), (Lines{"Latin on main (layout 19, set 0x0600, orientation 19)",
                            "Latin on main (layout 19, set 0x1A00, orientation 19)", "load libalpharecNEU.so",
                            "QRKCtlIni_NEU(2)", "Latin on main (layout 19, set 0x0700, orientation 19)",
                            "QRKGetResult_NEU(7, 2)"}));
}

// One character box through the loaded Chinese kernel: the box is cut to
// its ink, the kernel's answer taken at most 10 deep, a failed answer or a
// box without ink or outside the image leaves the result alone.
TEST_F(Dispatch, SingleCharactersGoToTheLoadedKernel) {
  folder_.AddAllFakes();
  Open();
  ASSERT_NE(segmentation_->MyRecognition, nullptr);
  fakekernels::SLine line;
  _RECOGRESULT result{};
  _CHARINFO info{};
  info.wCharType = 0x100;
  // Nothing loaded yet: untouched.
  result.wCount = 77;
  EXPECT_EQ(segmentation_->MyRecognition(&line.record, pixeltools::_MYRECT{0, 31, 20, 0, 0}, info, &result), 1);
  EXPECT_EQ(result.wCount, 77);
  ASSERT_EQ(Segment(0x02D0), 1u);

  struct SCase {
    const char* what;
    pixeltools::_MYRECT box;
    int16_t answer;
    uint16_t count;
    uint16_t expected;  // 77: untouched
    const char* call;   // null: the kernel is not called
  };
  const SCase cases[] = {
      {"first block with margins", {0, 31, 13, 0, 0}, 0, 3, 3, "RecogChar(8x24, type 0x100)"},
      {"over ten candidates", {0, 31, 13, 0, 0}, 0, 12, 10, "RecogChar(8x24, type 0x100)"},
      {"kernel fails", {0, 31, 13, 0, 0}, -1, 3, 77, "RecogChar(8x24, type 0x100)"},
      {"no ink", {12, 31, 14, 0, 0}, 0, 3, 77, nullptr},
      {"outside the image", {90, 31, 120, 0, 0}, 0, 3, 77, nullptr},
      {"negative edge", {-3, 31, 5, 0, 0}, 0, 3, 77, nullptr},
  };
  for (const SCase& c : cases) {
    Script().charAnswer = c.answer;
    Script().charCount = c.count;
    result = _RECOGRESULT{};
    result.wCount = 77;
    Forget();
    EXPECT_EQ(segmentation_->MyRecognition(&line.record, c.box, info, &result), 1) << c.what;
    EXPECT_EQ(result.wCount, c.expected) << c.what;
    EXPECT_EQ(Since(), c.call ? Lines{c.call} : Lines{}) << c.what;
    if (c.expected == 10) {
      EXPECT_EQ(result.wCodes[9], 0x3009) << c.what;
    }
  }
}

}  // namespace

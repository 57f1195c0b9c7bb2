// The Greek build's engine end to end, linked in directly: start and stop,
// the line and character results, flags and subsets.
#include "ocr/alpharec/dict_builder.h"
#include "ocr/alpharec/engine.h"
#include "ocr/alpharec/test_image.h"
#include "ocr/alpharecGR/greek_tables.h"
#include "ocr/alpharecGR/render_fixture.h"
#include "ocr/libfolder/lib_folder.h"

#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using alpharec_fixture::RenderLine;
using alpharec_fixture::SRenderedLine;
using alpharec_test::STestImage;

SRenderedLine Render(const std::u32string& text, int32_t size = 40) {
  SRenderedLine r;
  std::string error;
  EXPECT_TRUE(RenderLine(text, alpharec_fixture::kSerifFont, size, &r, &error)) << error;
  return r;
}

std::vector<int16_t> Recognize(_BITMAPPTR image, int16_t flags = 7, int16_t subset = 2, int32_t* ok = nullptr) {
  std::vector<int16_t> result(2048, -99);
  const int32_t r = EngineGetResult(image, result.data(), flags, subset);
  if (ok != nullptr) *ok = r;
  return result;
}

uint8_t CodeOf(const std::vector<int16_t>& result, int32_t i) {
  return static_cast<uint8_t>(result[static_cast<size_t>(1 + 5 * i)] & 0xFF);
}

TEST(GreekEngine, ReadsARenderedLineWithTopDownBoxes) {
  // Single-component letters of a font the model never saw; the word gap
  // comes out as a space whose box fills the gap.
  SRenderedLine r = Render(U"ΣΩΔλξ 58#");
  int32_t ok = 0;
  const std::vector<int16_t> result = Recognize(r.Record(), 7, 2, &ok);
  ASSERT_EQ(ok, 1);
  const std::vector<uint8_t> expected{0xD3, 0xD9, 0xC4, 0xEB, 0xEE, ' ', '5', '8', '#'};
  ASSERT_EQ(result[0], static_cast<int16_t>(expected.size()));
  ASSERT_EQ(r.line.boxes.size(), expected.size() - 1);
  const int32_t h = r.line.height;
  size_t glyph = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    const int16_t* rec = &result[1 + 5 * i];
    EXPECT_EQ(CodeOf(result, static_cast<int32_t>(i)), expected[i]) << i;
    if (expected[i] == ' ') {
      EXPECT_EQ((rec[0] >> 8) & 0xFF, 0);
      EXPECT_EQ(rec[1], r.line.boxes[glyph - 1].right + 1);
      EXPECT_EQ(rec[2], r.line.boxes[glyph].left);
      continue;
    }
    EXPECT_LT((rec[0] >> 8) & 0xFF, 255) << i;
    const linerender::SCharBox& b = r.line.boxes[glyph++];
    EXPECT_EQ(rec[1], b.left);
    EXPECT_EQ(rec[2], b.right + 1);
    EXPECT_EQ(rec[3], h - 1 - b.top);
    EXPECT_EQ(rec[4], h - b.bottom);
  }
}

TEST(GreekEngine, SubsetOneAndFlagsRestrictTheClasses) {
  SRenderedLine r = Render(U"ΑΡΤΣ58");
  int32_t ok = 0;
  std::vector<int16_t> result = Recognize(r.Record(), 7, 1, &ok);
  ASSERT_EQ(ok, 1);
  ASSERT_EQ(result[0], 6);
  for (int32_t i = 0; i < result[0]; ++i) EXPECT_LT(CodeOf(result, i), 0x80) << i;
  EXPECT_EQ(CodeOf(result, 0), 'A');
  EXPECT_EQ(CodeOf(result, 1), 'P');
  EXPECT_EQ(CodeOf(result, 2), 'T');
  result = Recognize(r.Record(), 2, 2, &ok);  // digits only
  ASSERT_EQ(ok, 1);
  for (int32_t i = 0; i < result[0]; ++i) EXPECT_TRUE(CodeOf(result, i) >= '0' && CodeOf(result, i) <= '9') << i;
  EXPECT_EQ(CodeOf(result, 4), '5');
}

TEST(GreekEngine, BlankImageFailsAndLeavesTheArray) {
  STestImage blank(64, 20);
  int32_t ok = -1;
  const std::vector<int16_t> result = Recognize(blank.Record(), 7, 2, &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(result, std::vector<int16_t>(2048, -99));
  STestImage bad(64, 20);
  bad.header[8] = 0;  // height 0
  EXPECT_EQ(EngineGetResult(bad.Record(), std::vector<int16_t>(2048).data(), 7, 2), 0);
  EXPECT_EQ(EngineGetResult(blank.Record(), nullptr, 7, 2), 0);
}

TEST(GreekEngine, ReportsAtMost256CharactersAndBoxesFromThePictureTop) {
  // 300 squares of 5 x 5, 10 pixels apart: not a dense line, not specks.
  STestImage many(3000, 9);
  for (int32_t k = 0; k < 300; ++k) {
    for (int32_t y = 2; y < 7; ++y) {
      for (int32_t x = 0; x < 5; ++x) many.SetInk(10 * k + x, y);
    }
  }
  int32_t ok = 0;
  std::vector<int16_t> result = Recognize(many.Record(), 7, 2, &ok);
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(result[0], 256);
  EXPECT_EQ(result[1 + 5 * 255 + 1], 2550);
  // A 4 x 4 character at the picture's top-left corner (a single pixel is a
  // speck the cleanup removes).
  for (int32_t height : {4, 7}) {
    STestImage corner(8, height);
    for (int32_t y = 0; y < 4; ++y) {
      for (int32_t x = 0; x < 4; ++x) corner.SetInk(x, height - 1 - y);
    }
    result = Recognize(corner.Record(), 7, 2, &ok);
    ASSERT_EQ(ok, 1) << height;
    ASSERT_EQ(result[0], 1);
    EXPECT_EQ(std::vector<int16_t>(result.begin() + 2, result.begin() + 6), (std::vector<int16_t>{0, 4, 0, 4}));
  }
}

TEST(GreekEngine, DenseLineIsThickenedOnAPrivateCopy) {
  // 40 rings of 3 x 3 in 160 columns: 5 x 160 < 48 x 40, so the line is
  // thickened, which fills the hole of every ring.
  STestImage rings(160, 7);
  for (int32_t k = 0; k < 40; ++k) {
    for (int32_t y = 2; y < 5; ++y) {
      for (int32_t x = 0; x < 3; ++x) {
        if (x != 1 || y != 3) rings.SetInk(4 * k + x, y);
      }
    }
  }
  const std::vector<uint8_t> before = rings.bits;
  int32_t ok = 0;
  Recognize(rings.Record(), 7, 2, &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(rings.bits, before);
}

TEST(GreekEngine, ModelHasTheTableShapesAndCannotOverflowTheTransform) {
  const SAlphaModel& m = kGreekModel1;
  ASSERT_EQ(m.classCount, kGreekClasses);
  ASSERT_EQ(m.featureCount, 385);
  for (int32_t dim = 0; dim < kTransDim; ++dim) {
    int64_t sum = 0;
    for (int32_t j = 0; j < 385; ++j) sum += std::abs(m.transMatrix[dim * 385 + j]);
    EXPECT_LE(sum * 255, INT32_MAX) << dim;
  }
  for (int32_t q = 1; q < 256; ++q) EXPECT_LT(m.featureQuanReal[q - 1], m.featureQuanReal[q]);
  EXPECT_TRUE(TemplateSet1().Narrow());  // the matcher's 16-bit lanes apply
  for (int32_t c = 0; c < kGreekClasses; ++c) {
    EXPECT_GE(m.templateCount[c], 1) << c;
    EXPECT_LE(m.templateCount[c], 10) << c;
  }
}

TEST(GreekEngine, ScoreByteIsTheDistanceOverThirtyTwo) {
  const std::pair<uint32_t, uint8_t> cases[] = {{0, 0}, {31, 0}, {32, 1}, {4095, 127}, {4096, 255}, {60000, 255}};
  for (const auto& [distance, byte] : cases) EXPECT_EQ(ScoreByte(distance), byte) << distance;
}

TEST(GreekEngine, CharacterCallReadsOneCharacterAndDropsSpecks) {
  SRenderedLine r = Render(U"λ");
  std::vector<uint8_t> bytes(16, 0xEE);
  ASSERT_EQ(EngineGetCharResult(r.Record(), bytes.data(), 7, 2), 1);
  ASSERT_GE(bytes[0], 1);
  ASSERT_LE(bytes[0], 10);
  EXPECT_EQ(bytes[1], 0xEB);
  EXPECT_LT(bytes[1 + bytes[0]], 255);
  EXPECT_EQ(bytes[2 + bytes[0]], 0xEE);
  STestImage specks(40, 10);
  for (int32_t k = 0; k < 4; ++k) {
    for (int32_t i = 0; i < 7; ++i) specks.SetInk(10 * k + i % 3, 2 + i / 3);
  }
  std::vector<uint8_t> untouched(16, 0xEE);
  EXPECT_EQ(EngineGetCharResult(specks.Record(), untouched.data(), 7, 2), 0);
  EXPECT_EQ(untouched, std::vector<uint8_t>(16, 0xEE));
}

TEST(GreekEngine, CallerOwnedEngineAndListRecognizeLinesAndNodes) {
  _OCRENGINE engine{};
  ASSERT_EQ(InitialOcrEngine_grr(&engine), 1);
  ASSERT_NE(engine.classifier, nullptr);
  EXPECT_EQ(engine.classifier->classCount, kGreekClasses);
  EXPECT_EQ(engine.classifier->shift, 7);
  EXPECT_EQ(engine.classifier2, nullptr);
  _BLIST_GRR list;
  std::memset(static_cast<void*>(&list), 0, sizeof(list));
  SRenderedLine r = Render(U"λ7");
  _BITMAPPTR image = r.Record();
  ASSERT_EQ(EngineRecogLine(&engine, &image, &list, 7, 2), 1);
  _BNODE* first = list.GetHead()->child->child;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->result.codes[0], 0xEB);
  ASSERT_NE(first->image, nullptr);
  // The node form on a node of the list: codes again from its own image.
  first->result.count = 0;
  EXPECT_EQ(EngineRecogCharN(&engine, first, 7, 2), 1);
  EXPECT_EQ(first->result.codes[0], 0xEB);
  EXPECT_GE(first->result.count, 1);
  // A second call on the same list frees the earlier pool first.
  ASSERT_EQ(EngineRecogLine(&engine, &image, &list, 7, 2), 1);
  EngineFreeBlist(&list);
  EXPECT_EQ(list.pool, nullptr);
  EngineFreeBlist(&list);
  CloseOcrEngine_grr(&engine);
  EXPECT_EQ(engine.classifier, nullptr);
}

// Recognizes on a thread of its own, whose memory of earlier results is
// empty: the result as computed afresh.
_RECOGRESULT RecognizeFresh(_OCRENGINE* engine, const CharInfo& info, const uint16_t* valid, int16_t flags) {
  _RECOGRESULT r{};
  std::thread([&] { RecogOneChar_grr(engine, &info, &r, valid, flags); }).join();
  return r;
}

void ExpectSameResult(const _RECOGRESULT& a, const _RECOGRESULT& b, const char* what) {
  ASSERT_EQ(a.count, b.count) << what;
  EXPECT_EQ(a.flag, b.flag) << what;
  for (int32_t i = 0; i < a.count; ++i) {
    EXPECT_EQ(a.classes[i], b.classes[i]) << what << " " << i;
    EXPECT_EQ(a.distances[i], b.distances[i]) << what << " " << i;
  }
}

TEST(GreekEngine, RepeatedRecognitionsGiveTheFreshResultForTheirOwnImageAndClasses) {
  _OCRENGINE engine{};
  ASSERT_EQ(InitialOcrEngine_grr(&engine), 1);
  _BLIST_GRR list;
  std::memset(static_cast<void*>(&list), 0, sizeof(list));
  SRenderedLine rendered = Render(U"λ");
  _BITMAPPTR image = rendered.Record();
  ASSERT_EQ(EngineRecogLine(&engine, &image, &list, 7, 2), 1);
  const _BNODE* node = list.GetHead()->child->child;
  ASSERT_NE(node, nullptr);
  ASSERT_NE(node->image, nullptr);
  const auto w = static_cast<uint16_t>(node->box.right - node->box.left + 1);
  const auto h = static_cast<uint16_t>(node->box.top - node->box.bottom + 1);
  std::vector<uint8_t> pixels(node->image, node->image + static_cast<size_t>(w) * h);
  const CharInfo info{w, h, 0, pixels.data()};
  std::vector<uint16_t> valid(_pValidChars_grr.begin(), _pValidChars_grr.end());

  _RECOGRESULT first{}, again{};
  ASSERT_GT(RecogOneChar_grr(&engine, &info, &first, valid.data(), 7), 0);
  ASSERT_GT(RecogOneChar_grr(&engine, &info, &again, valid.data(), 7), 0);
  ExpectSameResult(again, first, "same image");
  // Without the top class among the valid ones the same image reads otherwise.
  valid[first.classes[0]] = 0;
  _RECOGRESULT narrowed{};
  ASSERT_GT(RecogOneChar_grr(&engine, &info, &narrowed, valid.data(), 7), 0);
  EXPECT_NE(narrowed.classes[0], first.classes[0]);
  ExpectSameResult(narrowed, RecognizeFresh(&engine, info, valid.data(), 7), "fewer classes");
  valid[first.classes[0]] = _pValidChars_grr[first.classes[0]];
  // A pixel more is another image; the same pixels in another shape kind too.
  pixels[pixels.size() / 2] = static_cast<uint8_t>(pixels[pixels.size() / 2] == 0 ? 255 : 0);
  _RECOGRESULT changed{};
  ASSERT_GT(RecogOneChar_grr(&engine, &info, &changed, valid.data(), 7), 0);
  ExpectSameResult(changed, RecognizeFresh(&engine, info, valid.data(), 7), "changed pixel");
  const CharInfo small{w, h, 0x0400, pixels.data()};
  _RECOGRESULT kind{};
  RecogOneChar_grr(&engine, &small, &kind, valid.data(), 7);
  ExpectSameResult(kind, RecognizeFresh(&engine, small, valid.data(), 7), "shape kind");
  EngineFreeBlist(&list);
  CloseOcrEngine_grr(&engine);
}

// The characters of a result array as ISO 8859-7 bytes, spaces included.
std::string TextOf(const std::vector<int16_t>& result) {
  std::string text;
  for (int32_t i = 0; i < result[0]; ++i) text += static_cast<char>(CodeOf(result, i));
  return text;
}

std::string Iso88597(const std::u32string& text) {
  std::string out;
  for (const char32_t c : text) out += static_cast<char>(c < 0x80 ? c : c - 0x2D0);  // the Greek block sits 0x2D0 lower
  return out;
}

TEST(GreekEngine, RunsOfTouchingLettersReadAsTheirLetters) {
  // Words drawn with their glyphs pushed together until whole runs of three
  // and more letters touch: the walk over a run's cut columns leaves pieces
  // of two letters where no piece reads well, and those pieces need cuts of
  // their own.
  struct SCase {
    const char* font;
    std::u32string text;
  };
  const char* const bold = "/usr/share/fonts/truetype/liberation/LiberationSerif-Bold.ttf";
  const SCase cases[] = {
      {alpharec_fixture::kSerifFont, U"ρυτιδώσετε"},
      {alpharec_fixture::kSerifFont, U"Ζάχου"},
      {alpharec_fixture::kSerifFont, U"τηγανητέ"},
      {bold, U"πνευστές"},
  };
  for (const SCase& c : cases) {
    SRenderedLine r;
    std::string error;
    linerender::CLineRenderer renderer;
    ASSERT_TRUE(renderer.Open(c.font, 0, &error)) << error;
    linerender::SRenderOptions options;
    options.pixelSize = 32;
    options.tracking = -2;
    ASSERT_TRUE(renderer.Render(c.text, options, &r.line, &error)) << error;
    alpharec_fixture::FillHeader(r.line.width, r.line.height, r.header);
    const std::vector<int16_t> result = Recognize(r.Record());
    EXPECT_EQ(TextOf(result), Iso88597(c.text)) << c.font;
  }
}

TEST(GreekEngine, CrowdedLinesLoseTheirSpecks) {
  for (int32_t count : {200, 201}) {
    _BLIST_GRR list;
    std::memset(static_cast<void*>(&list), 0, sizeof(list));
    ASSERT_EQ(list.Constructor(100, 50), 1);
    const MYRECT zero{0, 0, 0, 0};
    _BNODE* line = list.RequestLine(list.RequestGroup(nullptr, nullptr, zero), nullptr, nullptr, zero);
    _BNODE* last = nullptr;
    for (int16_t i = 0; i < count; ++i) {
      const int16_t size = i % 2 == 0 ? 4 : 5;  // 4 x 4 specks and 5 x 4, 4 x 5 shapes
      const int16_t w = i % 4 == 1 ? 4 : size, h = i % 4 == 3 ? 4 : size;
      last = list.RequestCharacter(line, last, nullptr,
                                   MYRECT{static_cast<int16_t>(10 * i), static_cast<int16_t>(h - 1),
                                          static_cast<int16_t>(10 * i + w - 1), 0});
    }
    int32_t c = 0;
    OCR_Noise_Filter(list, line, c);
    EXPECT_EQ(c, count);
    EXPECT_EQ(list.TotalCharacters(), count == 200 ? 200 : 100) << count;
    list.Destructor();
  }
}

TEST(GreekEngine, CrowdedLinesKeepTheDotsAccentsAndStopsOfTheirText) {
  _BLIST_GRR list;
  std::memset(static_cast<void*>(&list), 0, sizeof(list));
  ASSERT_EQ(list.Constructor(100, 50), 1);
  const MYRECT zero{0, 0, 0, 0};
  _BNODE* line = list.RequestLine(list.RequestGroup(nullptr, nullptr, zero), nullptr, nullptr, zero);
  _BNODE* last = nullptr;
  for (int16_t i = 0; i < 200; ++i) {  // noise far from the letter
    last = list.RequestCharacter(line, last, nullptr, MYRECT{static_cast<int16_t>(5 * i), 61,
                                                             static_cast<int16_t>(5 * i + 1), 60});
  }
  struct SCase {
    MYRECT box;
    bool kept;
  };
  const SCase cases[] = {
      {{2000, 19, 2009, 0}, true},   // the letter, 10 x 20
      {{2003, 24, 2005, 22}, true},  // a dot over it
      {{2006, -3, 2007, -4}, true},  // a mark under it
      {{2012, 2, 2014, 0}, true},    // a period beside it
      {{1995, 12, 1996, 11}, true},  // a speck level with it, before it
      {{2004, 9, 2005, 8}, false},   // inside its box
      {{2003, 41, 2004, 40}, false}, // over it, but more than half its height away
      {{2020, 2, 2021, 1}, false},   // level with it, ten columns away
  };
  std::vector<_BNODE*> nodes;
  for (const SCase& c : cases) nodes.push_back(last = list.RequestCharacter(line, last, nullptr, c.box));
  int32_t count = 0;
  OCR_Noise_Filter(list, line, count);
  EXPECT_EQ(count, 208);
  std::vector<const _BNODE*> left;
  for (const _BNODE* c = line->child; c != nullptr; c = c->next) left.push_back(c);
  for (size_t i = 0; i < nodes.size(); ++i) {
    EXPECT_EQ(std::find(left.begin(), left.end(), nodes[i]) != left.end(), cases[i].kept) << i;
  }
  EXPECT_EQ(left.size(), 5u);
  list.Destructor();
}

class GreekLifecycle : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = szPath;
    // One folder per test and process: CTest runs the tests side by side.
    folder_ = testing::TempDir() + "alpharecGR_lifecycle_" +
              testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(folder_);
    FILE* f = std::fopen((folder_ + "dict_gr.dat").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::vector<uint8_t> image = BuildDictionaryImage({"ab", "abc"}, nullptr);
    ASSERT_EQ(std::fwrite(image.data(), 1, image.size(), f), image.size());
    std::fclose(f);
    szPath = folder_;
  }
  void TearDown() override {
    while (KernelCount() > 0) EngineCtlClose();
    szPath = saved_;
    std::filesystem::remove_all(folder_);
  }
  std::string saved_, folder_;
};

TEST_F(GreekLifecycle, StartsAndStopsCountAndTheLastStopUnmaps) {
  EXPECT_EQ(EngineCtlIni(), 1);
  EXPECT_EQ(EngineCtlIni(), 1);
  uint32_t length = 0;
  EXPECT_NE(MappedDictionary(&length), nullptr);
  EXPECT_EQ(length, 128u + 2 + 3);
  EXPECT_EQ(SameShapeCharCount()[_EnglishCode2Index_grr['l']], 6);
  EXPECT_EQ(CharSetAttr()[101], 3);
  EXPECT_EQ(EngineCtlClose(), 1);
  EXPECT_NE(MappedDictionary(nullptr), nullptr);
  EXPECT_EQ(EngineCtlClose(), 1);
  EXPECT_EQ(MappedDictionary(nullptr), nullptr);
  // An unpaired stop keeps the count at 0: the next start maps again.
  EXPECT_EQ(EngineCtlClose(), 1);
  EXPECT_EQ(KernelCount(), 0);
  EXPECT_EQ(EngineCtlIni(), 1);
  EXPECT_EQ(KernelCount(), 1);
  EXPECT_NE(MappedDictionary(nullptr), nullptr);
}

TEST_F(GreekLifecycle, UnknownFolderMeansNoDictionaryButTheStartSucceeds) {
  szPath.clear();
  EXPECT_EQ(EngineCtlIni(), 1);
  EXPECT_EQ(MappedDictionary(nullptr), nullptr);
}

}  // namespace

#include "scanner/recognition/recog_man.h"

#include "scanner/testing/pen_bitmap.h"
#include "engine/foundation/files/testing/scratch_folder_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace Lumenta {
namespace {

// An in-process entry library: answers with g_codes, records the request.
struct SFakeEntry {
  std::vector<uint16_t> codes;
  int32_t status = 0;
  uint32_t type = 1;
  LMLX_INPUTINFO request{};
  uint32_t imageSize = 0;
  int32_t hand = -1, pen = -1;
  int calls = 0, frees = 0;
} g_fake;

int32_t FakeRecognize(LMLX_INPUTINFO* request, LMLX_RETURNTYPE* result) {
  ++g_fake.calls;
  g_fake.request = *request;
  std::memcpy(&g_fake.imageSize, static_cast<const uint8_t*>(request->pDib) + 20, 4);
  if (g_fake.status < 0) return g_fake.status;
  *result = LMLX_RETURNTYPE{};
  result->dwType = g_fake.type;
  result->pList = new COCRCharList();
  int32_t i = 0;
  for (uint16_t code : g_fake.codes) {
    auto* c = new COCRChar();
    c->wCode = code;
    c->rcBox = tagRECT{i, 1, i + 5, 9};
    result->pList->AddTail(c);
    ++i;
  }
  return 0;
}
int32_t FakeFree(LMLX_RETURNTYPE* result) {
  ++g_fake.frees;
  for (auto* n = result->pList->GetHead(); n; n = n->pNext) delete n->data;
  delete result->pList;
  *result = LMLX_RETURNTYPE{};
  return 0;
}
int32_t FakeHand(int32_t pen, int32_t hand) {
  g_fake.pen = pen;
  g_fake.hand = hand;
  return 0;
}

class RecogManTest : public ScratchFolderTest {
protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    g_fake = SFakeEntry{};
    man.SetEntries(SOcrEntries{FakeRecognize, FakeFree, FakeHand});
    options.folder = P("cfg");
  }
  SConfigOptions options;
  std::vector<std::string> logged;
  CRecogMan man{[this](const std::string& s) { logged.push_back(s); }};
};

TEST_F(RecogManTest, RequestCodesFollowTheLanguageAndDirection) {
  struct SCase {
    uint16_t lang, direction;
    uint32_t language, output, code;
  } cases[] = {{100, 0, 103, 103, 1031},   {101, 101, 105, 101, 1033}, {120, 100, 107, 107, 1032},
               {130, 0, 109, 109, 1031},   {140, 0, 111, 111, 1031},   {150, 0, 112, 112, 1031},
               {160, 0, 114, 114, 1031},   {170, 0, 115, 115, 1031},   {110, 0, 110, 110, 1031},
               {999, 7, 110, 110, 1032}};
  for (const SCase& c : cases) {
    const SRequestCodes codes = RequestCodes(c.lang, c.direction);
    EXPECT_EQ(codes.language, c.language) << c.lang;
    EXPECT_EQ(codes.output, c.output) << c.lang;
    EXPECT_EQ(codes.direction, c.code) << c.direction;
  }
  const std::pair<uint32_t, int32_t> rotations[] = {{1, 0}, {2, 90}, {3, 180}, {4, 270}, {0, 0}, {5, 0}};
  for (auto [type, rotation] : rotations) EXPECT_EQ(RotationOfResultType(type), rotation) << type;
}

TEST_F(RecogManTest, CodesBecomeTextWithARectanglePerPosition) {
  struct SCase {
    const char* what;
    std::vector<uint16_t> codes;
    std::u16string text;
    std::vector<int32_t> lefts;  // -1: kNoRect
  } cases[] = {
      {"one ideograph with a zero low byte", {0x4E00}, u"\u4E00", {0}},
      {"a line break takes two positions", {'a', 10, 'b'}, u"a\r\nb", {0, -1, -1, 2}},
      {"code page 1252", {0x80, 0x9F, 0xE9, 0x81}, u"\u20AC\u0178\u00E9\u0081", {0, 1, 2, 3}},
      {"code 0 is skipped", {'a', 0, 'b'}, u"ab", {0, 2}},
      {"a surrogate pair stays", {0xD83D, 0xDE00}, u"\U0001F600", {0, 1}},
      {"lone halves", {0xDC00, 'x', 0xD800}, u"\uFFFDx\uFFFD", {0, 1, 2}},
      {"a high half before a non-low", {0xD800, 'x'}, u"\uFFFDx", {0, 1}},
  };
  SRecogResult out;
  for (const SCase& c : cases) {
    CRecognizedText text;
    int32_t i = 0;
    for (uint16_t code : c.codes) {
      text.Append(code, SRecogRect{i, 0, i, 0});
      ++i;
    }
    text.Finish();
    EXPECT_EQ(text.text, c.text) << c.what;
    ASSERT_EQ(text.rects.size(), c.text.size()) << c.what;
    for (size_t k = 0; k < c.lefts.size(); ++k)
      EXPECT_EQ(text.rects[k], c.lefts[k] < 0 ? kNoRect : (SRecogRect{c.lefts[k], 0, c.lefts[k], 0}))
          << c.what << " at " << k;
  }
}

TEST_F(RecogManTest, RecognizesAQueuedLineThroughTheEntry) {
  CConfigData config(options);
  config.recogLang.store(101);
  config.directionDetect.store(kDirectionVertical);
  config.scanDirection.store(kLeftHand);
  g_fake.codes = {'H', 'i'};
  g_fake.type = 4;
  const std::vector<uint8_t> bitmap = testing::PenBitmap(13, 5);
  SRecogResult out;
  EXPECT_EQ(man.Recognize(bitmap.data(), static_cast<int32_t>(bitmap.size()), config, out), 0);
  EXPECT_EQ(out.text, u"Hi");
  EXPECT_EQ(out.rects, (std::vector<SRecogRect>{{0, 1, 5, 9}, {1, 1, 6, 9}}));
  EXPECT_EQ(out.rotation, 270);
  EXPECT_EQ(g_fake.request.dwFlags, 255u);
  EXPECT_EQ(g_fake.request.dwMode, 1005u);
  EXPECT_EQ(g_fake.request.dwLanguage, 105u);
  EXPECT_EQ(g_fake.request.dwOutLanguage, 101u);
  EXPECT_EQ(g_fake.request.dwDirection, 1033u);
  EXPECT_EQ(g_fake.request.dwRotation, 1030u);
  EXPECT_EQ(g_fake.pen, 2);
  EXPECT_EQ(g_fake.hand, 0);
  // The image size of padded 8-bit rows replaces the file's 0.
  EXPECT_EQ(g_fake.imageSize, 16u * 5u);
  EXPECT_EQ(g_fake.frees, 1);
}

TEST_F(RecogManTest, FailuresAndImageModeGiveNoText) {
  CConfigData config(options);
  const std::vector<uint8_t> bitmap = testing::PenBitmap(8, 4);
  const auto size = static_cast<int32_t>(bitmap.size());
  SRecogResult out;
  g_fake.status = -101;
  EXPECT_EQ(man.Recognize(bitmap.data(), size, config, out), -101);
  EXPECT_TRUE(out.text.empty());
  EXPECT_EQ(g_fake.frees, 0);

  // A refused bitmap never reaches the entry.
  std::vector<uint8_t> bad = bitmap;
  bad[28] = 24;
  g_fake = SFakeEntry{};
  EXPECT_EQ(man.Recognize(bad.data(), size, config, out), kRecognitionOff);
  EXPECT_EQ(g_fake.calls, 0);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("skipped"), std::string::npos);

  config.scanMode.store(kScanModeImage);
  EXPECT_EQ(man.Recognize(bitmap.data(), size, config, out), 0);
  EXPECT_EQ(g_fake.calls, 0);
}

TEST_F(RecogManTest, WorkBufferGrowsByWholeMultiples) {
  CConfigData config(options);
  // 600 × 498 rows of 600 bytes and the headers: 299878 bytes.
  const std::vector<uint8_t> bitmap = testing::PenBitmap(600, 498);
  ASSERT_GT(bitmap.size(), kInitialWorkBuffer);
  SRecogResult out;
  EXPECT_EQ(man.WorkBufferSize(), 262144u);
  EXPECT_EQ(man.Recognize(bitmap.data(), static_cast<int32_t>(bitmap.size()), config, out), 0);
  EXPECT_EQ(man.WorkBufferSize(), 524288u);
}

using RecogManLoadTest = ScratchFolderTest;

TEST_F(RecogManLoadTest, AMissingLibraryTurnsRecognitionOffOnce) {
  std::vector<std::string> logged;
  CRecogMan man([&](const std::string& s) { logged.push_back(s); });
  EXPECT_FALSE(man.LoadOCRLib(P("lib")));
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_NE(logged[0].find(P("lib/libocrkit.so")), std::string::npos);
  SConfigOptions options;
  options.folder = P("cfg");
  CConfigData config(options);
  const std::vector<uint8_t> bitmap = testing::PenBitmap(8, 4);
  SRecogResult out;
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(man.Recognize(bitmap.data(), static_cast<int32_t>(bitmap.size()), config, out), kRecognitionOff);
  EXPECT_EQ(logged.size(), 2u);
}

TEST_F(RecogManLoadTest, LoadsTheScriptedLibrary) {
  setenv("TVO_TEST_OCRKIT", "type=2;Abc", 1);
  CRecogMan man;
  ASSERT_TRUE(man.LoadOCRLib(SCRIPTED_OCRKIT_DIR));
  SConfigOptions options;
  options.folder = P("cfg");
  CConfigData config(options);
  const std::vector<uint8_t> bitmap = testing::PenBitmap(8, 4);
  SRecogResult out;
  EXPECT_EQ(man.Recognize(bitmap.data(), static_cast<int32_t>(bitmap.size()), config, out), 0);
  EXPECT_EQ(out.text, u"Abc");
  EXPECT_EQ(out.rotation, 90);
  EXPECT_EQ(out.rects.size(), 3u);
  unsetenv("TVO_TEST_OCRKIT");
}

}  // namespace
}  // namespace Lumenta

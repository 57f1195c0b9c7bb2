/*
 * Drives the output class with hand-made lines and button presses against an in-memory clipboard
 * and recorded keys, then checks what was pasted, which keys followed and where the highlight
 * went. The fixture wires real cutters and a real configuration to these doubles, and tests switch
 * modes by storing configuration values between deliveries. Expected highlights follow from the
 * regular boxes that the line helper lays out. The last test checks the rectangle union alone,
 * without the fixture.
 */
#include "scanner/output/result_output.h"

#include "engine/foundation/files/testing/scratch_folder_fixture.h"
#include "scanner/testing/pen_bitmap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Lumenta {
namespace {

using platform::clipboard::kImagePng;
using platform::clipboard::kImageTiff;
using platform::clipboard::kUtf8String;

// Gives each UTF-16 unit its own box, unit i reaching from 10 * i to 10 * i + 9, so a rectangle
// shows which units it covers: units 4 to 6 give 40 to 69.
SRecogResult Line(const std::u16string& text) {
  SRecogResult line;
  line.text = text;
  for (size_t i = 0; i < text.size(); ++i)
    line.rects.push_back(SRecogRect{static_cast<int32_t>(10 * i), 0, static_cast<int32_t>(10 * i + 9), 15});
  return line;
}

SRecogResult Button() {
  SRecogResult b;
  b.kind = SRecogResult::EKind::button;
  return b;
}

class ResultOutputTest : public ScratchFolderTest {
protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    SConfigOptions o;
    o.folder = P("cfg");
    config = std::make_unique<CConfigData>(o);
    // These words let the cutter split the Japanese test line into three phrases.
    japanese.AddWords(2, "日本\n言葉\n");
    japanese.AddWords(1, "の\n");
    SOutputOptions options;
    options.config = config.get();
    options.clipboard = &clipboard;
    options.keys = &keys;
    // The two Chinese cutters stay null, so only Japanese and the languages that fall to the
    // european cutter can be cut here.
    options.cutters = SCutters{nullptr, nullptr, &japanese, &european};
    options.highlight = [this](const SRecogRect& r) { highlights.push_back(r); };
    options.log = [this](const std::string& s) { logged.push_back(s); };
    output = std::make_unique<CResultOutput>(std::move(options));
  }
  // Skips contents without a text form, such as a pasted image, so indexes here can differ from
  // those in Contents().
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& c : clipboard.Contents())
      if (c.count(kUtf8String)) texts.push_back(c.at(kUtf8String));
    return texts;
  }
  std::unique_ptr<CConfigData> config;
  platform::clipboard::CMemoryClipboard clipboard;
  platform::keys::CRecordingKeys keys;
  CErupLangPhraseCutter european;
  CJapanPhraseCutter japanese;
  std::vector<SRecogRect> highlights;
  std::vector<std::string> logged;
  // Declared last and so destroyed first, because it holds pointers to the configuration,
  // clipboard, keys and cutters above.
  std::unique_ptr<CResultOutput> output;
};

TEST_F(ResultOutputTest, TextModePastesTheLineWithTheSpaceRule) {
  struct SCase {
    uint16_t language, addSpace;
    std::u16string text;
    std::vector<std::string> pasted;
  } cases[] = {
      {110, 0, u"Hello", {"Hello"}},
      {110, 1, u"Hello", {"Hello "}},
      {100, 1, u"你好", {"你好"}},
      {130, 1, u"한국", {"한국"}},
      {110, 1, u"", {}},  // empty text pastes nothing, space or not
      {100, 0, u"\u4E00", {"\u4E00"}},
  };
  for (const SCase& c : cases) {
    config->recogLang.store(c.language);
    config->addSpace.store(c.addSpace);
    // The cases share one clipboard and one key record, so each compares only what was added after
    // these counts.
    const size_t before = Texts().size(), keysBefore = keys.Keys().size();
    output->Deliver(Line(c.text));
    const std::vector<std::string> texts = Texts();
    EXPECT_EQ(std::vector<std::string>(texts.begin() + static_cast<long>(before), texts.end()), c.pasted)
        << c.language;
    // One chord per paste and no Enter in whole-text mode; the empty line adds neither.
    EXPECT_EQ(keys.Keys().size() - keysBefore, c.pasted.size()) << c.language;
  }
  // Text goes out in both text forms.
  EXPECT_EQ(clipboard.Contents().back().at(platform::clipboard::kTextPlainUtf8), "\u4E00");
}

TEST_F(ResultOutputTest, AFailedRecognitionOrClipboardSendsNoKey) {
  output->Deliver(Line(u"first"));
  SRecogResult failed = Line(u"");
  failed.status = -101;
  output->Deliver(failed);
  // Makes the next clipboard change fail, so the line after it must leave both the contents and
  // the keys as they were.
  clipboard.FailNext(1);
  output->Deliver(Line(u"secret"));
  EXPECT_EQ(Texts(), (std::vector<std::string>{"first"}));
  EXPECT_EQ(keys.Keys(), (std::vector<std::string>{"ctrl+v"}));
  EXPECT_NE(std::find_if(logged.begin(), logged.end(),
                         [](const std::string& s) { return s.find("no paste key") != std::string::npos; }),
            logged.end());
}

TEST_F(ResultOutputTest, OnlineModePastesWordsWithEnterAndHighlightsTheirOwnPlace) {
  config->onlineTranslation.store(100);
  config->recogLang.store(110);
  // "the" twice: the third press must highlight the second one.
  output->Deliver(Line(u"the cat\r\nthe end"));
  // Four presses after the first word give five pastes; the last press wraps from "end" back to
  // the first "the".
  for (int i = 0; i < 4; ++i) output->Deliver(Button());
  EXPECT_EQ(Texts(), (std::vector<std::string>{"the", "cat", "the", "end", "the"}));
  std::vector<std::string> expectedKeys;
  for (int i = 0; i < 5; ++i) expectedKeys.insert(expectedKeys.end(), {"ctrl+v", "KP_Enter"});
  EXPECT_EQ(keys.Keys(), expectedKeys);
  ASSERT_EQ(highlights.size(), 5u);
  EXPECT_EQ(highlights[0], (SRecogRect{0, 0, 29, 15}));
  EXPECT_EQ(highlights[1], (SRecogRect{40, 0, 69, 15}));
  // "the cat" and the line break take 9 units, so the second "the" covers units 9 to 11, giving 90
  // to 119. A search by text alone would find the first one at 0.
  EXPECT_EQ(highlights[2], (SRecogRect{90, 0, 119, 15}));
  EXPECT_EQ(highlights[3], (SRecogRect{130, 0, 159, 15}));
  // A line without words clears the highlight and pastes nothing.
  output->Deliver(Line(u"a ."));
  EXPECT_EQ(highlights.back(), (SRecogRect{100000, 100000, 0, 0}));
  EXPECT_EQ(Texts().size(), 5u);
}

TEST_F(ResultOutputTest, JapaneseButtonPressesStepAndWrap) {
  config->onlineTranslation.store(100);
  config->recogLang.store(120);
  output->Deliver(Line(u"日本の言葉"));
  // The line itself pastes the first phrase, two presses paste the others, and the third wraps
  // around.
  for (int i = 0; i < 3; ++i) output->Deliver(Button());
  EXPECT_EQ(Texts(), (std::vector<std::string>{"日本", "の", "言葉", "日本"}));
}

TEST_F(ResultOutputTest, NoEnterGoesToATerminal) {
  keys.SetFrontWindow(platform::keys::SFrontWindow{7, "XTerm", 0, "xterm"});
  output->Deliver(Button());
  config->onlineTranslation.store(100);
  config->recogLang.store(110);
  // Pastes "rm", and the press after it pastes "everything": two chords, with no Enter between or
  // after them.
  output->Deliver(Line(u"rm everything"));
  output->Deliver(Button());
  EXPECT_EQ(keys.Keys(), (std::vector<std::string>{"ctrl+v", "ctrl+v"}));
  keys.SetFrontWindow(platform::keys::SFrontWindow{8, "Firefox", 0, "firefox"});
  // The cutter wraps to "rm", and with a browser in front the paste is followed by Enter again.
  output->Deliver(Button());
  EXPECT_EQ(keys.Keys().back(), "KP_Enter");
  config->onlineTranslation.store(0);
  output->Deliver(Button());
  EXPECT_EQ(keys.Keys().back(), "KP_Enter");
}

TEST_F(ResultOutputTest, ImageModePastesTheUprightLineAsPngAndTiff) {
  config->scanMode.store(kScanModeImage);
  // Online translation is on as well, to show that image mode takes precedence and no word is cut
  // or highlighted.
  config->onlineTranslation.store(100);
  SRecogResult line = Line(u"ignored");
  const std::vector<uint8_t> bitmap = testing::PenBitmap(5, 3);
  line.image = bitmap;
  line.angle = 270;
  output->Deliver(line);
  const auto contents = clipboard.Contents();
  ASSERT_EQ(contents.size(), 1u);
  const std::string& png = contents[0].at(kImagePng);
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // The turned image is 3 wide and 5 high (PNG's header holds both).
  EXPECT_EQ(static_cast<uint8_t>(png[19]), 3);
  EXPECT_EQ(static_cast<uint8_t>(png[23]), 5);
  // "II" marks a little-endian TIFF.
  EXPECT_EQ(contents[0].at(kImageTiff).substr(0, 2), "II");
  EXPECT_EQ(keys.Keys(), (std::vector<std::string>{"ctrl+v"}));
  EXPECT_TRUE(highlights.empty());
}

TEST(ResultOutputRectTest, PhraseRectSkipsPositionsWithoutBoxes) {
  const std::vector<SRecogRect> rects = {{5, 2, 9, 8}, {100000, 100000, 0, 0}, {100000, 100000, 0, 0}, {20, 1, 30, 7}};
  // The union takes left 5 and bottom 8 from the first box, top 1 and right 30 from the last.
  EXPECT_EQ(PhraseRect(rects, 0, 4), (SRecogRect{5, 1, 30, 8}));
  EXPECT_EQ(PhraseRect(rects, 1, 2), (SRecogRect{100000, 100000, 0, 0}));
  // The range would reach position 12, but the list ends after position 3, so only that box
  // counts.
  EXPECT_EQ(PhraseRect(rects, 3, 9), (SRecogRect{20, 1, 30, 7}));
}

}  // namespace
}  // namespace Lumenta

#include "agents/tap/activations.h"

#include "app/ipc/activation_codes.h"
#include "platform/files/atomic_file.h"

#include <gtest/gtest.h>

namespace talvero::agents {
namespace {

using platform::CPlistValue;

struct SField {
  const char* key;
  CPlistValue value;
};

CPlistValue Entry(const char* name, std::initializer_list<SField> fields) {
  CPlistValue entry = CPlistValue::Dict();
  entry.Set("name", CPlistValue::String(name));
  for (const SField& f : fields) {
    entry.Set(f.key, f.value);
  }
  return entry;
}

CPlistValue Root(std::initializer_list<CPlistValue> entries) {
  CPlistValue array = CPlistValue::Array();
  for (const CPlistValue& e : entries) {
    array.Items().push_back(e);
  }
  CPlistValue root = CPlistValue::Dict();
  root.Set("Activations", array);
  return root;
}

CPlistValue I(int64_t v) {
  return CPlistValue::Integer(v);
}
CPlistValue B(bool v) {
  return CPlistValue::Boolean(v);
}

struct SLogLines {
  std::vector<std::string> lines;
  FLog Log() {
    return [this](const std::string& line) { lines.push_back(line); };
  }
};

TEST(ReadActivationsTest, DefaultsAreControlRightClickAndControlSuperB) {
  const SActivationSettings s = DefaultActivationSettings();
  EXPECT_TRUE(s.mouse.on);
  EXPECT_EQ(ipc::kXButtonOfCode[s.mouse.button], 3u);
  EXPECT_EQ(s.mouse.flags, ipc::kFlagControl);
  EXPECT_TRUE(s.keyboard.on);
  EXPECT_EQ(s.keyboard.flags, ipc::kFlagControl | ipc::kFlagSuper);
  EXPECT_EQ(s.keyboard.key, 0);  // the "b" key of the display's layout
  EXPECT_TRUE(s.contextualOn);
}

TEST(ReadActivationsTest, TakesTheNamedEntriesAndKeepsWhatIsMissing) {
  SLogLines log;
  SActivationSettings s = DefaultActivationSettings();
  // An array that names only the mouse (and something unknown) changes only
  // the mouse; the fields it leaves out keep their values.
  ReadActivations(Root({Entry("services", {{"on", B(false)}}), CPlistValue::String("stray"),
                        Entry("mouse", {{"button", I(0)}, {"flags", I(12)}})}),
                  s, log.Log());
  SActivationSettings expected = DefaultActivationSettings();
  expected.mouse.button = 0;
  expected.mouse.flags = 12;
  EXPECT_EQ(s, expected);
  EXPECT_TRUE(log.lines.empty());

  ReadActivations(Root({Entry("keyboard", {{"on", B(false)}, {"key", I(40)}, {"char", I('d')}, {"flags", I(6)}}),
                        Entry("contextual", {{"on", B(false)}})}),
                  s, log.Log());
  expected.keyboard = {false, 0, 6, 40, 'd'};
  expected.contextualOn = false;
  EXPECT_EQ(s, expected);

  // Without the array, or with no dictionary at all, nothing changes.
  ReadActivations(CPlistValue::Dict(), s, log.Log());
  ReadActivations(CPlistValue::String("x"), s, log.Log());
  EXPECT_EQ(s, expected);
  EXPECT_TRUE(log.lines.empty());
}

TEST(ReadActivationsTest, BadEntriesAreIgnoredWholeAndLogged) {
  struct SCase {
    const char* what;
    CPlistValue entry;
  } cases[] = {
      {"flags of the wrong type", Entry("mouse", {{"button", I(0)}, {"flags", CPlistValue::String("4")}})},
      {"on of the wrong type", Entry("mouse", {{"button", I(0)}, {"on", I(1)}})},
      {"unknown button", Entry("mouse", {{"flags", I(2)}, {"button", I(5)}})},
      {"negative button", Entry("mouse", {{"flags", I(2)}, {"button", I(-1)}})},
      {"unknown flag bit", Entry("mouse", {{"button", I(0)}, {"flags", I(4 | 1)}})},
      {"flag above Fn", Entry("keyboard", {{"key", I(40)}, {"flags", I(256)}})},
      {"keycode below 8", Entry("keyboard", {{"flags", I(2)}, {"key", I(7)}})},
      {"keycode above 255", Entry("keyboard", {{"flags", I(2)}, {"key", I(256)}})},
      {"char of the wrong type", Entry("keyboard", {{"flags", I(2)}, {"char", CPlistValue::Real(1.5)}})},
      {"contextual on of the wrong type", Entry("contextual", {{"on", CPlistValue::String("no")}})},
  };
  for (const SCase& c : cases) {
    SLogLines log;
    SActivationSettings s = DefaultActivationSettings();
    ReadActivations(Root({c.entry}), s, log.Log());
    EXPECT_EQ(s, DefaultActivationSettings()) << c.what;
    ASSERT_EQ(log.lines.size(), 1u) << c.what;
    EXPECT_NE(log.lines[0].find("ignored"), std::string::npos) << log.lines[0];
  }
  SLogLines log;
  SActivationSettings s = DefaultActivationSettings();
  CPlistValue notArray = CPlistValue::Dict();
  notArray.Set("Activations", CPlistValue::Dict());
  ReadActivations(notArray, s, log.Log());
  EXPECT_EQ(s, DefaultActivationSettings());
  EXPECT_EQ(log.lines.size(), 1u);
}

TEST(ReadActivationsTest, FileMissingUnreadableOrWritten) {
  const std::string path = ::testing::TempDir() + "/activations.plist";
  SLogLines log;
  SActivationSettings s = DefaultActivationSettings();
  EXPECT_TRUE(ReadActivationsFile(path + ".none", s, log.Log()));
  EXPECT_EQ(s, DefaultActivationSettings());
  EXPECT_TRUE(log.lines.empty());

  const std::string broken = "<plist><dict><key>Activations</key>";
  ASSERT_TRUE(ReplaceFileAtomically(path, broken.data(), broken.size()));
  EXPECT_FALSE(ReadActivationsFile(path, s, log.Log()));
  EXPECT_EQ(s, DefaultActivationSettings());
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find(path), std::string::npos);

  std::string error;
  ASSERT_TRUE(platform::WritePlistFile(path, Root({Entry("mouse", {{"on", B(false)}})}), error)) << error;
  EXPECT_TRUE(ReadActivationsFile(path, s, log.Log()));
  EXPECT_FALSE(s.mouse.on);
}

// The example of activations_format.md.
TEST(ReadActivationsTest, ReadsTheDocumentedExample) {
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
      "<key>Activations</key>"
      "<array>"
      "  <dict><key>name</key><string>mouse</string><key>on</key><true/>"
      "        <key>button</key><integer>1</integer><key>flags</key><integer>4</integer></dict>"
      "  <dict><key>name</key><string>keyboard</string><key>on</key><true/>"
      "        <key>key</key><integer>56</integer><key>char</key><integer>98</integer>"
      "        <key>flags</key><integer>20</integer></dict>"
      "  <dict><key>name</key><string>contextual</string><key>on</key><true/></dict>"
      "</array>"
      "</dict></plist>";
  CPlistValue root;
  std::string error;
  ASSERT_TRUE(platform::ParsePlist(xml, root, error)) << error;
  SLogLines log;
  SActivationSettings s;
  s.mouse.on = s.keyboard.on = s.contextualOn = false;
  ReadActivations(root, s, log.Log());
  EXPECT_EQ(s.mouse, (SActivation{true, 1, 4, 0, 0}));
  EXPECT_EQ(s.keyboard, (SActivation{true, 0, 20, 56, 'b'}));
  EXPECT_TRUE(s.contextualOn);
  EXPECT_TRUE(log.lines.empty());
}

TEST(ModifierMasksTest, FlagsBecomeTheDisplaysMasks) {
  SModifierMasks masks;  // the usual map: Alt on Mod1, Super on Mod4
  struct SCase {
    uint32_t flags;
    bool ok;
    unsigned mask;
  } cases[] = {
      {0, true, 0},
      {ipc::kFlagControl, true, 4},
      {ipc::kFlagControl | ipc::kFlagSuper, true, 4 | 64},
      {ipc::kFlagShift | ipc::kFlagAlt, true, 1 | 8},
      {ipc::kFlagFn, false, 0},
      {ipc::kFlagControl | ipc::kFlagFn, false, 0},
      {1, false, 0},
  };
  for (const SCase& c : cases) {
    unsigned mask = 99;
    std::string why;
    EXPECT_EQ(XMaskOfFlags(c.flags, masks, mask, why), c.ok) << c.flags;
    if (c.ok) {
      EXPECT_EQ(mask, c.mask) << c.flags;
    } else {
      EXPECT_FALSE(why.empty());
    }
  }
  masks.super = 0;  // a display without a Super key
  unsigned mask = 0;
  std::string why;
  EXPECT_FALSE(XMaskOfFlags(ipc::kFlagSuper, masks, mask, why));
  EXPECT_NE(why.find("Super"), std::string::npos);
}

TEST(ModifierMasksTest, EveryLockCombinationIsGrabbedOnce) {
  SModifierMasks masks;  // Caps and Num Lock, no Scroll Lock
  EXPECT_EQ(LockVariants(masks), (std::vector<unsigned>{0, 2, 16, 18}));
  masks.scrollLock = 128;
  std::vector<unsigned> all = LockVariants(masks);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<unsigned>{0, 2, 16, 18, 128, 130, 144, 146}));
  masks.numLock = masks.capsLock;  // one key on both: no duplicate grab
  all = LockVariants(masks);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<unsigned>{0, 2, 128, 130}));

  // Locks and buttons held do not take part in a match; Shift does.
  SModifierMasks usual;
  EXPECT_EQ(MatchedModifiers(4 | 2 | 16 | 0x100, usual), 4u);
  EXPECT_EQ(MatchedModifiers(4 | 1, usual), 5u);
  EXPECT_EQ(FlagNames(ipc::kFlagControl | ipc::kFlagSuper), "Control+Super");
}

TEST(KeyRepeatFilterTest, OnlyTheFirstPressOfAHeldKeyCounts) {
  CKeyRepeatFilter filter;
  EXPECT_TRUE(filter.Press(56));
  EXPECT_FALSE(filter.Press(56));  // auto-repeat: no release in between
  EXPECT_FALSE(filter.Press(56));
  EXPECT_TRUE(filter.Press(40));   // another key is its own
  filter.Release(56);
  EXPECT_TRUE(filter.Press(56));
  filter.Reset();
  EXPECT_TRUE(filter.Press(40));
}

}  // namespace
}  // namespace talvero::agents

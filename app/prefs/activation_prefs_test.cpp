/*
 * Runs the activations model against an in-memory settings store and a real Services status file
 * in the test's temporary directory. SActivationPane restores a small bundled array, updates it
 * and then clears the announcements, so a test sees only what its own actions send. Captures go
 * through BeginCapture and ReceiveEvent, and are judged by the stored values, the announcements,
 * the beeps and the status file. The last tests check how that file governs the selection commands
 * and how shortcuts turn into text and back.
 */
#include "app/prefs/activation_prefs.h"

#include "app/core/testing/map_resources.h"
#include "app/ipc/activation_codes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace talvero::prefs {
namespace {

using platform::CPlistValue;
namespace ipc = talvero::ipc;

// Orders 2, 1, 3 for keyboard, mouse and services, and the contextual entry
// last, locked.
const char kPaneActivations[] =
    "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
    "<key>keyboard</key><dict><key>order</key><integer>2</integer><key>on</key><true/>"
    "<key>char</key><integer>98</integer><key>flags</key><integer>20</integer><key>lock</key><true/></dict>"
    "<key>mouse</key><dict><key>order</key><integer>1</integer><key>on</key><true/>"
    "<key>button</key><integer>1</integer><key>flags</key><integer>4</integer><key>access</key><string>x</string></dict>"
    "<key>services</key><dict><key>order</key><integer>3</integer><key>on</key><true/>"
    "<key>char</key><integer>0</integer><key>flags</key><integer>0</integer><key>disable</key><true/></dict>"
    "<key>contextual</key><dict><key>order</key><integer>4</integer><key>on</key><false/>"
    "<key>disable</key><true/></dict>"
    "</dict></plist>";

// The member order matters: the model is built last, from the address of defaults and from
// servicesPath, so both must be declared before it. The callbacks capture this, so a pane must
// stay where it was built and not be copied.
struct SActivationPane {
  platform::CMemoryDefaults defaults;
  std::vector<std::string> announced;
  int beeps = 0;
  std::string servicesPath;
  CActivationsModel model;

  explicit SActivationPane(const std::string& name)
      : servicesPath(::testing::TempDir() + "/" + name + "-services.plist"),
        model(SActivationsSetup{&defaults, servicesPath,
                                [this](const std::string& payload) { announced.push_back(payload); },
                                [this]() { ++beeps; }}) {
    // The temporary directory can outlive a run, and several cases reuse the same name, so a file
    // left by an earlier pane has to go first.
    std::remove(servicesPath.c_str());
    CMapResources resources;
    resources.texts["Activations.plist"] = kPaneActivations;
    EXPECT_TRUE(model.RestoreDefault(resources));
    model.UpdateDefault();
    // The restore and the update may announce too. Clearing here lets a test count from zero;
    // beeps is not reset.
    announced.clear();
  }
  // Looks a row up by name, so tests do not depend on the order of the fixture. An unknown name
  // records a failure and returns row 0, and the test goes on.
  size_t RowOf(const std::string& name) const {
    for (size_t row = 0; row < model.RowCount(); ++row) {
      if (model.Name(row) == name) return row;
    }
    ADD_FAILURE() << "no row " << name;
    return 0;
  }
  // A missing key gives -1, which keeps it apart from a stored 0 such as empty flags.
  int64_t Value(const std::string& name, const char* key) const {
    const CPlistValue* value = model.Row(RowOf(name))->Find(key);
    return value != nullptr ? value->IntegerValue() : -1;
  }
  // Reads the file again on each call, so it shows what was really written and not what the model
  // holds. Without an entry it returns an empty dictionary, on which Find can still be called.
  CPlistValue ServiceEntry() const {
    CPlistValue root;
    std::string error;
    EXPECT_TRUE(platform::ReadPlistFile(servicesPath, root, error)) << error;
    const CPlistValue* status = root.Find(kServicesStatusKey);
    const CPlistValue* entry = status != nullptr ? status->Find(ServiceIdentifier()) : nullptr;
    return entry != nullptr ? *entry : CPlistValue::Dict();
  }
  // One whole capture. False means either that the row refused to start or that the press was
  // refused; the beep count and the stored setting tell the rest.
  bool Capture(const std::string& name, SCapturedEvent event) {
    if (!model.BeginCapture(RowOf(name))) return false;
    return model.ReceiveEvent(event);
  }
};

SCapturedEvent KeyPress(uint32_t flags, int keycode, uint32_t character) {
  return SCapturedEvent{SCapturedEvent::EType::key, flags, keycode, character, 0};
}
SCapturedEvent ButtonPress(uint32_t flags, int button) {
  return SCapturedEvent{SCapturedEvent::EType::button, flags, 0, 0, button};
}

TEST(ActivationsDefault, RestoresInOrderAndUpdatesOldKeys) {
  SActivationPane pane("restore");
  ASSERT_EQ(pane.model.RowCount(), 4u);
  EXPECT_EQ(pane.model.Name(0), "mouse");
  EXPECT_EQ(pane.model.Name(1), "keyboard");
  EXPECT_EQ(pane.model.Name(2), "services");
  EXPECT_EQ(pane.model.Name(3), "contextual");
  // updateDefault: "disable" only on the contextual entry; "access" and
  // "lock" gone.
  EXPECT_EQ(pane.model.Row(2)->Find(kActivationDisable), nullptr);
  // The fixture sets "disable" on both services and contextual; only the contextual one outlives
  // the update. That leftover is why row 3 then refuses a capture with a beep.
  EXPECT_NE(pane.model.Row(3)->Find(kActivationDisable), nullptr);
  EXPECT_EQ(pane.model.Row(0)->Find(kActivationAccess), nullptr);
  EXPECT_FALSE(pane.model.IsOnLocked(1));
  EXPECT_FALSE(pane.model.BeginCapture(3));
  EXPECT_EQ(pane.beeps, 1);
  // The restore announced the array and wrote the Services status.
  const CPlistValue entry = pane.ServiceEntry();
  // An assertion that stops the test, since the next lines follow the pointers found in this
  // entry.
  ASSERT_NE(entry.Find(kServicesMenuEnabled), nullptr);
  EXPECT_TRUE(entry.Find(kServicesMenuEnabled)->BooleanValue());
  EXPECT_FALSE(entry.Find(kContextMenuEnabled)->BooleanValue());
  // The restored services entry has character 0, for which there is no key equivalent, so the key
  // is left out and not written as empty text.
  EXPECT_EQ(entry.Find(kKeyEquivalent), nullptr);

  platform::CMemoryDefaults empty;
  CActivationsModel broken(SActivationsSetup{&empty, pane.servicesPath, nullptr, nullptr});
  CMapResources none;
  EXPECT_FALSE(broken.RestoreDefault(none));
  // A failed restore must leave the setting unwritten, not store an empty array over it.
  EXPECT_EQ(empty.Get(ipc::kActivationsKey), nullptr);
}

TEST(ActivationsCapture, StoresAcceptableShortcutsAndRefusesOthers) {
  {
    SCOPED_TRACE("Alt+Super+T for the keyboard");
    SActivationPane pane("keyboard");
    EXPECT_TRUE(pane.Capture("keyboard", KeyPress(ipc::kFlagAlt | ipc::kFlagSuper, 28, 't')));
    EXPECT_EQ(pane.Value("keyboard", ipc::kActivationChar), 116);
    EXPECT_EQ(pane.Value("keyboard", ipc::kActivationKey), 28);
    // Alt is 8 and Super is 16, so the two together are stored as 24.
    EXPECT_EQ(pane.Value("keyboard", ipc::kActivationFlags), 24);
    // Three values are stored, the character, the key and the flags, and each one announces the
    // array. The third announcement therefore carries the finished shortcut.
    ASSERT_EQ(pane.announced.size(), 3u);
    EXPECT_NE(pane.announced[2].find("<key>Activations</key>"), std::string::npos);
    EXPECT_NE(pane.announced[2].find("<integer>24</integer>"), std::string::npos);
    EXPECT_EQ(DisplayStringForShortcut(*pane.model.Row(pane.RowOf("keyboard"))), "\u2325\u2318T");
    EXPECT_FALSE(pane.model.CaptureRow().has_value());
  }
  struct SRefusal {
    const char* name;
    const char* entry;
    SCapturedEvent event;
  };
  // Each case starts a capture that is allowed and then sends a press that is not. The Services
  // key is 0xF704 + 4 = 0xF708, far above 127.
  const SRefusal refusals[] = {
      {"a plain T", "keyboard", KeyPress(0, 28, 't')},
      {"Shift alone for the Services entry", "services", KeyPress(ipc::kFlagShift, 65, ' ')},
      {"a Services key outside 32..127", "services", KeyPress(ipc::kFlagControl, 67, kCharF1 + 4)},
      {"a right click without modifiers", "mouse", ButtonPress(0, 1)},
      {"a key for the mouse", "mouse", KeyPress(ipc::kFlagControl, 28, 't')},
      {"a click for the keyboard", "keyboard", ButtonPress(ipc::kFlagControl, 0)},
  };
  for (const SRefusal& item : refusals) {
    SCOPED_TRACE(item.name);
    SActivationPane pane(std::string("refused-") + item.entry);
    // A copy of the whole array, so that the comparison after the refusal also notices a change in
    // another entry.
    const CPlistValue before = *pane.defaults.Get(ipc::kActivationsKey);
    EXPECT_FALSE(pane.Capture(item.entry, item.event));
    EXPECT_EQ(pane.beeps, 1);
    EXPECT_EQ(*pane.defaults.Get(ipc::kActivationsKey), before);
    EXPECT_TRUE(pane.announced.empty());
  }
  {
    SCOPED_TRACE("a middle click for the mouse");
    SActivationPane pane("middle");
    // A middle click needs no modifier, unlike the right click refused above.
    EXPECT_TRUE(pane.Capture("mouse", ButtonPress(0, 2)));
    EXPECT_EQ(pane.Value("mouse", ipc::kActivationButton), 2);
    EXPECT_EQ(pane.Value("mouse", ipc::kActivationFlags), 0);
    // Button codes count from 0 and the text counts from 1, so code 2 reads "Button 3". The space
    // stands even without a modifier before it.
    EXPECT_EQ(DisplayStringForShortcut(*pane.model.Row(pane.RowOf("mouse"))), " Button 3");
    // A mouse shortcut has only two values to store, the button and the flags, hence two
    // announcements.
    EXPECT_EQ(pane.announced.size(), 2u);
  }
  {
    SCOPED_TRACE("no capture running: nothing happens");
    SActivationPane pane("idle");
    EXPECT_FALSE(pane.model.ReceiveEvent(ButtonPress(ipc::kFlagControl, 0)));
    EXPECT_EQ(pane.beeps, 0);
  }
}

TEST(ActivationsCapture, ServicesShortcutsReachTheStatusFile) {
  struct SServicesCase {
    const char* name;
    uint32_t flags;
    int64_t storedFlags;
    const char* equivalent;
  };
  // Control is 4 and Alt is 8, giving 12. Shift adds 2 to Control for 6, but the Shift bit is
  // dropped before storing, which leaves 4.
  const SServicesCase cases[] = {
      {"Control+Alt+Space", ipc::kFlagControl | ipc::kFlagAlt, 12, "~^Space"},
      {"Shift+Control+Space keeps Control only", ipc::kFlagShift | ipc::kFlagControl, 4, "^Space"},
  };
  for (const SServicesCase& item : cases) {
    SCOPED_TRACE(item.name);
    SActivationPane pane("services");
    EXPECT_TRUE(pane.Capture("services", KeyPress(item.flags, 65, ' ')));
    EXPECT_EQ(pane.Value("services", ipc::kActivationChar), 32);
    EXPECT_EQ(pane.Value("services", ipc::kActivationFlags), item.storedFlags);
    EXPECT_TRUE(pane.announced.empty());  // the Services entry is not the agents'
    const CPlistValue entry = pane.ServiceEntry();
    ASSERT_NE(entry.Find(kKeyEquivalent), nullptr);
    EXPECT_EQ(entry.Find(kKeyEquivalent)->Text(), item.equivalent);
    // The file is read back over a setting that says otherwise.
    CPlistValue activations = *pane.defaults.Get(ipc::kActivationsKey);
    // A row number is also the index in the stored array, because the setting is kept in row
    // order.
    CPlistValue& services = activations.Items()[pane.RowOf("services")];
    services.Set(ipc::kActivationFlags, CPlistValue::Integer(0));
    services.Set(ipc::kActivationChar, CPlistValue::Integer(0));
    // Written straight to the store and not through the model, so the status file keeps the
    // captured shortcut and the two disagree.
    pane.defaults.Set(ipc::kActivationsKey, activations);
    pane.model.ReadServicesPreferences();
    EXPECT_EQ(pane.Value("services", ipc::kActivationFlags), item.storedFlags);
    EXPECT_EQ(pane.Value("services", ipc::kActivationChar), 32);
  }
}

TEST(ActivationsStatus, DamagedOrMissingFilesReadAsEmpty) {
  // An empty file, a property list whose root is an array, and text that is no property list.
  for (const char* content : {"", "<plist><array/></plist>", "garbage"}) {
    SCOPED_TRACE(content);
    SActivationPane pane("damaged");
    std::ofstream(pane.servicesPath) << content;
    pane.model.ReadServicesPreferences();
    // The fixture has services on, so 0 shows that the read really switched it off.
    EXPECT_EQ(pane.Value("services", ipc::kActivationOn), 0);
    EXPECT_EQ(pane.Value("contextual", ipc::kActivationOn), 0);
    // Writing must replace the damaged content with a readable file, which ServiceEntry checks by
    // parsing it.
    pane.model.WriteServicesPreferences();
    EXPECT_NE(pane.ServiceEntry().Find(kServicesMenuEnabled), nullptr);
  }
}

TEST(ActivationsStatus, GovernsTheSelectionCommands) {
  using ipc::ESelectionCommand;
  SActivationPane pane("commands");
  std::string why;
  // The pane's own setup has already written the file, so it must be removed to reach the state
  // before a first start.
  std::remove(pane.servicesPath.c_str());
  // Never written: the first start writes the defaults on.
  EXPECT_TRUE(ipc::SelectionCommandAllowed(pane.servicesPath, ESelectionCommand::services, why));
  EXPECT_TRUE(ipc::SelectionCommandAllowed(pane.servicesPath, ESelectionCommand::contextual, why));
  for (const bool servicesOn : {true, false}) {
    SCOPED_TRACE(servicesOn ? "services on, contextual off" : "services off, contextual on");
    CPlistValue activations = *pane.defaults.Get(ipc::kActivationsKey);
    activations.Items()[pane.RowOf("services")].Set(ipc::kActivationOn, CPlistValue::Integer(servicesOn ? 1 : 0));
    activations.Items()[pane.RowOf("contextual")].Set(ipc::kActivationOn, CPlistValue::Integer(servicesOn ? 0 : 1));
    pane.defaults.Set(ipc::kActivationsKey, activations);
    pane.model.WriteServicesPreferences();
    // Only one of the two calls below is refused, so the text left in why must name that command's
    // switch.
    why.clear();
    EXPECT_EQ(ipc::SelectionCommandAllowed(pane.servicesPath, ESelectionCommand::services, why), servicesOn);
    EXPECT_EQ(ipc::SelectionCommandAllowed(pane.servicesPath, ESelectionCommand::contextual, why), !servicesOn);
    EXPECT_NE(why.find(servicesOn ? "enabled_context_menu" : "enabled_services_menu"), std::string::npos) << why;
  }
  // A damaged file refuses the command, whereas a missing one allowed it.
  std::ofstream(pane.servicesPath) << "garbage";
  EXPECT_FALSE(ipc::SelectionCommandAllowed(pane.servicesPath, ESelectionCommand::services, why));
  EXPECT_NE(why.find("damaged"), std::string::npos) << why;
}

TEST(ActivationsText, ShortcutStringsAndDisplay) {
  struct SDisplayCase {
    int64_t flags;
    int64_t character;  // -1: none
    int64_t button;     // -1: none
    const char* shown;
  };
  // Flags add up: 136 is 128 for fn and 8 for Alt. Function keys count from 0xF704, so 0xF708 is
  // F5. Letters are shown in upper case, and character 200 has no text.
  const SDisplayCase cases[] = {
      {8, 0xF708, -1, "\u2325F5"},
      {136, 0xF708, -1, "\u2325fnF5"},
      {0, 0xF701, -1, "\u2193"},
      {4 | 8 | 2 | 16, 'a', -1, "\u2303\u2325\u21E7\u2318A"},
      {4, ' ', -1, "\u2303 Space"},
      {0, 3, -1, "\u21B5"},
      {0, 13, -1, "\u21A9"},
      {0, 127, -1, "\u238B"},
      {0, 0xF739, -1, "\u2327"},
      {0, 0xF713, -1, "F16"},
      {0, 200, -1, ""},
      {4, -1, 0, "\u2303 Primary"},
      {0, -1, 1, " Secondary"},
      {0, -1, 4, " Button 5"},
  };
  for (const SDisplayCase& item : cases) {
    CPlistValue entry = CPlistValue::Dict();
    entry.Set(ipc::kActivationFlags, CPlistValue::Integer(item.flags));
    if (item.character >= 0) entry.Set(ipc::kActivationChar, CPlistValue::Integer(item.character));
    if (item.button >= 0) entry.Set(ipc::kActivationButton, CPlistValue::Integer(item.button));
    EXPECT_EQ(DisplayStringForShortcut(entry), item.shown) << item.flags << " " << item.character;
  }
  EXPECT_EQ(ShortcutStringFromChar(0, 12), std::nullopt);
  // The flags are 16 + 8 + 4 + 2 = 30, and the signs come in the fixed order Super, Alt, Control,
  // Shift.
  EXPECT_EQ(ShortcutStringFromChar('k', 16 | 8 | 4 | 2), "@~^$k");
  // Text to character and flags and back must give the same text. In "^@" the last sign is the key
  // and not the Super modifier. Empty text gives nothing, which value_or turns back into "".
  for (const std::string shortcut : {"~^Space", "@$k", "^@", "", "Space", "^\u00e9"}) {
    SCOPED_TRACE(shortcut);
    const uint32_t character = CharFromShortcutString(shortcut);
    const uint32_t flags = FlagsFromShortcutString(shortcut);
    const std::optional<std::string> again = ShortcutStringFromChar(character, flags);
    EXPECT_EQ(again.value_or(""), shortcut);
  }
  EXPECT_EQ(CharForKeysym(0xFFC2, 0), kCharF1 + 4);  // F5
  EXPECT_EQ(CharForKeysym(0xFF54, 0), kCharDown);
  EXPECT_EQ(CharForKeysym(0xFF0D, 13), kCharReturn);
  EXPECT_EQ(CharForKeysym('t', 't'), 't');
  EXPECT_EQ(CharForKeysym(0xFFE1, 0), 0u);  // Shift itself
}

}  // namespace
}  // namespace talvero::prefs

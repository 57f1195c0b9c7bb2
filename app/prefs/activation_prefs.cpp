/*
 * Keeps the activation entries as one array in the user's defaults and mirrors the services and
 * contextual ones into the Services status file. Edits work on a copy of the array that Store
 * writes back whole; SetValue then announces mouse and keyboard changes and writes the others to
 * the status file. The free functions translate between a character with modifier bits and the
 * shortcut string used in that file. Recording a new combination takes BeginCapture and then one
 * ReceiveEvent, which saves it through SetValue.
 */
#include "app/prefs/activation_prefs.h"

#include "app/core/app_log.h"
#include "app/core/lookup_text.h"
#include "app/prefs/plist_values.h"
#include "app/ipc/activation_codes.h"
#include "platform/files/file_environment.h"
#include "platform/paths/paths.h"

#include <algorithm>

namespace talvero::prefs {

using platform::CPlistValue;
namespace ipc = talvero::ipc;

namespace {

constexpr char kActivationsResource[] = "Activations";

// The modifiers a shortcut keeps: Control, Alt and Super for the Services
// entry, those and Shift and Fn for the others.
constexpr uint32_t kServicesFlagMask = ipc::kFlagControl | ipc::kFlagAlt | ipc::kFlagSuper;
constexpr uint32_t kShortcutFlagMask = kServicesFlagMask | ipc::kFlagShift | ipc::kFlagFn;

// A row of the table that CharForKeysym searches before it considers the Unicode value. Several
// keysyms may share a character, as the two for kCharClear do.
struct SKeysymChar {
  uint32_t keysym;
  uint32_t character;
};
// X keysyms (X11/keysymdef.h) of keys without a character of their own.
constexpr SKeysymChar kKeysymChars[] = {
    {0xFF0D, kCharReturn}, {0xFF8D, kCharEnter}, {0xFF1B, kCharEscape}, {0xFF52, kCharUp},   {0xFF54, kCharDown},
    {0xFF51, kCharLeft},   {0xFF53, kCharRight}, {0xFF0B, kCharClear},  {0xFF9E, kCharClear},
};
// The keysyms of the function keys follow one another from here, so CharForKeysym can map them by
// their distance from F1.
constexpr uint32_t kKeysymF1 = 0xFFBE;

// The last character of UTF-8 text, 0 for none or for damaged text.
uint32_t LastCharacter(const std::string& text) {
  if (text.empty()) return 0;
  // Steps back over continuation bytes (10xxxxxx) to the byte that begins the last character. For
  // "é", bytes C3 A9, start ends on C3 and the length is 2.
  size_t start = text.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  const unsigned char lead = static_cast<unsigned char>(text[start]);
  const size_t length = text.size() - start;
  // A plain ASCII byte followed by continuation bytes is damaged text.
  if (lead < 0x80) return length == 1 ? lead : 0;
  // The length the lead byte announces must be the length found. A continuation byte with no lead
  // announces 0 and so never matches.
  const size_t expected = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (expected != length) return 0;
  // The mask keeps the lead's payload: 5 bits for two bytes, 4 for three, 3 for four. For C3 A9
  // that is 3, and 3 << 6 | 0x29 gives 0xE9.
  uint32_t c = lead & (0x3F >> (length - 1));
  for (size_t i = start + 1; i < text.size(); ++i) c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  return c;
}

// An entry that is no dictionary, or whose name is missing or not a string, gives the empty name,
// which matches none of the known activations.
std::string NameOf(const CPlistValue& entry) {
  const CPlistValue* name = entry.IsDict() ? entry.Find(ipc::kActivationName) : nullptr;
  return name != nullptr && name->Kind() == CPlistValue::EKind::string ? name->Text() : std::string();
}

// False covers both an absent file, which is passed over silently, and a damaged one, which is
// logged. root is only to be relied on after true.
bool ReadStatus(const std::string& path, CPlistValue& root) {
  SFileInfo info;
  if (FileEnvironment().Stat(path, info) != 0) return false;
  std::string error;
  if (!platform::ReadPlistFile(path, root, error) || !root.IsDict()) {
    AppLog(error.empty() ? "\"" + path + "\" holds no dictionary; it is read as empty" : error);
    return false;
  }
  return true;
}

}  // namespace

std::string ServicesStatusPath() { return ipc::ServicesStatusFile(); }

std::string ServiceIdentifier() { return ipc::kServicesStatusEntry; }

// Special keys are looked up first, then function keys, and only then the character the key types.
// Values above 0xFFFF and surrogates give 0, which the shortcut functions take as no character.
uint32_t CharForKeysym(uint32_t keysym, uint32_t unicode) {
  for (const SKeysymChar& key : kKeysymChars) {
    if (key.keysym == keysym) return key.character;
  }
  // The offset carries over: 0xFFC0 is two past F1's keysym and gives kCharF1 + 2.
  if (keysym >= kKeysymF1 && keysym <= kKeysymF1 + (kCharF16 - kCharF1)) return kCharF1 + (keysym - kKeysymF1);
  // A character of the first plane; "char" holds one UTF-16 unit.
  return unicode < 0x10000 && !(unicode >= 0xD800 && unicode < 0xE000) ? unicode : 0;
}

// Writes the modifier signs first and the key last, which is the order the two readers below
// depend on. Control and Super with "b" give "@^b". Fn has no sign and is dropped.
std::optional<std::string> ShortcutStringFromChar(uint32_t character, uint32_t flags) {
  if (character == 0) return std::nullopt;
  std::string text;
  if (flags & ipc::kFlagSuper) text += '@';
  if (flags & ipc::kFlagAlt) text += '~';
  if (flags & ipc::kFlagControl) text += '^';
  if (flags & ipc::kFlagShift) text += '$';
  // The space is spelled out as a word, which both readers look for at the end of the string.
  if (character == ' ') {
    text += "Space";
  } else {
    text += Utf8(std::u32string(1, static_cast<char32_t>(character)));
  }
  return text;
}

uint32_t FlagsFromShortcutString(const std::string& shortcut) {
  uint32_t flags = 0;
  // Only the modifiers before the key count: "^@" is Control with "@".
  const size_t keyLength = shortcut.size() >= 5 && shortcut.compare(shortcut.size() - 5, 5, "Space") == 0 ? 5 : 1;
  // A string no longer than its key has no modifiers, so a lone "@" gives 0, while "@^b" leaves
  // "@^", Super and Control. A key of several bytes leaves some of them in this part, but bytes of
  // 0x80 and more never equal an ASCII sign.
  const std::string modifiers = shortcut.size() > keyLength ? shortcut.substr(0, shortcut.size() - keyLength) : "";
  if (modifiers.find('^') != std::string::npos) flags |= ipc::kFlagControl;
  if (modifiers.find('~') != std::string::npos) flags |= ipc::kFlagAlt;
  if (modifiers.find('$') != std::string::npos) flags |= ipc::kFlagShift;
  if (modifiers.find('@') != std::string::npos) flags |= ipc::kFlagSuper;
  return flags;
}

uint32_t CharFromShortcutString(const std::string& shortcut) {
  if (shortcut.empty()) return 0;
  // Tested before the last character is taken, or "^Space" would be read as the letter "e".
  if (shortcut.size() >= 5 && shortcut.compare(shortcut.size() - 5, 5, "Space") == 0) return ' ';
  return LastCharacter(shortcut);
}

// Modifiers come first, then the key, then the button. A key or button the entry does not have
// adds nothing, and one that is there is shown whether or not the activation is on.
std::string DisplayStringForShortcut(const CPlistValue& entry) {
  if (!entry.IsDict()) return "";
  std::string text;
  const uint32_t flags = static_cast<uint32_t>(IntegerOf(entry.Find(ipc::kActivationFlags)));
  if (flags & ipc::kFlagControl) text += "\u2303";
  if (flags & ipc::kFlagAlt) text += "\u2325";
  if (flags & ipc::kFlagShift) text += "\u21E7";
  if (flags & ipc::kFlagSuper) text += "\u2318";
  if (flags & ipc::kFlagFn) text += "fn";
  if (const CPlistValue* value = entry.Find(ipc::kActivationChar)) {
    // Cut to 16 bits because the field holds one UTF-16 unit; this also keeps a negative stored
    // number within range.
    uint32_t c = static_cast<uint32_t>(IntegerOf(value)) & 0xFFFF;
    // Letters are shown as capitals whatever Shift says; Shift has its own sign above.
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    switch (c) {
      case ' ': text += " Space"; break;
      case kCharEnter: text += "\u21B5"; break;
      case kCharReturn: text += "\u21A9"; break;
      case kCharEscape: text += "\u238B"; break;
      case kCharUp: text += "\u2191"; break;
      case kCharDown: text += "\u2193"; break;
      case kCharLeft: text += "\u2190"; break;
      case kCharRight: text += "\u2192"; break;
      case kCharClear: text += "\u2327"; break;
      default:
        if (c >= kCharF1 && c <= kCharF16) {
          // Subtracting one less than kCharF1 makes the first function key print as F1 and not F0.
          text += "F" + std::to_string(c - (kCharF1 - 1));
        } else if (c >= 33 && c <= 126) {
          // Only visible ASCII is shown as itself; other characters add nothing to the text.
          text += static_cast<char>(c);
        }
    }
  }
  if (const CPlistValue* value = entry.Find(ipc::kActivationButton)) {
    const int64_t button = IntegerOf(value);
    // Codes count from 0 and the shown numbers from 1, so code 2 reads " Button 3".
    text += button == 0 ? " Primary" : button == 1 ? " Secondary" : " Button " + std::to_string(button + 1);
  }
  return text;
}

std::string CActivationsModel::AnnouncementPayload(const CPlistValue& activations) {
  CPlistValue info = CPlistValue::Dict();
  info.Set(ipc::kActivationsKey, activations);
  return platform::SerializePlist(info);
}

// Returns a copy, so a change takes effect only once it is passed to Store. A missing value or one
// of another kind reads as an empty list.
CPlistValue CActivationsModel::Activations() const {
  const CPlistValue* stored = m_setup.defaults->Get(ipc::kActivationsKey);
  if (stored == nullptr || stored->Kind() != CPlistValue::EKind::array) return CPlistValue::Array();
  return *stored;
}

// Replaces the whole array, so pointers obtained from Row before this call should not be used
// after it.
void CActivationsModel::Store(CPlistValue activations) {
  m_setup.defaults->Set(ipc::kActivationsKey, std::move(activations));
  m_setup.defaults->Synchronize();
}

// Turns the resource's dictionary, keyed by activation name, into the array form the defaults
// hold, replacing the user's entries. If the resource cannot be read, nothing is stored and the
// result is false.
bool CActivationsModel::RestoreDefault(const IResources& resources) {
  std::string text, error;
  CPlistValue root;
  if (!resources.Text(kActivationsResource, "plist", text) || !platform::ParsePlist(text, root, error) || !root.IsDict()) {
    AppLog("The bundle's Activations.plist is missing or no dictionary" + (error.empty() ? "" : ": " + error));
    return false;
  }
  CPlistValue activations = CPlistValue::Array();
  for (const auto& [name, value] : root.Entries()) {
    if (!value.IsDict()) continue;
    CPlistValue entry = value;
    // The name was the dictionary key, which an array does not have, so it moves into the entry;
    // NameOf depends on it.
    entry.Set(ipc::kActivationName, CPlistValue::String(name));
    activations.Items().push_back(std::move(entry));
  }
  // The array's order is the order of the rows. Being stable, the sort leaves entries with equal
  // order numbers as they came from the dictionary.
  std::stable_sort(activations.Items().begin(), activations.Items().end(), [](const CPlistValue& a, const CPlistValue& b) {
    return IntegerOf(a.Find(kActivationOrder)) < IntegerOf(b.Find(kActivationOrder));
  });
  // Must come before WriteServicesPreferences, which reads the entries from the defaults again and
  // not from this local copy.
  Store(activations);
  if (m_setup.announce) m_setup.announce(AnnouncementPayload(activations));
  WriteServicesPreferences();
  return true;
}

void CActivationsModel::UpdateDefault() {
  CPlistValue activations = Activations();
  for (CPlistValue& entry : activations.Items()) {
    if (!entry.IsDict()) continue;
    // The contextual entry keeps its disable mark if it has one, so IsShortcutDisabled goes on
    // refusing to capture a shortcut for it.
    if (NameOf(entry) != ipc::kContextualActivation) entry.Remove(kActivationDisable);
    entry.Remove(kActivationAccess);
    entry.Remove(kActivationLock);
  }
  Store(std::move(activations));
  WriteServicesPreferences();
}

// Brings the stored entries in line with the status file, the opposite direction of
// WriteServicesPreferences. Only the services and contextual entries change; without a file both
// are turned off and the services shortcut is cleared.
void CActivationsModel::ReadServicesPreferences() {
  CPlistValue root = CPlistValue::Dict();
  ReadStatus(m_setup.servicesPath, root);
  const CPlistValue* status = root.Find(kServicesStatusKey);
  const CPlistValue* service = status != nullptr && status->IsDict() ? status->Find(ServiceIdentifier()) : nullptr;
  const CPlistValue empty = CPlistValue::Dict();
  // Pointing at an empty dictionary lets the lookups below go without null checks and find
  // nothing.
  if (service == nullptr || !service->IsDict()) service = &empty;
  auto flag = [service](const char* key) {
    const CPlistValue* value = service->Find(key);
    return value != nullptr && value->Kind() == CPlistValue::EKind::boolean && value->BooleanValue();
  };
  const CPlistValue* equivalent = service->Find(kKeyEquivalent);
  const std::string shortcut =
      equivalent != nullptr && equivalent->Kind() == CPlistValue::EKind::string ? equivalent->Text() : std::string();
  CPlistValue activations = Activations();
  for (CPlistValue& entry : activations.Items()) {
    const std::string name = NameOf(entry);
    if (name == ipc::kServicesActivation) {
      entry.Set(ipc::kActivationOn, CPlistValue::Boolean(flag(kServicesMenuEnabled)));
      // With no shortcut in the file the string is empty, and both the character and the flags
      // become 0.
      entry.Set(ipc::kActivationChar, CPlistValue::Integer(CharFromShortcutString(shortcut)));
      entry.Set(ipc::kActivationFlags, CPlistValue::Integer(FlagsFromShortcutString(shortcut)));
    } else if (name == ipc::kContextualActivation) {
      entry.Set(ipc::kActivationOn, CPlistValue::Boolean(flag(kContextMenuEnabled)));
    }
  }
  Store(std::move(activations));
}

// Starts from what the file holds and replaces only this application's keys, so entries of other
// services survive. Status values that are not dictionaries are replaced by empty ones.
void CActivationsModel::WriteServicesPreferences() {
  CPlistValue root = CPlistValue::Dict();
  // A failed read may have left something else in root, so it is reset before Set is used on it.
  if (!ReadStatus(m_setup.servicesPath, root)) root = CPlistValue::Dict();
  CPlistValue status = CPlistValue::Dict();
  if (const CPlistValue* old = root.Find(kServicesStatusKey); old != nullptr && old->IsDict()) status = *old;
  CPlistValue service = CPlistValue::Dict();
  if (const CPlistValue* old = status.Find(ServiceIdentifier()); old != nullptr && old->IsDict()) service = *old;
  const CPlistValue activations = Activations();
  for (const CPlistValue& entry : activations.Items()) {
    const std::string name = NameOf(entry);
    const bool on = IntegerOf(entry.Find(ipc::kActivationOn)) != 0;
    if (name == ipc::kServicesActivation) {
      service.Set(kServicesMenuEnabled, CPlistValue::Boolean(on));
      const std::optional<std::string> shortcut =
          ShortcutStringFromChar(static_cast<uint32_t>(IntegerOf(entry.Find(ipc::kActivationChar))) & 0xFFFF,
                                 static_cast<uint32_t>(IntegerOf(entry.Find(ipc::kActivationFlags))));
      if (shortcut) {
        service.Set(kKeyEquivalent, CPlistValue::String(*shortcut));
      } else {
        // Without a character there is no shortcut to write; the old one has to go, or
        // ReadServicesPreferences would bring it back.
        service.Remove(kKeyEquivalent);
      }
    } else if (name == ipc::kContextualActivation) {
      service.Set(kContextMenuEnabled, CPlistValue::Boolean(on));
    }
  }
  status.Set(ServiceIdentifier(), std::move(service));
  root.Set(kServicesStatusKey, std::move(status));
  std::string error;
  const size_t slash = m_setup.servicesPath.rfind('/');
  // A path without a slash, or with its only slash at the front, has no folder to make.
  if (slash != std::string::npos && slash > 0) platform::MakeFolders(m_setup.servicesPath.substr(0, slash), 0700, error);
  if (!platform::WritePlistFile(m_setup.servicesPath, root, error)) AppLog(error);
}

size_t CActivationsModel::RowCount() const {
  const CPlistValue* stored = m_setup.defaults->Get(ipc::kActivationsKey);
  return stored != nullptr && stored->Kind() == CPlistValue::EKind::array ? stored->Items().size() : 0;
}

// The pointer leads into the stored array and is good only until the next Store. Null stands for a
// row past the end or an entry that is no dictionary, and callers have to test for it.
const CPlistValue* CActivationsModel::Row(size_t row) const {
  const CPlistValue* stored = m_setup.defaults->Get(ipc::kActivationsKey);
  if (stored == nullptr || stored->Kind() != CPlistValue::EKind::array || row >= stored->Items().size()) return nullptr;
  const CPlistValue& entry = stored->Items()[row];
  return entry.IsDict() ? &entry : nullptr;
}

std::string CActivationsModel::Name(size_t row) const {
  const CPlistValue* entry = Row(row);
  return entry != nullptr ? NameOf(*entry) : std::string();
}

bool CActivationsModel::IsOnLocked(size_t row) const {
  const CPlistValue* entry = Row(row);
  return entry != nullptr && IntegerOf(entry->Find(kActivationLock)) != 0;
}

// A row that does not exist counts as disabled, so BeginCapture refuses it; IsOnLocked answers
// false for the same row.
bool CActivationsModel::IsShortcutDisabled(size_t row) const {
  const CPlistValue* entry = Row(row);
  return entry == nullptr || IntegerOf(entry->Find(kActivationDisable)) != 0;
}

// Changes one value and passes the change on to whoever follows that kind of activation. A row
// that is out of range or no dictionary is ignored without a word.
void CActivationsModel::SetValue(const std::string& key, CPlistValue value, size_t row) {
  CPlistValue activations = Activations();
  if (row >= activations.Items().size() || !activations.Items()[row].IsDict()) return;
  CPlistValue& entry = activations.Items()[row];
  entry.Set(key, std::move(value));
  const std::string name = NameOf(entry);
  // Stored from a copy, because the list is still needed for the announcement below.
  Store(activations);
  if (name == ipc::kMouseActivation || name == ipc::kKeyboardActivation) {
    if (m_setup.announce) m_setup.announce(AnnouncementPayload(activations));
  } else {
    WriteServicesPreferences();
  }
}

bool CActivationsModel::BeginCapture(size_t row) {
  if (IsShortcutDisabled(row)) {
    Beep();
    return false;
  }
  // Only one row can wait for an event; a second call moves the capture to the new row.
  m_captureRow = row;
  return true;
}

bool CActivationsModel::ReceiveEvent(const SCapturedEvent& event) {
  if (!m_captureRow) return false;
  const size_t row = *m_captureRow;
  // Cleared before anything is checked, so one event ends the capture whether it is accepted or
  // not, and a further try needs BeginCapture again.
  m_captureRow.reset();
  const CPlistValue* entry = Row(row);
  // The list may have changed since the capture began, so the row is looked up anew.
  if (entry == nullptr) return false;
  const bool services = NameOf(*entry) == ipc::kServicesActivation;
  // Masked before the tests below, so modifiers that cannot be kept do not count. Shift with "b"
  // leaves no flags for the services entry and is refused there, while the keyboard entry takes
  // it.
  const uint32_t flags = event.flags & (services ? kServicesFlagMask : kShortcutFlagMask);
  if (event.type == SCapturedEvent::EType::key) {
    const bool acceptable = flags != 0 && (!services || (event.character >= 32 && event.character <= 127));
    // Only an entry that already has a character takes a key, so a key pressed while a button-only
    // row is being captured is turned down.
    if (entry->Find(ipc::kActivationChar) != nullptr && acceptable) {
      // The calls store one value at a time, so the combination is complete only after the last.
      // They also replace the array that entry points into, which is why entry is not used from
      // here on.
      SetValue(ipc::kActivationChar, CPlistValue::Integer(event.character), row);
      SetValue(ipc::kActivationKey, CPlistValue::Integer(event.keycode), row);
      SetValue(ipc::kActivationFlags, CPlistValue::Integer(flags), row);
      if (services) WriteServicesPreferences();
      return true;
    }
  } else {
    // Button codes 0 and 1 need a modifier, or ordinary clicks would set off the lookup; code 2
    // and above may stand alone.
    const bool acceptable = flags != 0 || event.button > 1;
    if (entry->Find(ipc::kActivationButton) != nullptr && acceptable) {
      SetValue(ipc::kActivationButton, CPlistValue::Integer(event.button), row);
      SetValue(ipc::kActivationFlags, CPlistValue::Integer(flags), row);
      return true;
    }
  }
  // A refused event leaves the stored combination as it was.
  Beep();
  return false;
}

}  // namespace talvero::prefs

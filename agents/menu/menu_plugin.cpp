/*
 * Implements a reference-counted plug-in object, driven through a table of function pointers, that
 * offers at most one menu command for the current selection and sends the text when that command
 * is chosen. The host registers its services before it asks the factory for an instance. Examining
 * the context reads the preferences, then the selection, and keeps the text; handling the command
 * sends what that examination kept. The services pointer and the live-instance counts are
 * process-wide state shared by the instances.
 */
#include "agents/menu/menu_plugin.h"

#include "agents/tap/utf8_text.h"
#include "app/ipc/talvero_bus.h"

#include <map>

namespace talvero::agents::menu {
namespace {

const SMenuServices* g_services = nullptr;

// An entry exists only while its factory has live instances: PluginRelease erases it at zero, and
// a missing entry is reported as 0.
std::map<std::vector<uint8_t>, int>& InstanceCounts() {
  static std::map<std::vector<uint8_t>, int> counts;
  return counts;
}

// SUuid defines equality but no ordering, so the map is keyed on a vector of its 16 bytes.
std::vector<uint8_t> Key(const SUuid& id) {
  return {id.bytes, id.bytes + 16};
}

const SMenuInterfaceTable kInterfaceTable = {
    nullptr,         PluginQueryInterface, PluginAddRef, PluginRelease, PluginExamineContext, PluginHandleSelection,
    PluginPostMenuCleanup,
};

SMenuPlugin* AsPlugin(void* self) {
  return static_cast<SMenuPlugin*>(self);
}

}  // namespace

void SetMenuServices(const SMenuServices* services) {
  g_services = services;
}

bool DecodeSelection(const std::string& bytes, std::string& text, std::string& why) {
  // The limit counts bytes, not characters, and is tested first so that an oversized selection is
  // never decoded.
  if (bytes.size() > ipc::kMaxOpenTextBytes) {
    why = "the selection is longer than 64 KiB";
    return false;
  }
  std::u32string decoded;
  if (!DecodeUtf8(bytes, decoded)) {
    why = "the selection is not UTF-8 text";
    return false;
  }
  if (decoded.empty()) {
    why = "the selection is empty";
    return false;
  }
  // Decoding serves only as the check; the caller gets the original bytes, and text stays
  // untouched on failure.
  text = bytes;
  return true;
}

CMenuHandler::CMenuHandler(const SMenuServices& services) : m_services(services) {
  ReadPreferences();
}

void CMenuHandler::ReadPreferences() {
  SActivationSettings settings = DefaultActivationSettings();
  // Seeded with the present state, because a missing file or a bad entry leaves the setting as
  // passed in; the last known answer then stands.
  settings.contextualOn = !m_disabled;
  ReadActivationsFile(m_services.preferencesPath, settings, m_services.log);
  m_disabled = !settings.contextualOn;
}

SCommandList CMenuHandler::CreateCommands() {
  // The file is read at each menu, so that a change in the front end holds
  // from the next menu on without a new instance.
  ReadPreferences();
  if (m_disabled) {
    m_services.log("the selection lookup is off in Talvero's preferences");
    return {};
  }
  std::string bytes;
  std::string why;
  // Forgotten before the new read, so that a failed read cannot leave an earlier menu's text for
  // CommandSelected to send.
  m_hasText = false;
  m_text.clear();
  if (!m_services.selection || !m_services.selection->Read(bytes, why) || !DecodeSelection(bytes, m_text, why)) {
    m_services.log(why.empty() ? "no selection" : why);
    m_text.clear();
    return {};
  }
  m_hasText = true;
  return {SMenuCommand{kTranslateCommandName, kTranslateCommandId}};
}

void CMenuHandler::CommandSelected(int32_t) {
  if (!m_hasText || !m_services.sender) {
    return;
  }
  std::string error;
  SLookup lookup{m_text, ipc::kNoIndex};
  if (m_services.sender->Send(lookup, error)) {
    m_services.log("sent " + std::to_string(m_text.size()) + " bytes");
  } else {
    m_services.log("Talvero did not answer: " + error);
  }
}

int FactoryInstanceCount(const SUuid& factory) {
  const auto it = InstanceCounts().find(Key(factory));
  return it == InstanceCounts().end() ? 0 : it->second;
}

void* PluginFactory(void*, const SUuid& type) {
  if (!(type == kContextualMenuPluginType) || !g_services) {
    return nullptr;
  }
  // The instance owns itself through its count: the last PluginRelease
  // frees it, as the plug-in model expects.
  // The system version gate of the menu manager has nothing to stand for
  // here: every version takes the plug-in.
  auto* plugin = new SMenuPlugin{&kInterfaceTable, kMenuFactoryId, 1, nullptr};
  ++InstanceCounts()[Key(plugin->factoryId)];
  // The handler refers to the services object itself, so a later SetMenuServices affects only
  // instances made afterwards.
  plugin->handler = std::make_unique<CMenuHandler>(*g_services);
  return plugin;
}

int32_t PluginQueryInterface(void* self, const SUuid& iid, void** out) {
  if (iid == kContextualMenuInterface || iid == kBaseInterface) {
    // The pointer handed out carries its own reference, which the caller gives back with
    // PluginRelease.
    PluginAddRef(self);
    *out = self;
    return kPluginOk;
  }
  *out = nullptr;
  return kNoInterface;
}

uint32_t PluginAddRef(void* self) {
  return ++AsPlugin(self)->refCount;
}

uint32_t PluginRelease(void* self) {
  SMenuPlugin* plugin = AsPlugin(self);
  // Kept in a local because the plugin may be deleted before the return.
  const uint32_t count = --plugin->refCount;
  if (count == 0) {
    auto& counts = InstanceCounts();
    const auto it = counts.find(Key(plugin->factoryId));
    if (it != counts.end() && --it->second == 0) {
      counts.erase(it);
    }
    delete plugin;
  }
  return count;
}

int32_t PluginExamineContext(void* self, const void*, SCommandList* out) {
  SCommandList commands = AsPlugin(self)->handler->CreateCommands();
  // With nothing to offer, the caller's list is left as it was rather than cleared.
  if (out && !commands.empty()) {
    *out = std::move(commands);
  }
  return kPluginOk;
}

int32_t PluginHandleSelection(void* self, const void*, int32_t commandId) {
  AsPlugin(self)->handler->CommandSelected(commandId);
  return kPluginOk;
}

void PluginPostMenuCleanup(void*) {}

}  // namespace talvero::agents::menu

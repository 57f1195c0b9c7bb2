#pragma once
// TalveroMenu's objects: the plug-in instance with its interface table,
// its factory and the MenuHandler that offers "Translate With Talvero" for
// the selection. Linux has no contextual-menu manager, so talvero-select
// hosts them: it asks the factory for an instance, the instance for the
// commands of the moment, and runs the one it offers. The selection is the
// X11 PRIMARY selection, read without touching the clipboard.

#include "agents/tap/activations.h"
#include "agents/tap/text_at_point.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace talvero::agents::menu {

struct SUuid {
  uint8_t bytes[16];
  bool operator==(const SUuid&) const = default;
};

inline constexpr SUuid kMenuFactoryId = {
    {0xC5, 0x2C, 0x25, 0x66, 0x3D, 0xC1, 0x11, 0xD5, 0xBB, 0xA3, 0x00, 0x30, 0x65, 0xB3, 0x00, 0xBC}};
inline constexpr SUuid kContextualMenuPluginType = {
    {0x2F, 0x65, 0x22, 0xE9, 0x3E, 0x66, 0x11, 0xD5, 0x80, 0xA7, 0x00, 0x30, 0x65, 0xB3, 0x00, 0xBC}};
inline constexpr SUuid kContextualMenuInterface = {
    {0x32, 0x99, 0x7B, 0x62, 0x3E, 0x66, 0x11, 0xD5, 0xBE, 0xAB, 0x00, 0x30, 0x65, 0xB3, 0x00, 0xBC}};
inline constexpr SUuid kBaseInterface = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

inline constexpr int32_t kPluginOk = 0;
inline constexpr int32_t kNoInterface = static_cast<int32_t>(0x80000004u);

inline constexpr const char* kTranslateCommandName = "Translate With Talvero";
inline constexpr int32_t kTranslateCommandId = 1000;

struct SMenuCommand {
  std::string name;
  int32_t commandId = 0;
  bool operator==(const SMenuCommand&) const = default;
};
using SCommandList = std::vector<SMenuCommand>;

// The selection as its owner hands it over (bytes, which may be anything).
class ISelectionSource {
public:
  virtual ~ISelectionSource() = default;
  // False with why when there is no selection to read.
  virtual bool Read(std::string& bytes, std::string& why) = 0;
};

class ILookupSender {
public:
  virtual ~ILookupSender() = default;
  virtual bool Send(const SLookup& lookup, std::string& error) = 0;
};

// What the host gives the plug-in; it must outlive every instance.
struct SMenuServices {
  ISelectionSource* selection = nullptr;
  ILookupSender* sender = nullptr;
  std::string preferencesPath;  // the front end's defaults file
  FLog log;
};
void SetMenuServices(const SMenuServices* services);

// Selection bytes as text: UTF-8 of at most the front end's 64 KiB, else
// false with why.
bool DecodeSelection(const std::string& bytes, std::string& text, std::string& why);

class CMenuHandler {
public:
  // Reads the preferences once.
  explicit CMenuHandler(const SMenuServices& services);
  // The "contextual" activation's "on" from the defaults file; the
  // PreferencesChanged payload is never read, the file is.
  void ReadPreferences();
  // The commands to offer now (the preferences read again first): none
  // when disabled or without a text selection, else the one command.
  SCommandList CreateCommands();
  // Sends the text kept by CreateCommands, without an index.
  void CommandSelected(int32_t commandId);
  bool Disabled() const { return m_disabled; }

private:
  const SMenuServices& m_services;
  bool m_disabled = false;
  bool m_hasText = false;
  std::string m_text;
};

// The instance and its interface table, in the plug-in model's layout.
struct SMenuPlugin;
struct SMenuInterfaceTable {
  void* reserved;
  int32_t (*queryInterface)(void* self, const SUuid& iid, void** out);
  uint32_t (*addRef)(void* self);
  uint32_t (*release)(void* self);
  int32_t (*examineContext)(void* self, const void* context, SCommandList* out);
  int32_t (*handleSelection)(void* self, const void* context, int32_t commandId);
  void (*postMenuCleanup)(void* self);
};
struct SMenuPlugin {
  const SMenuInterfaceTable* table;
  SUuid factoryId;
  uint32_t refCount;
  std::unique_ptr<CMenuHandler> handler;
};

// The plug-in model's count of live instances made by a factory.
int FactoryInstanceCount(const SUuid& factory);

// A new instance (count 1) for the contextual-menu plug-in type, null for
// any other type or before SetMenuServices.
void* PluginFactory(void* allocator, const SUuid& type);
int32_t PluginQueryInterface(void* self, const SUuid& iid, void** out);
uint32_t PluginAddRef(void* self);
uint32_t PluginRelease(void* self);
int32_t PluginExamineContext(void* self, const void* context, SCommandList* out);
int32_t PluginHandleSelection(void* self, const void* context, int32_t commandId);
void PluginPostMenuCleanup(void* self);

}  // namespace talvero::agents::menu

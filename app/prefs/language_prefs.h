#pragma once
// The languages pane without its window: the outline of the "Languages"
// setting (languages, and under each its glossaries), rebuilt from the
// setting and the engine's list of installed glossaries; its check boxes,
// drag and drop rules, deletions and information pages. The GTK view over
// it only shows what this says and passes the user's gestures on.

#include "app/core/engine_bridge.h"
#include "app/core/languages.h"
#include "app/prefs/html_escape.h"
#include "platform/defaults/defaults.h"
#include "platform/plist/plist.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace talvero::prefs {

// One installed glossary as the engine lists it.
struct SGlossaryRecord {
  int64_t language = 0;  // the header's last TargetLanguage
  std::string name;      // its last Title
  std::string header;    // the header XML itself
};
// By URI, in the order of the engine's list.
using GlossaryRecords = std::vector<std::pair<std::string, SGlossaryRecord>>;

// The records of the engine's glossary list synchronisation reply. A reply
// that does not parse is logged ("glossary list parse ...") and gives none.
GlossaryRecords ParseGlossaryListXML(const std::string& reply);
// The engine lists a glossary's header only when it changed since the
// version the request names: the others take the header the installed-
// glossary registry keeps ("Glossaries" entries by URI).
void CompleteFromRegistry(GlossaryRecords& records, const std::optional<platform::CPlistValue>& registry);
// The record of one header; nothing when it does not parse.
std::optional<SGlossaryRecord> ParseGlossaryXML(const std::string& header);

// An outline item: a language (glossary -1) or one of its glossaries. The
// root is language -1.
struct SItem {
  int language = -1;
  int glossary = -1;
  bool IsRoot() const { return language < 0; }
  bool IsGlossary() const { return language >= 0 && glossary >= 0; }
  bool operator==(const SItem&) const = default;
};

// Where a drop lands: under parent, before its child at index, or on
// parent itself when index is -1.
struct SDropTarget {
  SItem parent;
  int index = -1;
  bool operator==(const SDropTarget&) const = default;
};

enum class EDropOperation { none, copy, move };

// What is dragged: one item of the outline, or files.
struct SDragged {
  std::optional<SItem> item;
  std::vector<std::string> files;
};

// The extensions of the glossary files a drop installs.
bool IsGlossaryFileName(const std::string& path);

// Texts of the pane, from the application's strings table: a format key
// and its arguments, each put in at "%@" or "%d".
using FFormat = std::function<std::string(const std::string& key, const std::vector<std::string>& arguments)>;
// A date, minutes since 1970, in the user's medium date style.
using FDateText = std::function<std::string(int64_t minutes)>;
std::string MediumDateText(int64_t minutes);

// A language's name from its number in the engine's table; empty when the
// number names none.
using FLanguageText = std::function<std::string(int64_t language)>;

// The information page of a glossary: the template with each "%name;"
// replaced by the text of the header's last element of that name (empty
// when it has none, a date when the name ends in "Date", the language's
// name when it ends in "Language" and languageText knows the number),
// HTML-escaped. Names are letters, digits and "_"; anything else after "%"
// is left as it is. Values are never scanned again.
std::string FillGlossaryInfo(const std::string& pageTemplate, const std::string& header, const FDateText& dateText,
                             const FLanguageText& languageText = nullptr);

struct SLanguagesSetup {
  platform::IDefaults* defaults = nullptr;
  FFormat format;
  FDateText dateText = MediumDateText;
  // The bundle's "GlossaryInfo.html".
  std::string glossaryInfoTemplate;
};

class CLanguagesModel {
public:
  explicit CLanguagesModel(SLanguagesSetup setup);

  // The engine's list of installed glossaries; nothing when the engine gave
  // none (the last list stays in use, and before the first the stored
  // entries stay as they are). Rebuilds.
  void SetInstalledGlossaries(std::optional<GlossaryRecords> glossaries);
  // Rebuilds the outline from the setting and the installed glossaries and
  // stores it.
  void Rebuild();

  const platform::CPlistValue& Languages() const { return m_languages; }
  bool HasGlossaryList() const { return m_glossaries.has_value(); }
  int LanguageCount() const;
  int GlossaryCount(int language) const;
  // A language with at least one glossary.
  bool IsExpandable(int language) const;
  std::string Name(const SItem& item) const;
  bool IsOn(const SItem& item) const;
  const SGlossaryRecord* Record(const std::string& uri) const;
  std::string Uri(const SItem& item) const;

  // Expansion: collapsed languages are remembered while the pane lives.
  bool IsCollapsed(int language) const;
  // False while a drag runs.
  bool ShouldExpand(int language, bool dragging);
  void DidCollapse(int language);

  // The check box of an item; stores the setting.
  void SetOn(const SItem& item, bool on);

  // Drag and drop. Only a single item is dragged.
  static bool CanDrag(const std::vector<SItem>& items) { return items.size() == 1; }
  // The operation a drop at proposed would make, with proposed retargeted
  // where the rules move it.
  EDropOperation ValidateDrop(const SDragged& dragged, SDropTarget& proposed) const;
  // Performs a validated drop; files go to install. Stores the setting.
  bool AcceptDrop(const SDragged& dragged, const SDropTarget& target,
                  const std::function<void(const std::vector<std::string>&)>& install);

  // Deletion: a glossary, or a language with glossaries.
  bool ShouldDelete(const SItem& item) const;
  // The question to ask, and the URIs to delete when the user confirms.
  struct SDeleteQuestion {
    std::string message, informative, yes, no;
    std::vector<std::string> uris;
  };
  // registryName gives a glossary's name as the installed-glossary registry
  // holds it.
  SDeleteQuestion DeleteQuestion(const SItem& item, const std::function<std::string(const std::string&)>& registryName) const;

  // Information pages: of a language, or of every glossary when none.
  std::string LanguageInfoPage(std::optional<int> language) const;
  std::string GlossaryInfoPage(const SItem& glossary) const;

private:
  platform::CPlistValue* LanguageEntry(int language);
  const platform::CPlistValue* LanguageEntry(int language) const;
  const platform::CPlistValue* GlossaryEntry(const SItem& item) const;
  int64_t LanguageValue(int language) const;
  void Store();

  SLanguagesSetup m_setup;
  platform::CPlistValue m_languages = platform::CPlistValue::Array();
  std::optional<GlossaryRecords> m_glossaries;
  std::set<std::string> m_collapsed;
};

}  // namespace talvero::prefs

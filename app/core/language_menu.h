#pragma once
// The language menus as models: the languages that are on stand above the
// separator, the others in the submenu of the last item, which is enabled
// exactly when that submenu has items. Each item's tag is the language
// number; choosing it looks the search field's text up in that language.

#include "platform/plist/plist.h"

#include <cstdint>
#include <string>
#include <vector>

namespace talvero {

struct SLanguageMenuItem {
  int64_t tag = 0;
  std::string title;
};

struct SLanguageMenu {
  std::vector<SLanguageMenuItem> above;    // before the separator, in order
  std::vector<SLanguageMenuItem> submenu;  // the other languages, in order
  bool submenuEnabled = false;
};

// The menu for the "Languages" setting (an array of entries with "value",
// "name" and "on"); entries that are not dictionaries are skipped.
SLanguageMenu BuildLanguageMenu(const platform::CPlistValue* languages);

}  // namespace talvero

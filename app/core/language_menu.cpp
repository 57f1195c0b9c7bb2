/*
 * Sorts the entries of the "Languages" setting into the two lists of the menu model in a single
 * pass. A null pointer or a value that is not an array gives an empty menu with its submenu
 * disabled.
 */
#include "app/core/language_menu.h"

#include "app/core/engine_bridge.h"
#include "app/core/languages.h"

namespace talvero {

SLanguageMenu BuildLanguageMenu(const platform::CPlistValue* languages) {
  SLanguageMenu menu;
  if (languages != nullptr && languages->Kind() == platform::CPlistValue::EKind::array) {
    for (const platform::CPlistValue& entry : languages->Items()) {
      if (!entry.IsDict()) continue;
      SLanguageMenuItem item;
      if (const platform::CPlistValue* value = entry.Find(kLanguageValue)) item.tag = value->IntegerValue();
      if (const platform::CPlistValue* name = entry.Find(kLanguageName)) item.title = name->Text();
      // An entry without the "on" key counts as off and goes to the submenu.
      const platform::CPlistValue* on = entry.Find(kLanguageOn);
      (on != nullptr && on->BooleanValue() ? menu.above : menu.submenu).push_back(item);
    }
  }
  menu.submenuEnabled = !menu.submenu.empty();
  return menu;
}

}  // namespace talvero

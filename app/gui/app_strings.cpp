/*
 * Loads a string table once, in the constructor, and answers lookups from it. Format builds on
 * Text, so an unknown key becomes the format itself and still has its placeholders filled.
 */
#include "app/gui/app_strings.h"

#include "app/core/app_log.h"
#include "platform/plist/plist.h"

namespace talvero {

CAppStrings::CAppStrings(const IResources& resources) {
  std::string text, error;
  platform::CPlistValue table;
  if (!resources.Text("Localizable", "plist", text) || !platform::ParsePlist(text, table, error) || !table.IsDict()) {
    AppLog("Cannot read the texts (Localizable.plist in " + resources.Folder() + ")" + (error.empty() ? "" : ": " + error));
    return;
  }
  for (const auto& [key, value] : table.Entries()) m_texts[key] = value.Text();
}

std::string CAppStrings::Text(const std::string& key) const {
  const auto found = m_texts.find(key);
  return found != m_texts.end() ? found->second : key;
}

std::string CAppStrings::Format(const std::string& key, const std::vector<std::string>& arguments) const {
  const std::string format = Text(key);
  std::string out;
  size_t next = 0;
  for (size_t at = 0; at < format.size(); ++at) {
    if (format[at] == '%' && at + 1 < format.size() && (format[at + 1] == '@' || format[at + 1] == 'd')) {
      // A placeholder without an argument is left out: "%@ of %d" with only "3" gives "3 of ".
      // Surplus arguments are ignored.
      if (next < arguments.size()) out += arguments[next];
      ++next;
      ++at;
      continue;
    }
    out += format[at];
  }
  return out;
}

}  // namespace talvero

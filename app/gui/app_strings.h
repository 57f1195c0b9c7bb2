#pragma once
// The application's texts by key, from the resources' "Localizable"
// property list. A key without a text shows as itself. Formats take their
// arguments in order at each "%@" or "%d"; arguments are inserted as they
// are (they are shown as plain text, never read as markup or formats).

#include "app/core/engine_bridge.h"

#include <map>
#include <string>
#include <vector>

namespace talvero {

class CAppStrings {
public:
  CAppStrings() = default;
  // Reads the table; a missing or unparsable one is logged and left empty.
  explicit CAppStrings(const IResources& resources);
  std::string Text(const std::string& key) const;
  std::string Format(const std::string& key, const std::vector<std::string>& arguments) const;

private:
  std::map<std::string, std::string> m_texts;
};

}  // namespace talvero

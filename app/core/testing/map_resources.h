#pragma once
// Bundle resources held in memory by "name.type", for tests.

#include "app/core/engine_bridge.h"

#include <map>
#include <string>

namespace talvero {

class CMapResources : public IResources {
public:
  std::map<std::string, std::string> texts;
  bool Text(const std::string& name, const std::string& type, std::string& text) const override {
    const auto found = texts.find(name + "." + type);
    if (found == texts.end()) return false;
    text = found->second;
    return true;
  }
  std::string Folder() const override { return "/res"; }
};

}  // namespace talvero

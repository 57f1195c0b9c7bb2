#pragma once
// Test-only: XML messages parsed against the built-in names schema and
// written back, as the C interface reads and writes them.

#include "engine/registry/server_reg.h"

#include <string>

namespace MessageTrees {

// The DOM_ServerMessage names of the built-in schema; never released.
inline IBServerReg* MessageNames() {
  static IBServerReg* const tree = BuildEmbeddedNamesTree();
  return tree->open(10006, 10);
}

// A new tree the caller releases; null or not ok when the text does not
// parse.
inline IBServerReg* Parse(const std::string& xml) {
  int consumed = 0;
  int line = 0;
  return GetSR()->from_xml(xml.c_str(), &consumed, MessageNames(), &line);
}

inline std::string Xml(IBServerReg* tree) {
  char* text = nullptr;
  int length = 0;
  if (tree->to_xml(&text, &length, MessageNames(), false) != 0 || text == nullptr) return {};
  std::string xml(text);
  GetSR()->sr_free(text);
  return xml;
}

}  // namespace MessageTrees

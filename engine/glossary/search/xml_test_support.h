#pragma once
// Test helpers: whether result and page XML fragments are well-formed, read
// by libxml2 inside a root element that declares the tvo prefix.

#include "engine/glossary/search/search_test_support.h"

#include <libxml/parser.h>

#include <string>

namespace search_test {

inline bool ParsesAsXml(const std::string& body) {
  const std::string document = "<r xmlns:tvo='urn:schemas-talvero-com:tvo'>" + body + "</r>";
  xmlDocPtr doc = xmlReadMemory(document.data(), static_cast<int>(document.size()), "fragment.xml", "UTF-8",
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  const bool ok = doc != nullptr;
  xmlFreeDoc(doc);
  return ok;
}

inline bool PageParses(const WString& page) { return ParsesAsXml(Utf8FromWide(page)); }

}  // namespace search_test

#pragma once
// The checks the fuzz targets that write XML share: whether a document, or a
// fragment wrapped in an element that declares the tvo namespace, is
// well-formed XML to libxml2, and whether a page reads as HTML (no network,
// no messages).
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <string>

namespace FuzzXml {

// libxml2's messages are dropped: ill-formed input is what the targets feed.
inline void Quiet(void*, const char*, ...) {}

inline void SilenceLibxml() {
  static const bool silenced = [] {
    xmlSetGenericErrorFunc(nullptr, Quiet);
    return true;
  }();
  (void)silenced;
}

inline bool DocumentParses(const std::string& text) {
  SilenceLibxml();
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "reply.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  const bool ok = doc != nullptr;
  xmlFreeDoc(doc);
  return ok;
}

inline bool ReadsAsHtml(const std::string& page) {
  SilenceLibxml();
  htmlDocPtr doc = htmlReadMemory(page.data(), static_cast<int>(page.size()), nullptr, "UTF-8",
                                  HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
  const bool ok = doc != nullptr;
  xmlFreeDoc(doc);
  return ok;
}

inline bool FragmentParses(const std::string& body) {
  SilenceLibxml();
  const std::string document = "<r xmlns:tvo='urn:schemas-talvero-com:tvo'>" + body + "</r>";
  xmlDocPtr doc = xmlReadMemory(document.data(), static_cast<int>(document.size()), "fragment.xml", "UTF-8",
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  const bool ok = doc != nullptr;
  xmlFreeDoc(doc);
  return ok;
}

}  // namespace FuzzXml

/*
 * Parses, queries and prints XML through libxml2. Parse, FromCopyOf and Adopt each end by handing
 * a libxml2 tree to a CXmlDocument, which frees it in its destructor. Select runs the XPath
 * queries, and Last takes the end of its list. The elements they return are pointers into that
 * tree, so they must not be used once the object is gone.
 */
#include "platform/xml/xml_document.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <climits>

namespace platform {
namespace {

// Parser messages go nowhere: a failure is told through the error text.
void QuietErrors(void*, const char*, ...) {}

}  // namespace

std::unique_ptr<CXmlDocument> CXmlDocument::Parse(std::string_view text, std::string& error) {
  if (text.empty()) {
    error = "empty document";
    return nullptr;
  }
  // Checked before the parser sees the text; the limit of 16,777,216 bytes also keeps the cast of
  // the size to int below from overflowing.
  if (text.size() > kXmlMaxBytes) {
    error = "document of " + std::to_string(text.size()) + " bytes, above the limit of " +
            std::to_string(kXmlMaxBytes);
    return nullptr;
  }
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (context == nullptr) {
    error = "out of memory";
    return nullptr;
  }
  xmlSetGenericErrorFunc(nullptr, QuietErrors);
  // No XML_PARSE_NOENT (entities stay references), no DTD loading, no
  // network.
  xmlDocPtr doc = xmlCtxtReadMemory(context, text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr || !context->wellFormed) {
    // The error record belongs to the context, so its message is copied into error before the
    // context is freed. The parser ends messages with a newline, which is trimmed so that the line
    // number and text make one line.
    const xmlError* last = xmlCtxtGetLastError(context);
    error = last != nullptr && last->message != nullptr ? last->message : "not well-formed XML";
    while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) error.pop_back();
    if (last != nullptr) error = "line " + std::to_string(last->line) + ": " + error;
    if (doc != nullptr) xmlFreeDoc(doc);
    xmlFreeParserCtxt(context);
    return nullptr;
  }
  xmlFreeParserCtxt(context);
  if (xmlDocGetRootElement(doc) == nullptr) {
    xmlFreeDoc(doc);
    error = "no root element";
    return nullptr;
  }
  return std::unique_ptr<CXmlDocument>(new CXmlDocument(doc));
}

std::unique_ptr<CXmlDocument> CXmlDocument::FromCopyOf(Node node) {
  if (node == nullptr) return nullptr;
  xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
  // The 1 asks for a deep copy with attributes and children. The copy is tied to doc but not yet
  // linked into it; xmlDocSetRootElement does that, after which freeing doc frees the copy too.
  xmlNodePtr copy = xmlDocCopyNode(node, doc, 1);
  if (copy == nullptr) {
    xmlFreeDoc(doc);
    return nullptr;
  }
  xmlDocSetRootElement(doc, copy);
  // Namespaces declared above the node come with it.
  xmlReconciliateNs(doc, copy);
  return std::unique_ptr<CXmlDocument>(new CXmlDocument(doc));
}

// Ownership passes to the new object, so the caller must not free doc afterwards.
std::unique_ptr<CXmlDocument> CXmlDocument::Adopt(_xmlDoc* doc) {
  if (doc == nullptr) return nullptr;
  return std::unique_ptr<CXmlDocument>(new CXmlDocument(doc));
}

CXmlDocument::~CXmlDocument() {
  xmlFreeDoc(m_doc);
}

CXmlDocument::Node CXmlDocument::Root() const {
  return xmlDocGetRootElement(m_doc);
}

// The prefix is bound here and not taken from the document, so "tvo:A" matches by namespace even
// where the document writes another prefix. An expression that yields a number or string, such as
// count(//a), gives an empty list.
std::vector<CXmlDocument::Node> CXmlDocument::Select(const std::string& xpath, Node context) const {
  std::vector<Node> nodes;
  xmlXPathContextPtr xp = xmlXPathNewContext(m_doc);
  if (xp == nullptr) return nodes;
  xmlXPathRegisterNs(xp, BAD_CAST "tvo", BAD_CAST kTvoNamespace);
  // Relative paths start at this node; a path that starts with "/" or "//" still searches from the
  // document's root.
  if (context != nullptr) xp->node = context;
  xmlSetGenericErrorFunc(nullptr, QuietErrors);
  xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST xpath.c_str(), xp);
  if (result != nullptr && result->type == XPATH_NODESET && result->nodesetval != nullptr) {
    for (int i = 0; i < result->nodesetval->nodeNr; ++i) nodes.push_back(result->nodesetval->nodeTab[i]);
  }
  // This releases the list of results; the elements it named stay in the document.
  xmlXPathFreeObject(result);
  xmlXPathFreeContext(xp);
  return nodes;
}

CXmlDocument::Node CXmlDocument::Last(const std::string& xpath, Node context) const {
  const std::vector<Node> nodes = Select(xpath, context);
  return nodes.empty() ? nullptr : nodes.back();
}

// Looks at direct children only: <V>a<i>b</i>c</V> gives "ac", where StringValue gives "abc".
// Entity references are skipped.
std::string CXmlDocument::OwnText(Node node) {
  std::string text;
  if (node == nullptr) return text;
  for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
    if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && child->content != nullptr) {
      text += reinterpret_cast<const char*>(child->content);
    }
  }
  return text;
}

std::string CXmlDocument::StringValue(Node node) {
  if (node == nullptr) return "";
  xmlChar* content = xmlNodeGetContent(node);
  std::string text = content != nullptr ? reinterpret_cast<const char*>(content) : "";
  // libxml2 allocated this string for the caller, so it is freed once copied.
  xmlFree(content);
  return text;
}

std::string CXmlDocument::NodeText(Node node) const {
  if (node == nullptr) return "";
  xmlBufferPtr buffer = xmlBufferCreate();
  // Level 0 and format 0 add no indentation, so the text keeps the document's own white space.
  xmlNodeDump(buffer, m_doc, node, 0, 0);
  std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)), static_cast<size_t>(xmlBufferLength(buffer)));
  xmlBufferFree(buffer);
  return text;
}

// libxml2 keeps the prefix apart from the name: tvo:Glossary gives "Glossary".
std::string CXmlDocument::LocalName(Node node) {
  return node != nullptr && node->name != nullptr ? reinterpret_cast<const char*>(node->name) : "";
}

}  // namespace platform

#pragma once
// XML documents from outside: parsed by libxml2 with no network, no DTD
// loaded, entity references kept as they are (never expanded) and a size
// limit; queried by XPath with the prefix "tvo" bound to the suite's
// namespace. Stands in for the platform's XML document and XPath services.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct _xmlDoc;
struct _xmlNode;

namespace platform {

// The namespace of the suite's reply documents, bound to the prefix "tvo".
inline constexpr char kTvoNamespace[] = "urn:schemas-talvero-com:tvo";
// The largest document the parser takes.
inline constexpr size_t kXmlMaxBytes = 16u << 20;

class CXmlDocument {
public:
  using Node = _xmlNode*;

  // Null with the reason in error for text that is not well-formed XML,
  // above kXmlMaxBytes, or empty.
  static std::unique_ptr<CXmlDocument> Parse(std::string_view text, std::string& error);
  // A new document whose root is a copy of node (with the namespaces it
  // uses declared on it).
  static std::unique_ptr<CXmlDocument> FromCopyOf(Node node);
  // Takes over a libxml2 document (freed with the object); null for null.
  static std::unique_ptr<CXmlDocument> Adopt(_xmlDoc* doc);
  ~CXmlDocument();
  CXmlDocument(const CXmlDocument&) = delete;
  CXmlDocument& operator=(const CXmlDocument&) = delete;

  Node Root() const;
  // The nodes an XPath expression selects, in document order, from context
  // (the document when null). Empty for an expression that does not
  // compile or selects no nodes.
  std::vector<Node> Select(const std::string& xpath, Node context = nullptr) const;
  // The last node selected, or null.
  Node Last(const std::string& xpath, Node context = nullptr) const;

  // The text of an element's own text and CDATA children (not of its child
  // elements): the value of an element of the engine's replies, whose
  // children carry its infos.
  static std::string OwnText(Node node);
  // The XPath string value: every text below the node.
  static std::string StringValue(Node node);
  // The node written as XML text (an element with its content).
  std::string NodeText(Node node) const;
  // The local name of an element, empty for null.
  static std::string LocalName(Node node);

  _xmlDoc* Get() const { return m_doc; }

private:
  explicit CXmlDocument(_xmlDoc* doc) : m_doc(doc) {}
  _xmlDoc* m_doc;
};

}  // namespace platform

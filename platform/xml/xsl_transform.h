#pragma once
// XSL style sheets over libxslt. A style sheet may neither read nor write
// files nor reach the network: documents it asks for (document(), imports)
// and output files are refused.

#include "platform/xml/xml_document.h"

#include <memory>
#include <string>

namespace platform {

class CXslTransform {
public:
  // Null with the reason in error when the text is no style sheet.
  static std::unique_ptr<CXslTransform> Compile(const std::string& text, std::string& error);
  ~CXslTransform();
  CXslTransform(const CXslTransform&) = delete;
  CXslTransform& operator=(const CXslTransform&) = delete;

  // The document transformed without parameters; null with the reason in
  // error when the transform fails.
  std::unique_ptr<CXmlDocument> Apply(const CXmlDocument& input, std::string& error) const;

private:
  explicit CXslTransform(void* sheet) : m_sheet(sheet) {}
  void* m_sheet;
};

}  // namespace platform

#pragma once
// Stores the files a glossary's properties carry while its header XML is
// made: icons in the sub-folder "icons/", manuals in "manuals/", each under
// the name and path the request context gives (the glossary and its URI
// name them) and the reference put in the header; display templates become
// the property's text. A path that would leave its sub-folder is refused,
// and files are replaced atomically, only when older than the glossary.

#include "engine/foundation/strings/base_string.h"
#include "engine/glossary/attributes/glossary_attributes.h"
#include "engine/glossary/properties/glossary_properties_decoder.h"

class IBSTransContext;

class CContentServerPropertyFilesExtractor : public IGlossaryPropertyFilesExtractor {
public:
  // context may be null: then no file is stored.
  CContentServerPropertyFilesExtractor(const SCommonDictionaryAttributes& attributes, IBSTransContext* context)
      : m_uri(attributes.GlossaryURI), m_context(context), m_attributes(attributes) {}

  bool ExtractPropertyAsFile(int id, const wchar_t* kind, const wchar_t* extensionOrName, const unsigned char* data,
                             uint32_t length, TVO::BaseString<wchar_t>& value) override;

private:
  TVO::BaseString<char> m_uri;
  IBSTransContext* m_context;
  const SCommonDictionaryAttributes& m_attributes;
};

// Whether path is folder-less name inside a sub-folder called subFolder
// (no "..", no empty or "." parts, the file name plain).
bool IsPathInSubFolder(const TVO::BaseString<wchar_t>& path, const wchar_t* subFolder);

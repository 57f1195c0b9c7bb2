#pragma once
// The small maps the server loads at start from files the configuration
// names and consults by glossary URI: localised header values, better
// glossary names and the display templates of the query-string replies.

#include "engine/foundation/strings/base_string.h"
#include "engine/server/content/glossary_headers.h"

#include <map>
#include <vector>

class IBServerReg;

// A compiled XSL display template; released by the map that holds it.
class IBCommonXSL {
public:
  // Transforms a UTF-8 document into output; true on success.
  virtual bool Transform(const TVO::BaseString<char>& input, TVO::BaseString<char>& output) = 0;
  virtual void Release() = 0;

protected:
  ~IBCommonXSL() = default;
};

// Localised texts of glossary header properties, by URI and header element
// name (such as "tvo:Title").
class CGlossaryLocalizationValues : public IGlossaryHeaderValues {
public:
  using NString = TVO::BaseString<char>;
  using WString = TVO::BaseString<wchar_t>;

  ~CGlossaryLocalizationValues() override = default;

  // Reads the localisation file against the names tree (borrowed): a
  // CSI_GlossLocalization list of glossaries, each with its named values.
  // A file that cannot be read or parsed logs 0xC0B60080 with the path,
  // leaves the map empty and answers false.
  bool Init(const WString& path, IBServerReg* names);
  bool IsGlossAvailable(const NString& uri) const override { return m_values.count(uri) != 0; }
  // False when the URI or the property is missing.
  bool GetHeaderValue(const NString& uri, const WString& property, WString& value) const override;
  size_t size() const { return m_values.size(); }

private:
  std::map<NString, std::map<WString, WString>> m_values;
};

// Display names that replace glossary titles, by URI, read from a text
// file of "URI<tab>name" lines.
class CBetterDictionaryNames {
public:
  using NString = TVO::BaseString<char>;

  virtual ~CBetterDictionaryNames() = default;

  // Empty lines, lines with an empty URI and lines that are not UTF-8 text
  // (these logged) are skipped; a line without a tab is a URI with an
  // empty name; a later line replaces an earlier one of the same URI. False
  // when the file cannot be read; the map is then empty.
  bool Init(const TVO::BaseString<wchar_t>& path);
  void InitFromText(const char* text, size_t length);
  bool GetBetterDictionaryName(const NString& uri, TVO::BaseString<wchar_t>& name) const;
  size_t size() const { return m_names.size(); }

private:
  std::map<NString, NString> m_names;
};

// Compiled display templates by name. The engine has no XSL processor, so
// Init only finds the template files of the folder's sub-folders and
// registers none: every look-up answers null and the callers send their
// documents untransformed.
class CDisplayTemplatesMap {
public:
  using NString = TVO::BaseString<char>;

  virtual ~CDisplayTemplatesMap() { ReleaseTemplates(); }

  // The template files found ("<folder>/<sub-folder>/<templateName>").
  size_t Init(const TVO::BaseString<wchar_t>& folder, const TVO::BaseString<wchar_t>& templateName);
  IBCommonXSL* FindTemplateByName(const NString& name) const;
  // Takes over a compiled template under the name; one held under that
  // name before is released.
  void RegisterTemplate(const NString& name, IBCommonXSL* compiled);
  void ReleaseTemplates();
  size_t size() const { return m_templates.size(); }
  // The template names, in key order.
  std::vector<NString> GetTemplateNames() const {
    std::vector<NString> names;
    for (const auto& entry : m_templates) names.push_back(entry.first);
    return names;
  }

private:
  std::map<NString, IBCommonXSL*> m_templates;
};

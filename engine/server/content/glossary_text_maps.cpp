/*
 * Loads and answers three kinds of lookup: localized header values by glossary URI and property,
 * display names by glossary URI, and compiled display templates by name. Each Init drops the
 * earlier content before it reads anything, so a failed load leaves the map empty and not stale.
 * The lookups change nothing and report a missing key with false or a null pointer. No method here
 * takes a lock, so loading and registering must not overlap with lookups.
 */
#include "engine/server/content/glossary_text_maps.h"

#include "engine/foundation/files/bfile.h"
#include "platform/files/file_environment.h"
#include "engine/foundation/files/mapped_text_file.h"
#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/text_lines.h"
#include "engine/registry/accessors/dom_localize.h"
#include "engine/registry/server_reg.h"

#include <memory>
#include <string>

namespace {

// "Server file not valid: %ls"
constexpr int kServerFileNotValid = static_cast<int>(0xC0B60080u);
constexpr int kDomRootId = 10006;

}  // namespace

bool CGlossaryLocalizationValues::Init(const WString& path, IBServerReg* names) {
  m_values.clear();
  int line = 0;
  // A missing or failed names registry skips the parsing and ends in the same logged failure as a
  // file without the expected root.
  IBServerReg* tree = names != nullptr && names->ok() ? GetSR()->from_xml_file(path.c_str(), names, &line) : nullptr;
  IBServerReg* node = tree != nullptr && tree->ok() ? tree->open(kDomRootId, BDomCSLocalize::kElementId) : nullptr;
  if (node == nullptr || !node->ok()) {
    if (tree != nullptr) tree->Release();
    ReportLog(kServerFileNotValid, path.c_str());
    return false;
  }
  {
    // The inner block makes root go away before the tree it reads from is released below.
    BDomCSLocalize root(node, false);
    BDomList<BDomGlossLocalized>* list = root.OpenGlossLocalizedList();
    for (BDomGlossLocalized* item = list != nullptr ? list->GetNext() : nullptr; item != nullptr;
         item = list->GetNext()) {
      std::map<WString, WString> values;
      BDomList<BDomLocalizedValue>* valueList = item->OpenLocalizedValueList();
      for (BDomLocalizedValue* value = valueList != nullptr ? valueList->GetNext() : nullptr; value != nullptr;
           value = valueList->GetNext()) {
        WString name;
        WString text;
        value->GetValue(name);
        value->GetLocalization(text);
        // When a name occurs twice in one glossary, the later text wins.
        values[name] = text;
      }
      NString uri;
      item->GetGlossURI(uri);
      // A glossary without values gets no entry, and a URI that comes up again with values
      // replaces the earlier set as a whole; the two are not merged.
      if (!values.empty()) m_values[uri] = std::move(values);
    }
  }
  tree->Release();
  return true;
}

// On false, value keeps what the caller had in it, so a default can be set beforehand. A property
// stored with an empty text still gives true.
bool CGlossaryLocalizationValues::GetHeaderValue(const NString& uri, const WString& property, WString& value) const {
  const auto glossary = m_values.find(uri);
  if (glossary == m_values.end()) return false;
  const auto found = glossary->second.find(property);
  if (found == glossary->second.end()) return false;
  value = found->second;
  return true;
}

bool CBetterDictionaryNames::Init(const TVO::BaseString<wchar_t>& path) {
  m_names.clear();
  return ReadMappedTextFile(path, [this](const char* text, size_t length) { InitFromText(text, length); });
}

// Adds to the names already held; the clearing is done in Init.
void CBetterDictionaryNames::InitFromText(const char* text, size_t length) {
  ForEachTextLine(std::string_view(text, length), [this](std::string_view line) {
    if (line.empty()) return;
    // The check is made line by line, so one bad line costs only its own entry. It also means that
    // GetBetterDictionaryName converts only names that passed as UTF-8.
    if (!IsUtf8Text(line)) {
      ReportLog(kPlainTextLogCode, L"A better glossary names line that is not UTF-8 text was skipped");
      return;
    }
    // For "urn:a", a tab and "Birds", tab is 5, the URI is the first 5 characters and the name
    // starts at 6. Further tabs stay in the name. Without a tab, the whole line is the URI and the
    // name is empty; a line that starts with a tab is skipped.
    const size_t tab = line.find('\t');
    const std::string_view uri = line.substr(0, tab);
    if (uri.empty()) return;
    const std::string_view name = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
    m_names[NString(uri.data(), uri.size())] = NString(name.data(), name.size());
  });
}

bool CBetterDictionaryNames::GetBetterDictionaryName(const NString& uri, TVO::BaseString<wchar_t>& name) const {
  const auto found = m_names.find(uri);
  if (found == m_names.end()) return false;
  name = WideFromUtf8(std::string_view(found->second.data(), found->second.size()));
  return true;
}

// Returns how many direct subfolders hold a regular file called templateName; 0 also stands for a
// path that can't be converted or a folder that can't be listed. It leaves the map empty, so
// templates have to be registered after this call.
size_t CDisplayTemplatesMap::Init(const TVO::BaseString<wchar_t>& folder,
                                  const TVO::BaseString<wchar_t>& templateName) {
  ReleaseTemplates();
  std::string base;
  std::string name;
  std::vector<std::string> entries;
  if (!NarrowFilePath(folder, base) || !NarrowFilePath(templateName, name) ||
      FileEnvironment().ListFolder(base, entries) != 0) {
    return 0;
  }
  // "skins" becomes "skins/", giving paths like "skins/dark/main.xsl". An empty base stays empty,
  // since a slash there would turn a relative path into one from the root.
  if (!base.empty() && base.back() != '/') base += '/';
  size_t found = 0;
  for (const std::string& entry : entries) {
    SFileInfo folderInfo;
    SFileInfo fileInfo;
    const std::string file = base + entry + "/" + name;
    if (entry == "." || entry == ".." || FileEnvironment().Stat(base + entry, folderInfo) != 0 ||
        !folderInfo.isFolder || FileEnvironment().Stat(file, fileInfo) != 0 || !fileInfo.isRegular) {
      continue;
    }
    // Without an XSL processor the template is found but not compiled.
    ++found;
  }
  return found;
}

// The pointer is lent without an added reference: it may die when the name is registered again or
// the templates are released.
IBCommonXSL* CDisplayTemplatesMap::FindTemplateByName(const NString& name) const {
  const auto found = m_templates.find(name);
  return found == m_templates.end() ? nullptr : found->second;
}

// The map takes over the caller's reference, as it adds none and releases it later. Registering
// the same pointer again releases nothing, which keeps the stored object from being dropped while
// still in use.
void CDisplayTemplatesMap::RegisterTemplate(const NString& name, IBCommonXSL* compiled) {
  IBCommonXSL*& slot = m_templates[name];
  if (slot != nullptr && slot != compiled) slot->Release();
  slot = compiled;
}

void CDisplayTemplatesMap::ReleaseTemplates() {
  for (auto& [name, compiled] : m_templates) {
    if (compiled != nullptr) compiled->Release();
  }
  m_templates.clear();
}

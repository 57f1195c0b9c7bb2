/*
 * Writes one page of a glossary's alphabetical listing as indented XML text. GetXML builds the
 * element by calling the smaller methods in a fixed order: headers with title, icon, language and
 * direction, then the initial letters, the page's place and its terms. The methods that write tags
 * append to the string they are given, while GetFriendlyURI and CopyLangIsoNameUCase replace its
 * content. The setters only store values, so they must run before GetXML.
 */
#include "engine/glossary/search/glossary_page_xml.h"

#include "engine/foundation/languages/language_tables.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/xml_url_escaping.h"
#include "engine/glossary/search/search_context.h"

#include <string>

namespace {

using WString = TVO::BaseString<wchar_t>;

void AppendEscaped(WString& out, const WString& text) {
  AppendXML(out, text);
}

void AppendDecimal(WString& out, uint32_t value) {
  const std::string digits = std::to_string(value);
  out.append(digits.begin(), digits.end());
}

}  // namespace

void CGlossaryPageXML::GetFriendlyURI(WString& out) const {
  out.clear();
  ConvertTextFormat(m_attributes.GlossaryURI.data(), static_cast<uint32_t>(m_attributes.GlossaryURI.size()), kUtf8CodePage,
                    out);
}

void CGlossaryPageXML::AddDirectionTag(WString& out) const {
  out += L"    <tvo:Direction>";
  out += m_attributes.SourceIsRightToLeft ? L"rtl" : L"ltr";
  out += L"</tvo:Direction>\n";
}

void CGlossaryPageXML::CopyLangIsoNameUCase(int language, WString& out) {
  out = TargetLanguage::GetIsoName(language);
  out.MakeUpper();
}

// Starts from the header's language and lets a classification override it. The loop stops at the
// first index that is not negative: for the indexes -1, 7, 9 it ends with 7. If all are negative
// the last of them stays. A language without a name is shown as All with an empty ISO code.
void CGlossaryPageXML::AddTargetLanguageTag(WString& out) const {
  int language = m_attributes.TargetLanguageIndex;
  if (m_classifications != nullptr) {
    if (const SGlossaryClassification* c = m_classifications->GetGlossaryClassification(m_attributes.GlossaryURI)) {
      for (const auto& [index, level] : c->languages) {
        language = index;
        if (index >= 0) {
          break;
        }
      }
    }
  }
  WString name = TargetLanguage::GetName(language);
  WString iso;
  if (name.empty()) {
    name = L"All";
  } else {
    CopyLangIsoNameUCase(language, iso);
  }
  out += L"    <tvo:TargetLanguage tvo:Name='";
  AppendEscaped(out, name);
  out += L"' tvo:ISOCode='";
  AppendEscaped(out, iso);
  out += L"'/>\n";
}

void CGlossaryPageXML::GetInitialsXML(WString& out) const {
  out += L"    <tvo:InitialLetters>\n";
  for (const wchar_t letter : m_initialLetters) {
    out += L"      <tvo:Letter>";
    AppendEscaped(out, WString(&letter, 1));
    out += L"</tvo:Letter>\n";
  }
  out += L"    </tvo:InitialLetters>\n";
}

void CGlossaryPageXML::GetIndexLocationXML(WString& out) const {
  out += L"    <tvo:IndexLocation tvo:Letter=\"";
  // Letter 0 means that none is set; the attribute is then written empty instead of carrying a
  // null character.
  if (m_currentLetter != 0) {
    AppendEscaped(out, WString(&m_currentLetter, 1));
  }
  out += L"\" tvo:CurrentPageNumber=\"";
  AppendDecimal(out, m_currentPage);
  out += L"\" tvo:NumberOfPages=\"";
  AppendDecimal(out, m_numberOfPages);
  out += L"\"/>\n";
}

void CGlossaryPageXML::ReplaceForwardSlashWithSpace(WString& text) {
  for (wchar_t& c : text) {
    if (c == L'/') {
      c = L' ';
    }
  }
}

void CGlossaryPageXML::GetTermsXML(WString& out) const {
  out += L"    <tvo:Terms>\n";
  for (const WString& term : m_terms) {
    // The replacement works on a copy, so GetTerms still returns the terms with their slashes.
    WString shown = term;
    ReplaceForwardSlashWithSpace(shown);
    out += L"      <tvo:Term>";
    AppendEscaped(out, shown);
    out += L"</tvo:Term>\n";
  }
  out += L"    </tvo:Terms>\n";
}

// For "12AB" leading is 2 and the result is "AB12". Only the run at the front moves, so "1A2"
// becomes "A21". The unsigned cast keeps a negative wchar_t from counting as a low character.
void CGlossaryPageXML::RearrangeInitialLetters(WString& letters) {
  size_t leading = 0;
  while (leading < letters.size() && static_cast<uint32_t>(letters[leading]) <= 64) {
    ++leading;
  }
  if (leading != 0 && leading != letters.size()) {
    letters = WString(letters.substr(leading) + letters.substr(0, leading));
  }
}

void CGlossaryPageXML::GetXML(IBSTransContext* context, WString& out) const {
  WString uri;
  GetFriendlyURI(uri);
  out += L"  <tvo:Glossary tvo:URI='";
  AppendEscaped(out, uri);
  out += L"' ";
  // An ID of 0 stands for none, and the attribute is left out.
  if (m_glossaryID != 0) {
    out += L"tvo:id='";
    AppendDecimal(out, m_glossaryID);
    out += L"' ";
  }
  out += L">\n";

  WString icon;
  if (context != nullptr) {
    // The icon is the file of the glossary's icon property.
    WString unique;
    WString path;
    WString link;
    // Only the link is used. Without a context, or when the call fails, the Icon element is still
    // written, but empty.
    if (context->CreateUniqueFileName(WString(), WString(), m_attributes.GlossaryURI,
                                      IBSInternalFileCallback::kExtractedPropertyFile, kPropGlossaryIcon, unique,
                                      path, link)) {
      icon = link;
    }
  }
  out += L"  <tvo:GlossaryHeaders>\n    <tvo:Title>";
  AppendEscaped(out, m_attributes.WideTitle);
  out += L"</tvo:Title>\n    <tvo:Icon>";
  AppendEscaped(out, icon);
  out += L"</tvo:Icon>\n";
  AddTargetLanguageTag(out);
  AddDirectionTag(out);
  out += L"  </tvo:GlossaryHeaders>\n";
  GetInitialsXML(out);
  GetIndexLocationXML(out);
  GetTermsXML(out);
  out += L"  </tvo:Glossary>\n";
}

// The result model written as the result XML: fixed literals in a fixed
// order with fixed indentation. Texts from glossaries (terms, attribute
// values, transcriptions, URIs) are escaped; definition texts are already
// XML and go in as they are.

#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/xml_url_escaping.h"
#include "engine/glossary/search/result_model.h"

using WString = TVO::BaseString<wchar_t>;

namespace {

// A count of zero or less adds nothing; cast unchecked, a negative n would become a huge size_t.
void Indent(WString& out, int n) {
  out.append(static_cast<size_t>(n > 0 ? n : 0), L' ');
}

// An attribute value between single quotes: the five entities, and
// characters XML does not allow as blanks.
void AppendValue(WString& out, const WString& value) {
  AppendXML(out, value);
}

bool IsNameStart(wchar_t c) {
  // These are XML's name start ranges. The gaps matter: 0xD7 and 0xF7, the multiplication and
  // division signs, are left out, and so are the surrogates 0xD800 to 0xDFFF. The last range needs
  // a wchar_t wider than 16 bits to match at all.
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_' || c == L':' ||
         (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(wchar_t c) {
  return IsNameStart(c) || c == L'-' || c == L'.' || (c >= L'0' && c <= L'9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// An attribute name that a namespace-aware parser takes: an XML name with at
// most one colon, neither first nor last, and not "xmlns" or "xmlns:*" (a
// caller's map must not rebind the prefix).
bool IsAttributeName(const WString& name) {
  // The empty test has to come first, since name[0] and back() need a character. IsNameStart
  // accepts a colon, so a leading one is refused separately.
  if (name.empty() || !IsNameStart(name[0]) || name[0] == L':' || name.back() == L':') {
    return false;
  }
  int colons = 0;
  for (wchar_t c : name) {
    if (!IsNameChar(c)) {
      return false;
    }
    colons += c == L':' ? 1 : 0;
  }
  if (colons > 1) {
    return false;
  }
  // compare looks at the first six characters only, so "xmlns:a" is refused while "xmlnsa" passes;
  // plain "xmlns" is too short to match that prefix and needs its own test.
  return name != L"xmlns" && name.compare(0, 6, L"xmlns:") != 0;
}

WString Widen(const TVO::BaseString<char>& text, uint32_t codePage) {
  WString out;
  if (!text.empty()) {
    ConvertTextFormat(text.data(), static_cast<uint32_t>(text.size()), codePage, out);
  }
  return out;
}

}  // namespace

// Completes a start tag that the caller has left open. The closing ">" is written even when the
// map is empty or every name was refused, so this must run exactly once per tag and after the last
// other attribute.
void InfosMap::GetXML(WString& out) const {
  for (const auto& [name, value] : *this) {
    if (!IsAttributeName(name)) {
      continue;
    }
    out += name;
    out += L"='";
    AppendValue(out, value);
    out += L"' ";
  }
  out += L">";
}

// Writes the whole start tag, since the infos close it at the end; the caller writes the matching
// end tag. An empty transcription leaves its attribute out.
void TermBase::GetTagXML(WString& out, const wchar_t* element, const WString& transcription, int indent) const {
  out += L"\n";
  Indent(out, indent);
  out += L"<";
  out += element;
  out += L" tvo:TermText='";
  AppendValue(out, m_text);
  out += L"' ";
  if (!transcription.empty()) {
    out += L"tvo:PhoneticTranscription='";
    AppendValue(out, transcription);
    out += L"' ";
  }
  m_infos.GetXML(out);
}

// Unlike the term's version, this leaves the tag open so that Definition::GetXML can still add a
// transcription. Each caller must then call m_infos.GetXML to close it.
void DefinitionBase::GetTagXML(WString& out, int indent) const {
  out += L"\n";
  Indent(out, indent);
  out += L"<tvo:Definition ";
  if (!m_conjugationSource.empty()) {
    out += L" tvo:ConjSource='";
    AppendValue(out, m_conjugationSource);
    out += L"' ";
  }
}

void CrossDefinition::GetXML(WString& out, int indent) const {
  GetTagXML(out, indent);
  m_infos.GetXML(out);
  // The blanks in these literals are fixed; indent moves the start tag only.
  out += L"\n      <tvo:Meaning>\n     ";
  out += m_text;
  out += L"\n      </tvo:Meaning>";
  out += L"\n     </tvo:Definition>";
}

void CrossDefinitionList::GetXML(WString& out, int indent) const {
  for (const CrossDefinition& d : *this) {
    d.GetXML(out, indent + 1);
  }
}

void CrossTermList::GetCrossTermsXML(WString& out, int indent) const {
  for (const CrossTerm& t : *this) {
    // The empty transcription means that a cross term never gets a tvo:PhoneticTranscription
    // attribute.
    t.GetTagXML(out, L"tvo:Cross", WString(), indent);
    t.m_definitions.GetXML(out, indent + 1);
    out += L"\n    </tvo:Cross>";
  }
}

void Definition::GetXML(WString& out, bool writeTranscription, int indent) const {
  GetTagXML(out, indent);
  // With the flag set the attribute is written even if the transcription is empty. It has to go in
  // before the infos, which end the tag.
  if (writeTranscription) {
    out += L"tvo:PhoneticTranscription='";
    AppendValue(out, m_phoneticTranscription);
    out += L"' ";
  }
  m_infos.GetXML(out);
  // For markup the text directly follows the start tag, and neither a tvo:Meaning, nor cross
  // terms, nor the end tag is added. The output is therefore well-formed only if the text itself
  // closes tvo:Definition.
  if (m_markup) {
    out += m_text;
    return;
  }
  out += L"\n    <tvo:Meaning>\n     ";
  out += m_text;
  out += L"\n    </tvo:Meaning>";
  m_crossTerms.GetCrossTermsXML(out, indent + 1);
  out += L"\n   </tvo:Definition>";
}

void DefinitionList::GetXML(WString& out, bool writeTranscription, int indent) const {
  for (const Definition& d : *this) {
    d.GetXML(out, writeTranscription, indent);
  }
}

void Term::GetXML(WString& out, XMLResultType type, int indent) const {
  (void)type;
  WString common;
  // One flag decides where transcriptions go: on true the term carries the common one and its
  // definitions write none, on false each definition writes its own.
  const bool shared = m_definitions.GetCommonPhoneticTranscription(common);
  GetTagXML(out, L"tvo:Term", common, indent);
  m_definitions.GetXML(out, !shared, 3);
  out += L"\n  </tvo:Term>";
}

void TermList::GetTermsXML(WString& out, XMLResultType type) const {
  // The two cross types skip terms without cross definitions, so the surrounding tvo:Terms can
  // come out empty although the list is not.
  const bool crossOnly = type == kResultCrossTranslation || type == kResultBareTermsCross;
  for (const Term& term : *this) {
    if (crossOnly && !term.HasCrossDefinitions()) {
      continue;
    }
    term.GetXML(out, type, 2);
  }
}

// Appends to out and keeps what is already there. Without terms it returns false before touching
// out, except for corrections, where an empty list is an answer of its own and gives tvo:None.
bool BXMLResult::GetXML(WString& out, bool* cross) const {
  if (m_type != kResultCorrections && m_terms.empty()) {
    return false;
  }
  if (out.capacity() < out.size() + 6000) {
    out.reserve(out.size() + 6000);
  }
  switch (m_type) {
    case kResultFirstDefinitionOnly:
      // front() is valid because an empty term list has already returned for this type. The bare
      // definition text goes out without any element; a first term without definitions adds
      // nothing, yet the result is still true.
      if (!m_terms.front().m_definitions.empty()) {
        out += m_terms.front().m_definitions.front().m_text;
      }
      break;
    case kResultBareTerms:
    case kResultBareTermsCross:
      // A fragment without XML declaration or root element: the document it is placed in has to
      // declare the tvo prefix.
      out += L"  <tvo:Terms>";
      m_terms.GetTermsXML(out, m_type);
      out += L"\n  </tvo:Terms>\n";
      break;
    case kResultCorrections:
      out += L"<?xml version='1.0' encoding='UTF-8'?>";
      out += L"\n<tvo:Glossary xmlns:tvo='urn:schemas-talvero-com:tvo'";
      out += L">\n";
      out += L"<tvo:Corrections>\n";
      if (m_terms.empty()) {
        out += L"<tvo:None/>\n";
      } else {
        m_terms.GetTermsXML(out, m_type);
      }
      out += L"\n   </tvo:Corrections>\n";
      out += L"\n</tvo:Glossary>\n";
      break;
    default:
      out += L"<?xml version='1.0' encoding='UTF-8'?>";
      out += L"\n<tvo:Glossary xmlns:tvo='urn:schemas-talvero-com:tvo'";
      out += L" tvo:URI='";
      AppendValue(out, Widen(m_terms.m_glossaryURI, kUtf8CodePage));
      // The quote opened for tvo:URI is still open here. Either the CrossURI literal closes it and
      // opens the next one, or the literal after this block does.
      if (m_type == kResultCrossTranslation) {
        out += L"' tvo:CrossURI='";
        AppendValue(out, Widen(m_terms.m_crossURI, kUtf8CodePage));
        // The flag is only ever set to true, so the caller must initialise it to false.
        if (cross != nullptr) {
          *cross = true;
        }
      }
      out += L"'>\n<tvo:Terms>\n";
      m_terms.GetTermsXML(out, m_type);
      out += L"\n   </tvo:Terms>\n";
      out += L"\n</tvo:Glossary>\n";
      break;
  }
  return true;
}

namespace {

// Cuts a definition text into words at the delimiters; with slash labels, a
// word that ends at '/' is dropped together with the text up to the next
// '/'.
void AppendWordList(WString& out, const WString& text, bool slashLabels) {
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    // Only leading blanks and NULs are dropped; "big , large" yields "big " with its trailing
    // blank, and "large".
    while (i < n && (text[i] == L' ' || text[i] == 0)) {
      ++i;
    }
    if (i >= n) {
      break;
    }
    size_t start = i;
    while (i < n && text[i] != L',' && !(slashLabels && text[i] == L'/')) {
      ++i;
    }
    WString word = text.substr(start, i - start);
    // With slash labels "/syn/ big, large" gives an empty word at the first slash, skips "syn" and
    // its closing slash, then yields "big" and "large". A label that is never closed drops the
    // rest of the text.
    if (slashLabels && i < n && text[i] == L'/') {
      // Skip the label up to the next slash and read the next word instead.
      ++i;
      while (i < n && text[i] != L'/') {
        ++i;
      }
      if (i < n) {
        ++i;
      }
      continue;
    }
    if (i < n) {
      ++i;
    }
    // Two commas in a row give an empty word, which is left out; the comma has been stepped over
    // by then, so the loop still advances.
    if (!word.empty()) {
      out += L"     <tvo:Term>";
      AppendValue(out, word);
      out += L"</tvo:Term>\n";
    }
  }
}

void WordListXML(const TermList& terms, WString& out, const wchar_t* element, bool slashLabels) {
  // No terms means no element at all, whereas terms whose definitions hold no words still give an
  // element with just its URI.
  if (terms.empty()) {
    return;
  }
  out += L"    <";
  out += element;
  out += L" tvo:URI='";
  AppendValue(out, Widen(terms.m_glossaryURI, 0));
  out += L"'>\n";
  for (const Term& term : terms) {
    for (const Definition& d : term.m_definitions) {
      AppendWordList(out, d.m_text, slashLabels);
    }
  }
  out += L"    </";
  out += element;
  out += L">\n";
}

}  // namespace

void BXMLResult::GetSynonymsXML(WString& out) const {
  WordListXML(m_terms, out, L"tvo:Thesaurus", true);
}

void BXMLResult::GetRelatedTermsXML(WString& out) const {
  // Without slash labels a slash is ordinary text, so "and/or" stays one word.
  WordListXML(m_terms, out, L"tvo:RelatedTerms", false);
}

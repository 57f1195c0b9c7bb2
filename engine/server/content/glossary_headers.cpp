/*
 * Builds a glossary's header XML by appending text, one element for each property and then the
 * public key. A value is copied raw only when it is meant as XML and libxml2 accepts it inside a
 * wrapper element; otherwise AppendValue escapes it. A localised value takes the place of the
 * glossary's own.
 */
#include "engine/server/content/glossary_headers.h"

#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/xml_url_escaping.h"
#include "engine/foundation/utils/byte_text_utils.h"

#include <libxml/parser.h>

#include <cstdlib>
#include <string>

namespace {

using NString = TVO::BaseString<char>;
using WString = TVO::BaseString<wchar_t>;

constexpr wchar_t kHeadersOpen[] = L"<tvo:Headers xmlns:tvo='urn:schemas-talvero-com:tvo'>";
constexpr wchar_t kHeadersClose[] = L"\n</tvo:Headers>";
// A value may be bare text or several elements side by side, neither of which is a document; the
// wrapper gives it a single root.
constexpr char kFragmentOpen[] = "<r xmlns:tvo='urn:schemas-talvero-com:tvo'>";
constexpr char kFragmentClose[] = "</r>";

// libxml2 would print its complaints about a refused fragment.
void QuietXMLErrors(void*, const char*, ...) {}

// The value as the property table declares it: XML or text.
bool DeclaredAsXML(const WString& name) {
  NString tag;
  // 65001 is the code page number of UTF-8. A name that cannot be converted counts as text, so its
  // value is escaped.
  if (ConvertTextFormat(name.data(), static_cast<uint32_t>(name.size()), 65001, tag) < 0) {
    return false;
  }
  uint16_t id = 0;
  return ConvertGeneralInfoTag2ID(tag.c_str(), id) && IsXMLGlossaryPropertyValue(id);
}

void AppendValue(WString& out, const WString& value, bool asXML) {
  if (asXML && IsWellFormedXMLFragment(value)) {
    out += value;
  } else {
    AppendXML(out, value);
  }
}

}  // namespace

bool IsWellFormedXMLFragment(const WString& text) {
  NString bytes;
  // Empty text skips the conversion and is accepted, as the empty wrapper parses.
  if (!text.empty() && ConvertTextFormat(text.data(), static_cast<uint32_t>(text.size()), 65001, bytes) < 0) {
    return false;
  }
  std::string document = kFragmentOpen;
  document.append(bytes.data(), bytes.size());
  document += kFragmentClose;
  // Set once per thread: the handler is thread-local in libxml2.
  thread_local const bool quiet = [] {
    xmlSetGenericErrorFunc(nullptr, QuietXMLErrors);
    return true;
  }();
  (void)quiet;
  // Without the recover option a malformed document gives null. The value "</r><r>" closes the
  // wrapper early and leaves a second root, so it is refused.
  xmlDocPtr doc = xmlReadMemory(document.data(), static_cast<int>(document.size()), "header.xml", "UTF-8",
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  const bool ok = doc != nullptr;
  xmlFreeDoc(doc);
  return ok;
}

void GetXMLHeaders(const SCommonDictionaryAttributes& attributes, const GlossaryPropertiesVector* properties,
                   WString& headerXML, const IGlossaryHeaderValues* values) {
  headerXML = kHeadersOpen;
  const bool localised = values != nullptr && values->IsGlossAvailable(attributes.GlossaryURI);
  if (properties != nullptr) {
    for (const GlossaryProperty& property : *properties) {
      headerXML += L"\n <";
      // Names are written without escaping, so each must already be a valid element name.
      headerXML += property.Name;
      headerXML += L">";
      WString value;
      if (localised && values->GetHeaderValue(attributes.GlossaryURI, property.Name, value)) {
        // Localised values count as XML whatever the property table says, so a translated title
        // may carry markup.
        AppendValue(headerXML, value, true);
      } else {
        AppendValue(headerXML, property.Value, DeclaredAsXML(property.Name));
      }
      headerXML += L"</";
      headerXML += property.Name;
      headerXML += L">";
    }
  }
  headerXML += L"\n <tvo:PublicKey>";
  const CBufferPointer& key = attributes.PublicKey;
  if (key.GetLength() > 0) {
    // The length goes in as bits, 8 for each byte, and the text comes out at 5 bits a letter. The
    // returned buffer belongs to this function, which frees it; a null result leaves the element
    // empty.
    if (char* text = buf2ascii(key.Get(), static_cast<int>(key.GetLength() * 8), 5, nullptr, 0)) {
      for (const char* c = text; *c != '\0'; ++c) headerXML.push_back(static_cast<wchar_t>(*c));
      free(text);
    }
  }
  headerXML += L"</tvo:PublicKey>";
  headerXML += kHeadersClose;
}

// A glossary's header XML from fuzzed property records, decoded as the map
// of installed glossaries decodes a glossary file's: the first input byte
// picks whether localised values stand in for the glossary's own (bit 0:
// each property's value is the next property's text), whether the texts
// are converted with the glossary's code page at once (bit 1) and whether
// the glossary has a public key (bit 2: the next eight bytes); then records
// follow as id (1 byte), length (1 byte) and that many data bytes. Whatever
// the properties hold, the headers are well-formed XML.
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/strings/thrown_text.h"
#include "engine/glossary/properties/glossary_properties_decoder.h"
#include "engine/server/content/glossary_headers.h"
#include "fuzz/property_records.h"
#include "fuzz/xml_fragments.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>

namespace {

using NString = TVO::BaseString<char>;
using WString = TVO::BaseString<wchar_t>;

class CNextValues : public IGlossaryHeaderValues {
public:
  explicit CNextValues(const GlossaryPropertiesVector& properties) {
    for (size_t i = 0; i < properties.size(); ++i) {
      m_values[properties[i].Name] = properties[(i + 1) % properties.size()].Value;
    }
  }
  bool IsGlossAvailable(const NString&) const override { return true; }
  bool GetHeaderValue(const NString&, const WString& name, WString& value) const override {
    const auto found = m_values.find(name);
    if (found == m_values.end()) return false;
    value = found->second;
    return true;
  }

private:
  std::map<WString, WString> m_values;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 14)) return 0;
  const uint8_t mode = data[0];
  size_t at = 1;
  SCommonDictionaryAttributes attributes;
  attributes.GlossaryURI = "test!a!x";
  attributes.TargetCodePage = 1252;
  if ((mode & 4) != 0 && size >= at + 8) {
    attributes.PublicKey.Assign(data + at, 8);
    at += 8;
  }
  GlossaryPropertiesVector properties;
  FuzzProperties::CNamingExtractor extractor;
  CBinaryGlossaryPropertiesDecoder decoder(properties, extractor, CBinaryGlossaryPropertiesDecoder::kReadable);
  if ((mode & 2) != 0) decoder.SetAttributes(&attributes);
  try {
    FuzzProperties::DecodeRecords(decoder, data, size, at);
  } catch (...) {
    // The map refuses such a glossary: it gets no headers.
    TakeThrownText();
    return 0;
  }
  const CNextValues values(properties);
  WString headers;
  GetXMLHeaders(attributes, &properties, headers, (mode & 1) != 0 ? &values : nullptr);
  if (!FuzzXml::FragmentParses(UtfString(headers).c_str())) std::abort();
  return 0;
}

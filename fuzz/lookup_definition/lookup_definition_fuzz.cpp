// A definition's markup through the formatting in every form (properties
// only, short for corrections, with a cross glossary, full), with and
// without embedded-file numbers; the XML text must always parse. The same
// bytes go through the charset-tag decoding of term properties. The first
// byte chooses the charset letter; the rest is the definition text.
#include "engine/foundation/strings/code_page.h"
#include "engine/glossary/attributes/glossary_attributes.h"
#include "engine/glossary/definitions/translation_decoder.h"
#include "engine/glossary/search/translation_records.h"
#include "fuzz/xml_fragments.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 16) {
    return 0;
  }
  FuzzXml::SilenceLibxml();
  const int index = data[0] % kCharsetCount;
  const CCharset charset(static_cast<unsigned char>(GetWindowsCharsetByIndex(index)));
  const unsigned char* text = data + 1;
  const uint32_t length = static_cast<uint32_t>(size - 1);
  for (uint32_t width : {0u, 4u}) {
    XMLLookupEventsList events;
    CWinCSMultiByteGuide guide(charset.ToByte());
    CXMLLookupEventsBuilder::Scan(reinterpret_cast<const char*>(text), static_cast<int32_t>(length), guide, width,
                                  events);
    for (auto format : {CTVDTranslationRecord::kPropertiesOnly, CTVDTranslationRecord::kShortForCorrections,
                        CTVDTranslationRecord::kWithCrossGlossary, CTVDTranslationRecord::kFull}) {
      TVO::BaseString<wchar_t> plain;
      TVO::BaseString<wchar_t> xml;
      if (!CTVDTranslationRecord::FormatDefinition(text, length, events, nullptr, charset, format, plain, xml)) {
        continue;
      }
      TVO::BaseString<char> utf8;
      ConvertTextFormat(xml.data(), static_cast<uint32_t>(xml.size()), kUtf8CodePage, utf8);
      if (!FuzzXml::FragmentParses(utf8)) {
        std::abort();
      }
    }
  }
  TVO::BaseString<wchar_t> decoded;
  CTVDTranslationRecord::ReplaceBHTMLCharsetTags(text, length, charset, 0, decoded);
  CBinaryTermPropertiesMap properties;
  properties.FromBinaryEncoding(text, length);
  return 0;
}

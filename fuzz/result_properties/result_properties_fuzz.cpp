// Fuzzed term properties (part of speech, frequency, source, conjugation,
// multiple terms, phonetic transcription: escapes and charset tags
// included), term texts and part-of-speech tables through the result model:
// every result XML written must be well-formed, and so must every word link.
//
// Input: byte 0 the source charset, byte 1 flags (right-to-left sides,
// result type), then records of [selector][length][bytes]; selector % 8
// picks the term text, the part-of-speech table or one of the six property
// ids; a record with selector 0xFF ends a term (AddTerm), so that one input
// adds several terms that merge.
#include "engine/foundation/strings/code_page.h"
#include "engine/glossary/search/glossary_search.h"
#include "engine/glossary/search/result_model.h"

#include <libxml/parser.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using WString = TVO::BaseString<wchar_t>;

void Check(const WString& xml, bool fragment) {
  if (xml.empty()) {
    return;
  }
  TVO::BaseString<char> utf8;
  ConvertTextFormat(xml.data(), static_cast<uint32_t>(xml.size()), kUtf8CodePage, utf8);
  std::string text = utf8;
  if (fragment) {
    text = "<r xmlns:tvo='urn:schemas-talvero-com:tvo'>" + text + "</r>";
  }
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "result.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr) {
    std::abort();
  }
  xmlFreeDoc(doc);
}

WString Latin1(const std::string& bytes) {
  WString out;
  for (unsigned char c : bytes) {
    out.push_back(static_cast<wchar_t>(c));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) {
    return 0;
  }
  static const int32_t kIds[6] = {1, 3, 8, 24, 25, 27};
  CGlossarySearch glossary;
  glossary.SourceWinCharset = data[0];
  glossary.SourceIsRightToLeft = (data[1] & 1) != 0;
  glossary.TargetIsRightToLeft = (data[1] & 2) != 0;
  glossary.GlossaryURI = "fuzz!uri'<&>";
  const XMLResultType type = (data[1] & 4) != 0 ? kResultCorrections : kResultTranslation;
  BXMLResult result(nullptr, type);
  CBinaryTermPropertiesMap properties;
  WString term = L"term";
  size_t at = 2;
  int added = 0;
  while (at + 2 <= size && added < 64) {
    const uint8_t selector = data[at];
    const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
    const std::string bytes(reinterpret_cast<const char*>(data + at + 2), length);
    at += 2 + length;
    if (selector == 0xFF) {
      result.AddTerm(&glossary, nullptr, term, Latin1(bytes), WString(), L"<b>definition</b>", properties, 1,
                     0, static_cast<int>(length), (length & 1) != 0, false, 0, -1);
      properties.clear();
      ++added;
      continue;
    }
    switch (selector % 8) {
      case 6:
        term = Latin1(bytes);
        break;
      case 7:
        glossary.WidePartOfSpeechTable = Latin1(bytes);
        break;
      default:
        properties[kIds[selector % 8]] =
            CBufferPointer(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
        break;
    }
  }
  result.AddTerm(&glossary, nullptr, term, L"source", WString(), L"definition", properties, 2, 0, 3, true, false,
                 type == kResultCorrections ? 1 : 0, 50);
  result.SortResults();
  WString xml;
  result.GetXML(xml);
  Check(xml, false);
  for (XMLResultType other : {kResultBareTerms, kResultCrossTranslation}) {
    result.SetResultType(other);
    WString again;
    result.GetXML(again);
    Check(again, other == kResultBareTerms);
  }
  WString words;
  result.GetSynonymsXML(words);
  result.GetRelatedTermsXML(words);
  Check(L"<l xmlns:tvo='urn:schemas-talvero-com:tvo'>" + words + L"</l>", false);
  WString link;
  CGlossarySearch::CreateTvWordXML(term, term, glossary.GlossaryURI, false, link);
  Check(link, true);
  CGlossarySearch::CreateTvWordXML(term, term, glossary.GlossaryURI, true, link);
  Check(link, true);
  return 0;
}

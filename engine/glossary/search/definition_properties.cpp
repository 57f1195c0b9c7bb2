/*
 * Formats a definition and then decodes its term properties from the same raw record, reporting
 * failure of either step through one code.
 */
#include "engine/glossary/search/definition_properties.h"

#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/multibyte_guide.h"
#include "engine/glossary/search/glossary_search.h"

int32_t GetDefinitionWithProperties(const CTVDTranslationRecord& record, CTVDTranslationRecord::DefinitionFormat format,
                                    TVO::BaseString<wchar_t>& plain, TVO::BaseString<wchar_t>& xml,
                                    CBinaryTermPropertiesMap& properties) {
  // Cleared first so that a formatting failure does not leave the properties of an earlier record
  // behind.
  properties.clear();
  const int32_t formatted = record.GetDefinitionAndProperties(format, plain, xml);
  if (formatted < 0) {
    return formatted;
  }
  // The long layout carries its lengths, so the split alone needs no
  // charset knowledge.
  const CBinaryTranslationDecoder decoder(4);
  const CWinCSMultiByteGuide guide(1);
  SCommonStringPointer text;
  SCommonStringPointer block;
  XMLLookupEventsList events;
  const CBufferPointer& raw = record.GetRawDefinition();
  // By this point plain and xml are already filled, so a caller must go by the return code and not
  // by whether text arrived.
  if (!decoder.SplitLongTranslation(kSplitOnly, raw.Get(), raw.GetLength(), guide, text, block, events)) {
    return ReportLog(GlossarySearchCodes::kCorrupt, L"GDWP-1");
  }
  // An empty block is valid and leaves the map empty. Otherwise the first byte is a lead byte in
  // front of the entries, so decoding starts one byte in with a length one shorter.
  if (block.length > 0 && !properties.FromBinaryEncoding(reinterpret_cast<const unsigned char*>(block.text) + 1,
                                                         static_cast<uint32_t>(block.length - 1))) {
    return ReportLog(GlossarySearchCodes::kCorrupt, L"GDWP-2");
  }
  return 0;
}

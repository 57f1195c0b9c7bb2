#pragma once
// One definition record of a compiled glossary's definitions table as the
// search holds it, and the formatting of a definition into the plain text
// and the XML text that results carry.

#include "engine/foundation/io/stream_interfaces.h"
#include "engine/foundation/strings/base_string.h"
#include "engine/glossary/attributes/charset.h"
#include "engine/glossary/definitions/lookup_events.h"
#include "engine/glossary/definitions/translation_decoder.h"
#include "engine/glossary/tvd/record_forms.h"

#include <cstdint>
#include <set>

class CGlossarySearch;
class CDefinitionReplies;

class CTVDTranslationRecord {
public:
  enum DefinitionFormat : int32_t {
    kPropertiesOnly = 0,
    kShortForCorrections = 1,
    kWithCrossGlossary = 2,
    kFull = 3,
  };

  explicit CTVDTranslationRecord(const CGlossarySearch* search);
  CTVDTranslationRecord(const CTVDTranslationRecord&) = default;
  CTVDTranslationRecord& operator=(const CTVDTranslationRecord&) = default;
  virtual ~CTVDTranslationRecord() = default;

  int32_t ReadTranslationRecord(uint64_t offset, BPositionBasedReader64& reader, uint64_t maxLength);
  int32_t ReadTranslationRecord(uint64_t offset, BRandomAccessReader64* table);
  bool DoesDefinitionExist() const { return m_record.block.GetLength() > 0; }
  int32_t GetSourceWord(TVO::BaseString<wchar_t>& word) const;
  uint64_t GetOffset() const { return m_offset; }
  uint8_t GetFlags() const { return m_record.flags; }
  uint64_t GetSourceOffset() const { return m_record.sourceOffset; }
  const CBufferPointer& GetRawDefinition() const { return m_record.block; }
  bool operator<(const CTVDTranslationRecord& other) const { return m_offset < other.m_offset; }

  // Splits the definition, checks its term properties and formats it.
  int32_t GetDefinitionAndProperties(DefinitionFormat format, TVO::BaseString<wchar_t>& plain,
                                     TVO::BaseString<wchar_t>& xml) const;
  // The same, also handing out the definition's term properties.
  int32_t GetDefinitionAndProperties(DefinitionFormat format, TVO::BaseString<wchar_t>& plain,
                                     TVO::BaseString<wchar_t>& xml, CBinaryTermPropertiesMap& properties) const;
  // The plain text alone, for callers that show no markup: the same text as
  // GetDefinitionAndProperties gives, made without the XML.
  int32_t GetPlainDefinition(DefinitionFormat format, TVO::BaseString<wchar_t>& plain) const;

  // search may be null (the builder preview); its glossary URI then is
  // "TVO!Preview!" and file links name their files.
  static bool FormatDefinition(const unsigned char* text, uint32_t length, const XMLLookupEventsList& events,
                               CGlossarySearch* search, const CCharset& charset, DefinitionFormat format,
                               TVO::BaseString<wchar_t>& plain, TVO::BaseString<wchar_t>& xml);
  // With xml null only the plain text is made.
  static bool FormatDefinition(const unsigned char* text, uint32_t length, const XMLLookupEventsList& events,
                               CGlossarySearch* search, const CCharset& charset, DefinitionFormat format,
                               TVO::BaseString<wchar_t>& plain, TVO::BaseString<wchar_t>* xml);
  // Converts [start, end) in the charset and appends it to the outputs
  // given (the XML one escaped).
  static void AppendDefinitionPartAsUnicodeXML(const unsigned char* start, const unsigned char* end,
                                               const CCharset& charset, TVO::BaseString<wchar_t>* plain,
                                               TVO::BaseString<wchar_t>* xml);
  static void ReduceDefinitionForCorrections(TVO::BaseString<wchar_t>& text);
  // Decodes a text whose regions carry their own charset tags (a term
  // property value) into plain wide text: each region is converted in its
  // charset, the charset tags themselves are dropped, and all other bytes
  // are kept. The unsigned value is not read. False when a region does not
  // convert (a bad digit in a hexadecimal charset).
  static bool ReplaceBHTMLCharsetTags(const unsigned char* text, uint32_t length, const CCharset& charset, uint32_t,
                                      TVO::BaseString<wchar_t>& out);

private:
  int32_t GetDefinitionAndProperties(DefinitionFormat format, TVO::BaseString<wchar_t>& plain,
                                     TVO::BaseString<wchar_t>* xml, CBinaryTermPropertiesMap& properties) const;
  // The work itself; what it makes is kept in replies when given.
  int32_t FormatDefinitionAndProperties(DefinitionFormat format, TVO::BaseString<wchar_t>& plain,
                                        TVO::BaseString<wchar_t>* xml, CBinaryTermPropertiesMap& properties,
                                        CDefinitionReplies* replies) const;
  // The installed glossary's kept replies when this record's search formats
  // as that glossary does and they are on; else null.
  CDefinitionReplies* KeptReplies() const;
  // The record read into memory with one or two reads of the table and
  // parsed there; false (nothing reported) when that does not give it.
  bool ReadWholeTranslationRecord(uint64_t offset, BRandomAccessReader64* table, uint64_t left);

  STVDLongTranslationRecord m_record;
  uint64_t m_offset = 0;
  const CGlossarySearch* m_search;
  CCharset m_targetCharset;
};

class CTVDTranslationRecordSet : public std::set<CTVDTranslationRecord> {};

void UnescapeSpaceMacros(TVO::BaseString<wchar_t>& text);
void EscapeFirstAndLastSpaces(TVO::BaseString<wchar_t>& text);
// An attribute value of the result vocabulary made safe to stand between
// quote characters: markup characters, the quote and entities that XML does
// not define are escaped; plain text stays as it is.
void EscapeAttributeValue(TVO::BaseString<wchar_t>& text, wchar_t quote);

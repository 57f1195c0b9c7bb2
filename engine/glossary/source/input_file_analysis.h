#pragma once
// What a file offered for installation is: a glossary source file, a
// compiled glossary or neither, and its attributes and (optionally) all of
// its properties as named texts.

#include "engine/glossary/attributes/glossary_attributes.h"
#include "engine/glossary/properties/glossary_properties_decoder.h"
#include "engine/glossary/source/tvg_file_interpreter.h"
#include "engine/glossary/tvd/glossary_log.h"

#include <cstdint>

class CStackBasedProgressReport;

// Collects a source file's attributes while its records are read. Numbers
// are big-endian values of 1 to 4 bytes (0 for another length); texts are
// the raw bytes.
class CCompressedFileAnalysis : public IGlossaryRecordsHandler {
public:
  using NString = TVO::BaseString<char>;

  // The progress report may be null.
  explicit CCompressedFileAnalysis(CStackBasedProgressReport* progress) : m_progress(progress) {}

  // Not owned; each property is handed on to it after it was stored.
  void SetGlossaryPropertiesDecoder(CBinaryGlossaryPropertiesDecoder* decoder) { m_decoder = decoder; }

  bool HandleBuildingData(int kind, const unsigned char* data, uint32_t length) override;
  bool HandleGlossaryProperty(int id, const unsigned char* data, uint32_t length) override;
  // Stops the read once the title was seen: the words need not be read.
  bool HandleEndInfoRecord() override;

  int32_t GetToVersionID() const { return m_toVersion; }
  int32_t GetFromVersionID() const { return m_fromVersion; }
  const NString& GetURI() const { return m_uri; }
  const NString& GetTitle() const { return m_title; }
  uint32_t GetGlossaryTypeFlags() const { return m_typeFlags; }
  char GetTargetCharset() const { return m_targetCharset; }
  char GetSourceCharset() const { return m_sourceCharset; }
  int32_t GetSourceLanguage() const { return m_sourceLanguage; }
  int32_t GetTargetLanguage() const { return m_targetLanguage; }
  uint32_t GetMinClientVersion() const { return m_minClientVersion; }
  uint32_t GetNumberOfWordEntries() const { return m_wordEntries; }
  uint32_t GetDateVersion() const { return m_dateVersion; }
  uint32_t GetNumberOfTerms() const { return m_terms; }
  uint32_t GetMinSubStringMatchLength() const { return m_minSubstring; }
  uint32_t GetMinPrefixMatchLength() const { return m_minPrefix; }
  const NString& GetPartOfSpeechTable() const { return m_posTable; }
  const NString& GetRegularExpression() const { return m_regularExpression; }
  const NString& GetCopyrightMessage() const { return m_copyright; }

private:
  int32_t m_toVersion = -1;
  int32_t m_fromVersion = 0;
  NString m_uri;
  NString m_title;
  uint32_t m_typeFlags = 0;
  char m_targetCharset = 0;
  char m_sourceCharset = 0;
  int32_t m_sourceLanguage = -1;
  int32_t m_targetLanguage = -1;
  uint32_t m_minClientVersion = 0;
  bool m_titleSeen = false;
  uint32_t m_wordEntries = 0;
  uint32_t m_dateVersion = 0;
  uint32_t m_terms = 0;
  uint32_t m_minSubstring = 0;
  uint32_t m_minPrefix = 0;
  NString m_posTable;
  NString m_regularExpression;
  NString m_copyright;
  CBinaryGlossaryPropertiesDecoder* m_decoder = nullptr;
  CStackBasedProgressReport* m_progress;
};

// Fills `properties` from the file at `path` and returns true when it is a
// glossary; false for a file shorter than 4 bytes, one without a
// modification time and one whose first four bytes are no glossary stamp.
// With `list`, every property is also appended as a named text (no embedded
// file is extracted). Errors of the readers (a source file that does not
// verify, a damaged compiled glossary) are thrown to the caller as the
// readers throw them. `publicKeyTrusted`, when given, tells whether the
// file's key is one of the trusted glossary keys. The progress report may
// be null.
bool AnalyzeInputFile(SInputFileBasicProperties& properties, const WString& path, CStackBasedProgressReport* progress,
                      IGlossaryLog* log, GlossaryPropertiesVector* list, bool* publicKeyTrusted = nullptr);

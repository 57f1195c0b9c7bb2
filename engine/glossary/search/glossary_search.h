#pragma once
// The engine's view of one installed compiled glossary for the length of
// one request: section readers (over the tables cache or the file), the
// source folding, the lexical parser and morphology of the source
// language, and the word lookup through the hash buckets.

#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/strings/base_string.h"
#include "engine/foundation/threads/timers.h"
#include "engine/glossary/attributes/glossary_attributes.h"
#include "engine/glossary/search/glossary_search_codes.h"
#include "engine/glossary/search/installed_glossary.h"
#include "engine/glossary/search/language_services.h"
#include "engine/glossary/search/search_context.h"
#include "engine/glossary/search/search_terms.h"
#include "engine/glossary/tvd/similar_characters.h"
#include "engine/glossary/tvd/section_table.h"
#include "engine/services/network/network_files_distribution.h"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

class CTVDWordRecord;
class CTVDWordRecordSet;
class CTVDTranslationRecordSet;
class CTVDTranslationRecord;
class CBinaryTermPropertiesMap;
class BXMLResult;

class CTVDTranslationRecord;
class BXMLResult;
class CGlossaryPageXML;
class CHebrewSearchTermSet;
class CSearchLinguisticServices;
class IBGlossaryInstallationController;
enum BrowseDirection : int32_t;

class CGlossarySearch : public SCommonDictionaryAttributes, private CGlossarySectionsPointer {
public:
  using ILexicalParser = GlossaryLanguageServices::ILexicalParser;
  using IMorphology = GlossaryLanguageServices::IMorphology;

  CGlossarySearch();
  ~CGlossarySearch() override;
  CGlossarySearch(const CGlossarySearch&) = delete;
  CGlossarySearch& operator=(const CGlossarySearch&) = delete;

  // The caller has copied the installed glossary's attributes into this
  // object and holds the references (on the glossary and the cache) that
  // the object takes over; Detach gives them back, also after a failure.
  int Assign(CLookupFileAttributes* installed, CTablesCache* cache, IBSTransContext* context,
             CNetworkFileReadersVector* servers);
  int Detach();
  void CloseFile();

  // A new reader over a section (the caller owns it), or null.
  BRandomAccessReader64* CreateTableReader(int section);
  void GetBinaryGlossaryPropertyBufferByIndex(int id, CBufferPointer& out) const;
  bool GetNumericGlossaryPropertyValueByIndex(int id, unsigned& out) const;
  static bool LanguageSupportsCorrections(int language);
  bool SupportsCorrections() const;
  bool IsLegalSourceText(const wchar_t* text, int length) const;
  IMorphology* SetMorphologicalAnalyzer(IMorphology* morphology);
  ILexicalParser* SetLexicalParser(ILexicalParser* parser);

  IBSTransContext* GetContext() const { return m_context; }
  const SLookupOffsetSizes& GetLookupOffsetSizes() const { return m_widths; }
  const CSimilarCharactersMatch* GetSourceSimilarCharactersMatch() const { return m_folding; }
  BRandomAccessReader64* GetWordsTableReader() const { return m_wordsReader; }
  BRandomAccessReader64* GetDefinitionsTableReader() const { return m_definitionsReader; }
  bool IsAttached() const { return m_attached; }
  IMorphology* GetMorphologicalAnalyzer() const { return m_morphology; }
  ILexicalParser* GetLexicalParser() const { return m_parser; }
  const TVO::BaseString<wchar_t>& GetSourceCharacters() const { return m_sourceCharacters; }
  bool IsCaseSensitive() const { return (GlossaryTypeFlags & 0x1000u) != 0; }
  uint64_t GetLongDefinitionsTableSize() const;
  CLookupFileAttributes* GetInstalledGlossary() const { return m_installed; }
  IBFileReader* GetFileReader() const { return m_file; }
  const CGlossarySectionsPointer& GetSections() const { return *this; }

  CNetworkFileClient* GetNetworkFileReaderFromVector(CNetworkFileReadersVector* servers);
  bool OpenNetworkFileReader(CNetworkFileReadersVector* servers);

  // Word lookup.
  int GetRangeFromHashTable(const unsigned char* folded, int length, uint64_t& start, uint64_t& size) const;
  // The extent in the words table of the bucket that the text's records
  // lie in (as GetWordRecords looks them up).
  int GetWordBucket(const TVO::BaseString<wchar_t>& text, uint64_t& start, uint64_t& size) const;
  int GetWordRecords(const CSearchTerm& term, CTVDWordRecordSet& records);
  // GetWordRecords for a term (without a record offset) whose bucket
  // GetWordBucket has found.
  int GetWordRecordsInBucket(const CSearchTerm& term, uint64_t start, uint64_t size, CTVDWordRecordSet& records);
  bool DoesTermExist(const CSearchTerm& term);
  bool DoesTermExist(const TVO::BaseString<wchar_t>& text);

  // ---- Corrections, conjugations and Hebrew candidates (corrections_glue.cpp).
  // The corrections engines, conjugation rules and Hebrew morphology this
  // glossary hands work to; not owned, may be null (then those requests fail).
  void SetLinguisticServices(CSearchLinguisticServices* services) { m_linguistics = services; }
  CSearchLinguisticServices* GetLinguisticServices() const { return m_linguistics; }
  int GetCorrections(const TVO::BaseString<wchar_t>& text, int click, bool wholeText, BXMLResult& result,
                     int relevancy, int minimumTerms);
  int GetNivraHebrewCorrections(TVO::BaseString<wchar_t>& word, int relevancy, int from, int to,
                                BXMLResult& result);
  int GetTranslationsForCorrectionsCandidate(const TVO::BaseString<wchar_t>& candidate, BXMLResult& result,
                                             int& firstElement, int& lastElement, int& lookups);
  int HandleCorrectionCandidate(const TVO::BaseString<wchar_t>& term, const CTVDTranslationRecord& record,
                                const wchar_t* candidate, BXMLResult& result);
  int TrySeparateTranslationsAsCorrection(const TVO::BaseString<wchar_t>& candidate, BXMLResult& result,
                                          int reference);
  int GetConjugations(const TVO::BaseString<wchar_t>& word, const TVO::BaseString<char>& code,
                      TVO::BaseString<wchar_t>& xml) const;
  int GetHebrewWordsForSearch(const char* word, CHebrewSearchTermSet& terms);
  int HandleHebrewTermCandidate(const CTVDWordRecord& record, const CTVDTranslationRecord& translation,
                                CHebrewSearchTermSet& terms) const;

  // ---- Browsing, auto-complete and words pages (browsing.cpp).
  int GetBrowseRequest(uint32_t& first, uint32_t& last, BrowseDirection direction, int count, BXMLResult& result);
  bool GetAutoComplete(const TVO::BaseString<wchar_t>& prefix, uint32_t maximum,
                       std::vector<TVO::BaseString<wchar_t>>& words, uint32_t& start);
  int GetWordsPage(const TVO::BaseString<wchar_t>& initial, std::vector<TVO::BaseString<wchar_t>>& words,
                   TVO::BaseString<wchar_t>& letters);
  void GetWordsPage(const TVO::BaseString<wchar_t>& letter, uint32_t page, uint32_t pageSize, CGlossaryPageXML& xml,
                    bool autoComplete);

  // ---- Context analysis and parts of speech (context_analysis.cpp).
  int AnalyzeContext(const TVO::BaseString<wchar_t>& text, BXMLResult& result, bool wholeText);
  int GetTranslations(const CTVDWordRecord& record, BXMLResult& result, const TVO::BaseString<wchar_t>& piece,
                      int pieceNumber);
  int GetPOSForTerm(const wchar_t* text, int length, int& mask);
  bool GuessContextMatch(const TVO::BaseString<wchar_t>& text, int click, double& score);

  // ---- Embedded files, property files and dump (glossary_files.cpp).
  void ExtractEmbeddedFiles();
  bool ExtractFileToBuffer(IBSInternalFileCallback::ExtractedFileType type, int index, CBufferPointer& file,
                           TVO::BaseString<char>& extension);
  int Dump(IBGlossaryInstallationController* controller, BXMLResult& result);

  // Always 0: the definitions a word record lists; unreadable ones are
  // left out.
  int GetTranslationRecordsForWordRecord(const CTVDWordRecord& record, CTVDTranslationRecordSet& translations);
  // The source word offsets of the definitions that
  // GetTranslationRecordsForWordRecord would give, in no set order and
  // perhaps repeated: a definition seen sound where it lies is read no
  // further than its lengths, any other one is read whole.
  void GetDefinitionSourceOffsets(const CTVDWordRecord& record, std::vector<uint64_t>& sources);

  // Translation lookup (translation_lookup.cpp): the clicked word of a text,
  // its expressions and, for misses, the substring and prefix matches, added
  // to the result. 0 when the road ran, 1 when the word gave no search term,
  // else the first negative code (what was added stays).
  int GetTranslations(const TVO::BaseString<wchar_t>& text, int click, bool wholeText, bool summary,
                      BXMLResult& result, CGlossarySearch* cross);
  int GetTranslations(const CSearchTermSet& terms, bool summary, BXMLResult& result, CGlossarySearch* cross,
                      bool& found);
  int GetTranslations(const CTVDWordRecordSet& records, bool summary, BXMLResult& result, CGlossarySearch* cross,
                      bool& found);
  // 0 added, 1 skipped by the filters, negative on failure.
  int AddResultFromTranslationRecord(const CTVDTranslationRecord& translation, const CTVDWordRecord& word,
                                     CGlossarySearch* cross, bool summary, BXMLResult& result);
  int GetStringMatchTranslations(const TVO::BaseString<wchar_t>& text, int click, bool summary, BXMLResult& result);
  // Run on the cross glossary: looks the words of crossSource up and adds
  // them to the source glossary's result. Always 0.
  int GetCrossTranslations(CGlossarySearch* source, const CBinaryTermPropertiesMap& properties,
                           const TVO::BaseString<wchar_t>& term, const TVO::BaseString<wchar_t>& crossSource,
                           const TVO::BaseString<wchar_t>& definition, int32_t partOfSpeech, BXMLResult& result);
  void GetTranslationSourceWord(const CBinaryTermPropertiesMap& properties, const CTVDTranslationRecord& translation,
                                TVO::BaseString<wchar_t>& displayTerm, TVO::BaseString<wchar_t>& sourceWord) const;
  // A word link: an anchor "tvword://URI,term" as HTML, else a tvo:TvWord
  // element. Term, text and URI are escaped.
  static void CreateTvWordXML(const TVO::BaseString<wchar_t>& term, const TVO::BaseString<wchar_t>& text,
                              const TVO::BaseString<char>& uri, bool asHTML, TVO::BaseString<wchar_t>& out);

private:
  // Serves the lookups of a words page from tables read ahead.
  friend class CWordsPageReads;

  bool CheckRemoteFileIdentity();

  TVO::BaseString<wchar_t> m_sourceCharacters;
  IMorphology* m_morphology = nullptr;
  ILexicalParser* m_parser = nullptr;
  IBFileReader* m_file = nullptr;
  CLookupFileAttributes* m_installed = nullptr;
  CTablesCache* m_cache = nullptr;
  bool m_attached = false;
  BRandomAccessReader64* m_propertyIndexReader = nullptr;
  BRandomAccessReader64* m_propertyDataReader = nullptr;
  BRandomAccessReader64* m_hashReader = nullptr;
  BRandomAccessReader64* m_wordsReader = nullptr;
  BRandomAccessReader64* m_definitionsReader = nullptr;
  IBSTransContext* m_context = nullptr;
  CSimilarCharactersMatch* m_folding = nullptr;
  SLookupOffsetSizes m_widths;
  CSearchLinguisticServices* m_linguistics = nullptr;
  // The installed glossary's mapping of its file, when the file read is
  // the local one: sections the cache does not hold are read through it.
  std::shared_ptr<const IFileMap> m_fileMap;
  bool m_localFile = false;
};

// Times one lookup and reports it to the installed glossary.
class CGlossarySearchTimer {
public:
  explicit CGlossarySearchTimer(CLookupFileAttributes* installed) : m_installed(installed) { m_timer.StartTimer(); }
  ~CGlossarySearchTimer() {
    m_timer.StopTimer();
    if (m_installed != nullptr) {
      m_installed->RecordLookupTime(m_timer.GetTime());
    }
  }
  CGlossarySearchTimer(const CGlossarySearchTimer&) = delete;
  CGlossarySearchTimer& operator=(const CGlossarySearchTimer&) = delete;

private:
  CPreciseTimer m_timer;
  CLookupFileAttributes* m_installed;
};

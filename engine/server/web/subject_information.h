#pragma once
// The reply to a subject-information request ("OL"): the installed
// glossaries that hold a search term (or an explicit list), grouped by the
// classifications and the wanted target language, looked up group by group
// until one yields results; an online reply document with headers (the
// languages, synonyms and related terms from the two thesauri, the search
// term, what was not found) and one tvo:Glossary block per glossary.

#include "engine/glossary/attributes/glossary_attributes.h"
#include "engine/server/web/request_parameters.h"
#include "engine/server/web/template_transform_replier.h"

#include <cstdint>
#include <set>
#include <vector>

class BContentServer;
class CBetterDictionaryNames;
class CDisplayTemplatesMap;
class CGlossaryClassifications;
class CGlossaryIndependentLookup;
class CLookupFilesReference;
class IBCommonXSL;
class IBRequestContext;
class IBSTransContext;

struct SSubjectInformationGlossOrder {
  SCommonDictionaryAttributes attributes;
  int32_t order = 0;
};

class CSIGlossariesOrderVector : public std::vector<SSubjectInformationGlossOrder> {
public:
  void SetClass(int32_t value) { m_class = value; }
  int32_t GetClass() const { return m_class; }

private:
  int32_t m_class = 0;
};

class CSIGlossaryOrderVectors : public std::vector<CSIGlossariesOrderVector> {
public:
  void AddGlossary(size_t group, int32_t glossaryClass, const SSubjectInformationGlossOrder& entry);
};

// A glossary with a level in the content group first, then the lower level,
// then the lower order value (compared as numbers).
struct SSIPGlossOrderIndex {
  int32_t order = 0;
  bool inGroup = false;
  int32_t level = 0;
  bool operator<(const SSIPGlossOrderIndex& other) const;
};

class CSubjectInformationProcessor {
public:
  using NString = TVO::BaseString<char>;
  using WString = TVO::BaseString<wchar_t>;

  static constexpr char kFallbackGroup[] = "QU";
  // The two thesauri whose results become headers rather than blocks.
  static constexpr char kRelatedTermsURI[] = "TVO!Site!RelTerms";
  static constexpr char kSynonymsURI[] = "TVO!Site!Synonyms";

  // All borrowed; the server may be null.
  CSubjectInformationProcessor(IBSTransContext* context, BContentServer* server, IBRequestContext* requestContext,
                               const CWRParametersMap* parameters, CLookupFilesReference* glossaries,
                               CGlossaryIndependentLookup* independentLookup, const char* applicationURL,
                               const char* serverName);
  ~CSubjectInformationProcessor() = default;
  CSubjectInformationProcessor(const CSubjectInformationProcessor&) = delete;
  CSubjectInformationProcessor& operator=(const CSubjectInformationProcessor&) = delete;

  // 0: the reply is sent.
  int ProcessRequest();
  void GetProcessingCounts(int32_t& made, int32_t& found) const {
    made = m_lookupsMade;
    found = m_lookupsFound;
  }
  // The URL that repeats the request, every value URL-encoded.
  NString CreateBaseSelfReferenceURL() const;
  const CSIGlossaryOrderVectors& GetGroups() const { return m_groups; }

private:
  void SetTargetLanguageByParameters();
  IBCommonXSL* FindTemplateObject() const;
  void SetGlossaries(const NString& uris);
  int FindGlossaries();
  void ClassifyGlossaryResult(const SCommonDictionaryAttributes& attributes);
  int CollectResults(WString& blocks);
  int32_t LookupGlossariesVector(const CSIGlossariesOrderVector& group, WString& blocks, int32_t& foundSoFar);
  void ExtractThesaurus(const char* uri, bool synonyms);
  void AddTargetLanguagesXML();
  void CreateReplyHeaders(WString& out) const;
  void SortGroup(CSIGlossariesOrderVector& group) const;

  CTemplateTransformReplier m_replier;
  BContentServer* m_server;
  CLookupFilesReference* m_glossaries;
  CGlossaryIndependentLookup* m_independentLookup;
  IBRequestContext* m_requestContext;
  const CWRParametersMap* m_parameters;
  CDisplayTemplatesMap* m_templates = nullptr;
  WString m_applicationURL;
  NString m_serverName;
  NString m_callerId, m_campaignId, m_contentGroup, m_excludeGroup, m_algorithm;
  CGlossaryClassifications* m_classifications = nullptr;
  std::set<int32_t> m_targetLanguages;
  int32_t m_targetLanguage = -1;
  WString m_targetName;
  WString m_targetIso;
  bool m_classified = false;
  WString m_term;
  uint32_t m_maxResults = 5;
  CBetterDictionaryNames* m_betterNames = nullptr;
  int32_t m_lookupsMade = 0;
  int32_t m_lookupsFound = 0;
  bool m_translationPage = false;
  bool m_lookupPages = false;
  IBSTransContext* m_context;
  WString m_targetLanguagesXML, m_relatedTermsXML, m_synonymsXML, m_noResultsXML;
  std::vector<int32_t> m_classificationOrder;
  CSIGlossaryOrderVectors m_groups;
};

// True for a URI that names one of the engine's own pages rather than a
// glossary ("TVO!Internal!" and the other special forms): never served as a
// glossary from a request's list.
bool IsSpecialGlossaryURI(const TVO::BaseString<char>& uri);

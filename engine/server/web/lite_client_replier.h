#pragma once
// The reply to a lite client's lookup ("inside"): one packed parameter
// carries the clicked line, the click, the wanted target languages and the
// limits; the glossaries that know the clicked word are found through the
// words-to-glossary index, put into three classes, ordered, and looked up
// class by class until one yields results. The answer is an online reply
// document (tvo:OnlineReply), run through a display template when there is
// one.

#include "engine/glossary/attributes/glossary_attributes.h"
#include "engine/server/doctrans/text_translation_context.h"
#include "engine/server/web/request_parameters.h"
#include "engine/server/web/template_transform_replier.h"

#include <array>
#include <cstdint>
#include <vector>

class BContentServer;
class CDisplayTemplatesMap;
class CGlossaryClassifications;
class CGlossaryIndependentLookup;
class CLookupFilesReference;
class IBCommonXSL;
class IBRequestContext;
class IBSTransContext;
class IDocumentTranslationReference;
class ITVSHost;
struct SDictionaryAndTextLength;

// Wanted target languages by language-table index, in the client's order.
class CTargetLanguageIndicesList : public std::vector<int32_t> {
public:
  // Appends every non-empty comma-separated piece read as a decimal number.
  void InitFromCommaSeparatedIndices(const TVO::BaseString<char>& text);
  bool HasLanguage(int32_t index) const;
};

// The ordering key of one candidate glossary.
struct SLiteClientGlossOrderIndex {
  int32_t matchedLength = 0;
  int32_t languagePosition = 0;
  int32_t languageLevel = 0;
  bool groupFlag = false;
  int32_t groupLevel = 0;

  // Longer match, then smaller language position, then a group level, then
  // the smaller group level, then the smaller language level. Each field is
  // compared as a number (a level may be minus a large term count).
  bool operator<(const SLiteClientGlossOrderIndex& other) const;
};

struct SLiteClientGlossOrder {
  SCommonDictionaryAttributes attributes;
  SLiteClientGlossOrderIndex key;
  // The language under which the glossary was classified.
  int32_t language = 0;
};

class CLCGlossariesOrderVector : public std::vector<SLiteClientGlossOrder> {
public:
  // Moves the first entry whose URI is exactly uri to the front; the others
  // keep their order. False when there is none.
  bool BoostGlossaryByURI(const TVO::BaseString<char>& uri);
  // Ascending by key; entries with equal keys keep their order, so that the
  // same request always gets the same reply.
  void SortByKey();
};

// The free-text options of "ftt".
enum LiteClientFreeTextOption : int32_t {
  kFreeTextDisabled = 0,
  kFreeTextLanguagesOnly = 1,
  kFreeTextTranslate = 2,
  kFreeTextURL = 3,
};

// The span of the line that the not-found reply shows: the clicked word,
// or the whole line when the click is not inside it or no word is found.
void GetTextNotFoundDisplay(const TVO::BaseString<wchar_t>& line, int32_t click,
                            TVO::BaseString<wchar_t>& display);

// The check value a client sends as "lv": zlib's CRC-32 of the line's
// UTF-8 bytes and one zero byte, continued from the click index.
int32_t LiteClientCheckValue(const TVO::BaseString<char>& line, int32_t click);

class CLiteClientReplier : public CTemplateTransformReplier {
public:
  using NString = TVO::BaseString<char>;
  using WString = TVO::BaseString<wchar_t>;

  // All borrowed; the server may be null (then nothing is found).
  CLiteClientReplier(IBSTransContext* context, BContentServer* server, IBRequestContext* requestContext,
                     const CWRParametersMap* parameters, CLookupFilesReference* glossaries,
                     CGlossaryIndependentLookup* independentLookup, const char* applicationURL,
                     const char* serverName);
  virtual ~CLiteClientReplier();
  CLiteClientReplier(const CLiteClientReplier&) = delete;
  CLiteClientReplier& operator=(const CLiteClientReplier&) = delete;

  // Always 0: failures show in the reply and the log.
  int ProcessRequest();
  void GetProcessingCounts(int32_t& made, int32_t& found) const {
    made = m_lookupsMade;
    found = m_lookupsFound;
  }
  int32_t GetNumberOfTargetLanguages() const { return static_cast<int32_t>(m_targetLanguages.size()); }
  int32_t GetServerRequestType() const { return m_requestType; }

  // The steps, public for their tests.
  int ReadParameters();
  int VerifyRequestParameters();
  int FindGlossaries();
  int CollectResults(WString& resultsXML);
  void CreateReplyHeaders(WString& out) const;
  const CLCGlossariesOrderVector& GetClass(int index) const { return m_classes[static_cast<size_t>(index)]; }
  const WString& GetDisplayText() const { return m_displayText; }
  int32_t GetFreeTextOption() const { return m_freeTextOption; }

private:
  void FindTemplateObject();
  int TranslateFreeText();
  bool ValidateFreeTextTranslationAccess() const;
  int AbortFreeTextTranslation(int result, int uiCode);
  void ClassifyGlossaryResult(const SDictionaryAndTextLength& entry);
  void SortGlossariesByOrder(int index);
  int32_t LookupGlossariesVector(int index, WString& resultsXML);
  // Base64-decodes "query" into the query parameters; false when absent or
  // refused (not Base64, or a pair that is not UTF-8).
  bool UnpackQuery();

  BContentServer* m_server;
  CLookupFilesReference* m_glossaries;
  CGlossaryIndependentLookup* m_independentLookup;
  IBRequestContext* m_requestContext;
  CDisplayTemplatesMap* m_templates = nullptr;
  const CWRParametersMap* m_outer;
  CWRParametersMap m_query;
  CGlossaryClassifications* m_classifications = nullptr;
  IBSTransContext* m_context;
  CTargetLanguageIndicesList m_targetLanguages;
  IDocumentTranslationReference* m_documentTranslation = nullptr;
  TextTransContextHolder<ITVSHost> m_textContext;
  int32_t m_requestType;
  int32_t m_resultLimit = 0;
  int32_t m_perLanguageLimit = 0;
  WString m_extraHeaders;
  NString m_freeTextXML;
  WString m_applicationURL;
  WString m_line;
  NString m_lineUtf8;
  WString m_displayText;
  WString m_trigger;
  WString m_userId;
  NString m_serverName;
  NString m_templateId;
  NString m_boostURI;
  NString m_clientGroup;
  int32_t m_click = -1;
  int32_t m_spanFirst = -1;
  int32_t m_spanLast = -1;
  int32_t m_uiLanguage = 0;
  int32_t m_lookupsMade = 0;
  int32_t m_lookupsFound = 0;
  int32_t m_clientLimit = -1;
  NString m_accessCode;
  int32_t m_freeTextOption = kFreeTextDisabled;
  std::array<CLCGlossariesOrderVector, 3> m_classes;
  IBCommonXSL* m_template = nullptr;
};

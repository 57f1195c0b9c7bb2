#pragma once
// The replier of one XML message: it answers the message with the server's
// information, hands the message's requests in a fixed order to their
// handlers and writes what they find into the reply tree. While it works it
// is the transaction context of everything it calls, forwarding host
// questions to the server's host.
//
// Handlers live in a process-wide table, one slot per request element;
// a request whose slot is empty is refused with 0xC0B60095 and a log line
// naming the missing handler.

#include "engine/foundation/strings/base_string.h"
#include "engine/glossary/search/search_context.h"

#include <cstdint>
#include <list>
#include <set>
#include <vector>

class BContentServer;
class BDomBrowseRequest;
class BDomConjugationRequest;
class BXMLResult;
enum BrowseDirection : int32_t;
class BDomClickContext;
class BDomClientInfo;
class BDomTranslationRequest;
class BDomTransGlossInfo;
class CCompositeStringAdapter;
class BDomGlossReply;
class BDomMessage;
class BDomRequests;
class BDomServerReply;
class CDefaultLexicalParser;
class CLookupFilesReference;
class IBServerReg;
class IBTranslationCallback;

namespace ContentReplierCodes {
// "Invalid client request."
inline constexpr int kInvalidClientRequest = static_cast<int>(0xC0B60095u);
}  // namespace ContentReplierCodes

// The request elements under CSI_Requests, in the order they are served.
enum class ERequestHandlerSlot : int {
  translation = 0,   // CSI_TranslationRequest
  browse,            // CSI_BrowseRequest
  deleteGlossary,    // CSI_DeleteGlossRequest
  installGlossary,   // CSI_InstallGlossRequest
  conjugation,       // CSI_ConjugationRequest
  glossaryListSync,  // CSI_GlossaryListSyncRequest
  correctionList,    // CSI_GlossaryCorrectionList
  wordsList,         // CSI_GlossaryWordsList
};
inline constexpr int kRequestHandlerSlots = 8;

class BContentReplier;

// Serves one request element (never absent): 0, or the code that ends the
// message with an error reply.
using RequestHandler = int (*)(BContentReplier& replier, IBServerReg* request);

// Puts a handler into its slot (null empties it) and answers the handler
// it replaces. Handlers are set before requests are served; the table
// starts with the handlers the engine has (translation requests).
RequestHandler SetRequestHandler(ERequestHandlerSlot slot, RequestHandler handler);

class BContentReplier : public CSimpleTransContext {
public:
  using NString = TVO::BaseString<char>;
  using WString = TVO::BaseString<wchar_t>;

  // "7.5.0.10"
  static constexpr int kServerVersion[4] = {7, 5, 0, 10};

  // Everything is borrowed; the server, the translation callback and the
  // thread variables may be null, the file callback may not.
  BContentReplier(BContentServer* server, IBSInternalFileCallback* files, BDomMessage& request, BDomMessage& reply,
                  IBTranslationCallback* callback, CThreadCSVariables* threadVariables);
  ~BContentReplier() override;
  BContentReplier(const BContentReplier&) = delete;
  BContentReplier& operator=(const BContentReplier&) = delete;

  // Reads the message number and client id, then writes the server
  // information into the reply.
  void Init();
  // 0, or the code of the first handler that failed; that code is then in
  // the reply's error element.
  int ProcessRequests();
  int GetRequestType() const { return m_requestType; }
  void SetRequestType(int kind) { m_requestType = kind; }

  virtual int ProcessRequests(BDomRequests* requests);
  virtual void InitReply();
  virtual void Terminate() {}

  // What the handlers share.
  BDomServerReply* NewServerReply();
  // The glossary reply item of the URI (reused when there is one); headers
  // that are not empty become its headers.
  BDomGlossReply* NewGlossReply(const NString& uri, const WString& headers);
  // Writes one glossary's result; a later result for the same URI
  // overwrites the earlier one, and its optional values that this result
  // does not set are removed, so none of the earlier one's stays behind.
  // Answers whether the reply hand-over accepted it.
  bool SetTranslationReply(bool hasResult, bool hasRelevancy, const NString& uri, const WString& resultText, int score,
                           int selectFrom, int selectTo, const WString& headers, bool crossTranslation,
                           bool crossRequest, int browseContextFirst, int browseContextLast, int relevancy,
                           int candidateId, const WString& reportedPhrase);
  // Hands the glossary replies so far to the translation callback; true
  // without one.
  bool TransferGlossaryReplyListIfPossible();
  // 0 the glossary is not installed, 2 the client has its version (headers
  // unchanged), 1 headers := the glossary's header XML for the client.
  int GetXMLHeadersIfNewer(const NString& uri, const NString& crossURI, int version, WString& headers);

  // ---- Translation requests (translation_request.cpp, candidates.cpp,
  // marketing_campaign.cpp). Texts are the lookup's work text (base
  // characters); the adapter maps positions back to the line as sent.

  // What one translation request asked and got, for the client statistics.
  struct STranslationNumbers {
    int kind = 0;
    int listed = 0;
    int targetLanguages = 0;
    int asked = 0;
    int answered = 0;
  };
  // 0, 0xC0BB0063 (no click context) or 0xC0BB0092 (a free client outside
  // its countries).
  int ProcessTranslationRequest(BDomTranslationRequest* request);
  // The "TVO!Internal!" item: the internal page of the query as its
  // result; whether a page was the query's.
  bool ReplyWithInternalPage(const WString& query, int candidateId);
  // The glossaries of the request's list, in its order. Always false.
  bool RequestTranslations(BDomTranslationRequest* request, const WString& text, int click, bool includeAll,
                           const CCompositeStringAdapter& adapter, int& asked, int& answered, int candidateId);
  // Every installed glossary but the excluded ones; versions the client
  // listed carry over, the others are -2 so that their headers are sent.
  void RequestTranslationsAll(BDomTranslationRequest* request, const WString& text, int click, bool includeAll,
                              const CCompositeStringAdapter& adapter, int& asked, int& answered);
  // The alternative texts of the click context; the glossary that finds
  // one looks up every later one too. Whether one was found.
  bool RequestTranslationsList(BDomTranslationRequest* request, WString& text, int click, bool includeAll,
                               const CCompositeStringAdapter& adapter, int candidateId);
  // One glossary's lookup and reply: whether it found something. received
  // tells whether a reply was written and accepted; skipped, when given,
  // is set for an automatic glossary that is not installed (no reply).
  bool RequestOneTranslation(const NString& uri, const NString& crossURI, int version, const WString& text, int click,
                             bool includeAll, const CCompositeStringAdapter& adapter, bool& received, bool automatic,
                             int candidateId, const WString& reportedPhrase, bool* skipped = nullptr);
  // 0 when the glossary gave a result, else the code logged.
  int GetTranslations(const NString& uri, const NString& crossURI, int version, const WString& text, int click,
                      bool includeAll, WString& resultXML, int& score, int& selectFrom, int& selectTo,
                      WString& headers, bool& cross, int& browseContext, int& relevancy, bool automatic);
  // Whether the glossary's source characters hold the text (index < 0)
  // or the character at index.
  bool CheckCharsetFilter(const NString& uri, const WString& text, int index);
  // Every candidate of the click context, longest first. Always 0.
  int RequestCandidateTranslations(BDomTranslationRequest* request);
  // Each listed glossary analyses the click context until one yields no
  // analysis; whether the last analysis reported something other than 1.
  bool AnalyzeContext(BDomTranslationRequest* request, const WString& text, const CCompositeStringAdapter& adapter);
  // The campaign glossary's entry for a client that a campaign aims at;
  // whether the request's own lookup follows.
  bool ProcessMarketingCampaign(BDomTranslationRequest* request);
  // A "TVO!FullText!" item (free_text_request.cpp): the sentence around the
  // click translated by the server's document translation into the item's
  // glossary reply. True only when a translation was made and its reply
  // accepted; nothing here fails the request.
  bool TranslateFreeText(BDomTransGlossInfo* item, BDomClickContext* clickContext);
  const STranslationNumbers& GetTranslationNumbers() const { return m_numbers; }

  // ---- More results (more_results.cpp).

  // The glossaries the words-to-glossary index names for the text, but for
  // those the client listed without flag 0x4 and those it excluded, looked
  // up in the client's order until the page of answered glossaries (the
  // caller's answered counter included) is full; the rest are reported in
  // the more-results reply. targetLanguages is set to the number of
  // languages searched.
  void RequestMoreResults(BDomTranslationRequest* request, const WString& text, int click, bool includeAll,
                          const CCompositeStringAdapter& adapter, int& asked, int& answered, int& targetLanguages);
  // The URIs to ask in order (an automatic glossary followed by its two
  // glossaries): 0, or a negative code and nothing to ask.
  int GetMoreResults(const WString& text, int click, bool includeAll, const std::set<NString>& excluded,
                     const std::vector<NString>& clientList, const std::list<int>& languages, int maximum,
                     std::list<NString>& results);
  // Lists every URI but the automatic glossaries (and their two glossaries).
  void SetMoreResultsReplies(const std::list<NString>& results);
  // The languages searched by the last more-results lookup.
  const std::list<int>& GetMoreResultsLanguages() const { return m_moreResultsLanguages; }

  // ---- Corrections, conjugation and browse (corrections_request.cpp).

  // "<?xml ...?><tvo:Conjugations .../>": the conjugation of a word that
  // yields no text.
  static const wchar_t kEmptyConjugationXML[];
  // Corrections of the clicked word from the listed glossaries in the
  // corrections engine's order, replied as "TVO!Corrections!"; a stopped
  // request gets no reply.
  void RequestCorrections(BDomTranslationRequest* request, const WString& text, int click, bool includeAll);
  bool SetCorrectionsReply(const WString& xml);
  // One glossary's corrections into result: 0, or the code of the lock,
  // the attach or the corrections.
  int GetCorrections(const NString& uri, const WString& text, int click, bool includeAll, BXMLResult& result,
                     int relevancy);
  // Writes the conjugation reply under the request's URI whatever the
  // outcome; answers 0 or the conjugation's code.
  int ProcessConjugationRequest(BDomConjugationRequest* request);
  int GetConjugations(const NString& uri, int& version, const WString& word, const NString& conjugator,
                      WString& xml, WString& headers);
  void SetConjugationReply(const NString& uri, const WString& xml, const WString& headers);
  // A failed browse writes no reply; always 0.
  int ProcessBrowseRequest(BDomBrowseRequest* request);
  int GetBrowseRequest(const NString& uri, int& version, uint32_t& first, uint32_t& last, BrowseDirection direction,
                       int count, WString& xml, WString& headers);

  BContentServer* GetServer() const { return m_server; }
  CLookupFilesReference* GetLookupFilesReference() const { return m_map; }
  BDomMessage& GetRequestMessage() const { return m_request; }
  BDomMessage& GetReplyMessage() const { return m_reply; }
  BDomClientInfo* GetClientInfo() const { return m_clientInfo; }
  int GetMessageNumber() const { return m_messageNumber; }
  void SetProxyServerURL(const WString& url) { m_proxyServerURL = url; }

  // The transaction context.
  int GetClientID() const override { return m_clientID; }
  WString GetRequestedURL() const override { return m_requestedURL; }
  bool IsTimeToStop() const override;
  CThreadCSVariables* GetThreadVariables() const override { return m_threadVariables; }
  bool CreateUniqueFileName(const WString& fileName, const WString& prefix, const NString& glossaryURI,
                            ExtractedFileType type, int index, WString& uniqueName, WString& targetPath,
                            WString& link) const override;

private:
  BDomMessage& m_request;
  BDomMessage& m_reply;
  BContentServer* m_server;
  ITVSHost* m_host;
  CLookupFilesReference* m_map;
  int m_messageNumber = -1;
  int m_clientID = -1;
  IBTranslationCallback* m_callback;
  WString m_requestedURL;
  int m_requestType = 0;
  WString m_proxyServerURL;
  CThreadCSVariables* m_threadVariables;
  BDomClientInfo* m_clientInfo = nullptr;
  STranslationNumbers m_numbers;
  std::list<int> m_moreResultsLanguages;
};

// The handlers of the table.
int TranslationRequestHandler(BContentReplier& replier, IBServerReg* request);
// Installs the glossary file the request names (no controller: the
// context's, or one that accepts) and writes CSI_GlossInstalledReply; a
// failed installation's code ends the message.
int InstallGlossRequestHandler(BContentReplier& replier, IBServerReg* request);
// Takes one user from the glossary under the write lock; the reply names
// the URI whether or not the glossary was installed. Always 0.
int DeleteGlossRequestHandler(BContentReplier& replier, IBServerReg* request);
// One reply item per installed glossary asked, with its headers when the
// client's version differs or recalculation is asked. Always 0.
int GlossaryListSyncRequestHandler(BContentReplier& replier, IBServerReg* request);
// The indexes of the click contexts whose text the glossary lacks (empty
// texts count but are not checked): 0, 0xC0BA0016 without a URI, the
// attach's code, or 0x80BA0015 when no context had a text.
int CorrectionListRequestHandler(BContentReplier& replier, IBServerReg* request);
// A word's conjugation table in one glossary: 0 or the conjugation's code.
int ConjugationRequestHandler(BContentReplier& replier, IBServerReg* request);
// A page of one glossary's alphabetical index. Always 0.
int BrowseRequestHandler(BContentReplier& replier, IBServerReg* request);
// The words of the listed glossaries that complete the prefix, shortest
// first, each once, at most CSI_MaxResultsCount (20; none when negative).
int WordsListRequestHandler(BContentReplier& replier, IBServerReg* request);

// One candidate reading of the clicked spot.
struct OptCandidate {
  TVO::BaseString<wchar_t> text;
  int32_t clickIndex = -1;
  int32_t score = -1;
  int32_t id = -1;
  int32_t length = 0;
};

// The order of candidates: longer first, at equal lengths higher score
// first. Callers sort stably, so equal candidates keep the client's order.
struct OptCandidateSort {
  bool operator()(const OptCandidate& a, const OptCandidate& b) const;
  // The counting characters of the run of non-separators around index:
  // direction -1 leftwards from index, +1 rightwards, 0 both ways. 0 when
  // index is outside the text or on a separator.
  static int CandidateLength(const TVO::BaseString<wchar_t>& text, int index, const CDefaultLexicalParser& parser,
                             int direction);
  // True for a character that does not count: all but 0-9, A-Z, a-z and
  // 0xC0-0xFF.
  static bool IsZevel(wchar_t character);
};

// The normalised client version major * 10000 + minor * 100 + build of a
// text "a.b.c.d" (missing parts 0), in 64 bits; 0 for a text that does not
// begin with a number.
int64_t NormalizedClientVersion(const TVO::BaseString<wchar_t>& version);

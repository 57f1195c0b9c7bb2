#pragma once
// The engine's one document translation service: the configured providers
// with the language pairs each serves, the exception and compound pair
// lists, the service's limits and the texts injected into translated
// pages; the choice of a provider for a pair (direct, generic, or a route
// through a middle language), bans of failing providers, and the
// translations of free text and pages built on them.
//
// The configuration is read at start-up, before requests are served; the
// local provider's pairs are added right after. Requests then only read
// it, from any thread: the one shared state they change is the providers'
// bans, which are atomic.

#include "engine/foundation/strings/base_string.h"
#include "engine/server/doctrans/translation_provider.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

class BDomDocumentTranslationServices;
class IBRequestContext;
class IBServerReg;
class IServingTimes;
class ITextLanguageDetection;
class ITextTranslationContext;
class ITVSHost;

// The form of the client XML of a translation.
enum STXMLTarget : int32_t {
  kXMLTargetGlossaryReply = 0,
  kXMLTargetFreeText = 1,
};

struct BDocumentTranslationServiceParams {
  TVO::BaseString<wchar_t> serviceDescriptionFile;
  int32_t serviceVersion = 0;
  int32_t maxUserTranslations = -1;
  int32_t maxUserTranslationsMonthly = -1;
  // Read and shown, used by nothing.
  int32_t maxParallelProviderWebAccesses = 0;
  // Characters; 0 or less: no narrowing.
  int32_t maxSourceLength = 0;
  TVO::BaseString<char> bodyStartInjection;
  TVO::BaseString<char> bodyEndInjection;
  // Owned one by one, so that a record keeps its address while provider
  // objects hold it.
  std::vector<std::unique_ptr<tagBDocumentTranslationProvider>> providers;
  std::vector<tagLanguagePairs> exceptionPairs;
  std::vector<tagLanguagePairsCompound> compoundPairs;
  std::set<int32_t> textTranslationLanguages;

  // Everything back to what a configuration without the group gives.
  void Reset();
  // Reads the CSI_DocumentTranslationServices group.
  void SetParameters(BDomDocumentTranslationServices& group);
};

class IDocumentTranslationReference {
public:
  using NString = TVO::BaseString<char>;
  using WString = TVO::BaseString<wchar_t>;

  virtual void Init(IServingTimes* servingTimes, ITextLanguageDetection* detection) = 0;
  // The configuration node (CSI_ContentServerConfig): 0.
  virtual int InitProviders(IBServerReg* configuration) = 0;
  virtual void CreateXMLForClient(int32_t form, int32_t result, int32_t clientCode, const NString& meaning,
                                  ITextTranslationContext* context, const NString& addition) = 0;
  virtual void CorrectLanguagesIfNecessary(ITextTranslationContext* context) = 0;
  // 0 or more: success. The host is handed to the providers; it may be null.
  virtual int32_t Translate(int32_t form, ITextTranslationContext* context, ITVSHost* host) = 0;
  // The context's input text is the page's URL; its output becomes the page.
  virtual int32_t TranslateURL(ITextTranslationContext* context, IBRequestContext* request, ITVSHost* host) = 0;
  virtual bool AreTranslationServiceParamsUpdatedForClient(int32_t version) = 0;
  // The counts are the client's own word: a client that lies has no limit.
  virtual bool IsClientAllowedMoreTranslations(int32_t translations, int32_t translationsThisMonth) = 0;
  virtual const WString& GetServiceDescriptionXML() = 0;
  virtual bool SelectLengthLimitedTextSection(const wchar_t* text, int32_t length, int32_t click, int32_t limit,
                                              int32_t* from, int32_t* to) = 0;
  virtual IProviderFactory* SetProviderFactory(IProviderFactory* factory) = 0;
  virtual void AddProviderLang(const wchar_t* providerName, int32_t source, int32_t target, const NString& pairId) = 0;
  virtual void RemoveProvider(const wchar_t* providerName) = 0;
  virtual ~IDocumentTranslationReference() = default;
};

class CDocumentTranslationReference : public IDocumentTranslationReference {
public:
  // Microseconds; a monotonic clock unless a test gives its own.
  using Clock = std::function<int64_t()>;

  // "<?xml version='1.0' encoding='UTF-8'?><tvo:Glossary ... tvo:URI='TVO!FullText!'>"
  static const char kXMLClientResultHeader[];
  static const char kXMLClientResultFooter[];
  static const char kXMLLiteClientResultHeader[];
  static const char kXMLLiteClientResultFooter[];
  static const char kXMLResultTemplate[];
  // The most attempts one translation makes.
  static constexpr int kMaxAttempts = 5;
  // The stream type of the serving times that translations are timed as.
  static constexpr int kTranslationStream = 3;
  static constexpr int32_t kArabic = 15;

  explicit CDocumentTranslationReference(Clock clock = {});
  ~CDocumentTranslationReference() override;
  CDocumentTranslationReference(const CDocumentTranslationReference&) = delete;
  CDocumentTranslationReference& operator=(const CDocumentTranslationReference&) = delete;

  void Init(IServingTimes* servingTimes, ITextLanguageDetection* detection) override;
  int InitProviders(IBServerReg* configuration) override;
  void CreateXMLForClient(int32_t form, int32_t result, int32_t clientCode, const NString& meaning,
                          ITextTranslationContext* context, const NString& addition) override;
  void CorrectLanguagesIfNecessary(ITextTranslationContext* context) override;
  int32_t Translate(int32_t form, ITextTranslationContext* context, ITVSHost* host) override;
  int32_t TranslateURL(ITextTranslationContext* context, IBRequestContext* request, ITVSHost* host) override;
  bool AreTranslationServiceParamsUpdatedForClient(int32_t version) override;
  bool IsClientAllowedMoreTranslations(int32_t translations, int32_t translationsThisMonth) override;
  const WString& GetServiceDescriptionXML() override { return m_serviceDescription; }
  bool SelectLengthLimitedTextSection(const wchar_t* text, int32_t length, int32_t click, int32_t limit,
                                      int32_t* from, int32_t* to) override;
  IProviderFactory* SetProviderFactory(IProviderFactory* factory) override;
  void AddProviderLang(const wchar_t* providerName, int32_t source, int32_t target, const NString& pairId) override;
  void RemoveProvider(const wchar_t* providerName) override;

  // The client error code of a result: 0 for every success (0 or more), 1
  // for "no ISO support", 2 for every other failure.
  static int32_t ErrorCodeForUI(int32_t result);

  const BDocumentTranslationServiceParams& GetParameters() const { return m_params; }
  int64_t Now() const { return m_clock(); }

  // The record chosen for a pair, or null. noPair is set when no provider
  // serves the pair itself (the result is then the generic provider, if
  // any).
  tagBDocumentTranslationProvider* GetProvider(int32_t source, int32_t target, bool& noPair,
                                               bool acceptFirstTranslationOnly, bool acceptURLPairs);
  // A route through a middle language: the two records and the middle
  // language, or false.
  bool GetCompoundRoute(int32_t source, int32_t target, tagBDocumentTranslationProvider*& first,
                        tagBDocumentTranslationProvider*& second, int32_t& middle);
  // The first entry with this source and target, giving the middle language.
  bool InCompoundList(int32_t source, int32_t target, int32_t& middle) const;
  bool InPairExceptionList(int32_t source, int32_t target) const;

  // A provider object with the record it was handed; released when it goes.
  class CHeldProvider {
  public:
    CHeldProvider() = default;
    CHeldProvider(IDocumentTranslationProvider* object, tagBDocumentTranslationProvider* record)
        : m_object(object), m_record(record) {}
    ~CHeldProvider() { Release(); }
    CHeldProvider(CHeldProvider&& other) noexcept : m_object(other.m_object), m_record(other.m_record) {
      other.m_object = nullptr;
    }
    CHeldProvider& operator=(CHeldProvider&& other) noexcept;
    CHeldProvider(const CHeldProvider&) = delete;
    CHeldProvider& operator=(const CHeldProvider&) = delete;
    explicit operator bool() const { return m_object != nullptr; }
    IDocumentTranslationProvider* operator->() const { return m_object; }
    tagBDocumentTranslationProvider* Record() const { return m_record; }
    void Release();

  private:
    IDocumentTranslationProvider* m_object = nullptr;
    tagBDocumentTranslationProvider* m_record = nullptr;
  };

private:
  CHeldProvider CreateProvider(tagBDocumentTranslationProvider* record);
  CHeldProvider GetProvider(ITextTranslationContext* context, bool& noPair, bool acceptFirstTranslationOnly,
                            bool acceptURLPairs);
  CHeldProvider GetCompoundProvider(ITextTranslationContext* context, CHeldProvider& second, int32_t& middle);
  // One provider's translation of text: its result; output holds the
  // translation on success. A failure (or output that is not UTF-8) bans
  // the provider when ban is set.
  int32_t TranslateWith(CHeldProvider& provider, int32_t source, int32_t target, const NString& text,
                        NString& output, ITVSHost* host);
  void NarrowInputTextIfNecessary(ITextTranslationContext* context);
  void ReplaceCharacters(ITextTranslationContext* context) const;
  void InjectUrlTranslationScripts(NString& page) const;
  void ReadServiceDescription();

  IServingTimes* m_servingTimes = nullptr;
  ITextLanguageDetection* m_detection = nullptr;
  WString m_serviceDescription;
  // The host sets it again on every fetch of the service, from any thread.
  std::atomic<IProviderFactory*> m_factory{nullptr};
  BDocumentTranslationServiceParams m_params;
  Clock m_clock;
};

// U+06CC (Farsi yeh) becomes U+064A (Arabic yeh).
void ReplaceFarsiWithArabic(TVO::BaseString<wchar_t>& text);
// Whether the text is a well-formed XML fragment (elements may use the
// tvo: prefix); empty text is one.
bool IsWellFormedXMLFragment(const TVO::BaseString<char>& text);
// A language of the configuration, by its English name (in any case); -1
// when there is none of that name.
int32_t DocTransLanguageIndex(const TVO::BaseString<wchar_t>& name);
// Whether the URL's scheme is http or https (in any case).
bool IsWebPageURL(const TVO::BaseString<char>& url);

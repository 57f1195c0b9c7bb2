/*
 * Tests the document translation from its configuration to the XML or HTML a client receives. Each
 * test builds a configuration in memory, hands its root to InitProviders through Start, and then
 * asks the shared reference object for a provider, a route or a translation. Scripted providers
 * from a test factory take the place of web services and record their calls, so a test can check
 * what was sent and to whom. Time comes from a field of the fixture, which lets bans run out
 * without waiting. Scripts may be replaced between translations, but a changed configuration takes
 * effect only with another Start.
 */
#include "engine/server/doctrans/document_translation.h"

#include "engine/linguistics/morphology/text_language_detection.h"
#include "engine/registry/accessors/dom_accessors.h"
#include "engine/server/doctrans/doctrans_codes.h"
#include "engine/server/doctrans/testing/test_providers.h"
#include "engine/server/doctrans/text_translation_context.h"
#include "engine/server/testing/log_lines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <string>
#include <vector>

namespace {

// Indices that the language tables give for the names used below. They show up in echoed text too:
// [0&gt;6] marks a step from English to German.
constexpr int32_t kEn = 0, kFr = 1, kDe = 6, kEs = 3;

// One configured language pair by name. The url flag is written only when true, so the default
// leaves the setting absent.
struct SPair {
  SPair(const wchar_t* s, const wchar_t* t, bool u = false) : source(s), target(t), url(u) {}
  const wchar_t* source;
  const wchar_t* target;
  bool url;
};

// Describes one provider entry. An optional without a value leaves its setting unwritten, which is
// how the fallbacks of the reader get tested. Turning withPairList off leaves out the list itself,
// which is not the same as an empty list.
struct SProviderConfig {
  SProviderConfig(const wchar_t* n, std::vector<SPair> p, bool list = true, std::optional<double> banned = {},
                  std::optional<int> q = {})
      : name(n), pairs(std::move(p)), withPairList(list), bannedMinutes(banned), quality(q) {}
  const wchar_t* name;
  std::vector<SPair> pairs;
  bool withPairList;
  std::optional<double> bannedMinutes;
  std::optional<int> quality;
  bool firstOnly = false;
};

// A configuration of the document translation group, built through the
// accessors as a start-up would read it.
class CDocTransConfig {
public:
  BDomDocumentTranslationServices* Group() { return m_group; }
  CDocTransConfig() : m_group(m_config.NewDocumentTranslationServices()) {}
  void Add(const SProviderConfig& p) {
    // Add is called repeatedly and the tests expect the entries to pile up, so they rely on
    // getting the same list back each time.
    BDomWebTranslationProvider* item = m_group->NewWebTranslationProviderList()->AddNew();
    item->SetDocTransProviderName(p.name);
    // Both credentials contain the word secret, so a single search through the log finds either.
    item->SetDocTransWebServerUser("secret-user");
    item->SetDocTransWebServerKey("secret-key");
    if (p.bannedMinutes) item->SetProviderBannedTime(*p.bannedMinutes);
    if (p.quality) item->SetTranslationQuality(*p.quality);
    if (p.firstOnly) item->SetFirstTranslationOnly(true);
    // Without a list the provider becomes a generic one, usable for pairs nobody lists, and its
    // banned time is read as 0.
    if (!p.withPairList) return;
    auto* list = item->NewProviderLanguagePairList();
    for (const SPair& pair : p.pairs) AddPair(list->AddNew(), pair);
  }
  void AddException(const SPair& pair) {
    AddPair(m_group->NewWebTransPairException()->NewProviderLanguagePairList()->AddNew(), pair);
  }
  void AddCompound(const wchar_t* source, const wchar_t* target, const wchar_t* middle) {
    BDomWebTransPairCompound* item = m_group->NewWebTransPairCompoundList()->AddNew();
    item->SetLanguageName(source);
    item->SetLanguagePair(target);
    item->SetLanguageCompound(middle);
  }
  IBServerReg* Root() { return m_config.GetRoot(false); }

private:
  static void AddPair(BDomProviderLanguagePair* item, const SPair& pair) {
    item->SetLanguageName(pair.source);
    item->SetLanguagePair(pair.target);
    if (pair.url) item->SetLangPairURL(true);
  }
  // Must stay above m_group: members are initialised in declaration order, and the constructor
  // obtains m_group from this object.
  BDomCSConfig m_config;
  BDomDocumentTranslationServices* m_group;
};

class DocumentTranslation : public ::testing::Test {
protected:
  // The clock lambda reads now at each call, so a test moves time forward by changing the field.
  DocumentTranslation() : reference([this] { return now; }) { reference.SetProviderFactory(&factory); }
  // A failed ASSERT leaves only this helper; the test that called it carries on.
  void Start(CDocTransConfig& config) { ASSERT_EQ(reference.InitProviders(config.Root()), 0); }
  // Gives the chosen provider's name, or (none) for a null record, so that expectations compare
  // plain text. The no-pair flag is passed on only if the caller wants it.
  std::wstring Chosen(int32_t source, int32_t target, bool url = false, bool* noPair = nullptr) {
    bool none = false;
    tagBDocumentTranslationProvider* record = reference.GetProvider(source, target, none, true, url);
    if (noPair != nullptr) *noPair = none;
    return record != nullptr ? std::wstring(record->providerName.c_str()) : L"(none)";
  }
  // Leaves the return code in result, so check result after this call and before the next one.
  // Form 1 yields a FreeTextTranslation element and form 0 a document ending in a Glossary tag.
  std::string Translated(int32_t source, int32_t target, const std::wstring& text, int form = 1) {
    CTextTranslationContext context;
    context.SetLanguages(source, target);
    context.SetInputText(text.c_str(), static_cast<int32_t>(text.size()), 0);
    result = reference.Translate(form, &context, nullptr);
    return std::string(context.GetOutputXML());
  }

  int64_t now = 1000;
  // Declared before reference, which holds its address, so the factory is built first and
  // destroyed last.
  CTestProviderFactory factory;
  CDocumentTranslationReference reference;
  int32_t result = 0;
};

}  // namespace

TEST_F(DocumentTranslation, ProviderRecordsTakeTheirDefaults) {
  CDocTransConfig config;
  // No banned time is given, so the fallback of 5 minutes applies; the quality 0 is out of range
  // and becomes 2.
  config.Add({L"q0", {{L"English", L"French"}}, true, std::nullopt, 0});
  config.Add({L"q4", {{L"English", L"French"}}, true, 0.5, 4});
  config.Add({L"q3", {{L"English", L"French"}}, true, -2.0, 3});
  // The 1.0 minute would be 60000000, but without a pair list the record must show 0.
  config.Add({L"nolist", {}, false, 1.0});
  config.Add({L"absent", {{L"Klingon", L"French"}, {L"English", L"German"}}});
  // Created before Start so that it catches the lines logged while the configuration is read.
  CLogLines log;
  Start(config);
  const auto& providers = reference.GetParameters().providers;
  ASSERT_EQ(providers.size(), 5u);
  EXPECT_EQ(providers[0]->translationQuality, 2);
  EXPECT_EQ(providers[0]->bannedTime, 300000000);
  EXPECT_EQ(providers[1]->translationQuality, 2);
  EXPECT_EQ(providers[1]->bannedTime, 30000000);
  EXPECT_EQ(providers[2]->translationQuality, 3);
  EXPECT_EQ(providers[2]->bannedTime, 0) << "a negative ban is no ban";
  EXPECT_EQ(providers[3]->bannedTime, 0) << "without a pair list a provider is never banned";
  ASSERT_EQ(providers[4]->languagePairs.size(), 1u) << "an unknown language drops its pair";
  EXPECT_EQ(providers[4]->languagePairs[0].target, kDe);
  EXPECT_EQ(reference.GetParameters().maxUserTranslations, -1);
  // Credentials are kept for the provider but never logged.
  EXPECT_EQ(std::string(providers[0]->webServerKey), "secret-key");
  for (const auto& [code, text] : log.Lines()) EXPECT_EQ(text.find(L"secret"), std::wstring::npos);
  // A second start reads the lists anew instead of appending to them.
  config.AddException({L"English", L"German"});
  Start(config);
  // The second of two starts on the same configuration: if the lists were not emptied, the single
  // exception would now be there twice.
  Start(config);
  EXPECT_EQ(reference.GetParameters().exceptionPairs.size(), 1u);
  EXPECT_EQ(reference.GetParameters().providers.size(), 5u);
}

// The configuration mixes generic providers, a pair for pages only, direct pairs and one compound
// entry, so each choice below has a tempting wrong answer.
TEST_F(DocumentTranslation, ChoosesDirectGenericURLAndCompoundProviders) {
  CDocTransConfig config;
  config.Add({L"generic1", {}, false});
  config.Add({L"pages", {{L"English", L"French", true}}});
  config.Add({L"generic2", {}, false});
  config.Add({L"en-de", {{L"English", L"German"}}});
  config.Add({L"de-es", {{L"German", L"Spanish"}}});
  config.Add({L"de-fr", {{L"German", L"French"}}});
  config.AddCompound(L"English", L"Spanish", L"German");
  config.AddException({L"English", L"Spanish"});
  config.AddException({L"English", L"French"});
  Start(config);
  bool noPair = false;
  // The provider named pages lists English to French, but only for URLs, so a text request falls
  // to a generic one and the flag reports that no pair matched.
  EXPECT_EQ(Chosen(kEn, kFr, false, &noPair), L"generic2") << "the later generic provider";
  EXPECT_TRUE(noPair);
  EXPECT_EQ(Chosen(kEn, kFr, true, &noPair), L"pages") << "a URL pair serves pages";
  EXPECT_FALSE(noPair);
  EXPECT_EQ(Chosen(kEn, kDe), L"en-de");
  tagBDocumentTranslationProvider *first = nullptr, *second = nullptr;
  int32_t middle = -1;
  // English to Spanish is both a compound entry and an exception; the explicit route through
  // German is still used.
  ASSERT_TRUE(reference.GetCompoundRoute(kEn, kEs, first, second, middle)) << "the compound list wins";
  EXPECT_EQ(std::wstring(first->providerName.c_str()), L"en-de");
  EXPECT_EQ(std::wstring(second->providerName.c_str()), L"de-es");
  EXPECT_EQ(middle, kDe);
  // The en-de and de-fr providers would make a route through German, but the exception for English
  // to French forbids searching for one.
  EXPECT_FALSE(reference.GetCompoundRoute(kEn, kFr, first, second, middle)) << "no searched route for an exception";
  // German to Spanish has a direct provider, but no compound entry and no two steps that lead
  // there.
  EXPECT_TRUE(reference.GetCompoundRoute(kDe, kEs, first, second, middle) == false);
}

TEST_F(DocumentTranslation, BansLastTheirTimeAndQuotasCount) {
  CDocTransConfig config;
  config.Add({L"en-fr", {{L"English", L"French"}}});
  Start(config);
  // Valid only until the next Start, which replaces the records.
  tagBDocumentTranslationProvider& record = *reference.GetParameters().providers[0];
  record.Disable(now);
  // One microsecond short of the default ban: 299999999 have passed, which is less than 300000000.
  now += 300000000 - 1;
  EXPECT_FALSE(record.IsAvailable(now));
  EXPECT_EQ(Chosen(kEn, kFr), L"(none)");
  // The elapsed time now equals the ban length, and the end counts as available.
  now += 1;
  EXPECT_TRUE(record.IsAvailable(now));
  // Relies on the IsAvailable call above, since that is what clears the stored start.
  EXPECT_FALSE(record.IsBanned()) << "an ended ban is cleared";
  EXPECT_TRUE(reference.IsClientAllowedMoreTranslations(1000000, 1000000)) << "-1 is no limit";
  CDocTransConfig limited;
  limited.Group()->SetMaxUserTranslations(3);
  Start(limited);
  // The limit is the number allowed in total: with 3 already used there is no room for another,
  // with 2 there is. The monthly limit stays unset.
  EXPECT_FALSE(reference.IsClientAllowedMoreTranslations(3, 0));
  EXPECT_TRUE(reference.IsClientAllowedMoreTranslations(2, 0));
}

TEST_F(DocumentTranslation, ClientXMLCarriesTheResultAndItsClientCode) {
  struct SCase {
    const char* name;
    STestProviderScript script;
    int32_t result;
    const char* expected;
  };
  // The success carries a Meaning element and failures leave it out. The exact code goes to
  // ErrorCode, while ErrorCodeForUI holds a small number: 0, 1 and 2 for these cases. The last
  // script returns a lone E9 byte, which is not valid UTF-8, so a call that itself succeeds still
  // ends as an error.
  const SCase cases[] = {
      {"an echo", STestProviderScript::Echo(), 0,
       "<tvo:FreeTextTranslation><tvo:SourceText>a b &lt;c&gt;</tvo:SourceText><tvo:Meaning>[0&gt;1]a b &lt;c&gt;"
       "</tvo:Meaning><tvo:SourceLanguage>0</tvo:SourceLanguage><tvo:TargetLanguage>1</tvo:TargetLanguage>"
       "<tvo:ErrorCode>00000000</tvo:ErrorCode><tvo:ErrorCodeForUI>00000000</tvo:ErrorCodeForUI>"
       "</tvo:FreeTextTranslation>"},
      {"no ISO support", STestProviderScript::Fail(DocTransCodes::kNoISOSupport), DocTransCodes::kNoISOSupport,
       "<tvo:FreeTextTranslation><tvo:SourceText>a b &lt;c&gt;</tvo:SourceText><tvo:SourceLanguage>0"
       "</tvo:SourceLanguage><tvo:TargetLanguage>1</tvo:TargetLanguage><tvo:ErrorCode>C0B600A0</tvo:ErrorCode>"
       "<tvo:ErrorCodeForUI>00000001</tvo:ErrorCodeForUI></tvo:FreeTextTranslation>"},
      {"not UTF-8", STestProviderScript::Output("caf\xE9"), DocTransCodes::kProviderUnknownError,
       "<tvo:FreeTextTranslation><tvo:SourceText>a b &lt;c&gt;</tvo:SourceText><tvo:SourceLanguage>0"
       "</tvo:SourceLanguage><tvo:TargetLanguage>1</tvo:TargetLanguage><tvo:ErrorCode>C0B600A7</tvo:ErrorCode>"
       "<tvo:ErrorCodeForUI>00000002</tvo:ErrorCodeForUI></tvo:FreeTextTranslation>"},
  };
  for (const SCase& c : cases) {
    // A factory of its own for each case keeps the count of live objects separate.
    CTestProviderFactory own;
    own.Add(L"p", c.script);
    reference.SetProviderFactory(&own);
    CDocTransConfig config;
    config.Add({L"p", {{L"English", L"French"}}});
    Start(config);
    EXPECT_EQ(Translated(kEn, kFr, L"a b <c>"), c.expected) << c.name;
    EXPECT_EQ(result, c.result) << c.name;
    // Provider objects must be released after failures as well as after a success.
    EXPECT_EQ(own.LiveObjects(), 0) << c.name;
  }
  // A positive success code is a success for the client too, with the
  // translation shown.
  STestProviderScript positive = STestProviderScript::Echo();
  positive.success = 7;
  factory.Add(L"p", positive);
  // The factories of the loop are gone by now, so the reference must be given a living one before
  // it starts again.
  reference.SetProviderFactory(&factory);
  CDocTransConfig fresh;
  fresh.Add({L"p", {{L"English", L"French"}}});
  Start(fresh);
  const std::string xml = Translated(kEn, kFr, L"x", 0);
  // Searching backwards from position 0 can match only at the start, so this checks the prefix.
  EXPECT_EQ(xml.rfind(CDocumentTranslationReference::kXMLClientResultHeader, 0), 0u);
  EXPECT_NE(xml.find("<tvo:Meaning>[0&gt;1]x</tvo:Meaning>"), std::string::npos);
  EXPECT_NE(xml.find("<tvo:ErrorCodeForUI>00000000</tvo:ErrorCodeForUI></tvo:Glossary>"), std::string::npos);
}

TEST_F(DocumentTranslation, ResultAdditionsGoInOnlyWhenWellFormed) {
  // The second addition would close the surrounding element early and the third never closes its
  // own; both must be left out while the translation itself is still delivered.
  for (const auto& [addition, kept] : std::vector<std::pair<std::string, bool>>{
           {"<tvo:Note>ok</tvo:Note>", true}, {"</tvo:Glossary><evil>", false}, {"<a>", false}}) {
    STestProviderScript script = STestProviderScript::Echo();
    script.addition = addition;
    // Adding a name again replaces its script, which later tests use to change a provider's
    // behaviour.
    factory.Add(L"p", script);
    CDocTransConfig config;
    config.Add({L"p", {{L"English", L"French"}}});
    Start(config);
    const std::string xml = Translated(kEn, kFr, L"x");
    EXPECT_EQ(xml.find(addition) != std::string::npos, kept) << addition;
  }
}

TEST_F(DocumentTranslation, InputIsNarrowedAndNormalisedBeforeItIsSent) {
  factory.Add(L"p", STestProviderScript::Echo());
  CDocTransConfig config;
  config.Group()->SetMaxDocTransSourceLength(100);
  config.Add({L"p", {{L"English", L"French"}, {L"Arabic", L"English"}, {L"Farsi", L"English"}}});
  Start(config);
  // Numbers from 10 to 24 keep every sentence at 20 characters, so 15 of them make exactly 300,
  // three times the configured limit.
  std::wstring long_;
  for (int i = 0; i < 15; ++i) long_ += L"Sentence number " + std::to_wstring(10 + i) + L". ";
  ASSERT_EQ(long_.size(), 300u);
  Translated(kEn, kFr, long_);
  ASSERT_EQ(factory.Calls().size(), 1u);
  EXPECT_LE(factory.Calls()[0].text.size(), 100u);
  // The lower bound makes sure that the cut keeps a good part of the allowed length and does not
  // stop after a sentence or two.
  EXPECT_GT(factory.Calls()[0].text.size(), 50u);
  factory.ClearCalls();
  // The two characters of the line break become one space, not two.
  Translated(kEn, kFr, L"a\r\nb");
  // The same letter, U+06CC, is sent from two source languages. From Arabic it must arrive as
  // U+064A, bytes D9 8A; from Farsi it must stay unchanged, bytes DB 8C.
  Translated(15, kEn, L"\u06CC");
  Translated(51, kEn, L"\u06CC");
  const auto calls = factory.Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].text, "a b");
  EXPECT_EQ(calls[1].text, "\xD9\x8A") << "Arabic yeh";
  EXPECT_EQ(calls[2].text, "\xDB\x8C") << "Farsi keeps its yeh";
}

// Every part replaces the configuration and most clear the recorded calls, so the indices and
// counts below concern one translation only.
TEST_F(DocumentTranslation, FailuresBanAndLaterAttemptsChooseAgain) {
  factory.Add(L"bad", STestProviderScript::Fail(-5));
  factory.Add(L"good", STestProviderScript::Echo());
  factory.Add(L"en-de", STestProviderScript::Fail(-3));
  factory.Add(L"de-fr", STestProviderScript::Echo());
  CDocTransConfig config;
  config.Add({L"bad", {{L"English", L"German"}}});
  config.Add({L"good", {{L"English", L"German"}}});
  config.Add({L"en-de", {{L"English", L"Spanish"}}});
  Start(config);
  // The provider listed first is tried first. Its failure bans it, so the second attempt chooses
  // the other one and the client sees a success.
  Translated(kEn, kDe, L"x");
  EXPECT_EQ(result, 0);
  auto calls = factory.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].provider, L"bad");
  EXPECT_EQ(calls[1].provider, L"good");
  EXPECT_TRUE(reference.GetParameters().providers[0]->IsBanned());
  // Five failing providers in turn: five attempts, then the last result.
  CDocTransConfig five;
  // Six providers are configured so that the count of five calls comes from the limit on attempts
  // and not from running out of providers.
  for (const wchar_t* name : {L"f1", L"f2", L"f3", L"f4", L"f5", L"f6"}) {
    factory.Add(name, STestProviderScript::Fail(-7));
    five.Add({name, {{L"English", L"German"}}});
  }
  Start(five);
  factory.ClearCalls();
  Translated(kEn, kDe, L"x");
  EXPECT_EQ(result, -7);
  EXPECT_EQ(factory.Calls().size(), 5u);
  // A route is taken without a generic provider to fall back on too.
  CDocTransConfig alone;
  alone.Add({L"en-de", {{L"English", L"German"}}});
  alone.Add({L"de-fr", {{L"German", L"French"}}});
  // Replaces the failing script from the start of the test, since here the first step has to work.
  factory.Add(L"en-de", STestProviderScript::Echo());
  Start(alone);
  factory.ClearCalls();
  // The echo puts its mark in front, so the marks read backwards: English to German gives [0>6]x,
  // and German to French then gives [6>1][0>6]x.
  EXPECT_NE(Translated(kEn, kFr, L"x").find("<tvo:Meaning>[6&gt;1][0&gt;6]x</tvo:Meaning>"), std::string::npos);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(factory.Calls().size(), 2u);
  factory.Add(L"en-de", STestProviderScript::Fail(-3));
  // A route whose first hop fails falls back on the generic provider.
  CDocTransConfig route;
  route.Add({L"en-de", {{L"English", L"German"}}});
  route.Add({L"de-fr", {{L"German", L"French"}}});
  // Has no pair list, which makes it the generic provider the route can fall back on.
  route.Add({L"good", {}, false});
  Start(route);
  factory.ClearCalls();
  const std::string xml = Translated(kEn, kFr, L"x");
  calls = factory.Calls();
  // Two calls mean that the second step was not tried: de-fr has nothing to translate once en-de
  // has failed.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].provider, L"en-de");
  EXPECT_EQ(calls[1].provider, L"good");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(factory.LiveObjects(), 0);
}

TEST_F(DocumentTranslation, PagesGetScriptsAndOnlyWebURLsReachProviders) {
  factory.Add(L"pages", STestProviderScript::Output("<html><BODY class=x>text</body></html>"));
  CDocTransConfig config;
  config.Add({L"pages", {{L"English", L"French", true}}});
  Start(config);
  // Runs one URL through the page translation and returns the HTML. The length passed is that of
  // the URL in bytes.
  auto page = [&](const std::string& url) {
    CTextTranslationContext context;
    context.SetLanguages(kEn, kFr);
    context.SetInputText(url.c_str(), static_cast<int32_t>(url.size()), 0);
    result = reference.TranslateURL(&context, nullptr, nullptr);
    return std::string(context.GetOutputXML());
  };
  EXPECT_EQ(page("http://example.org/"), "<html><BODY class=x>text</body></html>");
  // Refused are a local file, the same scheme in capitals with escaped slashes, a script, and a
  // web address behind a leading space. Each yields a small error page instead of an empty answer.
  for (const char* refused : {"file:///etc/passwd", "FILE:%2F%2Fx", "javascript:1", " http://x/"}) {
    EXPECT_EQ(page(refused), "<html><body>Error Translating URL - 0xc0b60095</body></html>") << refused;
  }
  // Only the accepted address reached the provider; the four others were stopped before any call.
  EXPECT_EQ(factory.Calls().size(), 1u);
  CTextTranslationContext context;
  // The address is acceptable this time, but no provider has a German to French pair, so the error
  // page shows a different code.
  context.SetLanguages(kDe, kFr);
  context.SetInputText("https://x/", 10, 0);
  EXPECT_EQ(reference.TranslateURL(&context, nullptr, nullptr), DocTransCodes::kNoProvider);
  EXPECT_EQ(std::string(context.GetOutputXML()), "<html><body>Error Translating URL - 0xc0b600ea</body></html>");
}

TEST_F(DocumentTranslation, DetectedLanguagesCorrectTheSource) {
  class CFixedDetection final : public ITextLanguageDetection {
  public:
    bool InitCommonWordsForLanguageMap(const wchar_t*, const wchar_t*) override { return true; }
    int FindTextLanguages(const wchar_t*, int32_t* languages, int capacity) override {
      // Reports Italian (2) before German (6) whatever the text is, which makes the correction
      // predictable.
      languages[0] = 2;
      languages[1] = 6;
      // The closing -1 is written only if the caller's array has room for a third entry.
      if (capacity > 2) languages[2] = -1;
      return 2;
    }
  } detection;
  CDocTransConfig config;
  // Detected {Italian, German} against configured {English, German, Italian}.
  for (const wchar_t* name : {L"English", L"German", L"Italian"}) {
    config.Group()->NewTextTranslationLanguageList()->AddNew()->SetLanguageName(name);
  }
  Start(config);
  reference.Init(nullptr, &detection);
  ASSERT_EQ(reference.GetParameters().textTranslationLanguages, (std::set<int32_t>{0, 2, 6}));
  // The source given is French (1), which was not detected, so it becomes Italian (2). A German
  // target stays: 1 to 6 becomes 2 to 6. An Italian target would now equal the source, so it takes
  // the old source instead: 1 to 2 becomes 2 to 1.
  for (const auto& [target, source2, target2] : std::vector<std::tuple<int, int, int>>{{6, 2, 6}, {2, 2, 1}}) {
    CTextTranslationContext context;
    context.SetLanguages(1, target);
    context.SetInputText(L"x", 1, 0);
    reference.CorrectLanguagesIfNecessary(&context);
    EXPECT_EQ(context.GetSourceLanguage(), source2);
    EXPECT_EQ(context.GetTargetLanguage(), target2);
  }
}

TEST_F(DocumentTranslation, InjectionTextsFollowTheBodyTagAndPrecedeItsEnd) {
  const std::string folder = std::filesystem::temp_directory_path().string() + "/doctrans_injection/";
  std::filesystem::create_directories(folder);
  // The unnamed stream is destroyed at the end of the statement, so the file is written and closed
  // before Start reads it.
  std::ofstream(folder + "start.js") << "<script>S</script>";
  std::ofstream(folder + "end.js") << "<script>E</script>";
  CDocTransConfig config;
  config.Group()->SetDocTransInjectBodyStartFilePath((folder + "start.js").c_str());
  config.Group()->SetDocTransInjectBodyEndFilePath((folder + "end.js").c_str());
  config.Add({L"pages", {{L"English", L"French", true}}});
  Start(config);
  struct SCase {
    const char* page;
    const char* expected;
  };
  // Tags are matched in any letter case and keep their attributes and spelling. The two texts go
  // in independently, so a page without one of the tags still gets the other text, and a body tag
  // that is never closed gets nothing.
  const SCase cases[] = {
      {"<html><BODY class=x>text</Body></html>",
       "<html><BODY class=x><script>S</script>text<script>E</script></Body></html>"},
      {"<html><body>text</html>", "<html><body><script>S</script>text</html>"},
      {"<html>text</body></html>", "<html>text<script>E</script></body></html>"},
      {"<html><body", "<html><body"},
  };
  for (const SCase& c : cases) {
    // Only the script changes here. The injection texts were loaded by Start and are reused for
    // every page.
    factory.Add(L"pages", STestProviderScript::Output(c.page));
    CTextTranslationContext context;
    context.SetLanguages(kEn, kFr);
    context.SetInputText("http://example.org/", 19, 0);
    EXPECT_EQ(reference.TranslateURL(&context, nullptr, nullptr), 0) << c.page;
    EXPECT_EQ(std::string(context.GetOutputXML()), c.expected) << c.page;
  }
  // An unreadable injection file is logged and leaves its text empty.
  CLogLines log;
  config.Group()->SetDocTransInjectBodyEndFilePath((folder + "missing.js").c_str());
  // The file paths are read at a start, so the missing file goes unnoticed until this one.
  Start(config);
  EXPECT_NE(log.Find(L"Failed to read URL translation injection script file : "), L"");
  EXPECT_TRUE(reference.GetParameters().bodyEndInjection.empty());
  std::filesystem::remove_all(folder);
}

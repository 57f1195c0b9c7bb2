/*
 * Runs a lookup against the online service and the offline engine and shows both replies in the
 * results page. A lookup clears the last one, then posts the query and calls the server object;
 * the replies enter through ReceiveTranslations and are collected in m_results. That optional also
 * counts them: while it is unset the next reply is the first of two, and once it is set the next
 * is the last. The last reply decides between results, a spelling check and the page for no
 * results. Callbacks hold weak pointers, so an answer may come after the translator is gone.
 */
#include "app/core/translator.h"

#include "app/core/app_log.h"
#include "app/core/html_sanitizer.h"
#include "app/core/lookup_text.h"
#include "app/core/utilities.h"
#include "platform/runloop/run_loop.h"
#include "platform/xml/xsl_transform.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>

namespace talvero {
namespace {

using platform::CPlistValue;
using platform::CXmlDocument;

constexpr int kMaxResultsDefault = 4;

// Takes an unsigned char so that bytes above 0x7F fail the range tests and are escaped: "é"
// becomes %C3%A9.
bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

std::string Percent(unsigned char c) {
  static const char kHex[] = "0123456789ABCDEF";
  return std::string{'%', kHex[c >> 4], kHex[c & 0xF]};
}

// The integer value of a node's text, or fallback.
int32_t IntegerOf(CXmlDocument::Node node, int32_t fallback) {
  if (node == nullptr) return fallback;
  const std::string text = TrimBlanksAndLineEnds(CXmlDocument::StringValue(node));
  char* end = nullptr;
  // strtol stops at the first character that is no digit, so "12 x" gives 12; with no digits at
  // all end stays at the start and the fallback is used.
  const long value = std::strtol(text.c_str(), &end, 10);
  return end != text.c_str() ? static_cast<int32_t>(value) : fallback;
}

}  // namespace

uint64_t OnlineIdentifier(platform::IDefaults& defaults) {
  if (const CPlistValue* kept = defaults.Get(kOnlineIdentifierKey);
      kept != nullptr && kept->Kind() == CPlistValue::EKind::integer && kept->IntegerValue() > 0) {
    return static_cast<uint64_t>(kept->IntegerValue());
  }
  std::random_device random;
  uint64_t value = 0;
  // Zero is drawn again because a stored zero would count as no identifier at the next call.
  while (value == 0) {
    // Two 32-bit draws are joined and cut to 48 bits, so the value stays positive as a signed
    // 64-bit integer.
    value = ((static_cast<uint64_t>(random()) << 32) | random()) & ((uint64_t{1} << 48) - 1);
  }
  defaults.Set(kOnlineIdentifierKey, CPlistValue::Integer(static_cast<int64_t>(value)));
  defaults.Synchronize();
  return value;
}

// "%" is in neither set and so becomes %25; "a&b+c" becomes "a%26b%2Bc".
std::string EscapeQueryLine(const std::string& line) {
  // What an address may hold as it is: the unreserved and reserved
  // characters; "&" and "+" then escaped too, as the form joins pairs with
  // "&" and a server may read "+" as a blank.
  static const std::string kReserved = ":/?#[]@!$'()*,;=";
  std::string out;
  for (const char ch : line) {
    const unsigned char c = static_cast<unsigned char>(ch);
    out += IsUnreserved(c) || kReserved.find(ch) != std::string::npos ? std::string(1, ch) : Percent(c);
  }
  return out;
}

// Stricter than EscapeQueryLine: reserved characters are escaped too, so the text can stand as a
// single value in an address; "a/b c" becomes "a%2Fb%20c".
std::string EscapeUnreserved(const std::string& text) {
  std::string out;
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    out += IsUnreserved(c) ? std::string(1, ch) : Percent(c);
  }
  return out;
}

int32_t LineCheckValue(const std::string& line, int clickIndex) {
  // The click index goes into the checksum beside the line, -1 as 0xFFFFFFFF. A result with its
  // top bit set comes out negative, so "lv" may carry a minus sign.
  return static_cast<int32_t>(CRC32(static_cast<uint32_t>(clickIndex), line.c_str()));
}

// Keeps one pair for a key: a second call changes the value in place and leaves the order alone,
// which lets a caller override what QueryParams has set.
void SetQueryParam(QueryForm& form, const std::string& key, const std::string& value) {
  for (auto& [name, old] : form) {
    if (name == key) {
      old = value;
      return;
    }
  }
  form.emplace_back(key, value);
}

// Without a line the parameters that describe it are left out altogether, as for the full-text
// page. The line is escaped here because QueryBody joins the pairs as they stand.
QueryForm QueryParams(const std::optional<std::string>& line, int clickIndex, const SQueryContext& context) {
  QueryForm form;
  SetQueryParam(form, "cg", "TALVERO");
  SetQueryParam(form, "tid", "xml");
  if (line) {
    SetQueryParam(form, "line", EscapeQueryLine(*line));
    SetQueryParam(form, "ci", std::to_string(clickIndex));
    SetQueryParam(form, "lv", std::to_string(LineCheckValue(*line, clickIndex)));
    SetQueryParam(form, "mxr", std::to_string(context.maxResults == 0 ? kMaxResultsDefault : context.maxResults));
    if (!context.installedGlossaries.empty()) {
      std::string list;
      for (const std::string& uri : context.installedGlossaries) list += (list.empty() ? "" : ",") + uri;
      SetQueryParam(form, "egl", list);
    }
  }
  SetQueryParam(form, "uil", context.interfaceLanguage);
  if (context.cookie) SetQueryParam(form, "cookie", *context.cookie);
  if (context.trackInfo) SetQueryParam(form, "trkinfo", *context.trackInfo);
  if (context.appVersion) SetQueryParam(form, "appver", *context.appVersion);
  if (context.executable) SetQueryParam(form, "src", *context.executable);
  SetQueryParam(form, "osver", context.systemVersion);
  if (context.machine) SetQueryParam(form, "uid", std::to_string(*context.machine));
  std::string languages;
  for (int64_t language : context.targetLanguages) {
    languages += (languages.empty() ? "" : ",") + std::to_string(language);
  }
  SetQueryParam(form, "tlngs", languages);
  return form;
}

std::string QueryBody(const QueryForm& form) {
  std::string pairs;
  for (const auto& [key, value] : form) pairs += (pairs.empty() ? "" : "&") + key + "=" + value;
  // The joined pairs travel as one Base64 value, so their own "&" and "=" do not split the outer
  // form. If the encoding gives nothing, the query is sent empty.
  return "rt=inside&query=" + Base64(pairs.c_str()).value_or("");
}

platform::SHttpRequest RequestForFullText(const std::string& serviceAddress, const std::string& text,
                                          int32_t sourceLanguage, int32_t targetLanguage, const SQueryContext& context) {
  QueryForm form = QueryParams(text, -1, context);
  SetQueryParam(form, "tid", "xml");
  SetQueryParam(form, "ftt", "translate");
  SetQueryParam(form, "sftt", std::to_string(sourceLanguage));
  SetQueryParam(form, "tftt", std::to_string(targetLanguage));
  platform::SHttpRequest request;
  request.url = serviceAddress;
  request.body = QueryBody(form);
  request.timeout = std::chrono::seconds(60);
  request.useCache = false;
  return request;
}

platform::SHttpRequest RequestForFullTextPage(const std::string& serviceAddress, const SQueryContext& context) {
  QueryForm form = QueryParams(std::nullopt, -1, context);
  SetQueryParam(form, "ftt", "translate");
  SetQueryParam(form, "tid", "mac");
  platform::SHttpRequest request;
  request.url = serviceAddress;
  request.body = QueryBody(form);
  request.useCache = false;
  return request;
}

std::string SearchWebAddress(const std::string& prefix, const std::string& text) {
  // Without a prefix there is no address at all, while a text of blanks gives the prefix alone.
  if (prefix.empty()) return "";
  const std::string trimmed = TrimBlanksAndLineEnds(text);
  return trimmed.empty() ? prefix : prefix + "&q=" + EscapeUnreserved(trimmed);
}

std::shared_ptr<CTranslator> CTranslator::Make(STranslatorSetup setup) {
  // The object has to belong to a shared_ptr from the start: its callbacks use weak_from_this(),
  // which gives an empty pointer otherwise.
  return std::shared_ptr<CTranslator>(new CTranslator(std::move(setup)));
}

std::optional<platform::SHttpRequest> CTranslator::FullTextRequest(const std::string& text, int32_t source,
                                                                   int32_t target) const {
  if (m_setup.serviceAddress.empty()) return std::nullopt;
  return RequestForFullText(m_setup.serviceAddress, text, source, target, Context());
}

std::optional<platform::SHttpRequest> CTranslator::FullTextPageRequest() const {
  if (m_setup.serviceAddress.empty()) return std::nullopt;
  return RequestForFullTextPage(m_setup.serviceAddress, Context());
}

// Built anew for a request from the registry and the defaults, so a changed setting counts from
// the next lookup on.
SQueryContext CTranslator::Context() const {
  SQueryContext context = m_setup.client;
  context.installedGlossaries.clear();
  if (const std::optional<CPlistValue> registry = m_setup.registry->Read()) {
    for (const auto& [uri, entry] : registry->Entries()) context.installedGlossaries.push_back(uri);
  }
  platform::IDefaults& defaults = *m_setup.defaults;
  context.maxResults = defaults.GetInteger(kMaxResultsKey, 0);
  // Presence is tested apart from the value, so a missing key leaves the parameter out instead of
  // sending it empty.
  if (defaults.Get(kCookieKey) != nullptr) context.cookie = defaults.GetString(kCookieKey);
  if (defaults.Get(kTrackInfoKey) != nullptr) context.trackInfo = defaults.GetString(kTrackInfoKey);
  context.targetLanguages.clear();
  if (const CPlistValue* languages = defaults.Get(kLanguagesKey);
      languages != nullptr && languages->Kind() == CPlistValue::EKind::array) {
    for (const CPlistValue& language : languages->Items()) {
      // An entry that is no dictionary, is off or lacks a value is passed over.
      const CPlistValue* on = language.IsDict() ? language.Find(kLanguageOn) : nullptr;
      const CPlistValue* value = language.IsDict() ? language.Find(kLanguageValue) : nullptr;
      if (on != nullptr && on->BooleanValue() && value != nullptr) context.targetLanguages.push_back(value->IntegerValue());
    }
  }
  return context;
}

bool CTranslator::AnyGlossaryInstalled() const {
  const std::optional<CPlistValue> registry = m_setup.registry->Read();
  return registry && !registry->Entries().empty();
}

// Keeps the newest text first and without duplicates. With replacing, the front entry goes first:
// from "gardens", "house" a call with "garden" then gives "garden", "house", where a plain call
// gives "garden", "gardens", "house".
void CTranslator::SetTextFieldValue(const std::string& text, bool replacing) {
  m_field = text;
  if (replacing && !m_recents.empty()) m_recents.erase(m_recents.begin());
  m_recents.erase(std::remove(m_recents.begin(), m_recents.end(), text), m_recents.end());
  m_recents.insert(m_recents.begin(), text);
}

bool CTranslator::CanTranslate() const {
  return !TrimBlanksAndLineEnds(m_field).empty();
}

// The field and the lookup part ways here: for "house, garden!" clicked at 8 the field shows
// "garden", while the whole line goes out with index 8. A text of blanks returns early and leaves
// the current results alone.
void CTranslator::TranslateText(const std::string& text, std::optional<int> index) {
  const std::optional<SPreparedLookup> prepared = PrepareReceivedText(text, index);
  if (!prepared) return;
  SetTextFieldValue(prepared->shown, false);
  // Counted on the whole line, so "ftt" is set for a sentence even when a single word of it was
  // clicked.
  const bool words = HasMoreThanOneWord(prepared->line, false);
  StartLookups(prepared->line, prepared->index, EOffline::all, 0, "", [words](QueryForm& form) {
    if (words) SetQueryParam(form, "ftt", "ui");
  });
}

void CTranslator::Translate() {
  const std::string line = TrimBlanksAndLineEnds(m_field);
  if (line.empty()) return;
  SetTextFieldValue(line, false);
  const bool words = HasMoreThanOneWord(line, true);
  StartLookups(line, -1, EOffline::all, 0, "", [words](QueryForm& form) {
    if (words) SetQueryParam(form, "ftt", "ui");
  });
}

void CTranslator::TranslateLanguage(int64_t language) {
  const std::string line = TrimBlanksAndLineEnds(m_field);
  if (line.empty()) return;
  StartLookups(line, -1, EOffline::language, language, "", [language](QueryForm& form) {
    // Overrides the languages that are on with this one, for the query alone; the stored list is
    // not changed.
    SetQueryParam(form, "tlngs", std::to_string(language));
  });
}

void CTranslator::TranslateTextWithGlossary(const std::string& text, const std::string& uri) {
  SetTextFieldValue(text, false);
  // The lambda may hold uri by reference because StartLookups calls it before returning.
  StartLookups(text, -1, EOffline::glossary, 0, uri, [&uri](QueryForm& form) { SetQueryParam(form, "uri", uri); });
}

void CTranslator::CorrectSpelling(const std::string& text) {
  ClearResults();
  if (CServer* server = m_setup.server ? m_setup.server() : nullptr) {
    server->CorrectLine(TrimBlanksAndLineEnds(text), weak_from_this());
  }
}

void CTranslator::StartLookups(const std::string& line, int index, EOffline offline, int64_t language,
                               const std::string& uri, const std::function<void(QueryForm&)>& variant) {
  // Has to come first: it cancels the earlier query and resets m_results, which from here on tells
  // the first reply from the last.
  ClearResults();
  const bool online = !m_setup.defaults->GetBool(kOfflineOnlyKey, false) && m_setup.http != nullptr &&
                      !m_setup.serviceAddress.empty();
  if (!online) {
    // The offline reply is then the lookup's last.
    m_results.emplace();
  } else if (!platform::AllowedServiceAddress(m_setup.serviceAddress)) {
    AppLog("The online lookup service " + m_setup.serviceAddress + " is neither https nor on this machine");
    m_results.emplace();
  } else {
    QueryForm form = QueryParams(line, index, Context());
    // The variant runs after the common parameters are in place, so that what it sets wins.
    variant(form);
    platform::SHttpRequest request;
    request.url = m_setup.serviceAddress;
    request.body = QueryBody(form);
    request.timeout = std::chrono::seconds(60);
    request.useCache = true;
    std::weak_ptr<CTranslator> self = weak_from_this();
    // The connection is kept so that ClearResults can cancel the query when another lookup starts.
    m_connection = m_setup.http->Post(request, *m_setup.loop, [self](const std::optional<std::string>& body) {
      if (std::shared_ptr<CTranslator> translator = self.lock()) {
        translator->m_connection.reset();
        // A failed query is an empty reply: the offline side decides.
        translator->ReceiveTranslations(body);
        translator->m_loading = false;
      }
    });
    // Set after Post returns, so this relies on the answer coming later through the loop and not
    // from inside the call.
    m_loading = true;
  }
  CServer* server = m_setup.server ? m_setup.server() : nullptr;
  if (server == nullptr) return;
  switch (offline) {
    case EOffline::all: server->TranslateLine(line, index, weak_from_this()); break;
    case EOffline::language: server->TranslateLineToLanguage(line, language, weak_from_this()); break;
    case EOffline::glossary: server->TranslateLineWithGlossary(line, uri, weak_from_this()); break;
  }
}

std::string CTranslator::Page(const std::string& name) const {
  std::string text;
  if (!m_setup.resources->Text(name, "html", text)) {
    AppLog("The resource " + name + ".html is missing");
    return "";
  }
  ReplaceAll(text, "file:", "file://" + m_setup.resources->Folder() + "/");
  return text;
}

std::string CTranslator::Render(const std::string& sheetName, const CXmlDocument& document) const {
  std::string text, error;
  if (!m_setup.resources->Text(sheetName, "xsl", text)) {
    AppLog("The resource " + sheetName + ".xsl is missing");
    return "";
  }
  // The resource is read each time; it is compiled again only when its text
  // changed.
  SCompiledSheet& compiled = m_sheets[sheetName];
  if (!compiled.sheet || compiled.text != text) {
    // The text is stored even when compiling fails; the sheet is then null, so the next call
    // compiles again.
    compiled.text = text;
    compiled.sheet = platform::CXslTransform::Compile(text, error);
  }
  const platform::CXslTransform* sheet = compiled.sheet.get();
  std::unique_ptr<CXmlDocument> result = sheet != nullptr ? sheet->Apply(document, error) : nullptr;
  if (!result || result->Root() == nullptr) {
    AppLog(sheetName + ".xsl: " + (error.empty() ? "no result element" : error));
    return "";
  }
  // The page carries a bridge into the application: what the glossary or
  // the service wrote escaped stays harmless once unescaped.
  return SanitizeHtmlFragment(UnescapeCharacterEntities(result->NodeText(result->Root())));
}

void CTranslator::ReceiveTranslations(const std::optional<std::string>& reply) {
  // Has to be read before emplace sets m_results. A missing, empty or unparsable reply counts as
  // well, so the next one is still taken as the last.
  const bool first = !m_results.has_value();
  if (first) m_results.emplace();
  if (reply && !reply->empty()) {
    std::string error;
    const std::unique_ptr<CXmlDocument> doc = CXmlDocument::Parse(*reply, error);
    if (!doc) {
      AppLog(error);
    } else {
      // The name of the root tells the two sides apart; the flag later puts offline results before
      // online ones of the same length.
      const bool online = CXmlDocument::LocalName(doc->Root()) == "OnlineReply";
      const CXmlDocument::Node headerDisplay = doc->Last("//tvo:OnlineReplyHeaders/tvo:DisplayText");
      const std::string free = "//tvo:OnlineReplyHeaders/tvo:FreeTextTranslation/";
      if (const CXmlDocument::Node source = doc->Last(free + "tvo:SourceText")) {
        m_fullText = SanitizeHtmlFragment(CXmlDocument::StringValue(source));
        m_sourceLanguage = IntegerOf(doc->Last(free + "tvo:SourceLanguage"), -1);
        m_targetLanguage = IntegerOf(doc->Last(free + "tvo:TargetLanguage"), -1);
      }
      for (CXmlDocument::Node glossary : doc->Select("//tvo:Glossary")) {
        SResultRecord record;
        record.online = online;
        // The parentheses make [1] pick the first term of the whole glossary; without them it
        // would pick the first in each tvo:Terms.
        const CXmlDocument::Node term = doc->Last("(.//tvo:Terms/tvo:Term)[1]", glossary);
        record.length = IntegerOf(doc->Last("tvo:TermLength", term), 0);
        // A term without a length takes that of the header's display text, counted in code points
        // as the offline reply counts its own.
        if (record.length == 0 && headerDisplay != nullptr) {
          record.length = static_cast<int64_t>(CodePoints(CXmlDocument::StringValue(headerDisplay)).size());
        }
        if (const CXmlDocument::Node display = doc->Last("tvo:DisplayText", term)) {
          record.display = CXmlDocument::StringValue(display);
        } else if (headerDisplay != nullptr) {
          record.display = CXmlDocument::StringValue(headerDisplay);
        }
        // The sheet gets a document with this glossary as its root, so the output holds nothing of
        // the others.
        const std::unique_ptr<CXmlDocument> alone = CXmlDocument::FromCopyOf(glossary);
        if (alone) record.html = Render("TranslationReply", *alone);
        m_results->push_back(std::move(record));
      }
    }
  }
  // Results of the first reply are shown at once; when there are none, the page stays empty until
  // the second reply decides.
  if (first) {
    if (!m_results->empty()) ShowResults();
    return;
  }
  const bool installed = AnyGlossaryInstalled();
  // The field may by now hold the best result's text instead of what was typed, since WriteResults
  // changes it.
  const std::string word = TrimBlanksAndLineEnds(m_field);
  if (!m_results->empty() && installed) {
    std::string spelling = Page("ShowSpelling");
    // The page is a format with one "%@"; the text goes in as text.
    const size_t at = spelling.find("%@");
    if (at != std::string::npos) spelling.replace(at, 2, EscapeUnreserved(word));
    m_spelling = spelling;
  } else if (m_results->empty() && installed) {
    if (CServer* server = m_setup.server ? m_setup.server() : nullptr) {
      // The empty result list is still shown below while the answer is awaited.
      server->CorrectLine(word, weak_from_this());
    } else {
      ReceiveCorrections(std::nullopt);
      return;
    }
  } else if (m_results->empty()) {
    m_results->push_back(SResultRecord{0, std::nullopt, false, Page("NoResults")});
  }
  ShowResults();
}

void CTranslator::ReceiveCorrections(const std::optional<std::string>& corrections) {
  std::string html;
  std::unique_ptr<CXmlDocument> doc;
  if (corrections) {
    std::string error;
    doc = CXmlDocument::Parse(*corrections, error);
    if (!doc) AppLog(error);
  }
  if (doc && !doc->Select("//tvo:Corrections/tvo:Term").empty()) {
    html = Page("CorrectionTemplate");
    const size_t at = html.find("%@");
    if (at != std::string::npos) html.replace(at, 2, Render("CorrectionReply", *doc));
  } else {
    html = Page("NoResults");
  }
  // The one page replaces whatever was collected. It has no display text, so WriteResults leaves
  // the field and the title alone.
  m_results.emplace();
  m_results->push_back(SResultRecord{0, std::nullopt, false, html});
  ShowResults();
}

// Asks the view whether its page is there, and asks again after 10 ms until it is. The weak
// pointer ends the chain once the translator is gone.
void CTranslator::ShowResults() {
  std::weak_ptr<CTranslator> self = weak_from_this();
  m_setup.view->HasDocument([self](bool ready) {
    std::shared_ptr<CTranslator> translator = self.lock();
    if (!translator) return;
    if (ready) {
      translator->WriteResults();
      return;
    }
    // The results page is still loading.
    translator->m_setup.loop->PostAfter(std::chrono::milliseconds(10), [self]() {
      if (std::shared_ptr<CTranslator> again = self.lock()) again->ShowResults();
    });
  });
}

void CTranslator::WriteResults() {
  // A new lookup may have cleared the results while ShowResults was waiting.
  if (!m_results) return;
  std::vector<SResultRecord>& results = *m_results;
  // Longest match first, then offline before online; the stable sort keeps the order of arrival
  // among the rest. Lengths of 6 online, 13 online and 6 offline come out as 13, 6 offline, 6
  // online.
  std::stable_sort(results.begin(), results.end(), [](const SResultRecord& a, const SResultRecord& b) {
    if (a.length != b.length) return a.length > b.length;
    return !a.online && b.online;
  });
  if (!results.empty() && results.front().display) {
    const std::string display = *results.front().display;
    // Replaces the newest recent entry, so a lookup of "gardens" answered with "garden" leaves one
    // entry and not two.
    if (display != m_field) SetTextFieldValue(display, true);
    m_setup.view->SetTitle(display);
  }
  // A negative setting becomes a huge unsigned number, so the number of results is then the
  // smaller of the two and all are shown.
  const uint64_t maximum = static_cast<uint64_t>(m_setup.defaults->GetInteger(kMaxResultsKey, kMaxResultsDefault));
  const size_t n = static_cast<size_t>(std::min<uint64_t>(maximum, results.size()));
  std::string html;
  for (size_t i = 0; i < n; ++i) html += (i == 0 ? "" : "\n") + results[i].html;
  if (m_spelling) html += *m_spelling;
  m_setup.view->SetInnerHtmlIfPresent("results", html, nullptr);
  if (m_fullText) {
    // Copied, because the view may answer after another reply has changed the members.
    const int32_t source = m_sourceLanguage, target = m_targetLanguage;
    platform::IWebView* view = m_setup.view;
    view->SetInnerHtmlIfPresent("fullText", *m_fullText, [view, source, target](bool present) {
      if (!present) return;
      platform::IWebView::SArgument id, from, to;
      id.text = "fullText";
      from.isNumber = to.isNumber = true;
      from.number = source;
      to.number = target;
      view->CallFunction("FTT_InsertFullTextFrame", {id, from, to});
    });
  }
  if (m_setup.view->IsHidden()) m_setup.view->SetHidden(false);
}

void CTranslator::ClearResults() {
  // Comes before the page and m_results are emptied: the history needs the page as it still
  // stands, and m_results tells whether there is anything to keep.
  if (m_results && m_setup.addCurrentPageToHistory) m_setup.addCurrentPageToHistory();
  m_setup.view->StopLoading();
  if (m_connection) {
    m_connection->Cancel();
    m_connection.reset();
    m_loading = false;
  }
  m_results.reset();
  m_spelling.reset();
  m_fullText.reset();
  // Emptied in place when the page is there, else the page is loaded. The
  // other parts are emptied at once, not in the answer: a view that
  // answers later would otherwise empty them after the next lookup's
  // results have been written.
  std::weak_ptr<CTranslator> self = weak_from_this();
  m_setup.view->SetInnerHtmlIfPresent("results", "", [self](bool present) {
    std::shared_ptr<CTranslator> translator = self.lock();
    if (!translator || present) return;
    // The page's address is its own file, so that it counts as a page of
    // the resources for the script bridge.
    translator->m_setup.view->LoadHtml(translator->Page("ResultTemplate"),
                                       "file://" + translator->m_setup.resources->Folder() + "/ResultTemplate.html");
  });
  m_setup.view->SetInnerHtmlIfPresent("fullText", "", nullptr);
  m_setup.view->SetTitle("");
}

}  // namespace talvero

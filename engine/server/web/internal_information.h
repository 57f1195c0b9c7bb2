#pragma once
// The internal information pages: a short text query turned into an HTML
// page about the running server (identity, uptime and load, serving
// times, client statistics and the repeated-request report, remote file
// servers, display templates, a reset of every measurement) or about its
// installed glossaries (the lookup popularity table, one glossary's
// details).
//
// The pages reset measurements and show the server's internals: they are
// reached only through the "TVO!Internal!" item of a translation request
// (a local caller of the C interface) and the query-string request RT=did,
// which the front door treats as administrative. Every text from outside
// (glossary titles, URIs and paths, template names, the server name, file
// servers' statistics) is HTML-escaped; what a link's query cannot hold is
// URL-encoded.
//
// One provider serves one request and is discarded after it; it takes no
// lock of its own (the objects it renders take theirs, the glossary pages
// the content map's read access).

#include "engine/foundation/strings/base_string.h"

#include <cstdint>
#include <vector>

class BContentServer;
class BXMLResult;
class CDisplayTemplatesMap;
class CLookupFilesReference;
class IBSTransContext;

// The link prefix of the XML road: a link asks the client for a new lookup
// of the query text.
inline constexpr char kInternalPagesXMLLinkPrefix[] = "tvword://";
// The glossary URI the XML road files its page under.
inline constexpr char kInternalPagesURI[] = "TVO!Internal!";

// One installed glossary as the popularity table shows it.
class CInternalGlossaryInformation {
public:
  // Gathers the record; a URI that is not installed keeps zeros and the
  // title "-".
  CInternalGlossaryInformation(const TVO::BaseString<char>& uri, CLookupFilesReference* glossaries,
                               IBSTransContext* context);

  TVO::BaseString<char> uri;
  int32_t accesses = 0;
  uint64_t cacheSize = 0;
  TVO::BaseString<wchar_t> title;
  uint64_t totalTablesSize = 0;
  int32_t installs = 0;
  int32_t tables = 0;
  int32_t cachedTables = 0;
  IBSTransContext* context = nullptr;
  // Milliseconds, rounded.
  int64_t averageLookupTime = 0;
};

class CInternalGlossariesInfoVector {
public:
  CInternalGlossariesInfoVector(const std::vector<TVO::BaseString<char>>& uris, CLookupFilesReference* glossaries,
                                IBSTransContext* context, const TVO::BaseString<char>& linkPrefix);
  // Most accesses first; equal accesses keep their order.
  void SortByPopularity();
  // Keeps the first count records.
  void KeepFirst(size_t count);
  // The popularity table and the totals lines (sums of the listed rows).
  void AddHTMLTable(TVO::BaseString<wchar_t>& page) const;
  size_t size() const { return m_records.size(); }

private:
  std::vector<CInternalGlossaryInformation> m_records;
  TVO::BaseString<char> m_linkPrefix;
};

class CInternalInformationProvider {
public:
  // The server and context are borrowed. Every link a page builds is the
  // link prefix followed by the linked page's query: the RT=did road gives
  // the application URL followed by "?rt=did&query=", the XML road
  // kInternalPagesXMLLinkPrefix.
  CInternalInformationProvider(IBSTransContext* context, BContentServer* server,
                               const TVO::BaseString<char>& linkPrefix);
  virtual ~CInternalInformationProvider() = default;
  CInternalInformationProvider(const CInternalInformationProvider&) = delete;
  CInternalInformationProvider& operator=(const CInternalInformationProvider&) = delete;

  // The RT=did road: every page whose query this is (letter case ignored)
  // is appended to page; true when at least one was. Pages: "server",
  // "reset_server_measurements", "clients", "fileservers", "templates",
  // "display usage", "top N", an installed glossary's URI.
  bool RunQueryHTML(const TVO::BaseString<wchar_t>& query, TVO::BaseString<wchar_t>& page);
  // The translation request's road: the page, escaped as XML text, as the
  // one definition of the query term in a result filed under
  // "TVO!Internal!", written to reply; false (nothing written) when no
  // page is the query's.
  bool RunQueryXML(const TVO::BaseString<wchar_t>& query, TVO::BaseString<wchar_t>& reply);

  bool GetURIInformation(const TVO::BaseString<wchar_t>& query, TVO::BaseString<wchar_t>& page);
  bool GetGlossariesUsageInformation(const TVO::BaseString<wchar_t>& query, TVO::BaseString<wchar_t>& page);
  bool ResetServerMeasurements(const TVO::BaseString<wchar_t>& query, TVO::BaseString<wchar_t>& page);
  bool GetServerInformation(const TVO::BaseString<wchar_t>& query, TVO::BaseString<wchar_t>& page);
  bool GetClientHabitsInformation(const TVO::BaseString<wchar_t>& query, TVO::BaseString<wchar_t>& page);
  bool GetFileServersStatistics(const TVO::BaseString<wchar_t>& query, TVO::BaseString<wchar_t>& page);
  bool GetTemplatesInfo(const TVO::BaseString<wchar_t>& query, TVO::BaseString<wchar_t>& page);
  // "dump URI" (the first four letters in any case, then a blank): the
  // whole glossary into the result. Neither road calls it.
  bool GetAllGlossaryDefinitions(const TVO::BaseString<wchar_t>& query, BXMLResult& result);

  // The link to another page: the link prefix and the query, the query
  // URL-encoded where a link cannot hold it, the whole fit for an HTML
  // attribute.
  TVO::BaseString<wchar_t> LinkTo(const TVO::BaseString<char>& query) const;

private:
  BContentServer* m_server;
  CLookupFilesReference* m_glossaries;
  IBSTransContext* m_context;
  CDisplayTemplatesMap* m_templates;
  TVO::BaseString<char> m_linkPrefix;
};

// A link prefix as an attribute holds it: quotes, < and > escaped, "&" kept.
TVO::BaseString<wchar_t> PrefixForAttribute(const TVO::BaseString<char>& prefix);
// Text as HTML text or attribute value: & < > " ' as references.
void AppendHTMLEscaped(TVO::BaseString<wchar_t>& page, const TVO::BaseString<wchar_t>& text);
// Bytes a link's query cannot hold as "%XX" (UTF-8 bytes, upper-case
// digits); letters, digits and "-._~!*()/:@,;$" stay.
TVO::BaseString<char> EncodeLinkQuery(const TVO::BaseString<char>& text);
// "%d.%d.%d (%d)" of value / a / b, value / a % b, value % a, value.
void GetReadableVersionDisplay(uint32_t value, const int gaps[2], TVO::BaseString<wchar_t>& text);
// Each line feed becomes "<br>"; carriage returns are dropped.
void ConvertTextLineBreaksToHTMLLineBreaks(const TVO::BaseString<wchar_t>& text, TVO::BaseString<wchar_t>& result);

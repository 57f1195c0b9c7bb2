/*
 * Counts requests, streams and file reads in three fixed tables indexed by type number, and
 * renders them as an HTML report. A recording checks its index, then changes one record under that
 * record's own lock. Totals and report rows are built from copies taken one record at a time, so a
 * recording made meanwhile can show up in a row but not in the total it is divided by. The time
 * span runs from the last full Reset; the partial resets leave it alone. A table is left out when
 * a total it divides by is zero.
 */
#include "engine/server/stats/serving_times.h"

#include "engine/foundation/strings/path_helpers.h"
#include "engine/foundation/threads/timers.h"

#include <cwchar>

namespace {

// Returned for numbers outside the table; slots 8 and 23 inside it hold the same text.
constexpr char kUndefinedName[] = "undefined";

// 50-byte slots, as the report's table of request types.
constexpr char s_szServerRequestTypeNames[kServerRequestTypeCount][50] = {
    "unknown",
    "browse definition",
    "build content map",
    "load content map",
    "combined lookup",
    "conjugate word",
    "delete glossary",
    "display internal data",
    "undefined",
    "glossary independent lookup",
    "install glossary",
    "internal file",
    "lookup by list",
    "client sentence translation",
    "external sentence translation",
    "spelling alternatives",
    "sync glossary list",
    "web glossary page index",
    "web subject information",
    "external file",
    "monitor requests",
    "talvero inside",
    "replay attack",
    "undefined",
    "clients 1-2-3 update",
    "client 4 update",
    "client 5 update",
    "client 6 update",
    "glossaries update 4",
    "glossaries update 5",
    "display UCS internals",
    "analyze context",
    "URL Translations",
};

// The position is the IServingTimes::StreamType value, so the order must follow that enum.
constexpr char s_szStreamTypeNames[IServingTimes::kStreamTypeCount][50] = {
    "undefined",     "web reply",     "file read",   "translation request", "xsl transform",
    "sr from buffer", "sr from xml", "sr to buffer", "sr to xml",           "find familiar request",
};

// The position is the caller number given to RecordFileRead; inserting a name in the middle would
// relabel the counts of all those after it.
constexpr char BFileReadCallers[kFileReadCallerCount][50] = {
    "Undefined",
    "ServerReg",
    "Words Table Reader",
    "Get Installed Glossary Details",
    "Read Persistency File",
    "Copy TVD Table",
    "CCache Constuctor",
    "CCache Table",
    "Embedded File Extraction",
    "Attach TVD",
    "Get Info",
    "Get Headers XML",
    "Get Public Key",
    "Get Compiler Version",
    "Dump TVD",
    "Get Range From Hash Table",
    "Load Table",
    "Expression Pairs",
    "Read Translation Record",
    "Read Translation Index",
    "Read Translation Pointer",
    "Read Word Record",
    "Upgrade TVD",
    "Attach TVG",
    "Read TVG signature",
    "Read TVG public key",
    "Words Sequence Corrections",
    "OCR Init Cache",
    "OCR Build File",
    "OCR Test Tree",
    "OCR Get Candidate Letters",
    "OCR Get Character Offsets",
    "OCR Get Next Available Font",
    "OCR Do Index",
    "OCR Load Feature DAT",
    "OCR Load Font File",
    "Admin instruction handler",
    "Net Setup",
    "Client Manager",
    "Server Replier",
    "To Buffer",
    "Read Words Sequence section",
    "Read words for glossary page",
    "Find non-broken words",
    "Search substring",
    "",
    "",
};

// Data rows alternate between these by the number of rows written, not by type number, so skipped
// types do not break the pattern. Neither equals the header row's #ddffdd, by which the test
// reader tells the header apart.
constexpr const char* kRowColours[2] = {"#ffffdd", "#ffeeee"};
// In wide characters, including the terminating null.
constexpr int kRowBufferSize = 1000;

// A count with its thousands grouped by commas.
std::string Readable(long long value) {
  TVO::BaseString<char> text;
  GetReadableNumberDisplay(value, text);
  return text;
}

// Widens byte by byte, which is right for ASCII. Going through unsigned char keeps a byte above
// 127 from being sign-extended.
void AppendWide(TVO::BaseString<wchar_t>& out, const char* ascii) {
  for (const char* p = ascii; *p != '\0'; ++p) {
    out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
  }
}

// One data row, formatted into the report's row buffer. Every text handed
// in is ASCII, so the wide %s conversion copies it unchanged.
template <class... Args>
void AppendRow(TVO::BaseString<wchar_t>& out, const wchar_t* format, Args... args) {
  wchar_t row[kRowBufferSize];
  const int written = std::swprintf(row, kRowBufferSize, format, args...);
  // Unlike snprintf, swprintf returns a negative number when the text does not fit, so a row that
  // is too long is left out whole instead of being appended cut off in the middle of a tag.
  if (written > 0) {
    out.append(row, static_cast<size_t>(written));
  }
}

}  // namespace

const char* GetServerRequestTypeName(int type) {
  if (type < 0 || type >= kServerRequestTypeCount) {
    return kUndefinedName;
  }
  return s_szServerRequestTypeNames[type];
}

const char* GetStreamTypeName(int type) {
  return type >= 0 && type < IServingTimes::kStreamTypeCount ? s_szStreamTypeNames[type] : "";
}

const char* GetFileReadCallerName(int kind) {
  return kind >= 0 && kind < kFileReadCallerCount ? BFileReadCallers[kind] : "";
}

// The clock must be in place before Reset runs, since Reset reads the time through Now.
CServingTimes::CServingTimes(Clock clock) : m_clock(std::move(clock)) {
  Reset();
}

int64_t CServingTimes::Now() const {
  // Calling an empty std::function would throw, so the default constructor argument is caught here
  // and selects the timer.
  return m_clock ? m_clock() : CPreciseTimer::GetCurrentTime();
}

void CServingTimes::RecordRequestTime(int type, int64_t microseconds) {
  if (type < 0 || type >= kServerRequestTypeCount) {
    return;
  }
  // Cut to whole milliseconds per request, before adding, so remainders are not carried over: 2500
  // adds 2, and ten requests of 999 add 0 although all ten are counted.
  const int64_t milliseconds = microseconds / 1000;
  // The change runs while the record's spin lock is held, so it must stay short and must not use
  // the same record through Update or Read, which would spin forever.
  m_requests[type].Update([&](RequestTypeCountTime& r) {
    r.count += 1;
    r.milliseconds += milliseconds;
  });
}

void CServingTimes::RecordStreamTime(int type, int32_t bytes, int64_t microseconds) {
  if (type < 0 || type >= kStreamTypeCount) {
    return;
  }
  // Microseconds are kept unrounded here, unlike request times. One lock covers the three
  // additions, so a reader cannot see a new count without its bytes and time.
  m_streams[type].Update([&](StreamTypeCountTime& r) {
    r.count += 1;
    r.bytes += bytes;
    r.microseconds += microseconds;
  });
}

void CServingTimes::RecordFileRead(int kind, int32_t bytes) {
  if (kind < 0 || kind >= kFileReadCallerCount) {
    return;
  }
  m_fileReads[kind].Update([&](FileReadCallerCount& r) {
    r.count += 1;
    r.bytes += bytes;
  });
}

CServingTimes::RequestTypeCountTime CServingTimes::GetRequest(int type) const {
  return type >= 0 && type < kServerRequestTypeCount ? m_requests[type].Read() : RequestTypeCountTime{};
}

CServingTimes::StreamTypeCountTime CServingTimes::GetStream(int type) const {
  return type >= 0 && type < kStreamTypeCount ? m_streams[type].Read() : StreamTypeCountTime{};
}

CServingTimes::FileReadCallerCount CServingTimes::GetFileRead(int kind) const {
  return kind >= 0 && kind < kFileReadCallerCount ? m_fileReads[kind].Read() : FileReadCallerCount{};
}

int32_t CServingTimes::GetTotalNumberOfRequests() const {
  int32_t total = 0;
  // Locks and copies one record at a time: the sum is exact once recording has stopped, but is not
  // a snapshot of one moment while it goes on.
  for (const auto& r : m_requests) total += r.Read().count;
  return total;
}

int64_t CServingTimes::GetTotalRequestsProcessingTime() const {
  int64_t total = 0;
  for (const auto& r : m_requests) total += r.Read().milliseconds;
  return total;
}

int32_t CServingTimes::GetTotalNumberOfStreams() const {
  int32_t total = 0;
  for (const auto& r : m_streams) total += static_cast<int32_t>(r.Read().count);
  return total;
}

int64_t CServingTimes::GetTotalStreamsProcessingTime() const {
  int64_t total = 0;
  for (const auto& r : m_streams) total += r.Read().microseconds;
  return total;
}

int32_t CServingTimes::GetTotalNumberOfFileReads() const {
  int32_t total = 0;
  for (const auto& r : m_fileReads) total += r.Read().count;
  return total;
}

int64_t CServingTimes::GetTotalNumberOfBytesRead() const {
  int64_t total = 0;
  for (const auto& r : m_fileReads) total += r.Read().bytes;
  return total;
}

void CServingTimes::ResetRequestTimes() {
  for (auto& r : m_requests) r.Update([](RequestTypeCountTime& v) { v.Reset(); });
}

void CServingTimes::ResetStreamTimes() {
  for (auto& r : m_streams) r.Update([](StreamTypeCountTime& v) { v.Reset(); });
}

void CServingTimes::ResetFileReads() {
  for (auto& r : m_fileReads) r.Update([](FileReadCallerCount& v) { v.Reset(); });
}

// Not one indivisible step: the records are emptied one by one, so an entry recorded meanwhile may
// be wiped or kept, depending on whether its record has been reached.
void CServingTimes::Reset() {
  m_spanStart = Now();
  ResetRequestTimes();
  ResetStreamTimes();
  ResetFileReads();
}

void CServingTimes::ProduceHTMLTable(TVO::BaseString<wchar_t>& out) const {
  AppendWide(out, "Statistics time span: ");
  TVO::BaseString<char> span;
  // Microseconds become whole seconds, rounded down: a span of 93,784,999,999 gives 93,784, shown
  // as 1 day, 2 hours, 3 minutes and 4 seconds.
  GetReadableTimeSpanDisplay(static_cast<int32_t>((Now() - m_spanStart) / 1000000), span);
  AppendWide(out, span.c_str());
  AppendWide(out, "<br>");
  ProduceRequestsHTMLTable(out);
  ProduceStreamsHTMLTable(out);
  ProduceFileReadCallersHTMLTable(out);
}

void CServingTimes::ProduceRequestsHTMLTable(TVO::BaseString<wchar_t>& out) const {
  const int64_t totalTime = GetTotalRequestsProcessingTime();
  const int32_t totalCount = GetTotalNumberOfRequests();
  // Both totals are divisors below. Requests that all took less than a millisecond leave the total
  // time at 0, so there is no table even though they were counted.
  if (totalCount == 0 || totalTime == 0) {
    return;
  }
  AppendWide(out, "Average request processing time: ");
  // Integer division: 997 ms over 1000 requests shows as 0.
  AppendWide(out, Readable(totalTime / totalCount).c_str());
  AppendWide(out, " milliseconds.<br><br>");
  AppendWide(out,
             "<table border><caption>Table of Request Times per Request Type</caption><tr bgcolor=#ddffdd>"
             "<td>Request Type</td><td>Number of requests</td><td>Fraction of request count</td>"
             "<td>Total processing time (ms)</td><td>Fraction of processing time</td>"
             "<td>Average processing time (ms)</td></tr>");
  int rows = 0;
  for (int type = 0; type < kServerRequestTypeCount; ++type) {
    const RequestTypeCountTime r = m_requests[type].Read();
    const double countFraction = static_cast<double>(r.count) / totalCount;
    const double timeFraction = static_cast<double>(r.milliseconds) / static_cast<double>(totalTime);
    // A type is listed when its share of either total is above 0.25 %. Of 1000 requests taking 997
    // ms, 2 requests are only 0.2 % of the count, but if they took 4 ms they are 0.4 % of the time
    // and get a row.
    if (!(countFraction > 0.0025 || timeFraction > 0.0025)) {
      continue;
    }
    // The strings made by Readable live until the end of this full expression, so their c_str
    // pointers stay valid while the row is formatted.
    AppendRow(out,
              L"<tr bgcolor=%s><td>%s</td><td align='right'>%s</td><td align='right'>%.1f%%</td>"
              L"<td align='right'>%s</td><td align='right'>%.1f%%</td><td align='right'>%s</td></tr>",
              kRowColours[rows % 2], GetServerRequestTypeName(type), Readable(r.count).c_str(), countFraction * 100,
              Readable(r.milliseconds).c_str(), timeFraction * 100,
              Readable(r.count == 0 ? 0 : r.milliseconds / r.count).c_str());
    ++rows;
  }
  AppendWide(out, "</table>");
}

void CServingTimes::ProduceStreamsHTMLTable(TVO::BaseString<wchar_t>& out) const {
  const int64_t streamTime = GetTotalStreamsProcessingTime();
  const int32_t streamCount = GetTotalNumberOfStreams();
  const int64_t requestTime = GetTotalRequestsProcessingTime();
  // The request time is the divisor of the share column, so streams are not reported until some
  // request has added at least one millisecond.
  if (streamTime == 0 || streamCount == 0 || requestTime == 0) {
    return;
  }
  AppendWide(out, "<br>");
  AppendWide(out,
             "<table border><caption>Table of Stream Times per Stream Type</caption><tr bgcolor=#ddffdd>"
             "<td>Stream Type</td><td>Number of streams</td><td>Number of bytes</td>"
             "<td>Total processing time (ms)</td><td>Fraction of processing time</td>"
             "<td>Average stream length</td><td>Speed (bytes/sec)</td></tr>");
  int rows = 0;
  for (int type = 0; type < kStreamTypeCount; ++type) {
    const StreamTypeCountTime r = m_streams[type].Read();
    // Count and microseconds are divisors in the row below; a type whose streams carried no bytes
    // is left out as well.
    if (r.count == 0 || r.microseconds == 0 || r.bytes == 0) {
      continue;
    }
    // Stream microseconds against request milliseconds: the stream's share
    // of the serving time, which may exceed 100 % when streams overlap.
    const double fraction = static_cast<double>(r.microseconds) / static_cast<double>(requestTime) / 1000;
    // Adding 500 rounds the time to the nearest millisecond, so 1499 microseconds show as 1 and
    // 1500 as 2. The speed multiplies before it divides to keep its precision in integers: 2048
    // bytes in 1499 microseconds give 1,366,244 bytes per second, where dividing first would give
    // 1,000,000.
    AppendRow(out,
              L"<tr bgcolor=%s><td>%s</td><td align='right'>%s</td><td align='right'>%s</td>"
              L"<td align='right'>%s</td><td align='right'>%.1f%%</td><td align='right'>%s bytes</td>"
              L"<td align='right'>%s</td></tr>",
              kRowColours[rows % 2], GetStreamTypeName(type), Readable(r.count).c_str(), Readable(r.bytes).c_str(),
              Readable((r.microseconds + 500) / 1000).c_str(), fraction * 100, Readable(r.bytes / r.count).c_str(),
              Readable(r.bytes * 1000000 / r.microseconds).c_str());
    ++rows;
  }
  AppendWide(out, "</table>");
}

void CServingTimes::ProduceFileReadCallersHTMLTable(TVO::BaseString<wchar_t>& out) const {
  const int32_t reads = GetTotalNumberOfFileReads();
  const int64_t bytes = GetTotalNumberOfBytesRead();
  // Both totals are divisors below, so reads that brought no bytes at all give no table.
  if (reads == 0 || bytes == 0) {
    return;
  }
  AppendWide(out, "<br>");
  AppendWide(out,
             "<table border><caption>Table of file reads per caller type</caption><tr bgcolor=#ddffdd>"
             "<td>Reader name</td><td>Number of calls</td><td>Number of bytes</td><td>Average bytes per call</td>"
             "<td>Fraction of read count</td><td>Fraction of byte count</td></tr>");
  int rows = 0;
  for (int kind = 0; kind < kFileReadCallerCount; ++kind) {
    const FileReadCallerCount r = m_fileReads[kind].Read();
    const double readFraction = static_cast<double>(r.count) / reads;
    const double byteFraction = static_cast<double>(r.bytes) / static_cast<double>(bytes);
    // The limit is twice that of the request table and must be exceeded: 5 of 1000 reads with few
    // bytes are left out, while a single read that brought 1000 of 100,450 bytes, about 1 %, is
    // listed.
    if (!(readFraction > 0.005 || byteFraction > 0.005)) {
      continue;
    }
    AppendRow(out,
              L"<tr bgcolor=%s><td>%s</td><td align='right'>%s</td><td align='right'>%s</td>"
              L"<td align='right'>%s</td><td align='right'>%.1f%%</td><td align='right'>%.1f%%</td></tr>",
              kRowColours[rows % 2], GetFileReadCallerName(kind), Readable(r.count).c_str(), Readable(r.bytes).c_str(),
              Readable(r.count == 0 ? 0 : r.bytes / r.count).c_str(), readFraction * 100, byteFraction * 100);
    ++rows;
  }
  AppendWide(out, "</table>");
}

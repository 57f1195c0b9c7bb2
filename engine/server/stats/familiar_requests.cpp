/*
 * Counts how often a (client, message number) pair and a client were seen lately, refuses those
 * over a maximum and reports both as HTML. LogClientRequest looks the pair up in one ring and the
 * client in the other, reads the earlier count, then inserts or increments. The public methods
 * that touch the rings or the maxima take m_lock; the private helpers expect it held, since one
 * thread must not lock a std::mutex twice.
 */
#include "engine/server/stats/familiar_requests.h"

#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/path_helpers.h"
#include "engine/foundation/threads/crash_guard.h"

#include <cstdio>
#include <cwchar>

namespace {

using WString = TVO::BaseString<wchar_t>;

constexpr const char* kPoolRowColours[2] = {"#ffffdd", "#ffeeee"};
// A client is listed as attacking from this many requests on.
constexpr int32_t kListedClientSeenCount = 15;

void PoolAppend(WString& page, const wchar_t* text) {
  page.append(text, std::wcslen(text));
}

// Rows hold numbers and fixed words only: a small buffer always holds one.
template <class... A>
void PoolAppendFormat(WString& page, const wchar_t* format, A... values) {
  wchar_t row[512];
  const int written = std::swprintf(row, sizeof row / sizeof row[0], format, values...);
  // swprintf gives a negative result when the text doesn't fit, so such a row is left out whole,
  // not appended in part.
  if (written > 0) page.append(row, static_cast<size_t>(written));
}

std::string PoolReadable(int32_t value) {
  TVO::BaseString<char> text;
  GetReadableNumberDisplay(value, text);
  return std::string(text.c_str(), text.size());
}

// The count passed in already includes the latest request, while LogClientRequest judges by the
// count before it. With a maximum of 14, the 15th request is accepted and the client is then shown
// as Attack.
const char* PoolStatus(int32_t maximum, int32_t seen) {
  return maximum > 0 && seen > maximum ? "Attack" : "OK";
}

}  // namespace

CFamiliarClientRequestsPool::CFamiliarClientRequestsPool(int32_t size) : m_size(size > 0 ? size : 0) {
  if (m_size > kLargestSize) {
    // The number is spelled out in the message and has to change together with kLargestSize.
    ReportLog(kPlainTextLogCode, L"The recent requests pool size is cut to 1048576 entries");
    m_size = kLargestSize;
  }
  // Both rings exist even for size 0, so Reset and the getters need no check of their own.
  m_requests = std::make_unique<CRecentClientRequestsStorage>(m_size);
  m_clients = std::make_unique<CRecentClientsStorage>(m_size);
}

CFamiliarClientRequestsPool::~CFamiliarClientRequestsPool() = default;

void CFamiliarClientRequestsPool::SetMaxIdenticalClientMessageNumbers(int32_t maximum) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_maxMessageNumbers = maximum;
}

void CFamiliarClientRequestsPool::SetMaxIdenticalClients(int32_t maximum) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_maxClients = maximum;
}

int32_t CFamiliarClientRequestsPool::FindFamiliarRequestIndex(int32_t clientId, int32_t messageNumber) const {
  TVO_CRASH_GUARD(guard, L"FCRP::FFRI()");
  return m_requests->Find({clientId, messageNumber, 0});
}

void CFamiliarClientRequestsPool::InsertNewClientMessage(int32_t clientId, int32_t messageNumber) {
  TVO_CRASH_GUARD(guard, L"FCRP::INCM()");
  m_requests->InsertNew({clientId, messageNumber, 1});
}

void CFamiliarClientRequestsPool::IncrementFamiliarClientMessageCount(int32_t slot) {
  TVO_CRASH_GUARD(guard, L"FCRP::IFCMC()");
  const int32_t last = m_requests->GetLastItemIndex();
  // Counting moves the entry to the newest slot, and the former newest takes the slot it left.
  // After the swap the entry is at last, so the increment has to go there. If it was the newest
  // already, Exchange does nothing and the same increment is right.
  m_requests->Exchange(slot, last);
  ++m_requests->GetItem(last).seenCount;
}

void CFamiliarClientRequestsPool::IncrementFamiliarClientCount(int32_t slot) {
  TVO_CRASH_GUARD(guard, L"FCRP::IFCC()");
  const int32_t last = m_clients->GetLastItemIndex();
  m_clients->Exchange(slot, last);
  ++m_clients->GetItem(last).seenCount;
}

void CFamiliarClientRequestsPool::LogClientRequest(int32_t clientId, int32_t messageNumber, bool& allowed) {
  TVO_CRASH_GUARD(guard, L"FCRP::LCR cid=%d ; mnum=%d", clientId, messageNumber);
  // Set before the early return, so a disabled pool allows the request. m_size is fixed after
  // construction and can be read without the lock.
  allowed = true;
  if (m_size == 0) return;
  std::lock_guard<std::mutex> hold(m_lock);
  const int32_t request = FindFamiliarRequestIndex(clientId, messageNumber);
  if (request < 0) {
    InsertNewClientMessage(clientId, messageNumber);
  } else {
    // The count is read before it grows. With a maximum of 1, the first request inserts 1, the
    // second finds 1 and passes, the third finds 2 and is refused.
    const int32_t seen = m_requests->GetItem(request).seenCount;
    if (m_maxMessageNumbers > 0 && seen > m_maxMessageNumbers) allowed = false;
    IncrementFamiliarClientMessageCount(request);
  }
  // The client counts also when its request was refused above.
  const int32_t client = m_clients->Find({clientId, 0});
  if (client < 0) {
    m_clients->InsertNew({clientId, 1});
  } else {
    const int32_t seen = m_clients->GetItem(client).seenCount;
    if (m_maxClients > 0 && seen > m_maxClients) allowed = false;
    IncrementFamiliarClientCount(client);
  }
}

void CFamiliarClientRequestsPool::Reset() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_requests->Reset();
  m_clients->Reset();
}

int32_t CFamiliarClientRequestsPool::GetRequestSeenCount(int32_t clientId, int32_t messageNumber) const {
  std::lock_guard<std::mutex> hold(m_lock);
  const int32_t slot = m_requests->Find({clientId, messageNumber, 0});
  return slot >= 0 ? m_requests->GetItem(slot).seenCount : 0;
}

int32_t CFamiliarClientRequestsPool::GetClientSeenCount(int32_t clientId) const {
  std::lock_guard<std::mutex> hold(m_lock);
  const int32_t slot = m_clients->Find({clientId, 0});
  return slot >= 0 ? m_clients->GetItem(slot).seenCount : 0;
}

void CFamiliarClientRequestsPool::PresentStatistics(WString& page) const {
  TVO_CRASH_GUARD(guard, L"FCRP::PStat()");
  if (m_size == 0) {
    PoolAppend(page, L"<br>Familiar client requests pool feature is disabled.<br>");
    return;
  }
  // One lock for both tables makes them show the same moment; requests wait while they are
  // written.
  std::lock_guard<std::mutex> hold(m_lock);
  PresentFamiliarClientMessages(page);
  PresentFamiliarClients(page);
}

void CFamiliarClientRequestsPool::PresentFamiliarClientMessages(WString& page) const {
  TVO_CRASH_GUARD(guard, L"FCRP::PFCM()");
  int rows = 0;
  // Slots fill from 0 upwards after construction or a reset, so the first GetUsedSize() slots are
  // the ones in use.
  for (int32_t slot = 0; slot < m_requests->GetUsedSize(); ++slot) {
    const SClientRequestEntry& e = m_requests->GetItem(slot);
    if (e.seenCount <= 1) continue;
    // The heading waits for the first listed entry, so rows still being 0 at the end means no
    // table was opened and the plain sentence is written instead of a closing tag.
    if (rows == 0) {
      PoolAppend(page,
                 L"<br><table border><caption>Replayed Client Requests</caption><tr bgcolor=#ddffdd><td>Client "
                 L"ID</td><td>Message Number</td><td>Seen Count</td><td>Status</td></tr>");
    }
    // The temporary string from PoolReadable lives until the call returns, so its c_str() stays
    // valid.
    PoolAppendFormat(page,
                     L"<tr bgcolor=%hs><td align='right'>%d</td><td align='right'>%d</td><td "
                     L"align='right'>%hs</td><td align='center'>%hs</td></tr>",
                     kPoolRowColours[rows % 2], e.clientId, e.messageNumber, PoolReadable(e.seenCount).c_str(),
                     PoolStatus(m_maxMessageNumbers, e.seenCount));
    ++rows;
  }
  PoolAppend(page, rows == 0 ? L"<br>No replayed requests found.<br>" : L"</table><br>");
}

void CFamiliarClientRequestsPool::PresentFamiliarClients(WString& page) const {
  TVO_CRASH_GUARD(guard, L"FCRP::PFC()");
  int rows = 0;
  for (int32_t slot = 0; slot < m_clients->GetUsedSize(); ++slot) {
    const SClientEntry& e = m_clients->GetItem(slot);
    // The threshold is independent of m_maxClients, so a client can be listed with status OK when
    // no maximum is set.
    if (e.seenCount < kListedClientSeenCount) continue;
    if (rows == 0) {
      PoolAppend(page,
                 L"<br><table border><caption>Client Requests Attack</caption><tr bgcolor=#ddffdd><td>Client "
                 L"ID</td><td>Seen Count</td><td>Status</td></tr>");
    }
    PoolAppendFormat(page,
                     L"<tr bgcolor=%hs><td align='right'>%d</td><td align='right'>%hs</td><td "
                     L"align='center'>%hs</td></tr>",
                     kPoolRowColours[rows % 2], e.clientId, PoolReadable(e.seenCount).c_str(),
                     PoolStatus(m_maxClients, e.seenCount));
    ++rows;
  }
  PoolAppend(page, rows == 0 ? L"<br>No client attacks found.<br>" : L"</table><br>");
}

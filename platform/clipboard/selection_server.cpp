/*
 * Answers X11 selection requests from the content last given to Own, in one property write if the
 * form fits a piece and otherwise in steps by the INCR protocol. OnRequest lets Answer write the
 * property and then notifies the requestor. For a large form Answer records a transfer, and
 * OnPropertyDeleted moves it on by one piece per deletion. Transfers also end on a failed write, a
 * destroyed window or in Expire, and m_fetched records whether the current content has been read.
 */
#include "platform/clipboard/selection_server.h"

#include <algorithm>
#include <vector>

namespace platform::clipboard {

CSelectionServer::CSelectionServer(ISelectionTransport& transport, XId selection)
    : m_transport(transport),
      m_selection(selection),
      m_targets(transport.Intern("TARGETS")),
      m_timestamp(transport.Intern("TIMESTAMP")),
      m_incr(transport.Intern("INCR")),
      m_atom(transport.Intern("ATOM")),
      m_integer(transport.Intern("INTEGER")) {}

void CSelectionServer::Own(const SContent& content, XId time) {
  m_content.clear();
  for (const auto& [target, bytes] : content)
    m_content[m_transport.Intern(target)] = std::make_shared<const std::string>(bytes);
  // Running transfers go on with the old bytes, which they hold by shared pointer, so clearing
  // m_content does not cut them off. No longer being current, they cannot mark the new content as
  // fetched.
  for (auto& [key, transfer] : m_transfers) transfer.current = false;
  m_owning = true;
  m_fetched = m_content.empty();
  m_time = time;
}

void CSelectionServer::Lost() {
  m_owning = false;
  m_content.clear();
  // With nothing left to serve, a wait for the fetch must not hold anyone up. Transfers already
  // running are left alone.
  m_fetched = true;
}

void CSelectionServer::OnRequest(const SSelectionRequest& request, SelectionClock::time_point now) {
  // An obsolete client names no property: the target's name serves.
  const XId property = request.property ? request.property : request.target;
  // X times wrap around: "before" is a negative difference.
  const bool beforeOwnership =
      request.time != 0 && static_cast<int32_t>(request.time - m_time) < 0;
  // Answer comes last in the chain, so a refused request writes no property. A request time of 0
  // skips the time check; time 5 against an ownership time of 0xFFFFFFF0 gives a difference of +21
  // and counts as later.
  const bool answered = m_owning && request.requestor != 0 && property != 0 && request.selection == m_selection &&
                        !beforeOwnership && Answer(request, request.target, property, now);
  // Sent on refusal too, with property 0, so that the requestor is not left waiting.
  m_transport.Notify(request, answered ? property : 0);
}

bool CSelectionServer::Answer(const SSelectionRequest& request, XId target, XId property,
                              SelectionClock::time_point now) {
  // Asking for the target list or the timestamp does not count as a fetch; only reading a form of
  // the content does.
  if (target == m_targets) {
    std::vector<uint32_t> atoms{m_targets, m_timestamp};
    for (const auto& entry : m_content) atoms.push_back(entry.first);
    return m_transport.ChangeProperty(request.requestor, property, m_atom, 32, atoms.data(), atoms.size());
  }
  if (target == m_timestamp) {
    const uint32_t time = m_time;
    return m_transport.ChangeProperty(request.requestor, property, m_integer, 32, &time, 1);
  }
  const auto found = m_content.find(target);
  if (found == m_content.end()) return false;
  const std::string& bytes = *found->second;
  // A piece size of 0 is raised to 1, because a count of 0 in OnPropertyDeleted means the end of
  // the data.
  const size_t piece = std::max<size_t>(m_transport.MaxPiece(), 1);
  if (bytes.size() <= piece) {
    if (!m_transport.ChangeProperty(request.requestor, property, target, 8, bytes.data(), bytes.size())) return false;
    m_fetched = true;
    return true;
  }
  const Key key{request.requestor, property};
  // At the limit, a repeated request for the same window and property still gets in, since it
  // replaces its entry and does not add one.
  if (m_transfers.size() >= kMaxTransfers && !m_transfers.count(key)) return false;
  // The requestor's deletions of the property ask for each next piece.
  m_transport.WatchWindow(request.requestor, true);
  // The INCR property announces the size in a single 32-bit item, so a larger size is capped.
  const uint32_t size = static_cast<uint32_t>(std::min<size_t>(bytes.size(), UINT32_MAX));
  if (!m_transport.ChangeProperty(request.requestor, property, m_incr, 32, &size, 1)) {
    // An earlier transfer under the same key is given up as well.
    m_transfers.erase(key);
    Unwatch(request.requestor);
    return false;
  }
  STransfer& transfer = m_transfers[key];
  // Nothing has been sent yet; the first piece follows when the requestor deletes the INCR
  // property.
  transfer = STransfer{found->second, target, 0, false, true, now};
  return true;
}

void CSelectionServer::OnPropertyDeleted(XId window, XId property, SelectionClock::time_point now) {
  const auto found = m_transfers.find(Key{window, property});
  if (found == m_transfers.end()) return;
  STransfer& transfer = found->second;
  if (transfer.finished) {
    // The closing empty piece was read: the transfer is complete.
    if (transfer.current) m_fetched = true;
    m_transfers.erase(found);
    Unwatch(window);
    return;
  }
  const std::string& bytes = *transfer.data;
  // With 250 bytes and pieces of 100, successive deletions send 100, 100, 50 and 0 bytes; the
  // fifth deletion finds the transfer finished and removes it.
  const size_t count = std::min(bytes.size() - transfer.sent, std::max<size_t>(m_transport.MaxPiece(), 1));
  if (!m_transport.ChangeProperty(window, property, transfer.type, 8, bytes.data() + transfer.sent, count)) {
    ++m_dropped;
    m_transfers.erase(found);
    Unwatch(window);
    return;
  }
  transfer.sent += count;
  transfer.finished = count == 0;
  transfer.last = now;
}

// The window is gone, so its watch is not taken back as it is elsewhere.
void CSelectionServer::OnWindowDestroyed(XId window) {
  for (auto it = m_transfers.begin(); it != m_transfers.end();) {
    if (it->first.first == window) {
      ++m_dropped;
      it = m_transfers.erase(it);
    } else {
      ++it;
    }
  }
}

void CSelectionServer::Expire(SelectionClock::time_point now) {
  std::vector<XId> windows;
  for (auto it = m_transfers.begin(); it != m_transfers.end();) {
    if (now - it->second.last >= kTransferTimeout) {
      ++m_dropped;
      windows.push_back(it->first.first);
      it = m_transfers.erase(it);
    } else {
      ++it;
    }
  }
  // Runs after the loop because Unwatch searches m_transfers, which by then holds no expired
  // entries.
  for (XId window : windows) Unwatch(window);
}

std::optional<SelectionClock::time_point> CSelectionServer::NextDeadline() const {
  std::optional<SelectionClock::time_point> next;
  for (const auto& entry : m_transfers) {
    // Matches the test in Expire, which drops a transfer at exactly this time, so waking at the
    // deadline is enough.
    const auto due = entry.second.last + kTransferTimeout;
    if (!next || due < *next) next = due;
  }
  return next;
}

// One window can have several transfers under different properties, so the watch stays until the
// last is gone. Callers must erase their entry first, or it would keep the watch alive.
void CSelectionServer::Unwatch(XId window) {
  for (const auto& entry : m_transfers)
    if (entry.first.first == window) return;
  m_transport.WatchWindow(window, false);
}

}  // namespace platform::clipboard

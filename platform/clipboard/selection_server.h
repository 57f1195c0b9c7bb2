#pragma once

// The owner's half of the X selection protocol (ICCCM), apart from the
// connection it runs over: answers other clients' requests for the content
// it holds, in one property or in pieces (INCR) when the content is larger
// than one request may carry. The X11 clipboard runs it on its own thread;
// the fuzz target runs it over a fake transport.
//
// Requests come from other programs and are checked: a target the content
// is not offered as, a request for a time before the ownership, or one
// beyond the number of transfers in progress is refused (property None);
// a piecewise transfer whose requestor stops taking pieces (or vanishes)
// is dropped after kTransferTimeout.

#include "platform/clipboard/clipboard.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace platform::clipboard {

using SelectionClock = std::chrono::steady_clock;

inline constexpr std::chrono::seconds kTransferTimeout{5};
// Piecewise transfers served at once; more requests are refused.
inline constexpr size_t kMaxTransfers = 16;

// X atoms, windows and times, as the protocol's 32-bit values (0 is None,
// and CurrentTime for times).
using XId = uint32_t;

struct SSelectionRequest {
  XId requestor = 0;
  XId selection = 0;
  XId target = 0;
  XId property = 0;  // None asks for the target's name as the property
  XId time = 0;
};

// What the server asks of the connection.
class ISelectionTransport {
public:
  virtual ~ISelectionTransport() = default;
  virtual XId Intern(const std::string& name) = 0;
  // Replaces window's property; format 8 (bytes) or 32 (count 32-bit
  // values). False when the window is gone or the write failed.
  virtual bool ChangeProperty(XId window, XId property, XId type, int format, const void* data, size_t count) = 0;
  // Tells the requestor its request was answered in property (None: refused).
  virtual void Notify(const SSelectionRequest& request, XId property) = 0;
  // Starts or stops the events of window's properties (and its end).
  virtual void WatchWindow(XId window, bool watch) = 0;
  // The most bytes one property write may carry.
  virtual size_t MaxPiece() = 0;
};

class CSelectionServer {
public:
  CSelectionServer(ISelectionTransport& transport, XId selection);

  // Holds content from time (the ownership's server time) on; transfers
  // of the content before go on with it.
  void Own(const SContent& content, XId time);
  // Another client took the selection: nothing is offered any more.
  void Lost();
  bool Owning() const { return m_owning; }

  void OnRequest(const SSelectionRequest& request, SelectionClock::time_point now);
  // The requestor deleted the property it was sent (it read the piece).
  void OnPropertyDeleted(XId window, XId property, SelectionClock::time_point now);
  void OnWindowDestroyed(XId window);
  // Drops the piecewise transfers idle for kTransferTimeout.
  void Expire(SelectionClock::time_point now);
  // When the next idle transfer is due to be dropped.
  std::optional<SelectionClock::time_point> NextDeadline() const;

  // True once the content held now has been handed over in full to some
  // requestor (or when none is held).
  bool Fetched() const { return m_fetched; }
  size_t Transfers() const { return m_transfers.size(); }
  // Transfers dropped because their requestor stopped or vanished.
  size_t Dropped() const { return m_dropped; }

private:
  struct STransfer {
    std::shared_ptr<const std::string> data;
    XId type = 0;
    size_t sent = 0;
    bool finished = false;  // the closing empty piece is out
    bool current = false;   // of the content held now
    SelectionClock::time_point last;
  };
  using Key = std::pair<XId, XId>;  // requestor, property

  bool Answer(const SSelectionRequest& request, XId target, XId property, SelectionClock::time_point now);
  void Unwatch(XId window);

  ISelectionTransport& m_transport;
  XId m_selection;
  XId m_targets, m_timestamp, m_incr, m_atom, m_integer;
  bool m_owning = false;
  bool m_fetched = true;
  XId m_time = 0;
  // Each target's atom and its bytes (shared with the transfers).
  std::map<XId, std::shared_ptr<const std::string>> m_content;
  std::map<Key, STransfer> m_transfers;
  size_t m_dropped = 0;
};

}  // namespace platform::clipboard

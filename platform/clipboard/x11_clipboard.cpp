// The X11 selection owner. One thread opens the connection, makes a window
// that never shows and serves every event on it; other threads hand it new
// content through a queue and a wake-up pipe, and wait for its answer.
//
// The ownership is taken with a server timestamp (the time of a property
// change on our own window), as ICCCM asks: CurrentTime could let a late
// request of ours win over a newer owner.

#include "platform/clipboard/clipboard.h"
#include "platform/clipboard/selection_server.h"
#include "platform/xlib/x_error_trap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <future>
#include <thread>
#include <unordered_map>

namespace platform::clipboard {
namespace {

// How long a request may wait for its timestamp. SetContent waits a second longer, so that the
// thread's own message can reach the caller before it gives up.
constexpr std::chrono::seconds kTakeTimeout{2};
// The cap on a piece when the server would take more, and the value that stands in when the
// options set no limit.
constexpr size_t kLargestPiece = size_t{1} << 20;

// Requestors' windows belong to other programs and may vanish between any two calls. Calls that
// name one are therefore put between ClearXError and SyncXError, so that an X error is collected
// here instead of reaching Xlib's default handler, which ends the process.
class CXlibTransport final : public ISelectionTransport {
public:
  CXlibTransport(Display* display, size_t maxPiece) : m_display(display) {
    // Both calls count in units of 4 bytes, and the extended one returns 0 when the server has no
    // big requests. With 65535 units a piece may have 65535 * 4 - 256 = 261884 bytes, unless the
    // options ask for less.
    const long units = XExtendedMaxRequestSize(display) ? XExtendedMaxRequestSize(display) : XMaxRequestSize(display);
    // The request's own header and the property's names take a little.
    const size_t serverPiece = static_cast<size_t>(units) * 4 - 256;
    m_maxPiece = std::min({serverPiece, kLargestPiece, maxPiece ? maxPiece : kLargestPiece});
  }
  XId Intern(const std::string& name) override {
    // Interning costs a round trip to the server, so each name is asked for once and then answered
    // from the map.
    const auto found = m_atoms.find(name);
    if (found != m_atoms.end()) return found->second;
    const XId atom = static_cast<XId>(XInternAtom(m_display, name.c_str(), False));
    m_atoms[name] = atom;
    return atom;
  }
  bool ChangeProperty(XId window, XId property, XId type, int format, const void* data, size_t count) override {
    xlib::ClearXError();
    if (format == 32) {
      // Xlib takes 32-bit items as longs.
      const auto* items = static_cast<const uint32_t*>(data);
      // A long has 8 bytes on 64-bit Linux. Passing the packed 4-byte items unwidened would make
      // Xlib read past their end.
      std::vector<long> longs(items, items + count);
      XChangeProperty(m_display, window, property, type, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(longs.data()), static_cast<int>(count));
    } else {
      XChangeProperty(m_display, window, property, type, 8, PropModeReplace, static_cast<const unsigned char*>(data),
                      static_cast<int>(count));
    }
    // The round trip brings in any error of this write before returning, so the server learns of a
    // vanished window now and not at some later call.
    return xlib::SyncXError(m_display) == 0;
  }
  // The request's own selection, target and time go back unchanged, because the requestor matches
  // the answer to its request by them.
  void Notify(const SSelectionRequest& request, XId property) override {
    XEvent event{};
    event.xselection.type = SelectionNotify;
    event.xselection.display = m_display;
    event.xselection.requestor = request.requestor;
    event.xselection.selection = request.selection;
    event.xselection.target = request.target;
    event.xselection.property = property;
    event.xselection.time = request.time;
    xlib::ClearXError();
    // With an empty event mask the event goes to the client that created the window, whatever
    // events it has selected.
    XSendEvent(m_display, request.requestor, False, NoEventMask, &event);
    xlib::SyncXError(m_display);
  }
  void WatchWindow(XId window, bool watch) override {
    xlib::ClearXError();
    // Property changes tell when a piece was read, and structure events tell that the window was
    // destroyed. The mask replaces the one set before, so an empty one ends both.
    XSelectInput(m_display, window, watch ? PropertyChangeMask | StructureNotifyMask : NoEventMask);
    xlib::SyncXError(m_display);
  }
  size_t MaxPiece() override { return m_maxPiece; }

private:
  Display* m_display;
  size_t m_maxPiece = 0;
  std::unordered_map<std::string, XId> m_atoms;
};

// Between Start and the join in the destructor, the display is used by the thread alone, which is
// why Xlib needs no locking here. Callers and the thread share just the queue, m_quit and
// m_fetched, all under m_lock.
class CX11Clipboard final : public IClipboard {
public:
  CX11Clipboard(Display* display, const SX11ClipboardOptions& options) : m_display(display), m_options(options) {}

  bool Start(std::string& error) {
    // Non-blocking at both ends: Wake must not stall on a full pipe, and the thread's draining
    // loop ends when the pipe is empty.
    if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
      error = "no pipe for the clipboard's thread";
      return false;
    }
    m_thread = std::thread([this] { Run(); });
    return true;
  }

  ~CX11Clipboard() override {
    // Not joinable when Start failed. Otherwise the thread has to end before the pipe and the
    // display it uses are closed.
    if (m_thread.joinable()) {
      {
        std::lock_guard<std::mutex> hold(m_lock);
        m_quit = true;
      }
      Wake();
      m_thread.join();
    }
    for (int fd : m_wake)
      if (fd >= 0) close(fd);
    XCloseDisplay(m_display);
  }

  bool SetContent(const SContent& content, std::string& error) override {
    size_t total = 0;
    // The limit is on all the forms together, not on each.
    for (const auto& entry : content) total += entry.second.size();
    if (total > kMaxContentBytes) {
      error = "the content is larger than the clipboard takes (" + std::to_string(total) + " bytes)";
      return false;
    }
    SRequest request{content, {}};
    // The future is taken before the request moves into the queue, since the promise goes with it.
    std::future<std::string> answer = request.done.get_future();
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_requests.push_back(std::move(request));
    }
    Wake();
    if (answer.wait_for(kTakeTimeout + std::chrono::seconds(1)) != std::future_status::ready) {
      error = "the clipboard's thread did not answer";
      return false;
    }
    // The thread answers with an error text, and an empty one means the selection was taken.
    error = answer.get();
    return error.empty();
  }

  bool WaitFetched(std::chrono::milliseconds timeout) override {
    std::unique_lock<std::mutex> hold(m_lock);
    // The condition is tested before waiting, so a timeout of zero simply asks for the present
    // state.
    return m_changed.wait_for(hold, timeout, [this] { return m_fetched; });
  }

private:
  struct SRequest {
    SContent content;
    std::promise<std::string> done;
  };

  void Wake() {
    const char byte = 1;
    // A full pipe may refuse the byte without harm: the bytes already in it will wake the thread.
    [[maybe_unused]] const ssize_t written = write(m_wake[1], &byte, 1);
  }

  void Run() {
    xlib::ClearXError();
    CXlibTransport transport(m_display, m_options.maxPiece);
    const XId selection = transport.Intern(m_options.selection);
    const XId stampProperty = transport.Intern("TVO_SELECTION_TIME");
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    // An input-only window that is never mapped is enough to own a selection. Its event mask must
    // include property changes, or the timestamp would never arrive.
    const Window window = XCreateWindow(m_display, DefaultRootWindow(m_display), -10, -10, 1, 1, 0, 0, InputOnly,
                                        CopyFromParent, CWEventMask, &attributes);
    XFlush(m_display);
    CSelectionServer server(transport, selection);
    // The content waiting for its timestamp, and when it started waiting.
    std::optional<SRequest> taking;
    SelectionClock::time_point takingSince;

    auto publishFetched = [&] {
      std::lock_guard<std::mutex> hold(m_lock);
      if (m_fetched != server.Fetched()) {
        m_fetched = server.Fetched();
        m_changed.notify_all();
      }
    };

    for (;;) {
      {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_quit) break;
        // One request at a time: the next stays queued until the present one has its timestamp or
        // has timed out.
        if (!taking && !m_requests.empty()) {
          taking.emplace(std::move(m_requests.front()));
          m_requests.pop_front();
          takingSince = SelectionClock::now();
          // An empty append changes nothing but brings a PropertyNotify
          // stamped with the server's time.
          XChangeProperty(m_display, window, stampProperty, XA_STRING, 8, PropModeAppend, nullptr, 0);
          XFlush(m_display);
        }
      }
      // Events that Xlib has already read into its own queue no longer make the socket readable,
      // so they are emptied out here before poll.
      while (XPending(m_display)) {
        XEvent event;
        XNextEvent(m_display, &event);
        const auto now = SelectionClock::now();
        switch (event.type) {
          case SelectionRequest: {
            const XSelectionRequestEvent& r = event.xselectionrequest;
            server.OnRequest(SSelectionRequest{static_cast<XId>(r.requestor), static_cast<XId>(r.selection),
                                               static_cast<XId>(r.target), static_cast<XId>(r.property),
                                               static_cast<XId>(r.time)},
                             now);
            break;
          }
          case SelectionClear:
            if (event.xselectionclear.selection == selection) server.Lost();
            break;
          case PropertyNotify: {
            const XPropertyEvent& p = event.xproperty;
            // The append was made on our own window, so its notification is no requestor's
            // deletion; its time becomes the ownership's time.
            if (p.window == window && p.atom == stampProperty && taking) {
              Take(*taking, server, window, selection, static_cast<XId>(p.time));
              taking.reset();
            } else if (p.state == PropertyDelete) {
              server.OnPropertyDeleted(static_cast<XId>(p.window), static_cast<XId>(p.atom), now);
            }
            break;
          }
          case DestroyNotify:
            server.OnWindowDestroyed(static_cast<XId>(event.xdestroywindow.window));
            break;
          default:
            break;
        }
      }
      const auto now = SelectionClock::now();
      server.Expire(now);
      publishFetched();
      // Answering here frees the slot, so the next queued request gets its turn in the next round.
      if (taking && now - takingSince > kTakeTimeout) {
        taking->done.set_value("the X server did not answer in time");
        taking.reset();
      }

      int waitMs = 1000;
      // The cast drops fractions, so 1 ms is added: with 4.2 ms left the wait is 5 ms and ends
      // after the deadline, not just before it. A deadline already past gives 0.
      if (const auto due = server.NextDeadline())
        waitMs = static_cast<int>(std::clamp<int64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(*due - now).count() + 1, 0, 1000));
      // Shorter rounds while a timestamp is awaited, so that its timeout is noticed within about
      // 100 ms.
      if (taking) waitMs = std::min(waitMs, 100);
      pollfd fds[2] = {{ConnectionNumber(m_display), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
      if (poll(fds, 2, waitMs) > 0 && (fds[1].revents & POLLIN)) {
        char drain[64];
        while (read(m_wake[0], drain, sizeof drain) > 0) {
        }
      }
    }
    XDestroyWindow(m_display, window);
    XFlush(m_display);
    // Whoever still waits in SetContent gets an answer; a promise destroyed unanswered would make
    // get() throw there.
    std::lock_guard<std::mutex> hold(m_lock);
    for (SRequest& left : m_requests) left.done.set_value("the clipboard was closed");
    if (taking) taking->done.set_value("the clipboard was closed");
  }

  void Take(SRequest& request, CSelectionServer& server, Window window, XId selection, XId time) {
    xlib::ClearXError();
    XSetSelectionOwner(m_display, selection, window, time);
    // XSetSelectionOwner reports nothing, and the server silently ignores a time older than the
    // last change of owner, so the owner has to be asked for.
    const bool owner = XGetSelectionOwner(m_display, selection) == window;
    xlib::SyncXError(m_display);
    if (!owner) {
      request.done.set_value("another program holds the clipboard");
      return;
    }
    server.Own(request.content, time);
    {
      // This has to come before the answer. Otherwise a caller could return from SetContent, call
      // WaitFetched and see the true left from the content before.
      std::lock_guard<std::mutex> hold(m_lock);
      m_fetched = server.Fetched();
    }
    request.done.set_value(std::string());
  }

  Display* m_display;
  SX11ClipboardOptions m_options;
  int m_wake[2] = {-1, -1};
  std::thread m_thread;
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::deque<SRequest> m_requests;
  bool m_quit = false;
  bool m_fetched = true;
};

}  // namespace

std::unique_ptr<IClipboard> MakeX11Clipboard(const SX11ClipboardOptions& options, std::string& error) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    error = "cannot open the X display";
    if (const char* name = std::getenv("DISPLAY")) error += std::string(" ") + name;
    return nullptr;
  }
  auto clipboard = std::make_unique<CX11Clipboard>(display, options);
  // The clipboard owns the display by now, so a failed start closes it through the destructor.
  if (!clipboard->Start(error)) return nullptr;
  return clipboard;
}

}  // namespace platform::clipboard

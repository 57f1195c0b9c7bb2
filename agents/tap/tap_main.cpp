// talvero-tap: the click agent. Runs on the user's X display without a
// window; a configured click or key over text in any accessible
// application sends the text under the pointer, with the clicked
// character's index, to the front end.

#include "agents/tap/accessibility_install.h"
#include "agents/tap/activations.h"
#include "agents/tap/atspi_reader.h"
#include "agents/tap/front_end_client.h"
#include "agents/tap/text_at_point.h"
#include "agents/tap/x_tap.h"
#include "platform/defaults/defaults.h"

#include <glib-unix.h>
#include <glib.h>

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <deque>
#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace talvero::agents;

// The limits and exit codes named here are set elsewhere: the 500 characters in kClickTextLength,
// the 255 in main. A change there has to be repeated in this text.
constexpr const char* kHelp =
    "Usage: talvero-tap [-install | --help]\n"
    "\n"
    "The click agent of Talvero. It runs without a window on the X display\n"
    "named by DISPLAY and waits for the activations set in Talvero's\n"
    "preferences: by default a right-click with Control held, or Control-Super-B,\n"
    "over a word in any application that exports its text for accessibility.\n"
    "It then reads the paragraph under the pointer, cuts it to at most 500\n"
    "characters around the clicked one, and sends it with that character's\n"
    "index to Talvero on the session bus (org.talvero.Talvero, started when it\n"
    "is not running). Password fields are never read.\n"
    "\n"
    "Only the configured combinations are grabbed; the agent sees no other key\n"
    "or click. It reads its settings from\n"
    "$XDG_CONFIG_HOME/talvero/org.talvero.Talvero.plist (key \"Activations\"; the\n"
    "defaults above when the file is missing) and reads them again when Talvero\n"
    "announces a change. It runs until it is ended (SIGTERM or SIGINT).\n"
    "\n"
    "Options:\n"
    "  -install  turn the desktop's accessibility on (org.a11y.Status.IsEnabled)\n"
    "            so that applications export their text, then exit: 0 when it\n"
    "            is on, 255 when it could not be turned on\n"
    "  --help    show this text and exit\n"
    "\n"
    "Messages go to the standard error; they never hold text that was read.\n";

// The delay between the matching event and the reading, which lets the
// application under the pointer settle.
constexpr uint64_t kLookupDelayNs = 10'000'000;
// How long one call to another application may take.
constexpr int kAccessibilityTimeoutMs = 1500;

void Log(const std::string& line) {
  std::fprintf(stderr, "talvero-tap: %s\n", line.c_str());
}

// Everything here runs on the thread of the GLib main loop, so the members need no lock. A match
// is queued with a due time, the timer brings it back through RunDue, and ClickedAt reads the text
// and hands it to Send.
class CTap {
public:
  CTap() = default;
  ~CTap() {
    if (m_timer >= 0) {
      close(m_timer);
    }
  }
  // The callbacks given to the tap, the front end and the main loop hold this object's address, so
  // it must neither be copied nor moved.
  CTap(const CTap&) = delete;
  CTap& operator=(const CTap&) = delete;

  // The order matters: the settings are read before Arm needs them. A failed bus connection or
  // accessibility start is logged and the start goes on. Without a display m_tap stays null, which
  // is why its other users test it first.
  void Start() {
    m_settings = DefaultActivationSettings();
    ReadPreferences();
    std::string error;
    m_frontEnd = CFrontEndClient::Connect(error);
    if (!m_frontEnd) {
      Log(error + ": lookups cannot be sent");
    } else {
      m_frontEnd->WatchPreferences([this] { PreferencesChanged(); }, Log);
    }
    if (!StartAccessibility(kAccessibilityTimeoutMs, error)) {
      Log(error);
    }
    m_tap = CXTap::Open(Log, error);
    if (!m_tap) {
      Log(std::string(kTapFailedMessage) + ": " + error);
      return;
    }
    m_tap->Arm(m_settings);
    m_tap->Attach([this](uint64_t arrived, int x, int y, unsigned long window, int pid) {
      Matched(arrived, x, y, window, pid);
    });
    Log("ready");
  }

private:
  void ReadPreferences() {
    ReadActivationsFile(platform::DefaultsFilePath(), m_settings, Log);
  }

  void PreferencesChanged() {
    // The copy only decides the wording of the log line; the tap is armed again whether or not the
    // settings differ.
    const SActivationSettings before = m_settings;
    ReadPreferences();
    if (m_tap) {
      m_tap->Arm(m_settings);
    }
    Log(before == m_settings ? "preferences read: unchanged" : "preferences read: re-armed");
  }

  struct SPending {
    int x;
    int y;
    STopWindow top;
    uint64_t due;  // CLOCK_MONOTONIC, ns
  };

  // The same clock as the timer's, so that due times can be compared with it and passed to the
  // timer unchanged. The arrival time given to Matched has to come from this clock too.
  static uint64_t NowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
  }

  // The lookups wait on a timer of their own: the main loop's timeouts
  // count whole milliseconds and come up to one late.
  void Matched(uint64_t arrived, int x, int y, unsigned long window, int pid) {
    // Made at the first match and then kept. If that fails, the match is dropped and m_timer stays
    // -1, so the next match tries again.
    if (m_timer < 0) {
      m_timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
      if (m_timer < 0) {
        Log(std::string("no timer for the lookups: ") + std::strerror(errno));
        return;
      }
      // One source serves all lookups, so it must stay installed after each run. It holds a bare
      // pointer to this object, which therefore has to outlive the running of the loop.
      g_unix_fd_add(
          m_timer, G_IO_IN,
          [](gint, GIOCondition, gpointer self) -> gboolean {
            static_cast<CTap*>(self)->RunDue();
            return G_SOURCE_CONTINUE;
          },
          this);
    }
    // The delay counts from the event's arrival, not from now: a match that arrived at
    // 5,000,000,000 ns is due at 5,010,000,000 ns, however late this call comes.
    m_pending.push_back(SPending{x, y, STopWindow{window, pid}, arrived + kLookupDelayNs});
    // With older entries waiting, the timer is already set for the front one, and RunDue sets it
    // again for those behind.
    if (m_pending.size() == 1) {
      ArmTimer();
    }
  }

  // The queue must not be empty. The time is absolute, so one already past fires at once; a due
  // time of 12,010,000,000 ns becomes 12 s and 10,000,000 ns. The interval stays zero, which makes
  // the timer fire once per arming.
  void ArmTimer() {
    itimerspec when{};
    const uint64_t due = m_pending.front().due;
    when.it_value.tv_sec = static_cast<time_t>(due / 1000000000u);
    when.it_value.tv_nsec = static_cast<long>(due % 1000000000u);
    timerfd_settime(m_timer, TFD_TIMER_ABSTIME, &when, nullptr);
  }

  void RunDue() {
    uint64_t expirations = 0;
    // Reading takes the expiration off the descriptor; left unread, it would stay readable and the
    // loop would call again without pause. EAGAIN means that the timer has not expired.
    if (read(m_timer, &expirations, sizeof expirations) < 0 && errno == EAGAIN) {
      return;
    }
    // The clock is read anew for each entry, because reading another application's text takes time
    // and further entries may fall due meanwhile.
    while (!m_pending.empty() && m_pending.front().due <= NowNs()) {
      const SPending p = m_pending.front();
      m_pending.pop_front();
      ClickedAt(p.x, p.y, p.top);
    }
    if (!m_pending.empty()) {
      ArmTimer();
    }
  }

  void ClickedAt(int x, int y, const STopWindow& top) {
    const SAccessInfo info = m_reader.Read(x, y, top, Log);
    const SLookupPlan plan = PlanLookup(info);
    switch (plan.outcome) {
      case ELookupOutcome::send: Send(plan.lookup); break;
      case ELookupOutcome::nothing:
        // Only the role is logged, never the element's name, which is text from the user's screen.
        Log(info.element ? "no text and no name under the pointer (" + info.role + ")" : "no element under the pointer");
        Beep();
        break;
      case ELookupOutcome::password:
        Log("a password field is under the pointer: nothing read, nothing sent");
        Beep();
        break;
      case ELookupOutcome::tooLong:
        Log("the name under the pointer is longer than the front end takes: nothing sent");
        Beep();
        break;
    }
    if (m_tap) {
      m_tap->Drain();
    }
  }

  void Send(const SLookup& lookup) {
    // The missing connection was logged at the start, so here the user only hears that the lookup
    // went nowhere.
    if (!m_frontEnd) {
      Beep();
      return;
    }
    // The size counts UTF-8 bytes but the index counts code points, so the two cannot be compared
    // directly for text beyond ASCII.
    Log("sending " + std::to_string(lookup.text.size()) + " bytes, index " + std::to_string(lookup.index));
    m_frontEnd->OpenAsync(lookup, [this](const std::string& error) {
      if (error.empty()) {
        m_outage = false;
        return;
      }
      // Only the first failure in a row is logged, while each one beeps. A success clears the
      // flag, so the next outage is logged again.
      if (!m_outage) {
        Log("Talvero did not answer: " + error);
        m_outage = true;
      }
      Beep();
    });
  }

  void Beep() {
    if (m_tap) {
      m_tap->Beep();
    }
  }

  SActivationSettings m_settings;
  std::unique_ptr<CFrontEndClient> m_frontEnd;
  std::unique_ptr<CXTap> m_tap;
  CTextReader m_reader;
  std::deque<SPending> m_pending;
  int m_timer = -1;
  bool m_outage = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
      std::fputs(kHelp, stdout);
      return 0;
    }
    // Taken only as the sole argument, whereas the help option is honoured whatever follows it.
    if (std::strcmp(argv[1], "-install") == 0 && argc == 2) {
      return InstallAccessibility(Log) == 0 ? 0 : 255;
    }
    std::fprintf(stderr, "talvero-tap: unknown argument \"%s\" (see --help)\n", argv[1]);
    return 2;
  }
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // GLib calls this from the main loop and not inside the signal handler, so it may use the loop
  // freely. It captures nothing, as a plain function pointer is needed; the loop comes in as the
  // argument.
  auto quit = [](gpointer l) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(l));
    return G_SOURCE_REMOVE;
  };
  g_unix_signal_add(SIGTERM, quit, loop);
  g_unix_signal_add(SIGINT, quit, loop);
  {
    // The inner block ends the agent's life after the loop has stopped and before the loop is
    // released.
    CTap tap;
    tap.Start();
    g_main_loop_run(loop);
  }
  g_main_loop_unref(loop);
  return 0;
}

#include "agents/tap/atspi_reader.h"

#include "agents/tap/utf8_text.h"

#include <atspi/atspi.h>

#include <memory>
#include <vector>

namespace talvero::agents {
namespace {

// The paragraph is read from at most this many characters around the
// character under the point.
constexpr int kReadAround = 32 * 1024;
constexpr int kMaxDepth = 64;

// Owns one GObject reference.
template <typename T>
struct SRef {
  T* p = nullptr;
  SRef() = default;
  explicit SRef(T* object) : p(object) {}
  SRef(const SRef&) = delete;
  SRef& operator=(const SRef&) = delete;
  SRef(SRef&& other) noexcept : p(other.p) { other.p = nullptr; }
  SRef& operator=(SRef&& other) noexcept {
    std::swap(p, other.p);
    return *this;
  }
  ~SRef() {
    if (p) {
      g_object_unref(p);
    }
  }
  explicit operator bool() const { return p != nullptr; }
};

struct SCallError {
  GError* error = nullptr;
  ~SCallError() {
    if (error) {
      g_error_free(error);
    }
  }
  // True (and logged) when the last call failed; the error is then cleared.
  bool Failed(const char* what, const FLog& log) {
    if (!error) {
      return false;
    }
    log(std::string(what) + " failed: " + error->message);
    g_clear_error(&error);
    return true;
  }
};

bool HasState(AtspiAccessible* object, AtspiStateType state) {
  AtspiStateSet* set = atspi_accessible_get_state_set(object);
  if (!set) {
    return false;
  }
  const bool has = atspi_state_set_contains(set, state);
  g_object_unref(set);
  return has;
}

// How long a call may wait for an application (StartAccessibility).
int g_callTimeoutMs = 0;

// Whether the element holds the point; hung is set when it failed by
// waiting out the call's timeout (an application that does not answer, as
// opposed to one that has gone).
bool Contains(AtspiAccessible* object, int x, int y, bool* hung = nullptr) {
  SRef<AtspiComponent> component(atspi_accessible_get_component_iface(object));
  if (!component) {
    return false;
  }
  GError* error = nullptr;
  const gint64 start = g_get_monotonic_time();
  const bool inside = atspi_component_contains(component.p, x, y, ATSPI_COORD_TYPE_SCREEN, &error);
  if (error) {
    g_error_free(error);
    if (hung) {
      *hung = g_callTimeoutMs > 0 && (g_get_monotonic_time() - start) / 1000 >= g_callTimeoutMs * 4 / 5;
    }
    return false;
  }
  return inside;
}

// The showing frame that holds the point. Where frames of several
// applications hold it, that of process preferredPid (the owner of the
// top window there) wins, else the first.
SRef<AtspiAccessible> FrameAt(int x, int y, int preferredPid, const FLog& log) {
  SRef<AtspiAccessible> desktop(atspi_get_desktop(0));
  if (!desktop) {
    log("no accessibility desktop");
    return {};
  }
  SCallError err;
  const int apps = atspi_accessible_get_child_count(desktop.p, &err.error);
  if (err.Failed("listing the applications", log)) {
    return {};
  }
  struct SCandidate {
    SRef<AtspiAccessible> app;
    SRef<AtspiAccessible> frame;
  };
  std::vector<SCandidate> candidates;
  for (int a = 0; a < apps; ++a) {
    SRef<AtspiAccessible> app(atspi_accessible_get_child_at_index(desktop.p, a, &err.error));
    if (err.error) {
      g_clear_error(&err.error);  // an application that went away
      continue;
    }
    if (!app) {
      continue;
    }
    const int frames = atspi_accessible_get_child_count(app.p, &err.error);
    if (err.error) {
      g_clear_error(&err.error);  // a hung application: skipped
      continue;
    }
    for (int f = 0; f < frames; ++f) {
      SRef<AtspiAccessible> frame(atspi_accessible_get_child_at_index(app.p, f, &err.error));
      if (err.error) {
        g_clear_error(&err.error);
        break;
      }
      if (frame && Contains(frame.p, x, y) && HasState(frame.p, ATSPI_STATE_SHOWING)) {
        SRef<AtspiAccessible> owner(static_cast<AtspiAccessible*>(g_object_ref(app.p)));
        candidates.push_back({std::move(owner), std::move(frame)});
      }
    }
  }
  if (candidates.empty()) {
    return {};
  }
  if (candidates.size() > 1 && preferredPid > 0) {
    for (SCandidate& c : candidates) {
      if (static_cast<int>(atspi_accessible_get_process_id(c.app.p, nullptr)) == preferredPid) {
        return std::move(c.frame);
      }
    }
  }
  return std::move(candidates.front().frame);
}

class CAtspiBounds final : public ITextBounds {
public:
  explicit CAtspiBounds(AtspiText* text) : m_text(text) {}
  bool RangeBounds(size_t start, size_t end, SScreenRect& bounds) override {
    GError* error = nullptr;
    AtspiRect* rect = atspi_text_get_range_extents(m_text, static_cast<gint>(start), static_cast<gint>(end),
                                                   ATSPI_COORD_TYPE_SCREEN, &error);
    if (error) {
      g_error_free(error);
      return false;
    }
    if (!rect) {
      return false;
    }
    bounds = {rect->x, rect->y, rect->width, rect->height};
    g_free(rect);
    return true;
  }

private:
  AtspiText* m_text;
};

// The character under the point by bounds, over the range the element
// shows (the offsets at its corners).
int OffsetByBounds(AtspiAccessible* object, AtspiText* text, int count, int x, int y, const FLog& log) {
  int first = 0;
  int last = count;
  SRef<AtspiComponent> component(atspi_accessible_get_component_iface(object));
  if (component) {
    AtspiRect* ext = atspi_component_get_extents(component.p, ATSPI_COORD_TYPE_SCREEN, nullptr);
    if (ext) {
      const int a = atspi_text_get_offset_at_point(text, ext->x, ext->y, ATSPI_COORD_TYPE_SCREEN, nullptr);
      const int b = atspi_text_get_offset_at_point(text, ext->x + ext->width - 1, ext->y + ext->height - 1,
                                                   ATSPI_COORD_TYPE_SCREEN, nullptr);
      g_free(ext);
      if (a >= 0 && a < count) {
        first = a;
      }
      if (b >= first && b < count) {
        last = b + 1;
      }
    }
  }
  CAtspiBounds bounds(text);
  const SBoundsSearch found = FindCharacterByBounds(bounds, static_cast<size_t>(first), static_cast<size_t>(last), x, y);
  if (found.failed) {
    log("the bounds of the text could not be read");
  }
  return found.found ? static_cast<int>(found.offset) : -1;
}

bool IsTitleRole(AtspiRole role) {
  switch (role) {
    case ATSPI_ROLE_PUSH_BUTTON:
    case ATSPI_ROLE_TOGGLE_BUTTON:
    case ATSPI_ROLE_CHECK_BOX:
    case ATSPI_ROLE_RADIO_BUTTON:
    case ATSPI_ROLE_MENU_ITEM:
    case ATSPI_ROLE_CHECK_MENU_ITEM:
    case ATSPI_ROLE_RADIO_MENU_ITEM:
    case ATSPI_ROLE_PAGE_TAB:
    case ATSPI_ROLE_PUSH_BUTTON_MENU:
      return true;
    default:
      return false;
  }
}

// The paragraph around index at of text read from the element; false
// when at lies past the text or the text is no UTF-8.
bool TakeParagraph(const gchar* bytes, size_t at, SAccessInfo& info, std::string& why) {
  std::u32string chunk;
  if (!DecodeUtf8(bytes, chunk)) {
    why = "the element's text is not UTF-8";
    return false;
  }
  if (at >= chunk.size()) {
    why = "the offset under the point lies past the text read";
    return false;
  }
  const SParagraph paragraph = CutParagraph(chunk, at);
  info.hasText = true;
  info.paragraph = chunk.substr(paragraph.start, paragraph.end - paragraph.start);
  info.hasPosition = true;
  info.position = at - paragraph.start;
  return true;
}

void ReadParagraph(AtspiAccessible* object, int x, int y, SAccessInfo& info, const FLog& log) {
  SRef<AtspiText> text(atspi_accessible_get_text_iface(object));
  if (!text) {
    return;
  }
  SCallError err;
  int offset = atspi_text_get_offset_at_point(text.p, x, y, ATSPI_COORD_TYPE_SCREEN, &err.error);
  if (err.Failed("reading the offset under the point", log)) {
    return;
  }
  std::string why;
  if (offset >= 0) {
    // Toolkits end a range that runs past the text at its end, which saves
    // asking for the length first; one that refuses it is asked the long way.
    const int from = offset > kReadAround ? offset - kReadAround : 0;
    GError* error = nullptr;
    gchar* bytes = atspi_text_get_text(text.p, from, offset + kReadAround, &error);
    const bool taken = !error && bytes && TakeParagraph(bytes, static_cast<size_t>(offset - from), info, why);
    g_free(bytes);
    if (error) {
      g_error_free(error);
    }
    if (taken) {
      return;
    }
  }
  const int count = atspi_text_get_character_count(text.p, &err.error);
  if (err.Failed("reading the length of the text", log) || count <= 0) {
    return;
  }
  if (offset < 0 || offset >= count) {
    offset = OffsetByBounds(object, text.p, count, x, y, log);
    if (offset < 0) {
      log("no character under the point");
      return;
    }
  }
  const int from = offset > kReadAround ? offset - kReadAround : 0;
  const int to = count - offset > kReadAround ? offset + kReadAround : count;
  gchar* bytes = atspi_text_get_text(text.p, from, to, &err.error);
  if (err.Failed("reading the text", log) || !bytes) {
    g_free(bytes);
    return;
  }
  if (!TakeParagraph(bytes, static_cast<size_t>(offset - from), info, why)) {
    log(why);
  }
  g_free(bytes);
}

}  // namespace

bool StartAccessibility(int timeoutMs, std::string& error) {
  if (atspi_init() < 0) {
    error = "the accessibility interface could not be started";
    return false;
  }
  atspi_set_timeout(timeoutMs, timeoutMs * 4);
  g_callTimeoutMs = timeoutMs;
  return true;
}

CTextReader::~CTextReader() {
  Forget(true);
}

void CTextReader::Forget(bool frame) {
  if (m_leaf) {
    g_object_unref(m_leaf);
    m_leaf = nullptr;
  }
  if (frame && m_frame) {
    g_object_unref(m_frame);
    m_frame = nullptr;
  }
}

SAccessInfo CTextReader::Read(int x, int y, const STopWindow& top, const FLog& log) {
  SAccessInfo info;
  SRef<AtspiAccessible> current;
  AtspiRole role = ATSPI_ROLE_INVALID;
  const bool sameWindow = top.window != 0 && top.window == m_window;
  SCallError err;
  // An application that did not answer about the element kept from the
  // last time is not asked again about everything else.
  bool hung = false;
  const auto notAnswering = [&] {
    log("the application under the pointer does not answer");
    Forget(true);
    m_window = 0;
    return info;
  };
  if (sameWindow && m_leaf && Contains(m_leaf, x, y, &hung)) {
    // Under the same top-level window, in the text element read last time,
    // which has no children: nothing else needs asking.
    current = SRef<AtspiAccessible>(static_cast<AtspiAccessible*>(g_object_ref(m_leaf)));
    role = static_cast<AtspiRole>(m_leafRole);
  } else {
    if (hung) {
      return notAnswering();
    }
    Forget(false);
    // The same top-level X window as the last time is mapped and the same
    // frame: whether it holds the point is all there is to ask of it.
    if (m_frame && sameWindow && Contains(m_frame, x, y, &hung)) {
      current = SRef<AtspiAccessible>(static_cast<AtspiAccessible*>(g_object_ref(m_frame)));
    } else {
      if (hung) {
        return notAnswering();
      }
      Forget(true);
      current = FrameAt(x, y, top.pid, log);
      if (!current) {
        return info;
      }
      m_window = top.window;
      m_frame = static_cast<AtspiAccessible*>(g_object_ref(current.p));
    }
    for (int depth = 0; depth < kMaxDepth; ++depth) {
      SRef<AtspiComponent> component(atspi_accessible_get_component_iface(current.p));
      if (!component) {
        break;
      }
      GError* error = nullptr;
      SRef<AtspiAccessible> child(
          atspi_component_get_accessible_at_point(component.p, x, y, ATSPI_COORD_TYPE_SCREEN, &error));
      if (error) {
        g_error_free(error);
        break;
      }
      if (!child || child.p == current.p) {
        break;
      }
      current = std::move(child);
    }
    role = atspi_accessible_get_role(current.p, &err.error);
    if (err.Failed("reading the element's role", log)) {
      info.element = true;
      return info;
    }
    if (!IsTitleRole(role) && role != ATSPI_ROLE_PASSWORD_TEXT &&
        atspi_accessible_get_child_count(current.p, nullptr) == 0) {
      m_leaf = static_cast<AtspiAccessible*>(g_object_ref(current.p));
      m_leafRole = static_cast<int>(role);
    }
  }
  info.element = true;
  gchar* roleName = atspi_role_get_name(role);
  info.role = roleName ? roleName : "";
  g_free(roleName);
  if (role == ATSPI_ROLE_PASSWORD_TEXT) {
    info.password = true;
    return info;
  }
  if (!IsTitleRole(role)) {
    ReadParagraph(current.p, x, y, info, log);
  }
  if (!info.hasText || info.paragraph.empty()) {
    gchar* name = atspi_accessible_get_name(current.p, nullptr);
    info.title = name ? name : "";
    g_free(name);
  }
  return info;
}

}  // namespace talvero::agents

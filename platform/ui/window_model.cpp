/*
 * Keeps a window's controls in a vector in layout order, with a map from identifier to position.
 * CheckLayout has to pass a table before the constructor gets it, since the constructor does no
 * checking of its own. Setters store the new state and then call Changed, with the control's
 * identifier or 0 for the window, so an override sees the state already updated. An unknown
 * identifier makes a control's setter do nothing and its getter return a default. Bounds and
 * IsShown climb from a control through its panes, and ControlAt builds on both.
 */
#include "platform/ui/window_model.h"

#include <algorithm>

namespace platform::ui {

// There is no default case, so a compiler can warn when a new kind is left out; the last return
// covers values outside the enumeration.
const char* KindName(EKind kind) {
  switch (kind) {
    case EKind::Pane: return "pane";
    case EKind::Picture: return "picture";
    case EKind::ImageView: return "image view";
    case EKind::IconButton: return "icon button";
    case EKind::PopUpButton: return "pop-up button";
    case EKind::CheckBox: return "check box";
    case EKind::StaticText: return "static text";
    case EKind::Tabs: return "tabs";
    case EKind::List: return "list";
    case EKind::EditField: return "edit field";
    case EKind::ScrollBar: return "scroll bar";
    case EKind::Button: return "button";
  }
  return "control";
}

bool CWindowModel::CheckLayout(const SWindowLayout& layout, std::string& error) {
  std::map<int32_t, EKind> seen;
  for (const SControlLayout& control : layout.controls) {
    const std::string where = std::string("window \"") + layout.name + "\": control " + std::to_string(control.id);
    // 0 is refused because it already means the content as a pane and the window itself in
    // Changed.
    if (control.id == 0 || seen.count(control.id) != 0) {
      error = where + " is not a new identifier";
      return false;
    }
    // A pane comes before what it holds, so panes never hold each other
    // round.
    if (control.pane != 0) {
      auto pane = seen.find(control.pane);
      if (pane == seen.end() || pane->second != EKind::Pane) {
        error = where + " lies in pane " + std::to_string(control.pane) + ", which is not a pane listed before it";
        return false;
      }
    }
    // Recorded only after the pane check, so a control cannot name itself as its pane.
    seen[control.id] = control.kind;
  }
  return true;
}

// Expects a table that CheckLayout accepted: with a repeated identifier the index would reach only
// the last of the two. The vector does not grow after this, so pointers from Find and ControlAt
// last as long as the model.
CWindowModel::CWindowModel(const SWindowLayout& layout, SWindowOptions options)
    : m_name(layout.name), m_options(std::move(options)), m_width(layout.width), m_height(layout.height) {
  for (const SControlLayout& control : layout.controls) {
    m_index[control.id] = m_controls.size();
    SControlState state;
    // Copies the title as a bare pointer, so the string it points to stays the caller's;
    // state.text is the model's own copy.
    state.layout = control;
    state.text = control.title;
    // Tabs count from 1, so the first one is shown at the start.
    if (control.kind == EKind::Tabs) state.value = 1;
    m_controls.push_back(std::move(state));
  }
}

SControlState* CWindowModel::Find(int32_t id) {
  auto it = m_index.find(id);
  return it == m_index.end() ? nullptr : &m_controls[it->second];
}

const SControlState* CWindowModel::Find(int32_t id) const {
  auto it = m_index.find(id);
  return it == m_index.end() ? nullptr : &m_controls[it->second];
}

bool CWindowModel::HasControl(int32_t id) const { return Find(id) != nullptr; }

// An unknown identifier also gives Pane; HasControl tells the two apart.
EKind CWindowModel::KindOf(int32_t id) const {
  const SControlState* c = Find(id);
  return c ? c->layout.kind : EKind::Pane;
}

// Pane 0 gives the controls that lie on the content itself. Controls inside nested panes are not
// included.
std::vector<int32_t> CWindowModel::ControlsIn(int32_t pane) const {
  std::vector<int32_t> ids;
  for (const SControlState& c : m_controls) {
    if (c.layout.pane == pane) ids.push_back(c.layout.id);
  }
  return ids;
}

SRect CWindowModel::Bounds(int32_t id) const {
  const SControlState* c = Find(id);
  if (!c) return {};
  SRect bounds = c->layout.bounds;
  // Layout bounds are content coordinates even inside a pane, so only the shifts are added up,
  // never a pane's own position. The climb ends because each pane is listed before what it holds.
  for (const SControlState* at = c; at; at = at->layout.pane ? Find(at->layout.pane) : nullptr) {
    bounds.left += at->dx;
    bounds.top += at->dy;
  }
  return bounds;
}

// The target is in content coordinates, and Bounds already includes the shifts of the panes, so
// only the difference is added. A control now at (10, 10) and sent to (12, 10) gains dx 2,
// whatever its pane has moved. Changed names the moved control alone, not those a pane carries
// along.
void CWindowModel::MoveControl(int32_t id, int32_t left, int32_t top) {
  SControlState* c = Find(id);
  if (!c) return;
  const SRect now = Bounds(id);
  c->dx += left - now.left;
  c->dy += top - now.top;
  Changed(id);
}

void CWindowModel::SetVisible(int32_t id, bool visible) {
  // Setting the same state again does not call Changed, unlike SetText or SetValue, which report
  // every call.
  if (SControlState* c = Find(id); c && c->visible != visible) {
    c->visible = visible;
    Changed(id);
  }
}

bool CWindowModel::IsVisible(int32_t id) const {
  const SControlState* c = Find(id);
  return c && c->visible;
}

// True only when the climb reaches the content with every step visible. The window's own
// visibility is not considered.
bool CWindowModel::IsShown(int32_t id) const {
  for (const SControlState* c = Find(id); c; c = c->layout.pane ? Find(c->layout.pane) : nullptr) {
    if (!c->visible) return false;
    if (c->layout.pane == 0) return true;
  }
  return false;
}

void CWindowModel::SetEnabled(int32_t id, bool enabled) {
  if (SControlState* c = Find(id); c && c->enabled != enabled) {
    c->enabled = enabled;
    Changed(id);
  }
}

bool CWindowModel::IsEnabled(int32_t id) const {
  const SControlState* c = Find(id);
  return c && c->enabled;
}

void CWindowModel::SetText(int32_t id, const std::string& text) {
  if (SControlState* c = Find(id)) {
    c->text = text;
    Changed(id);
  }
}

std::string CWindowModel::Text(int32_t id) const {
  const SControlState* c = Find(id);
  return c ? c->text : std::string();
}

// Stores the value as given, without holding it to the maximum.
void CWindowModel::SetValue(int32_t id, int32_t value) {
  if (SControlState* c = Find(id)) {
    c->value = value;
    Changed(id);
  }
}

int32_t CWindowModel::Value(int32_t id) const {
  const SControlState* c = Find(id);
  return c ? c->value : 0;
}

void CWindowModel::SetMaximum(int32_t id, int32_t maximum) {
  if (SControlState* c = Find(id)) {
    c->maximum = maximum;
    Changed(id);
  }
}

int32_t CWindowModel::Maximum(int32_t id) const {
  const SControlState* c = Find(id);
  return c ? c->maximum : 0;
}

void CWindowModel::SetViewSize(int32_t id, int32_t size) {
  if (SControlState* c = Find(id)) {
    c->viewSize = size;
    Changed(id);
  }
}

int32_t CWindowModel::ViewSize(int32_t id) const {
  const SControlState* c = Find(id);
  return c ? c->viewSize : 0;
}

void CWindowModel::SetImage(int32_t id, std::shared_ptr<const SImage> image) {
  if (SControlState* c = Find(id)) {
    c->image = std::move(image);
    Changed(id);
  }
}

std::shared_ptr<const SImage> CWindowModel::Image(int32_t id) const {
  const SControlState* c = Find(id);
  return c ? c->image : nullptr;
}

void CWindowModel::SetTooltip(int32_t id, const std::string& text) {
  if (SControlState* c = Find(id)) {
    c->tooltip = text;
    Changed(id);
  }
}

std::string CWindowModel::Tooltip(int32_t id) const {
  const SControlState* c = Find(id);
  return c ? c->tooltip : std::string();
}

void CWindowModel::SetDraw(int32_t id, DrawFunction draw) {
  if (SControlState* c = Find(id)) {
    c->draw = std::move(draw);
    Changed(id);
  }
}

// Passes the identifier on without looking it up, so an override of Changed may get one that no
// control has.
void CWindowModel::Invalidate(int32_t id) { Changed(id); }

void CWindowModel::SetMenu(int32_t id, std::vector<SMenuItem> items) {
  if (SControlState* c = Find(id)) {
    c->menu = std::move(items);
    Changed(id);
  }
}

std::vector<SMenuItem> CWindowModel::Menu(int32_t id) const {
  const SControlState* c = Find(id);
  return c ? c->menu : std::vector<SMenuItem>();
}

void CWindowModel::SetRows(int32_t id, std::vector<std::vector<std::string>> rows) {
  if (SControlState* c = Find(id)) {
    c->rows = std::move(rows);
    Changed(id);
  }
}

std::vector<std::vector<std::string>> CWindowModel::Rows(int32_t id) const {
  const SControlState* c = Find(id);
  return c ? c->rows : std::vector<std::vector<std::string>>();
}

void CWindowModel::SetTitle(const std::string& title) {
  m_options.title = title;
  Changed(0);
}

void CWindowModel::SetIcon(std::shared_ptr<const SImage> icon) {
  m_icon = std::move(icon);
  Changed(0);
}

void CWindowModel::SetContentSize(int32_t width, int32_t height) {
  // A width or height of zero or less becomes 1.
  m_width = std::max(width, 1);
  m_height = std::max(height, 1);
  Changed(0);
}

// Affects later calls of MoveTo only; the window stays where it is.
void CWindowModel::SetScreenSize(int32_t width, int32_t height) {
  m_screenWidth = width;
  m_screenHeight = height;
}

void CWindowModel::MoveTo(int32_t left, int32_t top) {
  // A place stored on a larger screen, or another screen, comes back
  // inside this one.
  m_left = std::clamp(left, 0, std::max(0, m_screenWidth - m_width));
  // std::clamp needs its low bound not above its high one, so a window larger than the screen gets
  // the range 0 to 0. On a screen 1080 high, a window of 120 asked to top 1000 ends at 960.
  m_top = std::clamp(top, 0, std::max(0, m_screenHeight - m_height));
  Changed(0);
}

void CWindowModel::Show() {
  m_visible = true;
  Changed(0);
}

void CWindowModel::Hide() {
  m_visible = false;
  Changed(0);
}

// Goes from the last control to the first, so the one listed later wins where two overlap.
// Disabled controls are found as well, and it is for the caller to check enabled.
const SControlState* CWindowModel::ControlAt(int32_t x, int32_t y) const {
  for (auto it = m_controls.rbegin(); it != m_controls.rend(); ++it) {
    // Panes are passed over, so a point on a pane's bare area gives null or a control listed
    // before the pane.
    if (it->layout.kind == EKind::Pane) continue;
    if (IsShown(it->layout.id) && Bounds(it->layout.id).ContainsStrictly(x, y)) return &*it;
  }
  return nullptr;
}

}  // namespace platform::ui

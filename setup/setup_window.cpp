/*
 * Loads the menu window's description from the ini file, paints it with cairo and Pango, and turns
 * pointer events into hover, press and click of its controls. ReadDataFromIni must run before
 * HandleNew, because the window's size and title come from the m_info it fills. From then on
 * HandleEvent passes events to the three pointer handlers. These share the control states and two
 * indices, m_lastPSControl for the control under the pointer and m_lastCPControl for the one held
 * down, and ask for a repaint in which Draw picks colours by state. Start runs this sequence for
 * the user, RenderSetupWindow headless for a snapshot.
 */
#include "setup/setup_window.h"

#include "platform/ui/headless_ui.h"
#include "platform/ui/window_render.h"
#include "scanner/lmwstring/lm_wstring.h"
#include "setup/setup_misc.h"
#include "setup/setup_picture.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace LumentaSetup {
namespace {

using platform::ui::EEvent;
using platform::ui::SEvent;

// Also the family Draw uses when ReadDataFromIni has not set one.
constexpr const char* kFallbackFamily = "DejaVu Sans";
// The window's plain colour, under captions that have no picture.
constexpr double kPlainGrey = 0.93;

// The family of the font whose PostScript name is name, or empty.
std::string FamilyOfPostScriptName(const std::string& name) {
  std::string family;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  if (FcFontSet* fonts = FcFontList(nullptr, pattern, objects)) {
    FcChar8* found = nullptr;
    if (fonts->nfont > 0 && FcPatternGetString(fonts->fonts[0], FC_FAMILY, 0, &found) == FcResultMatch) {
      // The string belongs to the font set, so it is copied before the set is destroyed.
      family = reinterpret_cast<const char*>(found);
    }
    FcFontSetDestroy(fonts);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return family;
}

std::string Utf8Of(const std::u16string& text) {
  // One UTF-16 unit needs at most 3 bytes in UTF-8, and a surrogate pair takes 4 for its two
  // units. A text of 7 units therefore gets 7 * 3 + 1 = 22 bytes, the last for the terminator. A
  // failed conversion gives an empty string.
  std::vector<char> buffer(text.size() * 3 + 1, '\0');
  if (!LMWString::ConvertLMWCHARBufferToUTF8Buffer(text.c_str(), buffer.data(), buffer.size())) return {};
  return buffer.data();
}

void SetColour(cairo_t* cr, uint32_t colour) {
  // 0x00BBGGRR: red in the low byte.
  cairo_set_source_rgb(cr, (colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, ((colour >> 16) & 0xFF) / 255.0);
}

}  // namespace

// The defaults are filled in first because the commands are built from the final data folder. The
// launcher is dereferenced here, so it must be set before construction.
CSetupWindow::CSetupWindow(platform::ui::IUi& ui, SSetupOptions options) : m_ui(ui), m_options(std::move(options)) {
  if (!m_options.getenv) m_options.getenv = [](const char* name) -> const char* { return std::getenv(name); };
  if (m_options.dataFolder.empty()) m_options.dataFolder = GetApDir("data");
  m_commands = std::make_unique<CSetupCommands>(m_ini, m_options.dataFolder + "/setup.ini", m_options.dataFolder,
                                                *m_options.launcher);
}

// The window's event handler and draw function both capture this, so the window must not outlive
// the object.
CSetupWindow::~CSetupWindow() {
  if (m_window) m_ui.DisposeWindow(m_window);
}

void CSetupWindow::Log(const std::string& line) const {
  if (m_options.log) {
    m_options.log(line);
  } else {
    std::fprintf(stderr, "lumenta-setup: %s\n", line.c_str());
  }
}

// Only the language section and its controls can fail the call. A missing picture or font is
// logged and replaced, by the plain colour or the fallback family, and the window still opens.
bool CSetupWindow::ReadDataFromIni(SSetupError& error) {
  const std::string path = m_options.dataFolder + "/setup.ini";
  std::string language;
  // No language named (C, POSIX): the default section.
  GetNowLangStr(m_options.getenv, language);
  std::string section;
  if (!GetLanguageSection(m_ini, path, language, section, error)) return false;
  if (!GetInfoAndCreateControls(m_ini, path, section, m_info, error)) return false;
  std::string why;
  m_picture = MyCreateBitmapImage(m_options.dataFolder + "/" + m_info.background, why);
  if (!m_picture) Log("no background picture: " + why);
  m_fontFamily = FamilyOfPostScriptName(m_info.fontName);
  if (m_fontFamily.empty()) {
    Log("no font is named \"" + m_info.fontName + "\": the captions are drawn in " + kFallbackFamily + " Bold");
    m_fontFamily = kFallbackFamily;
  }
  return true;
}

// A single image view covers the whole content; the controls are not widgets but rectangles in
// m_info that Draw paints and FindControlInPTXY searches.
bool CSetupWindow::HandleNew(std::string& error) {
  platform::ui::SWindowLayout layout;
  layout.name = kMainWindowName;
  layout.width = m_info.width;
  layout.height = m_info.height;
  layout.controls.push_back({kViewId, platform::ui::EKind::ImageView, {0, 0, m_info.width, m_info.height}, 0, ""});
  platform::ui::SWindowOptions options;
  options.title = Utf8Of(m_info.title);
  options.centred = true;
  options.events = {EEvent::MouseDown, EEvent::MouseUp, EEvent::MouseMoved, EEvent::MouseLeft, EEvent::Deactivate,
                    EEvent::Close};
  options.handler = [this](const SEvent& event) { return HandleEvent(event); };
  m_window = m_ui.CreateWindow(layout, std::move(options), error);
  if (!m_window) return false;
  m_window->SetDraw(kViewId, [this](cairo_t* cr, int32_t width, int32_t height) { Draw(cr, width, height); });
  return true;
}

// Logs at once, but runs then only when the alert is answered, whichever button was chosen. An
// empty then means nothing follows.
void CSetupWindow::Tell(const SSetupError& error, std::function<void()> then) {
  Log(error.message + ": " + error.explanation);
  platform::ui::SAlert alert;
  alert.message = error.message;
  alert.detail = error.explanation;
  alert.stop = true;
  m_ui.Alert(alert, [then = std::move(then)](int32_t) {
    if (then) then();
  });
}

bool CSetupWindow::Start() {
  SSetupError error;
  std::string failure;
  if (!ReadDataFromIni(error)) {
    m_waiting = true;
    // The second alert is raised from the answer to the first, and quitting from the answer to the
    // second, so the user sees them one after the other. m_waiting is set because a loop must run
    // to deliver those answers.
    Tell(error, [this] { Tell({kReadIniErrorMessage, kReadIniErrorMessage}, [this] { m_ui.Quit(); }); });
    return false;
  }
  // No alert is shown here and m_waiting stays false, so the caller learns that there is nothing
  // to run a loop for.
  if (!HandleNew(failure)) {
    Log(failure);
    return false;
  }
  m_window->Show();
  m_waiting = true;
  return true;
}

int32_t CSetupWindow::HandleEvent(const SEvent& event) {
  // Both far edges count as inside: in a content 320 wide, x = 320 is accepted and 321 is not.
  const auto inside = [this](int32_t x, int32_t y) { return x >= 0 && y >= 0 && x <= m_info.width && y <= m_info.height; };
  switch (event.kind) {
    case EEvent::MouseDown:
      if (event.button == 1 && inside(event.x, event.y)) on_mousedown_event(event.x, event.y);
      // Taken, so that the release comes back here wherever it happens.
      return platform::ui::kHandled;
    case EEvent::MouseUp:
      // Passed on without a bounds check. Otherwise a release outside the window would leave
      // m_lastCPControl set, and later moves would still be treated as a drag.
      if (event.button == 1) on_mouseup_event(event.x, event.y);
      return platform::ui::kHandled;
    case EEvent::MouseMoved:
      // While pressed the pointer is tracked anywhere; else over the content.
      if (event.button != 0 || inside(event.x, event.y)) on_mousemove_event(event.x, event.y);
      return platform::ui::kHandled;
    case EEvent::MouseLeft:
    case EEvent::Deactivate:
      // A point outside the content ends the mouse-over. If a control is held down it is only
      // redrawn as normal; the press itself is kept, so coming back and releasing over it still
      // clicks.
      on_mousemove_event(-100, -100);
      return platform::ui::kNotHandled;
    case EEvent::Close:
      m_ui.Quit();
      return platform::ui::kNotHandled;
    default:
      return platform::ui::kNotHandled;
  }
}

// Where controls overlap, the earlier one in the list wins. Hidden controls are passed over and so
// can be neither hovered nor clicked.
int32_t CSetupWindow::FindControlInPTXY(int32_t x, int32_t y) const {
  for (size_t i = 0; i < m_info.controls.size(); ++i) {
    const SetupControl& c = m_info.controls[i];
    if (c.hidden == 0 && c.Contains(x, y)) return static_cast<int32_t>(i);
  }
  return -1;
}

void CSetupWindow::RePaintScreen() {
  if (m_window) m_window->Invalidate(kViewId);
}

void CSetupWindow::on_mousedown_event(int32_t x, int32_t y) {
  const int32_t i = FindControlInPTXY(x, y);
  // A press on empty ground forgets any held control, so the release that follows cannot click.
  if (i < 0) {
    m_lastCPControl = -1;
  } else if (m_info.controls[i].pressed == kReleased) {
    m_info.controls[i].pressed = kPressedFlag;
    m_info.controls[i].state = kStatePressed;
    m_lastCPControl = i;
  }
  RePaintScreen();
}

// With nothing held, the mouse-over state follows the pointer from control to control. While a
// control is held, only that control changes: it looks pressed under the pointer and normal
// elsewhere, and other controls do not light up.
void CSetupWindow::on_mousemove_event(int32_t x, int32_t y) {
  const int32_t i = FindControlInPTXY(x, y);
  auto& controls = m_info.controls;
  if (i >= 0) {
    if (m_lastCPControl < 0) {
      // Moves within the same control change nothing, so its state is set only on entry.
      if (i != m_lastPSControl) {
        if (m_lastPSControl >= 0) controls[m_lastPSControl].state = kStateNormal;
        controls[i].pressed = kReleased;
        controls[i].state = kStateMouseOver;
        m_lastPSControl = i;
      }
    } else if (i == m_lastCPControl) {
      controls[i].pressed = kPressedBackOver;
      controls[i].state = kStatePressed;
    } else {
      // Only the look is reset. m_lastCPControl keeps the press, so dragging back shows the
      // control pressed again.
      controls[m_lastCPControl].state = kStateNormal;
    }
  } else if (m_lastCPControl >= 0) {
    controls[m_lastCPControl].state = kStateNormal;
  } else if (m_lastPSControl >= 0) {
    controls[m_lastPSControl].state = kStateNormal;
    m_lastPSControl = -1;
  }
  RePaintScreen();
}

// A click needs the release over the control that was pressed. Released over another one, the
// first returns to normal and the second becomes the mouse-over control without running its
// command.
void CSetupWindow::on_mouseup_event(int32_t x, int32_t y) {
  const int32_t i = FindControlInPTXY(x, y);
  auto& controls = m_info.controls;
  int32_t clicked = -1;
  if (i >= 0) {
    if (m_lastCPControl < 0) {
      if (m_lastPSControl >= 0) controls[m_lastPSControl].state = kStateNormal;
    } else {
      if (m_lastCPControl != i) {
        controls[m_lastCPControl].pressed = kReleased;
        controls[m_lastCPControl].state = kStateNormal;
      } else {
        clicked = i;
      }
      controls[i].pressed = kReleased;
      controls[i].state = kStateMouseOver;
      m_lastPSControl = i;
    }
  } else if (m_lastCPControl >= 0) {
    controls[m_lastCPControl].pressed = kReleased;
    controls[m_lastCPControl].state = kStateNormal;
  }
  // The press is cleared and the repaint asked for before the command runs, so a command that
  // raises an alert or quits finds no control still held.
  m_lastCPControl = -1;
  RePaintScreen();
  if (clicked >= 0) Click(clicked);
}

void CSetupWindow::Click(int32_t index) {
  const SCommandOutcome outcome = m_commands->MyLMCommand_CALLBACKPROC(m_info.controls[index].clickId);
  // The alert has no follow-up of its own; quitting depends only on the outcome's quit flag, which
  // is checked separately.
  if (outcome.alert) Tell(*outcome.alert, nullptr);
  if (outcome.quit) m_ui.Quit();
}

void CSetupWindow::Draw(cairo_t* cr, int32_t width, int32_t height) {
  cairo_save(cr);
  if (m_picture) {
    platform::ui::PaintImage(cr, *m_picture, {0, 0, width, height});
  } else {
    cairo_set_source_rgb(cr, kPlainGrey, kPlainGrey, kPlainGrey);
    cairo_paint(cr);
  }
  PangoLayout* layout = pango_cairo_create_layout(cr);
  // The same glyphs on every surface: a screen's own hinting and
  // subpixel settings would make the window differ from its snapshots.
  cairo_font_options_t* glyphs = cairo_font_options_create();
  cairo_font_options_set_antialias(glyphs, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(glyphs, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(glyphs, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(pango_layout_get_context(layout), glyphs);
  cairo_font_options_destroy(glyphs);
  // The layout already exists when its context's font options change, and Pango has to be told so
  // that it drops what it has cached.
  pango_layout_context_changed(layout);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, m_fontFamily.empty() ? kFallbackFamily : m_fontFamily.c_str());
  pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
  // A point is a pixel, as the captions were laid out at 72 dots an inch.
  pango_font_description_set_absolute_size(font, static_cast<double>(m_info.fontSize) * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  for (SetupControl& c : m_info.controls) {
    // The colours are stored in the order normal, mouse-over, pressed, which is not the order of
    // the state values.
    const uint32_t colour = c.state == kStateMouseOver ? c.colours[1] : c.state == kStatePressed ? c.colours[2] : c.colours[0];
    const std::string text = Utf8Of(c.caption);
    pango_layout_set_text(layout, text.c_str(), -1);
    PangoRectangle ink;
    pango_layout_get_pixel_extents(layout, &ink, nullptr);
    const int32_t baseline = pango_layout_get_baseline(layout) / PANGO_SCALE;
    // For a box from (40, 40) to (280, 80) and ink of 100 x 15, left is 40 + 140 / 2 = 110 and
    // base is 80 - 25 / 2 = 68. Ink wider than the box starts at its left edge, and ink taller
    // than it puts the baseline on the bottom edge.
    const int32_t boxWidth = c.right - c.left;
    const int32_t boxHeight = c.bottom - c.top;
    // The ink centred across; the baseline as far above the bottom edge
    // as the ink's height leaves, halves truncated.
    const int32_t left = c.left + (ink.width < boxWidth ? (boxWidth - ink.width) / 2 : 0);
    const int32_t base = c.bottom - (ink.height < boxHeight ? (boxHeight - ink.height) / 2 : 0);
    SetColour(cr, colour);
    // Pango draws from the layout's top left corner. Taking off ink.x and the baseline's depth
    // puts the ink's left edge at left and the baseline at base.
    cairo_move_to(cr, left - ink.x, base - baseline);
    pango_cairo_show_layout(cr, layout);
    c.lastDrawn = c.state;
  }
  pango_font_description_free(font);
  g_object_unref(layout);
  cairo_restore(cr);
}

bool RenderSetupWindow(const SSetupOptions& options, int32_t hover, int32_t press, const std::string& png,
                       std::string& error) {
  platform::ui::CHeadlessUi ui;
  // Declared after ui so that it is destroyed first: its destructor still calls ui to dispose of
  // the window.
  CSetupWindow setup(ui, options);
  SSetupError failure;
  if (!setup.ReadDataFromIni(failure)) {
    error = failure.message + ": " + failure.explanation;
    return false;
  }
  if (!setup.HandleNew(error)) return false;
  setup.Window()->Show();
  // Hover wins when both numbers are given. Numbers start at 1, so control 1 is controls[0].
  const int32_t number = hover > 0 ? hover : press;
  if (number > 0) {
    if (number > static_cast<int32_t>(setup.Info().controls.size())) {
      error = "there is no control " + std::to_string(number) + " (the window has " +
              std::to_string(setup.Info().controls.size()) + ")";
      return false;
    }
    const SetupControl& c = setup.Info().controls[number - 1];
    const int32_t x = (c.left + c.right) / 2;
    const int32_t y = (c.top + c.bottom) / 2;
    if (hover > 0) {
      ui.PointerMove(*setup.Window(), x, y);
    } else {
      // No release follows, so the snapshot shows the control held down and no command runs.
      ui.PointerDown(*setup.Window(), x, y);
    }
  }
  return ui.Snapshot(*setup.Window(), png, error);
}

}  // namespace LumentaSetup

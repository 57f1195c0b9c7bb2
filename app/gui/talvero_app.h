#pragma once
// The application inside the running instance: the engine, the lookup and
// its window, the background installation and the D-Bus service through
// which other programs (a second start of talvero, the click agent, the
// selection command) reach it.

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _GtkApplication GtkApplication;

namespace talvero {

class CTalveroApp;
struct SPendingWait;

struct STalveroOptions {
  // Serve the read-only test interface too.
  bool testHooks = false;
  std::string stampKey;
  // What this start was asked to do once the window is up (a lookup or
  // files, when no instance was running to forward them to).
  std::function<void(CTalveroApp&)> pending;
};

class CTalveroApp {
public:
  explicit CTalveroApp(STalveroOptions options);
  ~CTalveroApp();
  CTalveroApp(const CTalveroApp&) = delete;
  CTalveroApp& operator=(const CTalveroApp&) = delete;

  // Builds everything and shows the window (the application's startup).
  void Start(GtkApplication* application);
  // The bus's commands; nothing, or the error answered.
  std::optional<std::string> Open(const std::string& text, int32_t index);
  std::optional<std::string> OpenFiles(const std::vector<std::string>& paths);
  void TranslateSelection();

  struct SParts;

private:
  void StartScriptBridge();
  void Serve(GtkApplication* application);
  void ServeTestHooks(GDBusConnection* connection);
  void Painted();
  void AlertShown(const std::string& message);
  void AnswerWaits();
  // A test hook's wait for a count (its argument), answered when reached.
  void Wait(std::vector<SPendingWait>& waits, GVariant* arguments, GDBusMethodInvocation* invocation);
  void SelectionText(const std::string& text);
  void OpenHelp(const std::string& section);
  // The online full-text page in the results view.
  void ShowFullText();
  void Uninstall(GtkApplication* application);

  STalveroOptions m_options;
  std::unique_ptr<SParts> m_parts;
};

}  // namespace talvero

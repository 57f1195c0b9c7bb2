#pragma once
// The results view on WebKitGTK. Page scripts are called with their values
// as arguments of the call (never spliced into script text), and WebKit
// runs them in the order they were sent. Links the user follows and pages'
// requests for new windows never load here: they go to the link handler
// (the application opens them through the opener). Nothing can be dropped
// into the view; the text size is a zoom of the text alone; compositing is
// off, so that the view paints under an X server without a GPU.

#include "platform/webview/web_view.h"

#include <functional>
#include <memory>
#include <string>

typedef struct _GtkWidget GtkWidget;

namespace platform {

class CWebKitView final : public IWebView {
public:
  CWebKitView();
  ~CWebKitView() override;
  CWebKitView(const CWebKitView&) = delete;
  CWebKitView& operator=(const CWebKitView&) = delete;

  // The view's widget, owned by this object (a floating reference is
  // sunk), to be packed into a window.
  GtkWidget* Widget() const;

  void HasDocument(Answer answer) override;
  void SetInnerHtmlIfPresent(const std::string& id, const std::string& html, Answer answer) override;
  void SetTitle(const std::string& title) override;
  void CallFunction(const std::string& name, const std::vector<SArgument>& arguments) override;
  void LoadHtml(const std::string& html, const std::string& base) override;
  void StopLoading() override;
  bool IsHidden() const override;
  void SetHidden(bool hidden) override;
  void ReadPage(std::function<void(const SPageState&)> answer) override;
  void RestorePage(const std::string& body, int64_t scroll) override;
  void ReadInnerHtml(const std::string& id, std::function<void(const std::optional<std::string>&)> answer) override;
  double TextSize() const override;
  void SetTextSize(double multiplier) override;
  void LoadAddress(const std::string& address) override;

  // Calls done once the page has drawn two animation frames after every
  // script sent before (what was written is then on the screen).
  void WhenPainted(std::function<void()> done);
  // A followed link or a page's new-window request: its address.
  void SetLinkHandler(std::function<void(const std::string& address)> handler);
  // A page (or a frame) that failed to load: the error's description.
  void SetLoadFailedHandler(std::function<void(const std::string& description)> handler);
  void SetLoadFinishedHandler(std::function<void()> handler);

  struct SState;

private:
  std::unique_ptr<SState> m_state;
};

}  // namespace platform

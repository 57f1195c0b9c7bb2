#pragma once
// The results page's script bridge on WebKitGTK. Bundle pages (their
// addresses inside the resources folder; top frame only) get the page
// script that defines window.objc and the globals; the bridge's own script
// world passes their calls on to a message handler registered in that
// world alone, so that a remote page or frame never reaches it. Each
// message is handed on with the view's committed address, which the bridge
// checks again.

#include "platform/webview/webkit_web_view.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace talvero {

class CWebKitScriptBridge {
public:
  using Receive = std::function<void(const std::string& page, const std::string& text)>;
  CWebKitScriptBridge(platform::CWebKitView& view, const std::string& resourceFolder, Receive receive);
  ~CWebKitScriptBridge();
  CWebKitScriptBridge(const CWebKitScriptBridge&) = delete;
  CWebKitScriptBridge& operator=(const CWebKitScriptBridge&) = delete;

  // The scripts for the pages loaded from now on, GetKey's mirror holding
  // values (key, value, ...).
  void Install(const std::vector<std::string>& values);

  struct SState;

private:
  std::unique_ptr<SState> m_state;
};

}  // namespace talvero

#include "platform/webview/web_view.h"

#include <cstdio>

namespace platform {

void CFakeWebView::HasDocument(Answer answer) {
  if (answer) answer(m_hasDocument && !m_loading);
}

void CFakeWebView::SetInnerHtmlIfPresent(const std::string& id, const std::string& html, Answer answer) {
  bool present = false;
  if (m_hasDocument && !m_loading) {
    for (auto& [name, inner] : m_elements) {
      if (name == id) {
        inner = html;
        present = true;
      }
    }
  }
  if (answer) answer(present);
}

void CFakeWebView::CallFunction(const std::string& name, const std::vector<SArgument>& arguments) {
  std::string call = name + "(";
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) call += ",";
    if (arguments[i].isNumber) {
      char number[32];
      std::snprintf(number, sizeof number, "%g", arguments[i].number);
      call += number;
    } else {
      call += "'" + arguments[i].text + "'";
    }
  }
  m_calls.push_back(call + ")");
}

void CFakeWebView::LoadHtml(const std::string& html, const std::string& base) {
  m_html = html;
  m_base = base;
  m_hasDocument = true;
  m_title.clear();
  ++m_loads;
  // The elements with an id, in page order.
  m_elements.clear();
  for (size_t at = html.find("id=\""); at != std::string::npos; at = html.find("id=\"", at + 4)) {
    const size_t end = html.find('"', at + 4);
    if (end == std::string::npos) break;
    if (at > 0 && (html[at - 1] == ' ' || html[at - 1] == '\t' || html[at - 1] == '\n')) {
      m_elements.emplace_back(html.substr(at + 4, end - at - 4), "");
    }
  }
}

bool CFakeWebView::HasElement(const std::string& id) const {
  for (const auto& [name, inner] : m_elements) {
    if (name == id) return true;
  }
  return false;
}

std::string CFakeWebView::InnerHtml(const std::string& id) const {
  for (const auto& [name, inner] : m_elements) {
    if (name == id) return inner;
  }
  return "";
}

}  // namespace platform

/*
 * Keeps a page as plain strings, so that callers get their answers before the call returns.
 * LoadHtml finds the ids by a text scan, and the other methods work on that list in page order.
 * ReadPage writes the list out as a row of divs and RestorePage cuts such a body apart again, so
 * both depend on the same opening and end texts. RestorePage adds no elements: the page with the
 * wanted ids must be loaded first.
 */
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
        // The loop goes on after a match, so elements sharing an id are all written, while
        // InnerHtml reads the first.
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
      // %g keeps six significant digits: 1234567 is recorded as 1.23457e+06.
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
    // The blank before it keeps out attributes that merely end in id, such as data-id.
    if (at > 0 && (html[at - 1] == ' ' || html[at - 1] == '\t' || html[at - 1] == '\n')) {
      // The inner HTML starts empty, whatever the markup held.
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

namespace {
std::string FakeElementOpening(const std::string& id) { return "<div id=\"" + id + "\">"; }
constexpr char kFakeElementEnd[] = "</div>\n";
}  // namespace

void CFakeWebView::ReadPage(std::function<void(const SPageState&)> answer) {
  SPageState state;
  for (const auto& [name, inner] : m_elements) state.body += FakeElementOpening(name) + inner + kFakeElementEnd;
  state.scroll = m_scroll;
  state.title = m_title;
  if (answer) answer(state);
}

void CFakeWebView::RestorePage(const std::string& body, int64_t scroll) {
  m_scroll = scroll;
  for (size_t i = 0; i < m_elements.size(); ++i) {
    const std::string opening = FakeElementOpening(m_elements[i].first);
    const size_t start = body.find(opening);
    if (start == std::string::npos) {
      m_elements[i].second.clear();
      continue;
    }
    // The content runs to the next element's opening, not to the first closing tag, so nested divs
    // survive.
    size_t end = body.size();
    if (i + 1 < m_elements.size()) {
      const size_t next = body.find(FakeElementOpening(m_elements[i + 1].first), start);
      if (next != std::string::npos) end = next;
    }
    const size_t from = start + opening.size();
    // sizeof counts the terminating zero, hence the - 1. With "hi" in element a, from is 12 and
    // the next opening is at 21, so to is 21 - 7 = 14. Without room for the end text the content
    // is empty.
    const size_t to = end >= from + sizeof kFakeElementEnd - 1 ? end - (sizeof kFakeElementEnd - 1) : from;
    m_elements[i].second = body.substr(from, to - from);
  }
}

void CFakeWebView::ReadInnerHtml(const std::string& id,
                                 std::function<void(const std::optional<std::string>&)> answer) {
  std::optional<std::string> inner;
  if (m_hasDocument && !m_loading && HasElement(id)) inner = InnerHtml(id);
  if (answer) answer(inner);
}

}  // namespace platform

#pragma once
// The results view: a web page the application writes into. Page scripts
// run asynchronously and in order: writes are ordered commands, reads
// answer by callback, and a test-then-write step is one script. Values are
// encoded by the implementation, never spliced into script text.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class IWebView {
public:
  using Answer = std::function<void(bool)>;

  virtual ~IWebView() = default;
  // Whether the page has a document yet (false while it loads).
  virtual void HasDocument(Answer answer) = 0;
  // Sets the inner HTML of the element with that id when the page has one;
  // answer (may be empty) tells whether it had.
  virtual void SetInnerHtmlIfPresent(const std::string& id, const std::string& html, Answer answer) = 0;
  virtual void SetTitle(const std::string& title) = 0;
  // Calls the page's global function with the arguments, each passed as a
  // string or a number.
  struct SArgument {
    bool isNumber = false;
    std::string text;
    double number = 0;
  };
  virtual void CallFunction(const std::string& name, const std::vector<SArgument>& arguments) = 0;
  // Loads a page from text; relative addresses resolve against base.
  virtual void LoadHtml(const std::string& html, const std::string& base) = 0;
  virtual void StopLoading() = 0;
  virtual bool IsHidden() const = 0;
  virtual void SetHidden(bool hidden) = 0;

  // What the page's history keeps of a page on show.
  struct SPageState {
    std::string body;    // the body's inner HTML
    int64_t scroll = 0;  // the body's vertical scroll position
    std::string title;   // the document's title
  };
  virtual void ReadPage(std::function<void(const SPageState&)> answer) = 0;
  // Puts body back as the body's inner HTML and scrolls to scroll.
  virtual void RestorePage(const std::string& body, int64_t scroll) = 0;
  // The inner HTML of the element with that id, nothing when there is none
  // (or no document).
  virtual void ReadInnerHtml(const std::string& id, std::function<void(const std::optional<std::string>&)> answer) = 0;
  // The text size as a multiplier of the view's own (1: its default).
  virtual double TextSize() const = 0;
  virtual void SetTextSize(double multiplier) = 0;
  // Loads a remote page into the view, bypassing caches (the caller checks
  // the address).
  virtual void LoadAddress(const std::string& address) = 0;
};

// A page in memory for tests and the program without a display: it knows
// the elements (by id) of the last page loaded, their inner HTML, the title
// and the function calls, and runs every step at once.
class CFakeWebView : public IWebView {
public:
  void HasDocument(Answer answer) override;
  void SetInnerHtmlIfPresent(const std::string& id, const std::string& html, Answer answer) override;
  void SetTitle(const std::string& title) override { m_title = title; }
  void CallFunction(const std::string& name, const std::vector<SArgument>& arguments) override;
  void LoadHtml(const std::string& html, const std::string& base) override;
  void StopLoading() override { ++m_stops; }
  bool IsHidden() const override { return m_hidden; }
  void SetHidden(bool hidden) override { m_hidden = hidden; }
  // The body is the page's elements in order, each as <div id="...">.
  void ReadPage(std::function<void(const SPageState&)> answer) override;
  void RestorePage(const std::string& body, int64_t scroll) override;
  void ReadInnerHtml(const std::string& id, std::function<void(const std::optional<std::string>&)> answer) override;
  double TextSize() const override { return m_textSize; }
  void SetTextSize(double multiplier) override { m_textSize = multiplier; }
  void LoadAddress(const std::string& address) override { m_addresses.push_back(address); }
  const std::vector<std::string>& LoadedAddresses() const { return m_addresses; }
  int64_t Scroll() const { return m_scroll; }

  // While loading, the page has no document.
  void SetLoading(bool loading) { m_loading = loading; }
  bool HasElement(const std::string& id) const;
  // The inner HTML of an element, empty when there is none.
  std::string InnerHtml(const std::string& id) const;
  const std::string& Title() const { return m_title; }
  const std::string& LoadedHtml() const { return m_html; }
  const std::string& LoadedBase() const { return m_base; }
  int Loads() const { return m_loads; }
  int Stops() const { return m_stops; }
  // "name(arg,arg)" per call, strings quoted.
  const std::vector<std::string>& Calls() const { return m_calls; }

private:
  bool m_loading = false;
  bool m_hidden = true;
  bool m_hasDocument = false;
  std::string m_html, m_base, m_title;
  std::vector<std::pair<std::string, std::string>> m_elements;
  std::vector<std::string> m_calls;
  int m_loads = 0, m_stops = 0;
  int64_t m_scroll = 0;
  double m_textSize = 1;
  std::vector<std::string> m_addresses;
};

}  // namespace platform

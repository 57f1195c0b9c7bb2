#pragma once
// The results view: a web page the application writes into. Page scripts
// run asynchronously and in order: writes are ordered commands, reads
// answer by callback, and a test-then-write step is one script. Values are
// encoded by the implementation, never spliced into script text.

#include <functional>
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
};

}  // namespace platform

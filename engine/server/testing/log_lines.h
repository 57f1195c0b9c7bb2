#pragma once
// Test-only: the engine's log lines as they are written, heard through the
// logger's listener while this object lives. Every code of every category
// is let through, as a started engine lets them through.

#include "engine/foundation/log/log_system.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CLogLines : public IBLogSystemListener {
public:
  CLogLines() {
    GetLog()->LoadConfig(false, G_CatLevels);
    GetLog()->SetListener(this, &m_previous);
  }
  ~CLogLines() { GetLog()->SetListener(m_previous, nullptr); }
  CLogLines(const CLogLines&) = delete;
  CLogLines& operator=(const CLogLines&) = delete;

  void OnLogReport(int code, const TVO::BaseString<wchar_t>& text) override {
    std::lock_guard<std::mutex> hold(m_lock);
    m_lines.emplace_back(code, std::wstring(text.data(), text.size()));
  }

  std::vector<std::pair<int, std::wstring>> Lines() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_lines;
  }
  // The codes heard, in order, keeping only those in the filter (all when
  // it is empty).
  std::vector<int> Codes(const std::vector<int>& filter = {}) const {
    std::vector<int> codes;
    for (const auto& [code, text] : Lines()) {
      bool keep = filter.empty();
      for (int wanted : filter) keep = keep || wanted == code;
      if (keep) codes.push_back(code);
    }
    return codes;
  }
  // The text of the first line that holds part, or "" when none does.
  std::wstring Find(const std::wstring& part) const {
    for (const auto& [code, text] : Lines()) {
      if (text.find(part) != std::wstring::npos) return text;
    }
    return {};
  }
  int Count(int code) const {
    int count = 0;
    for (const auto& line : Lines()) count += line.first == code ? 1 : 0;
    return count;
  }

private:
  mutable std::mutex m_lock;
  std::vector<std::pair<int, std::wstring>> m_lines;
  IBLogSystemListener* m_previous = nullptr;
};

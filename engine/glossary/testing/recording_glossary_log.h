#pragma once
// Test-only: a glossary log that keeps every warning and information text,
// so that tests can check what a reader reported. It lives on the test's
// stack: the last Release does not delete it.

#include "engine/glossary/tvd/glossary_log.h"

#include <cstdint>
#include <string>
#include <vector>

class CRecordingGlossaryLog : public IGlossaryLog {
public:
  struct SWarning {
    int32_t code;
    std::wstring text;
    bool operator==(const SWarning&) const = default;
  };

  CRecordingGlossaryLog() = default;
  ~CRecordingGlossaryLog() override = default;

  int32_t QueryInterface(uint32_t interfaceId, void** out) override {
    if (out == nullptr) {
      return -1;
    }
    if (interfaceId != kInterfaceId) {
      *out = nullptr;
      return -1;
    }
    AddRef();
    *out = static_cast<IGlossaryLog*>(this);
    return 0;
  }
  uint32_t AddRef() override { return ++m_references; }
  uint32_t Release() override { return m_references > 0 ? --m_references : 0; }
  void AddWarning(int32_t code, BSTR text) override {
    m_warnings.push_back({code, text != nullptr ? std::wstring(text, SysStringLen(text)) : std::wstring()});
  }
  void AddInformation(const wchar_t* text) override { m_information.emplace_back(text != nullptr ? text : L""); }

  const std::vector<SWarning>& Warnings() const { return m_warnings; }
  const std::vector<std::wstring>& Information() const { return m_information; }
  uint32_t References() const { return m_references; }

private:
  uint32_t m_references = 1;
  std::vector<SWarning> m_warnings;
  std::vector<std::wstring> m_information;
};

#pragma once
// The warning sink of glossary readers and builders. A reader that meets a
// damaged but survivable part of a file (a property that points nowhere)
// reports it here and carries on. The server's sink writes warnings to the
// engine log; tests record them.

#include "engine/foundation/strings/code_page.h"

#include <cstdint>

// Warning codes.
inline constexpr int32_t kGlossaryWarningInvalidPropertyOffset = 7001;

class IGlossaryLog {
public:
  // The one interface id QueryInterface answers.
  static constexpr uint32_t kInterfaceId = 0x474C4F47u;  // "GLOG"

  // 0 and the interface in out (one more reference) for kInterfaceId;
  // otherwise a negative code and null.
  virtual int32_t QueryInterface(uint32_t interfaceId, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  // text is a counted string (SysAllocStringLen); the sink does not keep it.
  virtual void AddWarning(int32_t code, BSTR text) = 0;
  virtual void AddInformation(const wchar_t* text) = 0;

protected:
  virtual ~IGlossaryLog() = default;
};

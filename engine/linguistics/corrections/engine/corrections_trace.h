#pragma once
// The corrections' traces: every message goes to the engine's log, which
// writes it when its code's category is active, and, when a caller asks
// (the correction tool's --trace), also to a sink of its own, formatted
// with the log catalogue's text of the code.

#include "engine/foundation/log/log_messages.h"
#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/base_string.h"

class ICorrectionsTrace {
public:
  virtual ~ICorrectionsTrace() = default;
  virtual void Trace(int code, const TVO::BaseString<wchar_t>& text) = 0;
};

namespace CorrectionsTraceCodes {
inline constexpr int kBankDump = static_cast<int>(0x80BB006Du);
inline constexpr int kPriceThreshold = static_cast<int>(0x80BA000Cu);
inline constexpr int kAcceptedWord = static_cast<int>(0x80BA000Du);
inline constexpr int kEnoughAlternatives = static_cast<int>(0x80BA0004u);
inline constexpr int kTooManyQueries = static_cast<int>(0x80BA0005u);
inline constexpr int kInvalidPrice = static_cast<int>(0xC0BB0081u);
inline constexpr int kNearestWordsHeader = static_cast<int>(0x80BA0008u);
inline constexpr int kNearestWordsComparison = static_cast<int>(0x40BA0009u);
inline constexpr int kGlossariesList = static_cast<int>(0x80BA0013u);
inline constexpr int kPhoneticRulesMismatch = static_cast<int>(0x80BA0018u);
}  // namespace CorrectionsTraceCodes

// Whether a message of the code would be written anywhere.
inline bool TraceActive(int code, ICorrectionsTrace* sink) {
  return sink != nullptr || LogIsActive(code);
}

template <class... A>
void CorrectionsReport(ICorrectionsTrace* sink, int code, A... arguments) {
  ReportLog(code, arguments...);
  if (sink != nullptr) {
    const SLogMessage* message = FindLogMessage(static_cast<unsigned>(code));
    TVO::BaseString<wchar_t> text;
    if (message != nullptr) {
      text.Format(message->text, arguments...);
    }
    sink->Trace(code, text);
  }
}

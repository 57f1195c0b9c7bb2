#pragma once
// How a glossary installation turns the compiler's refusals and failures
// into result codes: the codes of queueing an input, and the exceptions a
// build or its closing throws. Each outcome is written to the engine log
// under its message code and handed, as the same formatted text, to an
// optional listener (the command-line compiler prints them).

#include "engine/foundation/strings/base_string.h"
#include "engine/glossary/tvd/glossary_log.h"

#include <cstdint>
#include <exception>
#include <functional>

namespace InstallationCodes {
inline constexpr int32_t kDifferentialNotAllowed = static_cast<int32_t>(0xC0B6005Bu);
inline constexpr int32_t kDifferentialNotAllowedText = static_cast<int32_t>(0xC0B6005Cu);
inline constexpr int32_t kVersionMismatch = static_cast<int32_t>(0xC0BB000Fu);
inline constexpr int32_t kUnidentifiedFile = static_cast<int32_t>(0xC0BB000Cu);
inline constexpr int32_t kUnidentifiedFileText = static_cast<int32_t>(0xC0BB000Du);
inline constexpr int32_t kGeneralFailure = static_cast<int32_t>(0xC0BB0017u);
inline constexpr int32_t kGeneralFailureText = static_cast<int32_t>(0xC0BB0018u);
inline constexpr int32_t kMemoryAllocation = static_cast<int32_t>(0xC0B60042u);
inline constexpr int32_t kMinimalMemory = static_cast<int32_t>(0xC0BB005Du);
inline constexpr int32_t kRecommendedMemory = static_cast<int32_t>(0xC0BB005Eu);
inline constexpr int32_t kWritingFailed = static_cast<int32_t>(0xC0B178A0u);
inline constexpr int32_t kNoDiskSpace = static_cast<int32_t>(0xC0BB001Eu);
inline constexpr int32_t kFailedToReadFile = static_cast<int32_t>(0xC0BB001Du);
inline constexpr int32_t kBuilderWarning = static_cast<int32_t>(0x80BB0005u);
inline constexpr int32_t kBuilderInformation = static_cast<int32_t>(0x40BB0006u);
inline constexpr int32_t kReaderWarning = static_cast<int32_t>(0x80BB0009u);
inline constexpr int32_t kReaderInformation = static_cast<int32_t>(0x40BB0008u);
}  // namespace InstallationCodes

// Receives every message the mapping logs: its code and its text.
using InstallationMessageListener = std::function<void(int32_t code, const TVO::BaseString<wchar_t>& text)>;

// The result of queueing an input (0 to 4) as the installation's code: 0
// stays 0; 2 logs 0xC0B6005C and gives 0xC0B6005B; 3 gives the code of
// logging 0xC0BB000F; 1 and 4 log 0xC0BB000D and give 0xC0BB000C. Any other
// value is taken as a refusal of an unknown file.
int32_t MapAddInputFileResult(int32_t result, const TVO::BaseString<wchar_t>& path,
                              const InstallationMessageListener& listener = {});

// Runs one step of a build (Build and Close) and turns what it throws into
// the installation's code (0 when nothing was thrown): message texts,
// integer codes, out of memory (with the memory figures when known) and
// write failures. Exceptions of other types pass through.
int32_t RunInstallationStep(const std::function<void()>& step, const InstallationMessageListener& listener = {});

// The same mapping for an exception already caught.
int32_t MapInstallationException(const std::exception_ptr& exception, const InstallationMessageListener& listener = {});

// The installer's glossary log: a warning goes to the engine log as
// "Warning %d: %.*ls" under the warning code (0x80BB0005 when installing),
// information under the information code (0x40BB0006); both also reach the
// listener. Reading an installed glossary uses 0x80BB0009 and 0x40BB0008.
// Counted; created with one reference.
class CBuilderLogReport : public IGlossaryLog {
public:
  explicit CBuilderLogReport(InstallationMessageListener listener = {},
                             int32_t warningCode = InstallationCodes::kBuilderWarning,
                             int32_t informationCode = InstallationCodes::kBuilderInformation)
      : m_listener(std::move(listener)), m_warningCode(warningCode), m_informationCode(informationCode) {}
  int32_t QueryInterface(uint32_t interfaceId, void** out) override;
  uint32_t AddRef() override { return ++m_references; }
  uint32_t Release() override;
  void AddWarning(int32_t code, BSTR text) override;
  void AddInformation(const wchar_t* text) override;
  int GetWarningCount() const { return m_warnings; }

private:
  ~CBuilderLogReport() override = default;
  InstallationMessageListener m_listener;
  int32_t m_warningCode;
  int32_t m_informationCode;
  uint32_t m_references = 1;
  int m_warnings = 0;
};

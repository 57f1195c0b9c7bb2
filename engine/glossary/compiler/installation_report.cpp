/*
 * Turns input refusals and build exceptions into 32-bit result codes, sending each message both to
 * ReportLog and, through Tell, to the listener. RunInstallationStep catches whatever a step throws
 * and passes it to MapInstallationException, which rethrows it so that the catch clauses can
 * select the code by type. CBuilderLogReport sends a glossary's warnings and information down the
 * same two routes and counts the warnings.
 */
#include "engine/glossary/compiler/installation_report.h"

#include "engine/foundation/io/stream_interfaces.h"
#include "engine/foundation/log/log_messages.h"
#include "engine/foundation/log/log_system.h"
#include "engine/foundation/memory/owning_pointers.h"
#include "engine/foundation/strings/path_helpers.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/strings/thrown_text.h"

#include <cstdarg>
#include <memory>

namespace {

using WText = TVO::BaseString<wchar_t>;

// The code's catalogue text with the arguments, for the listener.
void Tell(const InstallationMessageListener& listener, int32_t code, ...) {
  // Calling an empty std::function would throw std::bad_function_call, so this check lets callers
  // pass no listener; it also skips the formatting.
  if (!listener) {
    return;
  }
  va_list arguments;
  va_start(arguments, code);
  WText text;
  GetMessageString(code, arguments, text);
  va_end(arguments);
  listener(code, text);
}

WText Widened(const char* text) {
  WText wide;
  for (const char* p = text; *p != 0; ++p) {
    // Going through unsigned char prevents sign extension where char is signed: byte 0xA0 becomes
    // 0x00A0, not 0xFFA0.
    wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
  }
  return wide;
}

int32_t ReportMessage(const WText& text, const InstallationMessageListener& listener) {
  ReportLog(InstallationCodes::kGeneralFailureText, text.c_str());
  Tell(listener, InstallationCodes::kGeneralFailureText, text.c_str());
  return InstallationCodes::kGeneralFailure;
}

}  // namespace

int32_t MapAddInputFileResult(int32_t result, const WText& path, const InstallationMessageListener& listener) {
  switch (result) {
    case 0:
      return 0;
    case 2:
      ReportLog(InstallationCodes::kDifferentialNotAllowedText, path.c_str());
      Tell(listener, InstallationCodes::kDifferentialNotAllowedText, path.c_str());
      return InstallationCodes::kDifferentialNotAllowed;
    case 3: {
      const int32_t code = ReportLog(InstallationCodes::kVersionMismatch, path.c_str());
      Tell(listener, InstallationCodes::kVersionMismatch, path.c_str());
      return code;
    }
    default:
      ReportLog(InstallationCodes::kUnidentifiedFileText, path.c_str());
      Tell(listener, InstallationCodes::kUnidentifiedFileText, path.c_str());
      return InstallationCodes::kUnidentifiedFile;
  }
}

int32_t MapInstallationException(const std::exception_ptr& exception, const InstallationMessageListener& listener) {
  // Rethrowing a null exception_ptr is undefined, so null is answered first and counts as success.
  if (!exception) {
    return 0;
  }
  try {
    std::rethrow_exception(exception);
  } catch (int code) {
    ReportLog(code);
    Tell(listener, code);
    return code;
  } catch (unsigned code) {
    // Handlers match without arithmetic conversion, so a thrown unsigned would slip past the int
    // clause above. The cast keeps the bits: 0xC0BB001E comes back as the equal int32_t constant.
    ReportLog(static_cast<int>(code));
    Tell(listener, static_cast<int32_t>(code));
    return static_cast<int32_t>(code);
  } catch (const COutOfMemoryException& failure) {
    ReportLog(InstallationCodes::kMemoryAllocation);
    Tell(listener, InstallationCodes::kMemoryAllocation);
    // A minimal figure of zero means there are no amounts to show. The returned code is the same
    // with or without them.
    if (failure.GetMinimalMemory() != 0) {
      TVO::BaseString<char> minimal;
      TVO::BaseString<char> recommended;
      GetReadableNumberDisplay(static_cast<long long>(failure.GetMinimalMemory()), minimal);
      GetReadableNumberDisplay(static_cast<long long>(failure.GetRecommendedMemory()), recommended);
      const WText minimalText = Widened(minimal.c_str());
      const WText recommendedText = Widened(recommended.c_str());
      ReportLog(InstallationCodes::kMinimalMemory, minimalText.c_str());
      Tell(listener, InstallationCodes::kMinimalMemory, minimalText.c_str());
      ReportLog(InstallationCodes::kRecommendedMemory, recommendedText.c_str());
      Tell(listener, InstallationCodes::kRecommendedMemory, recommendedText.c_str());
    }
    return InstallationCodes::kMemoryAllocation;
  } catch (const CWriteFailureException& failure) {
    // The logged code is kept because it is the result for writers that are neither file nor
    // memory. A file writer adds a second message about disk space, while a memory writer only
    // changes the returned code.
    const int32_t logged = ReportLog(InstallationCodes::kWritingFailed, failure.GetWriterTypeStr(),
                                     failure.GetWriterID());
    Tell(listener, InstallationCodes::kWritingFailed, failure.GetWriterTypeStr(), failure.GetWriterID());
    switch (failure.GetWriterType()) {
      case BWriter::file:
        ReportLog(InstallationCodes::kNoDiskSpace);
        Tell(listener, InstallationCodes::kNoDiskSpace);
        return InstallationCodes::kNoDiskSpace;
      case BWriter::memory:
        return InstallationCodes::kMemoryAllocation;
      default:
        return logged;
    }
  } catch (...) {
    // Text thrown on the heap; anything else leaves as it was thrown.
    return ReportMessage(TakeThrownText(), listener);
  }
}

int32_t RunInstallationStep(const std::function<void()>& step, const InstallationMessageListener& listener) {
  try {
    // An empty step throws std::bad_function_call inside the try and is mapped like a failure of
    // the step itself.
    step();
  } catch (...) {
    // What MapInstallationException does not know leaves it as thrown.
    return MapInstallationException(std::current_exception(), listener);
  }
  return 0;
}

int32_t CBuilderLogReport::QueryInterface(uint32_t interfaceId, void** out) {
  if (out == nullptr) {
    return kGeneralFailureCode;
  }
  if (interfaceId != kInterfaceId) {
    *out = nullptr;
    return kGeneralFailureCode;
  }
  // The caller receives a reference of its own and must balance it with Release.
  AddRef();
  *out = static_cast<IGlossaryLog*>(this);
  return 0;
}

uint32_t CBuilderLogReport::Release() {
  // The count is copied to a local because the member is gone after the delete. From the initial
  // 1, one AddRef gives 2, and the second Release reaches 0 and deletes.
  const uint32_t left = --m_references;
  if (left == 0) {
    delete this;
  }
  return left;
}

void CBuilderLogReport::AddWarning(int32_t code, BSTR text) {
  ++m_warnings;
  WText line;
  // A null text counts as length 0 and prints as empty. The length becomes the precision in the
  // format, limiting how much is printed. The warning's own code appears only within the line,
  // which is reported under m_warningCode.
  const uint32_t length = text != nullptr ? SysStringLen(text) : 0;
  line.Format(L"Warning %d: %.*ls", code, static_cast<int>(length), text != nullptr ? text : L"");
  ReportLog(m_warningCode, line.c_str());
  Tell(m_listener, m_warningCode, line.c_str());
}

void CBuilderLogReport::AddInformation(const wchar_t* text) {
  // Null is shown as an empty text, and the warning count stays as it was.
  const wchar_t* shown = text != nullptr ? text : L"";
  ReportLog(m_informationCode, shown);
  Tell(m_listener, m_informationCode, shown);
}

/*
 * Opens one compiled glossary for lookups and turns failures into text. Open first asks the file
 * system for a plain reason, then loads the glossary and attaches the search to it; result codes
 * below zero are worded by LookupMessageOf. The destructor lets go in the reverse order.
 * WordListLines stands apart and splits a word list's bytes into words.
 */
#include "tools/lookup/tool_glossary.h"

#include "platform/files/file_environment.h"
#include "engine/foundation/log/log_messages.h"
#include "engine/foundation/strings/code_page.h"

#include <cerrno>
#include <cstring>
#include <iomanip>
#include <sstream>

namespace {

// The system's reason when path cannot be read as a file; empty when it can.
std::string Unreadable(const std::string& path) {
  IFileEnvironment& files = FileEnvironment();
  SFileInfo info;
  if (const int error = files.Stat(path, info)) {
    return std::strerror(error);
  }
  if (info.isFolder) {
    return std::strerror(EISDIR);
  }
  if (!files.Open(path, "rb", 0)) {
    return std::strerror(errno);
  }
  return {};
}

}  // namespace

std::string LookupMessageOf(int code, const std::string& path) {
  std::ostringstream text;
  // The unsigned cast gives a negative code its eight hex digits: -1 prints as 0xFFFFFFFF, 5 as
  // 0x00000005.
  text << "0x" << std::hex << std::uppercase << std::setw(8) << std::setfill('0') << static_cast<unsigned>(code)
       << std::dec << ": ";
  const SLogMessage* message = FindLogMessage(static_cast<unsigned>(code));
  if (message == nullptr) {
    return text.str() + "error";
  }
  TVO::BaseString<wchar_t> line = message->text;
  const size_t at = line.find(L"%ls");
  if (at != TVO::BaseString<wchar_t>::npos) {
    line.replace(at, 3, WideFromUtf8(path));
  }
  return text.str() + Utf8FromWide(line);
}

CToolGlossary::~CToolGlossary() {
  // The search is attached to the installed glossary, so it must let go before the reference to
  // that glossary is dropped.
  m_search.Detach();
  if (m_installed != nullptr) {
    m_installed->DereferenceObject(nullptr);
  }
}

bool CToolGlossary::Open(const std::string& path, const SGlossaryLoadOptions& options, std::string& error,
                         IBSTransContext* context) {
  if (const std::string cause = Unreadable(path); !cause.empty()) {
    error = path + ": " + cause;
    return false;
  }
  int result = LoadInstalledGlossary(WideFromUtf8(path), options, m_installed);
  if (result >= 0) {
    result = AttachGlossarySearch(m_installed, m_search, context != nullptr ? context : &m_context);
  }
  // Covers both steps: a failed load skips the attaching and keeps its own code.
  if (result < 0) {
    error = path + ": not a usable compiled glossary: " + LookupMessageOf(result, path);
    return false;
  }
  return true;
}

std::vector<std::string> WordListLines(const std::string& bytes) {
  std::vector<std::string> words;
  std::istringstream in(bytes);
  std::string line;
  while (std::getline(in, line)) {
    // A line holding just a CR becomes empty here and is then skipped; a line of spaces is kept.
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (!line.empty()) {
      words.push_back(line);
    }
  }
  return words;
}

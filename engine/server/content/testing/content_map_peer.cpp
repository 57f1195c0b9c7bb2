// One engine process of a shared glossaries folder, for the tests that run
// two of them side by side: it takes the map of installed glossaries over
// from FOLDER at start, then obeys one command a line on standard input and
// answers one line on standard output each, every change and every reading
// under the folder's cross-process lock.
//
//   add SRC NAME     copies the glossary SRC into the folder as NAME and
//                    installs it, under the write lock; "ok" or "error CODE"
//   user URI         one more user of the installed glossary; "ok"/"error"
//   delete URI       one user fewer; "ok" or "error CODE"
//   list             under the read lock: "uris URI... rebuilt=0|1"
//   hold             takes the write lock and keeps it: "held"
//   hold-add SRC NAME  as add, then keeps the write lock: "saved"
//   release          gives a held lock back: "released"
//   exit             ends: "bye"
//
// At start it answers "ready" once the map is taken over, or "error CODE".

#include "engine/foundation/files/bfile.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/glossary/search/search_context.h"
#include "engine/server/content/files_reference_protector.h"
#include "engine/server/content/lookup_files_reference.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace {

using WString = TVO::BaseString<wchar_t>;

std::string Code(int code) {
  char text[32];
  std::snprintf(text, sizeof text, "error 0x%08X", static_cast<unsigned>(code));
  return text;
}

class CPeer {
public:
  explicit CPeer(const std::string& folder) : m_folder(folder), m_map(nullptr, nullptr, Settings(folder)) {}

  bool Start() { return m_map.RestoreContentMap(&m_context); }

  std::string Obey(const std::string& line) {
    std::istringstream words(line);
    std::string command, first, second;
    words >> command >> first >> second;
    if (command == "release") {
      m_held.reset();
      return "released";
    }
    if (m_held != nullptr) return "error: the write lock is held";
    if (command == "add") return Locked(CFilesReferenceProtector::kWrite, [&] { return Add(first, second); });
    if (command == "user") {
      return Locked(CFilesReferenceProtector::kWrite, [&] {
        const int result = m_map.IncrementInstallationCounter(first.c_str());
        return result == 0 ? std::string("ok") : Code(result);
      });
    }
    if (command == "delete") {
      return Locked(CFilesReferenceProtector::kWrite, [&] {
        const int result = m_map.DeleteGlossaryForCurrentUser(first.c_str(), &m_context);
        return result == 0 ? std::string("ok") : Code(result);
      });
    }
    if (command == "list") {
      CFilesReferenceProtector lock(m_map, &m_context, CFilesReferenceProtector::kRead);
      if (!lock.IsLocked()) return Code(kContentDirectoryLockFailed);
      std::string answer = "uris";
      for (const auto& uri : m_map.GetInstalledURIs()) answer += " " + std::string(uri.c_str());
      return answer + " rebuilt=" + (lock.HasBeenRebuilt() ? "1" : "0");
    }
    if (command == "hold" || command == "hold-add") {
      m_held = std::make_unique<CFilesReferenceProtector>(m_map, &m_context, CFilesReferenceProtector::kWrite);
      if (!m_held->IsLocked()) {
        m_held.reset();
        return Code(kContentDirectoryLockFailed);
      }
      if (command == "hold") return "held";
      const std::string added = Add(first, second);
      return added == "ok" ? "saved" : added;
    }
    return "error: unknown command '" + command + "'";
  }

private:
  static SLookupFilesSettings Settings(const std::string& folder) {
    SLookupFilesSettings settings;
    settings.glossariesFolder = WideFromUtf8(folder);
    settings.sharedFolder = true;
    return settings;
  }

  template <class Work>
  std::string Locked(int access, Work work) {
    CFilesReferenceProtector lock(m_map, &m_context, access);
    if (!lock.IsLocked()) return Code(kContentDirectoryLockFailed);
    return work();
  }

  // The copy appears whole under its name, as an installation's does.
  std::string Add(const std::string& source, const std::string& name) {
    const std::string target = m_folder + name;
    unsigned error = 0;
    if (!BFile::CopyFile(WideFromUtf8(source), WideFromUtf8(target), false, &error)) {
      return "error: cannot copy " + source;
    }
    CLookupFileAttributes* entry = nullptr;
    const int result = m_map.CreateLookupFileReference(&m_context, WideFromUtf8(target), 1, entry);
    if (result < 0) return Code(result);
    m_map.WriteContentMapToFile();
    return "ok";
  }

  std::string m_folder;
  CSimpleTransContext m_context;
  CLookupFilesReference m_map;
  std::unique_ptr<CFilesReferenceProtector> m_held;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: content_map_peer FOLDER/\n";
    return 2;
  }
  CPeer peer(argv[1]);
  if (!peer.Start()) {
    std::cout << Code(static_cast<int>(0xC0BB0041u)) << std::endl;
    return 1;
  }
  std::cout << "ready" << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "exit") break;
    std::cout << peer.Obey(line) << std::endl;
  }
  std::cout << "bye" << std::endl;
  return 0;
}

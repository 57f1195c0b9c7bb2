#pragma once

// A folder of a benchmark run's own, removed at the end with what the run
// left in it. The engines of the run log there unless TVO_ENGINE_LOG names
// a log already: a run of millions of requests would otherwise grow the
// user's own log by that many lines.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace benchrun {

class CRunFolder {
public:
  explicit CRunFolder(const char* name) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    m_folder = pattern;
    if (const char* named = std::getenv("TVO_ENGINE_LOG"); named == nullptr || *named == '\0') {
      setenv("TVO_ENGINE_LOG", (m_folder + "/Talvero.log").c_str(), 1);
    }
  }
  CRunFolder(const CRunFolder&) = delete;
  CRunFolder& operator=(const CRunFolder&) = delete;
  ~CRunFolder() {
    std::error_code ignored;
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
  }
  // Empty when it could not be made.
  const std::string& Path() const { return m_folder; }

private:
  std::string m_folder;
};

}  // namespace benchrun

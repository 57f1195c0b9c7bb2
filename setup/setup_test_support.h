#pragma once

// Ini files and data folders for the launcher's tests, made in a fresh
// temporary folder that goes at the end of the test.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace LumentaSetup::testing_support {

class CDataFolder {
public:
  CDataFolder() {
    static int made = 0;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_path = std::filesystem::temp_directory_path() /
             ("setup_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" + std::to_string(::getpid()) + "_" +
              std::to_string(++made));
    std::filesystem::remove_all(m_path);
    std::filesystem::create_directories(m_path);
  }
  ~CDataFolder() { std::filesystem::remove_all(m_path); }
  std::string Path() const { return m_path.string(); }
  std::string Ini() const { return (m_path / "setup.ini").string(); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    const auto file = m_path / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    return file.string();
  }

private:
  std::filesystem::path m_path;
};

}  // namespace LumentaSetup::testing_support

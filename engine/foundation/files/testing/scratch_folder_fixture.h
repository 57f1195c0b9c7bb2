#pragma once
// Test fixtures: a fresh folder, removed after each test, with small helpers
// to put and get whole files and their times and modes. ScratchFolderTest
// uses the real disk (for what only the system can show: links, other
// processes, descriptors); MemoryFolderTest puts an in-memory file
// environment in place for the test, so file code runs without the disk.
// The helpers go through the current file environment either way.

#include "engine/foundation/files/bfile.h"
#include "platform/files/testing/file_environment_doubles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <stdlib.h>
#include <unistd.h>

class ScratchFolderTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "scratchXXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern + "/";
  }
  void TearDown() override { BFile::RemoveDirectoryTree(W(root_), true); }

  static WString W(const std::string& s) { return WString(std::wstring(s.begin(), s.end()).c_str()); }
  std::string P(const std::string& name) const { return root_ + name; }
  void Put(const std::string& name, const std::string& text) const {
    std::unique_ptr<IFile> file = FileEnvironment().Open(P(name), "wb", 0666);
    ASSERT_NE(file, nullptr) << P(name);
    ASSERT_EQ(file->Write(text.data(), text.size()), static_cast<int64_t>(text.size()));
  }
  void Append(const std::string& name, const std::string& text) const {
    std::unique_ptr<IFile> file = FileEnvironment().Open(P(name), "ab", 0666);
    ASSERT_NE(file, nullptr) << P(name);
    ASSERT_EQ(file->Write(text.data(), text.size()), static_cast<int64_t>(text.size()));
  }
  std::string Get(const std::string& name) const {
    std::string out;
    std::unique_ptr<IFile> file = FileEnvironment().Open(P(name), "rb", 0);
    char buffer[4096];
    for (int64_t n; file && (n = file->Read(buffer, sizeof buffer)) > 0;) {
      out.append(buffer, static_cast<size_t>(n));
    }
    return out;
  }
  bool Exists(const std::string& name) const { return FileEnvironment().Access(P(name), F_OK) == 0; }
  uint32_t Mode(const std::string& name) const {
    SFileInfo info;
    return FileEnvironment().Stat(P(name), info) == 0 ? info.mode & 0777 : 0;
  }
  void SetMode(const std::string& name, uint32_t mode) const {
    ASSERT_EQ(FileEnvironment().SetMode(P(name), mode), 0);
  }
  int64_t Modified(const std::string& name) const {
    SFileInfo info;
    return FileEnvironment().Stat(P(name), info) == 0 ? info.modified : -1;
  }
  void SetModified(const std::string& name, int64_t time) const {
    ASSERT_EQ(FileEnvironment().SetTimes(P(name), &time, &time), 0);
  }
  void MakeFolder(const std::string& name) const { ASSERT_EQ(FileEnvironment().MakeFolder(P(name), 0700), 0); }

  std::string root_;
};

class MemoryFolderTest : public ScratchFolderTest {
protected:
  void SetUp() override {
    scoped_ = std::make_unique<CScopedFileEnvironment>(memory_);
    root_ = "/scratch/";
    ASSERT_EQ(memory_.MakeFolder("/scratch", 0700), 0);
  }
  void TearDown() override { scoped_.reset(); }

  CMemoryFileEnvironment memory_;
  std::unique_ptr<CScopedFileEnvironment> scoped_;
};

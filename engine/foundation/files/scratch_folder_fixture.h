#pragma once
// Test fixture: a fresh folder under the test temporary folder, removed
// after each test, with small helpers to put and get whole files.

#include "engine/foundation/files/bfile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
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
  void Put(const std::string& name, const std::string& text) const { std::ofstream(P(name), std::ios::binary) << text; }
  std::string Get(const std::string& name) const {
    std::ifstream in(P(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool Exists(const std::string& name) const { return access(P(name).c_str(), F_OK) == 0; }

  std::string root_;
};

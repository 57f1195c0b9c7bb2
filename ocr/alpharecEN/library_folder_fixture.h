#pragma once

// A test's own copies of the built recognizer libraries, each in a folder of
// its own with the data files the test puts beside it, as the host lays them
// out: every library finds its dictionaries through its own folder. The
// handles opened here are closed and the folders removed after each test.

#include "ocr/alpharecGR/alpharecGR.h"

#include <dlfcn.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace alpharec_fixture {

class CLibraryFolderTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (void* h : handles_) dlclose(h);
    handles_.clear();
    if (!root_.empty()) std::filesystem::remove_all(root_);
  }

  // Makes an empty root folder named after `prefix` and the process (CTest
  // runs test programs side by side).
  void MakeRoot(const std::string& prefix) {
    root_ = std::filesystem::path(::testing::TempDir()) / (prefix + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }

  // Copies a built library into the folder `sub` of the root under `name`.
  void AddLibrary(const std::string& sub, const char* built, const std::string& name) {
    std::filesystem::create_directories(root_ / sub);
    std::filesystem::copy_file(built, root_ / sub / name);
  }

  void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // A dictionary of the length-indexed layout that holds no words.
  void WriteEmptyDictionary(const std::filesystem::path& path) {
    std::string empty(128, '\0');
    empty[4] = static_cast<char>(128);
    std::ofstream(path, std::ios::binary) << empty;
  }

  void* Open(const std::filesystem::path& path) {
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(h, nullptr) << dlerror();
    if (h != nullptr) handles_.push_back(h);
    return h;
  }

  // A library's start, stop and line entry points under its suffix ("" for
  // the English build, "_GR", "_RUS"); null where one is missing.
  struct SEntries {
    PFN_QRKCtlIni start = nullptr;
    PFN_QRKCtlClose stop = nullptr;
    void* read = nullptr;
    bool Bound() const { return start != nullptr && stop != nullptr && read != nullptr; }
  };
  SEntries Entries(void* handle, const std::string& suffix) {
    SEntries e;
    if (handle == nullptr) return e;
    e.start = reinterpret_cast<PFN_QRKCtlIni>(dlsym(handle, ("QRKCtlIni" + suffix).c_str()));
    e.stop = reinterpret_cast<PFN_QRKCtlClose>(dlsym(handle, ("QRKCtlClose" + suffix).c_str()));
    e.read = dlsym(handle, ("QRKGetResult" + suffix).c_str());
    return e;
  }

  std::filesystem::path root_;
  std::vector<void*> handles_;
};

}  // namespace alpharec_fixture

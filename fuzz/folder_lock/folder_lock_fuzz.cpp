// The lock file of a folder shared between processes, its change counter
// damaged or of any length: two lock objects (two processes) take and give
// back shared and exclusive locks in the order the input says, and every
// answer is held against a model of the file: a counter in its first four
// bytes (little-endian), raised by one when an exclusive holder unlocks, a
// change seen by the next lock of the other object, a busy answer while a
// conflicting lock is held, and a refusal of a file too short for a counter.
//  byte 0, bit 7  the lock file is missing (the first object creates it
//                 with InitFileLock); bits 0-5 the length n of the file
//  n bytes        the file
//  then           one byte per step: bit 0 the object, bit 1 exclusive,
//                 bit 2 unlock (else lock)
// Runs in an in-memory file environment, with no waiting for busy locks.
#include "engine/foundation/files/temporary_storage.h"
#include "fuzz/memory_files.h"
#include "platform/files/testing/file_environment_doubles.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Lock = CSharedFolderFileLock;

const char kFolder[] = "/shared";
const char kPath[] = "/shared/folder.lock";

struct SHolder {
  std::unique_ptr<Lock> lock;
  uint32_t lastCounter = 0;  // what the model says the object saw last
  bool holds = false;
  Lock::FileAccessType access = Lock::shared;
  int descriptor = -1;
};

std::string FileBytes() {
  std::unique_ptr<IFile> file = FuzzMemoryFiles().Open(kPath, "rb", 0);
  if (!file) std::abort();
  std::string bytes;
  char buffer[256];
  for (int64_t got; (got = file->Read(buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(got));
  return bytes;
}

uint32_t Counter(const std::string& bytes) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[static_cast<size_t>(i)]);
  return value;
}

[[noreturn]] void Wrong(const char* what, int step) {
  std::fprintf(stderr, "step %d: %s\n", step, what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  CMemoryFileEnvironment& files = FuzzMemoryFiles();
  files.MakeFolder(kFolder, 0755);
  files.Remove(kPath);
  const bool missing = (data[0] & 0x80) != 0;
  const size_t length = std::min<size_t>(data[0] & 0x3F, size - 1);
  std::string model;  // the file as it must be
  if (!missing) {
    model.assign(reinterpret_cast<const char*>(data + 1), length);
    std::unique_ptr<IFile> file = files.Open(kPath, "wb", 0644);
    if (!file || file->Write(model.data(), model.size()) != static_cast<int64_t>(model.size())) std::abort();
  }
  SHolder holders[2];
  for (SHolder& holder : holders) holder.lock = std::make_unique<Lock>(WString(L"/shared/"), L"folder.lock", 0);
  if (missing) {
    SHolder& first = holders[0];
    const Lock::FileLockResult result = first.lock->InitFileLock(first.descriptor, first.access);
    if (result != Lock::lockedSameCounter || first.access != Lock::exclusive) Wrong("a missing file was not made", 0);
    first.holds = true;
    model.assign(4, '\0');
  }
  for (size_t at = 1 + (missing ? 0 : length); at < size; ++at) {
    const int step = static_cast<int>(at);
    SHolder& self = holders[data[at] & 1];
    const SHolder& other = holders[(data[at] & 1) ^ 1];
    const Lock::FileAccessType access = (data[at] & 2) != 0 ? Lock::exclusive : Lock::shared;
    if ((data[at] & 4) != 0) {
      if (!self.holds) continue;
      self.lock->Unlock(self.access, self.descriptor);
      if (self.access == Lock::exclusive) {
        self.lastCounter = Counter(model) + 1;
        for (int i = 0; i < 4; ++i) model[static_cast<size_t>(i)] = static_cast<char>(self.lastCounter >> (8 * i));
      }
      self.holds = false;
      if (FileBytes() != model) Wrong("the file is not as the model says after an unlock", step);
      continue;
    }
    if (self.holds) continue;
    int descriptor = -1;
    const Lock::FileLockResult result = self.lock->TryToLock(access, descriptor);
    const bool conflict =
        other.holds && (other.access == Lock::exclusive || access == Lock::exclusive);
    if (conflict) {
      if (result != Lock::busy) Wrong("a conflicting lock was not busy", step);
      continue;
    }
    if (model.size() < 4) {
      if (result != Lock::failed) Wrong("a file without a counter was not refused", step);
      continue;
    }
    const uint32_t counter = Counter(model);
    const Lock::FileLockResult expected = counter == self.lastCounter ? Lock::lockedSameCounter : Lock::lockedCounterChanged;
    if (result != expected) Wrong("the counter's change was misread", step);
    if (self.lock->GetLastCounter() != counter) Wrong("the last counter is not the file's", step);
    self.lastCounter = counter;
    self.holds = true;
    self.access = access;
    self.descriptor = descriptor;
  }
  for (SHolder& holder : holders) {
    if (holder.holds) holder.lock->Unlock(holder.access, holder.descriptor);
  }
  return 0;
}

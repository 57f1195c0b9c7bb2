// Reads fuzzed bytes through the signed registry file path. With the first
// byte's low bit set, the bytes after it are stamped with the test key
// before reading, so that the parser behind a verified stamp sees them as a
// trusted file would reach it; otherwise they are the whole file, stamp and
// all, read both signed-only and with the plain fallback.
#include "engine/registry/server_reg.h"
#include "engine/services/signature/signature_service.h"
#include "engine/services/signature/stamp_key_setting.h"
#include "engine/services/signature/test_keys.h"
#include "fuzz/memory_files.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The file lives in an in-memory file environment.
const std::string& FilePath() {
  static const std::string path = [] {
    if (!TVO::SetStampPublicKey(TVO::TestKeys::kTestOnlyPublicKey)) std::abort();
    FuzzMemoryFiles();
    return std::string("/registry");
  }();
  return path;
}

void Read(const std::wstring& path, bool signed_only) {
  IBServerReg* tree = GetSR()->from_signed_file(path.c_str(), signed_only);
  if (tree->ok()) tree->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  const std::string& path = FilePath();
  {
    std::unique_ptr<IFile> file = FuzzMemoryFiles().Open(path, "wb", 0644);
    if (!file || file->Write(data + 1, size - 1) != static_cast<int64_t>(size - 1)) std::abort();
  }
  const std::wstring wide(path.begin(), path.end());
  if ((data[0] & 1) != 0) {
    if (GetPW()->stamp_file(wide.c_str(), TVO::TestKeys::kTestOnlyPassPhrase) == 0) Read(wide, true);
  } else {
    Read(wide, true);
    Read(wide, false);
  }
  return 0;
}

#pragma once
// Glossary source files that pass the signature check, for the fuzz targets
// that read whole files: a header of the version, the stream bytes at S and
// the signature of the test key over them, written into the current file
// environment. Versions 1 and 2 verify with the key they carry; version 0
// with the version-0 key setting, which PrepareSignedSourceFiles points at
// the test key.
#include "platform/files/file_environment.h"
#include "engine/services/signature/glossary_key_settings.h"
#include "engine/services/signature/signature_service.h"
#include "engine/services/signature/test_keys.h"
#include "fuzz/memory_files.h"
#include "engine/glossary/source/tvg_writer.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace FuzzSourceFiles {

// Puts the in-memory file environment in place and makes version-0 files
// verify with the test key; the first call of a run does it.
inline void PrepareSignedSourceFiles() {
  static const bool prepared = [] {
    FuzzMemoryFiles();
    return TVO::SetGlossaryVersion0PublicKey(TVO::TestKeys::kTestOnlyPublicKey);
  }();
  if (!prepared) std::abort();
}

// The records as one gzip member, as the writer makes them (level 1: the
// fuzzer's inputs are small and the speed is what counts).
inline std::string Gzip(std::string_view records) {
  z_stream z{};
  if (deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
  std::string out(deflateBound(&z, records.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(records.data()));
  z.avail_in = static_cast<uInt>(records.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Writes the file; `gap` spare bytes lie between the header's room and the
// stream (S is the writer's offset plus the gap). False when the file
// environment refuses the file.
inline bool WriteSignedSourceFile(const std::string& path, int version, std::string_view stream, size_t gap) {
  const size_t offset = TVGWriter::StreamOffsetFor(version) + gap;
  {
    std::unique_ptr<IFile> file = FileEnvironment().Open(path, "wb", 0644);
    const std::string room(offset, '\0');
    if (!file || file->Write(room.data(), room.size()) != static_cast<int64_t>(room.size()) ||
        file->Write(stream.data(), stream.size()) != static_cast<int64_t>(stream.size()) || file->Close() != 0) {
      return false;
    }
  }
  static const std::string privateKey = TVGWriter::PrivateKeyRecordOf(TVO::TestKeys::kTestOnlyPassPhrase);
  const unsigned char* secret = reinterpret_cast<const unsigned char*>(privateKey.data());
  // The public key is worked out once: a scalar multiplication costs as
  // much as the rest of an input.
  static const std::string key = [secret] {
    unsigned char record[TVO::kMaxPublicKeyRecord + 1] = {};
    GetPW()->data_get_pub(record, secret);
    return std::string(reinterpret_cast<const char*>(record), 1u + record[0]);
  }();
  unsigned char signature[TVO::kMaxSignatureRecord + 1] = {};
  const std::wstring wide(path.begin(), path.end());
  if (GetPW()->builder_data_sign(wide.c_str(), static_cast<int64_t>(offset), signature, nullptr, secret) != 0) {
    return false;
  }
  std::string header;
  const uint32_t stamp = TVGWriter::StampFor(version);
  for (int shift = 24; shift >= 0; shift -= 8) header += static_cast<char>(stamp >> shift);
  header += static_cast<char>(offset >> 8);
  header += static_cast<char>(offset);
  header.append(reinterpret_cast<const char*>(signature), 1u + signature[0]);
  if (version != 0) header += key;
  std::unique_ptr<IFile> file = FileEnvironment().Open(path, "r+b", 0644);
  return file && file->WriteAt(0, header.data(), header.size()) == static_cast<int64_t>(header.size()) &&
         file->Close() == 0;
}

}  // namespace FuzzSourceFiles

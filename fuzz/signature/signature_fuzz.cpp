// Feeds bytes to the signature service as key and signature records, as an
// encrypted buffer, and as a stamped file. Records carry their own length
// byte, so each is given in a zero-padded block of 256 bytes: a record is
// never read past the block whatever its length byte says.
#include "engine/services/signature/signature_service.h"
#include "fuzz/memory_files.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Record(const uint8_t* data, size_t size) {
  Bytes block(256, 0);
  std::memcpy(block.data(), data, size < block.size() ? size : block.size());
  return block;
}

void ReadStamped(const uint8_t* data, size_t size) {
  {
    std::unique_ptr<IFile> file = FuzzMemoryFiles().Open("/stamped", "wb", 0644);
    if (!file || file->Write(data, size) != static_cast<int64_t>(size)) return;
  }
  unsigned char* content = nullptr;
  int content_size = 0;
  if (GetPW()->read_stamped_file(L"/stamped", &content, &content_size) == 0) GetPW()->pw_free(content);
  GetPW()->verify_file(L"/stamped");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192) return 0;
  IBPegwit* pw = GetPW();
  const uint8_t* body = data + 1;
  const size_t len = size - 1;
  switch (data[0] % 4) {
    case 0: {
      // A signature record, then a public-key record, then the signed data.
      const Bytes signature = Record(body, len);
      const size_t key_at = len < 80 ? len : 80;
      const Bytes key = Record(body + key_at, len - key_at);
      const size_t data_at = len < 120 ? len : 120;
      pw->data_verify(signature.data(), key.data(), body + data_at, len - data_at);
      break;
    }
    case 1: {
      // A private-key record, its public key, and an encryption to it.
      const Bytes private_key = Record(body, len);
      Bytes public_key(256, 0);
      pw->data_get_pub(public_key.data(), private_key.data());
      const Bytes foreign_key = Record(body, len);
      if (len > 0) {
        Bytes output(len + 49);
        int out_len = 0;
        pw->encrypt_buffer(foreign_key.data(), body, output.data(), static_cast<int>(len), &out_len);
      }
      break;
    }
    case 2: {
      // An encrypted buffer under a private key of the first bytes.
      const size_t key_len = len < 16 ? len : 16;
      Bytes private_key(256, 0);
      private_key[0] = static_cast<unsigned char>(key_len);
      std::memcpy(private_key.data() + 1, body, key_len);
      const uint8_t* encrypted = body + key_len;
      const size_t encrypted_len = len - key_len;
      Bytes output(encrypted_len > 32 ? encrypted_len - 32 : 1);
      int plain_len = 0;
      pw->decrypt_buffer(private_key.data(), encrypted, output.data(), static_cast<int>(encrypted_len), &plain_len);
      break;
    }
    default:
      ReadStamped(body, len);
      break;
  }
  return 0;
}

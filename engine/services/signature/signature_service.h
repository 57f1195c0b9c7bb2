#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The signature and encryption service: elliptic-curve signatures over files
// and memory, stamped files (content, line feed, "talverosig=" and the
// signature as text), and encryption of small records to a public key.
//
// Record forms (each a length byte followed by that many bytes):
//   public key   L = 2k (1 <= k <= 18), then the k words of the packed point,
//                most significant word first, each word big-endian.
//   private key  m, then the m bytes of the pass phrase.
//   signature    T, a, the a words of s, b, the b words of r (1 <= a, b <= 18,
//                T = 2a + 2b + 2), words as for the public key.
// Encrypted buffer: the packed one-time point (32 bytes, least significant
// first), then the padded plaintext under Square in ciphertext-stealing mode.
//
// The scheme is kept for the files that use it. It is weak: SHA-1, keys from
// unsalted pass phrases, no integrity check on encrypted data. It proves the
// origin of the project's own data files; it is not to be presented to users
// as protection of anything.
//
// Result codes are in signature_results.h.
class IBPegwit {
 public:
  // Releases a buffer that the service allocated (read_stamped_file's content).
  virtual void pw_free(void* memory) = 0;
  // Verifies the signature over the file's bytes from `offset` to its end.
  // 0 valid; 1 malformed record, unreadable file or invalid signature.
  virtual int data_verify(const wchar_t* path, int64_t offset, const unsigned char* signature,
                          const unsigned char* public_key) = 0;
  // The same over `length` bytes of memory.
  virtual int data_verify(const unsigned char* signature, const unsigned char* public_key,
                          const unsigned char* data, size_t length) = 0;
  // Signs the file's bytes from `offset` to its end: the signature record
  // (at most 75 bytes) and, when `public_key` is not null, the public-key
  // record (at most 37 bytes). 0, or -1 when the file cannot be opened or
  // positioned.
  virtual int builder_data_sign(const wchar_t* path, int64_t offset, unsigned char* signature,
                                unsigned char* public_key, const unsigned char* private_key) = 0;
  // The public-key record of a private-key record. Always 0.
  virtual int data_get_pub(unsigned char* public_key, const unsigned char* private_key) = 0;
  // Encrypts `length` (>= 1) bytes to the public key into `output` (room for
  // length + 49 bytes); stores the output length. 0, or 1 for a malformed key
  // or an empty plaintext.
  virtual int encrypt_buffer(const unsigned char* public_key, const unsigned char* plaintext,
                             unsigned char* output, int length, int* output_length) = 0;
  // Decrypts `length` bytes into `output` (room for length - 32 bytes);
  // stores the plaintext length. 0; 1 when the buffer is shorter than 48
  // bytes, its one-time point is not a point or its padding is wrong. A wrong
  // key is not detected otherwise: it yields wrong bytes.
  virtual int decrypt_buffer(const unsigned char* private_key, const unsigned char* encrypted,
                             unsigned char* output, int length, int* plaintext_length) = 0;
  // Verifies a stamped file against the stamp key and hands out its content
  // (the signed bytes and the line feed before the marker), to be released
  // with pw_free. 0 valid; 1 cannot open; 10 shorter than 140 bytes;
  // 11 no marker; 12 out of memory; 13 short read; 14 invalid signature.
  virtual int read_stamped_file(const wchar_t* path, unsigned char** content, int* size) = 0;
  // Appends a stamp made with the key of the pass phrase. 0 stamped; 1 cannot
  // open for reading and writing; 2 the pass phrase does not give the stamp
  // key; 3 the stamp could not be written (file left as it was).
  virtual int stamp_file(const wchar_t* path, const char* pass_phrase) = 0;
  // Checks a stamped file against the stamp key without reading it into
  // memory. 0 valid; 1 invalid; 8 cannot open; 9 no marker; 10 shorter than
  // 140 bytes.
  virtual int verify_file(const wchar_t* path) = 0;

 protected:
  ~IBPegwit() = default;
};

// The process-wide service, created on first use; safe from any thread.
IBPegwit* GetPW();
IBPegwit* GetPWImpl();

namespace TVO {

// The operations themselves, which the service object forwards to.
void pw_free(void* memory);
int data_verify(const wchar_t* path, int64_t offset, const unsigned char* signature,
                const unsigned char* public_key);
int data_verify(const unsigned char* signature, const unsigned char* public_key,
                const unsigned char* data, size_t length);
int builder_data_sign(const wchar_t* path, int64_t offset, unsigned char* signature,
                      unsigned char* public_key, const unsigned char* private_key);
int data_get_pub(unsigned char* public_key, const unsigned char* private_key);
int encrypt_buffer(const unsigned char* public_key, const unsigned char* plaintext,
                   unsigned char* output, int length, int* output_length);
int decrypt_buffer(const unsigned char* private_key, const unsigned char* encrypted,
                   unsigned char* output, int length, int* plaintext_length);
int read_stamped_file(const wchar_t* path, unsigned char** content, int* size);
// Why the last read_stamped_file or verify_file on this thread refused the
// file, beside its result code: a reason and the byte offset in the file
// where it was seen. reason is null after a success.
struct SStampReadFailure {
  const char* reason = nullptr;
  uint64_t offset = 0;
};
const SStampReadFailure& GetStampReadFailure();
int stamp_file(const wchar_t* path, const char* pass_phrase);
// The stamp stamp_file would append, appended to content in memory (for a
// file that is then written whole, atomically): 0, or 2 when the pass
// phrase does not give the stamp key (content unchanged).
int StampBytes(std::string& content, const char* pass_phrase);
int verify_file(const wchar_t* path);

inline constexpr size_t kMaxSignatureRecord = 75;
inline constexpr size_t kMaxPublicKeyRecord = 37;
inline constexpr size_t kEncryptedOverhead = 49;  // output room beyond the plaintext
inline constexpr char kStampMarker[] = "talverosig=";
inline constexpr int kStampTrailerSize = 140;  // marker and signature text; a line feed precedes it

}  // namespace TVO

#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The keys with which glossary source files are checked and read, as
// settings:
// - the public key of version-0 files, which carry none of their own
//   (default: the project's own public key);
// - the list of trusted public keys: versions 1 and 2 verify with the key
//   the file carries, which proves the file intact but not who made it; a
//   file is from a known maker only when its key is in this list (default:
//   the project's own key);
// - the private key that deciphers private-key records, given as its pass
//   phrase. It has no default: the product holds no private key, so unless
//   a deployment sets one such records are passed on undeciphered.
//
// Public keys in text form are the packed point as hexadecimal digits (at
// most 64), as the stamp key setting takes them. In record form a public key
// is a length byte followed by the key's 16-bit words, most significant
// first, each big-endian (the signature service's record form).
namespace TVO {

// The version-0 key record always has 32 key bytes: "\x20" + 16 words.
inline constexpr size_t kVersion0KeyBytes = 32;

std::string GetGlossaryVersion0PublicKey();
// false (setting unchanged) when the text is not a public key.
bool SetGlossaryVersion0PublicKey(const std::string& text);
// The record form: 33 bytes, the length byte 32 first.
std::vector<unsigned char> GetGlossaryVersion0PublicKeyRecord();

std::vector<std::string> GetTrustedGlossaryKeys();
// All or nothing: false (setting unchanged) when any text is not a public
// key. An empty list trusts no key.
bool SetTrustedGlossaryKeys(const std::vector<std::string>& keys);
// Whether a public-key record (length byte first, `available` bytes readable
// at most) holds one of the trusted keys. A malformed record is not trusted.
bool IsTrustedGlossaryKey(const unsigned char* record, size_t available);

// The private-key record of the pass phrase: its length byte and bytes.
// Wiped when it goes out of scope.
class CPrivateKeyRecord {
 public:
  CPrivateKeyRecord() = default;
  ~CPrivateKeyRecord();
  CPrivateKeyRecord(const CPrivateKeyRecord&) = delete;
  CPrivateKeyRecord& operator=(const CPrivateKeyRecord&) = delete;
  bool empty() const { return bytes_.empty(); }
  const unsigned char* data() const { return bytes_.data(); }
  void Assign(const std::string& pass_phrase);
  void Clear();

 private:
  std::vector<unsigned char> bytes_;
};

// 1 to 255 bytes, no NUL; false (setting unchanged) otherwise.
bool SetGlossaryPrivateKeyPassPhrase(const std::string& pass_phrase);
void ClearGlossaryPrivateKey();
// false (record empty) while no private key is set.
bool GetGlossaryPrivateKeyRecord(CPrivateKeyRecord& record);

// A public key in text form as a record; false when it is not a key.
bool PublicKeyRecordFromText(const std::string& text, std::vector<unsigned char>& record);
// The text form of a public-key record; empty when the record is malformed.
std::string PublicKeyRecordToText(const unsigned char* record, size_t available);

}  // namespace TVO

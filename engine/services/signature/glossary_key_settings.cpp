/*
 * Keeps the process-wide glossary keys, namely the version 0 public key, the list of trusted
 * public keys and the private key's pass phrase, and converts keys between hex text, numbers and
 * length-prefixed byte records. One mutex guards all the stored settings, and results are handed
 * out as copies. Key text is parsed before the lock is taken and stored only if valid, so a
 * refused call changes nothing. The functions that touch the public keys load the defaults first,
 * under the lock.
 */
#include "engine/services/signature/glossary_key_settings.h"

#include "engine/services/signature/big_number.h"
#include "engine/services/signature/elliptic_curve_context.h"
#include "engine/services/signature/secure_wipe.h"
#include "engine/services/signature/stamp_key_setting.h"

#include <mutex>

namespace TVO {

namespace {

constexpr int kKeyRecordWords = 16;
// The pass phrase record has a one-byte length, which can count no further.
constexpr size_t kMaxPassPhrase = 255;

// The record of a key: `words` words (at least the key's own count),
// most significant first, zero words in front.
std::vector<unsigned char> RecordOf(const SBigNumber& key, int words) {
  // A key wider than asked for widens the record instead of losing its top words.
  if (words < key.word[0]) {
    words = key.word[0];
  }
  std::vector<unsigned char> record(1 + 2 * static_cast<size_t>(words), 0);
  record[0] = static_cast<unsigned char>(2 * words);
  for (int i = 0; i < words; ++i) {
    // With words = 16 and a 15-word key, i = 0 gives index 16, past the key, and writes zero; i =
    // 1 gives index 15, its top word.
    const int index = words - i;  // word index, least significant = 1
    const uint16_t word = index <= key.word[0] ? key.word[index] : 0;
    record[1 + 2 * i] = static_cast<unsigned char>(word >> 8);
    record[2 + 2 * i] = static_cast<unsigned char>(word);
  }
  return record;
}

bool ParseKeyRecord(const unsigned char* record, size_t available, SBigNumber& key) {
  if (record == nullptr || available < 1) {
    return false;
  }
  const size_t length = record[0];
  // The length must be nonzero, even, small enough for the array below and covered by the
  // available bytes, counting the length byte itself. Bytes after the record are ignored.
  if (length == 0 || length % 2 != 0 || length / 2 > static_cast<size_t>(kBigNumberMaxWords) ||
      length + 1 > available) {
    return false;
  }
  uint16_t words[kBigNumberMaxWords];
  const int count = static_cast<int>(length / 2);
  for (int i = 0; i < count; ++i) {
    // Reads from the end, since the record is most significant first and the number is not: bytes
    // 12 34 56 78 (hex) give words[0] = 0x5678 and words[1] = 0x1234.
    const unsigned char* word = record + 1 + 2 * (count - 1 - i);
    words[i] = static_cast<uint16_t>((word[0] << 8) | word[1]);
  }
  BigNumberFromWords(key, words, count);
  return key.word[0] != 0;
}

struct SSettings {
  std::mutex mutex;
  bool loaded = false;
  SBigNumber version0{};
  std::vector<SBigNumber> trusted;
  std::string pass_phrase;
};

SSettings& Settings() {
  // Built on the first call, which the language makes safe to race between threads.
  static SSettings settings;
  return settings;
}

// Called with the mutex held.
void LoadDefaults(SSettings& settings) {
  if (!settings.loaded) {
    BigNumberFromHex(settings.version0, kDefaultStampPublicKey, kPublicKeyDigits);
    // The default key is the one key trusted at first. The two settings are separate afterwards:
    // replacing version0 does not alter the trusted list.
    settings.trusted.assign(1, settings.version0);
    settings.loaded = true;
  }
}

}  // namespace

std::string GetGlossaryVersion0PublicKey() {
  SSettings& settings = Settings();
  std::lock_guard<std::mutex> lock(settings.mutex);
  LoadDefaults(settings);
  return BigNumberToHex(settings.version0, kPublicKeyDigits);
}

bool SetGlossaryVersion0PublicKey(const std::string& text) {
  SBigNumber key;
  if (!ParsePublicKey(text, key)) {
    return false;
  }
  SSettings& settings = Settings();
  std::lock_guard<std::mutex> lock(settings.mutex);
  // Must come before the store: otherwise the first later call would load the defaults over the
  // new key.
  LoadDefaults(settings);
  vlCopy(settings.version0, key);
  return true;
}

std::vector<unsigned char> GetGlossaryVersion0PublicKeyRecord() {
  SSettings& settings = Settings();
  std::lock_guard<std::mutex> lock(settings.mutex);
  LoadDefaults(settings);
  return RecordOf(settings.version0, kKeyRecordWords);
}

std::vector<std::string> GetTrustedGlossaryKeys() {
  SSettings& settings = Settings();
  std::lock_guard<std::mutex> lock(settings.mutex);
  LoadDefaults(settings);
  std::vector<std::string> texts;
  for (const SBigNumber& key : settings.trusted) {
    texts.push_back(BigNumberToHex(key, kPublicKeyDigits));
  }
  return texts;
}

bool SetTrustedGlossaryKeys(const std::vector<std::string>& keys) {
  // Parsed into a separate list so that one bad key leaves the old list whole. An empty list is
  // accepted and leaves no key trusted.
  std::vector<SBigNumber> parsed(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    if (!ParsePublicKey(keys[i], parsed[i])) {
      return false;
    }
  }
  SSettings& settings = Settings();
  std::lock_guard<std::mutex> lock(settings.mutex);
  LoadDefaults(settings);
  settings.trusted = std::move(parsed);
  return true;
}

bool IsTrustedGlossaryKey(const unsigned char* record, size_t available) {
  SBigNumber key;
  if (!ParseKeyRecord(record, available, key)) {
    return false;
  }
  SSettings& settings = Settings();
  std::lock_guard<std::mutex> lock(settings.mutex);
  LoadDefaults(settings);
  for (const SBigNumber& trusted : settings.trusted) {
    // Compares numbers, not record bytes, so the text and record forms of a key need no common
    // layout.
    if (vlEqual(trusted, key)) {
      return true;
    }
  }
  return false;
}

CPrivateKeyRecord::~CPrivateKeyRecord() { Clear(); }

void CPrivateKeyRecord::Assign(const std::string& pass_phrase) {
  // Wipes the old bytes first; a growing resize could otherwise move them and free the old buffer
  // with its contents intact.
  Clear();
  bytes_.resize(1 + pass_phrase.size());
  // The length fits one byte because SetGlossaryPrivateKeyPassPhrase refuses longer phrases. "abc"
  // becomes 3, 'a', 'b', 'c'.
  bytes_[0] = static_cast<unsigned char>(pass_phrase.size());
  for (size_t i = 0; i < pass_phrase.size(); ++i) {
    bytes_[1 + i] = static_cast<unsigned char>(pass_phrase[i]);
  }
}

void CPrivateKeyRecord::Clear() {
  if (!bytes_.empty()) {
    // Has to precede clear(), which drops the size but does not erase the memory.
    SecureWipe(bytes_.data(), bytes_.size());
  }
  bytes_.clear();
}

bool SetGlossaryPrivateKeyPassPhrase(const std::string& pass_phrase) {
  // An empty phrase is refused because an empty string in the settings means that none is set.
  if (pass_phrase.empty() || pass_phrase.size() > kMaxPassPhrase ||
      pass_phrase.find('\0') != std::string::npos) {
    return false;
  }
  SSettings& settings = Settings();
  std::lock_guard<std::mutex> lock(settings.mutex);
  if (!settings.pass_phrase.empty()) {
    // Wiped before the assignment, which may release the old buffer or overwrite just part of it.
    SecureWipe(settings.pass_phrase.data(), settings.pass_phrase.size());
  }
  settings.pass_phrase = pass_phrase;
  return true;
}

void ClearGlossaryPrivateKey() {
  SSettings& settings = Settings();
  std::lock_guard<std::mutex> lock(settings.mutex);
  if (!settings.pass_phrase.empty()) {
    SecureWipe(settings.pass_phrase.data(), settings.pass_phrase.size());
  }
  settings.pass_phrase.clear();
}

bool GetGlossaryPrivateKeyRecord(CPrivateKeyRecord& record) {
  SSettings& settings = Settings();
  std::lock_guard<std::mutex> lock(settings.mutex);
  if (settings.pass_phrase.empty()) {
    // Empties the caller's record, so a phrase from an earlier call does not linger after a false
    // result.
    record.Clear();
    return false;
  }
  record.Assign(settings.pass_phrase);
  return true;
}

bool PublicKeyRecordFromText(const std::string& text, std::vector<unsigned char>& record) {
  SBigNumber key;
  if (!ParsePublicKey(text, key)) {
    return false;
  }
  // Uses the key's own word count, so there is no padding and the length varies, unlike the
  // version 0 record, which is filled up to 16 words.
  record = RecordOf(key, key.word[0]);
  return true;
}

std::string PublicKeyRecordToText(const unsigned char* record, size_t available) {
  SBigNumber key;
  // A hex digit holds 4 bits; a key with more bits than the fixed digit count can show yields the
  // empty string, as does a malformed record.
  if (!ParseKeyRecord(record, available, key) || vlNumBits(key) > 4 * kPublicKeyDigits) {
    return std::string();
  }
  return BigNumberToHex(key, kPublicKeyDigits);
}

}  // namespace TVO

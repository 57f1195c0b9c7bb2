#include "engine/services/signature/signature_service.h"

#include "platform/files/file_environment.h"
#include "platform/files/byte_order.h"
#include "engine/services/signature/big_number.h"
#include "engine/services/signature/digest_generator.h"
#include "engine/services/signature/elliptic_curve_context.h"
#include "engine/services/signature/secure_wipe.h"
#include "engine/services/signature/signature_check.h"
#include "engine/services/signature/signature_file.h"
#include "engine/services/signature/signature_results.h"
#include "engine/services/signature/square_cts.h"
#include "engine/services/signature/stamp_key_setting.h"

#include <sys/random.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>

namespace TVO {

namespace {

using cpPair = CEllipticCurveContext::cpPair;

constexpr const char* kServiceModule = "signature_service";
constexpr size_t kMarkerLength = sizeof(kStampMarker) - 1;
constexpr int kStampDigits = 64;            // digits of s and of r in a stamp
constexpr int kStampNumberMaxChars = 255;   // characters read per number at most
constexpr size_t kPacketBytes = 32;         // the one-time point of an encrypted buffer
constexpr size_t kCipherKeyBytes = 16;

// Seeds the one-time key of encrypt_buffer together with the plaintext.
constexpr char kEncryptionSeedText[] = "tvo-encrypt-seed-1";
static_assert(sizeof(kEncryptionSeedText) - 1 == 18);

// --- records -------------------------------------------------------------

// k words, most significant first, each big-endian.
bool ReadWords(const unsigned char* bytes, int count, SBigNumber& number) {
  if (count < 1 || count > kBigNumberMaxWords) {
    return false;
  }
  uint16_t words[kBigNumberMaxWords];
  for (int i = 0; i < count; ++i) {
    const unsigned char* word = bytes + 2 * (count - 1 - i);
    words[i] = static_cast<uint16_t>(GetBeU16(word));
  }
  BigNumberFromWords(number, words, count);
  return true;
}

// Writes the words of `number` and returns the number of bytes written.
size_t WriteWords(const SBigNumber& number, unsigned char* bytes) {
  const int count = number.word[0];
  for (int i = 0; i < count; ++i) {
    const uint16_t word = number.word[count - i];
    bytes[2 * i] = static_cast<unsigned char>(word >> 8);
    bytes[2 * i + 1] = static_cast<unsigned char>(word);
  }
  return 2 * static_cast<size_t>(count);
}

bool ParsePublicKey(const unsigned char* record, SBigNumber& key) {
  if (record == nullptr) {
    return false;
  }
  const int length = record[0];
  if (length % 2 != 0) {
    return false;
  }
  return ReadWords(record + 1, length / 2, key);
}

void WritePublicKey(const SBigNumber& key, unsigned char* record) {
  record[0] = static_cast<unsigned char>(WriteWords(key, record + 1));
}

bool ParseSignature(const unsigned char* record, cpPair& signature) {
  if (record == nullptr) {
    return false;
  }
  const int total = record[0];
  const int a = record[1];
  if (total < 1 || a < 1 || a > kBigNumberMaxWords || 2 * a + 2 > total) {
    return false;
  }
  const int b = record[2 * a + 2];
  if (b < 1 || b > kBigNumberMaxWords || total != 2 * a + 2 * b + 2) {
    return false;
  }
  return ReadWords(record + 2, a, signature.s) && ReadWords(record + 2 * a + 3, b, signature.r);
}

void WriteSignature(const cpPair& signature, unsigned char* record) {
  size_t at = 1;
  record[at] = static_cast<unsigned char>(signature.s.word[0]);
  at += 1 + WriteWords(signature.s, record + at + 1);
  record[at] = static_cast<unsigned char>(signature.r.word[0]);
  at += 1 + WriteWords(signature.r, record + at + 1);
  record[0] = static_cast<unsigned char>(at - 1);
}

void PrivateKeyFromRecord(CDigestGenerator& generator, const unsigned char* record, SBigNumber& key) {
  TVO_SIG_CHECK(kServiceModule, record != nullptr);
  generator.PrivateKeyFromPassPhrase(record + 1, record[0], key);
}

// --- signing -------------------------------------------------------------

// One-time keys are drawn from the generator, which already holds the pass
// phrase and the data's digest, until the pair is usable. A pair with s = 0
// cannot be written as a record and is skipped like one with r = 0.
void SignDigest(const CEllipticCurveContext& curve, CDigestGenerator& generator,
                const SBigNumber& private_key, const SBigNumber& digest, cpPair& signature) {
  SBigNumber k;
  do {
    generator.TakeNumber(k);
    curve.cpSign(private_key, k, digest, signature);
  } while (signature.r.word[0] == 0 || signature.s.word[0] == 0);
  SecureWipe(k);
}

// --- stamped files -------------------------------------------------------

// A number of the stamp text: hexadecimal digits of either case accumulate;
// control characters and spaces are skipped; any other character, or the
// end of the text, ends the number and is consumed. More than 64 digits do
// not fit a stamp and refuse it.
bool ParseStampNumber(const unsigned char* text, size_t length, size_t& position, SBigNumber& number) {
  std::string digits;
  for (int read = 0; read < kStampNumberMaxChars && position < length; ++read) {
    const unsigned char c = text[position++];
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) {
      if (digits.size() == kStampDigits) {
        return false;
      }
      digits += static_cast<char>(c);
    } else if (c > ' ') {
      break;
    }
  }
  if (digits.empty()) {
    vlClear(number);
    return true;
  }
  return BigNumberFromHex(number, digits, kStampDigits);
}

thread_local SStampReadFailure t_stamp_failure;

int StampFailure(int code, const char* reason, uint64_t offset) {
  t_stamp_failure.reason = reason;
  t_stamp_failure.offset = offset;
  return code;
}

struct STrailer {
  uint64_t content_size = 0;  // bytes before the trailer, line feed included
  cpPair signature{};
};

// The codes with which read_stamped_file and verify_file report the same
// faults of a stamped file.
struct SStampCodes {
  int open_failed;
  int too_short;
  int no_marker;
  int invalid;
};
constexpr SStampCodes kReadCodes = {kPwReadOpenFailed, kPwReadTooShort, kPwReadNoMarker, kPwReadBadSignature};
constexpr SStampCodes kVerifyCodes = {kPwVerifyOpenFailed, kPwVerifyTooShort, kPwVerifyNoMarker,
                                      kPwVerifyInvalid};

// Opens a stamped file and reads its trailer: the marker 140 bytes before
// the end, then s and r as text.
int OpenStamped(const wchar_t* path, const SStampCodes& codes, SignatureFilePtr& file, STrailer& trailer) {
  t_stamp_failure = SStampReadFailure();
  file = OpenSignatureFile(path, "rb");
  if (!file) {
    return StampFailure(codes.open_failed, "cannot open the file", 0);
  }
  if (fseeko(file.get(), -static_cast<off_t>(kStampTrailerSize), SEEK_END) != 0) {
    return StampFailure(codes.too_short, "shorter than the 140-byte stamp", 0);
  }
  const off_t position = ftello(file.get());
  if (position < 0) {
    return StampFailure(codes.too_short, "shorter than the 140-byte stamp", 0);
  }
  trailer.content_size = static_cast<uint64_t>(position);
  unsigned char text[kStampTrailerSize];
  const size_t got = std::fread(text, 1, sizeof(text), file.get());
  if (got < kMarkerLength || std::memcmp(text, kStampMarker, kMarkerLength) != 0) {
    return StampFailure(codes.no_marker, "no stamp marker 140 bytes before the end", trailer.content_size);
  }
  size_t at = kMarkerLength;
  if (!ParseStampNumber(text, got, at, trailer.signature.s)) {
    return StampFailure(codes.invalid, "stamp number s too long", trailer.content_size + kMarkerLength);
  }
  const size_t r_at = at;
  if (!ParseStampNumber(text, got, at, trailer.signature.r)) {
    return StampFailure(codes.invalid, "stamp number r too long", trailer.content_size + r_at);
  }
  // A stamp stands behind a line feed; a file with no room for it is not a
  // stamped file.
  if (trailer.content_size == 0) {
    return StampFailure(codes.invalid, "no line feed before the stamp", 0);
  }
  return kPwOk;
}

bool VerifyWithStampKey(const SBigNumber& digest, const cpPair& signature) {
  SBigNumber key;
  GetStampPublicKeyNumber(key);
  CEllipticCurveContext curve;
  return curve.cpVerify(key, digest, signature) == 1;
}

// Appends the stamp so that a failure leaves the file as it was: a write
// that fails part of the way is cut back to the old size.
bool AppendTrailer(IFile& file, const std::string& trailer) {
  SFileInfo info;
  if (file.Stat(info) != 0) {
    return false;
  }
  size_t done = 0;
  while (done < trailer.size()) {
    const int64_t wrote = file.WriteAt(info.size + done, trailer.data() + done, trailer.size() - done);
    if (wrote < 0 && errno == EINTR) {
      continue;
    }
    if (wrote <= 0) {
      // Nothing more can be done if the undo fails too.
      const int undone = file.Truncate(info.size);
      static_cast<void>(undone);
      return false;
    }
    done += static_cast<size_t>(wrote);
  }
  return true;
}

// --- encryption ----------------------------------------------------------

void CipherKeyFromSecret(const SBigNumber& secret, squareCtsContext& cipher) {
  uint8_t key[kCipherKeyBytes];
  BigNumberToBytesLE(secret, key, sizeof(key));
  squareCtsInit(cipher, key);
  const uint8_t zero_iv[kSquareBlockSize] = {};
  squareCtsSetIV(cipher, zero_iv);
  SecureWipe(key);
}

// The message digest of a file's bytes from offset to its end, hashed where
// they lie in the mapped file: one pass with no copy, which for a large
// glossary source is most of the time its check takes. A file that does not
// map (a stream of another kind) is read through its stream. False when the
// file does not open or the offset cannot be reached.
bool DigestFileFrom(const wchar_t* path, int64_t offset, CDigestGenerator& generator, SBigNumber& digest) {
  std::string utf8;
  std::unique_ptr<IFileMap> mapped;
  if (offset >= 0 && WidePathToUtf8(path, utf8) && !utf8.empty() &&
      FileEnvironment().MapFile(utf8, mapped, true) == 0 && mapped != nullptr) {
    const size_t size = mapped->Size();
    const size_t from = static_cast<uint64_t>(offset) < size ? static_cast<size_t>(offset) : size;
    static const uint8_t kNoBytes = 0;
    buf_prng_set_mac(generator, mapped->Data() != nullptr ? mapped->Data() + from : &kNoBytes, size - from, digest);
    return true;
  }
  SignatureFilePtr file = OpenSignatureFile(path, "rb");
  if (!file || offset < 0 || fseeko(file.get(), static_cast<off_t>(offset), SEEK_SET) != 0) {
    return false;
  }
  prng_set_mac(generator, file.get(), digest);
  return true;
}

}  // namespace

void pw_free(void* memory) { std::free(memory); }

int data_verify(const wchar_t* path, int64_t offset, const unsigned char* signature_record,
                const unsigned char* public_key) {
  cpPair signature;
  SBigNumber key;
  if (!ParseSignature(signature_record, signature) || !ParsePublicKey(public_key, key) || offset < 0) {
    return kPwFailed;
  }
  CDigestGenerator generator;
  SBigNumber digest;
  if (!DigestFileFrom(path, offset, generator, digest)) {
    return kPwFailed;
  }
  CEllipticCurveContext curve;
  return curve.cpVerify(key, digest, signature) == 1 ? kPwOk : kPwFailed;
}

int data_verify(const unsigned char* signature_record, const unsigned char* public_key,
                const unsigned char* data, size_t length) {
  cpPair signature;
  SBigNumber key;
  if (!ParseSignature(signature_record, signature) || !ParsePublicKey(public_key, key) ||
      (data == nullptr && length != 0)) {
    return kPwFailed;
  }
  CDigestGenerator generator;
  SBigNumber digest;
  buf_prng_set_mac(generator, data, length, digest);
  CEllipticCurveContext curve;
  return curve.cpVerify(key, digest, signature) == 1 ? kPwOk : kPwFailed;
}

int builder_data_sign(const wchar_t* path, int64_t offset, unsigned char* signature_record,
                      unsigned char* public_key, const unsigned char* private_key) {
  TVO_SIG_CHECK(kServiceModule, signature_record != nullptr);
  CDigestGenerator generator;
  SBigNumber secret;
  PrivateKeyFromRecord(generator, private_key, secret);
  SBigNumber digest;
  if (!DigestFileFrom(path, offset, generator, digest)) {
    SecureWipe(secret);
    return kPwSignFileFailed;
  }
  CEllipticCurveContext curve;
  if (public_key != nullptr) {
    SBigNumber key;
    curve.cpMakePublicKey(key, secret);
    WritePublicKey(key, public_key);
  }
  cpPair signature;
  SignDigest(curve, generator, secret, digest, signature);
  WriteSignature(signature, signature_record);
  SecureWipe(secret);
  return kPwOk;
}

int data_get_pub(unsigned char* public_key, const unsigned char* private_key) {
  TVO_SIG_CHECK(kServiceModule, public_key != nullptr);
  CDigestGenerator generator;
  SBigNumber secret;
  PrivateKeyFromRecord(generator, private_key, secret);
  CEllipticCurveContext curve;
  SBigNumber key;
  curve.cpMakePublicKey(key, secret);
  WritePublicKey(key, public_key);
  SecureWipe(secret);
  return kPwOk;
}

int encrypt_buffer(const unsigned char* public_key, const unsigned char* plaintext,
                   unsigned char* output, int length, int* output_length) {
  SBigNumber key;
  if (!ParsePublicKey(public_key, key) || plaintext == nullptr || output == nullptr ||
      output_length == nullptr || length < 1 || length > INT_MAX - static_cast<int>(kEncryptedOverhead)) {
    return kPwFailed;
  }
  // The one-time key comes from the generator seeded with a fixed text, the
  // plaintext's SHA-1 and the time, as the format was made. Seed words
  // 11 .. 15 also get bytes from the system's random source, so that the
  // key cannot be recomputed from a guessed plaintext; decryption does not
  // depend on how the key was chosen.
  CDigestGenerator generator;
  uint32_t words[5];
  Sha1Words(reinterpret_cast<const uint8_t*>(kEncryptionSeedText), sizeof(kEncryptionSeedText) - 1, words);
  generator.SetSeed(1, words, 5);
  Sha1Words(plaintext, static_cast<size_t>(length), words);
  generator.SetSeed(6, words, 5);
  if (getrandom(words, sizeof(words), 0) == static_cast<ssize_t>(sizeof(words))) {
    generator.SetSeed(11, words, 5);
  }
  const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
  generator.SetSeed(16, &now, 1);
  generator.SetWordsInUse(17);
  SecureWipe(words);

  SBigNumber k;
  generator.TakeNumber(k);
  CEllipticCurveContext curve;
  SBigNumber message;
  if (!curve.cpEncodeSecret(key, message, k)) {
    SecureWipe(k);
    return kPwFailed;
  }
  BigNumberToBytesLE(message, output, kPacketBytes);

  // Padding: up to 15 bytes get 17 - len bytes of that value, longer odd
  // lengths two bytes of 2, longer even lengths none; so the padded length is
  // odd exactly when padding is present.
  size_t padded = static_cast<size_t>(length);
  size_t pad = 0;
  if (length <= 15) {
    pad = 17 - static_cast<size_t>(length);
  } else if (length % 2 != 0) {
    pad = 2;
  }
  unsigned char* body = output + kPacketBytes;
  std::memmove(body, plaintext, static_cast<size_t>(length));
  std::memset(body + padded, static_cast<int>(pad), pad);
  padded += pad;

  squareCtsContext cipher;
  CipherKeyFromSecret(k, cipher);
  squareCtsEncrypt(cipher, body, padded);
  squareCtsFinal(cipher);
  SecureWipe(k);
  *output_length = static_cast<int>(kPacketBytes + padded);
  return kPwOk;
}

int decrypt_buffer(const unsigned char* private_key, const unsigned char* encrypted,
                   unsigned char* output, int length, int* plaintext_length) {
  if (private_key == nullptr || encrypted == nullptr || output == nullptr || plaintext_length == nullptr ||
      length < static_cast<int>(kPacketBytes + kSquareBlockSize)) {
    return kPwFailed;
  }
  CDigestGenerator generator;
  SBigNumber secret;
  PrivateKeyFromRecord(generator, private_key, secret);
  SBigNumber message;
  BigNumberFromBytesLE(message, encrypted, kPacketBytes);
  CEllipticCurveContext curve;
  SBigNumber shared;
  const bool decoded = curve.cpDecodeSecret(secret, message, shared);
  SecureWipe(secret);
  if (!decoded) {
    return kPwFailed;
  }
  const size_t body_length = static_cast<size_t>(length) - kPacketBytes;
  std::memmove(output, encrypted + kPacketBytes, body_length);
  squareCtsContext cipher;
  CipherKeyFromSecret(shared, cipher);
  squareCtsDecrypt(cipher, output, body_length);
  squareCtsFinal(cipher);
  SecureWipe(shared);

  size_t plain = body_length;
  if (body_length % 2 != 0) {
    const unsigned char pad = output[body_length - 1];
    bool valid = pad >= 1 && pad <= 16;
    for (size_t i = 1; valid && i <= pad; ++i) {
      valid = output[body_length - i] == pad;
    }
    if (!valid) {
      SecureWipe(output, body_length);
      return kPwFailed;
    }
    plain -= pad;
  }
  *plaintext_length = static_cast<int>(plain);
  return kPwOk;
}

const SStampReadFailure& GetStampReadFailure() {
  return t_stamp_failure;
}

int read_stamped_file(const wchar_t* path, unsigned char** content, int* size) {
  t_stamp_failure = SStampReadFailure();
  if (content == nullptr || size == nullptr) {
    return kPwReadOpenFailed;
  }
  *content = nullptr;
  *size = 0;
  SignatureFilePtr file;
  STrailer trailer;
  if (const int result = OpenStamped(path, kReadCodes, file, trailer); result != kPwOk) {
    return result;
  }
  if (trailer.content_size > static_cast<uint64_t>(INT_MAX)) {
    return StampFailure(kPwReadNoMemory, "content too large to hand out", 0);
  }
  const size_t content_size = static_cast<size_t>(trailer.content_size);
  unsigned char* buffer = static_cast<unsigned char*>(std::malloc(content_size));
  if (buffer == nullptr) {
    return StampFailure(kPwReadNoMemory, "out of memory", 0);
  }
  if (fseeko(file.get(), 0, SEEK_SET) != 0 ||
      std::fread(buffer, 1, content_size, file.get()) != content_size) {
    std::free(buffer);
    return StampFailure(kPwReadShortRead, "the content could not be read whole", 0);
  }
  // The line feed before the marker is handed out with the content but is
  // not covered by the signature: it must be exactly that byte.
  CDigestGenerator generator;
  SBigNumber digest;
  buf_prng_set_mac(generator, buffer, content_size - 1, digest);
  if (buffer[content_size - 1] != '\n') {
    std::free(buffer);
    return StampFailure(kPwReadBadSignature, "no line feed before the stamp", content_size - 1);
  }
  if (!VerifyWithStampKey(digest, trailer.signature)) {
    std::free(buffer);
    return StampFailure(kPwReadBadSignature, "the signature does not verify with the stamp key",
                        trailer.content_size);
  }
  *content = buffer;
  *size = static_cast<int>(content_size);
  return kPwOk;
}

int verify_file(const wchar_t* path) {
  t_stamp_failure = SStampReadFailure();
  SignatureFilePtr file;
  STrailer trailer;
  if (const int result = OpenStamped(path, kVerifyCodes, file, trailer); result != kPwOk) {
    return result;
  }
  const off_t signed_size = static_cast<off_t>(trailer.content_size - 1);
  if (fseeko(file.get(), signed_size, SEEK_SET) != 0 || std::fgetc(file.get()) != '\n' ||
      fseeko(file.get(), 0, SEEK_SET) != 0) {
    return StampFailure(kPwVerifyInvalid, "no line feed before the stamp", static_cast<uint64_t>(signed_size));
  }
  CDigestGenerator generator;
  SBigNumber digest;
  my_prng_set_mac(generator, file.get(), static_cast<uint64_t>(signed_size), digest);
  if (!VerifyWithStampKey(digest, trailer.signature)) {
    return StampFailure(kPwVerifyInvalid, "the signature does not verify with the stamp key", trailer.content_size);
  }
  return kPwOk;
}

namespace {

// The stamp for the content that digestOf digests, made with the key of the
// pass phrase; kPwStampWrongKey when that key is not the stamp key. The key
// is made before the digest: both draw on the generator, and the stamp of a
// given content and key is always the same.
int MakeStamp(const char* pass_phrase, const std::function<void(CDigestGenerator&, SBigNumber&)>& digestOf,
              std::string& trailer) {
  const char* phrase = pass_phrase != nullptr ? pass_phrase : "";
  CDigestGenerator generator;
  SBigNumber secret;
  generator.PrivateKeyFromPassPhrase(reinterpret_cast<const uint8_t*>(phrase), std::strlen(phrase), secret);
  SBigNumber digest;
  digestOf(generator, digest);
  CEllipticCurveContext curve;
  SBigNumber key;
  curve.cpMakePublicKey(key, secret);
  SBigNumber stamp_key;
  GetStampPublicKeyNumber(stamp_key);
  if (!vlEqual(key, stamp_key)) {
    SecureWipe(secret);
    return kPwStampWrongKey;
  }
  cpPair signature;
  SignDigest(curve, generator, secret, digest, signature);
  SecureWipe(secret);
  trailer = "\n" + std::string(kStampMarker) + BigNumberToHex(signature.s, kStampDigits) + ":" +
            BigNumberToHex(signature.r, kStampDigits);
  return kPwOk;
}

}  // namespace

int stamp_file(const wchar_t* path, const char* pass_phrase) {
  std::string utf8;
  std::unique_ptr<IFile> target;
  if (WidePathToUtf8(path, utf8) && !utf8.empty()) {
    target = FileEnvironment().Open(utf8, "r+b", 0666);
  }
  SignatureFilePtr file = target ? OpenSignatureFile(path, "rb") : nullptr;
  if (!file) {
    return kPwStampOpenFailed;
  }
  std::string trailer;
  const int result = MakeStamp(
      pass_phrase, [&file](CDigestGenerator& generator, SBigNumber& digest) { prng_set_mac(generator, file.get(), digest); },
      trailer);
  file.reset();
  if (result != kPwOk) {
    return result;
  }
  return AppendTrailer(*target, trailer) ? kPwOk : kPwStampWriteFailed;
}

int StampBytes(std::string& content, const char* pass_phrase) {
  std::string trailer;
  const int result = MakeStamp(
      pass_phrase,
      [&content](CDigestGenerator& generator, SBigNumber& digest) {
        buf_prng_set_mac(generator, reinterpret_cast<const uint8_t*>(content.data()), content.size(), digest);
      },
      trailer);
  if (result != kPwOk) {
    return result;
  }
  content += trailer;
  return kPwOk;
}

}  // namespace TVO

namespace {

// The service object: no state of its own, every call goes to the function
// of the same name.
class BPegwitImpl final : public IBPegwit {
 public:
  void pw_free(void* memory) override { TVO::pw_free(memory); }
  int data_verify(const wchar_t* path, int64_t offset, const unsigned char* signature,
                  const unsigned char* public_key) override {
    return TVO::data_verify(path, offset, signature, public_key);
  }
  int data_verify(const unsigned char* signature, const unsigned char* public_key,
                  const unsigned char* data, size_t length) override {
    return TVO::data_verify(signature, public_key, data, length);
  }
  int builder_data_sign(const wchar_t* path, int64_t offset, unsigned char* signature,
                        unsigned char* public_key, const unsigned char* private_key) override {
    return TVO::builder_data_sign(path, offset, signature, public_key, private_key);
  }
  int data_get_pub(unsigned char* public_key, const unsigned char* private_key) override {
    return TVO::data_get_pub(public_key, private_key);
  }
  int encrypt_buffer(const unsigned char* public_key, const unsigned char* plaintext, unsigned char* output,
                     int length, int* output_length) override {
    return TVO::encrypt_buffer(public_key, plaintext, output, length, output_length);
  }
  int decrypt_buffer(const unsigned char* private_key, const unsigned char* encrypted, unsigned char* output,
                     int length, int* plaintext_length) override {
    return TVO::decrypt_buffer(private_key, encrypted, output, length, plaintext_length);
  }
  int read_stamped_file(const wchar_t* path, unsigned char** content, int* size) override {
    return TVO::read_stamped_file(path, content, size);
  }
  int stamp_file(const wchar_t* path, const char* pass_phrase) override {
    return TVO::stamp_file(path, pass_phrase);
  }
  int verify_file(const wchar_t* path) override { return TVO::verify_file(path); }
};

}  // namespace

IBPegwit* GetPWImpl() {
  static BPegwitImpl service;
  return &service;
}

IBPegwit* GetPW() { return GetPWImpl(); }

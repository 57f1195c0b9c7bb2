/*
 * Tests the signature service from key records up to stamped files, through both the service
 * object and the free functions it forwards to. Most tests derive their key records from one test
 * pass phrase, put a file in a temporary folder, sign, stamp or encrypt, then alter a byte, a
 * length or a key and compare the result code. The stamp key is a setting that outlives a single
 * test, so the fixture installs the test key and puts the default back, and the tests without a
 * fixture do the same by hand. The last two tests replace the file layer's environment, so that
 * files live in memory and writes can be made to fail at chosen points.
 */
#include "engine/services/signature/signature_service.h"

#include "platform/files/atomic_file.h"
#include "platform/files/testing/file_environment_doubles.h"
#include "engine/services/signature/elliptic_curve_context.h"
#include "engine/services/signature/signature_file.h"
#include "engine/services/signature/signature_results.h"
#include "engine/services/signature/square_cts.h"
#include "engine/services/signature/stamp_key_setting.h"
#include "engine/services/signature/test_keys.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace TVO {
namespace {

using Bytes = std::vector<unsigned char>;

// The vector is first filled with the length in all its bytes, then the copy overwrites all but
// the first. "wrong" gives six bytes: 5 and the five letters. The length has to fit one byte, so a
// pass phrase may have at most 255 characters.
Bytes PrivateRecord(const std::string& pass_phrase) {
  Bytes record(pass_phrase.size() + 1, static_cast<unsigned char>(pass_phrase.size()));
  std::memcpy(record.data() + 1, pass_phrase.data(), pass_phrase.size());
  return record;
}

// The buffer is zeroed and far larger than a record, so bytes past the record's end read as zero.
// Tests that compare or enlarge records rely on that.
Bytes TestPublicRecord() {
  Bytes record(256);
  data_get_pub(record.data(), PrivateRecord(TestKeys::kTestOnlyPassPhrase).data());
  return record;
}

// High nibble first and in lower case, so that a big-endian record body reads like the hex text of
// the key setting: the byte 0x1f becomes "1f".
std::string Hex(const unsigned char* bytes, size_t length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < length; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0xF];
  }
  return text;
}

// An even number whose x has no point of the curve.
SBigNumber NonPoint() {
  CEllipticCurveContext curve;
  SBigNumber number;
  CEllipticCurveContext::ecPoint point;
  // Tries 4, 6, 8 and so on, and stops at the first number that does not unpack. Doubling keeps
  // the lowest bit clear, and the cast keeps the number within one 16-bit word, which the one-word
  // key record built from it further down depends on.
  for (uint16_t x = 2;; ++x) {
    vlShortSet(number, static_cast<uint16_t>(2 * x));
    if (!curve.ecUnpack(point, number)) {
      return number;
    }
  }
}

// Gives each test a fresh folder and the test key as the stamp key. Without that key, stamping
// with the test pass phrase would be refused with code 2.
class SignatureServiceTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char folder[] = "/tmp/tvo_signature_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    ASSERT_TRUE(SetStampPublicKey(TestKeys::kTestOnlyPublicKey));
  }
  void TearDown() override {
    // Restored here, after the test body, because some tests switch the key halfway and others may
    // return early from a failed assertion.
    ASSERT_TRUE(SetStampPublicKey(kDefaultStampPublicKey));
    std::filesystem::remove_all(folder_);
  }

  // The folder is widened char by char, which holds only because its name is plain ASCII. The file
  // name itself may contain other characters.
  std::wstring Path(const std::wstring& name) const {
    return std::wstring(folder_.begin(), folder_.end()) + L"/" + name;
  }
  // The streams below take narrow paths, so the wide path is converted to UTF-8 and the test
  // reaches the same file as the service.
  static std::string Narrow(const std::wstring& path) {
    std::string utf8;
    EXPECT_TRUE(WidePathToUtf8(path.c_str(), utf8));
    return utf8;
  }
  // Replaces the whole file, so one path can serve a series of cases without leftovers from a
  // longer predecessor.
  static void Write(const std::wstring& path, const std::string& bytes) {
    std::ofstream file(Narrow(path), std::ios::binary | std::ios::trunc);
    file << bytes;
  }
  static std::string Read(const std::wstring& path) {
    std::ifstream file(Narrow(path), std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
  }
  // read_stamped_file's result, and its content when valid.
  static int ReadStamped(const std::wstring& path, std::string* content = nullptr) {
    unsigned char* data = nullptr;
    int size = -1;
    const int result = GetPW()->read_stamped_file(path.c_str(), &data, &size);
    if (result == kPwOk) {
      if (content != nullptr) {
        content->assign(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
      }
      // The content belongs to the service's allocator and has to go back through pw_free, after
      // the copy above has been taken.
      GetPW()->pw_free(data);
    } else {
      // A refused file must leave the caller's pointer as it was, since callers free the content
      // only on success.
      EXPECT_EQ(data, nullptr);
    }
    return result;
  }

  std::string folder_;
};

TEST_F(SignatureServiceTest, ServiceIsOneObjectForAllThreads) {
  std::vector<IBPegwit*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    // Each thread writes only its own element of a vector that no longer grows, so no lock is
    // needed; the joins below make the results visible to this thread.
    threads.emplace_back([&seen, i] { seen[i] = GetPW(); });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (IBPegwit* service : seen) {
    EXPECT_EQ(service, GetPW());
  }
  EXPECT_NE(GetPW(), nullptr);
}

TEST_F(SignatureServiceTest, KeysAndTheStampKeySetting) {
  const Bytes key = TestPublicRecord();
  // 32 bytes are 16 words, a packed point of 256 bits, which gives the 64 hex digits compared
  // next.
  ASSERT_EQ(key[0], 32);
  EXPECT_EQ(Hex(key.data() + 1, key[0]), TestKeys::kTestOnlyPublicKey);

  EXPECT_EQ(GetStampPublicKey(), TestKeys::kTestOnlyPublicKey);
  ASSERT_TRUE(SetStampPublicKey(kDefaultStampPublicKey));
  EXPECT_EQ(GetStampPublicKey(), kDefaultStampPublicKey);
  const std::string non_point = BigNumberToHex(NonPoint(), 64);
  // The first three are refused for their text, the last one because it is no point of the curve.
  // The default key set just before must survive all four refusals.
  for (const std::string& bad : {std::string(), std::string("xyz"), std::string(65, '1'), non_point}) {
    EXPECT_FALSE(SetStampPublicKey(bad)) << bad;
  }
  EXPECT_EQ(GetStampPublicKey(), kDefaultStampPublicKey);
}

// The signed range starts at offset 6, right behind "HEADER". Verification must therefore agree
// between the file read from 6 and the payload in memory, and fail as soon as the range moves by
// one byte at either end.
TEST_F(SignatureServiceTest, SignedFileVerifiesFromItsOffset) {
  const std::wstring path = Path(L"signed.dat");
  const std::string payload = "glossary records \x01\x02\xff and more";
  Write(path, "HEADER" + payload);
  const Bytes secret = PrivateRecord(TestKeys::kTestOnlyPassPhrase);
  Bytes signature(kMaxSignatureRecord), key(kMaxPublicKeyRecord);
  ASSERT_EQ(GetPW()->builder_data_sign(path.c_str(), 6, signature.data(), key.data(), secret.data()), 0);
  const Bytes expected_key = TestPublicRecord();
  // The record takes 33 of the 37 bytes. The remaining four match because both buffers started out
  // zeroed.
  EXPECT_EQ(key, Bytes(expected_key.begin(), expected_key.begin() + kMaxPublicKeyRecord));
  // The first byte does not count itself, hence the + 1. With a = b = 18 the record reaches its
  // limit: 2 * 18 + 2 * 18 + 2 = 74, and 75 with the length byte.
  EXPECT_LE(signature[0] + 1u, kMaxSignatureRecord);

  Bytes again(kMaxSignatureRecord);
  ASSERT_EQ(GetPW()->builder_data_sign(path.c_str(), 6, again.data(), nullptr, secret.data()), 0);
  EXPECT_EQ(again, signature);  // the one-time key follows from pass phrase and data

  EXPECT_EQ(GetPW()->data_verify(path.c_str(), 6, signature.data(), key.data()), 0);
  const auto* data = reinterpret_cast<const unsigned char*>(payload.data());
  EXPECT_EQ(GetPW()->data_verify(signature.data(), key.data(), data, payload.size()), 0);
  EXPECT_EQ(GetPW()->data_verify(path.c_str(), 5, signature.data(), key.data()), 1);
  EXPECT_EQ(GetPW()->data_verify(signature.data(), key.data(), data, payload.size() - 1), 1);
  // A well-formed record of a different key, so the refusal comes from the signature check and not
  // from parsing.
  const Bytes other = [] {
    Bytes record(kMaxPublicKeyRecord);
    data_get_pub(record.data(), PrivateRecord("another pass phrase").data());
    return record;
  }();
  EXPECT_EQ(GetPW()->data_verify(path.c_str(), 6, signature.data(), other.data()), 1);

  std::string changed = "HEADER" + payload;
  // Index 10 lies behind the six header bytes, so the flipped bit is in the signed range, at
  // payload index 4.
  changed[10] ^= 0x01;
  Write(path, changed);
  EXPECT_EQ(GetPW()->data_verify(path.c_str(), 6, signature.data(), key.data()), 1);

  const std::wstring missing = Path(L"missing.dat");
  EXPECT_EQ(GetPW()->data_verify(missing.c_str(), 0, signature.data(), key.data()), 1);
  EXPECT_EQ(GetPW()->builder_data_sign(missing.c_str(), 0, again.data(), nullptr, secret.data()), -1);
  // The file exists here, but it cannot be positioned at a negative offset, which gives the same
  // -1 as a missing file.
  EXPECT_EQ(GetPW()->builder_data_sign(path.c_str(), -1, again.data(), nullptr, secret.data()), -1);
}

TEST_F(SignatureServiceTest, MalformedRecordsAreRefused) {
  const std::wstring path = Path(L"data.bin");
  Write(path, "data");
  // Records are held in 256 bytes so that a length raised by a case, such as 38 for the key or 19
  // words for s, still ends inside the buffer.
  Bytes signature(256), key = TestPublicRecord();
  ASSERT_EQ(builder_data_sign(path.c_str(), 0, signature.data(), nullptr,
                              PrivateRecord(TestKeys::kTestOnlyPassPhrase).data()),
            0);
  const auto* data = reinterpret_cast<const unsigned char*>("data");
  // The unaltered records have to verify first; otherwise the refusals below would prove nothing
  // about the altered byte.
  ASSERT_EQ(data_verify(signature.data(), key.data(), data, 4), 0);
  const size_t a = signature[1];
  // T is at 0, a at 1 and the words of s fill 2 to 2a + 1, so b follows at 2a + 2. With a = 16
  // that is index 34.
  const size_t b_at = 2 * a + 2;

  struct Case {
    const char* what;
    size_t index;
    unsigned char value;
    bool in_key;
  };
  // Every case changes one length byte of a valid record. The values sit just outside what is
  // allowed: 0 and 19 for word counts of 1 to 18, an odd or zero key length, and a T that
  // disagrees with a and b by one.
  const Case cases[] = {
      {"T one too large", 0, static_cast<unsigned char>(signature[0] + 1), false},
      {"T one too small", 0, static_cast<unsigned char>(signature[0] - 1), false},
      {"a = 0", 1, 0, false},
      {"a = 19", 1, 19, false},
      {"b = 0", b_at, 0, false},
      {"b = 19", b_at, 19, false},
      {"key length odd", 0, 31, true},
      {"key length 0", 0, 0, true},
      {"key of 19 words", 0, 38, true},
  };
  for (const Case& c : cases) {
    // Fresh copies, so that one case's damage does not carry over to the next.
    Bytes bad_signature = signature, bad_key = key;
    (c.in_key ? bad_key : bad_signature)[c.index] = c.value;
    EXPECT_EQ(data_verify(bad_signature.data(), bad_key.data(), data, 4), 1) << c.what;
    EXPECT_EQ(data_verify(path.c_str(), 0, bad_signature.data(), bad_key.data()), 1) << c.what;
  }
}

TEST_F(SignatureServiceTest, EncryptedBuffersRoundTrip) {
  const Bytes key = TestPublicRecord();
  const Bytes secret = PrivateRecord(TestKeys::kTestOnlyPassPhrase);
  struct Case {
    int length;
    int encrypted;
  };
  // The one-time point takes 32 bytes. Lengths 16 and 100 go unpadded, giving 48 and 132. The odd
  // lengths are padded to an odd body of at least 17 bytes: 1 gets 16 bytes of padding, 15 and 17
  // get two each, so the totals are 49, 49 and 51.
  for (const Case& c : {Case{1, 49}, Case{15, 49}, Case{16, 48}, Case{17, 51}, Case{100, 132}, Case{101, 135}}) {
    Bytes plain(static_cast<size_t>(c.length));
    for (size_t i = 0; i < plain.size(); ++i) {
      // As 37 is odd, the values do not repeat within 256 bytes, so a swapped or shifted block
      // would show in the comparison.
      plain[i] = static_cast<unsigned char>(i * 37 + 5);
    }
    Bytes encrypted(plain.size() + kEncryptedOverhead);
    int encrypted_length = 0;
    ASSERT_EQ(GetPW()->encrypt_buffer(key.data(), plain.data(), encrypted.data(), c.length, &encrypted_length), 0);
    EXPECT_EQ(encrypted_length, c.encrypted) << "length " << c.length;
    // Decryption writes the padding too, so the room is that of the whole body: 17 bytes for a
    // plaintext of one. The reported length then tells where the plaintext ends.
    Bytes decrypted(static_cast<size_t>(encrypted_length - 32));
    int plain_length = 0;
    ASSERT_EQ(GetPW()->decrypt_buffer(secret.data(), encrypted.data(), decrypted.data(), encrypted_length,
                                      &plain_length),
              0);
    ASSERT_EQ(plain_length, c.length);
    EXPECT_EQ(Bytes(decrypted.begin(), decrypted.begin() + plain_length), plain);

    // The point has an even size, so an even total means an even body, which carries no padding.
    // Odd totals are left out because a wrong key there runs into the padding check, and the
    // result depends on the garbage it produces.
    if (encrypted_length % 2 == 0) {
      // A wrong key is not detected on an unpadded buffer: it gives other bytes.
      ASSERT_EQ(GetPW()->decrypt_buffer(PrivateRecord("wrong").data(), encrypted.data(), decrypted.data(),
                                        encrypted_length, &plain_length),
                0);
      EXPECT_NE(Bytes(decrypted.begin(), decrypted.begin() + plain_length), plain);
    }
  }
}

TEST_F(SignatureServiceTest, EncryptionRefusesBadKeysAndEmptyText) {
  const unsigned char plain[4] = {1, 2, 3, 4};
  Bytes out(64);
  int length = 0;
  const Bytes key = TestPublicRecord();
  EXPECT_EQ(encrypt_buffer(key.data(), plain, out.data(), 0, &length), 1);
  Bytes bad_key = key;
  bad_key[0] = 0;
  EXPECT_EQ(encrypt_buffer(bad_key.data(), plain, out.data(), 4, &length), 1);
  const SBigNumber non_point = NonPoint();
  // A record of one word: length 2, then the word with its high byte first. word[1] is the least
  // significant word and holds the whole number.
  const unsigned char non_point_key[3] = {2, static_cast<unsigned char>(non_point.word[1] >> 8),
                                          static_cast<unsigned char>(non_point.word[1])};
  EXPECT_EQ(encrypt_buffer(non_point_key, plain, out.data(), 4, &length), 1);
}

// Encrypted buffers made here by hand, to reach the checks of decryption.
TEST_F(SignatureServiceTest, DecryptionRefusesBadPaddingAndForeignPoints) {
  CEllipticCurveContext curve;
  SBigNumber recipient;
  const std::string hex = TestKeys::kTestOnlyPublicKey;
  ASSERT_TRUE(BigNumberFromHex(recipient, hex, 64));
  SBigNumber k, message;
  // A fixed one-time secret keeps the buffers the same on each run.
  vlShortSet(k, 12345);
  // Leaves the packed one-time point in message and the shared value in k. From here on k is no
  // longer 12345 but the source of the cipher key.
  ASSERT_TRUE(curve.cpEncodeSecret(recipient, message, k));

  // Builds a buffer in the service's layout around any body: the point, then the body encrypted
  // under the low 16 bytes of the shared value. The body must already contain its padding, which
  // lets a case supply padding that encrypt_buffer would not produce.
  auto make = [&](const Bytes& body) {
    Bytes buffer(32);
    BigNumberToBytesLE(message, buffer.data(), 32);
    Bytes encrypted = body;
    uint8_t cipher_key[16];
    BigNumberToBytesLE(k, cipher_key, 16);
    squareCtsContext cipher;
    squareCtsInit(cipher, cipher_key);
    squareCtsSetIV(cipher, nullptr);
    squareCtsEncrypt(cipher, encrypted.data(), encrypted.size());
    buffer.insert(buffer.end(), encrypted.begin(), encrypted.end());
    return buffer;
  };
  // 17 bytes whose last one says 16, so 17 - 16 leaves the single byte 'x'.
  Bytes padded_one(17, 16);
  padded_one[0] = 'x';
  Bytes pad_zero(17, 0);
  // Internally consistent, but 17 exceeds the largest padding of 16.
  Bytes pad_seventeen(17, 17);
  // The last byte claims three bytes of padding, but the other two at 16 and 17 hold 9 and 7, so
  // the padding is not uniform.
  Bytes pad_mixed(19, 7);
  pad_mixed[18] = 3;
  pad_mixed[16] = 9;
  struct Case {
    const char* what;
    Bytes body;
    int result;
    int length;
  };
  // The final row shows that an even body is never searched for padding: its trailing zeros come
  // back as data, all 18 of them.
  const Case cases[] = {
      {"one byte and 16 of padding", padded_one, 0, 1},
      {"padding value 0", pad_zero, 1, 0},
      {"padding value 17", pad_seventeen, 1, 0},
      {"padding bytes differ", pad_mixed, 1, 0},
      {"even length: no padding", Bytes(18, 0), 0, 18},
  };
  const Bytes secret = PrivateRecord(TestKeys::kTestOnlyPassPhrase);
  for (const Case& c : cases) {
    const Bytes buffer = make(c.body);
    Bytes out(buffer.size());
    int length = -1;
    EXPECT_EQ(decrypt_buffer(secret.data(), buffer.data(), out.data(), static_cast<int>(buffer.size()), &length),
              c.result)
        << c.what;
    if (c.result == 0) {
      EXPECT_EQ(length, c.length) << c.what;
    }
  }

  Bytes foreign = make(Bytes(18, 0));
  // Only the point is replaced; the body behind it stays as it was encrypted.
  BigNumberToBytesLE(NonPoint(), foreign.data(), 32);
  Bytes out(foreign.size());
  int length = 0;
  EXPECT_EQ(decrypt_buffer(secret.data(), foreign.data(), out.data(), static_cast<int>(foreign.size()), &length), 1);
  EXPECT_EQ(decrypt_buffer(secret.data(), foreign.data(), out.data(), 47, &length), 1);
}

TEST_F(SignatureServiceTest, StampedFileVerifiesAndHandsOutItsContent) {
  const std::wstring path = Path(L"st\u00e4mp.dat");
  const std::string content = "registry data\n\x00\x01 binary\xff";
  Write(path, content);
  ASSERT_EQ(GetPW()->stamp_file(path.c_str(), TestKeys::kTestOnlyPassPhrase), 0);
  const std::string stamped = Read(path);
  // The stamp adds 141 bytes: a line feed, 11 for the marker, 64 digits, a colon and 64 digits.
  ASSERT_EQ(stamped.size(), content.size() + 141);
  EXPECT_EQ(stamped.substr(0, content.size()), content);
  EXPECT_TRUE(std::regex_match(stamped.substr(content.size()),
                               std::regex("\ntalverosig=[0-9a-f]{64}:[0-9a-f]{64}")));

  EXPECT_EQ(GetPW()->verify_file(path.c_str()), 0);
  std::string handed_out;
  ASSERT_EQ(ReadStamped(path, &handed_out), 0);
  // Only the 140 bytes from the marker on are cut off, so the line feed that stamping added
  // remains at the end of the content.
  EXPECT_EQ(handed_out, content + "\n");

  // Digits of either case read alike.
  std::string upper = stamped;
  // Starts 12 bytes past the content, beyond the line feed and the 11 characters of the marker,
  // which has to keep its case. The colon is unaffected by toupper.
  for (size_t i = content.size() + 12; i < upper.size(); ++i) {
    upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[i])));
  }
  Write(path, upper);
  EXPECT_EQ(GetPW()->verify_file(path.c_str()), 0);
  EXPECT_EQ(ReadStamped(path), 0);

  // Against another stamp key the same file does not verify.
  ASSERT_TRUE(SetStampPublicKey(kDefaultStampPublicKey));
  EXPECT_EQ(GetPW()->verify_file(path.c_str()), 1);
  EXPECT_EQ(ReadStamped(path), 14);
}

TEST_F(SignatureServiceTest, ChangedStampedFilesAreRefused) {
  const std::wstring path = Path(L"changed.dat");
  const std::string content(300, 'c');
  Write(path, content);
  ASSERT_EQ(stamp_file(path.c_str(), TestKeys::kTestOnlyPassPhrase), 0);
  const std::string stamped = Read(path);
  const size_t trailer = content.size() + 1;  // where the marker starts

  // Overwrites without inserting, so the size stays at 441 and the marker is still found 140 bytes
  // before the end.
  auto changed = [&](size_t at, char value) {
    std::string copy = stamped;
    copy[at] = value;
    return copy;
  };
  std::string long_number = stamped;  // s of 65 digits, r of 63
  // The colon at 64 digits becomes a digit and the first digit of r becomes the colon. The total
  // size is unchanged, so the file gets past the marker check and is refused for its numbers.
  long_number[trailer + 11 + 64] = '0';
  long_number[trailer + 11 + 65] = ':';
  struct Case {
    const char* what;
    std::string file;
  };
  // The two digit cases write '1' over a '0' and '0' over anything else, so the new digit is sure
  // to differ from the old one.
  const Case cases[] = {
      {"content byte", changed(17, 'd')},
      {"line feed before the marker", changed(trailer - 1, ' ')},
      {"digit of s", changed(trailer + 20, stamped[trailer + 20] == '0' ? '1' : '0')},
      {"digit of r", changed(stamped.size() - 1, stamped.back() == '0' ? '1' : '0')},
      {"number of 65 digits", long_number},
  };
  for (const Case& c : cases) {
    Write(path, c.file);
    EXPECT_EQ(GetPW()->verify_file(path.c_str()), 1) << c.what;
    EXPECT_EQ(ReadStamped(path), 14) << c.what;
  }
}

TEST_F(SignatureServiceTest, ShortUnmarkedAndMissingFilesGetTheirCodes) {
  const std::string marker = kStampMarker;
  struct Case {
    const char* what;
    std::string file;
    int read_result;
    int verify_result;
  };
  // The size is checked before the marker, and the marker before the signature. In the fourth row
  // marker and digits make 11 + 128 = 139 bytes, so the marker starts one byte too late. The last
  // row is exactly 140 bytes: it passes the first two checks and fails at the signature, with no
  // content in front.
  const Case cases[] = {
      {"empty", "", 10, 10},
      {"139 bytes", std::string(139, 'x'), 10, 10},
      {"140 bytes without marker", std::string(140, 'x'), 11, 9},
      {"marker one byte off", std::string(200, 'x') + marker + std::string(128, '0'), 11, 9},
      {"140 bytes beginning with the marker", marker + std::string(64, '1') + ":" + std::string(64, '1'), 14, 1},
  };
  const std::wstring path = Path(L"short.dat");
  for (const Case& c : cases) {
    Write(path, c.file);
    EXPECT_EQ(ReadStamped(path), c.read_result) << c.what;
    EXPECT_EQ(GetPW()->verify_file(path.c_str()), c.verify_result) << c.what;
  }
  const std::wstring missing = Path(L"missing.dat");
  EXPECT_EQ(ReadStamped(missing), 1);
  EXPECT_EQ(GetPW()->verify_file(missing.c_str()), 8);
  EXPECT_EQ(GetPW()->stamp_file(missing.c_str(), TestKeys::kTestOnlyPassPhrase), 1);
  // A lone surrogate has no UTF-8 form, so the name cannot be converted; the service reports this
  // as a file it cannot open.
  const std::wstring not_a_path = Path(std::wstring(1, static_cast<wchar_t>(0xD800)));
  EXPECT_EQ(ReadStamped(not_a_path), 1);
  EXPECT_EQ(GetPW()->verify_file(not_a_path.c_str()), 8);
}

TEST_F(SignatureServiceTest, StampedFileRefusalsSayWhyAndWhere) {
  const std::wstring path = Path(L"why.dat");
  const std::string content(300, 'c');
  Write(path, content);
  ASSERT_EQ(stamp_file(path.c_str(), TestKeys::kTestOnlyPassPhrase), 0);
  const std::string stamped = Read(path);
  // The content is 300 bytes and the line feed is at 300, so the marker starts at 301. The
  // expected offsets follow from it: 300 for the missing line feed and 312 for the first digit of
  // s. A changed content byte is reported at 301 and not at 17, since the signature cannot tell
  // which byte differs.
  const size_t marker = content.size() + 1;
  std::string long_number = stamped;  // s of 65 digits
  long_number[marker + 11 + 64] = '0';
  std::string bad_content = stamped;
  bad_content[17] = 'd';
  std::string no_line_feed = stamped;
  no_line_feed[marker - 1] = ' ';
  const struct {
    const char* what;
    std::string file;
    const char* reason;
    uint64_t offset;
  } cases[] = {
      {"empty", "", "shorter than the 140-byte stamp", 0},
      {"no marker", std::string(150, 'x'), "no stamp marker 140 bytes before the end", 10},
      {"content changed", bad_content, "the signature does not verify with the stamp key", marker},
      {"no line feed", no_line_feed, "no line feed before the stamp", marker - 1},
      {"number of 65 digits", long_number, "stamp number s too long", marker + 11},
  };
  for (const auto& c : cases) {
    Write(path, c.file);
    // Both readers have to record the same reason, although their result codes differ. The reason
    // is kept per thread, so it is read on the thread that made the call.
    EXPECT_NE(ReadStamped(path), kPwOk) << c.what;
    ASSERT_NE(GetStampReadFailure().reason, nullptr) << c.what;
    EXPECT_STREQ(GetStampReadFailure().reason, c.reason) << c.what;
    EXPECT_EQ(GetStampReadFailure().offset, c.offset) << c.what;
    EXPECT_NE(GetPW()->verify_file(path.c_str()), kPwOk) << c.what;
    ASSERT_NE(GetStampReadFailure().reason, nullptr) << c.what;
    EXPECT_STREQ(GetStampReadFailure().reason, c.reason) << c.what;
  }
  // The loop ended with a refusal, so a null reason here shows that a success clears the earlier
  // one.
  Write(path, stamped);
  EXPECT_EQ(ReadStamped(path), kPwOk);
  EXPECT_EQ(GetStampReadFailure().reason, nullptr);
}

// The example of stamped_file_format.md: stamping is deterministic for the
// same content and key.
TEST_F(SignatureServiceTest, TheDocumentedStampedFileVerifies) {
  const std::wstring path = Path(L"example.dat");
  Write(path, "hello");
  ASSERT_EQ(stamp_file(path.c_str(), TestKeys::kTestOnlyPassPhrase), 0);
  // Compared as literal text because signing and verifying could change together and still agree
  // with each other. The leading zeros also show that each number is filled up to 64 digits.
  EXPECT_EQ(Read(path),
            "hello\ntalverosig=0000c68e3ad8ba952978c876cfe5148b26189423816d29b1c6a5e95b53c8b131:"
            "00004a388b6d5af4ea4b73ba9ddc1830413413ea8d3386bee02b791676821c3d");
  std::string content;
  EXPECT_EQ(ReadStamped(path, &content), kPwOk);
  EXPECT_EQ(content, "hello\n");
  // Stamping the bytes in memory gives the same file.
  std::string bytes = "hello";
  ASSERT_EQ(StampBytes(bytes, TestKeys::kTestOnlyPassPhrase), kPwOk);
  EXPECT_EQ(bytes, Read(path));
  bytes = "hello";
  // The key is checked before anything is appended, so a refused call leaves the bytes untouched.
  EXPECT_EQ(StampBytes(bytes, "not the test pass phrase"), kPwStampWrongKey);
  EXPECT_EQ(bytes, "hello");
}

// A stamp covers whatever the file holds, including an earlier stamp. The sizes go from 7 to 148
// to 289 bytes, and reading removes only the outermost stamp.
TEST_F(SignatureServiceTest, StampingNeedsTheStampKeyAndNestsTrailers) {
  const std::wstring path = Path(L"twice.dat");
  Write(path, "payload");
  EXPECT_EQ(GetPW()->stamp_file(path.c_str(), "not the test pass phrase"), 2);
  EXPECT_EQ(Read(path), "payload");

  ASSERT_EQ(GetPW()->stamp_file(path.c_str(), TestKeys::kTestOnlyPassPhrase), 0);
  const std::string once = Read(path);
  ASSERT_EQ(GetPW()->stamp_file(path.c_str(), TestKeys::kTestOnlyPassPhrase), 0);
  EXPECT_EQ(Read(path).size(), once.size() + 141);
  EXPECT_EQ(GetPW()->verify_file(path.c_str()), 0);
  std::string outer;
  ASSERT_EQ(ReadStamped(path, &outer), 0);
  EXPECT_EQ(outer, once + "\n");
}

}  // namespace
}  // namespace TVO

namespace TVO {
namespace {

// The service opens files through the file layer's environment: a file that
// exists only in memory is signed, verified and stamped like one on disk.
TEST(SignatureServiceFiles, GoThroughTheFileEnvironment) {
  // There is no fixture here, so the test sets the stamp key itself and restores the default at
  // its end.
  ASSERT_TRUE(SetStampPublicKey(TestKeys::kTestOnlyPublicKey));
  CMemoryFileEnvironment memory;
  CScopedFileEnvironment scope(memory);
  {
    std::unique_ptr<IFile> file = memory.Open("/signed", "wb", 0644);
    ASSERT_NE(file, nullptr);
    // "header" is 6 bytes and the signed part 12, 18 together. The block closes and releases the
    // file before the service opens it.
    ASSERT_EQ(file->Write("headerDATA to sign", 18), 18);
    ASSERT_EQ(file->Close(), 0);
  }
  const Bytes private_key = PrivateRecord(TestKeys::kTestOnlyPassPhrase);
  Bytes signature(kMaxSignatureRecord + 1);
  Bytes key(kMaxPublicKeyRecord + 1);
  ASSERT_EQ(GetPW()->builder_data_sign(L"/signed", 6, signature.data(), key.data(), private_key.data()), 0);
  EXPECT_EQ(GetPW()->data_verify(L"/signed", 6, signature.data(), key.data()), 0);
  EXPECT_NE(GetPW()->data_verify(L"/signed", 5, signature.data(), key.data()), 0);
  EXPECT_NE(GetPW()->data_verify(L"/absent", 6, signature.data(), key.data()), 0);

  ASSERT_EQ(GetPW()->stamp_file(L"/signed", TestKeys::kTestOnlyPassPhrase), 0);
  EXPECT_EQ(GetPW()->verify_file(L"/signed"), 0);
  unsigned char* content = nullptr;
  int size = 0;
  ASSERT_EQ(GetPW()->read_stamped_file(L"/signed", &content, &size), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(content), static_cast<size_t>(size)), "headerDATA to sign\n");
  GetPW()->pw_free(content);
  ASSERT_TRUE(SetStampPublicKey(kDefaultStampPublicKey));
}

// A stamp that cannot be written whole is not written at all: whatever
// write fails, and however much of the stamp went out before it, the file
// is left as it was, or it ends stamped and verifies.
TEST(SignatureServiceFiles, FailedStampWritesLeaveTheFileAsItWas) {
  ASSERT_TRUE(SetStampPublicKey(TestKeys::kTestOnlyPublicKey));
  const std::string content = "settings to stamp\n";
  // Each row arms one kind of fault with a number n that grows until stamping succeeds. In the
  // last row n - 1 bytes fit, from 0 up to 141, which is the whole stamp, so a cut after each of
  // its bytes is tried.
  const struct {
    const char* name;
    int tries;
    std::function<void(CFaultyFileEnvironment&, int)> arm;
  } faults[] = {
      {"the nth write fails", 4, [](CFaultyFileEnvironment& f, int n) { f.FailWrite(n); }},
      {"a short write, then the disk is full", 4,
       [](CFaultyFileEnvironment& f, int n) { f.ShortWrite(n); f.FailWrite(n + 1, ENOSPC); }},
      {"the disk fills after n bytes", 142, [](CFaultyFileEnvironment& f, int n) { f.NoSpaceAfter(n - 1); }},
  };
  for (const auto& fault : faults) {
    bool stamped = false;
    // Stops at the first n whose fault lies beyond what stamping writes. Each round builds new
    // environments, so it starts from an unstamped file.
    for (int n = 1; n <= fault.tries && !stamped; ++n) {
      SCOPED_TRACE(std::string(fault.name) + ", n = " + std::to_string(n));
      CMemoryFileEnvironment memory;
      CFaultyFileEnvironment faulty(memory);
      CScopedFileEnvironment scope(faulty);
      // The file is created before the fault is armed, so that only the stamping can run into it.
      ASSERT_TRUE(ReplaceFileAtomically("/settings", content.data(), content.size()));
      fault.arm(faulty, n);
      const int result = GetPW()->stamp_file(L"/settings", TestKeys::kTestOnlyPassPhrase);
      // Lifts the fault so that the checks that follow are not disturbed by it.
      faulty.Reset();
      if (result == 0) {
        stamped = true;
        EXPECT_EQ(GetPW()->verify_file(L"/settings"), 0);
        continue;
      }
      EXPECT_EQ(result, kPwStampWriteFailed);
      std::unique_ptr<IFileMap> map;
      // Reads from the memory environment directly, beneath the faulty one, to see the bytes that
      // were really left behind.
      ASSERT_EQ(memory.MapFile("/settings", map), 0);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(map->Data()), map->Size()), content);
    }
    // If no round succeeded, the number of tries was too small to have covered every write of the
    // stamp.
    EXPECT_TRUE(stamped) << fault.name;
  }
  ASSERT_TRUE(SetStampPublicKey(kDefaultStampPublicKey));
}

}  // namespace
}  // namespace TVO

/*
 * Checks the service through its public interface, with zlib itself and the gzip command as
 * independent judges of the bytes. The checksum and one-shot tests work in memory; the file tests
 * share a fixture that gives each test its own folder and removes it afterwards. They write a
 * file, directly or through a gzip stream, then open it at an offset and compare what gzread
 * delivers with the source text. The fixture does not track streams, so the tests close those they
 * open.
 */
#include "engine/services/compression/compression_service.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Hex(const unsigned char* bytes, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < n; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

const unsigned char* Bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

class CompressionFiles : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id and the test name keep runs and tests that go on at the same time out of each
    // other's folders.
    m_folder = std::filesystem::path(::testing::TempDir()) /
               ("tvo_gz_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(m_folder);
  }
  void TearDown() override { std::filesystem::remove_all(m_folder); }

  std::filesystem::path File(const char* name) const { return m_folder / name; }

  static void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    // The unnamed stream is closed at the end of the statement, so the bytes are on file before
    // the next line opens it. An existing file is replaced.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Everything a reading stream delivers, or "<error>" when it fails.
  static std::string ReadAll(gz_stream* stream) {
    std::string text;
    char buffer[777];
    for (;;) {
      const int n = GetZL()->gzread(stream, buffer, sizeof buffer);
      if (n < 0) {
        return "<error>";
      }
      if (n == 0) {
        return text;
      }
      text.append(buffer, static_cast<size_t>(n));
    }
  }

  std::filesystem::path m_folder;
};

std::string SampleText() {
  std::string text;
  // Stepping by 7919 modulo 1000 gives 0, 919, 838, 757 and so on, and starts again after 1000
  // lines. The text therefore varies from line to line yet packs well. It comes to 174450 bytes.
  for (int i = 0; i < 5000; ++i) {
    text += "line " + std::to_string(i * 7919 % 1000) + " of a definition-like text\n";
  }
  return text;
}

TEST(CompressionService, Crc32FollowsZlibAndContinues) {
  const std::string digits = "123456789";
  EXPECT_EQ(GetZL()->crc32(0, Bytes(digits), 9), 0xCBF43926u);
  const uint32_t first = GetZL()->crc32(0, Bytes(digits), 4);
  EXPECT_EQ(GetZL()->crc32(first, Bytes(digits) + 4, 5), 0xCBF43926u);
  EXPECT_EQ(GetZL()->crc32(0x1234, nullptr, 5), 0u);
}

TEST(CompressionService, Crc48JoinsTheLow24BitsOfBothHalves) {
  struct Case {
    uint32_t start;
    std::string data;
    const char* expected;
  };
  // An odd length puts the extra byte in the second half: the 11 bytes of "hello world" split into
  // 5 and 6.
  const Case cases[] = {
      {0, "", "000000000000"},
      {0x12345678, "", "345678345678"},  // no data: the start value twice
      {0, "x", "000000dc1683"},          // one byte: the first half is empty
      {0, "abc", "b7be43a92b38"},        // "a" and "bc"
      {0xDEADBEEF, "hello world", "22e983c8840b"},  // both halves from the start value
  };
  for (const Case& c : cases) {
    unsigned char out[6];
    GetZL()->crc48(c.start, Bytes(c.data), static_cast<unsigned>(c.data.size()), out);
    EXPECT_EQ(Hex(out, 6), c.expected) << c.data;
  }
}

TEST(CompressionService, CompressRoundTripsAndReportsZlibCodes) {
  const std::string text = SampleText();
  std::vector<unsigned char> packed(text.size());
  uint32_t packedSize = static_cast<uint32_t>(packed.size());
  ASSERT_EQ(GetZL()->compress(packed.data(), &packedSize, Bytes(text), static_cast<uint32_t>(text.size())), Z_OK);
  EXPECT_LT(packedSize, text.size() / 4);

  std::vector<unsigned char> unpacked(text.size());
  uint32_t unpackedSize = static_cast<uint32_t>(unpacked.size());
  ASSERT_EQ(GetZL()->uncompress(unpacked.data(), &unpackedSize, packed.data(), packedSize), Z_OK);
  EXPECT_EQ(std::string(unpacked.begin(), unpacked.begin() + unpackedSize), text);

  uint32_t small = 100;
  EXPECT_EQ(GetZL()->uncompress(unpacked.data(), &small, packed.data(), packedSize), Z_BUF_ERROR);
  uint32_t tiny = 10;
  EXPECT_EQ(GetZL()->compress(packed.data(), &tiny, Bytes(text), static_cast<uint32_t>(text.size())), Z_BUF_ERROR);

  // The first two bytes, zlib's header, stay as they are, so the damage is met in the deflate data
  // behind them. The size is then set back to the full capacity, because each call uses it for
  // both input and output.
  packed[packedSize / 2] ^= 0x55;
  packed[2] ^= 0xFF;
  unpackedSize = static_cast<uint32_t>(unpacked.size());
  EXPECT_EQ(GetZL()->uncompress(unpacked.data(), &unpackedSize, packed.data(), packedSize), Z_DATA_ERROR);
}

TEST_F(CompressionFiles, MemberWrittenAtAnOffsetReadsBackAndIsPlainGzip) {
  const auto path = File("source.bin");
  const std::string prefix(1000, 'H');
  const std::string text = SampleText();
  WriteFile(path, prefix);

  // The "a" keeps the 1000 bytes already there; "w" would empty the file and lose the prefix.
  gz_stream* out = GetZL()->my_gz_open(path.wstring().c_str(), L"ab9", 1000);
  ASSERT_NE(out, nullptr);
  // gzwrite takes a non-const buffer, hence the copy. Steps of 20000 over 174450 bytes make nine
  // writes, the last of 14450.
  std::string copy = text;
  // Several writes, as a builder writes record by record.
  for (size_t at = 0; at < copy.size(); at += 20000) {
    const unsigned n = static_cast<unsigned>(std::min<size_t>(20000, copy.size() - at));
    ASSERT_EQ(GetZL()->gzwrite(out, copy.data() + at, n), static_cast<int>(n));
  }
  ASSERT_EQ(GetZL()->gzclose(out), Z_OK);
  EXPECT_EQ(ReadFile(path).substr(0, 1000), prefix);

  gz_stream* in = GetZL()->my_gz_open(path.wstring().c_str(), L"rb", 1000);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(ReadAll(in), text);
  EXPECT_EQ(GetZL()->gzread(in, copy.data(), 10), 0);
  EXPECT_EQ(GetZL()->gzclose(in), Z_OK);

  // The standard tool reads the same member from the same offset.
  const std::string command = "tail -c +1001 '" + path.string() + "' | gzip -dc";
  // tail counts bytes from 1, so +1001 skips exactly the 1000 prefix bytes. The pipe is drained
  // before pclose, whose result is the exit status of gzip, the last command.
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string fromTool;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    fromTool.append(buffer, n);
  }
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(fromTool, text);
}

TEST_F(CompressionFiles, ReadsAMemberWithOptionalHeaderFieldsWrittenByZlib) {
  const auto path = File("named.gz");
  const std::string text = "a member with a name and a comment\n";
  // zlib's own gzip writer with a file name and comment in the header.
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip wrapper instead of its own.
  ASSERT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  gz_header header{};
  char name[] = "entry.txt";
  char comment[] = "kept apart";
  // zlib keeps a pointer to the header and reads it during deflate, so header, name and comment
  // must live until then.
  header.name = reinterpret_cast<Bytef*>(name);
  header.comment = reinterpret_cast<Bytef*>(comment);
  header.hcrc = 1;
  ASSERT_EQ(deflateSetHeader(&z, &header), Z_OK);
  std::vector<unsigned char> packed(1024);
  z.next_in = const_cast<Bytef*>(Bytes(text));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = packed.data();
  z.avail_out = static_cast<uInt>(packed.size());
  ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  packed.resize(z.total_out);
  deflateEnd(&z);
  // Three bytes in front make offset 3 the start of the member, and the text behind it must
  // neither reach the reader nor count as an error.
  WriteFile(path, "xyz" + std::string(packed.begin(), packed.end()) + "trailing data");

  gz_stream* in = GetZL()->my_gz_open(path.wstring().c_str(), L"rb", 3);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(ReadAll(in), text);
  GetZL()->gzclose(in);
}

TEST_F(CompressionFiles, WithoutMagicTheBytesFromTheOffsetComeAsTheyStand) {
  const auto path = File("plain.txt");
  WriteFile(path, "0123456789abcdef");
  // Offset 15 leaves one byte, too few to hold the two-byte gzip magic, and it must still be
  // delivered.
  for (int offset : {4, 15}) {
    gz_stream* in = GetZL()->my_gz_open(path.wstring().c_str(), L"r", offset);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(ReadAll(in), std::string("0123456789abcdef").substr(static_cast<size_t>(offset)));
    GetZL()->gzclose(in);
  }
  // An offset equal to the file's size is valid and reads as empty.
  gz_stream* atEnd = GetZL()->my_gz_open(path.wstring().c_str(), L"r", 16);
  ASSERT_NE(atEnd, nullptr);
  EXPECT_EQ(ReadAll(atEnd), "");
  GetZL()->gzclose(atEnd);
}

TEST_F(CompressionFiles, DamagedOrCutMembersReadAsErrors) {
  const auto path = File("member.gz");
  const std::string text = SampleText();
  gz_stream* out = GetZL()->my_gz_open(path.wstring().c_str(), L"wb", 0);
  ASSERT_NE(out, nullptr);
  std::string copy = text;
  ASSERT_EQ(GetZL()->gzwrite(out, copy.data(), static_cast<unsigned>(copy.size())), static_cast<int>(copy.size()));
  ASSERT_EQ(GetZL()->gzclose(out), Z_OK);
  const std::string good = ReadFile(path);

  std::string badTrailer = good;
  // The trailer is 8 bytes with the CRC in the first four, so the sixth byte from the end is the
  // CRC's third.
  badTrailer[badTrailer.size() - 6] ^= 1;  // the stored CRC
  std::string cut = good.substr(0, good.size() / 2);
  std::string badMethod = good;
  // The magic stays whole, so the file still counts as gzip and is not passed through as plain
  // bytes; only method 8, deflate, is defined.
  badMethod[2] = 7;
  for (const std::string& bytes : {badTrailer, cut, badMethod}) {
    WriteFile(path, bytes);
    gz_stream* in = GetZL()->my_gz_open(path.wstring().c_str(), L"rb", 0);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(ReadAll(in), "<error>");
    GetZL()->gzclose(in);
  }
}

TEST_F(CompressionFiles, OpenRefusesWhatItCannotServe) {
  const auto path = File("any.gz");
  const std::wstring wide = path.wstring();
  EXPECT_EQ(GetZL()->my_gz_open(nullptr, L"rb", 0), nullptr);
  EXPECT_EQ(GetZL()->my_gz_open(wide.c_str(), nullptr, 0), nullptr);
  EXPECT_EQ(GetZL()->my_gz_open(wide.c_str(), L"b9", 0), nullptr);            // neither reading nor writing
  EXPECT_EQ(GetZL()->my_gz_open(wide.c_str(), L"rb", 0), nullptr);            // no such file
  EXPECT_EQ(GetZL()->my_gz_open((wide + L"\xD800").c_str(), L"wb", 0), nullptr);  // no UTF-8 form
  EXPECT_EQ(GetZL()->my_gz_open(wide.c_str(), L"wb", -1), nullptr);
  // A "wb" open that got as far as the file would have made it, so this shows that the negative
  // offset left nothing behind.
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(CompressionService, OneObjectForEveryCallerAndThread) {
  std::vector<IBZLib*> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    // Each thread writes its own element of a vector that no longer grows, so no lock is needed.
    threads.emplace_back([&seen, i] { seen[i] = GetZL(); });
  }
  for (auto& t : threads) {
    t.join();
  }
  for (IBZLib* service : seen) {
    EXPECT_EQ(service, GetZL());
  }
  EXPECT_EQ(GetZL(), GetZLImpl());
}

}  // namespace

/*
 * Checks the glossary writer at two levels. Record tests encode single records into a buffer and
 * compare its bytes with hand-written ones. File tests hand such a buffer, with a private key
 * derived from a test pass phrase, to the file writer and then take the result apart by its
 * layout: four stamp bytes, a two-byte stream offset, the signature record at byte 6, from version
 * 1 a public key record behind it, and a gzip member at the offset. Their files live in a memory
 * file environment, not on disk.
 */
#include "engine/glossary/source/tvg_writer.h"

#include "platform/files/file_environment.h"
#include "platform/files/testing/write_fault_sweep.h"
#include "engine/services/signature/signature_service.h"
#include "engine/services/signature/test_keys.h"

#include "engine/services/compression/compression_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using TVGWriter::CTVGRecordBuffer;

// The low four bits of the first byte hold the type, here 3. Lengths up to 11 go into the high
// four bits as length + 4, so 0 gives 0x43 and 11 gives 0xF3. From 12 on the high bits hold the
// number of length bytes less one, and the length follows in big-endian order: 256 gives 0x13,
// 0x01, 0x00.
TEST(TVGRecordEncoder, HeadCarriesShortLengthsItselfAndLongOnesInOneToFourBytes) {
  struct Case {
    uint32_t length;
    std::vector<uint8_t> head;
  };
  const Case cases[] = {
      {0, {0x43}},
      {11, {0xF3}},
      {12, {0x03, 12}},
      {255, {0x03, 0xFF}},
      {256, {0x13, 0x01, 0x00}},
      {65536, {0x23, 0x01, 0x00, 0x00}},
      {0x01000000, {0x33, 0x01, 0x00, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    uint8_t head[TVGFormat::kMaxRecordHead] = {};
    const size_t size = TVGFormat::EncodeRecordHead(3, c.length, head);
    EXPECT_EQ(std::vector<uint8_t>(head, head + size), c.head) << c.length;
  }
}

TEST(TVGRecordEncoder, WordRecordsAreLaidOutAsTheReaderExpects) {
  CTVGRecordBuffer out;
  out.ShortWord(10, "ab", "def", {"x"});
  out.DeletedShortWord(1, "t");
  out.LongWord(0x01, "w", "T", "P", {"al"});
  out.DeletedLongWord(0, "d");
  out.NumberOfWordEntries(0x1234);
  // 0xEA is type 10 with 14 - 4 = 10 body bytes: a one-byte length and "ab", a two-byte length and
  // "def", a one-byte length and "x". The long word's 26 (0x1A) body bytes need a separate length
  // byte. Explicit sizes keep the NUL bytes, and the split literals stop a hex escape from
  // swallowing the a of "ab".
  const std::string expected = std::string("\xEA\x02" "ab\x00\x03" "def\x01x", 11) +  // short word, 10 bytes
                               std::string("\x61\x01t", 3) +                       // deletion
                               std::string("\x0B\x1A\x01\x00\x00\x00\x01w\x00\x00\x00\x01\x00\x00\x00\x02"
                                           "al\x00\x00\x00\x01T\x00\x00\x00\x01P",
                                           28) +
                               std::string("\xAB\x02\x00\x00\x00\x01" "d", 7) +  // deleted long word
                               std::string("\x70\x01\x12\x34", 4);
  EXPECT_EQ(out.Bytes(), expected);
  EXPECT_EQ(out.RecordsWritten(), 5u);
}

// The worked example of tvg_format.md.
TEST(TVGRecordEncoder, WritesTheDocumentedExample) {
  CTVGRecordBuffer out;
  out.NumberOfWordEntries(2);
  out.Property(1, "Animals");
  out.EndOfInformation();
  out.ShortWord(10, "cat", "Katze");
  out.LongWord(0, "dog", "Hund", "", {"dogs"});
  out.EndOfRecords();
  // The number 2 fits one byte, so its record is 0x60, 0x01, 0x02, while 0x1234 in the test above
  // takes two bytes under a head of 0x70. The two end records have no body and are the single
  // bytes 0x46 and 0x44.
  const std::vector<uint8_t> documented = {
      0x60, 0x01, 0x02, 0xD3, 0x00, 0x01, 0x41, 0x6E, 0x69, 0x6D, 0x61, 0x6C, 0x73, 0x46, 0xFA, 0x03,
      0x63, 0x61, 0x74, 0x00, 0x05, 0x4B, 0x61, 0x74, 0x7A, 0x65, 0x0B, 0x20, 0x00, 0x00, 0x00, 0x00,
      0x03, 0x64, 0x6F, 0x67, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x04, 0x64, 0x6F, 0x67, 0x73,
      0x00, 0x00, 0x00, 0x04, 0x48, 0x75, 0x6E, 0x64, 0x00, 0x00, 0x00, 0x00, 0x44};
  EXPECT_EQ(std::vector<uint8_t>(out.Bytes().begin(), out.Bytes().end()), documented);
  EXPECT_EQ(TVGWriter::StreamOffsetFor(0), 82);
  EXPECT_EQ(TVGWriter::StreamOffsetFor(1), 120);
}

TEST(TVGFileWriter, SignsFromTheStreamOffsetAndCarriesTheKeyFromVersion1) {
  CMemoryFileEnvironment memory;
  CScopedFileEnvironment scope(memory);
  CTVGRecordBuffer records;
  records.Property(1, "Title");
  records.EndOfRecords();
  const std::string private_key = TVGWriter::PrivateKeyRecordOf(TVO::TestKeys::kTestOnlyPassPhrase);
  for (int version : {0, 1, 2}) {
    std::string error;
    ASSERT_TRUE(TVGWriter::WriteTVGFile("/g.tvg", version, records.Bytes(), private_key, error)) << error;
    std::unique_ptr<IFile> file = memory.Open("/g.tvg", "rb", 0);
    SFileInfo info;
    ASSERT_EQ(file->Stat(info), 0);
    std::string bytes(info.size, '\0');
    ASSERT_EQ(file->Read(bytes.data(), bytes.size()), static_cast<int64_t>(bytes.size()));
    // Each byte passes through uint8_t first: where char is signed, a byte of 0x80 or more would
    // be sign-extended and spoil the higher bits.
    const uint32_t stamp = (uint32_t(uint8_t(bytes[0])) << 24) | (uint32_t(uint8_t(bytes[1])) << 16) |
                           (uint32_t(uint8_t(bytes[2])) << 8) | uint8_t(bytes[3]);
    EXPECT_EQ(stamp, TVGWriter::StampFor(version));
    const size_t offset = (uint8_t(bytes[4]) << 8) | uint8_t(bytes[5]);
    EXPECT_EQ(offset, TVGWriter::StreamOffsetFor(version));
    EXPECT_EQ(bytes.substr(offset, 2), "\x1F\x8B");
    const unsigned char* signature = reinterpret_cast<const unsigned char*>(bytes.data()) + 6;
    std::vector<unsigned char> key(TVO::kMaxPublicKeyRecord + 1);
    // A version 0 file stores no key, so the public key is derived from the private one and used
    // to verify all three versions.
    GetPW()->data_get_pub(key.data(), reinterpret_cast<const unsigned char*>(private_key.data()));
    if (version != 0) {
      // A record is one length byte followed by that many bytes, so the key record starts 1 +
      // signature[0] bytes after the start of the signature record.
      const unsigned char* stored = signature + 1 + signature[0];
      EXPECT_EQ(std::vector<unsigned char>(stored, stored + 1 + stored[0]),
                std::vector<unsigned char>(key.begin(), key.begin() + 1 + key[0]));
    }
    EXPECT_EQ(GetPW()->data_verify(L"/g.tvg", static_cast<int64_t>(offset), signature, key.data()), 0) << version;
  }
}

// Records that compress to several writes' worth of bytes.
std::string ManyRecords() {
  CTVGRecordBuffer records;
  records.Property(1, "Title");
  records.EndOfInformation();
  uint32_t seed = 12345;
  for (int i = 0; i < 4000; ++i) {
    std::string term;
    for (int j = 0; j < 12; ++j) {
      // Unsigned arithmetic wraps, so the sequence is the same on each run. The letter comes from
      // the upper half because the low bits of such a generator repeat after short periods. The
      // first step gives 3554416254, whose upper half 54236 is 26 * 2086, hence 'a'.
      seed = seed * 1103515245u + 12345u;
      term += static_cast<char>('a' + (seed >> 16) % 26);
    }
    records.ShortWord(1, term, "definition of " + term + " number " + std::to_string(i));
  }
  records.EndOfRecords();
  return records.Bytes();
}

// The gzip member is what the compression service makes of the same
// records, so files from this writer read like every earlier one.
TEST(TVGFileWriter, WritesTheMemberTheCompressionServiceWrites) {
  CMemoryFileEnvironment memory;
  CScopedFileEnvironment scope(memory);
  const std::string records = ManyRecords();
  const std::string private_key = TVGWriter::PrivateKeyRecordOf(TVO::TestKeys::kTestOnlyPassPhrase);
  std::string error;
  ASSERT_TRUE(TVGWriter::WriteTVGFile("/g.tvg", 1, records, private_key, error)) << error;
  const size_t offset = TVGWriter::StreamOffsetFor(1);
  // Mode "wb3" asks for compression level 3. The offset is the one the writer uses, so both
  // members start at the same place and can be compared from there; the bytes before it differ in
  // meaning and are left out.
  gz_stream* stream = GetZL()->my_gz_open(L"/service", L"wb3", static_cast<int>(offset));
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(GetZL()->gzwrite(stream, const_cast<char*>(records.data()), static_cast<unsigned>(records.size())),
            static_cast<int>(records.size()));
  ASSERT_EQ(GetZL()->gzclose(stream), 0);
  const std::string written = WholeFile(memory, "/g.tvg");
  const std::string service = WholeFile(memory, "/service");
  // Strictly greater, so that two empty members cannot pass as equal.
  ASSERT_GT(written.size(), offset);
  EXPECT_EQ(written.substr(offset), service.substr(offset));
}

// Whichever write, sync or rename fails, the file at the path is the old
// one, or the new file whole: signed, and holding exactly the records.
TEST(TVGFileWriter, AFailureAnywhereLeavesTheOldFile) {
  const std::string records = ManyRecords();
  const std::string private_key = TVGWriter::PrivateKeyRecordOf(TVO::TestKeys::kTestOnlyPassPhrase);
  const size_t offset = TVGWriter::StreamOffsetFor(2);
  SweepWriteFaults(
      "/g.tvg", 200,
      [&](std::string& error) { return TVGWriter::WriteTVGFile("/g.tvg", 2, records, private_key, error); },
      [&](CMemoryFileEnvironment& memory) {
        const std::string bytes = WholeFile(memory, "/g.tvg");
        ASSERT_GT(bytes.size(), offset);
        const unsigned char* signature = reinterpret_cast<const unsigned char*>(bytes.data()) + 6;
        // Unlike the version test, this takes the key from the file itself: version 2 carries it
        // behind the signature, so the file must verify with nothing but its own bytes.
        const unsigned char* key = signature + 1 + signature[0];
        EXPECT_EQ(GetPW()->data_verify(L"/g.tvg", static_cast<int64_t>(offset), signature, key), 0);
        gz_stream* stream = GetZL()->my_gz_open(L"/g.tvg", L"rb", static_cast<int>(offset));
        ASSERT_NE(stream, nullptr);
        // One byte more than expected, so that surplus data in the stream shows up as a larger
        // count instead of being cut off unnoticed.
        std::string back(records.size() + 1, '\0');
        EXPECT_EQ(GetZL()->gzread(stream, back.data(), static_cast<unsigned>(back.size())),
                  static_cast<int>(records.size()));
        GetZL()->gzclose(stream);
        back.resize(records.size());
        EXPECT_TRUE(back == records);
      });
}

// The pass phrase comes from its file through the file environment, one
// line end dropped; a missing file, a folder, an empty or an overlong
// phrase fail with the path or the rule.
TEST(TVGPassPhrase, IsReadFromItsFileOrRefusedWithTheReason) {
  CMemoryFileEnvironment memory;
  CScopedFileEnvironment scope(memory);
  ASSERT_TRUE(ReplaceFileAtomically("/pass", "secret\r\n", 8));
  // Once its line end is dropped nothing is left, so this counts as an empty phrase. In the file
  // before it, the dropped line end is the two bytes CR LF.
  ASSERT_TRUE(ReplaceFileAtomically("/empty", "\n", 1));
  const std::string overlong(256, 'p');
  ASSERT_TRUE(ReplaceFileAtomically("/long", overlong.data(), overlong.size()));
  ASSERT_EQ(memory.MakeFolder("/folder", 0700), 0);
  const struct {
    const char* file;
    const char* phrase;
    const char* error;
  } cases[] = {
      {"/pass", "secret", ""},
      {"/none", "", "/none: No such file or directory"},
      {"/folder", "", "/folder: Is a directory"},
      {"/empty", "", "a pass phrase has 1 to 255 bytes and no NUL"},
      {"/long", "", "a pass phrase has 1 to 255 bytes and no NUL"},
  };
  for (const auto& c : cases) {
    std::string phrase;
    std::string error;
    // An empty error text in the table marks the case that must succeed; in the others the phrase
    // must also stay empty.
    EXPECT_EQ(TVGWriter::ReadPassPhrase(c.file, phrase, error), *c.error == '\0') << c.file;
    EXPECT_EQ(phrase, c.phrase) << c.file;
    EXPECT_EQ(error, c.error) << c.file;
  }
}

}  // namespace

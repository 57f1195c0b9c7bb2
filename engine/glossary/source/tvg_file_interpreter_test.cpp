/*
 * Checks the source reader from end to end: tests build records with a record buffer, write them
 * as signed files into an in-memory file environment, read them back, and compare the handler's
 * calls and the thrown error text with what is expected. Header damage must be refused on
 * construction, while record damage must surface only after the calls for the records before it.
 * Other tests compare the two ways of feeding records, bound the record buffer's memory, and
 * follow the public and private key rules. The key settings are shared by all tests, so the
 * fixture puts them back after each one.
 */
#include "engine/glossary/source/tvg_file_interpreter.h"

#include "platform/files/testing/file_environment_doubles.h"
#include "engine/glossary/source/tvg_test_support.h"
#include "engine/glossary/testing/recording_glossary_log.h"
#include "engine/services/signature/glossary_key_settings.h"
#include "engine/services/signature/signature_service.h"
#include "engine/services/signature/stamp_key_setting.h"
#include "engine/services/signature/test_keys.h"
#include "engine/glossary/source/tvg_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace TVGTest;
using TVGWriter::CTVGRecordBuffer;

class TVGFileInterpreterTest : public testing::Test {
protected:
  // The key settings outlive a test, so each is returned to its default here; otherwise a later
  // test could find the test key trusted or a private key still set.
  void TearDown() override {
    ASSERT_TRUE(TVO::SetGlossaryVersion0PublicKey(TVO::kDefaultStampPublicKey));
    ASSERT_TRUE(TVO::SetTrustedGlossaryKeys({TVO::kDefaultStampPublicKey}));
    TVO::ClearGlossaryPrivateKey();
  }

  std::string ReadBytes(const std::string& path) {
    std::unique_ptr<IFile> file = memory_.Open(path, "rb", 0);
    SFileInfo info;
    file->Stat(info);
    std::string bytes(info.size, '\0');
    file->Read(bytes.data(), bytes.size());
    return bytes;
  }
  void WriteBytes(const std::string& path, const std::string& bytes) {
    std::unique_ptr<IFile> file = memory_.Open(path, "wb", 0644);
    file->Write(bytes.data(), bytes.size());
  }

  // The calls a whole read makes, and the error text that ended it.
  std::vector<std::string> ReadAll(const std::string& records, std::string* error, const std::string& stopAt = "") {
    // The handler lives outside the lambda, so the calls made before a throw are still there to
    // return.
    WriteFile("/g.tvg", records);
    CRecordingHandler handler;
    handler.stopAt = stopAt;
    *error = Thrown([&] {
      CTVGFileInterpreter reader(WString(L"/g.tvg"));
      reader.Read(handler);
    });
    return handler.calls;
  }

  // Declared before scope_, which is built on it: members are destroyed in reverse order, so the
  // environment outlasts the scope that refers to it.
  CMemoryFileEnvironment memory_;
  CScopedFileEnvironment scope_{memory_};
};

// Each case damages one part of a good file and expects the message of the step that meets it. The
// cut cases end in successive header fields, which fixes the reading order: stamp, S, signature,
// key.
TEST_F(TVGFileInterpreterTest, HeaderFaultsAreRefusedWithTheirStep) {
  CTVGRecordBuffer records;
  records.EndOfRecords();
  WriteFile("/good.tvg", records.Bytes());
  const std::string good = ReadBytes("/good.tvg");
  const size_t s = TVGWriter::StreamOffsetFor(1);
  // The signature record begins at byte 6 with its length byte, so the key record begins at 7 plus
  // that length: a 64-byte signature would put it at 71.
  const size_t keyAt = 7 + static_cast<uint8_t>(good[6]);
  struct Case {
    const char* what;
    std::function<std::string(std::string)> damage;
    const char* error;
  };
  const Case cases[] = {
      {"three bytes", [](std::string b) { return b.substr(0, 3); }, TVGReaderMessages::kFailedStamp},
      {"compiled stamp",
       [](std::string b) {
         // Only the last of the four stamp bytes changes, so the whole stamp must be compared, not
         // just its beginning.
         b[3] = 0x03;
         return b;
       },
       TVGReaderMessages::kIncorrectStamp},
      {"no start", [](std::string b) { return b.substr(0, 5); }, TVGReaderMessages::kFailedStart},
      {"signature cut", [](std::string b) { return b.substr(0, 20); }, TVGReaderMessages::kFailedSignature},
      {"key cut", [&](std::string b) { return b.substr(0, keyAt + 5); }, TVGReaderMessages::kFailedPublicKey},
      {"byte after S",
       [&](std::string b) {
         // The last four bytes of a gzip stream hold the uncompressed length, so this touches only
         // the trailer. Refusal on construction shows that the signature covers the file to its
         // very end.
         b[b.size() - 3] ^= 1;
         return b;
       },
       TVGReaderMessages::kVerificationFailure},
      {"byte in the signature",
       [](std::string b) {
         b[12] ^= 1;
         return b;
       },
       TVGReaderMessages::kVerificationFailure},
      {"S moved",
       [&](std::string b) {
         // Byte 5 is the second of the two bytes holding S. The signature was made for the stream
         // at the old S, so a start one byte earlier no longer verifies.
         b[5] = static_cast<char>(s - 1);
         return b;
       },
       TVGReaderMessages::kVerificationFailure},
  };
  for (const Case& c : cases) {
    WriteBytes("/bad.tvg", c.damage(good));
    EXPECT_EQ(Thrown([] { CTVGFileInterpreter reader(WString(L"/bad.tvg")); }), c.error) << c.what;
  }
  // The undamaged file must open, or the refusals above would prove nothing about the damage.
  EXPECT_EQ(Thrown([] { CTVGFileInterpreter reader(WString(L"/good.tvg")); }), "");
  EXPECT_NE(Thrown([] { CTVGFileInterpreter reader(WString(L"/absent.tvg")); }), "");
}

TEST_F(TVGFileInterpreterTest, Version0VerifiesWithTheKeySetting) {
  CTVGRecordBuffer records;
  records.EndOfRecords();
  // The last argument is the file version; the test key signs the file.
  WriteFile("/v0.tvg", records.Bytes(), 0);
  // The default key is the project's, which did not sign the file.
  EXPECT_EQ(Thrown([] { CTVGFileInterpreter reader(WString(L"/v0.tvg")); }), TVGReaderMessages::kVerificationFailure);
  // Setting the version-0 key makes the file verify but does not make its key trusted: trust comes
  // from a separate list, so the check below still expects false until that list names the key.
  ASSERT_TRUE(TVO::SetGlossaryVersion0PublicKey(TVO::TestKeys::kTestOnlyPublicKey));
  CTVGFileInterpreter reader(WString(L"/v0.tvg"));
  EXPECT_EQ(reader.GetVersion(), 0);
  EXPECT_EQ(reader.GetPublicKey().GetLength(), 32u);
  EXPECT_FALSE(reader.IsPublicKeyTrusted());
  ASSERT_TRUE(TVO::SetTrustedGlossaryKeys({TVO::TestKeys::kTestOnlyPublicKey}));
  EXPECT_TRUE(CTVGFileInterpreter(WString(L"/v0.tvg")).IsPublicKeyTrusted());
}

// One record of each kind goes through in a single stream, so both the order of the calls and the
// form of their arguments are pinned.
TEST_F(TVGFileInterpreterTest, RecordsReachTheHandlerInOrder) {
  CTVGRecordBuffer r;
  r.NumberOfWordEntries(2);
  r.Property(1, "Title");
  r.EndOfInformation();
  r.ShortWord(10, "ab", "def", {"x"});
  r.DeletedShortWord(7, "gone");
  r.LongWord(1, "long", "T", "P", {"al"});
  // Written with flags 0 but expected back as 11/2: the deletion itself shows up in the flags of a
  // long word. A deleted short word keeps flags 0.
  r.DeletedLongWord(0, "old");
  r.File("f.txt", "bytes");
  r.DeletedFile("g.txt");
  // Type 13 has no handler call, so it must be passed over without an error and without disturbing
  // the records after it.
  r.Record(13, "skipped");
  r.GlossaryEnd();
  r.EndOfRecords();
  // Sits behind the end record and must never reach the handler. The glossary end record before it
  // does not stop the reading.
  r.Property(2, "after the end");
  std::string error;
  const std::vector<std::string> calls = ReadAll(r.Bytes(), &error);
  // Texts with zero bytes are given an explicit length, since a plain literal would stop at the
  // first zero. The literal before "al" is split because 'a' is a hex digit and would be taken
  // into the \x02 escape.
  const std::vector<std::string> expected = {
      "data 1 \x02",
      "property 1 Title",
      "end info",
      std::string("word 10/0 ab = def | \x01x", 23),
      "deleted 7/0 gone",
      std::string("word 11/1 long = \0\0\0\x01T\0\0\0\x01P | \0\0\0\x01\0\0\0\x02" "al", 40),
      "deleted 11/2 old",
      "file f.txt bytes",
      "deleted file g.txt",
      "glossary end",
  };
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(error, "");
}

// The streams are written byte by byte. The low half of a head byte is the type; the high half h
// gives length h - 4 from 4 up, and below 4 means that h + 1 length bytes follow. So 0x61 is type
// 1 with length 2, and 0x13 is type 3 with two length bytes.
TEST_F(TVGFileInterpreterTest, BadRecordsAreRefusedAfterWhatCameBefore) {
  struct Case {
    const char* what;
    std::string stream;
    std::vector<std::string> calls;
    std::string error;
  };
  const std::string end("\x44", 1);
  const std::string title("\x73\x00\x01T\x44", 5);  // property 1 "T" (length 3: h = 7), then end
  // A number in the error names the parsing step that failed. In the long word cases 0x0B 0x12
  // announces 18 bytes: flags 1, term length 4, term 1, alternate count 4, definition length 4,
  // and 4 left. A definition length of 9 passes those 4 (step 5); a length of 1 leaves 3, too few
  // for the next four-byte length (step 6).
  const Case cases[] = {
      {"head 0x53: a property of one byte", std::string("\x53\x00", 2) + end, {}, "Bad record length"},
      {"head 0x03: one length byte", std::string("\x03\x03\x00\x01T", 5) + end, {"property 1 T"}, ""},
      {"building data without its kind", std::string("\x40", 1) + end, {}, "Bad record length"},
      {"file record shorter than its name", std::string("\x62\x05" "ab", 4) + end, {}, "Bad record length"},
      {"short word of t + 1 bytes", std::string("\x61\x01t", 3) + end, {"deleted 1/0 t"}, ""},
      {"short word of t + 2 bytes", std::string("\x71\x01t\x00", 4) + end, {}, "Bad term record length (3)"},
      {"short word without its term byte", std::string("\x41", 1) + end, {}, "Bad term record length (1)"},
      {"short word whose term passes its end", std::string("\x61\x05t", 3) + end, {}, "Bad term record length (2)"},
      {"short word whose definition passes its end", std::string("\x81\x01t\x00\x09x", 6) + end, {},
       "Bad term record length (4)"},
      {"long word whose definition passes its end",
       std::string("\x0B\x12\x00\x00\x00\x00\x01t\x00\x00\x00\x00\x00\x00\x00\x09T\x00\x00\x00", 20) + end, {},
       "Bad long term record length (5)"},
      {"long word whose properties pass its end",
       std::string("\x0B\x12\x00\x00\x00\x00\x01t\x00\x00\x00\x00\x00\x00\x00\x01T\x00\x00\x00", 20) + end, {},
       "Bad long term record length (6)"},
      {"long word whose term length lies",
       std::string("\x9B\x00\xFF\xFF\xFF\xFF", 6) + end, {}, "Bad long term record length (2)"},
      {"long word with more alternates than bytes",
       std::string("\x0B\x0E\x00\x00\x00\x00\x01t\xFF\xFF\xFF\xFF\x00\x00\x00\x00", 16) + end, {},
       "Bad long term record length (4)"},
      {"glossary end but no end record", std::string("\x4C", 1), {"glossary end"}, "Bad tvg record"},
      {"length bytes cut short", std::string("\x13\x01", 2), {}, "Bad tvg record"},
      {"a record that claims 4 GiB", std::string("\x33\xFF\xFF\xFF\xF0" "abc", 8), {}, "Bad tvg record"},
      {"title then end", title, {"property 1 T"}, ""},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(ReadAll(c.stream, &error), c.calls) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
}

// A handler's false ends Read without an error, and the interpreter stays usable: after
// RestartRecords the same object reports the property again and this time goes on to the word.
TEST_F(TVGFileInterpreterTest, AHandlerThatStopsEndsTheReadAndRestartBeginsAgain) {
  CTVGRecordBuffer r;
  r.Property(1, "T");
  r.EndOfInformation();
  r.ShortWord(1, "w", "d");
  r.EndOfRecords();
  WriteFile("/g.tvg", r.Bytes());
  CTVGFileInterpreter reader(WString(L"/g.tvg"));
  CRecordingHandler handler;
  handler.stopAt = "end info";
  reader.Read(handler);
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"property 1 T", "end info"}));
  reader.RestartRecords();
  handler.calls.clear();
  handler.stopAt.clear();
  reader.Read(handler);
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"property 1 T", "end info", "word 1/0 w = d | "}));
}

// A file opened by path and the same stream handed over as a plain gzip reader must give the same
// calls and the same error, for intact and damaged streams alike.
TEST_F(TVGFileInterpreterTest, DecompressingAheadGivesWhatReadingTheStreamInPlaceGives) {
  // Enough records for the read-ahead ring to turn over several times.
  CTVGRecordBuffer r;
  // A fixed seed makes every run produce the same file. The letters are pseudo-random so that the
  // text does not compress to almost nothing.
  uint32_t seed = 1;
  std::string definition;
  for (int i = 0; i < 20000; ++i) {
    definition.clear();
    for (int j = 0; j < 120; ++j) {
      // The multiplication wraps, which is defined for unsigned values. The upper bits are used
      // because the low bits of such a generator repeat quickly. From seed 1 the next is
      // 1103527590; shifted by 16 it is 16838, and 16838 % 26 = 16 gives 'q'.
      seed = seed * 1103515245u + 12345u;
      definition += static_cast<char>('a' + (seed >> 16) % 26);
    }
    r.ShortWord(1, "w" + std::to_string(i), definition);
  }
  r.EndOfRecords();
  WriteFile("/big.tvg", r.Bytes());
  const std::string good = ReadBytes("/big.tvg");
  const size_t s = TVGWriter::StreamOffsetFor(1);
  ASSERT_GT(r.Bytes().size(), size_t{2} * TVGFormat::kReadAheadPiece * TVGFormat::kReadAheadPieces);

  // The file with its stream damaged, signed again so that it passes the
  // header's check and the damage is met while reading.
  auto writeSigned = [&](const std::string& bytes) {
    // Signing works on a file path, so the damaged bytes have to be in the file before the
    // signature can be made.
    WriteBytes("/bad.tvg", bytes);
    unsigned char signature[TVO::kMaxSignatureRecord + 1] = {};
    unsigned char key[TVO::kMaxPublicKeyRecord + 1] = {};
    const std::string privateKey = TestPrivateKey();
    ASSERT_EQ(GetPW()->builder_data_sign(L"/bad.tvg", static_cast<int64_t>(s), signature, key,
                                         reinterpret_cast<const unsigned char*>(privateKey.data())),
              0);
    // Keeps the stamp and S, puts the new signature and key records after them with their length
    // bytes, and pads to S so that the stream still begins where the header says.
    std::string header = bytes.substr(0, 6);
    header.append(reinterpret_cast<const char*>(signature), 1u + signature[0]);
    header.append(reinterpret_cast<const char*>(key), 1u + key[0]);
    header.resize(s, '\0');
    WriteBytes("/bad.tvg", header + bytes.substr(s));
  };
  struct Case {
    const char* what;
    std::function<std::string(std::string)> damage;
    bool whole;  // every record read (the end record comes before the trailer)
  };
  // Three fifths into the compressed stream, so many records come out before the damage: a
  // 1000-byte stream is hit at S + 600.
  const size_t middle = s + (good.size() - s) * 3 / 5;
  const Case cases[] = {
      {"intact", [](std::string b) { return b; }, true},
      {"bytes overwritten in the middle",
       [&](std::string b) {
         // Overwrites 256 bytes without changing the file's size, so this case differs from the
         // cut one.
         b.replace(middle, 256, 256, '\xFF');
         return b;
       },
       false},
      {"cut in the middle", [&](std::string b) { return b.substr(0, middle); }, false},
      {"trailer's check value wrong",
       [](std::string b) {
         // The gzip trailer is a four-byte CRC-32 followed by a four-byte length, so the sixth
         // byte from the end belongs to the CRC.
         b[b.size() - 6] = static_cast<char>(b[b.size() - 6] ^ 1);
         return b;
       },
       true},
  };
  for (const Case& c : cases) {
    writeSigned(c.damage(good));
    CRecordingHandler ahead;
    const std::string aheadError = Thrown([&] {
      CTVGFileInterpreter reader(WString(L"/bad.tvg"));
      reader.Read(ahead);
    });
    CRecordingHandler inPlace;
    const std::string inPlaceError = Thrown([&] {
      // This interpreter only checks the header; its offset, key and trust then go to the
      // constructor that takes an already checked stream.
      CTVGFileInterpreter header(WString(L"/bad.tvg"));
      CTVGFileInterpreter reader(std::make_unique<FileStarGZipReader>(WString(L"/bad.tvg"), header.GetStreamOffset()),
                                 header.GetPublicKey(), header.IsPublicKeyTrusted());
      reader.Read(inPlace);
    });
    EXPECT_EQ(aheadError, inPlaceError) << c.what;
    // Compared as a boolean so that a mismatch prints the two counts rather than the calls
    // themselves.
    EXPECT_TRUE(ahead.calls == inPlace.calls) << c.what << ": " << ahead.calls.size() << " calls against "
                                              << inPlace.calls.size();
    if (c.whole) {
      EXPECT_EQ(aheadError, "") << c.what;
      // One call for each word; the end record makes none.
      EXPECT_EQ(ahead.calls.size(), 20000u) << c.what;
    } else {
      EXPECT_NE(aheadError, "") << c.what;
      EXPECT_LT(ahead.calls.size(), 20000u) << c.what;
    }
  }
}

// The same record reader is used throughout, so each read also shows that the failed or large one
// before it leaves the reader usable.
TEST_F(TVGFileInterpreterTest, ALyingLengthCostsNoMoreThanTheStreamHolds) {
  CTVGRecordReader record;
  // Claims 0x7FFFFFF0 bytes, 16 short of 2 GiB, but only 8 follow. The read must end as a cut
  // stream with at most 1 MiB reserved, not fail for want of memory.
  const std::string stream("\x33\x7F\xFF\xFF\xF0" "abcdefgh", 13);
  BufferReader reader(stream.data(), static_cast<int>(stream.size()));
  EXPECT_EQ(record.Read(reader), CTVGRecordReader::kEnded);
  EXPECT_LE(record.GetCapacity(), 1u << 20);
  // Above 2 GiB no record is held at all.
  const std::string huge("\x33\xFF\xFF\xFF\xF0" "abcdefgh", 13);
  BufferReader hugeReader(huge.data(), static_cast<int>(huge.size()));
  EXPECT_EQ(record.Read(hugeReader), CTVGRecordReader::kNoMemory);
  // A large record is kept, and the buffer shrinks back after it.
  CTVGRecordBuffer r;
  r.Record(2, std::string(300000, 'x'));
  r.Record(3, "small");
  BufferReader big(r.Bytes().data(), static_cast<int>(r.Bytes().size()));
  ASSERT_EQ(record.Read(big), CTVGRecordReader::kRead);
  EXPECT_EQ(record.GetLength(), 300000u);
  ASSERT_EQ(record.Read(big), CTVGRecordReader::kRead);
  EXPECT_EQ(TVGTest::Text(record.GetData(), record.GetLength()), "small");
  // The capacity returns to the kept size, not to the 5 bytes of the small record, so one large
  // record does not hold its memory for the rest of a file.
  EXPECT_EQ(record.GetCapacity(), TVGFormat::kRecordBufferKeep);
}

// The file is signed with the test key and carries the project's key as its replacement. Each pass
// of the loop changes only which of the two is on the trusted list.
TEST_F(TVGFileInterpreterTest, ReplacementKeyOnlyBehindATrustedKey) {
  std::vector<unsigned char> project;
  ASSERT_TRUE(TVO::PublicKeyRecordFromText(TVO::kDefaultStampPublicKey, project));
  CTVGRecordBuffer r;
  r.ReplacementPublicKey(std::string(project.begin(), project.end()));
  r.EndOfRecords();
  WriteFile("/g.tvg", r.Bytes());
  for (bool trusted : {false, true}) {
    ASSERT_TRUE(TVO::SetTrustedGlossaryKeys({trusted ? TVO::TestKeys::kTestOnlyPublicKey : TVO::kDefaultStampPublicKey}));
    CRecordingGlossaryLog log;
    CTVGFileInterpreter reader(WString(L"/g.tvg"));
    reader.SetGlossaryLog(&log);
    // A copy, because GetPublicKey returns a reference to the member that a replacement would
    // change during Read.
    const CBufferPointer headerKey = reader.GetPublicKey();
    CRecordingHandler handler;
    reader.Read(handler);
    // The record reaches the handler in both cases; trust decides only whether the interpreter
    // takes the key.
    ASSERT_EQ(handler.calls.size(), 1u);
    // Trust stays that of the header's key. In the trusted pass the list holds only the test key,
    // yet the result is still true after the project's key has replaced it.
    EXPECT_EQ(reader.IsPublicKeyTrusted(), trusted);
    if (trusted) {
      // The key record starts with its length byte and GetPublicKey leaves that out, hence the
      // comparison from begin() + 1.
      EXPECT_EQ(TVGTest::Text(reader.GetPublicKey().Get(), reader.GetPublicKey().GetLength()),
                std::string(project.begin() + 1, project.end()));
      EXPECT_TRUE(log.Warnings().empty());
    } else {
      EXPECT_TRUE(reader.GetPublicKey() == headerKey);
      ASSERT_EQ(log.Warnings().size(), 1u);
      EXPECT_EQ(log.Warnings()[0].code, kGlossaryWarningUntrustedReplacementKey);
    }
  }
}

TEST_F(TVGFileInterpreterTest, PrivateKeyRecordIsDecipheredOnlyWithAKeySet) {
  std::vector<unsigned char> recipient(TVO::kMaxPublicKeyRecord + 1);
  const std::string engineKey = TestPrivateKey();
  GetPW()->data_get_pub(recipient.data(), reinterpret_cast<const unsigned char*>(engineKey.data()));
  // The buffer has room for the longest key; only the length byte and the bytes it counts make up
  // the record.
  const std::string recipientRecord(recipient.begin(), recipient.begin() + 1 + recipient[0]);
  CTVGRecordBuffer r;
  ASSERT_TRUE(r.PrivateKeyRecord(recipientRecord, "the glossary's secret"));
  r.EndOfRecords();
  WriteFile("/g.tvg", r.Bytes());
  {
    CTVGFileInterpreter reader(WString(L"/g.tvg"));
    CRecordingHandler handler;
    reader.Read(handler);
    ASSERT_EQ(handler.calls.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // alone: kind 7 is passed on even when no private key is set. The rest of the record is
    // enciphered.
    EXPECT_EQ(handler.calls[0].rfind("data 7 ", 0), 0u);
    EXPECT_EQ(reader.GetPrivateKey().GetLength(), 0u);
  }
  // Set only after the first read, so the same file is read once without a key and once with it.
  ASSERT_TRUE(TVO::SetGlossaryPrivateKeyPassPhrase(TVO::TestKeys::kTestOnlyPassPhrase));
  {
    CTVGFileInterpreter reader(WString(L"/g.tvg"));
    CRecordingHandler handler;
    reader.Read(handler);
    EXPECT_EQ(TVGTest::Text(reader.GetPrivateKey().Get(), reader.GetPrivateKey().GetLength()),
              "the glossary's secret");
  }
  // A record that would decipher to more than 400 bytes is refused before
  // anything is deciphered.
  CTVGRecordBuffer big;
  // 401 is one byte over the limit. The writer still builds such a record, so the refusal comes
  // from the reader, and the private key is still set at this point.
  ASSERT_TRUE(big.PrivateKeyRecord(recipientRecord, std::string(401, 's')));
  big.EndOfRecords();
  std::string error;
  ReadAll(big.Bytes(), &error);
  EXPECT_EQ(error, TVGReaderMessages::kBadPrivateKeyRecord);
}

}  // namespace

/*
 * Checks the file readers and writers by comparing what their calls return with the bytes that
 * really lie in the files. Put lays down a file's content, and Get reads back what has reached the
 * file so far, which shows when a buffered writer flushes. Tests that need a real descriptor or
 * device run on disk, the others in memory. Failure reports are counted in the shared g_reported,
 * so a test that uses it installs the reporter, zeroes the count and removes the reporter at its
 * end.
 */
#include "engine/foundation/files/file_streams.h"

#include "engine/foundation/strings/string_classes.h"

#include "engine/foundation/files/testing/scratch_folder_fixture.h"
#include "platform/files/testing/file_environment_doubles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Tests that need only what every file environment offers run in memory.
using FileStreamsTest = MemoryFolderTest;
using FileStreamsOnDiskTest = ScratchFolderTest;

// Moves the system's descriptor behind the file's back.
TEST_F(FileStreamsOnDiskTest, LowLevelFileOpenResultsAndPositions) {
  BLLFile file;
  EXPECT_EQ(file.Open(W(P("missing")).c_str(), BLLFile::read), BLLFile::pathNotFound);
  EXPECT_STREQ(BLLFile::GetEnglishErrorString(BLLFile::pathNotFound), "path not found");
  Put("data", "0123456789");
  EXPECT_EQ(file.Open(W(P("data")).c_str(), BLLFile::createNew), BLLFile::fileExists);
  EXPECT_STREQ(BLLFile::GetEnglishErrorString(static_cast<BLLFile::OpenResult>(9)), "unknown error");
  ASSERT_EQ(file.Open(W(P("data")).c_str(), BLLFile::read), BLLFile::success);
  char buffer[16];
  EXPECT_EQ(file.Read(buffer, 4), 4);
  EXPECT_EQ(file.GetPosition(), 4);
  // From offset 8 of ten bytes only two are left, so the read of 16 returns 2 and the next one
  // returns 0 for the end of the file.
  EXPECT_TRUE(file.SetPosition(8));
  EXPECT_EQ(file.Read(buffer, 16), 2);
  EXPECT_EQ(file.Read(buffer, 16), 0);
  EXPECT_EQ(file.SetEndPosition(), 10);
  EXPECT_EQ(file.GetSize(), 10);

  // Expected-position mode trusts the cached position: after the descriptor
  // is moved behind the object's back, a seek to the cached place is skipped.
  file.EnableExpectedFilePosition(true);
  // The cached position is 10 here, left by SetEndPosition. Moving the descriptor to 0 makes the
  // skipped seek visible: had SetPosition(10) really seeked, the read below would return 0 instead
  // of the first byte, '0'.
  lseek(file.GetDescriptor(), 0, SEEK_SET);
  EXPECT_TRUE(file.SetPosition(10));
  EXPECT_EQ(file.GetPosition(), 10);
  EXPECT_EQ(file.Read(buffer, 1), 1);
  EXPECT_EQ(buffer[0], '0');
}

TEST_F(FileStreamsTest, ReadersThrowHeapMessages) {
  try {
    BLLFileReader reader(W(P("missing")));
    FAIL();
  } catch (BWString* message) {
    EXPECT_EQ(*message, L"Failed to open file \"" + W(P("missing")) + L"\" for reading: path not found");
    delete message;
  }
  try {
    // The mode picks the message: "ab" reports a failed append, while "wb" below reports a failed
    // creation.
    FileStarWriter writer(W(P("no/such/file")), L"ab");
    FAIL();
  } catch (BWString* message) {
    EXPECT_EQ(*message, L"Failed to append to file: " + W(P("no/such/file")));
    delete message;
  }
  try {
    FileStarWriter writer(P("no/such/file").c_str(), "wb");
    FAIL();
  } catch (BWString* message) {
    EXPECT_EQ(message->find(L"Failed to create file: "), 0u);
    delete message;
  }
}

TEST_F(FileStreamsTest, BufferedWriterKeepsOrderAndPosition) {
  {
    BufferedFileWriter writer(W(P("out")), 4);
    EXPECT_EQ(writer.WriteBytes("abc", 3), 3);
    EXPECT_EQ(Get("out"), "");
    EXPECT_EQ(writer.GetPosition(), 3);
    // Three bytes held plus two exceed the capacity of 4, so "abc" is flushed first and "de" stays
    // in the buffer.
    EXPECT_EQ(writer.WriteBytes("de", 2), 2);
    EXPECT_EQ(Get("out"), "abc");
    // Ten bytes bypass the buffer, but the held "de" has to go out before them or the file would
    // be out of order.
    EXPECT_EQ(writer.WriteBytes("0123456789", 10), 10);
    EXPECT_EQ(Get("out"), "abcde0123456789");
    EXPECT_EQ(writer.WriteBytes("z", 1), 1);
    // "z" is still buffered and belongs at offset 15. It must be flushed before the position
    // moves, or it would land at the start of the file.
    writer.SetPosition(0);
    EXPECT_EQ(writer.WriteBytes("A", 1), 1);
    EXPECT_STREQ(writer.GetWriterID(), W(P("out")).c_str());
    EXPECT_TRUE(writer.Close());
  }
  EXPECT_EQ(Get("out"), "Abcde0123456789z");
  {
    // With capacity 0 nothing can be held, so the bytes are in the file as soon as WriteBytes
    // returns.
    BufferedFileWriter direct(W(P("direct")), 0);
    EXPECT_EQ(direct.WriteBytes("xy", 2), 2);
    EXPECT_EQ(Get("direct"), "xy");
  }
}

int g_reported = 0;
int CountReport(int code, const wchar_t* type, const wchar_t*) {
  EXPECT_EQ(code, kWritingFailedCode);
  EXPECT_STREQ(type, L"file");
  ++g_reported;
  return code;
}

TEST_F(FileStreamsOnDiskTest, FailedFinalFlushIsReportedNotThrown) {
  if (access("/dev/full", W_OK) != 0) {
    GTEST_SKIP() << "no /dev/full";
  }
  SetFileFailureReporter(CountReport);
  g_reported = 0;
  {
    // /dev/full opens normally but refuses each write with "no space". The three bytes fit the
    // buffer, so WriteBytes succeeds and the failure first shows in the destructor's flush.
    BufferedFileWriter writer(L"/dev/full", 16);
    EXPECT_EQ(writer.WriteBytes("abc", 3), 3);
  }
  EXPECT_EQ(g_reported, 1);
  {
    BufferedFileWriter writer(L"/dev/full", 16);
    writer.WriteBytes("abc", 3);
    // Close hands the failure to its caller, so the destructor that follows must not report it
    // again and the count stays at 1.
    EXPECT_FALSE(writer.Close());
  }
  EXPECT_EQ(g_reported, 1);
  SetFileFailureReporter(nullptr);
}

TEST_F(FileStreamsTest, ReadAheadReaderServesFromItsBuffer) {
  Put("ten", "0123456789");
  ReadAheadFileReader reader(W(P("ten")), 4);
  char out[16];
  EXPECT_EQ(reader.ReadBytes(out, 3), 3);
  reader.SetPosition(1);
  EXPECT_EQ(reader.GetPosition(), 1);
  EXPECT_EQ(reader.ReadBytes(out, 2), 2);
  EXPECT_EQ(std::string(out, 2), "12");
  // Bytes 3 to 7 reach past the first four-byte block, so one call has to join buffered bytes with
  // newly read ones.
  EXPECT_EQ(reader.ReadBytes(out, 5), 5);
  EXPECT_EQ(std::string(out, 5), "34567");
  reader.SetPosition(0);
  EXPECT_EQ(reader.ReadBytes(out, 16), 10);
  EXPECT_EQ(std::string(out, 10), "0123456789");
  EXPECT_EQ(reader.ReadBytes(out, 1), 0);
  EXPECT_EQ(reader.GetSize(), 10);
}

TEST_F(FileStreamsTest, TextReaderCountsLinesAndSeesTheMark) {
  Put("lines", "a\nb\nc");
  // Starts as true so that the false below proves the constructor sets the flag when there is no
  // mark.
  bool mark = true;
  TextFileReader reader(W(P("lines")), &mark);
  EXPECT_FALSE(mark);
  TVO::BaseString<char> line;
  while (reader.ReadTextLine(line)) {
  }
  EXPECT_EQ(reader.GetLineNumber(), 3);
  reader.SetPosition(2);
  EXPECT_EQ(reader.GetLineNumber(), 2);
  reader.SetPosition(0);
  EXPECT_EQ(reader.GetLineNumber(), 1);
  reader.SetPosition(10);
  EXPECT_EQ(reader.GetLineNumber(), 3);
  EXPECT_EQ(reader.GetPosition(), 5);

  // Forward past what was read: every byte on the way is counted.
  TextFileReader fresh(P("lines").c_str(), nullptr);
  fresh.SetPosition(4);
  EXPECT_EQ(fresh.GetLineNumber(), 3);
  char c = 0;
  EXPECT_EQ(fresh.ReadBytes(&c, 1), 1);
  EXPECT_EQ(c, 'c');

  // Classic CR line ends lose no byte, and the line count stays right.
  Put("cr", "one\rtwo\r\nthree\nfour");
  TextFileReader crReader(W(P("cr")), nullptr);
  std::vector<std::string> lines;
  bool more = true;
  while (more) {
    more = crReader.ReadTextLine(line);
    // Stored even when the call returned false, because the last line, "four", has no line end and
    // arrives with that false.
    lines.push_back(line);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "four"}));
  EXPECT_EQ(crReader.GetLineNumber(), 3);

  Put("marked", "\xEF\xBB\xBFxy");
  TextFileReader marked(W(P("marked")), &mark);
  EXPECT_TRUE(mark);
  EXPECT_EQ(marked.ReadBytes(&c, 1), 1);
  EXPECT_EQ(c, 'x');
  // Two bytes are too few for the three-byte mark. Whatever was read to look for it must be given
  // back, so the first read still yields 'a'.
  Put("short", "ab");
  TextFileReader shortFile(W(P("short")), &mark);
  EXPECT_FALSE(mark);
  EXPECT_EQ(shortFile.ReadBytes(&c, 1), 1);
  EXPECT_EQ(c, 'a');
}

TEST_F(FileStreamsTest, WritersAndPortions) {
  {
    FileStarWriter writer(W(P("marks")), L"wb");
    EXPECT_TRUE(writer.WriteUTF8Header());
    EXPECT_TRUE(writer.WriteLEUnicodeHeader());
    EXPECT_EQ(writer.GetPosition(), 5);
  }
  EXPECT_EQ(Get("marks"), "\xEF\xBB\xBF\xFF\xFE");
  {
    // Nothing here creates made/here beforehand, so opening the writer has to make the folders.
    BFileWriter writer(W(P("made/here/x")));
    EXPECT_TRUE(writer.IsOpen());
    EXPECT_EQ(writer.WriteBytes("q", 1), 1);
  }
  EXPECT_EQ(Get("made/here/x"), "q");
  Put("plain", "");
  // "plain" is a file and cannot serve as a folder, so the open fails and the writer accepts 0
  // bytes.
  BFileWriter failed(W(P("plain/x")));
  EXPECT_FALSE(failed.IsOpen());
  EXPECT_EQ(failed.WriteBytes("q", 1), 0);

  std::string big(200, 'a');
  for (int i = 0; i < 200; ++i) {
    // Each byte holds its own offset, so a value read back tells where it came from: offset 8 in a
    // portion starting at 100 gives 108, and only two of the portion's ten bytes remain there.
    big[static_cast<size_t>(i)] = static_cast<char>(i);
  }
  Put("big", big);
  BFile file(W(P("big")), L"rb");
  std::unique_ptr<BFilePortionReader> portion(file.CreatePortionReader(100, 10));
  unsigned char out[8];
  EXPECT_EQ(portion->Read(8, out, 5, 0), 2u);
  EXPECT_EQ(out[0], 108);
  EXPECT_EQ(portion->Read(10, out, 5, 0), 0u);
  EXPECT_EQ(portion->GetSize(), 10u);
}

// The writers under faults of the file environment: a write that runs out
// of space is reported, by the result or (on destruction) to the reporter.
TEST_F(FileStreamsTest, WritersReportWritesThatRunOutOfSpace) {
  CFaultyFileEnvironment faulty(memory_);
  CScopedFileEnvironment scope(faulty);
  SetFileFailureReporter(CountReport);
  g_reported = 0;
  faulty.NoSpaceAfter(5);
  {
    BufferedFileWriter writer(W(P("buffered")), 4);
    EXPECT_EQ(writer.WriteBytes("abc", 3), 3);
    // Returns 3 because only "abc" goes to the file, within the limit of 5 bytes; "def" is merely
    // buffered. The next write must flush "def", which would make 6, and so returns 0.
    EXPECT_EQ(writer.WriteBytes("def", 3), 3);  // flushes "abc"
    EXPECT_EQ(writer.WriteBytes("ghi", 3), 0);  // "def" no longer fits
  }
  // The failure was already returned by WriteBytes, so destroying the writer adds no report.
  EXPECT_EQ(g_reported, 0);
  faulty.Reset();
  faulty.NoSpaceAfter(2);
  {
    BufferedFileWriter writer(W(P("buffered")), 16);
    EXPECT_EQ(writer.WriteBytes("abc", 3), 3);
  }
  EXPECT_EQ(g_reported, 1);
  SetFileFailureReporter(nullptr);

  faulty.Reset();
  FileStarWriter star(W(P("star")), L"wb");
  faulty.FailWrite(1, ENOSPC);
  // A short write could wait in the stdio buffer and look successful; this size is meant to reach
  // the file within the call.
  const std::string big(100000, 'x');
  EXPECT_LT(star.WriteBytes(big.data(), static_cast<int>(big.size())), static_cast<int>(big.size()));
}

}  // namespace

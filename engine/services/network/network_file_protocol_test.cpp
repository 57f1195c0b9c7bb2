/*
 * Tests the line protocol in memory, without sockets. Senders write into a growing buffer whose
 * content is compared byte for byte, and readers get their input from a fixed string. Each test
 * builds a protocol object over such a pair, even when it uses only one side, because the
 * constructor needs both. The static parsers are called directly.
 */
#include "engine/services/network/network_file_protocol.h"

#include "engine/foundation/io/memory_streams.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The writer's position is the number of bytes written, so the text needs no closing NUL.
std::string Written(const CDynamicBufferWriter& writer) {
  return std::string(reinterpret_cast<const char*>(writer.GetBuffer()), writer.GetPosition());
}

TEST(NetworkFileProtocol, ClientLinesAreFormattedByteForByte) {
  BufferReader none(nullptr, 0);
  CDynamicBufferWriter writer;
  CNetworkFileProtocol protocol(none, writer);
  // The largest 64-bit value, to show that no digit is lost in the number buffer.
  EXPECT_TRUE(protocol.SendParameteredMessage("Set position ", 9223372036854775807LL));
  EXPECT_TRUE(protocol.SendParameteredMessage("Read ", 0LL));
  EXPECT_TRUE(protocol.SendParameteredMessage("Open file for reading ", L"\u00c5/x y.tvd"));
  EXPECT_TRUE(protocol.SendParameteredMessage("File description is ", L""));
  EXPECT_TRUE(protocol.SendMessage("Get size."));
  // An explicit line end replaces the default CR LF, which the next call uses.
  EXPECT_TRUE(protocol.SendResult(0, "\n"));
  EXPECT_TRUE(protocol.SendResult(-7));
  EXPECT_EQ(Written(writer),
            "Set position 9223372036854775807\r\n"
            "Read 0\r\n"
            "Open file for reading \xC3\x85/x y.tvd\r\n"
            "File description is \r\n"
            "Get size.\r\n"
            "Success.\n"
            "Error -7\r\n");
}

TEST(NetworkFileProtocol, ParametersThatCouldEndTheLineOrHaveNoExactFormAreRefused) {
  TVO::BaseString<char> utf8;
  // The last two have no UTF-8 form: a lone surrogate and the first value past U+10FFFF. That
  // literal needs a wchar_t of more than 16 bits.
  for (const wchar_t* text : {L"a\rb", L"a\nb", L"\r\n", L"x\xDC00", L"x\x110000"}) {
    EXPECT_FALSE(CNetworkFileProtocol::EncodeParameter(text, utf8));
  }
  BufferReader none(nullptr, 0);
  CDynamicBufferWriter writer;
  CNetworkFileProtocol protocol(none, writer);
  EXPECT_FALSE(protocol.SendParameteredMessage("Open file for reading ", L"a\r\nGoodbye."));
  // The parameter is checked before the line is built, so not even the command in front of it is
  // written.
  EXPECT_EQ(writer.GetPosition(), 0u);
  // A character beyond U+FFFF is accepted and takes four bytes.
  EXPECT_TRUE(CNetworkFileProtocol::EncodeParameter(L"\U0001F600 \u00e9", utf8));
  EXPECT_EQ(utf8, "\xF0\x9F\x98\x80 \xC3\xA9");
}

// Line ends: LF, CR LF, or CR and one byte that is given back when it is
// not LF (it may be the first byte of a block).
TEST(NetworkFileProtocol, ReadLineEndsAndWhatFollows) {
  struct Case {
    std::string input;
    bool ok;
    std::string line;
    // What must still be readable after the line; a byte lost or read twice shows up here.
    std::string rest;
  };
  // In "Sending 3\r\r\n" the second CR is not an LF, so it goes back and the rest is "\r\n". A CR
  // with nothing after it fails, as its line end cannot be settled. The two long rows lie on
  // either side of the 1024-byte limit.
  const Case cases[] = {
      {"Success.\n!", true, "Success.", "!"},
      {"Success.\r\n!", true, "Success.", "!"},
      {"Sending 3\rabc", true, "Sending 3", "abc"},
      {"Sending 3\r\r\n", true, "Sending 3", "\r\n"},
      {"\n", true, "", ""},
      {"no end", false, "", ""},
      {"cut after CR\r", false, "", ""},
      {std::string(1024, 'x') + "\n", true, std::string(1024, 'x'), ""},
      {std::string(1025, 'x') + "\n", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 40));
    BufferReader reader(c.input.data(), static_cast<int>(c.input.size()));
    CDynamicBufferWriter writer;
    CNetworkFileProtocol protocol(reader, writer);
    TVO::BaseString<char> line;
    ASSERT_EQ(protocol.ReadLine(line), c.ok);
    if (c.ok) {
      EXPECT_EQ(line, c.line);
      std::string rest(64, '\0');
      rest.resize(static_cast<size_t>(reader.ReadBytes(rest.data(), 64)));
      EXPECT_EQ(rest, c.rest);
    }
  }
}

TEST(NetworkFileProtocol, ResultLines) {
  struct Case {
    const char* line;
    bool ok;
    int result;
  };
  // Both ends of the 32-bit range pass and the first value above it fails. "Error 0" and "Error
  // -0" are refused because a caller would take 0 for success.
  const Case cases[] = {
      {"Success.", true, 0},          {"Error 5", true, 5},
      {"Error -3", true, -3},         {"Error 2147483647", true, 2147483647},
      {"Error -2147483648", true, INT32_MIN},
      {"Error 0", false, 0},          {"Error -0", false, 0},
      {"Error 2147483648", false, 0}, {"Error 4294967296", false, 0},
      {"Error ", false, 0},           {"Error x", false, 0},
      {"Error 5 ", false, 0},         {"Error +5", false, 0},
      {"Success", false, 0},          {"success.", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string input = std::string(c.line) + "\r\n";
    BufferReader reader(input.data(), static_cast<int>(input.size()));
    CDynamicBufferWriter writer;
    CNetworkFileProtocol protocol(reader, writer);
    // Preset to a value no row expects, so a 0 in the "Success." row must have been written by
    // GetResult.
    int result = 12345;
    ASSERT_EQ(protocol.GetResult(result), c.ok);
    if (c.ok) {
      EXPECT_EQ(result, c.result);
    }
  }
}

TEST(NetworkFileProtocol, ParameteredMessagesAndBlockCounts) {
  TVO::BaseString<char> parameter;
  EXPECT_TRUE(CNetworkFileProtocol::IsParameteredMessage("Read 12", "Read ", parameter));
  EXPECT_EQ(parameter, "12");
  // A prefix with nothing after it is not a match.
  EXPECT_FALSE(CNetworkFileProtocol::IsParameteredMessage("Read ", "Read ", parameter));
  EXPECT_FALSE(CNetworkFileProtocol::IsParameteredMessage("read 12", "Read ", parameter));
  long long value = -1;
  // The prefix decides the answer, so text that is no number still gives true, with 0.
  EXPECT_TRUE(CNetworkFileProtocol::IsParameteredMessage("Size is x", "Size is ", value));
  EXPECT_EQ(value, 0);
  // More than 32 bits can hold, so a cut value would show.
  EXPECT_TRUE(CNetworkFileProtocol::IsParameteredMessage("Size is 70000000000", "Size is ", value));
  EXPECT_EQ(value, 70000000000LL);
  EXPECT_TRUE(CNetworkFileProtocol::IsParameteredMessage("Size is 9223372036854775807", "Size is ", value));
  EXPECT_EQ(value, INT64_MAX);
  // Numbers beyond 63 bits are the exception to that rule: they give false instead of the nearest
  // number that fits.
  for (const char* beyond : {"Size is 9223372036854775808", "Size is 99999999999999999999999",
                             "Size is -99999999999999999999999"})
    EXPECT_FALSE(CNetworkFileProtocol::IsParameteredMessage(beyond, "Size is ", value)) << beyond;

  struct Case {
    const char* line;
    int64_t limit;
    bool ok;
    int64_t count;
  };
  // The limit itself is allowed, one more is not. With two spaces the second becomes part of the
  // number and spoils it, just as a trailing space or a sign does.
  const Case cases[] = {
      {"Sending 0", 10, true, 0},   {"Sending 10", 10, true, 10}, {"Sending 11", 10, false, 0},
      {"Sending 5", 0, false, 0},   {"Sending -1", 10, false, 0}, {"Sending +1", 10, false, 0},
      {"Sending  1", 10, false, 0}, {"Sending 1 ", 10, false, 0}, {"Sending ", 10, false, 0},
      {"Sending 99999999999999999999", INT64_MAX, false, 0},      {"Sendin 1", 10, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // No row expects -1, so an accepted line must have set the count, even when it is 0.
    int64_t count = -1;
    ASSERT_EQ(CNetworkFileProtocol::ParseSending(c.line, c.limit, count), c.ok);
    if (c.ok) {
      EXPECT_EQ(count, c.count);
    }
  }
}

}  // namespace

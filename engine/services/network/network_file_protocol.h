#pragma once
// The line protocol of the remote glossary file servers (see
// remote_file_protocol_format.md beside this file): formatting client lines,
// reading server lines and parsing replies. Both sides use it; the engine
// only ever plays the client, the test server the server.
//
// Everything that arrives is bounded before use: a server line longer than
// kMaxServerLineBytes is no line, and every number is checked for its form
// and range here, so that a lying server can only put its client out of
// step.

#include "engine/foundation/io/stream_interfaces.h"
#include "engine/foundation/strings/base_string.h"

#include <cstddef>
#include <cstdint>

namespace NetworkFileMessages {
inline constexpr char kGreeting[] = "Welcome to the file server.";
inline constexpr char kSuccess[] = "Success.";
inline constexpr char kError[] = "Error ";
inline constexpr char kSizeIs[] = "Size is ";
inline constexpr char kSending[] = "Sending ";
inline constexpr char kOpenFileForReading[] = "Open file for reading ";
inline constexpr char kSetPosition[] = "Set position ";
inline constexpr char kRead[] = "Read ";
inline constexpr char kGetSize[] = "Get size.";
inline constexpr char kGetFileSizeFor[] = "Get file size for ";
inline constexpr char kCloseFile[] = "Close file.";
inline constexpr char kFileDescriptionIs[] = "File description is ";
inline constexpr char kGetStatistics[] = "Get statistics.";
inline constexpr char kGoodbye[] = "Goodbye.";
inline constexpr char kClientLineEnd[] = "\r\n";
}  // namespace NetworkFileMessages

// The protocol's own lines are under 40 bytes.
inline constexpr size_t kMaxServerLineBytes = 1024;
// The largest statistics block a client accepts.
inline constexpr int64_t kMaxStatisticsBytes = 64 * 1024;
// A client line (a command with a path) may be longer than a reply.
inline constexpr size_t kMaxClientLineBytes = 8 * 1024;

class CNetworkFileProtocol {
public:
  CNetworkFileProtocol(BReader& reader, BWriter& writer) : m_writer(&writer), m_reader(&reader) {}

  // message, the text as UTF-8, CR LF, in one write; true when all of it
  // went out. False without writing for text that EncodeParameter refuses.
  bool SendParameteredMessage(const char* message, const wchar_t* text);
  // message, the value ("%lld"), CR LF.
  bool SendParameteredMessage(const char* message, long long value);
  // A message without a parameter ("Get size." and the like), CR LF.
  bool SendMessage(const char* message);

  // One line without its end (LF, CR LF, or CR and the byte after it,
  // which goes back to the reader when it is not LF). False when the data
  // ends first, a read fails or the line is longer than maxBytes.
  bool ReadLine(TVO::BaseString<char>& line, size_t maxBytes = kMaxServerLineBytes);
  // "Success." gives 0, "Error n" gives n; false for no line and for any
  // other line, including an error number that is 0, not wholly a number
  // or outside 32 bits (each would read as success).
  bool GetResult(int& result);

  // Server side: "Success." or "Error n", then lineEnd, in one write.
  bool SendResult(int result, const char* lineEnd = NetworkFileMessages::kClientLineEnd);
  // Server side: a reply line and its end, in one write.
  bool SendLine(const char* text, const char* lineEnd = NetworkFileMessages::kClientLineEnd);

  // The text a parameter is sent as: its exact UTF-8 form. False for text
  // without one, and for text holding CR, LF or NUL, which would end the
  // line early and let the rest pass for a command of its own.
  static bool EncodeParameter(const wchar_t* text, TVO::BaseString<char>& utf8);
  // True when line is longer than prefix and begins with it (exact case);
  // parameter := the rest.
  static bool IsParameteredMessage(const TVO::BaseString<char>& line, const char* prefix,
                                   TVO::BaseString<char>& parameter);
  // The same with the rest read as a decimal 64-bit number (0 when it is
  // not wholly one); true whenever the prefix matched.
  static bool IsParameteredMessage(const TVO::BaseString<char>& line, const char* prefix, long long& value);
  // "Sending m" with m of decimal digits only and at most limit.
  static bool ParseSending(const TVO::BaseString<char>& line, int64_t limit, int64_t& count);

private:
  BWriter* m_writer;
  BReader* m_reader;
};

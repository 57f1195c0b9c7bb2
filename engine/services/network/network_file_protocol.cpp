/*
 * Builds and takes apart the text lines exchanged with a file server. The senders put together a
 * whole line with its end and pass it to WriteWhole in one call. In the other direction ReadLine
 * cuts a line from the reader, and the parsers check its prefix and then its number, through
 * ParseDigits where the form must be exact. The object holds only pointers to the reader and
 * writer, which must outlive it.
 */
#include "engine/services/network/network_file_protocol.h"

#include "engine/foundation/strings/code_page.h"

#include <climits>
#include <cstdio>
#include <cstring>

using namespace NetworkFileMessages;

namespace {


// A short write counts as failure, though part of the line may have gone out by then. The size
// check keeps the cast to int exact.
bool WriteWhole(BWriter& writer, const TVO::BaseString<char>& line) {
  if (line.size() > static_cast<size_t>(INT_MAX)) {
    return false;
  }
  const int length = static_cast<int>(line.size());
  return writer.WriteBytes(line.data(), length) == length;
}

// Decimal digits only (no sign, no spaces), at most limit.
bool ParseDigits(const char* text, int64_t limit, int64_t& value) {
  if (*text == '\0') {
    return false;
  }
  int64_t result = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') {
      return false;
    }
    const int digit = *p - '0';
    // Tests before multiplying, so nothing overflows. With limit 10, "10" passes (1 > (10 - 0) /
    // 10 is false) and "11" fails (1 > (10 - 1) / 10 = 0). The first test is needed for small
    // limits: with limit 0 and digit 5, -5 / 10 rounds to 0 and the digit would pass.
    if (digit > limit || result > (limit - digit) / 10) {
      return false;
    }
    result = result * 10 + digit;
  }
  value = result;
  return true;
}

}  // namespace

bool CNetworkFileProtocol::EncodeParameter(const wchar_t* text, TVO::BaseString<char>& utf8) {
  utf8.clear();
  if (text == nullptr) {
    return true;
  }
  const size_t length = wcslen(text);
  // Keeps the length within the uint32_t it is cast to below.
  if (length > UINT32_MAX / 8) {
    return false;
  }
  // Surrogates and values past U+10FFFF have no exact UTF-8 form.
  for (size_t i = 0; i < length; ++i) {
    const auto c = static_cast<uint32_t>(text[i]);
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
      return false;
    }
  }
  if (length > 0 && ConvertTextFormat(text, static_cast<uint32_t>(length), kUtf8CodePage, utf8) != 0) {
    return false;
  }
  // The explicit length 3 keeps the NUL in the set; without it the string would end after the LF.
  return utf8.find_first_of(std::string("\r\n\0", 3)) == TVO::BaseString<char>::npos;
}

bool CNetworkFileProtocol::SendParameteredMessage(const char* message, const wchar_t* text) {
  TVO::BaseString<char> utf8;
  if (!EncodeParameter(text, utf8)) {
    return false;
  }
  TVO::BaseString<char> line(message);
  line += utf8;
  line += kClientLineEnd;
  return WriteWhole(*m_writer, line);
}

bool CNetworkFileProtocol::SendParameteredMessage(const char* message, long long value) {
  // The longest value has 20 characters with its sign, 21 with the NUL.
  char number[24];
  snprintf(number, sizeof number, "%lld", value);
  TVO::BaseString<char> line(message);
  line += number;
  line += kClientLineEnd;
  return WriteWhole(*m_writer, line);
}

bool CNetworkFileProtocol::SendMessage(const char* message) {
  TVO::BaseString<char> line(message);
  line += kClientLineEnd;
  return WriteWhole(*m_writer, line);
}

bool CNetworkFileProtocol::SendLine(const char* text, const char* lineEnd) {
  TVO::BaseString<char> line(text);
  line += lineEnd;
  return WriteWhole(*m_writer, line);
}

bool CNetworkFileProtocol::SendResult(int result, const char* lineEnd) {
  if (result == 0) {
    return SendLine(kSuccess, lineEnd);
  }
  char text[32];
  snprintf(text, sizeof text, "%s%d", kError, result);
  return SendLine(text, lineEnd);
}

// Takes buffered bytes in bulk and reads a single byte when none are buffered, so it never asks
// for data beyond the line, which may belong to a block. After false, part of the line may already
// be consumed.
bool CNetworkFileProtocol::ReadLine(TVO::BaseString<char>& line, size_t maxBytes) {
  line.clear();
  char stop = 0;
  while (stop == 0) {
    const unsigned char* data = nullptr;
    const int available = m_reader->PeekBuffered(&data);
    if (available > 0) {
      int i = 0;
      while (i < available && data[i] != '\r' && data[i] != '\n') {
        ++i;
      }
      // The end is not counted: 1024 characters and an LF fit a limit of 1024.
      if (line.size() + static_cast<size_t>(i) > maxBytes) {
        return false;
      }
      line.append(reinterpret_cast<const char*>(data), static_cast<size_t>(i));
      if (i < available) {
        stop = static_cast<char>(data[i]);
        m_reader->SkipBuffered(i + 1);
      } else {
        m_reader->SkipBuffered(available);
      }
      continue;
    }
    char c = 0;
    if (m_reader->ReadBytes(&c, 1) != 1) {
      return false;
    }
    if (c == '\r' || c == '\n') {
      stop = c;
    } else if (line.size() == maxBytes) {
      return false;
    } else {
      line += c;
    }
  }
  // Only the next byte tells CR LF from a lone CR. In "Sending 3\rabc" the a is given back as the
  // first byte of the block. If no byte follows, the line counts as unfinished.
  if (stop == '\r') {
    char next = 0;
    if (m_reader->ReadBytes(&next, 1) != 1) {
      return false;
    }
    if (next != '\n') {
      m_reader->UnreadByte();
    }
  }
  return true;
}

bool CNetworkFileProtocol::GetResult(int& result) {
  TVO::BaseString<char> line;
  if (!ReadLine(line)) {
    return false;
  }
  if (line == kSuccess) {
    result = 0;
    return true;
  }
  TVO::BaseString<char> number;
  if (!IsParameteredMessage(line, kError, number)) {
    return false;
  }
  // number has at least one character, since a line that ends with the prefix does not match.
  const bool negative = number[0] == '-';
  int64_t magnitude = 0;
  // The negative limit is one larger, so -2147483648 passes; its magnitude fits only because it is
  // held in 64 bits.
  if (!ParseDigits(number.c_str() + (negative ? 1 : 0), negative ? -int64_t{INT_MIN} : int64_t{INT_MAX},
                   magnitude) ||
      magnitude == 0) {
    return false;
  }
  result = static_cast<int>(negative ? -magnitude : magnitude);
  return true;
}

bool CNetworkFileProtocol::IsParameteredMessage(const TVO::BaseString<char>& line, const char* prefix,
                                                TVO::BaseString<char>& parameter) {
  const size_t length = strlen(prefix);
  if (line.size() <= length || line.compare(0, length, prefix) != 0) {
    return false;
  }
  parameter.assign(line, length, TVO::BaseString<char>::npos);
  return true;
}

bool CNetworkFileProtocol::IsParameteredMessage(const TVO::BaseString<char>& line, const char* prefix,
                                                long long& value) {
  TVO::BaseString<char> parameter;
  if (!IsParameteredMessage(line, prefix, parameter)) {
    return false;
  }
  value = parameter.ToInt64();
  // The conversion stops at the largest number; a text beyond 63 bits is
  // refused rather than taken as that number.
  if (value == INT64_MAX || value == INT64_MIN) {
    // 9223372036854775807 itself passes this second look, while 9223372036854775808 fails. value
    // is already overwritten when false is returned here.
    const char* digits = parameter.c_str();
    if (*digits == '-' || *digits == '+') ++digits;
    int64_t exact = 0;
    if (!ParseDigits(digits, INT64_MAX, exact)) return false;
  }
  return true;
}

bool CNetworkFileProtocol::ParseSending(const TVO::BaseString<char>& line, int64_t limit, int64_t& count) {
  TVO::BaseString<char> parameter;
  return IsParameteredMessage(line, kSending, parameter) && ParseDigits(parameter.c_str(), limit, count);
}

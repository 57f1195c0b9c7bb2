// The text members of BReader: tokens, lines and expected texts read one
// unit at a time through ReadBytes.
#include "engine/foundation/io/read_ahead_readers.h"
#include "engine/foundation/io/stream_interfaces.h"

#include <cstdint>
#include <cstring>

namespace {

// A character of at most 11 bytes: the lead byte and up to 10 trail bytes.
constexpr int kMaxCharacterBytes = 11;

template <class T>
bool InSet(const T* set, T c) {
  return c == T(0) || (set != nullptr && FindCharInString(set, c) != nullptr);
}

class CStringSet : public IDelimitersMap<char> {
public:
  explicit CStringSet(const char* set) : m_set(set) {}
  bool IsDelimiter(char c) const override { return InSet(m_set, c); }

private:
  const char* m_set;
};

// Reads one multibyte character; its byte count, or 0 at the end (also when
// the trail bytes are cut).
int ReadCharacter(BReader& reader, const IMultiByteGuide& guide, char* bytes) {
  if (reader.ReadBytes(bytes, 1) != 1) {
    return 0;
  }
  int length = guide.GetByteSequenceLength(static_cast<unsigned char>(bytes[0]));
  length = length < 1 ? 1 : (length > kMaxCharacterBytes ? kMaxCharacterBytes : length);
  if (length > 1 && reader.ReadBytes(bytes + 1, length - 1) != length - 1) {
    return 0;
  }
  return length;
}

}  // namespace

template <class T, class S>
T ReadUntilDelimiter(BReader& reader, const T* skip, S& result, const T* stop) {
  result.clear();
  T c{};
  do {
    if (reader.ReadBytes(&c, sizeof(T)) != static_cast<int>(sizeof(T))) {
      return T(0);
    }
  } while (InSet(skip, c));
  while (c == T(0) || !InSet(stop, c)) {
    result += c;
    if (reader.ReadBytes(&c, sizeof(T)) != static_cast<int>(sizeof(T))) {
      return T(0);
    }
  }
  return c;
}

template char ReadUntilDelimiter<char, TVO::BaseString<char>>(BReader&, const char*, TVO::BaseString<char>&,
                                                                const char*);
template wchar_t ReadUntilDelimiter<wchar_t, TVO::BaseString<wchar_t>>(BReader&, const wchar_t*,
                                                                         TVO::BaseString<wchar_t>&, const wchar_t*);

namespace {

// Membership of a byte set as one bit test per byte; the zero byte is a
// member when zeroIn is set. Small, so that making one per call costs
// next to nothing.
class CByteTable {
public:
  CByteTable(const char* set, bool zeroIn) {
    for (const char* p = set; p != nullptr && *p != '\0'; ++p) {
      const auto c = static_cast<unsigned char>(*p);
      m_in[c >> 6] |= uint64_t{1} << (c & 63);
    }
    if (zeroIn) {
      m_in[0] |= 1;
    } else {
      m_in[0] &= ~uint64_t{1};
    }
  }
  bool operator[](unsigned char c) const { return ((m_in[c >> 6] >> (c & 63)) & 1) != 0; }

private:
  uint64_t m_in[4] = {};
};

}  // namespace

// Works on the reader's buffered bytes in place when it has any, a byte at
// a time through ReadBytes otherwise; the result is the same.
char BReader::ReadUntilDelimiter(const char* skip, TVO::BaseString<char>& result, const char* stop) {
  result.clear();
  const CByteTable isSkipped(skip, true);
  const CByteTable isStop(stop, false);
  const unsigned char* data = nullptr;
  unsigned char c = 0;
  for (;;) {
    const int n = PeekBuffered(&data);
    if (n > 0) {
      int i = 0;
      while (i < n && isSkipped[data[i]]) {
        ++i;
      }
      if (i < n) {
        c = data[i];
        SkipBuffered(i + 1);
        break;
      }
      SkipBuffered(n);
    } else {
      if (ReadBytes(&c, 1) != 1) {
        return 0;
      }
      if (!isSkipped[c]) {
        break;
      }
    }
  }
  if (isStop[c]) {
    return static_cast<char>(c);
  }
  result += static_cast<char>(c);
  for (;;) {
    const int n = PeekBuffered(&data);
    if (n > 0) {
      int i = 0;
      while (i < n && !isStop[data[i]]) {
        ++i;
      }
      result.append(reinterpret_cast<const char*>(data), static_cast<size_t>(i));
      if (i < n) {
        c = data[i];
        SkipBuffered(i + 1);
        return static_cast<char>(c);
      }
      SkipBuffered(n);
    } else {
      if (ReadBytes(&c, 1) != 1) {
        return 0;
      }
      if (isStop[c]) {
        return static_cast<char>(c);
      }
      result += static_cast<char>(c);
    }
  }
}

wchar_t BReader::ReadUntilDelimiter(const wchar_t* skip, TVO::BaseString<wchar_t>& result, const wchar_t* stop) {
  return ::ReadUntilDelimiter(*this, skip, result, stop);
}

// The same as the form over delimiter maps, on the reader's buffered bytes
// in place: whole characters inside the buffer are taken there, and only a
// character that runs past the buffer's end goes through ReadBytes.
char BReader::ReadUntilDelimiter(const char* skip, TVO::BaseString<char>& result, const char* stop,
                                 const IMultiByteGuide& guide) {
  result.clear();
  const CByteTable isSkipped(skip, true);
  const CByteTable isStop(stop, false);
  bool skipping = true;
  char bytes[kMaxCharacterBytes];
  for (;;) {
    const unsigned char* data = nullptr;
    const int n = PeekBuffered(&data);
    int i = 0;
    // The collected characters stand one after the other in the buffer:
    // they are appended as one run, from runStart to i.
    int runStart = 0;
    while (i < n) {
      int length = guide.GetByteSequenceLength(data[i]);
      length = length < 1 ? 1 : (length > kMaxCharacterBytes ? kMaxCharacterBytes : length);
      if (length > n - i) {
        break;
      }
      const unsigned char lead = data[i];
      if (skipping) {
        if (isSkipped[lead]) {
          i += length;
          continue;
        }
        skipping = false;
        runStart = i;
      }
      if (isStop[lead]) {
        result.append(reinterpret_cast<const char*>(data + runStart), static_cast<size_t>(i - runStart));
        SkipBuffered(i + length);
        return static_cast<char>(lead);
      }
      i += length;
    }
    if (!skipping && i > runStart) {
      result.append(reinterpret_cast<const char*>(data + runStart), static_cast<size_t>(i - runStart));
    }
    SkipBuffered(i);
    if (n > 0 && i == n) {
      continue;
    }
    const int length = ReadCharacter(*this, guide, bytes);
    if (length == 0) {
      return 0;
    }
    const unsigned char lead = static_cast<unsigned char>(bytes[0]);
    if (skipping && isSkipped[lead]) {
      continue;
    }
    skipping = false;
    if (isStop[lead]) {
      return bytes[0];
    }
    result.append(bytes, static_cast<size_t>(length));
  }
}

char BReader::ReadUntilDelimiter(const IDelimitersMap<char>& skip, TVO::BaseString<char>& result,
                                 const IDelimitersMap<char>& stop, const IMultiByteGuide& guide) {
  result.clear();
  char bytes[kMaxCharacterBytes];
  int length = 0;
  do {
    length = ReadCharacter(*this, guide, bytes);
    if (length == 0) {
      return 0;
    }
  } while (bytes[0] == 0 || skip.IsDelimiter(bytes[0]));
  while (bytes[0] == 0 || !stop.IsDelimiter(bytes[0])) {
    result.append(bytes, static_cast<size_t>(length));
    length = ReadCharacter(*this, guide, bytes);
    if (length == 0) {
      return 0;
    }
  }
  return bytes[0];
}

namespace {

bool FinishLine(BReader& reader, char stop) {
  if (stop == 0) {
    return false;
  }
  if (stop == '\r') {
    char next = 0;
    if (reader.ReadBytes(&next, 1) != 1) {
      return false;
    }
    if (next != '\n') {
      reader.UnreadByte();
    }
  }
  return true;
}

}  // namespace

bool BReader::ReadTextLine(TVO::BaseString<char>& line) {
  return FinishLine(*this, ReadUntilDelimiter("", line, "\r\n"));
}

bool BReader::ReadTextLine(TVO::BaseString<char>& line, const IMultiByteGuide& guide) {
  return FinishLine(*this, ReadUntilDelimiter("", line, "\r\n", guide));
}

int BReader::ExpectReadingString(const char* skip, const char* expected) {
  if (expected == nullptr || *expected == '\0') {
    return 0;
  }
  char c = 0;
  do {
    if (ReadBytes(&c, 1) != 1) {
      return -1;
    }
  } while (InSet(skip, c));
  for (const char* p = expected;;) {
    if (c != *p) {
      return static_cast<unsigned char>(c) != 0 ? static_cast<unsigned char>(c) : -1;
    }
    if (*++p == '\0') {
      return 0;
    }
    if (ReadBytes(&c, 1) != 1) {
      return static_cast<unsigned char>(c);
    }
  }
}

/*
 * Checks the read-ahead readers by the requests that reach their source, and the text functions of
 * BReader by the tokens, lines and codes they return. The fake sources log each request, which
 * tells a read served from memory from a refill or a read passed through whole. The text cases run
 * over a BufferReader, some of them behind a CReadAheadBReader of a few bytes, so that lines and
 * characters straddle refills.
 */
#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/io/read_ahead_readers.h"

#include <gtest/gtest.h>

#include <random>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Records every read it serves.
class CCountingRandomReader : public BRandomAccessReader64 {
public:
  explicit CCountingRandomReader(size_t size) : data_(size) {
    for (size_t i = 0; i < size; ++i) {
      // The factor 7 is odd, so any 256 neighbouring bytes all differ and a read from a slightly
      // wrong offset shows up in the data.
      data_[i] = static_cast<unsigned char>(i * 7);
    }
  }
  unsigned Read(uint64_t offset, void* buffer, unsigned count, int callerId) override {
    // Logged before the range check, so that requests past the end are counted too.
    calls_.push_back({offset, count});
    lastCaller_ = callerId;
    if (offset >= data_.size()) {
      return 0;
    }
    const unsigned n = static_cast<unsigned>(std::min<uint64_t>(count, data_.size() - offset));
    memcpy(buffer, data_.data() + offset, n);
    return n;
  }
  uint64_t GetSize() const override { return data_.size(); }

  std::vector<unsigned char> data_;
  std::vector<std::pair<uint64_t, unsigned>> calls_;
  int lastCaller_ = 0;
};

TEST(ReadAheadCacheReader, ReadsAheadInsideTheWindow) {
  CCountingRandomReader source(10000);
  CReadAheadCacheReader reader(&source, 500, 2500, 1000, 21);
  std::vector<unsigned char> out(3000);
  EXPECT_EQ(reader.ReadBytes(out.data(), 10), 10);
  ASSERT_EQ(source.calls_.size(), 1u);
  EXPECT_EQ(source.calls_[0], (std::pair<uint64_t, unsigned>{500, 1000}));
  EXPECT_EQ(source.lastCaller_, 21);
  // These are the 990 bytes left of the first 1000, so the source must see no second call.
  EXPECT_EQ(reader.ReadBytes(out.data(), 990), 990);
  EXPECT_EQ(source.calls_.size(), 1u);
  // The buffer is used up: the next request starts at 500 + 1000 = 1500, and 1500 bytes of the
  // window remain, enough for a full read-ahead of 1000.
  EXPECT_EQ(reader.ReadBytes(out.data(), 1), 1);
  EXPECT_EQ(source.calls_.back(), (std::pair<uint64_t, unsigned>{1500, 1000}));
  EXPECT_EQ(out[0], source.data_[1500]);
  // 999 bytes come from the buffer and the last 500 of the window from the source, which brings
  // the offset to 500 + 2500 = 3000.
  EXPECT_EQ(reader.ReadBytes(out.data(), 1499), 1499);
  EXPECT_TRUE(reader.IsDone());
  EXPECT_EQ(reader.GetOffset(), 3000);

  // Back to the current place keeps the buffer; anywhere else reads anew.
  const size_t calls = source.calls_.size();
  reader.SetPosition(3000);
  EXPECT_EQ(source.calls_.size(), calls);
  reader.SetPosition(100);
  // The request is larger than both the read-ahead and the window length, so it reaches the source
  // whole, and its size becomes the new read-ahead.
  EXPECT_EQ(reader.ReadBytes(out.data(), 3000), 3000);
  EXPECT_EQ(source.calls_.back(), (std::pair<uint64_t, unsigned>{100, 3000}));
  EXPECT_EQ(reader.GetReadAheadSize(), 3000);
  EXPECT_EQ(out[0], source.data_[100]);
}

class CCountingReader : public BReader {
public:
  explicit CCountingReader(std::string data) : data_(std::move(data)) {}
  int ReadBytes(void* buffer, int count) override {
    requests_.push_back(count);
    const int n = std::min<int>(count, static_cast<int>(data_.size() - position_));
    memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
    position_ += static_cast<size_t>(n);
    return n;
  }
  std::string data_;
  size_t position_ = 0;
  std::vector<int> requests_;
};

TEST(ReadAheadBReader, RefillsOrReadsThrough) {
  // The reader owns the source and deletes it, so this pointer may be used only while the reader
  // lives. The data is 103 bytes long.
  auto* source = new CCountingReader(std::string(100, 'a') + "bcd");
  CReadAheadBReader reader(source, true, 16);
  char out[128];
  // 20 is not below the capacity of 16, so the buffer is bypassed.
  EXPECT_EQ(reader.ReadBytes(out, 20), 20);
  EXPECT_EQ(source->requests_, (std::vector<int>{20}));
  EXPECT_EQ(reader.ReadBytes(out, 4), 4);
  EXPECT_EQ(source->requests_.back(), 16);
  // 12 bytes are left in the buffer; the other 88 are requested directly, and the source has only
  // 103 - 36 = 67 left, so 12 + 67 = 79 arrive.
  EXPECT_EQ(reader.ReadBytes(out, 100), 79);
  EXPECT_EQ(std::string(out + 76, 3), "bcd");
  EXPECT_EQ(reader.ReadBytes(out, 1), 0);
}

TEST(TextReading, LinesEndWithLfCrOrCrLf) {
  const struct {
    std::string input;
    std::vector<std::pair<std::string, bool>> lines;
  } cases[] = {
      {"ab\r\ncd", {{"ab", true}, {"cd", false}}},
      {"\n\n", {{"", true}, {"", true}, {"", false}}},
      {"x\r", {{"x", false}}},
      {"a\rb\r\rc", {{"a", true}, {"b", true}, {"", true}, {"c", false}}},
      {std::string("\0y\0z\n", 5), {{std::string("y\0z", 3), true}, {"", false}}},
  };
  for (const auto& c : cases) {
    BufferReader reader(c.input.data(), static_cast<int>(c.input.size()));
    // A capacity of 4 puts a refill between the two neighbouring CRs of the fourth input, so the
    // byte after a CR is given back just after a refill.
    CReadAheadBReader buffered(&reader, false, 4);
    for (const auto& [text, more] : c.lines) {
      // The old text must be gone even when the line read is empty.
      TVO::BaseString<char> line("junk");
      EXPECT_EQ(buffered.ReadTextLine(line), more);
      EXPECT_EQ(line, text);
    }
  }
}

TEST(TextReading, TokensSkipAndStop) {
  const std::string input = "  x y;z";
  BufferReader reader(input.data(), static_cast<int>(input.size()));
  TVO::BaseString<char> token;
  // Only leading skip bytes are dropped; the space inside the token stays. The stop byte is
  // consumed, so the next call starts at "z".
  EXPECT_EQ(reader.ReadUntilDelimiter(" ", token, ",;"), ';');
  EXPECT_EQ(token, "x y");
  EXPECT_EQ(reader.ReadUntilDelimiter(" ", token, ",;"), 0);
  EXPECT_EQ(token, "z");

  const std::wstring wide = L"  \u00E9t\u00E9;";
  // The reader counts bytes, not characters, hence the factor sizeof(wchar_t).
  BufferReader wideReader(wide.data(), static_cast<int>(wide.size() * sizeof(wchar_t)));
  TVO::BaseString<wchar_t> wideToken;
  EXPECT_EQ(wideReader.ReadUntilDelimiter(L" ", wideToken, L";"), L';');
  EXPECT_EQ(wideToken, L"\u00E9t\u00E9");
}

TEST(TextReading, MultibyteCharactersStayWhole) {
  // In Shift-JIS (charset 128) 0x81 0x3B is one character whose trail byte
  // is the stop byte ';'.
  const std::string input = "a\x81;b;c";
  const CWinCSMultiByteGuide guide(128);
  BufferReader reader(input.data(), static_cast<int>(input.size()));
  TVO::BaseString<char> token;
  EXPECT_EQ(reader.ReadUntilDelimiter("", token, ";", guide), ';');
  EXPECT_EQ(token, "a\x81;b");
  const CWordDelimitersMap none("");
  const CWordDelimitersMap stop(";");
  // The overload over delimiter maps goes on where the other one stopped, after the second ';'. A
  // result of 0 means the data ended, with the collected text kept.
  EXPECT_EQ(reader.ReadUntilDelimiter(none, token, stop, guide), 0);
  EXPECT_EQ(token, "c");

  const std::string cut = "a\x81";
  BufferReader cutReader(cut.data(), 2);
  // The lead byte 0x81 has no trail byte, so ReadCharacter returns 0 and the cut character is left
  // out of the token.
  EXPECT_EQ(cutReader.ReadUntilDelimiter("", token, ";", guide), 0);
  EXPECT_EQ(token, "a");
}

// The tokenizer that reads the buffered bytes in place gives what the one
// that reads a character at a time gives, for every charset kind, with
// characters cut by the buffer's end and by the end of the input.
TEST(TextReading, BufferedMultibyteTokensMatchTheCharacterByCharacterRead) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 random(7);
  const unsigned char charsets[] = {0, 128, 134, 253};  // single byte, Shift-JIS, GBK, UTF-8
  const char* pieces[] = {"a", " ", ";", ",", "\x81;", "\x81", "\xC3\xA9", "\xE2\x9F\xA8", "\xE2", "\0", "<", "xyz"};
  for (const unsigned char charset : charsets) {
    const CWinCSMultiByteGuide guide(charset);
    for (int round = 0; round < 300; ++round) {
      std::string input;
      for (int k = static_cast<int>(random() % 12); k > 0; --k) input += pieces[random() % (sizeof pieces / sizeof *pieces)];
      if (random() % 3 == 0) input += std::string(1, '\0');
      // Sizes 1 to 5 make some three-byte characters run past the buffer's end, where the in-place
      // scan has to fall back to ReadCharacter.
      const int bufferSize = 1 + static_cast<int>(random() % 5);
      BufferReader plainSource(input.data(), static_cast<int>(input.size()));
      BufferReader fastSource(input.data(), static_cast<int>(input.size()));
      CReadAheadBReader fast(&fastSource, false, bufferSize);
      const CWordDelimitersMap skipMap(" ");
      const CWordDelimitersMap stopMap(";,");
      for (int token = 0; token < 8; ++token) {
        TVO::BaseString<char> expected, got;
        // Each side has its own source, so both advance independently over the same input; this
        // overload reads every character through ReadCharacter and serves as the reference.
        const char e = plainSource.ReadUntilDelimiter(skipMap, expected, stopMap, guide);
        const char g = fast.ReadUntilDelimiter(" ", got, ";,", guide);
        ASSERT_EQ(g, e) << int(charset) << " " << testing::PrintToString(input) << " token " << token;
        ASSERT_EQ(got, expected) << int(charset) << " " << testing::PrintToString(input) << " token " << token;
        // A zero byte never counts as a stop, so 0 can only mean the end of the input.
        if (e == 0) break;
      }
    }
  }
}

TEST(TextReading, ExpectedText) {
  const struct {
    std::string input;
    int result;
  } cases[] = {{"  hello", 0}, {"  hallo", 'a'}, {"  he", 'e'}, {"", -1}};
  for (const auto& c : cases) {
    BufferReader reader(c.input.data(), static_cast<int>(c.input.size()));
    // "hallo" fails at its second letter and gives 'a'. "he" matches until the data ends, which
    // gives the last byte read, 'e'; with no byte at all the result is -1.
    EXPECT_EQ(reader.ExpectReadingString(" ", "hello"), c.result) << c.input;
  }
  BufferReader reader("x", 1);
  // An empty expected text succeeds before anything is read, so even the skip bytes stay in place.
  EXPECT_EQ(reader.ExpectReadingString(" ", ""), 0);
  EXPECT_EQ(reader.GetPosition(), 0);
}

}  // namespace

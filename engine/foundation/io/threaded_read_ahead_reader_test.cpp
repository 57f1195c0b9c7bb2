#include "engine/foundation/io/threaded_read_ahead_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Serves its bytes in pieces of at most `step` per call, and throws once it
// has served `throwAt` bytes (when set).
class CSteppedSource : public BReader {
public:
  CSteppedSource(const std::string& bytes, int step, long throwAt = -1)
      : bytes_(bytes), step_(step), throwAt_(throwAt) {}
  int ReadBytes(void* buffer, int count) override {
    if (throwAt_ >= 0 && static_cast<long>(at_) >= throwAt_) {
      throw std::runtime_error("source failed");
    }
    size_t n = std::min({static_cast<size_t>(count), static_cast<size_t>(step_), bytes_.size() - at_});
    if (throwAt_ >= 0) {
      n = std::min(n, static_cast<size_t>(throwAt_) - at_);
    }
    memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return static_cast<int>(n);
  }

private:
  std::string bytes_;
  size_t at_ = 0;
  int step_;
  long throwAt_;
};

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
  }
  return bytes;
}

// Reads the reader to its end in reads of the sizes given (over and over),
// then three more reads; what each read gave and, when one threw, the bytes
// read before it.
struct SReadLog {
  std::string bytes;
  std::vector<int> results;
  std::string thrown;
};

SReadLog ReadAll(BReader& reader, const std::vector<int>& sizes) {
  SReadLog log;
  std::vector<char> buffer(*std::max_element(sizes.begin(), sizes.end()));
  int endings = 0;
  try {
    for (size_t i = 0; endings < 3; ++i) {
      const int got = reader.ReadBytes(buffer.data(), sizes[i % sizes.size()]);
      log.results.push_back(got);
      log.bytes.append(buffer.data(), static_cast<size_t>(std::max(got, 0)));
      endings += got <= 0 ? 1 : 0;
    }
  } catch (const std::runtime_error& error) {
    log.thrown = error.what();
  }
  return log;
}

TEST(ThreadedReadAheadReader, DeliversTheSourceAsReadingItDirectlyWould) {
  struct Case {
    const char* what;
    size_t size;
    int step;       // the source's largest piece per call
    long throwAt;   // -1: the source never throws
    int pieceSize;
    int pieces;
    std::vector<int> reads;
  };
  const Case cases[] = {
      {"empty source", 0, 100, -1, 64, 2, {1, 7}},
      {"one byte reads across many ring turns", 5000, 5000, -1, 64, 2, {1}},
      {"reads larger than a piece", 10000, 10000, -1, 100, 3, {1000, 3, 777}},
      {"source giving short pieces", 9999, 37, -1, 256, 4, {1, 300, 5}},
      {"source ending exactly at a piece's end", 1024, 1024, -1, 256, 2, {256, 1}},
      {"one piece in the ring", 3000, 3000, -1, 100, 1, {33}},
      {"failure in the middle of a piece", 5000, 5000, 1234, 100, 3, {1, 50, 700}},
      {"failure at a piece's end", 5000, 64, 1200, 100, 3, {17}},
      {"failure before any byte", 5000, 5000, 0, 100, 3, {10}},
  };
  for (const Case& c : cases) {
    const std::string bytes = Pattern(c.size);
    CSteppedSource direct(bytes, c.step, c.throwAt);
    // Whole reads unless at the end, as the reader gives them.
    struct CWholeReads : BReader {
      explicit CWholeReads(BReader& source) : source_(source) {}
      int ReadBytes(void* buffer, int count) override {
        int done = 0;
        while (done < count) {
          const int got = source_.ReadBytes(static_cast<char*>(buffer) + done, count - done);
          if (got <= 0) {
            break;
          }
          done += got;
        }
        return done;
      }
      BReader& source_;
    } whole(direct);
    const SReadLog expected = ReadAll(whole, c.reads);

    CThreadedReadAheadReader reader(std::make_unique<CSteppedSource>(bytes, c.step, c.throwAt), c.pieceSize,
                                    c.pieces);
    const SReadLog got = ReadAll(reader, c.reads);
    EXPECT_EQ(got.bytes.size(), expected.bytes.size()) << c.what;
    EXPECT_TRUE(got.bytes == expected.bytes) << c.what;
    EXPECT_EQ(got.results, expected.results) << c.what;
    EXPECT_EQ(got.thrown, expected.thrown) << c.what;
    EXPECT_EQ(got.thrown, c.throwAt < 0 ? "" : "source failed") << c.what;
    if (c.throwAt < 0) {
      EXPECT_TRUE(got.bytes == bytes) << c.what;
    }
  }
}

TEST(ThreadedReadAheadReader, ALeftReaderStopsItsThread) {
  // The thread has filled the ring and waits for room; the destructor must
  // end it all the same (a hang fails the test by its time-out).
  for (int read : {0, 1, 150}) {
    CThreadedReadAheadReader reader(std::make_unique<CSteppedSource>(Pattern(100000), 100000), 100, 2);
    std::vector<char> buffer(200);
    EXPECT_EQ(reader.ReadBytes(buffer.data(), read), read);
  }
}

}  // namespace

/*
 * Checks the masked scratch file and the size-limited series built on it by comparing what the
 * objects return with what lies in their files. Most tests use real files in a temporary folder
 * and read them through a separate stream while the object is still open, since its destructor
 * deletes the file. Whether a file is gone is therefore checked after the object's scope has
 * closed. Files that a test plants itself belong to no object, so it removes them by hand.
 */
#include "engine/glossary/storage/masked_temporary_file.h"

#include "engine/foundation/strings/code_page.h"
#include "platform/files/testing/file_environment_doubles.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/strings/thrown_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The process id in the name keeps test processes running at the same time apart. The result of
// mkdir is ignored because later calls in one process find the folder already there. The trailing
// slash lets callers append a file name directly.
std::string Folder() {
  const std::string folder = testing::TempDir() + "masked_" + std::to_string(getpid()) + "/";
  mkdir(folder.c_str(), 0700);
  return folder;
}

// Gives an empty string when the file cannot be opened.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The i / 251 term keeps the bytes from repeating every 256: byte 0 is 0, but byte 256 is (1792 +
// 1) & 0xFF = 1. Data displaced by a whole block is thus noticed.
std::string Pattern(size_t n) {
  std::string out(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    out[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  }
  return out;
}

// Runs f and returns the text of what it throws, or an empty string when it throws nothing. The
// text is taken inside the handler, while the exception is still the current one.
template <class F>
std::string Thrown(F f) {
  try {
    f();
  } catch (...) {
    return TakeThrownUtf8();
  }
  return "";
}

TEST(CEncryptedTemporaryFile, MasksByFileOffsetWhateverTheChunkingAndReadsBack) {
  // 1572869 bytes: more than one read chunk, and six work buffers of 262144 bytes plus 5, so the
  // single masked write below goes round its loop seven times and ends on an odd tail.
  const std::string data = Pattern(3 * CEncryptedTemporaryFile::kChunk / 2 + 5);
  const std::string folder = Folder();
  std::string whole;
  std::string path;
  {
    CEncryptedTemporaryFile once(WideFromBytes(folder + "once.tmp"), true);
    ASSERT_EQ(once.WriteBytes(data.data(), static_cast<int>(data.size())), static_cast<int>(data.size()));
    whole = FileBytes(folder + "once.tmp");
    CEncryptedTemporaryFile pieces(WideFromBytes(folder + "pieces.tmp"), true);
    // The same mask for both (set from the clock) unless the second turned.
    const std::vector<size_t> cuts = {3, 5, 1000, CEncryptedTemporaryFile::kChunk};
    size_t at = 0;
    // The pieces start at offsets 0, 3, 8 and 1008, and the rest at 1049584. The one at 3 begins
    // in the middle of the 4-byte mask, which goes wrong if masking restarts with each call.
    for (size_t cut : cuts) {
      pieces.WriteBytes(data.data() + at, static_cast<int>(cut));
      at += cut;
    }
    pieces.WriteBytes(data.data() + at, static_cast<int>(data.size() - at));
    const std::string stored = FileBytes(folder + "pieces.tmp");
    ASSERT_EQ(stored.size(), data.size());
    // Masking depends only on the offset: each byte XOR the plain one
    // repeats with period 4.
    for (size_t i = 4; i < stored.size(); i += 997) {
      EXPECT_EQ(stored[i] ^ data[i], stored[i % 4] ^ data[i % 4]) << i;
    }
    int differing = 0;
    for (size_t i = 0; i < 4; ++i) {
      differing += stored[i] != data[i];
    }
    // The mask comes from the clock and may contain zero bytes, which leave their data bytes
    // unchanged; hence one difference is enough.
    EXPECT_GT(differing, 0);
    // Read back from any position in any chunking.
    for (size_t start : {size_t{0}, size_t{1}, size_t{CEncryptedTemporaryFile::kChunk - 2}}) {
      pieces.SetPosition(static_cast<long long>(start));
      std::string back(data.size() - start, '\0');
      size_t got = 0;
      while (got < back.size()) {
        // 77777 also leaves 1 when divided by 4, so each full read starts one place further in the
        // mask than the one before.
        const int n = pieces.ReadBytes(&back[got], static_cast<int>(std::min<size_t>(back.size() - got, 77777)));
        ASSERT_GT(n, 0);
        got += static_cast<size_t>(n);
      }
      EXPECT_TRUE(back == data.substr(start)) << start;
      EXPECT_EQ(pieces.GetPosition(), static_cast<int64_t>(data.size()));
    }
    EXPECT_EQ(pieces.ReadBytes(&whole[0], 1), 0);
    EXPECT_EQ(pieces.SetEndPosition(), static_cast<long long>(data.size()));
    path = folder + "pieces.tmp";
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
  EXPECT_FALSE(Exists(path));
  EXPECT_FALSE(Exists(folder + "once.tmp"));
}

TEST(CEncryptedTemporaryFile, MasksIntoBuffersOfAnyAlignmentAsByteByByte) {
  const std::string folder = Folder();
  CEncryptedTemporaryFile file(WideFromBytes(folder + "align.tmp"), true);
  const std::string data = Pattern(1100);
  // Offsets 0 to 3 start at each place of the mask; 4099 starts at place 3 again, but far into the
  // file.
  for (int64_t offset : {0, 1, 2, 3, 4099}) {
    // Byte by byte, each byte takes only the mask's byte at its offset.
    std::string reference(data.size(), '\0');
    for (size_t j = 0; j < data.size(); ++j) {
      const auto* in = reinterpret_cast<const unsigned char*>(&data[j]);
      // A count of 1 reaches neither the aligning loop nor the block and 8-byte loops, so the
      // reference does not depend on the wide paths it is compared with.
      file.EncodeOrDecode(in, reinterpret_cast<unsigned char*>(&reference[j]), offset + static_cast<int64_t>(j), 1);
    }
    // The sizes lie around the 256 bytes from which the destination is aligned first. With 300
    // bytes and a misalignment of 1, 63 bytes go singly, 192 in 64-byte blocks, 40 in eights and 5
    // at the end.
    for (size_t count : {size_t{7}, size_t{255}, size_t{256}, size_t{300}, size_t{600}, size_t{1100}}) {
      for (size_t misalign = 0; misalign < 64; ++misalign) {
        // Copied into a buffer whose start has every alignment, with guard
        // bytes around it, and in place.
        std::vector<unsigned char> out(count + 192, 0xA5);
        // Rounds up to a 64-byte boundary, then adds the misalignment. The target starts at most
        // 64 + 63 + 63 = 190 bytes in, so the guard byte behind it is still inside the count + 192
        // bytes.
        unsigned char* target = out.data() + 64 + (64 - reinterpret_cast<uintptr_t>(out.data()) % 64) % 64 + misalign;
        file.EncodeOrDecode(reinterpret_cast<const unsigned char*>(data.data()), target, offset,
                            static_cast<int>(count));
        ASSERT_EQ(std::string(reinterpret_cast<char*>(target), count), reference.substr(0, count))
            << offset << " " << count << " " << misalign;
        EXPECT_EQ(target[-1], 0xA5);
        EXPECT_EQ(target[count], 0xA5);
        // XOR with the same mask undoes itself, so a second pass at the same offset must restore
        // the plain bytes.
        file.EncodeOrDecode(target, target, offset, static_cast<int>(count));
        ASSERT_EQ(std::string(reinterpret_cast<char*>(target), count), data.substr(0, count))
            << offset << " " << count << " " << misalign;
      }
    }
  }
}

TEST(CEncryptedTemporaryFile, UnmaskedHoldsPlainBytesAndExistingFilesAreNeverOpened) {
  const std::string folder = Folder();
  {
    CEncryptedTemporaryFile plain(WideFromBytes(folder + "plain.tmp"), false);
    plain.WriteBytes("abcdef", 6);
    EXPECT_EQ(FileBytes(folder + "plain.tmp"), "abcdef");
    EXPECT_EQ(plain.GetWriterType(), BWriter::file);
    EXPECT_EQ(BytesFromWide(plain.GetWriterID()), folder + "plain.tmp");
    EXPECT_EQ(Thrown([&] { plain.SetPosition(-1); }), "Failed to seek to position: -1");
  }
  // The temporary stream closes at the end of the statement, so the content is in the file before
  // the attempts below.
  std::ofstream(folder + "taken.tmp") << "keep";
  EXPECT_EQ(Thrown([&] { CEncryptedTemporaryFile(WideFromBytes(folder + "taken.tmp"), true); }),
            "Failed to open file: \"" + folder + "taken.tmp\" - File exists");
  EXPECT_EQ(CEncryptedTemporaryFile::CreateUnlessExists(WideFromBytes(folder + "taken.tmp"), true), nullptr);
  // Neither attempt may truncate or delete the file. A constructor that throws does not lead to
  // the destructor, which would remove whatever is at the path.
  EXPECT_EQ(FileBytes(folder + "taken.tmp"), "keep");
  unlink((folder + "taken.tmp").c_str());
  EXPECT_EQ(Thrown([&] { CEncryptedTemporaryFile(WideFromBytes(folder + "no/such/x.tmp"), true); }),
            "Failed to open file: \"" + folder + "no/such/x.tmp\" - Path not found");
}

// The file is for this user alone in any file environment (this one has no
// descriptors).
TEST(CEncryptedTemporaryFile, IsMadeForThisUserAlone) {
  CMemoryFileEnvironment memory;
  CScopedFileEnvironment scope(memory);
  // Declared after the scope, so it is destroyed first and deletes its file while the memory
  // environment is still installed.
  CEncryptedTemporaryFile parked(WideFromBytes("/parked.tmp"), true);
  SFileInfo info;
  ASSERT_EQ(memory.Stat("/parked.tmp", info), 0);
  EXPECT_EQ(info.mode & 0777, 0600u);
}

// The result is cut to the bytes really read, so n may reach past the end; the series is left
// standing behind them.
std::string ReadAt(CSizeLimitedFileSeries& series, long long at, size_t n) {
  series.SetPosition(at);
  std::string out(n, '\0');
  out.resize(static_cast<size_t>(series.ReadBytes(&out[0], static_cast<int>(n))));
  return out;
}

TEST(CSizeLimitedFileSeries, SpreadsBytesOverPartsOfTheLimitAndReadsAcrossThem) {
  const std::string folder = Folder();
  std::vector<std::string> paths;
  {
    // The folder is passed without its trailing slash, which the constructor has to add. A limit
    // of 8 splits the 20 bytes into 8, 8 and 4.
    CSizeLimitedFileSeries series(WideFromBytes(folder.substr(0, folder.size() - 1)), WideFromBytes("words"), true, 8);
    EXPECT_EQ(BytesFromWide(series.GetWriterID()), "words");
    const std::string data = "0123456789abcdefghij";
    ASSERT_EQ(series.WriteBytes(data.data(), 20), 20);
    ASSERT_EQ(series.GetNumberOfParts(), 3u);
    const std::vector<size_t> sizes = {8, 8, 4};
    for (size_t k = 0; k < 3; ++k) {
      const std::string path = BytesFromWide(series.GetPart(k).GetPath());
      paths.push_back(path);
      EXPECT_EQ(FileBytes(path).size(), sizes[k]);
      char suffix[16];
      snprintf(suffix, sizeof suffix, "_%04X.tmp", static_cast<unsigned>(k + 1));
      EXPECT_EQ(path.substr(path.size() - 9), suffix);
      EXPECT_EQ(path.rfind(folder + "SLFS_words_", 0), 0u) << path;
    }
    EXPECT_EQ(BytesFromWide(series.GetWriterID()), paths[2]);
    EXPECT_EQ(ReadAt(series, 0, 20), data);
    // Asks for 100 bytes but gets 14: 2 from the first part, 8 from the second and 4 from the
    // third, where the short read ends the loop.
    EXPECT_EQ(ReadAt(series, 6, 100), data.substr(6));
    EXPECT_EQ(series.GetPosition(), 20);
    // Rewriting across the first boundary.
    series.SetPosition(6);
    // X and Y go to places 6 and 7 of the first part, Z and W to places 0 and 1 of the second. The
    // end stays at 20, because overwriting does not move it.
    ASSERT_EQ(series.WriteBytes("XYZW", 4), 4);
    EXPECT_EQ(ReadAt(series, 4, 8), "45XYZWab");
    EXPECT_EQ(Thrown([&] { series.SetPosition(21); }), "Bug: seeking to this position is not supported.");
    EXPECT_EQ(Thrown([&] { series.SetPosition(-1); }), "Bug: seeking to this position is not supported.");
    EXPECT_EQ(series.SetEndPosition(), 20);
  }
  for (const std::string& path : paths) {
    EXPECT_FALSE(Exists(path)) << path;
  }
}

TEST(CSizeLimitedFileSeries, WritesAcrossABoundaryAndMakesNoPartForAnEndOnIt) {
  const std::string folder = Folder();
  const uint64_t limit = 16;
  CSizeLimitedFileSeries series(WideFromBytes(folder), WideFromBytes("cross"), false, limit);
  const std::string head(limit - 4, 'h');
  ASSERT_EQ(series.WriteBytes(head.data(), static_cast<int>(head.size())), static_cast<int>(head.size()));
  // 12 bytes are already there, so 4 of these fill the first part and 6 open the second. This
  // series is unmasked, so the split can be read in the files.
  ASSERT_EQ(series.WriteBytes("0123456789", 10), 10);
  ASSERT_EQ(series.GetNumberOfParts(), 2u);
  EXPECT_EQ(FileBytes(BytesFromWide(series.GetPart(0).GetPath())), head + "0123");
  EXPECT_EQ(FileBytes(BytesFromWide(series.GetPart(1).GetPath())), "456789");
  EXPECT_EQ(ReadAt(series, static_cast<long long>(limit - 4), 10), "0123456789");

  CSizeLimitedFileSeries boundary(WideFromBytes(folder), WideFromBytes("edge"), true, limit);
  const std::string full(limit, 'f');
  boundary.WriteBytes(full.data(), static_cast<int>(full.size()));
  boundary.SetPosition(3);
  // Position 16 would be the start of a second part that does not exist yet. The series accepts it
  // without seeking in a part, and the next write creates that part.
  EXPECT_EQ(boundary.SetEndPosition(), static_cast<long long>(limit));
  EXPECT_EQ(boundary.GetNumberOfParts(), 1u);
  ASSERT_EQ(boundary.WriteBytes("n", 1), 1);
  EXPECT_EQ(boundary.GetNumberOfParts(), 2u);
  EXPECT_EQ(ReadAt(boundary, static_cast<long long>(limit - 1), 5), "fn");
}

TEST(CSizeLimitedFileSeries, RefusesAPartLimitOfZeroAndDrawsANewNumberForATakenName) {
  const std::string folder = Folder();
  EXPECT_EQ(Thrown([&] { CSizeLimitedFileSeries(WideFromBytes(folder), WideFromBytes("zero"), true, 0); }),
            "Invalid part size limit of a file series: 0");
  CSizeLimitedFileSeries series(WideFromBytes(folder), WideFromBytes("taken"), true, 8);
  // Every name of this title's first part with any series number cannot be
  // made in advance; take the number the series would use by writing one
  // part, then make another series' next name exist.
  series.WriteBytes("x", 1);
  const std::string first = BytesFromWide(series.GetPart(0).GetPath());
  // The last 8 characters are the part number and extension, "0001.tmp"; replacing them gives the
  // name the series would use next.
  const std::string second = first.substr(0, first.size() - 8) + "0002.tmp";
  std::ofstream(second) << "other";
  series.SetEndPosition();
  const std::string more(8, 'm');
  // From position 1, seven bytes fill the first part and the eighth needs a second one. Its name
  // is taken, so the series draws another series number but keeps part number 2.
  ASSERT_EQ(series.WriteBytes(more.data(), 8), 8);
  ASSERT_EQ(series.GetNumberOfParts(), 2u);
  const std::string made = BytesFromWide(series.GetPart(1).GetPath());
  EXPECT_NE(made, second);
  EXPECT_EQ(made.substr(made.size() - 9), "_0002.tmp");
  EXPECT_EQ(FileBytes(second), "other");
  unlink(second.c_str());
}

}  // namespace

/*
 * Checks the SHA-1 code against published digests, against the sha1sum program and against its own
 * single-block transform. DigestInPieces runs the whole sequence of initial, process and final and
 * returns hexadecimal text, the form in which digests are compared. Random data comes from
 * generators with fixed seeds, so a failure can be repeated. The comparison with sha1sum needs
 * that program and a writable /tmp.
 */
#include "engine/services/signature/sha1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace TVO {
namespace {

std::string Hex(const uint32_t digest[5]) {
  // Five words of 8 digits and a NUL. Each snprintf ends with its own NUL, hence the limit 9, and
  // the next word overwrites it.
  char text[41];
  for (int i = 0; i < 5; ++i) {
    std::snprintf(text + 8 * i, 9, "%08x", digest[i]);
  }
  return text;
}

// Feeds the data in pieces of irregular size, so that partly filled blocks
// are carried across calls.
std::string DigestInPieces(const std::vector<uint8_t>& data) {
  hash_context context;
  hash_initial(context);
  size_t at = 0;
  // Pieces run 1, 4, 13, 40, 24, 73 and so on, between 1 and 97 bytes, so some end inside a block
  // and some cross into the next. Empty data skips the loop.
  for (size_t piece = 1; at < data.size(); piece = piece * 3 % 97 + 1) {
    const size_t take = std::min(piece, data.size() - at);
    hash_process(context, data.data() + at, take);
    at += take;
  }
  uint32_t digest[5];
  hash_final(context, digest);
  return Hex(digest);
}

TEST(Sha1Test, MatchesPublishedVectors) {
  struct Case {
    std::string message;
    size_t repeat;
    const char* digest;
  };
  const Case cases[] = {
      {"abc", 1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"", 1, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"a", 1000000, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> data;
    for (size_t i = 0; i < c.repeat; ++i) {
      data.insert(data.end(), c.message.begin(), c.message.end());
    }
    EXPECT_EQ(DigestInPieces(data), c.digest) << c.message << " x " << c.repeat;
  }
}

TEST(Sha1Test, AgreesWithSha1sumAroundBlockBoundaries) {
  char folder[] = "/tmp/tvo_sha1_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/data";
  std::mt19937 random(7);
  // Padding needs at least 9 bytes, so 55 and 119 are the longest messages that still end in their
  // own block, while 56 and 120 spill into one more.
  for (size_t length : {1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 100003u}) {
    std::vector<uint8_t> data(length);
    for (uint8_t& byte : data) {
      byte = static_cast<uint8_t>(random());
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), file), data.size());
    // Closing flushes the data, which sha1sum then reads by path.
    std::fclose(file);
    FILE* pipe = popen(("sha1sum " + path).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    // Only the 40 digits before the file name are read; the zero fill supplies the closing NUL.
    char expected[41] = {};
    ASSERT_EQ(std::fread(expected, 1, 40, pipe), 40u);
    pclose(pipe);
    EXPECT_EQ(DigestInPieces(data), expected) << "length " << length;
  }
  std::remove(path.c_str());
  rmdir(folder);
}

// The run of whole blocks may take the processor's SHA instructions: it must
// give the state that block-by-block transforms give, from any state.
TEST(Sha1Test, BlockRunsMatchSingleBlocks) {
  std::mt19937 random(11);
  for (size_t count : {1u, 2u, 3u, 17u}) {
    std::vector<uint8_t> data(64 * count);
    for (uint8_t& byte : data) {
      byte = static_cast<uint8_t>(random());
    }
    uint32_t expected[5];
    for (uint32_t& word : expected) {
      word = static_cast<uint32_t>(random());
    }
    uint32_t got[5];
    std::copy(expected, expected + 5, got);
    for (size_t i = 0; i < count; ++i) {
      SHA1Transform(expected, data.data() + 64 * i);
    }
    SHA1TransformBlocks(got, data.data(), count);
    EXPECT_TRUE(std::equal(got, got + 5, expected)) << count << " blocks";
  }
}

TEST(Sha1Test, FinalClearsTheContext) {
  hash_context context;
  hash_initial(context);
  const uint8_t data[] = {1, 2, 3};
  hash_process(context, data, sizeof(data));
  uint32_t digest[5];
  hash_final(context, digest);
  // Looks at the bit count and the kept block too, not only the state.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&context);
  EXPECT_TRUE(std::all_of(bytes, bytes + sizeof(context), [](uint8_t b) { return b == 0; }));
}

}  // namespace
}  // namespace TVO

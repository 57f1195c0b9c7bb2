// Block allocator: 10 million pieces of 8 to 64 bytes allocated and then all
// released, against glibc malloc/free doing the same. Word records: walking
// an in-memory long word-record section of one million records (terms from
// the wamerican word list) with the memory-buffer record reader, field by
// field and a whole record per read, against memcpy over the same bytes.
#include "bench/common/smoke.h"
#include "engine/foundation/io/memory_streams.h"
#include "engine/glossary/blocks/blocks_list_allocator.h"
#include "engine/glossary/testing/tvd_fixture_writer.h"
#include "engine/glossary/tvd/record_forms.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

const size_t kPieces = benchsmoke::SmokeOr<size_t>(10'000'000, 100'000);
const size_t kTerms = benchsmoke::SmokeOr<size_t>(1'000'000, 20'000);
const char kWordList[] = "/usr/share/dict/words";

// Piece sizes 8 to 64 from a fixed sequence, the same for both sides.
const std::vector<uint32_t>& PieceSizes() {
  static const std::vector<uint32_t> sizes = [] {
    std::vector<uint32_t> out(kPieces);
    uint32_t state = 12345;
    for (auto& size : out) {
      state = state * 1664525u + 1013904223u;
      size = 8 + (state >> 16) % 57;
    }
    return out;
  }();
  return sizes;
}

// One round: every piece allocated, touched and then released.
template <class Allocate, class Release>
void Round(const std::vector<uint32_t>& sizes, std::vector<unsigned char*>& pieces, Allocate allocate,
           Release release) {
  for (size_t i = 0; i < kPieces; ++i) {
    pieces[i] = allocate(sizes[i]);
    pieces[i][0] = 1;
  }
  for (size_t i = 0; i < kPieces; ++i) {
    release(pieces[i]);
  }
  benchmark::DoNotOptimize(pieces.data());
}

// A fresh allocator each round: its blocks are created and first touched.
void BM_BlocksListAllocator_Fresh(benchmark::State& state) {
  const auto& sizes = PieceSizes();
  std::vector<unsigned char*> pieces(kPieces);
  for (auto _ : state) {
    CBlocksListAllocator allocator(1 << 20);
    Round(sizes, pieces, [&](uint32_t n) { return allocator.Allocate(n); },
          [&](unsigned char* p) { allocator.Free(p); });
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPieces));
}
BENCHMARK(BM_BlocksListAllocator_Fresh)->Unit(benchmark::kMillisecond)->Iterations(benchsmoke::SmokeOr(3, 1));

// The allocator as the compiler uses it: rounds after the first reuse its blocks.
void BM_BlocksListAllocator_Reused(benchmark::State& state) {
  const auto& sizes = PieceSizes();
  std::vector<unsigned char*> pieces(kPieces);
  CBlocksListAllocator allocator(1 << 20);
  const auto allocate = [&](uint32_t n) { return allocator.Allocate(n); };
  const auto release = [&](unsigned char* p) { allocator.Free(p); };
  Round(sizes, pieces, allocate, release);
  for (auto _ : state) {
    Round(sizes, pieces, allocate, release);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPieces));
}
BENCHMARK(BM_BlocksListAllocator_Reused)->Unit(benchmark::kMillisecond)->Iterations(benchsmoke::SmokeOr(3, 1));

// glibc after one warm-up round, so that its heap is grown as well.
void BM_MallocFree(benchmark::State& state) {
  const auto& sizes = PieceSizes();
  std::vector<unsigned char*> pieces(kPieces);
  const auto allocate = [](uint32_t n) { return static_cast<unsigned char*>(malloc(n)); };
  const auto release = [](unsigned char* p) { free(p); };
  Round(sizes, pieces, allocate, release);
  for (auto _ : state) {
    Round(sizes, pieces, allocate, release);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPieces));
}
BENCHMARK(BM_MallocFree)->Unit(benchmark::kMillisecond)->Iterations(benchsmoke::SmokeOr(3, 1));

// Section 12 of a glossary of one million terms, each with one definition.
const std::vector<uint8_t>* WordSection() {
  static const std::vector<uint8_t>* section = []() -> const std::vector<uint8_t>* {
    std::ifstream in(kWordList);
    std::vector<std::string> words;
    for (std::string word; std::getline(in, word);) {
      if (!word.empty()) words.push_back(word);
    }
    if (words.empty()) return nullptr;
    STVDFixture fixture;
    fixture.terms.reserve(kTerms);
    for (size_t i = 0; i < kTerms; ++i) {
      // Past the list's end the words come round again with a number.
      std::string term = words[i % words.size()];
      if (i >= words.size()) term += std::to_string(i / words.size());
      fixture.terms.push_back({term, TVDFormat::kWordCaseInsensitive, {{"d", "", std::nullopt}}});
    }
    fixture.wordsSequence = {{u"x", u""}};  // the sequence is not measured
    const STVDFixtureImage image = BuildTVDFixture(fixture);
    const auto file = image.Flatten();
    const auto begin = file.begin() + static_cast<std::ptrdiff_t>(image.SectionOffset(kLongWordRecordsTable));
    return new std::vector<uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(image.SectionSize(kLongWordRecordsTable)));
  }();
  return section;
}

void BM_WalkWordRecords(benchmark::State& state) {
  const std::vector<uint8_t>* section = WordSection();
  if (section == nullptr) {
    state.SkipWithError("no word list at /usr/share/dict/words (Debian package wamerican)");
    return;
  }
  const SLookupOffsetSizes widths = {4, 4, 4, 4};
  const uint64_t size = section->size();
  size_t records = 0;
  for (auto _ : state) {
    BufferReader reader(section->data(), static_cast<int>(size));
    TermTextArray text(0);
    std::vector<uint64_t> words, expressions, definitions;
    uint64_t at = 0;
    records = 0;
    while (at < size) {
      uint8_t flags = 0;
      uint64_t consumed =
          LongWordRecord_ReadHeaderAndTextSection(reader, widths, size - at, flags, text, words, true, expressions);
      consumed += LongWordRecord_ReadDefinitionOffsets(reader, widths, size - at - consumed, definitions);
      at += consumed;
      ++records;
    }
    benchmark::DoNotOptimize(records);
  }
  state.counters["records"] = static_cast<double>(records);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_WalkWordRecords)->Unit(benchmark::kMillisecond);

// The same walk reading each record whole in one read (LongWordRecord_Read).
void BM_WalkWordRecordsWhole(benchmark::State& state) {
  const std::vector<uint8_t>* section = WordSection();
  if (section == nullptr) {
    state.SkipWithError("no word list at /usr/share/dict/words (Debian package wamerican)");
    return;
  }
  const SLookupOffsetSizes widths = {4, 4, 4, 4};
  const uint64_t size = section->size();
  size_t records = 0;
  for (auto _ : state) {
    BufferReader reader(section->data(), static_cast<int>(size));
    TermTextArray text(0);
    std::vector<uint64_t> words, expressions, definitions;
    uint64_t at = 0;
    records = 0;
    while (at < size) {
      uint8_t flags = 0;
      at += LongWordRecord_Read(reader, widths, size - at, flags, text, words, expressions, definitions);
      ++records;
    }
    benchmark::DoNotOptimize(records);
  }
  state.counters["records"] = static_cast<double>(records);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_WalkWordRecordsWhole)->Unit(benchmark::kMillisecond);

void BM_MemcpyWordRecords(benchmark::State& state) {
  const std::vector<uint8_t>* section = WordSection();
  if (section == nullptr) {
    state.SkipWithError("no word list at /usr/share/dict/words (Debian package wamerican)");
    return;
  }
  std::vector<uint8_t> copy(section->size());
  for (auto _ : state) {
    memcpy(copy.data(), section->data(), section->size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * section->size()));
}
BENCHMARK(BM_MemcpyWordRecords)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

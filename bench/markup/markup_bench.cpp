// The markup scanner's speed on a large definition-like text (narrow with
// charset runs, narrow with file links, wide with the plain reader), and
// the compression service's CRC-32 and CRC-48 against zlib called directly.
#include "bench/common/smoke.h"
#include "engine/foundation/io/memory_streams.h"
#include "engine/services/compression/compression_service.h"
#include "engine/services/markup/xml_links_charsets.h"
#include "engine/services/markup/xml_tag_marks.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Measures tag scanning over one generated definition text and checksumming over one block of
// random bytes. DefinitionText and CrcData build their data on the first call and keep it in a
// static, so the benchmarks of each group share the same input and the build falls outside the
// timed loops. Both generators use fixed seeds, which keeps the input the same from run to run.
// Each scan makes a new reader and new lists in every iteration, while the checksum loops only
// call into the service or zlib.
const size_t kTextBytes = benchsmoke::SmokeOr<size_t>(8u * 1024 * 1024, 512u * 1024);

// Glossary definitions: bold headwords, italic grammar, numbered senses,
// cross links, pictures, a Cyrillic run in a charset tag, now and then a
// comment; the words come from a small vocabulary.
const std::string& DefinitionText() {
  static const std::string text = [] {
    static const char* const words[] = {"house", "of", "the", "building", "for", "people", "to", "live",
                                        "in", "a", "family", "home", "dwelling", "shelter", "and", "roof"};
    std::mt19937 random(7);
    std::string out;
    // The loop tests the size only before an entry, so the last entry may run past kTextBytes. One
    // entry stays under 600 bytes, so the extra 1024 spare the string a reallocation.
    out.reserve(kTextBytes + 1024);
    int entry = 0;
    while (out.size() < kTextBytes) {
      out += "<b>headword" + std::to_string(entry) + "</b> <i>n.</i> ";
      for (int sense = 1; sense <= 3; ++sense) {
        out += std::to_string(sense) + ". ";
        for (int w = 0; w < 12; ++w) {
          // The modulus must match the number of words in the table, which is 16.
          out += words[random() % 16];
          out += ' ';
        }
        out += "<a href='tvword://house'>see also</a>; ";
      }
      // The three conditions are independent: entry 12 gets a picture and a charset run but no
      // comment, and entry 0 gets all three.
      if (entry % 4 == 0) {
        out += "<img src=\"file://pictures/p" + std::to_string(entry) + ".gif\" alt='picture'> ";
      }
      if (entry % 3 == 0) {
        out += "<charset c=D>\xc4\xee\xec</charset> ";
      }
      if (entry % 10 == 0) {
        out += "<!-- checked -->";
      }
      out += "<br/>\n";
      ++entry;
    }
    return out;
  }();
  return text;
}

void BM_ScanCharsetRuns(benchmark::State& state) {
  const std::string& text = DefinitionText();
  size_t tags = 0;
  for (auto _ : state) {
    // Reader, guide and lists are made anew, so every iteration scans from the start and its time
    // includes their construction and destruction.
    BufferReader reader(text.data(), static_cast<int>(text.size()));
    CWinCSMultiByteGuide guide(0);
    CXMLTextCharsetsList runs(reader, guide);
    CBasicXMLTagMarksList<char> list(reader, runs);
    // Must follow the construction of the tag list, which is given runs as its text reader; the
    // runs are counted only after this call.
    runs.CompleteCharsetList();
    tags = list.size();
    benchmark::DoNotOptimize(runs.m_runs.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["tags"] = static_cast<double>(tags);
}
BENCHMARK(BM_ScanCharsetRuns)->Unit(benchmark::kMillisecond);

void BM_ScanFileLinks(benchmark::State& state) {
  const std::string& text = DefinitionText();
  size_t links = 0;
  for (auto _ : state) {
    BufferReader reader(text.data(), static_cast<int>(text.size()));
    CWinCSMultiByteGuide guide(0);
    CXMLTextLinksList list(reader, guide);
    CBasicXMLTagMarksList<char> tags(reader, list);
    // Counted once the tag list has been built over the same reader, not straight after the link
    // list's own construction.
    links = list.m_links.size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["links"] = static_cast<double>(links);
}
BENCHMARK(BM_ScanFileLinks)->Unit(benchmark::kMillisecond);

// Wide text of the same characters; MB/s counts the narrow bytes, so the
// figure compares with the narrow scans per character.
void BM_ScanWideTags(benchmark::State& state) {
  const std::string& text = DefinitionText();
  // Each narrow byte becomes one wide character, so both texts have the same length in characters.
  // The conversion stays outside the timed loop.
  const std::wstring wide(text.begin(), text.end());
  for (auto _ : state) {
    // The reader takes its length in bytes: with a four-byte wchar_t, 8 Mi characters give 32 MiB,
    // which still fits an int.
    BufferReader reader(wide.data(), static_cast<int>(wide.size() * sizeof(wchar_t)));
    CBasicInternalXMLTextReaderImpl plain(reader);
    CBasicXMLTagMarksList<wchar_t> list(reader, plain);
    benchmark::DoNotOptimize(list.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ScanWideTags)->Unit(benchmark::kMillisecond);

const std::vector<unsigned char>& CrcData() {
  static const std::vector<unsigned char> data = [] {
    std::vector<unsigned char> bytes(16u * 1024 * 1024);
    std::mt19937 random(3);
    for (unsigned char& b : bytes) {
      b = static_cast<unsigned char>(random());
    }
    return bytes;
  }();
  return data;
}

void BM_Crc32Service(benchmark::State& state) {
  const auto& data = CrcData();
  for (auto _ : state) {
    benchmark::DoNotOptimize(GetZL()->crc32(0, data.data(), static_cast<unsigned>(data.size())));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Crc32Service);

void BM_Crc32Zlib(benchmark::State& state) {
  const auto& data = CrcData();
  for (auto _ : state) {
    // Same data and same starting value as in BM_Crc32Service, so the two figures differ only by
    // the implementation called.
    benchmark::DoNotOptimize(crc32(0, data.data(), static_cast<uInt>(data.size())));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Crc32Zlib);

void BM_Crc48Service(benchmark::State& state) {
  const auto& data = CrcData();
  unsigned char out[6];
  for (auto _ : state) {
    GetZL()->crc48(0, data.data(), static_cast<unsigned>(data.size()), out);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Crc48Service);

// Short keys as the URIs and hash buckets use them.
void BM_Crc48ShortKeys(benchmark::State& state) {
  const auto& data = CrcData();
  unsigned char out[6];
  size_t at = 0;
  for (auto _ : state) {
    GetZL()->crc48(0, data.data() + at, 24, out);
    benchmark::DoNotOptimize(out);
    // The mask keeps the offset below 1 MiB, far inside the 16 MiB of data even with 24 bytes
    // added. As 24 does not divide 1 MiB, 1048560 + 24 wraps to 8, and the next lap reads shifted
    // keys.
    at = (at + 24) & 0xFFFFF;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Crc48ShortKeys);

}  // namespace

BENCHMARK_MAIN();

// The word lookup against its physical floor, on one glossary of up to
// 100,000 terms (the wamerican word list) built with the fixture writer:
//   Floor: the same file under mmap: CRC-32 of the folded word, the two
//     bucket slots, and the bucket's records walked up to the match.
//   CachedProbe: GetWordRecords with every section cached.
//   CachedProbeWithDefinitions: the same, then every definition read and
//     formatted.
//   FileProbe: GetWordRecords with nothing cached (reads through the file).
//   OnDemandProbe: GetWordRecords with every section held, read a block at
//     a time as the probes first reach it.
#include "bench/common/smoke.h"
#include "engine/foundation/strings/code_page.h"
#include "platform/files/byte_order.h"
#include "engine/glossary/search/glossary_loader.h"
#include "engine/glossary/search/translation_records.h"
#include "engine/glossary/search/word_records.h"
#include "engine/glossary/testing/tvd_fixture_writer.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

const size_t kTerms = benchsmoke::SmokeOr<size_t>(100'000, 10'000);
constexpr size_t kProbes = 4096;

// words[i] and wideWords[i] are the same probe, as bytes for Floor and wide for the searches, so
// both look for the same words in the same order.
struct SGlossary {
  std::string path;
  std::vector<std::string> words;  // probe words, all in the glossary
  std::vector<TVO::BaseString<wchar_t>> wideWords;
};

// Written once, on the first call. Each benchmark gets here before its timed loop, and main calls
// it again to find the file to remove.
const SGlossary& Glossary() {
  static const SGlossary glossary = [] {
    SGlossary g;
    std::ifstream in("/usr/share/dict/words");
    std::vector<std::string> terms;
    std::string line;
    std::set<std::string> seen;
    CSimilarCharactersMatch folding;
    folding.SetInputType(0, 0);
    while (std::getline(in, line) && terms.size() < kTerms) {
      bool ascii = !line.empty();
      for (char c : line) {
        // The cast matters where char is signed: the byte 0xC3 would read as -61 and pass as below
        // 0x80. An empty line starts out false and is dropped.
        ascii = ascii && static_cast<unsigned char>(c) < 0x80 && c != ' ';
      }
      // One record per folded term keeps the floor's comparison exact.
      if (ascii && seen.insert(folding.FoldBytes(line)).second) {
        terms.push_back(line);
      }
    }
    STVDFixture f;
    f.properties[1] = "Benchmark";
    f.properties[7] = std::string("\x00", 1);
    f.properties[8] = std::string("\x06", 1);
    f.properties[17] = std::string("\x00\x00", 2);
    f.properties[26] = "B";
    f.properties[27] = "B";
    f.properties[55] = "bench!lookup!x";
    f.fold = [](const std::string& bytes) {
      CSimilarCharactersMatch fold;
      fold.SetInputType(0, 0);
      return fold.FoldBytes(bytes);
    };
    for (const std::string& t : terms) {
      STVDFixtureTerm term;
      term.text = t;
      term.definitions.push_back({"the meaning of <b>" + t + "</b> in a sentence or two", "", std::nullopt});
      f.terms.push_back(term);
    }
    g.path = (std::filesystem::temp_directory_path() / ("tvo_lookup_bench_" + std::to_string(getpid()) + ".tvd")).string();
    TVO::BaseString<wchar_t> wide;
    ConvertTextFormat(g.path.data(), static_cast<uint32_t>(g.path.size()), kUtf8CodePage, wide);
    WriteTVDFixtureFile(wide, BuildTVDFixture(f));
    std::mt19937 random(17);
    for (size_t i = 0; i < kProbes; ++i) {
      g.words.push_back(terms[random() % terms.size()]);
      TVO::BaseString<wchar_t> w;
      ConvertTextFormat(g.words.back().data(), static_cast<uint32_t>(g.words.back().size()), 1252, w);
      g.wideWords.push_back(w);
    }
    return g;
  }();
  return glossary;
}

// Holds a loaded glossary for one benchmark run. The constructor aborts if loading or attaching
// fails, so the probes never run without a glossary; the destructor detaches the search before
// giving back the reference.
struct SAttachedSearch {
  CLookupFileAttributes* installed = nullptr;
  CGlossarySearch search;
  SAttachedSearch(uint64_t budget, ESectionReading reading) {
    TVO::BaseString<wchar_t> wide;
    const std::string& path = Glossary().path;
    ConvertTextFormat(path.data(), static_cast<uint32_t>(path.size()), kUtf8CodePage, wide);
    SGlossaryLoadOptions options;
    options.cacheBudget = budget;
    options.reading = reading;
    if (LoadInstalledGlossary(wide, options, installed) != 0 || AttachGlossarySearch(installed, search, nullptr) != 0) {
      std::abort();
    }
  }
  ~SAttachedSearch() {
    search.Detach();
    installed->DereferenceObject(nullptr);
  }
};

// Does by hand the steps of a lookup: fold the word, hash it, pick the bucket, walk its records.
// The mapping and the section offsets are set up before the loop, so only these steps are timed.
void Floor(benchmark::State& state) {
  const SGlossary& g = Glossary();
  const int fd = open(g.path.c_str(), O_RDONLY);
  struct stat st {};
  fstat(fd, &st);
  auto* file = static_cast<const unsigned char*>(mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0));
  // Section table entries 2 and 12 (u64 offset, u64 size each).
  auto entry = [file](int section, uint64_t& offset, uint64_t& size) {
    // The table starts at byte 108 with 16 bytes per entry, so entry 2 is at 140 and entry 12 at
    // 300.
    const unsigned char* e = file + 108 + 16 * section;
    // Widened before the shift, as shifting a 32-bit value by 32 is undefined.
    offset = (uint64_t{GetBeU32(e)} << 32) | GetBeU32(e + 4);
    size = (uint64_t{GetBeU32(e + 8)} << 32) | GetBeU32(e + 12);
  };
  uint64_t hashOffset = 0, hashSize = 0, wordsOffset = 0, wordsSize = 0;
  entry(2, hashOffset, hashSize);
  entry(12, wordsOffset, wordsSize);
  const unsigned char* hash = file + hashOffset;
  const unsigned char* words = file + wordsOffset;
  // There is one slot more than there are buckets, so that the last bucket has an end too: 44
  // bytes hold 11 slots for 10 buckets, and bucket 9 runs from slot 9 to slot 10.
  const uint64_t buckets = hashSize / 4 - 1;
  CSimilarCharactersMatch folding;
  folding.SetInputType(0, 0);
  size_t i = 0;
  size_t found = 0;
  unsigned char folded[256];
  unsigned char term[256];
  for (auto _ : state) {
    const std::string& word = g.words[i++ % g.words.size()];
    bool unchanged = true;
    const int n = folding.TranslateSimilarCharacters(reinterpret_cast<const unsigned char*>(word.data()),
                                                     static_cast<int>(word.size()), folded, unchanged);
    // The folded word picks the bucket, but the comparison below uses the word as spelt, since the
    // probe words are taken from the stored terms.
    const uint64_t bucket = crc32(0, folded, static_cast<unsigned>(n)) % buckets;
    uint64_t at = GetBeU32(hash + 4 * bucket);
    const uint64_t end = GetBeU32(hash + 4 * bucket + 4);
    while (at < end) {
      const unsigned char* r = words + at;
      // A record is one byte, a 4-byte length, the term, a 4-byte count with 4 bytes per
      // expression, and a 4-byte count with 4 bytes per definition. For a 5-letter term with no
      // expressions and one definition the counts are at 10 and 14, and the next record starts at
      // 13 + 5 + 0 + 4 = 22.
      const uint32_t length = GetBeU32(r + 1);
      for (uint32_t k = 0; k < length && k < sizeof term; ++k) {
        // The stored bytes are XORed with four table entries in turn, k & 3 picking the entry:
        // byte 5 uses entry 1.
        term[k] = static_cast<unsigned char>(r[5 + k] ^ TVDFormat::kScrambleTable[k & 3]);
      }
      if (length == word.size() && std::memcmp(term, word.data(), length) == 0) {
        ++found;
        break;
      }
      const uint32_t expressions = GetBeU32(r + 5 + length);
      const uint32_t definitions = GetBeU32(r + 9 + length + 4 * expressions);
      at += 13 + length + 4 * expressions + 4 * definitions;
    }
  }
  benchmark::DoNotOptimize(found);
  state.counters["found"] = static_cast<double>(found);
  munmap(const_cast<unsigned char*>(file), static_cast<size_t>(st.st_size));
  close(fd);
}

void Probe(benchmark::State& state, uint64_t budget, bool definitions,
           ESectionReading reading = ESectionReading::atOpen) {
  const SGlossary& g = Glossary();
  // Loaded anew on each call, and the library may call a benchmark several times to settle the
  // iteration count; with onDemand the first probes of each call therefore carry block reads.
  SAttachedSearch attached(budget, reading);
  size_t i = 0;
  size_t found = 0;
  for (auto _ : state) {
    CTVDWordRecordSet records;
    attached.search.GetWordRecords(CSearchTerm(kOriginAnyLanguage, g.wideWords[i++ % g.wideWords.size()], 0, 0, 0),
                                   records);
    // Adds up records, where Floor counts at most one hit per word.
    found += records.size();
    if (definitions) {
      for (const CTVDWordRecord& r : records) {
        CTVDTranslationRecordSet translations;
        attached.search.GetTranslationRecordsForWordRecord(r, translations);
        for (const CTVDTranslationRecord& t : translations) {
          TVO::BaseString<wchar_t> plain;
          TVO::BaseString<wchar_t> xml;
          t.GetDefinitionAndProperties(CTVDTranslationRecord::kFull, plain, xml);
          // Marks the formatted text as used, so that the compiler cannot drop the work.
          benchmark::DoNotOptimize(xml.data());
        }
      }
    }
  }
  state.counters["found"] = static_cast<double>(found);
}

void CachedProbe(benchmark::State& state) { Probe(state, UINT64_MAX, false); }
void CachedProbeWithDefinitions(benchmark::State& state) { Probe(state, UINT64_MAX, true); }
void FileProbe(benchmark::State& state) { Probe(state, 0, false); }
// Every section held, read a block at a time as the probes reach it: once
// the blocks are in, the same as CachedProbe but for the block lookup.
void OnDemandProbe(benchmark::State& state) { Probe(state, UINT64_MAX, false, ESectionReading::onDemand); }

BENCHMARK(Floor);
BENCHMARK(CachedProbe);
BENCHMARK(CachedProbeWithDefinitions);
BENCHMARK(FileProbe);
BENCHMARK(OnDemandProbe);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Runs after the last benchmark, when Floor has unmapped the file and each SAttachedSearch has
  // given back its glossary.
  std::remove(Glossary().path.c_str());
  return 0;
}

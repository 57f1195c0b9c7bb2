// Glossary source files at the size of a real dictionary (FreeDict eng-deu,
// 464,228 entries), each beside its peer in the same run:
//  - reading: verify, decompress and hand every record to a counting
//    handler, against sha1sum of the file plus gzip -dc of its stream;
//  - converting the dictd files with tvo-freedict2tvg's converter, against
//    dictfmt -c5 plus dictzip building a dictd database of the same entries.
// The files are made in a temporary folder when the benchmark starts
// (conversion, the stream's bytes, the dictfmt input) and removed at exit.
#include "bench/common/smoke.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/glossary/source/tvg_file_interpreter.h"
#include "engine/services/signature/glossary_key_settings.h"
#include "engine/services/signature/test_keys.h"
#include "tools/freedict2tvg/converter.h"
#include "tools/freedict2tvg/dictd.h"
#include "engine/glossary/source/tvg_writer.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

const char* Dictionary() {
  const char* base = std::getenv("TVO_BENCH_DICTIONARY");
  if (base != nullptr) return base;
  // A smoke run takes the small English-French dictionary (dict-freedict-eng-fra).
  return benchsmoke::SmokeOr("/usr/share/dictd/freedict-eng-deu", "/usr/share/dictd/freedict-eng-fra");
}

struct SFixture {
  bool ready = false;
  std::string error;
  std::filesystem::path folder;
  std::string tvg;
  std::wstring tvgWide;
  std::string stream;  // the gzip stream of the file, alone
  std::string c5;      // the same entries as dictfmt -c5 input
  uint64_t words = 0;

  ~SFixture() {
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
};

SFixture& Fixture() {
  static SFixture f = [] {
    SFixture made;
    made.folder = std::filesystem::temp_directory_path() / ("tvo_tvg_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(made.folder);
    made.tvg = (made.folder / "glossary.tvg").string();
    made.tvgWide.assign(made.tvg.begin(), made.tvg.end());
    TVO::SetGlossaryVersion0PublicKey(TVO::TestKeys::kTestOnlyPublicKey);
    FreeDict::SOptions options;
    options.base = Dictionary();
    options.output = made.tvg;
    options.privateKey = TVGWriter::PrivateKeyRecordOf(TVO::TestKeys::kTestOnlyPassPhrase);
    FreeDict::SResult result;
    if (!FreeDict::Convert(options, result, made.error)) {
      return made;
    }
    made.words = result.words;
    // The stream's bytes alone, for gzip -dc.
    std::ifstream in(made.tvg, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t offset = (static_cast<unsigned char>(bytes[4]) << 8) | static_cast<unsigned char>(bytes[5]);
    made.stream = (made.folder / "stream.gz").string();
    std::ofstream(made.stream, std::ios::binary).write(bytes.data() + offset, static_cast<std::streamsize>(bytes.size() - offset));
    // dictfmt -c5 input: each entry under a line of underscores, its
    // headword, then its text.
    std::string index;
    std::string dict;
    std::ifstream indexFile(options.base + ".index", std::ios::binary);
    index.assign(std::istreambuf_iterator<char>(indexFile), std::istreambuf_iterator<char>());
    std::vector<Dictd::SIndexEntry> entries;
    if (!Dictd::ParseIndex(index, entries, made.error) ||
        !Dictd::ReadDictionary(options.base + ".dict.dz", dict, made.error)) {
      return made;
    }
    std::string c5;
    for (const Dictd::SIndexEntry& entry : entries) {
      if (FreeDict::IsDatabaseEntry(entry) || entry.offset + entry.length > dict.size()) continue;
      const FreeDict::SEntry split = FreeDict::ParseEntry(std::string_view(dict).substr(entry.offset, entry.length));
      c5 += "_____\n\n" + split.headword + "\n" + split.body + "\n";
    }
    made.c5 = (made.folder / "entries.c5").string();
    std::ofstream(made.c5, std::ios::binary) << c5;
    made.ready = true;
    return made;
  }();
  return f;
}

bool Ready(benchmark::State& state) {
  SFixture& f = Fixture();
  if (!f.ready) {
    state.SkipWithError(("no dictionary: " + f.error).c_str());
  }
  return f.ready;
}

class CCountingHandler : public IGlossaryRecordsHandler {
public:
  uint64_t records = 0;
  bool HandleBuildingData(int, const unsigned char*, uint32_t) override { return ++records != 0; }
  bool HandleGlossaryProperty(int, const unsigned char*, uint32_t) override { return ++records != 0; }
  bool HandleEndInfoRecord() override { return ++records != 0; }
  bool HandleWord(int, int, const SCommonStringPointer&, const SCommonStringPointer&,
                  const SCommonStringPointer&) override {
    return ++records != 0;
  }
};

void BM_ReadEngDeuTVG(benchmark::State& state) {
  if (!Ready(state)) return;
  SFixture& f = Fixture();
  uint64_t records = 0;
  for (auto _ : state) {
    try {
      CTVGFileInterpreter reader{WString(f.tvgWide.c_str())};
      CCountingHandler handler;
      reader.Read(handler);
      records = handler.records;
    } catch (BString* failure) {
      state.SkipWithError(failure->c_str());
      delete failure;
      return;
    }
  }
  state.counters["records"] = static_cast<double>(records);
  state.counters["words"] = static_cast<double>(f.words);
}
BENCHMARK(BM_ReadEngDeuTVG)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(benchsmoke::SmokeOr(5.0, 0.001));

void BM_PeerSha1sumAndGzip(benchmark::State& state) {
  if (!Ready(state)) return;
  SFixture& f = Fixture();
  const std::string command = "sha1sum " + f.tvg + " > /dev/null && gzip -dc < " + f.stream + " > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("sha1sum or gzip failed");
      return;
    }
  }
}
BENCHMARK(BM_PeerSha1sumAndGzip)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(benchsmoke::SmokeOr(5.0, 0.001));

void BM_ConvertEngDeu(benchmark::State& state) {
  if (!Ready(state)) return;
  SFixture& f = Fixture();
  FreeDict::SOptions options;
  options.base = Dictionary();
  options.output = (f.folder / "converted.tvg").string();
  options.privateKey = TVGWriter::PrivateKeyRecordOf(TVO::TestKeys::kTestOnlyPassPhrase);
  for (auto _ : state) {
    FreeDict::SResult result;
    std::string error;
    if (!FreeDict::Convert(options, result, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
}
BENCHMARK(BM_ConvertEngDeu)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(benchsmoke::SmokeOr(3, 1));

void BM_PeerDictfmtAndDictzip(benchmark::State& state) {
  if (!Ready(state)) return;
  SFixture& f = Fixture();
  const std::string out = (f.folder / "peer").string();
  const std::string command = "rm -f " + out + ".dict.dz && dictfmt -c5 --utf8 -s peer " + out + " < " + f.c5 +
                              " > /dev/null 2>&1 && dictzip " + out + ".dict";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("dictfmt or dictzip failed");
      return;
    }
  }
}
BENCHMARK(BM_PeerDictfmtAndDictzip)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(benchsmoke::SmokeOr(3, 1));

}  // namespace

BENCHMARK_MAIN();

// The low-memory compiler's external sort on generated word entries and
// Unicode forms, and the lines GNU sort gets for the same entries.
//
//   tvo_sort_bench lines N FILE     writes N lines "bucket\tfolded\tterm\tnumber"
//                                   whose byte order is the entries' sort order
//   tvo_sort_bench entries N FOLDER sorts N stored word entries (15 MiB budget)
//   tvo_sort_bench forms N FOLDER   sorts the N entries' Unicode forms
//   tvo_sort_bench all N            the three in turn in a temporary folder of
//                                   its own, removed afterwards (the smoke run)
//
// Both sorts print: records, seconds, records per second, processor seconds,
// runs, passes, peak RSS in KiB and the bytes sorted. The order of the result is checked after
// the clock stops.

#include "engine/foundation/files/temporary_storage.h"
#include "engine/foundation/memory/progress_report.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/glossary/compiler/serial_records_sort.h"
#include "engine/glossary/compiler/word_entry_sort.h"
#include "engine/glossary/tvd/similar_characters.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// Deterministic words: syllables, some capitalised, so that folding joins
// some of them and many repeat.
struct SGenerator {
  uint64_t state = 0x9E3779B97F4A7C15ull;
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<uint32_t>(state >> 11);
  }
  std::string Word() {
    static const char* const kSyllables[] = {"ka", "lo", "mir", "ten", "sa", "bru", "ve", "do", "rin", "ach",
                                             "ul", "pe", "stor", "gi", "na", "wel", "ost", "fe", "qu", "zim"};
    std::string word;
    const uint32_t n = 2 + Next() % 3;
    for (uint32_t i = 0; i < n; ++i) {
      word += kSyllables[Next() % 20];
    }
    if (Next() % 5 == 0) {
      word[0] = static_cast<char>(word[0] - 'a' + 'A');
    }
    return word;
  }
};

struct SEntry {
  std::string term;
  std::string folded;
  uint32_t hash = 0;
};

SEntry MakeEntry(SGenerator& generator, const CSimilarCharactersMatch& folding) {
  SEntry e;
  e.term = generator.Word();
  e.folded = folding.FoldBytes(e.term);
  e.hash = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.folded.data()),
                                       static_cast<uInt>(e.folded.size())));
  return e;
}

// Header (hash, number), input index 0, record flags 0x20, entry flags
// term + added + plain folding + definitions, the term, its extent, one
// definition.
std::string StoredEntry(const SEntry& e, uint32_t number) {
  std::string r;
  auto put32 = [&r](uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      r.push_back(static_cast<char>(v >> (8 * i)));
    }
  };
  put32(e.hash);
  put32(number);
  put32(0);
  r.push_back(0x20);
  r.push_back(static_cast<char>(kEntryHasTerm | kEntryAdded | kEntryPlainFolding | kEntryHasDefinitions));
  r += e.term;
  r.push_back('\0');
  put32(static_cast<uint32_t>(e.term.size()));
  put32(1);
  put32(number);
  return r;
}

// The entry number, then the folded term's characters and a zero.
std::string UnicodeForm(const SEntry& e, uint32_t number) {
  std::string r(reinterpret_cast<const char*>(&number), 4);
  for (const char c : e.folded) {
    const uint32_t v = static_cast<unsigned char>(c);
    r.append(reinterpret_cast<const char*>(&v), 4);
  }
  r.append(4, '\0');
  return r;
}

long PeakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// User and system processor seconds so far: steadier than wall time on a
// loaded machine.
double ProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class CNoReport : public CStackBasedProgressReport {
protected:
  void SetGlobalProgress(double) override {}
};

int Lines(long n, const char* path) {
  CSimilarCharactersMatch folding;
  SGenerator generator;
  const uint32_t buckets = static_cast<uint32_t>(n / 20 + 1);
  FILE* out = fopen(path, "wb");
  if (out == nullptr) {
    perror(path);
    return 1;
  }
  for (long i = 0; i < n; ++i) {
    const SEntry e = MakeEntry(generator, folding);
    fprintf(out, "%08x\t%s\t%s\t%010ld\n", e.hash % buckets, e.folded.c_str(), e.term.c_str(), i);
  }
  return fclose(out) == 0 ? 0 : 1;
}

int Sort(long n, const char* folder, bool forms) {
  TemporaryStorage::SetTemporaryFolder(WString(std::wstring(folder, folder + strlen(folder)).c_str()));
  if (!TemporaryStorage::Get()->IsReady()) {
    fprintf(stderr, "temporary folder %s not usable\n", folder);
    return 1;
  }
  CSimilarCharactersMatch folding;
  SGenerator generator;
  SerialRecordsStoragePtr storage = CreateSortStorage(WString(L"sortbench"));
  {
    CBlockedRecordsAppender out(storage.get());
    for (long i = 0; i < n; ++i) {
      const SEntry e = MakeEntry(generator, folding);
      const std::string r = forms ? UnicodeForm(e, static_cast<uint32_t>(i)) : StoredEntry(e, static_cast<uint32_t>(i));
      out.Add(r.data(), static_cast<uint32_t>(r.size()));
    }
    out.Flush();
  }
  storage->SetEndOfRecords();
  const uint64_t bytes = storage->GetTotalBytes();
  const auto start = std::chrono::steady_clock::now();
  const double processorStart = ProcessorSeconds();
  SSortStatistics stats;
  int comparisons = 0;
  CNoReport report;
  CHashAnsiWordEntryIndexExtractor extractor(static_cast<int>(n / 20 + 1), &folding);
  if (forms) {
    stats = SortSerialRecords(storage, SUnicodeWordsComparePredicate(comparisons, report), SerialRecordsSort::kBufferBytes);
  } else {
    stats = SortSerialRecordsExtractIndices(storage, extractor, SerialRecordsSort::kBufferBytes);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double processor = ProcessorSeconds() - processorStart;
  // Check the order.
  CReadAheadSerialRecords reader(SerialRecordsSort::kBufferBytes, storage.get(), 0, storage->GetTotalNumRecords());
  std::string previous;
  const void* record = nullptr;
  unsigned length = 0;
  long count = 0;
  while (reader.ReadNextRecord(&record, length)) {
    std::string current(static_cast<const char*>(record), length);
    if (count > 0) {
      const bool ordered =
          forms ? CompareUnicodeWordRecords(reinterpret_cast<const unsigned char*>(previous.data()),
                                            reinterpret_cast<const unsigned char*>(current.data())) <= 0
                : extractor.Less(extractor.ExtractSortIndex(previous.data(), static_cast<unsigned>(previous.size())),
                                 extractor.ExtractSortIndex(current.data(), static_cast<unsigned>(current.size())),
                                 [&] { return static_cast<const void*>(previous.data()); },
                                 [&] { return static_cast<const void*>(current.data()); });
      if (!ordered) {
        fprintf(stderr, "out of order at record %ld\n", count);
        return 1;
      }
    }
    previous.swap(current);
    ++count;
  }
  if (count != n) {
    fprintf(stderr, "%ld records instead of %ld\n", count, n);
    return 1;
  }
  printf("%s: records %ld, seconds %.2f, records/s %.0f, processor seconds %.2f, runs %d, passes %d, peak RSS KiB %ld, "
         "bytes %llu\n",
         forms ? "forms" : "entries", n, seconds, n / seconds, processor, stats.runs, stats.passes, PeakRssKiB(),
         static_cast<unsigned long long>(bytes));
  return 0;
}

struct STemporaryFolder {
  std::string path;
  ~STemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

int All(long n) {
  STemporaryFolder folder{(std::filesystem::temp_directory_path() / "tvo_sort_benchXXXXXX").string()};
  if (mkdtemp(folder.path.data()) == nullptr) {
    perror("mkdtemp");
    folder.path.clear();
    return 1;
  }
  int rc = Lines(n, (folder.path + "/lines.txt").c_str());
  if (rc == 0) rc = Sort(n, folder.path.c_str(), false);
  if (rc == 0) rc = Sort(n, folder.path.c_str(), true);
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  const bool all = argc == 3 && std::strcmp(argv[1], "all") == 0;
  if (argc != 4 && !all) {
    fprintf(stderr, "usage: %s lines|entries|forms N PATH, or %s all N\n", argv[0], argv[0]);
    return 2;
  }
  const long n = atol(argv[2]);
  const std::string mode = argv[1];
  try {
    if (all) {
      return All(n);
    }
    if (mode == "lines") {
      return Lines(n, argv[3]);
    }
    if (mode == "entries" || mode == "forms") {
      return Sort(n, argv[3], mode == "forms");
    }
  } catch (BWString* text) {
    fprintf(stderr, "failed: %ls\n", text->c_str());
    delete text;
    return 1;
  } catch (...) {
    fprintf(stderr, "failed\n");
    return 1;
  }
  fprintf(stderr, "unknown mode %s\n", argv[1]);
  return 2;
}

#pragma once
// External merge sort of the records of a CSerialRecordsStorage, for the
// glossary compiler's low-memory build.
//
// Both sorts replace the caller's storage with a new one that holds the same
// records in order. Run formation loads up to bufferBytes of whole records,
// orders indices (or extracted keys) in memory and writes the run in 1 MiB
// blocks; then merges of up to 15 runs, each merge reader reading ahead
// bufferBytes / 15, turn the runs into one. Each merge writes a new storage;
// a storage's files are deleted as soon as all its runs have been merged.
//
// Storages are held through std::shared_ptr and used from one thread. The
// caller's pointer is empty from the start of a sort until it receives the
// result, and stays empty when the sort fails: every storage the sort made
// (runs, passes) is then let go with its files, and so is the input unless
// the caller kept another pointer to it.
//
// The predicates read records from buffers with no alignment (a
// CBufferPointer's data starts one byte into its block), so every field is
// read with memcpy.

#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/memory/owning_pointers.h"
#include "engine/foundation/memory/progress_report.h"
#include "engine/foundation/strings/base_string.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/threads/crash_guard.h"
#include "engine/glossary/storage/serial_records_storage.h"

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <numeric>
#include <utility>
#include <vector>

using SerialRecordsStoragePtr = std::shared_ptr<CSerialRecordsStorage>;

namespace SerialRecordsSort {
// The budgets of the low-memory build: 15 MiB runs and read-ahead, 15-way
// merges (so 1 MiB per merge reader).
inline constexpr int kBufferBytes = 15 * 1024 * 1024;
inline constexpr int kMergeWays = 15;
// Merge output is gathered in blocks of this size before it is stored.
inline constexpr uint32_t kOutputBlock = 1u << 20;
}  // namespace SerialRecordsSort

// What a sort did: the runs it formed and the merge passes it made.
struct SSortStatistics {
  int runs = 0;
  int passes = 0;
};

// A new empty storage without writer thread in the engine's temporary folder.
SerialRecordsStoragePtr CreateSortStorage(const TVO::BaseString<wchar_t>& title);

// Sequential reader of records [first, end) of a storage, loading whole
// records in buffers of about the buffer size (at least one record a load).
class CReadAheadSerialRecords {
public:
  CReadAheadSerialRecords() = default;
  CReadAheadSerialRecords(unsigned bufferSize, CSerialRecordsStorage* storage, int first, int end) {
    Set(bufferSize, storage, first, end);
  }
  void Set(unsigned bufferSize, CSerialRecordsStorage* storage, int first, int end);
  // The next record's address and length, valid until the next call; false
  // (null, 0) after the last. A storage that ends before the end asked for
  // throws a BWString*.
  bool ReadNextRecord(const void** record, unsigned& length);

private:
  CSerialRecordsStorage* m_storage = nullptr;
  int m_firstLoaded = 0;
  int m_next = 0;
  int m_end = 0;
  CBufferPointer m_buffer;
  std::vector<uint32_t> m_offsets;
  uint32_t m_bufferSize = 0;
};

// Gathers records and stores them a block at a time: one write per block
// instead of two per record. Flush (or destruction after success) stores
// what is left; records added are in the storage for its next reader only
// after Flush.
class CBlockedRecordsAppender {
public:
  explicit CBlockedRecordsAppender(CSerialRecordsStorage* storage, uint32_t blockBytes = SerialRecordsSort::kOutputBlock);
  void Add(const void* record, uint32_t length);
  void Flush();

private:
  CSerialRecordsStorage* m_storage;
  uint32_t m_capacity;
  std::unique_ptr<unsigned char[]> m_block;
  uint32_t m_used = 0;
  std::vector<uint32_t> m_offsets;
};

// Restores the order of the sorted range [first, last) in which only
// *element changed: moves it towards the front while it is less than its
// predecessor and, if it did not move, towards the back while its
// successor is less than it.
template <class T, class P>
void RepositionUnsortedElement(T* first, T* last, T* element, P& less) {
  T* at = element;
  while (at > first && less(*at, at[-1])) {
    std::swap(*at, at[-1]);
    --at;
  }
  if (at != element) {
    return;
  }
  while (at + 1 < last && less(at[1], *at)) {
    std::swap(*at, at[1]);
    ++at;
  }
}

// Less-than on two Unicode-form records: an entry number (u32 LE), then
// 32-bit little-endian characters and a zero. Forms are ordered by the
// 16-bit units the words sequence stores (each character's low 16 bits), a
// form before its extensions; the entry number plays no part. Counts
// comparisons and reports every 1000th to the progress report.
struct SUnicodeWordsComparePredicate {
  SUnicodeWordsComparePredicate(int& counter, CStackBasedProgressReport& report) : m_counter(&counter), m_report(&report) {}
  bool operator()(const void* left, const void* right) const;
  // A key whose order agrees with the predicate's wherever two keys differ:
  // the first 16 bytes, big-endian in two words, of the form's units in an
  // order-keeping code of one to three bytes a unit (one for units below
  // 0x7E, two up to 0x807D), then a 0 byte for the form's end and zeros
  // after it. The sort orders keys first and compares records only on
  // equal keys. True when the key holds the whole form with its end: two
  // such keys that are equal hold equal forms.
  static bool PrefixKey(const void* record, unsigned length, uint64_t key[2]);
  // Counts a comparison decided by the keys, as the predicate counts its own.
  void CountComparison() const {
    if (++*m_counter % 1000 == 0) {
      m_report->SetLocalProgress(*m_counter);
    }
  }

  int* m_counter;
  CStackBasedProgressReport* m_report;
};
// The predicate's comparison of two such records: negative, 0 or positive.
int CompareUnicodeWordRecords(const unsigned char* left, const unsigned char* right);

// Less-than on two record indices of a loaded buffer.
template <class P>
struct SerialBufferSortPred {
  const unsigned char* buffer;
  const std::vector<uint32_t>* offsets;
  P* predicate;
  bool operator()(uint32_t i, uint32_t j) const {
    return (*predicate)(buffer + (*offsets)[i], buffer + (*offsets)[j]);
  }
};

struct SMergeBlockRecord {
  const void* record = nullptr;
  uint32_t length = 0;
  int run = -1;
};

template <class P>
struct MergeBlockRecordSortPredicate {
  P* predicate;
  bool operator()(const SMergeBlockRecord& a, const SMergeBlockRecord& b) const {
    return (*predicate)(a.record, b.record);
  }
};

// An extractor E provides a key type E::SortIndex, SortIndex
// ExtractSortIndex(const void* record, unsigned length) and a less-than on
// two keys (its call operator).
template <class E>
struct SMergeBlockRecordWithExtractedIndex {
  const void* record = nullptr;
  uint32_t length = 0;
  int run = -1;
  typename E::SortIndex key{};
};

// A key that holds the record's index in its load itself is sorted as it
// is; other keys are sorted beside the index.
template <class E>
concept KeyHoldsIndex = requires(typename E::SortIndex key) { key.index = uint32_t{0}; };

// An extractor whose keys hold no record pointer compares them with
// Less(a, b, recordA, recordB), where recordA() and recordB() give the
// records (const void*) when the keys leave the order open.
template <class E>
concept ComparesWithRecords = KeyHoldsIndex<E> && requires { requires E::kComparesWithRecords; };

// An extractor whose keys' first word, E::MajorKey(key), orders two keys
// wherever it differs (a smaller word, an earlier key).
template <class E>
concept HasMajorKey = requires(const typename E::SortIndex& key) {
  { E::MajorKey(key) } -> std::same_as<uint64_t>;
};

// An extractor may want to know where each load of run formation starts
// and where the merges start.
template <class E>
concept WatchesLoads = requires(const E& e) {
  e.BeginLoad();
  e.EndLoads();
};

template <class E>
struct SRecordIndexAndSortIndex {
  typename E::SortIndex key{};
  uint32_t index = 0;
};

template <class E>
struct CRecAndSortIndexSortPredicate {
  E* extractor;
  bool operator()(const SRecordIndexAndSortIndex<E>& a, const SRecordIndexAndSortIndex<E>& b) const {
    return (*extractor)(a.key, b.key);
  }
};

template <class E>
struct CMergeBlockRecordWithExtIndexSortPredicate {
  E* extractor;
  bool operator()(const SMergeBlockRecordWithExtractedIndex<E>& a,
                  const SMergeBlockRecordWithExtractedIndex<E>& b) const {
    return (*extractor)(a.key, b.key);
  }
};

namespace SerialRecordsSortDetail {

// What a crash trace of a sort shows; volatile because it is read after a
// non-local jump.
struct SSortTrace {
  volatile int totalRecords = 0;
  volatile int cursor = 0;
  volatile int runs = 0;
  volatile int width = 0;
  volatile int base = 0;
};

// A sorted run: records [first, end) of a storage, and their bytes. The
// storage goes with its files when the last run in it has been merged.
struct SRun {
  SerialRecordsStoragePtr storage;
  int first = 0;
  int end = 0;
  uint64_t bytes = 0;
  int level = 0;
};

// The runs that run formation wrote, in the order of the input.
struct SRuns {
  std::vector<SRun> runs;
  int total = 0;
};

// How many of r runs the first merge takes so that every later merge is a
// full merge of kMergeWays runs: r itself when one merge is enough.
inline int FirstMergeWidth(int r) {
  const int ways = SerialRecordsSort::kMergeWays;
  return r <= ways ? r : (r - 2) % (ways - 1) + 2;
}

template <class P>
concept HasPrefixKey = requires(const P& p, const void* r, uint64_t* key) {
  { P::PrefixKey(r, 0u, key) } -> std::same_as<bool>;
  p.CountComparison();
};

// Sorts by a predicate's prefix keys, and by the predicate on equal keys.
template <class P>
struct SPrefixKeyExtractor {
  struct SortIndex {
    uint64_t key[2] = {0, 0};
    uint32_t index = 0;
    // The key holds the whole record as the predicate sees it.
    bool whole = false;
  };
  static constexpr bool kComparesWithRecords = true;
  static uint64_t MajorKey(const SortIndex& index) { return index.key[0]; }
  P* predicate;
  SortIndex ExtractSortIndex(const void* record, unsigned length) const {
    SortIndex index;
    index.whole = P::PrefixKey(record, length, index.key);
    return index;
  }
  template <class RecordA, class RecordB>
  bool Less(const SortIndex& a, const SortIndex& b, RecordA recordA, RecordB recordB) const {
    if (a.key[0] != b.key[0]) {
      predicate->CountComparison();
      return a.key[0] < b.key[0];
    }
    if (a.key[1] != b.key[1]) {
      predicate->CountComparison();
      return a.key[1] < b.key[1];
    }
    if (a.whole && b.whole) {
      predicate->CountComparison();
      return false;
    }
    return (*predicate)(recordA(), recordB());
  }
};

template <class T>
void Reserve(std::vector<T>& v, size_t n) {
  try {
    v.resize(n);
  } catch (const std::bad_alloc&) {
    throw COutOfMemoryException();
  }
}

// Sorts [first, last) by less. With a major key, the keys are first
// dealt in place into 2048 bins by the top bits of the major key's
// distance from the smallest one (each bin before the next in the order),
// then each bin is sorted alone: one pass over the keys in place of the
// top eleven levels of comparison sorting.
template <class E, class T, class Less>
void SortKeys(T* first, T* last, Less less) {
  if constexpr (HasMajorKey<E>) {
    constexpr int kBits = 11;
    constexpr uint32_t kBins = 1u << kBits;
    const size_t n = static_cast<size_t>(last - first);
    if (n > 4 * kBins) {
      uint64_t low = E::MajorKey(*first);
      uint64_t high = low;
      for (T* at = first; at != last; ++at) {
        low = std::min(low, E::MajorKey(*at));
        high = std::max(high, E::MajorKey(*at));
      }
      const uint64_t range = high - low;
      if (range != 0) {
        const int width = 64 - __builtin_clzll(range);
        const int shift = width > kBits ? width - kBits : 0;
        auto bin = [low, shift](const T& key) { return static_cast<uint32_t>((E::MajorKey(key) - low) >> shift); };
        std::vector<uint32_t> next;
        Reserve(next, kBins + 1);
        for (T* at = first; at != last; ++at) {
          ++next[bin(*at) + 1];
        }
        std::partial_sum(next.begin(), next.end(), next.begin());
        std::vector<uint32_t> end;
        Reserve(end, kBins);
        std::copy(next.begin() + 1, next.end(), end.begin());
        // Each key is swapped straight into the bin it belongs to.
        for (uint32_t b = 0; b < kBins; ++b) {
          while (next[b] < end[b]) {
            T key = first[next[b]];
            uint32_t to = bin(key);
            while (to != b) {
              std::swap(key, first[next[to]++]);
              to = bin(key);
            }
            first[next[b]++] = key;
          }
        }
        uint32_t begin = 0;
        for (uint32_t b = 0; b < kBins; ++b) {
          std::sort(first + begin, first + end[b], less);
          begin = end[b];
        }
        return;
      }
    }
  }
  std::sort(first, last, less);
}

// Writes the m loaded records in the order that at(i) gives (the i-th
// record's index), a block at a time: no second copy of the whole load.
// The records are read in an order that jumps all over the load, so the
// offsets and the records a few places ahead are fetched into the cache
// while the current one is copied.
template <class At>
void AppendInOrder(CSerialRecordsStorage& output, const CBufferPointer& load, const std::vector<uint32_t>& offsets,
                   uint32_t m, At at) {
  constexpr uint32_t kAhead = 16;
  CBlockedRecordsAppender out(&output);
  const unsigned char* bytes = load.Get();
  for (uint32_t i = 0; i < m; ++i) {
    if (i + 2 * kAhead < m) {
      __builtin_prefetch(offsets.data() + at(i + 2 * kAhead));
    }
    if (i + kAhead < m) {
      // The record's first byte and, when it ends in another cache line,
      // its last.
      const uint32_t k = at(i + kAhead);
      const unsigned char* ahead = bytes + offsets[k];
      const unsigned char* last = bytes + (k + 1 < m ? offsets[k + 1] : load.GetLength()) - 1;
      __builtin_prefetch(ahead);
      if (((reinterpret_cast<uintptr_t>(ahead) ^ reinterpret_cast<uintptr_t>(last)) >> 6) != 0) {
        __builtin_prefetch(last);
      }
    }
    const uint32_t k = at(i);
    const uint32_t end = k + 1 < m ? offsets[k + 1] : load.GetLength();
    out.Add(bytes + offsets[k], end - offsets[k]);
  }
  out.Flush();
}

// A tournament over the heads of up to kMergeWays runs. Node 0 holds the
// run whose head comes first; nodes 1 to n - 1 hold the losers of the
// matches below them, whose leaves n to 2n - 1 are the runs. When the
// winner's head has changed, one match a level on its way up restores the
// tree: about log2(n) comparisons a record, and no head moves. A head just
// read wins its ties, so it stays in front of heads equal to it; a finished
// run loses every match.
template <class Head, class Less>
class CMergeTournament {
public:
  CMergeTournament(const Head* heads, const bool* finished, int n, Less& less)
      : m_heads(heads), m_finished(finished), m_n(n), m_less(less) {
    m_tree[0] = Build(1);
  }
  int Winner() const { return m_tree[0]; }
  // Replays the winner's matches after its head changed or its run ended.
  void Replay() {
    int winner = m_tree[0];
    for (int node = (winner + m_n) / 2; node >= 1; node /= 2) {
      if (Beats(m_tree[node], winner)) {
        std::swap(m_tree[node], winner);
      }
    }
    m_tree[0] = winner;
  }

private:
  // True when run a's head comes strictly before run b's.
  bool Beats(int a, int b) const {
    if (m_finished[a]) {
      return false;
    }
    if (m_finished[b]) {
      return true;
    }
    return m_less(m_heads[a], m_heads[b]);
  }
  // The winner of the subtree at node; its matches' losers are stored.
  int Build(int node) {
    if (node >= m_n) {
      return node - m_n;
    }
    const int a = Build(2 * node);
    const int b = Build(2 * node + 1);
    if (Beats(b, a)) {
      m_tree[node] = a;
      return b;
    }
    m_tree[node] = b;
    return a;
  }

  const Head* m_heads;
  const bool* m_finished;
  int m_n;
  Less& m_less;
  int m_tree[SerialRecordsSort::kMergeWays] = {};
};

// Merges the runs into one and returns its storage. Merges always take the
// runs with the fewest bytes, and the first takes only as many as leave full
// kMergeWays-way merges afterwards: of the schedules of such merges, the one
// that reads and writes the fewest bytes. Runs left out of a merge stay in
// their storage and are not copied. Head is the merge record type;
// Fill(head, record, length) sets its record (and key); less orders heads.
template <class Head, class Fill, class Less>
SerialRecordsStoragePtr MergePasses(SerialRecordsStoragePtr formedStorage, SRuns formed, int bufferBytes, Fill fill,
                                    Less less, SSortTrace& trace, AutoReleaseJumpBuf* guard,
                                    SSortStatistics& statistics) {
  std::vector<SRun>& runs = formed.runs;
  if (runs.size() <= 1) {
    return formedStorage;
  }
  const TVO::BaseString<wchar_t> title = formedStorage->GetFileTitle();
  formedStorage.reset();
  const unsigned readerBytes = static_cast<unsigned>(bufferBytes / SerialRecordsSort::kMergeWays);
  if (guard != nullptr) {
    guard->SetStage(2);
  }
  std::vector<CReadAheadSerialRecords> readers(SerialRecordsSort::kMergeWays);
  std::vector<Head> heads(SerialRecordsSort::kMergeWays);
  std::vector<SRun> inputs;
  int width = FirstMergeWidth(static_cast<int>(runs.size()));
  for (int merge = 0;; ++merge) {
    trace.base = merge;
    // The smallest runs; among equal sizes the earlier ones.
    std::stable_sort(runs.begin(), runs.end(), [](const SRun& a, const SRun& b) { return a.bytes < b.bytes; });
    inputs.assign(std::make_move_iterator(runs.begin()), std::make_move_iterator(runs.begin() + width));
    runs.erase(runs.begin(), runs.begin() + width);
    SRun merged;
    merged.storage = CreateSortStorage(title);
    for (const SRun& run : inputs) {
      merged.bytes += run.bytes;
      merged.end += run.end - run.first;
      merged.level = std::max(merged.level, run.level + 1);
    }
    trace.width = merged.level;
    statistics.passes = std::max(statistics.passes, merged.level);
    {
      CBlockedRecordsAppender out(merged.storage.get());
      bool finished[SerialRecordsSort::kMergeWays] = {};
      for (int j = 0; j < width; ++j) {
        const SRun& run = inputs[static_cast<size_t>(j)];
        readers[static_cast<size_t>(j)].Set(readerBytes, run.storage.get(), run.first, run.end);
        const void* record = nullptr;
        unsigned length = 0;
        // Runs are never empty: each holds at least one record.
        readers[static_cast<size_t>(j)].ReadNextRecord(&record, length);
        heads[static_cast<size_t>(j)] = Head();
        heads[static_cast<size_t>(j)].run = j;
        fill(heads[static_cast<size_t>(j)], record, length);
      }
      CMergeTournament<Head, Less> tournament(heads.data(), finished, width, less);
      for (int left = width; left > 0;) {
        const int j = tournament.Winner();
        Head& head = heads[static_cast<size_t>(j)];
        out.Add(head.record, head.length);
        const void* record = nullptr;
        unsigned length = 0;
        if (readers[static_cast<size_t>(j)].ReadNextRecord(&record, length)) {
          fill(head, record, length);
        } else {
          finished[j] = true;
          --left;
        }
        tournament.Replay();
      }
      out.Flush();
    }
    for (auto& reader : readers) {
      reader = CReadAheadSerialRecords();
    }
    merged.storage->SetEndOfRecords();
    // A storage whose runs have all been merged goes with its files here.
    inputs.clear();
    if (runs.empty()) {
      return std::move(merged.storage);
    }
    runs.push_back(std::move(merged));
    width = std::min(static_cast<int>(runs.size()), SerialRecordsSort::kMergeWays);
  }
}

}  // namespace SerialRecordsSortDetail

// Sorts the records of storage by predicate (a less-than on two record
// addresses); storage receives a new storage with the same title.
template <class E>
SSortStatistics SortSerialRecordsExtractIndices(SerialRecordsStoragePtr& storage, E& extractor, int bufferBytes);

template <class P>
SSortStatistics SortSerialRecords(SerialRecordsStoragePtr& storage, P predicate, int bufferBytes) {
  using namespace SerialRecordsSortDetail;
  if constexpr (HasPrefixKey<P>) {
    // Keys first: most comparisons never touch the records.
    SPrefixKeyExtractor<P> extractor{&predicate};
    return SortSerialRecordsExtractIndices(storage, extractor, bufferBytes);
  }
  SSortTrace trace;
  SerialRecordsStoragePtr input = std::move(storage);
  storage.reset();
  if (!input || bufferBytes < SerialRecordsSort::kMergeWays) {
    throw new BWString(L"Bug: nothing to sort, or no sort buffer");
  }
  const TVO::BaseString<wchar_t> title = input->GetFileTitle();
  trace.totalRecords = input->GetTotalNumRecords();
  TVO_CRASH_GUARD(guard, L"::SSR tnr=%d, file=%ls, cri=%d", trace.totalRecords, title.c_str(), trace.cursor);
  SRuns runs;
  runs.total = input->GetTotalNumRecords();
  SerialRecordsStoragePtr output = CreateSortStorage(title);
  {
    CBufferPointer load;
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> order;
    for (int cursor = 0; cursor < runs.total;) {
      trace.cursor = cursor;
      input->GetRecords(cursor, static_cast<uint32_t>(bufferBytes), load, offsets);
      const uint32_t m = static_cast<uint32_t>(offsets.size());
      if (m == 0) {
        break;
      }
      if (order.size() < m) {
        std::vector<uint32_t>().swap(order);
      }
      Reserve(order, m);
      {
        std::iota(order.begin(), order.end(), 0u);
        SerialBufferSortPred<P> less{load.Get(), &offsets, &predicate};
        std::sort(order.begin(), order.end(), less);
      }
      AppendInOrder(*output, load, offsets, m, [&order](uint32_t i) { return order[i]; });
      runs.runs.push_back(SRun{output, cursor, cursor + static_cast<int>(m), load.GetLength(), 0});
      cursor += static_cast<int>(m);
    }
  }
  output->SetEndOfRecords();
  trace.runs = static_cast<int>(runs.runs.size());
  // The input goes with its files before the merges.
  input.reset();
  auto fill = [](SMergeBlockRecord& head, const void* record, unsigned length) {
    head.record = record;
    head.length = length;
  };
  SSortStatistics statistics;
  statistics.runs = static_cast<int>(runs.runs.size());
  storage = MergePasses<SMergeBlockRecord>(std::move(output), std::move(runs), bufferBytes, fill,
                                           MergeBlockRecordSortPredicate<P>{&predicate}, trace, nullptr, statistics);
  return statistics;
}

// The same with a key extracted once per record loaded or read.
template <class E>
SSortStatistics SortSerialRecordsExtractIndices(SerialRecordsStoragePtr& storage, E& extractor, int bufferBytes) {
  using namespace SerialRecordsSortDetail;
  SSortTrace trace;
  if (!storage || bufferBytes < SerialRecordsSort::kMergeWays) {
    storage.reset();
    throw new BWString(L"Bug: nothing to sort, or no sort buffer");
  }
  const TVO::BaseString<wchar_t> title = storage->GetFileTitle();
  trace.totalRecords = storage->GetTotalNumRecords();
  TVO_CRASH_GUARD(guard, L"::SSREI tnr=%d, file=%ls, cri=%d, nsb=%d, mbs=%d, jbi=%d", trace.totalRecords,
                  title.c_str(), trace.cursor, trace.runs, trace.width, trace.base);
  guard.SetStage(1);
  // The input is taken over only after the guard's jump point, so that its
  // owning pointer, reset below, does not live across the jump.
  SerialRecordsStoragePtr input = std::move(storage);
  storage.reset();
  SRuns runs;
  runs.total = input->GetTotalNumRecords();
  SerialRecordsStoragePtr output = CreateSortStorage(title);
  {
    CBufferPointer load;
    std::vector<uint32_t> offsets;
    using Element = std::conditional_t<KeyHoldsIndex<E>, typename E::SortIndex, SRecordIndexAndSortIndex<E>>;
    std::vector<Element> keys;
    for (int cursor = 0; cursor < runs.total;) {
      trace.cursor = cursor;
      input->GetRecords(cursor, static_cast<uint32_t>(bufferBytes), load, offsets);
      const uint32_t m = static_cast<uint32_t>(offsets.size());
      if (m == 0) {
        break;
      }
      if (keys.size() < m) {
        // The old keys go first: a run's load is in memory already, and
        // the old and new key arrays together would top the sort's peak.
        std::vector<Element>().swap(keys);
        Reserve(keys, m);
      }
      if constexpr (WatchesLoads<E>) {
        extractor.BeginLoad();
      }
      const unsigned char* bytes = load.Get();
      for (uint32_t i = 0; i < m; ++i) {
        const uint32_t end = i + 1 < m ? offsets[i + 1] : load.GetLength();
        if constexpr (KeyHoldsIndex<E>) {
          keys[i] = extractor.ExtractSortIndex(bytes + offsets[i], end - offsets[i]);
        } else {
          keys[i].key = extractor.ExtractSortIndex(bytes + offsets[i], end - offsets[i]);
        }
        keys[i].index = i;
      }
      if constexpr (ComparesWithRecords<E>) {
        const uint32_t* starts = offsets.data();
        SortKeys<E>(keys.data(), keys.data() + m, [&extractor, bytes, starts](const Element& a, const Element& b) {
          return extractor.Less(
              a, b, [&] { return static_cast<const void*>(bytes + starts[a.index]); },
              [&] { return static_cast<const void*>(bytes + starts[b.index]); });
        });
      } else if constexpr (KeyHoldsIndex<E>) {
        SortKeys<E>(keys.data(), keys.data() + m, [&extractor](const Element& a, const Element& b) {
          return extractor(a, b);
        });
      } else {
        std::sort(keys.begin(), keys.begin() + m, CRecAndSortIndexSortPredicate<E>{&extractor});
      }
      AppendInOrder(*output, load, offsets, m, [&keys](uint32_t i) { return keys[i].index; });
      runs.runs.push_back(SRun{output, cursor, cursor + static_cast<int>(m), load.GetLength(), 0});
      trace.runs = static_cast<int>(runs.runs.size());
      cursor += static_cast<int>(m);
    }
  }
  output->SetEndOfRecords();
  input.reset();
  if constexpr (WatchesLoads<E>) {
    extractor.EndLoads();
  }
  SSortStatistics statistics;
  statistics.runs = static_cast<int>(runs.runs.size());
  auto fill = [&extractor](SMergeBlockRecordWithExtractedIndex<E>& head, const void* record, unsigned length) {
    head.record = record;
    head.length = length;
    head.key = extractor.ExtractSortIndex(record, length);
  };
  if constexpr (ComparesWithRecords<E>) {
    auto less = [&extractor](const SMergeBlockRecordWithExtractedIndex<E>& a,
                             const SMergeBlockRecordWithExtractedIndex<E>& b) {
      return extractor.Less(a.key, b.key, [&] { return a.record; }, [&] { return b.record; });
    };
    storage = MergePasses<SMergeBlockRecordWithExtractedIndex<E>>(std::move(output), std::move(runs), bufferBytes,
                                                                  fill, less, trace, &guard, statistics);
  } else {
    storage = MergePasses<SMergeBlockRecordWithExtractedIndex<E>>(std::move(output), std::move(runs), bufferBytes,
                                                                  fill, CMergeBlockRecordWithExtIndexSortPredicate<E>{&extractor},
                                                                  trace, &guard, statistics);
  }
  return statistics;
}

// Deletes the compiler's scratch files (names starting "LkpBdr", "LkpGlsBdr",
// "SLFS_" or "Offsets", and an installation's compiled output
// "Lookup_<hex>.tmp" with its writer's file) that a build which ended
// without cleaning up left in folder: regular files of this user that no live process holds open and
// that nobody changed for minimumAgeSeconds. Returns the count deleted.
int SweepDeadBuildFiles(const TVO::BaseString<wchar_t>& folder, int64_t minimumAgeSeconds = 60);

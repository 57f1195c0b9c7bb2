// The engine's quicksort against std::sort on a million integers: random,
// sorted, organ-pipe and adversarial ("killer") orders. The killer input is
// made by McIlroy's adversary against my_quicksort itself, so it is the
// worst order for its pivot rule.

#include "bench/common/smoke.h"
#include "engine/foundation/utils/byte_text_utils.h"
#include "engine/foundation/utils/quicksort_adversary.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace {

const unsigned kCount = benchsmoke::SmokeOr(1000000u, 50000u);

// The values serve as benchmark arguments and as indices into kShapeNames and the cache in
// Input(). A new shape needs a name, a larger cache, a case in MakeInput and a place inside the
// registered ranges.
enum EShape { kRandom, kSorted, kOrganPipe, kKiller };
const char* const kShapeNames[] = {"random", "sorted", "organ_pipe", "killer"};

int CompareInts(const void* a, const void* b) {
  const int x = *static_cast<const int*>(a);
  const int y = *static_cast<const int*>(b);
  // Comparing instead of returning x - y avoids signed overflow, as with x = INT_MIN and y = 1.
  return x < y ? -1 : x > y ? 1 : 0;
}

std::vector<int> MakeInput(EShape shape) {
  std::vector<int> values(kCount);
  switch (shape) {
    case kRandom: {
      std::mt19937 random(12345);
      for (int& v : values) {
        // Dropping one bit leaves 31, so the largest output, 0xFFFFFFFF, becomes 2147483647 and
        // every value fits a non-negative int.
        v = static_cast<int>(random() >> 1);
      }
      break;
    }
    case kSorted:
      std::iota(values.begin(), values.end(), 0);
      break;
    case kOrganPipe:
      for (unsigned i = 0; i < kCount; ++i) {
        // With a count of 1,000,000 the values climb to 500,000 at the middle index and fall to 1
        // at the last, so most of them occur twice.
        values[i] = static_cast<int>(i < kCount / 2 ? i : kCount - i);
      }
      break;
    case kKiller:
      values = MakeQuicksortKillerInput(kCount);
      break;
  }
  return values;
}

const std::vector<int>& Input(EShape shape) {
  static std::vector<int> inputs[4];
  auto& input = inputs[shape];
  // An empty vector marks a shape not built yet. The sorts then share one copy of each input;
  // there is no lock, so this relies on the benchmarks running on one thread.
  if (input.empty()) {
    input = MakeInput(shape);
  }
  return input;
}

void BM_MyQuicksort(benchmark::State& state) {
  const auto shape = static_cast<EShape>(state.range(0));
  const std::vector<int>& input = Input(shape);
  std::vector<int> values;
  for (auto _ : state) {
    state.PauseTiming();
    // Sorting in place destroys the order under test, so it is restored before each pass, with the
    // clock stopped to leave out the copy.
    values = input;
    state.ResumeTiming();
    my_quicksort(reinterpret_cast<char*>(values.data()), kCount, sizeof(int), CompareInts);
    benchmark::DoNotOptimize(values.data());
  }
  state.SetLabel(kShapeNames[shape]);
  state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_StdSort(benchmark::State& state) {
  const auto shape = static_cast<EShape>(state.range(0));
  const std::vector<int>& input = Input(shape);
  std::vector<int> values;
  for (auto _ : state) {
    state.PauseTiming();
    values = input;
    state.ResumeTiming();
    std::sort(values.begin(), values.end());
    benchmark::DoNotOptimize(values.data());
  }
  state.SetLabel(kShapeNames[shape]);
  state.SetItemsProcessed(state.iterations() * kCount);
}

// The same function-pointer comparison as my_quicksort, to tell the
// algorithm from the inlined comparison.
void BM_StdSortFunctionPointer(benchmark::State& state) {
  const auto shape = static_cast<EShape>(state.range(0));
  const std::vector<int>& input = Input(shape);
  std::vector<int> values;
  int (*compare)(const void*, const void*) = CompareInts;
  // This hides the pointer's value from the optimizer, which could otherwise see that it is
  // CompareInts and inline it.
  benchmark::DoNotOptimize(compare);
  for (auto _ : state) {
    state.PauseTiming();
    values = input;
    state.ResumeTiming();
    // std::sort needs a strict ordering, so equal elements must give false; "<= 0" would break
    // that rule.
    std::sort(values.begin(), values.end(), [compare](const int& a, const int& b) { return compare(&a, &b) < 0; });
    benchmark::DoNotOptimize(values.data());
  }
  state.SetLabel(kShapeNames[shape]);
  state.SetItemsProcessed(state.iterations() * kCount);
}

}  // namespace

// DenseRange includes both ends, so each sort runs once for every shape, with arguments 0 to 3.
BENCHMARK(BM_MyQuicksort)->DenseRange(kRandom, kKiller)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSort)->DenseRange(kRandom, kKiller)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSortFunctionPointer)->DenseRange(kRandom, kKiller)->Unit(benchmark::kMillisecond);

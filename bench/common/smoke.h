#pragma once

// Smoke size for the benchmarks. When TVO_BENCH_SMOKE is set to anything but
// "" or "0" (the CTest run `<benchmark>.smoke` sets it), a benchmark builds
// small fixtures and runs each case once or for a moment: the run only shows
// that every case still builds, runs and passes its own checks, and its
// figures mean nothing. Without it every size and count is the full one.
//
//   const size_t kTerms = benchsmoke::SmokeOr<size_t>(1'000'000, 2'000);
//   BENCHMARK(BM_Walk)->Iterations(benchsmoke::SmokeOr(3, 1));

#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace benchsmoke {

inline bool Smoke() {
  static const bool smoke = [] {
    const char* value = std::getenv("TVO_BENCH_SMOKE");
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
  }();
  return smoke;
}

// full in a measured run, smoke in a smoke run; the type is full's.
template <class T>
T SmokeOr(T full, std::type_identity_t<T> smoke) {
  return Smoke() ? smoke : full;
}

}  // namespace benchsmoke

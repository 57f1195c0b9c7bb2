/*
 * Runs numbered parts on separate threads and gathers their exceptions, so that the caller sees a
 * failure only after all parts have ended.
 */
#include "engine/foundation/threads/parallel_parts.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

// hardware_concurrency may return 0 when the number is unknown; the outer max turns that into 1.
size_t GetParallelPartCount(size_t most) {
  const size_t processors = std::thread::hardware_concurrency();
  return std::max<size_t>(1, std::min(processors, most));
}

void RunParallelParts(size_t parts, const std::function<void(size_t part)>& work) {
  // One slot per part, so threads store failures without a lock.
  std::vector<std::exception_ptr> failures(parts);
  auto run = [&](size_t part) {
    try {
      work(part);
    } catch (...) {
      failures[part] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  std::vector<size_t> leftOver;
  for (size_t part = 1; part < parts; ++part) {
    try {
      threads.emplace_back(run, part);
    } catch (const std::system_error&) {
      leftOver.push_back(part);
    }
  }
  if (parts > 0) {
    run(0);
  }
  for (size_t part : leftOver) {
    run(part);
  }
  // Joining comes before any rethrow: destroying a joinable thread would terminate the process.
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (const std::exception_ptr& failure : failures) {
    if (failure) {
      std::rethrow_exception(failure);
    }
  }
}

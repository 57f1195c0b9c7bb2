#pragma once
// Work split into independent parts, run on a few threads at once.

#include <cstddef>
#include <functional>

// How many parts work that splits well may use: the processors there are,
// at most `most`, at least 1.
size_t GetParallelPartCount(size_t most);

// Runs work(0) .. work(parts - 1): part 0 on the calling thread, each other
// part on a thread of its own (on the calling thread after part 0 when its
// thread cannot be started). Returns when every part has ended; a part that
// threw has its exception thrown then, the lowest part's first.
void RunParallelParts(size_t parts, const std::function<void(size_t part)>& work);

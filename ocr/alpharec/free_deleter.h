#pragma once

// The deleter of the engine's buffers from malloc and calloc, for the
// unique_ptr that owns one.

#include <cstdlib>

struct SFree {
  void operator()(void* p) const { std::free(p); }
};

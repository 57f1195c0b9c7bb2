#pragma once
// How eagerly a glossary's tables cache keeps one section: the values the
// configuration names and the caches act on.

#include <cstdint>

enum CachePriority : int32_t {
  kCacheNone = 0,
  kCacheTry = 5,
  kCacheAlways = 10,
};

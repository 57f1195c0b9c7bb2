#pragma once

// TVO_VECTOR_CLONES(...) marks a hot function for clones built for the
// instruction sets listed (the last one "default"); the loader picks one
// through an ifunc resolver when the library is loaded.
//
// Sanitized builds of either compiler keep the plain version only: the
// resolvers run before the sanitizer's runtime has started, the thread
// sanitizer's instrumented resolver then crashes the process, and the
// address sanitizer's runtime cannot follow an ifunc. GCC says it sanitizes
// with __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__, clang with
// __has_feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TVO_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TVO_SANITIZED 1
#endif

#if defined(__x86_64__) && !defined(TVO_SANITIZED)
#define TVO_VECTOR_CLONES(...) __attribute__((target_clones(__VA_ARGS__)))
#else
#define TVO_VECTOR_CLONES(...)
#endif

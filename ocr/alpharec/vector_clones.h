#pragma once

// ALPHAREC_VECTOR_CLONES marks a hot loop for clones with 512-bit registers
// (x86-64-v4) and with AVX2, one chosen at load time. The clones are
// resolved through an ifunc, which the address sanitizer's runtime cannot
// follow, so sanitized builds of either compiler keep the plain version only.
// GCC says so with __SANITIZE_ADDRESS__, clang with
// __has_feature(address_sanitizer).
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ALPHAREC_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ALPHAREC_SANITIZED 1
#endif

#if defined(__x86_64__) && !defined(ALPHAREC_SANITIZED)
#define ALPHAREC_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define ALPHAREC_VECTOR_CLONES
#endif

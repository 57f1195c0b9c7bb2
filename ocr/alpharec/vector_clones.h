#pragma once

#include "platform/cpu/vector_clones.h"

// ALPHAREC_VECTOR_CLONES marks a hot loop for clones with 512-bit registers
// (x86-64-v4) and with AVX2, one chosen at load time (none in sanitized
// builds).
#define ALPHAREC_VECTOR_CLONES TVO_VECTOR_CLONES("arch=x86-64-v4", "avx2", "default")

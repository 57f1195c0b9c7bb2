#pragma once

// Precondition checks of the arithmetic and cipher code. A failed check is a
// programming error (wrong operand sizes, aliasing, a zero modulus ...), never
// a reaction to data read from a file: callers validate outside input before
// it reaches these functions. The check stays on in every build type, prints
// the module, the function and the condition, and stops the process.
namespace TVO {

[[noreturn]] void SignatureCheckFailed(const char* module, const char* function,
                                       const char* condition);

}  // namespace TVO

#define TVO_SIG_CHECK(module, condition)                                   \
  do {                                                                     \
    if (!(condition)) {                                                    \
      ::TVO::SignatureCheckFailed(module, __func__, #condition);           \
    }                                                                      \
  } while (false)

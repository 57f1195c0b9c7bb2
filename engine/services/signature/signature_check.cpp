/*
 * Writes a failed check to stderr and aborts, flushing first because abort need not flush streams.
 */
#include "engine/services/signature/signature_check.h"

#include <cstdio>
#include <cstdlib>

namespace TVO {

void SignatureCheckFailed(const char* module, const char* function, const char* condition) {
  std::fprintf(stderr, "%s: %s: check failed: %s\n", module, function, condition);
  std::fflush(stderr);
  std::abort();
}

}  // namespace TVO

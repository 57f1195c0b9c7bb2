#pragma once

// One place through which the entry and the pipeline ask whether the next
// allocation of a recognition may go ahead, so that a test can make the Nth
// one fail and check that nothing leaks and the result record is zeroed.
// Unarmed (the only state a shipped library is ever in) it always answers
// yes. Each library links its own copy; a test linking the libraries'
// objects into one program shares one.

#include <cstddef>
#include <cstdint>

namespace ocrpool {

// True when the allocation about to be made should fail.
bool FailNext();

// malloc / calloc that honour FailNext.
void* Allocate(size_t bytes);
void* AllocateZeroed(size_t count, size_t bytes);

// For tests: fail the nth allocation from now on (1 the next one), and every
// one after it when persistent; 0 disarms. Returns how many allocations were
// asked for since the last call.
uint32_t ArmFailure(uint32_t nth, bool persistent);

}  // namespace ocrpool

#pragma once

#include <cstddef>
#include <cstring>

namespace TVO {

// Clears memory that held key material; unlike memset it is not dropped by
// the optimiser when the memory is not read again.
inline void SecureWipe(void* memory, size_t length) { explicit_bzero(memory, length); }

template <typename T>
inline void SecureWipe(T& object) {
  SecureWipe(&object, sizeof(object));
}

}  // namespace TVO

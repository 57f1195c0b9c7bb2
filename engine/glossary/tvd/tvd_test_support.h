#pragma once
// Test helpers of the compiled-glossary reader tests: ASCII paths as wide
// text, buffers as byte strings, and the message of a thrown narrow text.

#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/strings/base_string.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/strings/thrown_text.h"

#include <memory>
#include <string>

namespace tvd_test {

inline std::string BufferBytes(const CBufferPointer& buffer) {
  return buffer.GetLength() == 0 ? std::string()
                                 : std::string(reinterpret_cast<const char*>(buffer.Get()), buffer.GetLength());
}

// The message of the heap BString* that f throws ("" when none).
template <class F>
std::string Thrown(F f) {
  try {
    f();
  } catch (...) {
    return TakeThrownUtf8();
  }
  return "";
}

}  // namespace tvd_test

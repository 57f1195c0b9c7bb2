// The alternate-form decoders of glossary source records. The first byte
// chooses the form (even: one length byte per form; odd: a 32-bit count and
// 32-bit lengths); the rest is the block. A block is either decoded into
// forms that lie wholly inside it or refused with "Bad alternate form length".
#include "engine/foundation/strings/string_classes.h"
#include "engine/glossary/compiler/lookup_glossary_builder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cwchar>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 20)) return 0;
  const SCommonStringPointer block(reinterpret_cast<const char*>(data + 1), static_cast<int32_t>(size - 1));
  MBAlternatesVector forms;
  try {
    if ((data[0] & 1) == 0) {
      GetShortRecordAlternatesVector(block, forms);
    } else {
      GetLongRecordAlternatesVector(block, forms);
    }
  } catch (BWString* error) {
    const bool expected = std::wcscmp(error->c_str(), GlossaryBuilderMessages::kBadAlternateLength) == 0;
    delete error;
    if (!expected) std::abort();
    return 0;
  }
  // Each form costs its bytes and at least one length byte.
  size_t total = 0;
  for (const auto& form : forms) total += form.size() + 1;
  if (total > size - 1) std::abort();
  return 0;
}

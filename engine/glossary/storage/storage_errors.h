#pragma once
// How the scratch storage fails: a wide message allocated with new, which
// the catcher deletes.

#include "engine/foundation/strings/string_classes.h"

namespace GlossaryStorageErrors {

[[noreturn]] inline void Throw(const wchar_t* text) { throw new BWString(text); }

}  // namespace GlossaryStorageErrors

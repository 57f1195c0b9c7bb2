// Compiles the generated classes once with the library, so that a fault in
// the generator shows here rather than in the first user.
#include "engine/registry/accessors/dom_accessors.h"

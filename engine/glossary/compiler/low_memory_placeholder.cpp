#include "engine/glossary/compiler/tvd_writer.h"

#include "engine/foundation/strings/string_classes.h"

// Operation mode 1 refuses until the low-memory strategy is built; its
// module then defines this function and this file goes.
std::unique_ptr<IWordPointersBuilder> CreateSerialSourcesManipulator(CCommonLookupBuilder&) {
  throw new BWString(LookupBuilderMessages::kLowMemoryUnavailable);
}

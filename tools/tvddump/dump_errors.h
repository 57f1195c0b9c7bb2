#pragma once
// How both dumps turn what a reader throws into the tool's message: the
// readers throw heap strings (narrow or wide) and the out-of-memory
// exception; the dump either finishes or says why not.

#include "engine/foundation/memory/owning_pointers.h"
#include "engine/foundation/strings/string_classes.h"

#include <memory>
#include <string>

namespace tvddump {

// 0 when run() returns; 1 and the reader's message in error when it throws.
template <typename Run>
int RunReportingErrors(Run run, std::string& error) {
  try {
    run();
    return 0;
  } catch (BString* e) {
    std::unique_ptr<BString> owned(e);
    error = owned->c_str();
  } catch (BWString* e) {
    std::unique_ptr<BWString> owned(e);
    error = UtfString(*owned).c_str();
  } catch (const COutOfMemoryException&) {
    error = "out of memory";
  }
  return 1;
}

}  // namespace tvddump

/*
 * Forwards the IEngine calls to the engine's C functions and copies the reply buffer into a
 * string.
 */
#include "app/core/linked_engine.h"

#include "engine/server/core/engine_interface.h"

namespace talvero {

int CLinkedEngine::Init(const std::string& configuration, IBGlossaryInstallationController* controller) {
  return tvo_init(configuration.c_str(), controller);
}

// The reply is changed only when the engine reports kTvoOk and hands over a buffer; otherwise it
// keeps its old content.
int CLinkedEngine::Process(const std::string& request, std::string& reply) {
  char* buffer = nullptr;
  int length = 0;
  const int result = tvo_processXMLBuffer(request.c_str(), &buffer, &length);
  if (result == kTvoOk && buffer != nullptr) {
    // The length counts the final NUL.
    reply.assign(buffer, length > 0 ? static_cast<size_t>(length - 1) : 0);
  }
  // Called whatever the result, after the reply has been copied out of the buffer.
  tvo_freeMem(buffer);
  return result;
}

int CLinkedEngine::Terminate() {
  return tvo_terminate();
}

}  // namespace talvero

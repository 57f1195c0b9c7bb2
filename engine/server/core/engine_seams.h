#pragma once
// What tests and tools put in place of the C interface's parts: the facade,
// the names schema text and the log file's path. Not exported from the
// shared library.

#include <string>

class IBContent;
class BSimpleHost;
class IProviderFactory;

namespace EngineSeams {

// Null puts the process-wide facade (GetCS) back.
void SetContentFacade(IBContent* facade);
// Null puts the built-in names schema back.
void SetNamesSchemaText(const char* text);
// The host object the C interface gives the engine.
BSimpleHost& Host();
// The provider factory the host's document translation uses from its next
// GetDocumentReference on; null puts the host's own (which makes none) back.
void SetProviderFactory(IProviderFactory* factory);

}  // namespace EngineSeams

// The log file tvo_init opens: TVO_ENGINE_LOG when set, else
// $XDG_STATE_HOME/talvero/Talvero.log, else the real user's home (from the
// password database) followed by /.local/state/talvero/Talvero.log.
std::string EngineLogFilePath();

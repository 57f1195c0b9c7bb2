#pragma once
// Reading the text under a screen point through AT-SPI: the application
// whose frame holds the point, the deepest element there, its role and
// name, and the paragraph around the character under the point with that
// character's index. Every call to another application times out, so a
// hung application cannot hang the agent.

#include "agents/tap/activations.h"
#include "agents/tap/text_at_point.h"

#include <string>

namespace talvero::agents {

// Connects to the accessibility bus; calls to applications then wait at
// most timeoutMs. False with error when there is no accessibility bus.
bool StartAccessibility(int timeoutMs, std::string& error);

// What lies under (x, y) in screen coordinates. Among applications whose
// frames hold the point, that of process preferredPid comes first (the
// owner of the top window there; 0 when not known). Failures are logged;
// the log never gets any text that was read, only lengths.
SAccessInfo ReadTextAtPoint(int x, int y, int preferredPid, const FLog& log);

}  // namespace talvero::agents

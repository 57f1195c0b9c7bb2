#pragma once
// talvero-tap -install: turns the desktop's accessibility on
// (org.a11y.Status.IsEnabled on org.a11y.Bus), so that applications export
// what the agent reads.

#include "agents/tap/activations.h"

namespace talvero::agents {

// 0 when accessibility is on (already, or now), -1 when it could not be
// turned on. Logs as it goes.
int InstallAccessibility(const FLog& log);

}  // namespace talvero::agents

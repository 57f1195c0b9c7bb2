#pragma once
// The engine linked into the program: IEngine over the C entries.

#include "app/core/engine_bridge.h"

namespace talvero {

class CLinkedEngine : public IEngine {
public:
  int Init(const std::string& configuration, IBGlossaryInstallationController* controller) override;
  int Process(const std::string& request, std::string& reply) override;
  int Terminate() override;
};

}  // namespace talvero

#pragma once
// The installation controller of the program without a window: it prints
// each glossary's relation to the installed one and the progress, and
// leaves the decisions to the installation queue it is given (whose
// scripted alerts keep an installed copy: a glossary that is not installed
// yet or newer than the installed one, relations 0 and 2, is installed,
// any other refused), naming the relation of a refusal.

#include "engine/glossary/search/glossary_files.h"

#include <iosfwd>

namespace talvero {

class CPrintingInstallationController : public IBGlossaryInstallationController {
public:
  CPrintingInstallationController(std::ostream& out, IBGlossaryInstallationController& decide)
      : m_out(out), m_decide(decide) {}
  int InitProgressBar(int total) override;
  int AcceptGlossaryBeforeInstallation(IBGlossaryInformationProvider* provider, GlossaryVersionRelation relation,
                                       int installations, bool& reinstall) override;
  int NotifyProgress(int progress) override;
  int TerminateInstallation(int result) override;

  // The code an installation is refused with.
  static int RefusedCode();
  // "not installed", "online", "newer", "older", "same version", "other".
  static const char* RelationName(int relation);

private:
  std::ostream& m_out;
  IBGlossaryInstallationController& m_decide;
  int m_total = 0;
  int m_lastTenth = -1;
};

}  // namespace talvero

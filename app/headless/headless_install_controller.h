#pragma once
// The installation controller of the program without a window: it prints
// each glossary's relation to the installed one and the progress, accepts
// a glossary that is not installed yet or newer than the installed one
// (relations 0 and 2), and refuses any other, naming the relation.

#include "engine/glossary/search/glossary_files.h"

#include <iosfwd>

namespace talvero {

class CPrintingInstallationController : public IBGlossaryInstallationController {
public:
  explicit CPrintingInstallationController(std::ostream& out) : m_out(out) {}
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
  int m_total = 0;
  int m_lastTenth = -1;
};

}  // namespace talvero

/*
 * Stands between the engine and a deciding controller: it writes the glossary, its relation, the
 * progress and the result to a stream, forwards each call with the same arguments and returns the
 * decider's answer. InitProgressBar has to come before the NotifyProgress calls of a run, because
 * it sets the total and clears the tenth by which they are measured.
 */
#include "app/headless/headless_install_controller.h"

#include "app/core/utilities.h"
#include "app/gui/install_queue.h"

#include <cstdio>
#include <ostream>
#include <string>

namespace talvero {
int CPrintingInstallationController::RefusedCode() {
  // The engine's "installation refused by the user".
  return static_cast<int>(0xC0BB0016u);
}

const char* CPrintingInstallationController::RelationName(int relation) {
  static const char* const kNames[] = {"not installed", "online", "newer", "older", "same version", "other"};
  // The range check keeps a relation outside the table from indexing past its end.
  return relation >= 0 && relation <= 5 ? kNames[relation] : "unknown";
}

int CPrintingInstallationController::InitProgressBar(int total) {
  m_total = total;
  // No tenth equals -1, so the first notification prints a line even at progress 0.
  m_lastTenth = -1;
  return m_decide.InitProgressBar(total);
}

int CPrintingInstallationController::AcceptGlossaryBeforeInstallation(IBGlossaryInformationProvider* provider,
                                                                       GlossaryVersionRelation relation,
                                                                       int installations, bool& reinstall) {
  // The text is copied into a wstring, so it outlives the value GetTitle returns; a null provider
  // gives an empty title.
  const std::wstring title = provider != nullptr ? std::wstring(provider->GetTitle().c_str()) : std::wstring();
  m_out << "glossary: " << StringWithWideCharacters(title.c_str()) << "\n";
  m_out << "relation: " << static_cast<int>(relation) << " (" << RelationName(relation) << ")\n";
  const int answer = m_decide.AcceptGlossaryBeforeInstallation(provider, relation, installations, reinstall);
  if (answer != 0) m_out << "refused: relation " << static_cast<int>(relation) << " (" << RelationName(relation) << ")\n";
  return answer;
}

// The product is taken in long long because progress * 10 can overflow int. With a total of 250,
// progress 24 gives tenth 0 and 25 gives 1, so 25 prints a new line. A total of 0 or less gives 10
// each time and so a single line.
int CPrintingInstallationController::NotifyProgress(int progress) {
  // One line per tenth of the way.
  const int tenth = m_total > 0 ? static_cast<int>(static_cast<long long>(progress) * 10 / m_total) : 10;
  if (tenth != m_lastTenth) {
    m_lastTenth = tenth;
    m_out << "progress: " << progress << "/" << m_total << "\n";
  }
  return m_decide.NotifyProgress(progress);
}

int CPrintingInstallationController::TerminateInstallation(int result) {
  m_out << "finished: " << ResultCodeText(result) << "\n";
  return m_decide.TerminateInstallation(result);
}

}  // namespace talvero

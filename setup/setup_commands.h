#pragma once

// The commands a click runs: the "Command" value of the section
// "OnCtlClick_ID<n>" of the ini file (setup_ini_format.md). Files open
// only from inside the data folder and addresses only over http or https.

#include "platform/opener/opener.h"
#include "setup/setup_config.h"

#include <optional>
#include <string>

namespace LumentaSetup {

struct SCommandOutcome {
  bool quit = false;
  // What to tell the user, when anything.
  std::optional<SSetupError> alert;
};

class CSetupCommands {
public:
  // dataFolder: where OPEN finds its files (the ini file lies in it).
  CSetupCommands(ULMiniMac& ini, std::string iniPath, std::string dataFolder, platform::opener::ILauncher& launcher);
  // Runs the command of the click id.
  SCommandOutcome MyLMCommand_CALLBACKPROC(int32_t clickId);
  // The absolute path of a file named in the data folder, or false with
  // the reason: absolute names, "..", links out of the folder and anything
  // but a regular file are refused.
  bool ResolveDataFile(const std::string& name, std::string& path, std::string& why) const;
  // An address GOURL may open: http or https with a host and
  // no blanks or control characters.
  static bool CheckWebAddress(const std::string& address, std::string& why);
  // Opens a file of the data folder (the name in UTF-16); false with the
  // alert to show.
  bool MyShellExecute(const std::u16string& name, SSetupError& error);
  // Opens a web address; false with the alert to show.
  bool LaunchURLW(const std::u16string& address, SSetupError& error);
  // The same for an 8-bit address in the Mac Roman encoding.
  bool LaunchURLA(const std::string& macRoman, SSetupError& error);

private:
  ULMiniMac& m_ini;
  std::string m_iniPath;
  std::string m_dataFolder;
  platform::opener::ILauncher& m_launcher;
};

}  // namespace LumentaSetup

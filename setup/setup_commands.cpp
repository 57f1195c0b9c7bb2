/*
 * Turns a click into an action: the ini value for the click id is split into a command word and a
 * hexadecimal argument, and the decoded argument goes to the launcher as a file path or a web
 * address. MyLMCommand_CALLBACKPROC drives this; files pass ResolveDataFile and addresses pass
 * CheckWebAddress before the launcher is called. Failures travel back as a reason text that ends
 * up in the alert of the outcome. Quitting is only requested through the outcome, by EXIT or by an
 * OPENANDCLOSE whose file was started.
 */
#include "setup/setup_commands.h"

#include "setup/setup_misc.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <sys/stat.h>

namespace LumentaSetup {
namespace {

constexpr const char* kCommandKey = "Command";

// The Mac Roman characters 0x80-0xFF as Unicode.
constexpr char16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

// With a null buffer realpath returns malloc'd memory, hence free as the deleter. An empty result
// means failure, and the callers take the reason from errno.
std::string RealPath(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : std::string();
}

}  // namespace

// The ini reader and the launcher are held by reference and must outlive this object; the two
// paths are its own copies.
CSetupCommands::CSetupCommands(ULMiniMac& ini, std::string iniPath, std::string dataFolder,
                               platform::opener::ILauncher& launcher)
    : m_ini(ini), m_iniPath(std::move(iniPath)), m_dataFolder(std::move(dataFolder)), m_launcher(launcher) {}

// Checks the spelling of the name first and the resolved path second, since a harmless name can be
// a link that points elsewhere. path is already overwritten when a late check fails, so use it
// only after true.
bool CSetupCommands::ResolveDataFile(const std::string& name, std::string& path, std::string& why) const {
  if (name.empty() || name[0] == '/') {
    why = "\"" + name + "\" is not a name inside the data folder";
    return false;
  }
  // Only a whole part equal to ".." is refused: "a..b" passes, while "docs/../a.pkg" fails even
  // though it would end up inside the folder.
  for (const std::string& part : SplitFields(name, "/")) {
    if (part == "..") {
      why = "\"" + name + "\" leads out of the data folder";
      return false;
    }
  }
  // The folder may itself be reached through a link, so it is resolved too; otherwise the prefix
  // comparison below would set a resolved path against an unresolved one.
  const std::string folder = RealPath(m_dataFolder);
  if (folder.empty()) {
    why = "the data folder \"" + m_dataFolder + "\" cannot be found: " + std::strerror(errno);
    return false;
  }
  path = RealPath(m_dataFolder + "/" + name);
  if (path.empty()) {
    why = "\"" + name + "\" cannot be found in the data folder: " + std::strerror(errno);
    return false;
  }
  // The slash belongs to the comparison. With the folder /data, the path /data_outside/secret
  // begins with "/data" but not with "/data/", and so is refused.
  if (path.compare(0, folder.size() + 1, folder + "/") != 0) {
    why = "\"" + name + "\" leads out of the data folder";
    return false;
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    why = "\"" + name + "\" is not a regular file";
    return false;
  }
  return true;
}

bool CSetupCommands::CheckWebAddress(const std::string& address, std::string& why) {
  for (const char c : address) {
    // Where char is signed, bytes from 0x80 up are negative and would pass as below 0x20. The cast
    // keeps UTF-8 addresses from being refused as control characters.
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) {
      why = "the address \"" + address + "\" holds a blank or a control character";
      return false;
    }
  }
  size_t hostAt = 0;
  if (address.compare(0, 7, "http://") == 0) {
    hostAt = 7;
  } else if (address.compare(0, 8, "https://") == 0) {
    hostAt = 8;
  } else {
    why = "the address \"" + address + "\" is not an http or https address";
    return false;
  }
  const size_t hostEnd = address.find_first_of("/?#", hostAt);
  const std::string host = address.substr(hostAt, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostAt);
  const size_t userEnd = host.rfind('@');
  const std::string bare = userEnd == std::string::npos ? host : host.substr(userEnd + 1);
  if (bare.empty() || bare[0] == ':') {
    why = "the address \"" + address + "\" names no host";
    return false;
  }
  return true;
}

// A name that cannot be converted or resolved is reported under kIniErrorMessage, a launcher
// failure under a message with the path. MyLMCommand_CALLBACKPROC tells the two apart by that
// message.
bool CSetupCommands::MyShellExecute(const std::u16string& name, SSetupError& error) {
  std::string utf8;
  std::string why;
  if (!Utf16ToUtf8Strict(name, utf8, why)) {
    error = {kIniErrorMessage, "The file name of the command: " + why};
    return false;
  }
  std::string path;
  if (!ResolveDataFile(utf8, path, why)) {
    error = {kIniErrorMessage, "The file of the command: " + why};
    return false;
  }
  if (!m_launcher.OpenDocument(path, why)) {
    error = {"Cannot open \"" + path + "\"", why};
    return false;
  }
  return true;
}

bool CSetupCommands::LaunchURLW(const std::u16string& address, SSetupError& error) {
  std::string utf8;
  std::string why;
  // The order matters: the address is checked only once it has been converted, and why holds the
  // reason of the step that failed.
  if (!Utf16ToUtf8Strict(address, utf8, why) || !CheckWebAddress(utf8, why)) {
    error = {kIniErrorMessage, "The address of the command: " + why};
    return false;
  }
  if (!m_launcher.OpenAddress(utf8, why)) {
    error = {"Cannot open \"" + utf8 + "\"", why};
    return false;
  }
  return true;
}

bool CSetupCommands::LaunchURLA(const std::string& macRoman, SSetupError& error) {
  std::u16string address;
  for (const char c : macRoman) {
    const auto u = static_cast<unsigned char>(c);
    // ASCII bytes keep their value and the others index the table from 0x80: 0x8E takes entry 14,
    // which is 0x00E9. Each table value fits one UTF-16 unit, so no surrogates arise.
    address.push_back(u < 0x80 ? static_cast<char16_t>(u) : kMacRomanHigh[u - 0x80]);
  }
  return LaunchURLW(address, error);
}

SCommandOutcome CSetupCommands::MyLMCommand_CALLBACKPROC(int32_t clickId) {
  SCommandOutcome outcome;
  const std::string section = "OnCtlClick_ID" + std::to_string(clickId);
  std::string value;
  std::string why;
  if (m_ini.Read(section, kCommandKey, m_iniPath, value, why) != ERead::found) {
    outcome.alert = SSetupError{kIniErrorMessage, why};
    return outcome;
  }
  std::vector<std::string> fields = SplitFields(value, ",\n");
  if (fields.empty()) return outcome;
  std::string word = fields[0];
  TrimPlus(word);
  const bool open = word == "OPEN" || word == "OPENANDCLOSE";
  // EXIT takes no argument, so it is settled before the argument is asked for.
  if (word == "EXIT") {
    outcome.quit = true;
    return outcome;
  }
  // An unknown word does nothing and raises no alert. The comparison is case-sensitive, so "exit"
  // ends here as well.
  if (!open && word != "GOURL") return outcome;
  if (fields.size() < 2) {
    outcome.alert = SSetupError{kIniErrorMessage, "[" + section + "] Command: " + word + " has no argument"};
    return outcome;
  }
  std::string argument = fields[1];
  TrimPlus(argument);
  std::u16string text;
  // The argument is UTF-16 in groups of four hex digits: 0061002E0070006B0067 is "a.pkg". A name
  // that contains a comma is therefore not cut by the field split above.
  if (!Hex2StringU(argument, text, why)) {
    outcome.alert = SSetupError{kIniErrorMessage, "[" + section + "] Command: the argument: " + why};
    return outcome;
  }
  SSetupError error;
  const bool started = open ? MyShellExecute(text, error) : LaunchURLW(text, error);
  if (!started) {
    // Only errors that stem from the ini value get the section name in front, to show which entry
    // to correct; a launcher failure keeps its own text.
    if (error.message == kIniErrorMessage) error.explanation = "[" + section + "] " + error.explanation;
    outcome.alert = error;
    return outcome;
  }
  // Reached only after a successful start, so an OPENANDCLOSE that fails shows its alert and does
  // not quit.
  outcome.quit = word == "OPENANDCLOSE";
  return outcome;
}

}  // namespace LumentaSetup

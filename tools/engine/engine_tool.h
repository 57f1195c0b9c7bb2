#pragma once
// tvo-engine: tells whether an engine configuration starts, runs request
// files through the engine's C interface, and shows what a start takes over
// of the installed glossaries.

#include "engine/foundation/log/log_system.h"

#include "engine/foundation/strings/string_classes.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

class BDomMessageMain;
class IBServerReg;
struct TVSInitParams;

int RunEngineTool(int argc, char** argv, std::ostream& out, std::ostream& err);

// Reads the configuration file into params: kExitOk, or the exit status
// once the failure is told (a file's on standard error, the engine's
// refusal of a value on out).
int ReadEngineParameters(const std::string& path, TVSInitParams& params, std::ostream& out);

// Reads the configuration file and calls use with its
// CSI_ContentServerConfig node: use's answer, or the exit status once the
// failure is told (program names the command in the message).
int ReadEngineConfiguration(const std::string& path, const std::string& program,
                            std::function<int(IBServerReg* configuration)> use);

// The providers and section commands: argv[first..] are their options.
int RunEngineProviders(int argc, char** argv, int first, std::ostream& out, std::ostream& err);
int RunEngineSection(int argc, char** argv, int first, std::ostream& out, std::ostream& err);

// The configured glossaries folder, which must be a folder: kExitOk with
// its path, or the exit status once the failure is told.
int CheckGlossariesFolder(const std::string& configurationPath, const TVSInitParams& params, std::string& folder);

// The map command: the map of installed glossaries taken over as a start
// takes it over (scan: built from the glossary files of the folder, nothing
// written), printed on out.
int RunEngineMap(const std::string& configurationPath, bool scan, std::ostream& out);

// The install, delete and list commands: the configuration's installed
// glossaries changed or shown without starting the server.
int RunEngineInstall(const std::string& configurationPath, const std::string& file, bool reinstall, bool refuse,
                     std::ostream& out);
int RunEngineDelete(const std::string& configurationPath, const std::string& uri, std::ostream& out);
// No glossaries asked and no recalculation: the installed glossaries as
// the map holds them. Otherwise the engine is asked to synchronise the
// list: each asked glossary ("URI:VERSION", or a URI alone) with its
// headers, "current" or "not installed".
int RunEngineList(const std::string& configurationPath, bool recalculate, const std::vector<std::string>& asked,
                  std::ostream& out);
// Sends the install request for the file and prints the engine's reply.
int RunEngineInstallXML(const std::string& configurationPath, const std::string& file, std::ostream& out);
// check-words and complete: a correction list and a words list request
// through the engine's C interface.
int RunEngineCheckWords(const std::string& configurationPath, const std::string& uri,
                        const std::vector<std::string>& words, std::ostream& out);
int RunEngineComplete(const std::string& configurationPath, const std::string& prefix, int maximum,
                      const std::vector<std::string>& glossaries, std::ostream& out);

// Command-line pieces the request commands share: the parts of a text
// between separators, a whole decimal number (all of the text), and UTF-8
// text as the engine's wide text (false when it is not UTF-8).
std::vector<std::string> EngineSplitText(const std::string& text, char separator);
bool EngineWholeNumber(const std::string& text, int64_t& value);
bool EngineWideText(const std::string& utf8, BWString& wide);
// The message as XML text against the built-in names; false when it cannot
// be written.
bool EngineMessageXml(BDomMessageMain& message, std::string& xml);

// correct, conjugate, browse, more and clients (engine_requests.cpp):
// argv[1] is the command.
bool IsEngineRequestCommand(const std::string& command);
int RunEngineRequestCommand(int argc, char** argv, std::ostream& out, std::ostream& err);

// The translate command: argv[first..] are its options and CFG.
int RunEngineTranslate(int argc, char** argv, int first, std::ostream& out, std::ostream& err);
// The query command: argv[first..] are its options, CFG and QUERY.
int RunEngineQuery(int argc, char** argv, int first, std::ostream& out, std::ostream& err);
// The info command (engine_info.cpp): argv[first..] are its options, CFG
// and the queries.
int RunEngineInfo(int argc, char** argv, int first, std::ostream& out, std::ostream& err);

// A result code as the log writes it: 0xC0BB0092.
std::string EngineCodeText(int code);

// The engine's log lines while it lives, one per report: code and text.
class CEngineLogLines : public IBLogSystemListener {
public:
  CEngineLogLines();
  ~CEngineLogLines();
  CEngineLogLines(const CEngineLogLines&) = delete;
  CEngineLogLines& operator=(const CEngineLogLines&) = delete;
  void OnLogReport(int code, const TVO::BaseString<wchar_t>& text) override;
  std::vector<std::string> lines;

private:
  IBLogSystemListener* m_previous = nullptr;
};

/*
 * Runs the tvo-engine command line: it picks the command, checks that the options given belong to
 * it, and returns the exit status. Commands with a parser of their own leave at the top of
 * RunEngineTool; the others share one parser, then the stamp key is set, and only then does a
 * command run. config-check turns the file into a registry tree, opens the configuration node in
 * it and fills the parameters it prints, without starting the engine. status and request instead
 * pass the file's text to tvo_init and make their calls between it and tvo_terminate. The log
 * listener, the code formatter and the configuration readers sit outside the unnamed namespace, so
 * other sources of the tool can use them.
 */
#include "tools/engine/engine_tool.h"

#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/threads/timers.h"
#include "engine/registry/server_reg.h"
#include "engine/glossary/search/glossary_classifications.h"
#include "engine/glossary/search/installed_glossary.h"
#include "engine/server/content/glossary_text_maps.h"
#include "engine/server/content/lookup_files_reference.h"
#include "engine/server/core/content_facade.h"
#include "engine/server/core/content_server.h"
#include "engine/server/core/engine_interface.h"
#include "engine/foundation/languages/language_tables.h"
#include "engine/server/core/init_params.h"
#include "engine/server/stats/serving_times.h"
#include "tools/common/args.h"
#include "tools/common/data_paths.h"
#include "tools/common/stamp_key_file.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr char kProgram[] = "tvo-engine";
// Printed where an access code would stand, so that the output shows that an entry exists without
// giving the code away.
constexpr char kHidden[] = "(hidden)";
// This id and the next are the two arguments with which ReadEngineConfiguration opens the
// configuration node; the failure message there names the places they stand for.
constexpr int kDomRootId = 10006;
constexpr int kConfigurationId = 12;

// Registry trees are given back through Release, not delete, so a plain unique_ptr would end them
// the wrong way. unique_ptr does not call its deleter for a null pointer, so a failed read needs
// no test here.
struct STreeDeleter {
  void operator()(IBServerReg* tree) const { tree->Release(); }
};
using Tree = std::unique_ptr<IBServerReg, STreeDeleter>;

std::string Utf8(const TVO::BaseString<wchar_t>& text) {
  return UtfString(text);
}

std::string Hex(int code) {
  return EngineCodeText(code);
}

// Every member of the record, one "name: value" line each. Access codes
// are never printed.
void PrintParameters(const TVSInitParams& p, std::ostream& out) {
  // The four helpers build on one another: wide, number and flag turn their value into text and
  // pass it to line, which alone writes to the stream. A change to the line format therefore
  // belongs in line.
  auto line = [&out](const char* name, const std::string& value) { out << name << ": " << value << "\n"; };
  auto wide = [&](const char* name, const TVO::BaseString<wchar_t>& value) { line(name, Utf8(value)); };
  // Takes long long so that limits and sizes of different integer widths can share one helper.
  auto number = [&](const char* name, long long value) { line(name, std::to_string(value)); };
  auto flag = [&](const char* name, bool value) { line(name, value ? "true" : "false"); };
  wide("glossaries folder", p.glossariesFolder);
  flag("shared glossary folder", p.sharedGlossaryFolder);
  wide("temporary files folder", p.temporaryFilesFolder);
  wide("phonetic data file", p.phoneticDataFile);
  wide("temporary dispatch folder", p.temporaryDispatchFolder);
  wide("temporary URL prefix", p.temporaryURLPrefix);
  wide("permanent dispatch folder", p.permanentDispatchFolder);
  wide("permanent URL prefix", p.permanentURLPrefix);
  wide("style-sheet folder", p.styleSheetFolder);
  wide("style-sheet URL prefix", p.styleSheetURLPrefix);
  wide("installation temporary folder", p.installationTemporaryFolder);
  wide("mime types file", p.mimeTypesFile);
  wide("classifications file", p.classificationsFile);
  wide("names file for the saved map", p.savedMapNamesFile);
  // Four %d values of at most 11 characters each, three dots and the closing zero need 48 bytes,
  // so 64 hold any version.
  char version[64];
  std::snprintf(version, sizeof version, "%d.%d.%d.%d", p.initialVersion.m_major, p.initialVersion.m_minor,
                p.initialVersion.m_build, p.initialVersion.m_revision);
  line("initial version", version);
  wide("server name", p.serverName);
  wide("better names file", p.betterNamesFile);
  wide("common words file", p.commonWordsFile);
  wide("remote file servers file", p.remoteFileServersFile);
  wide("remote glossaries folder", p.remoteGlossariesFolder);
  line("automatic glossary group", p.autoGlossaryGroup);
  line("translation glossary group", p.translationGlossaryGroup);
  wide("localisation file", p.localisationFile);
  wide("names file for localisation", p.localisationNamesFile);
  number("minimum glossary terms", p.minGlossaryTerms);
  // One string serves all the lists below and has to be cleared between them, or a list would
  // begin with the items of the one before. The separator is added only when something is already
  // there: a and b give "a b", and an empty list leaves the value blank.
  std::string list;
  for (const auto& uri : p.glossaryOrder) list += (list.empty() ? "" : " ") + uri;
  line("glossary order", list);
  list.clear();
  for (const auto& uri : p.excludedGlossaries) list += (list.empty() ? "" : " ") + uri;
  line("excluded glossaries", list);
  list.clear();
  for (const auto& [uri, cross] : p.crossPairs) list += (list.empty() ? "" : " ") + uri + "=" + cross;
  line("cross pairs", list);
  list.clear();
  // Spaces part the countries and commas the languages of one country: XX with 7 and 9, then YY
  // with 12, prints as "XX=7,9 YY=12". A country without languages still shows, as "XX=".
  for (const auto& [country, languages] : p.allowedLanguagesByCountry) {
    list += (list.empty() ? "" : " ") + Utf8(country) + "=";
    for (size_t i = 0; i < languages.size(); ++i) list += (i == 0 ? "" : ",") + std::to_string(languages[i]);
  }
  line("allowed languages by country", list);
  list.clear();
  for (CachePriority priority : p.m_cpCachePriorities) list += (list.empty() ? "" : " ") + std::to_string(priority);
  line("cache priorities", list);
  // The glossaries' tables are cached in the one order every cache shares,
  // whatever is configured.
  line("cache priorities applied", "no: every table is cached at " + std::to_string(kCacheTry) + " (try)");
  number("maximum cache size", p.m_iMaxCacheSize);
  number("initial cache size per glossary", p.m_iCacheInitialSizePerGlossary);
  flag("file server present", p.fileServerPresent);
  number("maximum request monitors", p.maxRequestMonitors);
  number("request identification array size", p.requestIdentificationArraySize);
  number("maximum identical client messages", p.maxIdenticalClientMessages);
  number("maximum identical clients", p.maxIdenticalClients);
  number("maximum lite-client results", p.liteClientLimits.maxResults);
  number("maximum lite-client results for one language", p.liteClientLimits.maxResultsForLanguage);
  number("collect limit", p.collectLimit);
  wide("collect file", p.collectFile);
  // Prints one line for each entry, with the address pattern and the placeholder. Keep the entry's
  // code out of this line when adding fields.
  for (const auto& entry : p.textTranslationAllowed) {
    line("text translation allowed", entry.addressPattern + " code " + kHidden);
  }
  line("campaign glossary", p.campaignGlossary.glossaryURI);
  // An entry with versions 2 to 5 and client type 1 prints "versions 2..5 client type 1" after its
  // term; the ending about other results appears only when its flag is set.
  for (const auto& entry : p.campaignGlossary.entries) {
    line("campaign", Utf8(entry.term) + " versions " + std::to_string(entry.minClientVersion) + ".." +
                         std::to_string(entry.maxClientVersion) + " client type " +
                         std::to_string(entry.clientType) + (entry.displayOtherResults ? " with other results" : ""));
  }
}

// Reads the parameters without starting the engine. On failure it returns the status at once,
// since the readers have already reported the reason, and prints no half-filled record.
int ConfigCheck(const std::string& path, std::ostream& out) {
  TVSInitParams params;
  if (const int status = ReadEngineParameters(path, params, out); status != ToolArgs::kExitOk) {
    return status;
  }
  PrintParameters(params, out);
  // This is a warning and not a failure: the command still returns kExitOk. It needs both
  // conditions, so a configuration with a collect limit of 0 stays silent whatever its monitor
  // count.
  if (params.collectLimit != 0 && params.maxRequestMonitors <= 0) {
    out << "warning: data collection is configured (CSI_ServerCollectData) but CSI_MaxRequestMonitors is "
        << params.maxRequestMonitors << ": the request collector will be refused and nothing collected\n";
  }
  return ToolArgs::kExitOk;
}


// What the running server holds: its glossaries and each optional map.
void PrintServer(const BContentServer& server, std::ostream& out) {
  CLookupFilesReference* map = server.GetLookupFilesReference();
  // Without a lookup map the list stays empty, so the count prints as 0 and the loop below, which
  // uses the map pointer, does not run.
  const std::vector<TVO::BaseString<char>> uris =
      map != nullptr ? map->GetInstalledURIs() : std::vector<TVO::BaseString<char>>();
  out << "installed glossaries: " << uris.size() << "\n";
  for (const auto& uri : uris) {
    out << "  " << uri;
    // The entry comes with a reference that has to be given back, which is why the path is printed
    // before DereferenceObject. A URI whose entry is not found is still listed, without a path.
    if (CLookupFileAttributes* entry = map->GetLookupFileAttributes(uri, false)) {
      out << " " << Utf8(entry->FilePath);
      entry->DereferenceObject(nullptr);
    }
    out << "\n";
  }
  // Tells a map that is absent ("none") from one that is loaded but empty ("0"). The size is
  // worked out before the call, so the callers below test the pointer themselves and pass 0 for a
  // null one.
  auto count = [&out](const char* name, const void* part, size_t size) {
    out << name << ": ";
    if (part == nullptr) {
      out << "none\n";
    } else {
      out << size << "\n";
    }
  };
  CGlossaryClassifications* classifications = server.GetGlossaryClassificationsMap();
  count("classified glossaries", classifications,
        classifications != nullptr ? static_cast<size_t>(classifications->GetNumberOfClassifiedGlossaries()) : 0);
  CBetterDictionaryNames* names = server.GetBetterDictionaryNamesMap();
  count("better names", names, names != nullptr ? names->size() : 0);
  CGlossaryLocalizationValues* localisation = server.GetGlossaryLocalizationMap();
  count("localised glossaries", localisation, localisation != nullptr ? localisation->size() : 0);
  CDisplayTemplatesMap* templates = server.GetDisplayTemplatesMap();
  count("display templates", templates, templates != nullptr ? templates->size() : 0);
  CMimeTypesMap* types = server.GetMimeTypesMap();
  count("MIME types", types, types != nullptr ? types->size() : 0);
  out << "automatic glossaries: " << server.GetAutoGlossaryMap().size() << "\n";
  for (const auto& [language, uri] : server.GetAutoGlossaryMap()) {
    out << "  language " << language << ": " << uri << "\n";
  }
}

// Starts the engine, shows what it loaded and stops it again. The result is kExitOk only when both
// tvo_init and tvo_terminate answer kTvoOk; the code of the server information message is printed
// but does not count.
int Status(const std::string& configurationPath, std::ostream& out) {
  std::string configuration, error;
  if (!ToolArgs::ReadInput(configurationPath, configuration, error)) {
    return ToolArgs::Fail(kProgram, error);
  }
  int init = 0;
  // Has to exist before tvo_init, since it collects log lines only from its construction on. It
  // listens until the function returns, but the lines are printed right after the start, so later
  // ones are not shown.
  CEngineLogLines log;
  init = tvo_init(configuration.c_str(), nullptr);
  out << "tvo_init: " << init << "\n";
  out << "start-up log:\n";
  for (const std::string& line : log.lines) out << "  " << line << "\n";
  if (init == kTvoOk) {
    char* reply = nullptr;
    int length = 0;
    // A message without requests, sent just for the server information in its reply.
    const int result = tvo_processXMLBuffer("<DOM_ServerMessage></DOM_ServerMessage>", &reply, &length);
    out << "server information (" << result << "):\n";
    // The last byte counted in length is left out: a length of 5 prints 4 bytes. The test keeps a
    // length of 0 from becoming -1 and, through the cast, a huge size.
    if (result == kTvoOk) out << std::string(reply, static_cast<size_t>(length > 0 ? length - 1 : 0));
    // The engine allocated the reply, so it goes back through the engine's own function. The text
    // was copied into a string and written before this.
    tvo_freeMem(reply);
    // The tool links the engine itself, so the facade is this process's.
    PrintServer(static_cast<BContentImpl*>(GetCS(L""))->GetServer(), out);
  }
  // Called after a failed start too, so the output has both codes in either case.
  const int terminate = tvo_terminate();
  out << "tvo_terminate: " << terminate << "\n";
  return init == kTvoOk && terminate == kTvoOk ? ToolArgs::kExitOk : ToolArgs::kExitFailure;
}

// Sends the request files to one engine run, in the order given, and prints each code and reply. A
// failure on the way does not stop the run; it is remembered in allOk and decides the exit status
// at the end.
int RunRequests(const std::string& configurationPath, const std::vector<std::string>& requests,
                const std::string& statsPath, std::ostream& out) {
  std::string configuration, error;
  if (!ToolArgs::ReadInput(configurationPath, configuration, error)) {
    return ToolArgs::Fail(kProgram, error);
  }
  // All files are read before tvo_init, so an unreadable one ends the command before the engine is
  // started. texts[i] holds the content of requests[i], and the loop below relies on the two
  // having the same order.
  std::vector<std::string> texts;
  for (const std::string& path : requests) {
    std::string request;
    if (!ToolArgs::ReadInput(path, request, error)) {
      return ToolArgs::Fail(kProgram, error);
    }
    texts.push_back(request);
  }
  CServingTimes times;
  bool allOk = true;
  const int init = tvo_init(configuration.c_str(), nullptr);
  out << "tvo_init: " << init << "\n";
  // A failed start is noted, but the requests are still sent, so the output shows what the
  // interface answers in that state.
  allOk = allOk && init == kTvoOk;
  for (size_t i = 0; i < texts.size(); ++i) {
    char* reply = nullptr;
    int length = 0;
    // A new timer for each request, started right before the call and read right after it, so that
    // printing and freeing the reply are not measured.
    CPreciseTimer timer;
    timer.StartTimer();
    const int result = tvo_processXMLBuffer(texts[i].c_str(), &reply, &length);
    // All requests are booked under the one kind, kRequestUnknown, because nothing here looks into
    // the XML to tell them apart. Failed requests are recorded as well.
    times.RecordRequestTime(kRequestUnknown, timer.GetTime());
    out << requests[i] << ": " << result << "\n";
    if (result == kTvoOk) {
      out << std::string(reply, static_cast<size_t>(length > 0 ? length - 1 : 0)) << "\n";
    }
    // Runs whether the request succeeded or not; reply is reset to null at the start of each turn,
    // so a pointer from an earlier request cannot be freed twice.
    tvo_freeMem(reply);
    allOk = allOk && result == kTvoOk;
  }
  const int terminate = tvo_terminate();
  out << "tvo_terminate: " << terminate << "\n";
  allOk = allOk && terminate == kTvoOk;
  // The report is written after the engine has stopped and even when requests failed. If it cannot
  // be written, the command fails although every request may have succeeded.
  if (!statsPath.empty()) {
    TVO::BaseString<wchar_t> report;
    times.ProduceHTMLTable(report);
    if (!ToolArgs::WriteOutput(statsPath, Utf8(report) + "\n", error)) {
      return ToolArgs::Fail(kProgram, error);
    }
  }
  return allOk ? ToolArgs::kExitOk : ToolArgs::kExitFailure;
}

// Fills params from an opened configuration node. Only a negative result counts as failure; it is
// printed to out as its hexadecimal code followed by its message text.
int ReadParametersOf(IBServerReg* configuration, TVSInitParams& params, std::ostream& out) {
  CReportedMessages messages;
  // The call takes an array with one level for each log category; nothing here reads it
  // afterwards.
  uint16_t levels[kLogCategoryCount] = {};
  if (const int result = params.SetInitialParameters(configuration, nullptr, levels); result < 0) {
    out << "failed: " << Hex(result) << " " << messages.Text(result) << "\n";
    return ToolArgs::kExitFailure;
  }
  return ToolArgs::kExitOk;
}

}  // namespace

// Writes a code as 0x and eight hexadecimal digits: 6 becomes 0x00000006 and -1 becomes
// 0xFFFFFFFF. The cast is there because %X takes an unsigned value. With the closing zero this is
// 11 characters, within the 16 of the buffer.
std::string EngineCodeText(int code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
  return text;
}

// Puts this object in place as the log's listener and keeps the one it replaces in m_previous.
// While it lives, the log holds its address, so it has to stay where it was constructed.
CEngineLogLines::CEngineLogLines() {
  GetLog()->SetListener(this, &m_previous);
}

// Puts the earlier listener back. Objects that overlap in time therefore have to end in the
// reverse order of their construction, as local variables do; otherwise a listener that is already
// gone would be restored.
CEngineLogLines::~CEngineLogLines() {
  GetLog()->SetListener(m_previous, nullptr);
}

// Called by the log for each report; it stores the code in hexadecimal, a space and the text as
// one entry of lines, which Status prints after the start.
void CEngineLogLines::OnLogReport(int code, const TVO::BaseString<wchar_t>& text) {
  lines.push_back(EngineCodeText(code) + " " + Utf8(text));
}

// Reads the file, parses it, opens the configuration node and returns whatever use returns. Every
// failure before that is reported under the name in program, and use is not called.
int ReadEngineConfiguration(const std::string& path, const std::string& program,
                            std::function<int(IBServerReg* configuration)> use) {
  std::string text, error;
  if (!ToolArgs::ReadInput(path, text, error)) {
    return ToolArgs::Fail(program, error);
  }
  // Declared before the tree that is parsed with it, so it is released after that tree: local
  // objects end in reverse order.
  Tree names(BuildEmbeddedNamesTree());
  int consumed = 0;
  int lineNumber = 0;
  Tree tree(GetSR()->from_xml(text.c_str(), &consumed, names.get(), &lineNumber));
  // The pointer is tested first, as ok() can only be asked of an existing tree. Both cases give
  // the same message, with the line number the parser filled in.
  if (!tree || !tree->ok()) {
    return ToolArgs::Fail(program, path + ": not a configuration the registry reads (line " +
                                       std::to_string(lineNumber) + "); tvo_init answers 6");
  }
  // Unlike the parse result, this one is judged by ok() alone: a node that is not there shows in
  // its state.
  IBServerReg* configuration = tree->open(kDomRootId, kConfigurationId);
  if (!configuration->ok()) {
    return ToolArgs::Fail(program, path + ": no CSI_ContentServerConfig under DOM_ROOT");
  }
  // use has to finish its work with the node during this call, because the tree it was opened from
  // is released on return.
  return use(configuration);
}

int ReadEngineParameters(const std::string& path, TVSInitParams& params, std::ostream& out) {
  // Capturing by reference works because the function calls the lambda before it returns and does
  // not store it; params and out outlive the call.
  return ReadEngineConfiguration(path, kProgram, [&](IBServerReg* configuration) {
    return ReadParametersOf(configuration, params, out);
  });
}

// The commands tested first have options of their own, so they have to leave before the shared
// parser would refuse those. They are recognised only as the very first argument. The 2 is the
// index of the first argument after the command word.
int RunEngineTool(int argc, char** argv, std::ostream& out, std::ostream& err) {
  if (argc > 1 && std::string(argv[1]) == "translate") return RunEngineTranslate(argc, argv, 2, out, err);
  if (argc > 1 && std::string(argv[1]) == "query") return RunEngineQuery(argc, argv, 2, out, err);
  if (argc > 1 && std::string(argv[1]) == "info") return RunEngineInfo(argc, argv, 2, out, err);
  if (argc > 1 && std::string(argv[1]) == "providers") return RunEngineProviders(argc, argv, 2, out, err);
  if (argc > 1 && std::string(argv[1]) == "section") return RunEngineSection(argc, argv, 2, out, err);
  // These runners get argv without a start index, since one function serves several commands and
  // has to read the command word itself.
  if (argc > 1 && IsEngineRequestCommand(argv[1])) return RunEngineRequestCommand(argc, argv, out, err);
  std::string command, configuration, keyFile, statsPath;
  std::vector<std::string> requests;
  bool scan = false, reinstall = false, refuse = false, recalculate = false, xml = false;
  // The check that --max goes with complete compares against this same 20 to see whether the
  // option was used, so the two numbers have to be changed together.
  int64_t maximum = 20;
  std::vector<std::string> glossaries;
  ToolArgs::CParser args(kProgram,
                         "Tells whether an engine configuration starts (config-check), starts the engine and "
                         "shows what it loaded (status), runs request files through the engine's C interface "
                         "and prints each result code and reply (request), or shows what a start takes over of "
                         "the installed glossaries (map), installs, deletes or lists glossaries (install, "
                         "delete, list), translates a clicked word of a line (translate), serves one query-string "
                         "request (query), prints internal information pages (info), or sends one correction, conjugation, browse or more-results request, "
                         "or counts what request files ask (correct, conjugate, browse, more, clients).");
  args.Text("stamp-key", 0, "KEYFILE", &keyFile,
            "the public key that checks stamped data files, as hexadecimal text",
            ToolArgs::DescribeDataPlaces(ToolArgs::kStampKeyName) + ", else the built-in project key");
  args.Text("stats", 0, "FILE", &statsPath,
            "request: write the serving-time report (HTML) of the requests to FILE; - is standard output");
  args.Flag("scan", 0, &scan,
            "map: build the map from the glossary files of the folder instead of taking it over; the content "
            "map file and the lock file are left as they are");
  args.Flag("reinstall", 0, &reinstall,
            "install: build and replace the installed glossary even when it is the same, an older or another "
            "version (by default such a glossary only gains one user)");
  args.Flag("refuse", 0, &refuse,
            "install: refuse the installation when asked, after the relation and users were printed "
            "(0xC0BB0016); nothing is changed");
  args.Flag("xml", 0, &xml,
            "install: send the install request through the engine's C interface and print its reply XML as "
            "the engine sent it (CSI_GlossInstalledReply, or the error reply) instead of the summary");
  args.Flag("recalculate", 0, &recalculate,
            "list: ask the engine to read every asked glossary's headers afresh from its file and send them");
  args.Integer("max", 0, "N", &maximum, INT32_MIN, INT32_MAX,
               "complete: at most N words (a negative N lists none)");
  args.Custom(
      "glossary", 0, "URI",
      [&glossaries](const std::string& value) {
        // Each use of the option adds one URI, so the order and any repeats reach the command as
        // they were typed.
        glossaries.push_back(value);
        return std::string();
      },
      "complete: a glossary to complete from, in order; repeatable", "none", true);
  args.Positional("COMMAND", &command,
                  "config-check, status, request, map, install, delete, list, check-words, complete, translate, "
                  "query, providers, section, correct, conjugate, browse, more or clients");
  args.Positional("CFG", &configuration, "the engine configuration (XML); - reads standard input");
  // These arguments mean something different for each command, so their number is checked command
  // by command after the parse.
  args.Rest("ARG", &requests, 0,
            "request: the request files, each one XML message; install: the glossary file; delete: the URI; "
            "list: the glossaries to synchronise, each URI:VERSION or a URI alone; check-words: the URI, then "
            "the words; complete: the prefix");
  args.Epilog(
      "commands:\n"
      "  config-check CFG          prints every configuration value the engine would\n"
      "                            hold, or the failure code and its text\n"
      "  status CFG                starts the engine with CFG and prints tvo_init's\n"
      "                            code, the start-up steps as logged, the reply to a\n"
      "                            message without requests, the installed glossaries\n"
      "                            and what each optional map loaded, then stops it\n"
      "  request CFG REQ.xml...    starts the engine with CFG, sends each request and\n"
      "                            prints tvo_init's code, each request's code and\n"
      "                            reply, and tvo_terminate's code\n"
      "  map CFG [--scan]          takes the map of installed glossaries over as a\n"
      "                            start does, without starting the server: under\n"
      "                            the shared folder's lock (cslock.dat), from the\n"
      "                            content map file tvdmpers.dat, else by a scan of\n"
      "                            the folder's *.tvd files, or from the version-4\n"
      "                            layout, and like a start writes tvdmpers.dat\n"
      "                            after a scan or migration; prints how it was\n"
      "                            taken over, whether tvdmpers.dat was written, one\n"
      "                            tab-separated line per glossary (URI, title,\n"
      "                            file, users, version, bytes cached), the glossary\n"
      "                            files read in full and the time in milliseconds\n"
      "  install CFG FILE [--reinstall] [--refuse] [--xml]\n"
      "                            installs a glossary source (.tvg), a compiled\n"
      "                            glossary (.tvd) or an update into the glossaries\n"
      "                            folder and tvdmpers.dat, under the shared folder's\n"
      "                            lock; prints the glossary, its relation to the\n"
      "                            installed one (not installed, online, newer, older,\n"
      "                            same version, other), its users, the progress in\n"
      "                            tenths of 1000, the result code, then its URI,\n"
      "                            name, installed path and header XML. The installed\n"
      "                            glossary stays whole whatever fails. With --xml\n"
      "                            the engine is started and sent the install\n"
      "                            request, which asks no one and shows no\n"
      "                            progress, and its reply XML is printed\n"
      "  delete CFG URI            takes one user from the installed glossary; the\n"
      "                            last user's deletion removes it and its file\n"
      "  list CFG                  prints one tab-separated line per installed\n"
      "                            glossary: URI, title, file, users, version\n"
      "  list CFG [--recalculate] [URI:VERSION]...\n"
      "                            starts the engine and synchronises a client's\n"
      "                            list of those glossaries (every installed one\n"
      "                            when none is named): prints each URI with the\n"
      "                            header XML the engine sends for it, \"current\"\n"
      "                            when the version given is the installed one,\n"
      "                            or \"not installed\"; a URI alone names no\n"
      "                            version, which the engine reads as -1;\n"
      "                            --recalculate reads the headers afresh\n"
      "                            from the files and sends every one\n"
      "  check-words CFG URI WORD...\n"
      "                            starts the engine and prints each word with\n"
      "                            whether the glossary holds it (held, missing)\n"
      "  complete CFG PREFIX [--max N] --glossary URI...\n"
      "                            starts the engine and prints the words of the\n"
      "                            glossaries that complete PREFIX, shortest first,\n"
      "                            then each glossary that gave some (from: URI)\n"
      "  translate CFG --text TEXT --click N [--glossary URI[:VERSION[:CROSS]]]...\n"
      "                            sends one translation request and prints each\n"
      "                            glossary's reply; tvo-engine translate --help\n"
      "                            lists its options\n"
      "  query CFG QUERY [--body FILE] [--client ADDR] [--app-url URL]\n"
      "                            serves one query-string request and prints the\n"
      "                            header block and body as sent, then the result\n"
      "                            code; tvo-engine query --help lists its options\n"
      "  info CFG [--request REQ.xml]... [--xml] QUERY...\n"
      "                            prints the internal information page of each\n"
      "                            query (server, clients, top N, a URI...);\n"
      "                            tvo-engine info --help lists its options\n"
      "  providers CFG [--route SRC:TGT [--url]]\n"
      "                            prints the document translation's limits,\n"
      "                            languages and providers, and the choice for a pair\n"
      "  section --limit N --click K (--file F | TEXT)\n"
      "                            prints the section of a long text around the\n"
      "                            click that a translation would send\n"
      "  correct, conjugate, browse, more, clients\n"
      "                            a correction, conjugation, browse or more-results\n"
      "                            request, or the client statistics of request\n"
      "                            files; tvo-engine COMMAND --help lists the options\n"
      "\n"
      "The engine's log goes to TVO_ENGINE_LOG when set, else to\n"
      "$XDG_STATE_HOME/talvero/Talvero.log or ~/.local/state/talvero/Talvero.log.\n"
      "\n"
      "exit status: 0 the configuration starts (every call answered 0; map: the map\n"
      "was taken over), 1 it does not, or a file could not be read or written, 2 bad\n"
      "usage.");
  if (const auto status = args.Parse(argc, argv)) {
    return *status;
  }
  // A command accepted here needs its own branch at the end of the function as well: whatever
  // matches no branch there is run as request.
  if (command != "config-check" && command != "status" && command != "request" && command != "map" &&
      command != "install" && command != "delete" && command != "list" && command != "check-words" &&
      command != "complete") {
    return args.UsageError("unknown command '" + command +
                           "' (config-check, status, request, map, install, delete, list, check-words, complete, "
                           "translate, query, providers or section)");
  }
  // The first argument is the URI and the rest are words, so two is the smallest useful number.
  // The dispatch below relies on this when it takes requests[0] and the range after it.
  if (command == "check-words" && requests.size() < 2) {
    return args.UsageError("check-words takes a URI and at least one word");
  }
  if (command == "complete" && (requests.size() != 1 || glossaries.empty())) {
    return args.UsageError("complete takes one prefix and at least one --glossary");
  }
  // A maximum of 20 counts as not given, as it equals the starting value.
  if (command != "complete" && (!glossaries.empty() || maximum != 20)) {
    return args.UsageError("--glossary and --max go with complete only");
  }
  // Exactly one argument, so that requests[0] exists at the dispatch and no further file or URI is
  // silently ignored.
  if ((command == "install" || command == "delete") && requests.size() != 1) {
    return args.UsageError(command == "install" ? "install takes one glossary file" : "delete takes one URI");
  }
  // What is left is config-check, status and map, which take the configuration alone: "status CFG
  // extra" ends here.
  if (command != "request" && command != "install" && command != "delete" && command != "check-words" &&
      command != "complete" && command != "list" && !requests.empty()) {
    return args.UsageError(command + " takes one configuration file");
  }
  // When both options are given, the message names --reinstall.
  if (command != "install" && (reinstall || refuse)) {
    return args.UsageError(std::string(reinstall ? "--reinstall" : "--refuse") + " goes with install only");
  }
  if (command != "install" && xml) {
    return args.UsageError("--xml goes with install only");
  }
  // Reached only for install, because the check above has already refused --xml with any other
  // command.
  if (xml && (reinstall || refuse)) {
    return args.UsageError("install --xml sends the request, which asks no one: it goes without --reinstall and "
                           "--refuse");
  }
  if (command != "list" && recalculate) {
    return args.UsageError("--recalculate goes with list only");
  }
  if (command != "map" && scan) {
    return args.UsageError("--scan goes with map only");
  }
  if (command == "request" && requests.empty()) {
    return args.UsageError("request needs at least one request file");
  }
  if (command != "request" && !statsPath.empty()) {
    return args.UsageError("--stats goes with request only");
  }
  // Done once for all the commands below, after the usage checks and before any of them runs, so
  // that wrong usage is reported first and a bad key stops the command before it opens its
  // configuration.
  std::string keyUsed, error;
  if (!ToolArgs::UseStampKeyOrDefault(keyFile, keyUsed, error)) {
    err << kProgram << ": " << error << "\n";
    return ToolArgs::kExitFailure;
  }
  if (command == "config-check") return ConfigCheck(configuration, out);
  if (command == "status") return Status(configuration, out);
  if (command == "map") return RunEngineMap(configuration, scan, out);
  // Has to stand before the plain install branch, which would otherwise take the command and drop
  // --xml.
  if (command == "install" && xml) return RunEngineInstallXML(configuration, requests[0], out);
  if (command == "install") return RunEngineInstall(configuration, requests[0], reinstall, refuse, out);
  if (command == "delete") return RunEngineDelete(configuration, requests[0], out);
  if (command == "list") return RunEngineList(configuration, recalculate, requests, out);
  if (command == "check-words") {
    // The braces build a new list of the words without the URI: for URI, a and b it holds a and b.
    return RunEngineCheckWords(configuration, requests[0], {requests.begin() + 1, requests.end()}, out);
  }
  // The option's range is that of a 32-bit integer, so the cast loses nothing.
  if (command == "complete") return RunEngineComplete(configuration, requests[0], static_cast<int>(maximum), glossaries, out);
  // Only request is left at this point, and the checks above made sure that it has at least one
  // file.
  return RunRequests(configuration, requests, statsPath, out);
}

/*
 * Runs one of three commands over a folder of compiled glossaries: build the index, report its
 * state, or find the glossaries that hold a word. The command line is checked first, so a misuse
 * is reported before the folder is touched. The commands then share a map of the folder and a
 * lookup that works on that map; build alone sets up the phonetic data before these are made.
 * Matches of find pass through exclusion and sorting before they are printed. Results go to out,
 * and engine failures go to err with the text gathered for their code.
 */
#include "tools/w2u/w2u_tool.h"

#include "platform/files/file_environment.h"
#include "engine/foundation/log/log_messages.h"
#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/glossary/compiler/installation_report.h"
#include "engine/glossary/linguistics/glossary_linguistics.h"
#include "engine/glossary/search/search_context.h"
#include "engine/glossary/w2u/folder_content_map.h"
#include "engine/glossary/w2u/glossary_independent_lookup.h"
#include "engine/linguistics/corrections/phonetic/metaphone.h"
#include "tools/common/args.h"
#include "tools/common/data_paths.h"
#include "tools/common/language_names.h"
#include "tools/common/stamp_key_file.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <iomanip>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr char kProgram[] = "tvo-w2u";

using NString = TVO::BaseString<char>;
using WString = TVO::BaseString<wchar_t>;

// The code and the message the engine reported for it, arguments filled in.
std::string Describe(int32_t code, const CReportedMessages& reported) {
  // The cast shows a negative code as its 32 bits, so -1 prints as 0xFFFFFFFF. Without a reported
  // message the code stands alone.
  std::ostringstream text;
  text << "0x" << std::hex << std::uppercase << std::setw(8) << std::setfill('0') << static_cast<uint32_t>(code);
  if (const std::string message = reported.Text(code); !message.empty()) {
    text << " " << message;
  }
  return text.str();
}

// Appends the languages in the order given, which find later uses as the order of preference. The
// item -1 is taken as it is, without ParseLanguage. When an item is refused, those before it are
// already in the list.
bool ParseLanguages(const std::string& text, IntList& languages) {
  std::stringstream list(text);
  std::string item;
  while (std::getline(list, item, ',')) {
    int32_t language = -1;
    if (item != "-1" && !ToolArgs::ParseLanguage(item, language)) {
      return false;
    }
    languages.push_back(language);
  }
  // getline gives no last item after a trailing comma, so "9," would pass as "9" without the test
  // on back(). An empty text leaves a fresh list empty, and the first test then keeps back() from
  // being called on it.
  return !languages.empty() && text.back() != ',';
}

// Hands the path to the engine inside an installation step and prints what the step reports. Any
// result other than 0 counts as failure here, while the build and find results below fail only
// when negative.
bool SetUpPhoneticData(const std::string& data, const CReportedMessages& reported, std::ostream& err) {
  const int32_t result = RunInstallationStep([&] { CMetaphone::Get().SetDataFilePath(WideFromUtf8(data)); },
                                             [&](int32_t code, const WString& text) {
                                               err << kProgram << ": " << Describe(code, reported) << " "
                                                   << Utf8FromWide(text) << "\n";
                                             });
  return result == 0;
}

// Files left out of the map are named on err, and the command goes on with the others. A negative
// code is an engine failure; any other value is reported as a URI that is already installed.
void ReportSkipped(const CFolderContentMap& map, const CReportedMessages& reported, std::ostream& err) {
  for (const CFolderContentMap::SSkippedFile& skipped : map.GetSkippedFiles()) {
    err << "tvo-w2u: " << Utf8FromWide(skipped.path) << " is not installed: "
        << (skipped.code < 0 ? Describe(skipped.code, reported) : std::string("its URI is installed already")) << "\n";
  }
}

// Ends with the heading for the language list, which RunW2UTool puts between this text and
// kStatuses.
constexpr char kEpilog[] =
    "commands:\n"
    "  build          builds the index FOLDER/w2u.tvd when it is out of date; it\n"
    "                 needs the phonetic data and its key\n"
    "  status         lists the installed glossaries and tells whether the index\n"
    "                 is up to date\n"
    "  find TEXT      lists the glossaries that hold the word at character K of\n"
    "                 TEXT (counted in Unicode code points from 0), best first,\n"
    "                 with the length of text each matched\n"
    "\n"
    "languages (--langs takes numbers or these codes and names):\n";

constexpr char kStatuses[] =
    "\n"
    "exit status: 0 done, 1 failed (the folder, the index or the data), 2 bad\n"
    "usage, 3 find ran and no glossary holds the word.\n";


}  // namespace

int RunW2UTool(int argc, char** argv, std::ostream& out, std::ostream& err) {
  std::string folder, phoneticData, keyFile, command, text;
  // Stays -1 when --click is absent, and find is refused in that case, so the lookup gets a parsed
  // position.
  int64_t click = -1;
  bool whole = false, alsoSource = false, languagesGiven = false, clickGiven = false;
  IntList languages;
  std::set<NString> excluded;
  ToolArgs::CParser args(kProgram,
                         "Builds the words-to-glossary index over a folder of compiled glossaries, tells whether it "
                         "is up to date, and lists the glossaries of the folder that hold the word clicked in a "
                         "text, ordered for a client.");
  args.Text("folder", 0, "FOLDER", &folder,
            "the installed glossaries: every .tvd file of the folder (required); the index is FOLDER/w2u.tvd");
  args.Text("phonetic-data", 0, "FILE", &phoneticData, "build: the phonetic data file",
            ToolArgs::DescribeDataPlaces(ToolArgs::kPhoneticDataName));
  args.Text("stamp-key", 0, "KEYFILE", &keyFile,
            "build: the public key that checks the phonetic data, as hexadecimal text",
            ToolArgs::DescribeDataPlaces(ToolArgs::kStampKeyName) + ", else the built-in project key");
  args.Custom(
      "click", 0, "K",
      [&](const std::string& value) -> std::string {
        clickGiven = true;
        char* end = nullptr;
        // strtoll sets errno on overflow but never clears it, so an earlier error would make a
        // good number look bad.
        errno = 0;
        const long long parsed = std::strtoll(value.c_str(), &end, 10);
        // An empty value needs its own test, because strtoll then leaves end at the terminator
        // just as after a complete number. The test on *end refuses "12x". The upper bound keeps
        // the later cast to int32_t exact: 2147483647 passes and 2147483648 does not.
        if (value.empty() || *end != '\0' || errno != 0 || parsed < 0 || parsed > INT32_MAX) {
          return "is not a character position (0 or more)";
        }
        click = parsed;
        return "";
      },
      "find: the position of the clicked character in TEXT (required by find)");
  args.Flag("whole", 0, &whole, "find: look TEXT up as a whole instead of the word around the click");
  args.Custom(
      "langs", 0, "L,L...",
      [&](const std::string& value) -> std::string {
        languagesGiven = true;
        return ParseLanguages(value, languages) ? "" : "is not a list of languages (numbers, codes or names)";
      },
      "find: keep the glossaries into these languages, in order of preference (default: every glossary)");
  args.Flag("also-source", 0, &alsoSource, "find: with --langs, also keep the glossaries from those languages");
  args.Custom(
      "exclude", 0, "URI",
      [&](const std::string& value) -> std::string {
        excluded.insert(NString(value.data(), value.size()));
        return "";
      },
      "find: leave out the glossary of this URI (repeatable)", "", true);
  args.Positional("COMMAND", &command, "build, status or find");
  args.OptionalPositional("TEXT", &text, "find: the text clicked in");
  args.Epilog(std::string(kEpilog) + ToolArgs::WrappedLanguageList() + kStatuses);
  if (const auto status = args.Parse(argc, argv)) {
    return *status;
  }
  if (command != "build" && command != "status" && command != "find") {
    return args.UsageError("unknown command '" + command + "' (build, status or find)");
  }
  if (folder.empty()) {
    return args.UsageError("missing --folder FOLDER");
  }
  // The click is required even with --whole. A flag records that it was given, so position 0
  // counts like any other.
  if (command == "find" && (text.empty() || !clickGiven)) {
    return args.UsageError(text.empty() ? "find needs TEXT" : "find needs --click K");
  }
  // An option that belongs to another command is refused rather than silently ignored.
  if (command != "find" && (!text.empty() || clickGiven || languagesGiven || !excluded.empty() || whole || alsoSource)) {
    return args.UsageError("TEXT, --click, --whole, --langs, --also-source and --exclude belong to find");
  }
  if (command != "build" && (!phoneticData.empty() || !keyFile.empty())) {
    return args.UsageError("--phonetic-data and --stamp-key belong to build");
  }
  // A folder that is not there would look like an empty, fully indexed one.
  SFileInfo info;
  if (const int cause = FileEnvironment().Stat(folder, info)) {
    return ToolArgs::Fail(kProgram, folder, cause);
  }
  // Stat also succeeds on a plain file, so the kind is tested separately.
  if (!info.isFolder) {
    return ToolArgs::Fail(kProgram, folder, ENOTDIR);
  }
  // Created before the engine steps below, so that Describe can find the messages they report.
  CReportedMessages reported;
  if (command == "build") {
    std::string error, keyUsed;
    // The key comes first because it checks the phonetic data, and the || stops at the first
    // failure, whose text is in error. phoneticData goes in as the given path, empty when omitted,
    // and comes back as the resolved one.
    if (!ToolArgs::UseStampKeyOrDefault(keyFile, keyUsed, error) ||
        !ToolArgs::ResolveDataFile(phoneticData, ToolArgs::kPhoneticDataName, phoneticData, error)) {
      return ToolArgs::Fail(kProgram, error);
    }
    if (!SetUpPhoneticData(phoneticData, reported, err)) {
      return ToolArgs::kExitFailure;
    }
  }
  UseMorphologyLanguageServices();

  CFolderContentMap map(WideFromUtf8(folder));
  ReportSkipped(map, reported, err);
  // The lookup is given a pointer to map, so map is declared before it and destroyed after it.
  CGlossaryIndependentLookup index(&map, {}, nullptr);
  CSimpleTransContext context;

  if (command == "status") {
    for (const NString& uri : map.GetInstalledURIs()) {
      SInstalledGlossaryCopy glossary;
      // A glossary whose attributes cannot be had is passed over; the listing goes on with the
      // next URI.
      if (!map.GetLookupFileAttributes(uri, false, glossary)) {
        continue;
      }
      out << uri.c_str() << "\t" << glossary.attributes.SourceLanguageIndex << "->"
          << glossary.attributes.TargetLanguageIndex << "\t" << glossary.attributes.NumberOfWordEntries
          << " word entries\t" << glossary.attributes.Title.c_str() << "\n";
    }
    SInstalledGlossaryCopy installed;
    if (!map.GetLookupFileAttributes(W2UNames::kIndexURI, false, installed)) {
      // A missing index that still counts as up to date means that there is nothing to index. The
      // exit status is 0 in each of these cases, so a script has to read the text to tell them
      // apart.
      out << "index: none" << (index.IsUpToDate() ? " (nothing to index)" : " (out of date)") << "\n";
    } else {
      out << "index: " << Utf8FromWide(installed.path) << (index.IsUpToDate() ? " (up to date)" : " (out of date)")
          << "\n";
    }
    return 0;
  }

  if (command == "build") {
    // The key and the phonetic data were already set up above, so a build without them fails even
    // when the index is current.
    if (index.IsUpToDate()) {
      out << "the index is up to date\n";
      return 0;
    }
    const int32_t result = index.BuildLookupFile(&context);
    if (result < 0) {
      err << "tvo-w2u: the index was not built: " << Describe(result, reported) << "\n";
      // The build may leave a second, more detailed text besides the result code; it is printed
      // only when there is one.
      if (!index.GetLastBuildFailure().empty()) {
        err << "tvo-w2u: " << Utf8FromWide(index.GetLastBuildFailure()) << "\n";
      }
      return 1;
    }
    SInstalledGlossaryCopy installed;
    map.GetLookupFileAttributes(W2UNames::kIndexURI, false, installed);
    // The new index is itself among the installed glossaries, so one is taken off: 5 installed
    // files are reported as 4 glossaries.
    out << "index built: " << Utf8FromWide(installed.path) << " (" << map.GetNumberOfInstalledGlossaries() - 1
        << " glossaries, " << installed.attributes.NumberOfWordEntries << " word entries)\n";
    return 0;
  }

  CDictionariesAndLengthsVector list;
  // If the lookup leaves these at -1, the context line is not printed.
  int start = -1, end = -1;
  const int32_t result =
      index.FindGlossaries(&context, WideFromUtf8(text), static_cast<int32_t>(click), whole, list, start, end);
  if (result < 0) {
    err << "tvo-w2u: " << Describe(result, reported) << "\n";
    return ToolArgs::kExitFailure;
  }
  // Filters the list in place before the test for an empty one, so a word held only by excluded
  // glossaries also ends with kExitNotFound. Sorting comes second and has only the remaining
  // entries to order.
  CGlossaryIndependentLookup::ExcludeGlossariesBySetAndLanguages(list, excluded, languages, alsoSource);
  CGlossaryIndependentLookup::SortClientGlossariesVector(nullptr, list, languages, {}, NString());
  if (list.empty()) {
    out << "no glossary holds the word\n";
    return ToolArgs::kExitNotFound;
  }
  if (start >= 0 && end >= start) {
    out << "context: " << start << "-" << end << "\n";
  }
  for (const SDictionaryAndTextLength& entry : list) {
    out << entry.attributes.GlossaryURI.c_str() << "\t" << entry.textLength << "\t"
        << entry.attributes.Title.c_str() << "\n";
  }
  return 0;
}

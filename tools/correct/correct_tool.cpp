/*
 * Turns the command line into requests, one per word or one for a clicked line, and lets
 * glossaries add their corrections for each request to one shared BXMLResult. With a folder,
 * CorrectionsGlossariesList orders the glossaries and reaches them through CTaggingReplier; with
 * glossary files, a plain loop asks them in the order given. After each glossary CGlossaryTags
 * notes which definitions are new, and PrintResult later uses those notes to name the source. The
 * stamp key, the phonetic data and the linguistic services are set up, in that order, before a
 * glossary is asked.
 */
#include "tools/correct/correct_tool.h"

#include "platform/files/file_environment.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/glossary/linguistics/glossary_linguistics.h"
#include "engine/glossary/search/result_model.h"
#include "engine/glossary/w2u/folder_content_map.h"
#include "engine/linguistics/corrections/engine/correction_glossaries_list.h"
#include "engine/linguistics/corrections/phonetic/metaphone.h"
#include "engine/linguistics/linguistic_services.h"
#include "tools/common/args.h"
#include "tools/common/data_paths.h"
#include "tools/common/stamp_key_file.h"
#include "tools/lookup/tool_glossary.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using NString = TVO::BaseString<char>;
using WString = TVO::BaseString<wchar_t>;

constexpr char kProgram[] = "tvo-correct";
// Shown definitions are cut to this many characters.
constexpr size_t kShortDefinition = 60;

// The cast to unsigned shows a negative code by its bit pattern: -1 prints as 0xFFFFFFFF. Ten
// characters and the terminator fit the buffer.
std::string Hex(int code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
  return text;
}

// Only ASCII capitals are lowered, so "A.TVD" matches whatever the locale, and the bytes of UTF-8
// names are left alone. The bare name ".tvd" matches too.
bool EndsWithTvd(const std::string& name) {
  if (name.size() < 4) return false;
  std::string end = name.substr(name.size() - 4);
  for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return end == ".tvd";
}

// The engine's traces as the log writes them, on standard output.
class CPrintedTrace : public ICorrectionsTrace {
public:
  explicit CPrintedTrace(std::ostream& out) : m_out(out) {}
  void Trace(int code, const WString& text) override {
    m_out << "trace " << Hex(code) << ": " << Utf8FromWide(text) << "\n";
  }

private:
  std::ostream& m_out;
};

// The glossary each definition of the shared result came from: after each
// step, the definitions not seen before are that glossary's.
class CGlossaryTags {
public:
  // Call this after each glossary and before the next. It rescans the whole result, but emplace
  // leaves a known address alone, so a definition keeps the first name it was given.
  void TagNew(const BXMLResult& result, const std::string& glossary) {
    for (const Term& term : result.GetTerms()) {
      for (const Definition& definition : term.m_definitions) {
        m_tags.emplace(&definition, glossary);
      }
    }
  }
  // Looks up by address, not by content, so equal texts from two glossaries keep separate names.
  // An address that was not tagged gives an empty name.
  std::string Of(const Definition& definition) const {
    const auto found = m_tags.find(&definition);
    return found == m_tags.end() ? std::string() : found->second;
  }

private:
  std::map<const Definition*, std::string> m_tags;
};

// The folder walk's step, tagging what each glossary added.
class CTaggingReplier : public ICorrectionsReplier {
public:
  // Keeps references only: the inner replier, the map and the tags must outlive this object.
  CTaggingReplier(ICorrectionsReplier& inner, IContentMap& map, CGlossaryTags& tags)
      : m_inner(inner), m_map(map), m_tags(tags) {}
  int GetCorrections(const NString& uri, const WString& text, int click, bool includeAll, BXMLResult& result,
                     int relevancy) override {
    // The inner code is returned unchanged, so the walk goes on or stops as it would without the
    // tagging. Tagging happens whatever the code is.
    const int code = m_inner.GetCorrections(uri, text, click, includeAll, result, relevancy);
    SInstalledGlossaryCopy installed;
    // The glossary's title when the map knows the URI, otherwise the URI itself, so the tag still
    // identifies the source.
    const std::string name = m_map.GetLookupFileAttributes(uri, false, installed)
                                 ? Utf8FromWide(installed.attributes.WideTitle)
                                 : std::string(uri.data(), uri.size());
    m_tags.TagNew(result, name);
    return code;
  }

private:
  ICorrectionsReplier& m_inner;
  IContentMap& m_map;
  CGlossaryTags& m_tags;
};

// The text of a definition given as markup (a correction made of separate
// words links each word): tags dropped, the five entities and character
// references read.
WString PlainOf(const WString& markup) {
  // Replacement is a single pass, and its output is not read again: "&amp;lt;" becomes "&lt;", not
  // "<".
  static const std::pair<const wchar_t*, wchar_t> kEntities[] = {
      {L"&lt;", L'<'}, {L"&gt;", L'>'}, {L"&amp;", L'&'}, {L"&apos;", L'\''}, {L"&quot;", L'"'}};
  WString plain;
  // True between '<' and the next '>'. Everything there is dropped, so a '<' that is never closed
  // drops the rest of the text.
  bool inTag = false;
  for (size_t k = 0; k < markup.size(); ++k) {
    const wchar_t c = markup[k];
    if (inTag) {
      inTag = c != L'>';
      continue;
    }
    if (c == L'<') {
      inTag = true;
      continue;
    }
    bool entity = false;
    // For "&#x41;" at k = 0, end is 5 and the digits run from 3 to 5, "41", read in base 16 as
    // 'A'. For "&#65;" they start at 2 and are read in base 10.
    if (markup.compare(k, 2, L"&#") == 0) {
      const size_t end = markup.find(L';', k);
      const bool hex = k + 2 < markup.size() && (markup[k + 2] == L'x' || markup[k + 2] == L'X');
      // Limits a reference to 12 characters including '&' and ';', so a semicolon much further on
      // in the text is not taken for its end.
      if (end != WString::npos && end - k < 12) {
        const std::wstring digits(markup.data() + k + (hex ? 3 : 2), markup.data() + end);
        wchar_t* stop = nullptr;
        const unsigned long value = std::wcstoul(digits.c_str(), &stop, hex ? 16 : 10);
        // The number must use up all the digits, be above zero and lie within the Unicode range. A
        // reference that fails falls through, and its '&' is copied as ordinary text.
        if (!digits.empty() && *stop == 0 && value > 0 && value <= 0x10FFFF) {
          plain.push_back(static_cast<wchar_t>(value));
          // Stops on the ';' because the loop's own increment then steps past it; the entities
          // below use length - 1 for the same reason.
          k = end;
          continue;
        }
      }
    }
    for (const auto& [name, value] : kEntities) {
      const size_t length = std::wcslen(name);
      if (markup.compare(k, length, name) == 0) {
        plain.push_back(value);
        k += length - 1;
        entity = true;
        break;
      }
    }
    // An '&' that begins nothing recognised is kept as it stands.
    if (!entity) plain.push_back(c);
  }
  return plain;
}

std::string ShortDefinition(const Definition& definition) {
  const WString text = definition.m_markup ? PlainOf(definition.m_text) : definition.m_text;
  // Only the first line is shown. When there is no line break, find gives npos and min turns that
  // into the full length.
  WString line = text.substr(0, std::min(text.find(L'\n'), text.size()));
  // The ellipsis counts towards the limit: 60 characters stay whole, while 75 become the first 59
  // plus the ellipsis. Cutting before the conversion to UTF-8 keeps the cut out of a multi-byte
  // sequence.
  if (line.size() > kShortDefinition) {
    line = line.substr(0, kShortDefinition - 1) + WString(L"\x2026");
  }
  return Utf8FromWide(line);
}

// The corrections of one request in reply order: sorted, cut by price.
// True when there was one at least.
bool PrintResult(BXMLResult& result, const CGlossaryTags& tags, const std::string& heading, bool xml,
                 std::ostream& out) {
  result.SortCorrections();
  result.ReduceCorrectionsByThreshold();
  // Read after the cut, so a request whose corrections were all cut counts as having none.
  const bool found = !result.GetTerms().empty();
  // The XML is written even when nothing was found, and without the heading or the glossary names.
  if (xml) {
    WString text;
    result.GetXML(text);
    out << Utf8FromWide(text) << "\n";
    return found;
  }
  if (!found) {
    out << heading << ": no corrections\n";
    return false;
  }
  out << heading << ":\n";
  for (const Term& term : result.GetTerms()) {
    // One line per definition, not per term: a term with two definitions appears twice with the
    // same price.
    for (const Definition& definition : term.m_definitions) {
      out << "  " << Utf8FromWide(term.m_text) << "\t" << term.m_price << "\t" << tags.Of(definition) << "\t"
          << ShortDefinition(definition) << "\n";
    }
  }
  return found;
}

// "URI:R", the relevancy a whole number.
bool ParseRelevancy(const std::string& value, std::map<std::string, int32_t>& out) {
  // Splits at the last colon because the URI may contain colons itself: "a:b:90" gives the URI
  // "a:b" and relevancy 90.
  const size_t colon = value.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == value.size()) return false;
  int64_t number = 0;
  for (size_t k = colon + 1; k < value.size(); ++k) {
    const char c = value[k];
    if (c < '0' || c > '9' || number > 1000000) return false;
    number = number * 10 + (c - '0');
  }
  // Giving the same URI again replaces its earlier relevancy.
  out[value.substr(0, colon)] = static_cast<int32_t>(number);
  return true;
}

const char kEpilog[] =
    "Each word gets the corrections the glossaries offer, in the order a reply\n"
    "gives them: more relevant glossaries first, then cheaper corrections; the\n"
    "dear ones are cut as a reply cuts them. A line shows the term, its price,\n"
    "the glossary and the start of its definition, separated by tabs. The leading\n"
    "ARGUMENTs that end in .tvd are the glossaries, asked in the order given; the\n"
    "rest are the words. With --folder every ARGUMENT is a word: the folder's\n"
    "glossaries (all, or those given by --relevancy and --received) are ordered\n"
    "as a correction request orders them, most relevant first, those that already\n"
    "answered the lookup last.\n"
    "\n"
    "Exit status:\n"
    "  0  corrections were found (with several words: for one at least)\n"
    "  3  none were found\n"
    "  1  a glossary, the word list or the phonetic data could not be read\n"
    "  2  the command line was wrong\n"
    "\n"
    "Examples:\n"
    "  tvo-correct eng-deu.tvd hause recieve icecream\n"
    "  tvo-correct eng-deu.tvd --words misspelt.txt\n"
    "  tvo-correct eng-deu.tvd --line \"the hause is big\" --click 5\n"
    "  tvo-correct --folder glossaries --relevancy 'FreeDict!freedict-eng-deu!eng-deu:90' hause\n";

}  // namespace

// Results and traces go to out, messages about failures to err. The usage checks come before the
// word list, the data files and the glossaries are read, so a wrong command line is reported
// first.
int RunCorrectTool(int argc, char** argv, std::ostream& out, std::ostream& err) {
  ToolArgs::CParser args(kProgram,
                         "Offers spelling corrections of words a glossary lacks, from the words of one or more "
                         "compiled glossaries (.tvd): word breaks repaired, and the nearest words by a "
                         "keyboard-aware spelling distance and the phonetic key.");
  std::string wordsFile, line, folder, phoneticData, stampKeyFile;
  // Kept apart from the text so that an empty --line still counts as given.
  bool lineGiven = false;
  int64_t click = 0;
  bool trace = false;
  bool xml = false;
  std::map<std::string, int32_t> relevancies;
  std::vector<std::string> received;
  std::vector<std::string> arguments;
  args.Text("words", 'w', "FILE", &wordsFile,
            "correct the words of FILE, one a line (UTF-8; '-': standard input), after any given as arguments",
            "none");
  // A callback accepts its value by returning an empty string and refuses it by returning the
  // message to show.
  args.Custom(
      "line", 0, "TEXT",
      [&](const std::string& value) {
        line = value;
        lineGiven = true;
        return std::string();
      },
      "correct the word clicked in the line TEXT (UTF-8) instead of words");
  // The upper bound is what lets the 64-bit value be cast to int later without loss.
  args.Integer("click", 0, "N", &click, 0, INT32_MAX, "with --line: the clicked character, counted from 0");
  args.Text("folder", 0, "G", &folder, "ask the compiled glossaries of the folder G instead of GLOSSARY files",
            "none");
  args.Custom(
      "relevancy", 0, "URI:R",
      [&](const std::string& value) {
        return ParseRelevancy(value, relevancies) ? std::string()
                                                  : std::string("expected URI:R with R a whole number, got '") +
                                                        value + "'";
      },
      "with --folder: the glossary URI asked, with relevancy R (0 to 1000000; higher is asked first); "
      "repeatable",
      "every glossary of the folder, relevancy 0", true);
  args.Custom(
      "received", 0, "URI",
      [&](const std::string& value) {
        received.push_back(value);
        return std::string();
      },
      "with --folder: the glossary URI already answered the lookup (asked after those that did not); repeatable",
      "none", true);
  args.Flag("trace", 0, &trace,
            "also print the engine's traces: the glossaries list, the candidates' bank, the nearest words "
            "compared and why each search ended");
  args.Flag("xml", 0, &xml, "print each reply's corrections XML instead of the lines");
  args.Text("phonetic-data", 0, "FILE", &phoneticData, "the phonetic data file that keys the words",
            ToolArgs::DescribeDataPlaces(ToolArgs::kPhoneticDataName));
  args.Text("stamp-key", 0, "KEYFILE", &stampKeyFile,
            "the public key that checks the phonetic data file, as hexadecimal text",
            ToolArgs::DescribeDataPlaces(ToolArgs::kStampKeyName) + ", else the built-in project key");
  // Collected undivided, because telling glossaries from words depends on whether --folder was
  // given, which is known only after parsing.
  args.Rest("ARGUMENT", &arguments, 0, "GLOSSARY.tvd files, then the words to correct");
  args.Epilog(kEpilog);
  if (const auto status = args.Parse(argc, argv)) {
    return *status;
  }

  std::vector<std::string> glossaries;
  std::vector<std::string> words;
  for (const std::string& argument : arguments) {
    // The first word ends the glossaries: "a.tvd hause b.tvd" gives one glossary and two words,
    // the second being "b.tvd". With a folder, every argument is a word.
    if (folder.empty() && words.empty() && EndsWithTvd(argument)) {
      glossaries.push_back(argument);
    } else {
      words.push_back(argument);
    }
  }
  if (folder.empty() && glossaries.empty()) {
    return args.UsageError("missing GLOSSARY.tvd (or --folder G)");
  }
  if (folder.empty() && (!relevancies.empty() || !received.empty())) {
    return args.UsageError("--relevancy and --received go with --folder");
  }
  if (lineGiven && (!words.empty() || !wordsFile.empty())) {
    return args.UsageError("--line takes no words");
  }
  if (!lineGiven && words.empty() && wordsFile.empty()) {
    return args.UsageError("missing WORD (or --words FILE, or --line TEXT)");
  }
  if (!wordsFile.empty()) {
    std::string bytes;
    std::string error;
    if (!ToolArgs::ReadInput(wordsFile, bytes, error)) {
      err << kProgram << ": " << error << "\n";
      return ToolArgs::kExitFailure;
    }
    for (std::string& word : WordListLines(bytes)) words.push_back(std::move(word));
  }

  std::string error;
  std::string keyUsed;
  // The order matters: the key must be in place before the phonetic data is loaded, and the path
  // must be resolved before the file is checked. The first step to fail skips the others and
  // leaves its message in error.
  if (!ToolArgs::UseStampKeyOrDefault(stampKeyFile, keyUsed, error) ||
      !ToolArgs::ResolveDataFile(phoneticData, ToolArgs::kPhoneticDataName, phoneticData, error) ||
      !ToolArgs::CheckDataFile(phoneticData, error)) {
    err << kProgram << ": " << error << "\n";
    return ToolArgs::kExitFailure;
  }
  // The data is refused with a thrown message (the caller deletes it).
  std::string refusal;
  // A refusal arrives either as a nonzero code or as a thrown string, and both end up in refusal,
  // where empty means accepted. A null pointer therefore still gets a text.
  try {
    if (const int code = CMetaphone::Get().SetDataFilePath(WideFromUtf8(phoneticData)); code != 0) {
      refusal = LookupMessageOf(code, phoneticData);
    }
  } catch (BWString* message) {
    refusal = message != nullptr ? Utf8FromWide(*message) : std::string("refused");
    delete message;
  }
  if (!refusal.empty()) {
    err << kProgram << ": " << phoneticData << ": not usable phonetic data: " << refusal
        << (keyUsed.empty() ? " (checked against the built-in project key)" : "") << "\n";
    return ToolArgs::kExitFailure;
  }

  UseMorphologyLanguageServices();
  // These objects are declared ahead of both branches so that they outlive the glossaries and
  // repliers that are handed their addresses.
  CPrintedTrace printed(out);
  // Null without --trace, which is how the engine's traces are turned off.
  ICorrectionsTrace* sink = trace ? &printed : nullptr;
  CEngineLinguisticServices services(sink);
  CSimpleTransContext context;

  // The requests: one per word, or the clicked line.
  struct SRequest {
    WString text;
    int click;
    std::string heading;
  };
  // Holds either the single line or only words, since the checks above refuse both together. A
  // word is sent with click 0.
  std::vector<SRequest> requests;
  if (lineGiven) {
    requests.push_back({WideFromUtf8(line), static_cast<int>(click), line});
  }
  for (const std::string& word : words) requests.push_back({WideFromUtf8(word), 0, word});

  bool found = false;
  bool failed = false;
  if (!folder.empty()) {
    SFileInfo info;
    // A path that exists but is no folder has no error number of its own, so ENOTDIR supplies the
    // message.
    if (const int e = FileEnvironment().Stat(folder, info); e != 0 || !info.isFolder) {
      err << kProgram << ": " << folder << ": " << std::strerror(e != 0 ? e : ENOTDIR) << "\n";
      return ToolArgs::kExitFailure;
    }
    CFolderContentMap map(WideFromUtf8(folder));
    // Skipped files are reported, but they neither stop the run nor change the exit status.
    for (const CFolderContentMap::SSkippedFile& skipped : map.GetSkippedFiles()) {
      err << kProgram << ": " << LookupMessageOf(skipped.code, Utf8FromWide(skipped.path)) << "\n";
    }
    std::vector<SCorrectionRequestGlossary> request;
    // Naming a glossary by either option limits the request to those named. With neither, every
    // installed glossary is asked at relevancy 0.
    if (relevancies.empty() && received.empty()) {
      for (const NString& uri : map.GetInstalledURIs()) request.push_back({uri, 0});
    } else {
      for (const auto& [uri, relevancy] : relevancies) request.push_back({NString(uri.c_str()), relevancy});
      for (const std::string& uri : received) {
        // A URI also given by --relevancy is marked rather than added twice. "--relevancy A:90
        // --received A --received B" yields A with 90 and B with 0, both marked as received.
        bool known = false;
        for (SCorrectionRequestGlossary& r : request) {
          if (r.uri == NString(uri.c_str())) {
            r.resultReceived = true;
            known = true;
          }
        }
        if (!known) request.push_back({NString(uri.c_str()), 0, -1, true});
      }
    }
    // Every URI is checked before the first request, so an unknown one ends the run before
    // corrections are printed.
    for (const SCorrectionRequestGlossary& r : request) {
      SInstalledGlossaryCopy installed;
      if (!map.GetLookupFileAttributes(r.uri, false, installed)) {
        err << kProgram << ": " << folder << ": no glossary has the URI " << r.uri << "\n";
        return ToolArgs::kExitFailure;
      }
    }
    CMapCorrectionsReplier replier(map, &context, 0, &services);
    for (const SRequest& r : requests) {
      // Tags, list and result are new for each request. Tags are keyed by address, and an old one
      // could match a later definition placed in reused memory.
      CGlossaryTags tags;
      CTaggingReplier tagging(replier, map, tags);
      CorrectionsGlossariesList list(request, tagging, map, sink);
      list.SortByRelevancy();
      list.ApplySpecialTalveroEnglishLogic();
      // Dumped after both preceding steps, so the trace describes the list as the walk will use
      // it.
      list.Dump();
      BXMLResult result(&context, kResultCorrections);
      const int code = list.GetCorrections(r.text, r.click, false, result);
      // A negative code is shown only with --trace. What was gathered until then is still printed.
      if (code < 0 && trace) out << "trace walk ended with " << LookupMessageOf(code, folder) << "\n";
      // PrintResult must stay on the left of ||: the other way round, printing would stop after
      // the first request with corrections.
      found = PrintResult(result, tags, r.heading, xml, out) || found;
    }
    return failed ? ToolArgs::kExitFailure : found ? ToolArgs::kExitOk : ToolArgs::kExitNotFound;
  }

  SGlossaryLoadOptions load;
  load.reading = ESectionReading::onDemand;
  // A failed open returns at once, so opened[k] always belongs to glossaries[k]; the messages
  // below rely on that. All files are opened before the first request is answered.
  std::vector<std::unique_ptr<CToolGlossary>> opened;
  for (const std::string& path : glossaries) {
    auto glossary = std::make_unique<CToolGlossary>();
    glossary->Search().SetLinguisticServices(&services);
    if (!glossary->Open(path, load, error, &context)) {
      err << kProgram << ": " << error << "\n";
      return ToolArgs::kExitFailure;
    }
    opened.push_back(std::move(glossary));
  }
  for (const SRequest& r : requests) {
    CGlossaryTags tags;
    BXMLResult result(&context, kResultCorrections);
    for (size_t k = 0; k < opened.size(); ++k) {
      CGlossarySearch& search = opened[k]->Search();
      const int code = search.GetCorrections(r.text, r.click, false, result, 0, 0);
      // A stop code ends this request's round quietly: the remaining glossaries are not asked, and
      // it does not count as a failure.
      if (code < 0 && CorrectionsGlossariesList::IsStopCode(code)) break;
      // With other negative codes the error is reported and remembered, and the next glossary is
      // still asked.
      if (code < 0) {
        err << kProgram << ": " << glossaries[k] << ": " << LookupMessageOf(code, glossaries[k]) << "\n";
        failed = true;
      }
      tags.TagNew(result, Utf8FromWide(search.WideTitle));
    }
    found = PrintResult(result, tags, r.heading, xml, out) || found;
  }
  // Failure outranks success: if one glossary failed, the status is kExitFailure even when others
  // gave corrections.
  return failed ? ToolArgs::kExitFailure : found ? ToolArgs::kExitOk : ToolArgs::kExitNotFound;
}

/*
 * Parses the command line of the glossary tool, refuses options that do not go together, opens the
 * glossary and then either runs one mode or looks words up one after the other. Usage errors are
 * found before any file is read, and the word list is read before the glossary is opened. Line
 * lookups and walking modes are handed on to their own functions, while conjugation and plain word
 * lookups are done here. Text is UTF-8 at the edges and wide inside, and results end up as an exit
 * status that scripts can test.
 */
#include "tools/lookup/lookup_tool.h"
#include "tools/lookup/browse_commands.h"
#include "tools/lookup/line_lookup.h"
#include "tools/lookup/tool_glossary.h"

#include "tools/common/args.h"

#include "engine/foundation/log/log_system.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/glossary/linguistics/glossary_linguistics.h"
#include "engine/glossary/search/glossary_loader.h"
#include "engine/glossary/search/translation_records.h"
#include "engine/glossary/search/word_records.h"
#include "engine/linguistics/linguistic_services.h"

#include <memory>
#include <sstream>

namespace {

using WString = TVO::BaseString<wchar_t>;

constexpr char kProgram[] = "tvo-lookup";

// Beside LookupUtf8's pair (utf8_text.h), these convert ASCII and scalar
// values themselves and hand only the rest to the converter.
WString WideFromUtf8(const std::string& utf8) {
  WString out;
  // ASCII needs no conversion.
  bool ascii = true;
  for (const char c : utf8) {
    // The cast is needed where char is signed: the byte 0xC3 would be -61 there and pass as ASCII.
    ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  }
  if (ascii) {
    // Each byte below 0x80 is its own code point, so widening byte by byte gives the right text.
    // An empty text also takes this way.
    out.assign(utf8.begin(), utf8.end());
    return out;
  }
  ConvertTextFormat(utf8.data(), static_cast<uint32_t>(utf8.size()), kUtf8CodePage, out);
  return out;
}

std::string Utf8FromWide(const WString& wide) {
  // Scalar values encode one way only; anything else (surrogates, values
  // past U+10FFFF) goes to the converter, which decides what becomes of it.
  std::string utf8;
  // One and a half bytes a character is only a starting size that saves reallocations; longer text
  // still grows.
  utf8.reserve(wide.size() + wide.size() / 2);
  bool plain = true;
  for (const wchar_t c : wide) {
    // Unsigned, so that a negative wchar_t becomes a large value and falls through to the last
    // branch instead of passing as ASCII.
    const uint32_t u = static_cast<uint32_t>(c);
    if (u < 0x80) {
      utf8 += static_cast<char>(u);
    } else if (u < 0x800) {
      // Two bytes, with the upper five bits in the first: U+00DF gives 0xC3 0x9F.
      utf8 += static_cast<char>(0xC0 | (u >> 6));
      utf8 += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000 && (u < 0xD800 || u > 0xDFFF)) {
      // Three bytes, with surrogates kept out by the condition above: U+20AC gives 0xE2 0x82 0xAC.
      utf8 += static_cast<char>(0xE0 | (u >> 12));
      utf8 += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u >= 0x10000 && u <= 0x10FFFF) {
      // Four bytes, for values up to U+10FFFF: U+1F600 gives 0xF0 0x9F 0x98 0x80.
      utf8 += static_cast<char>(0xF0 | (u >> 18));
      utf8 += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
      utf8 += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      // One such value gives up the whole fast path. What was encoded so far is dropped, and the
      // converter below starts again from the full text.
      plain = false;
      break;
    }
  }
  if (plain) {
    return utf8;
  }
  TVO::BaseString<char> out;
  ConvertTextFormat(wide.data(), static_cast<uint32_t>(wide.size()), kUtf8CodePage, out);
  return out;
}

// The definitions and the words sequence, the largest sections, are cached
// after all others, and only when the budget reaches them.
const std::vector<CachePriority>& ToolCachePriorities() {
  // Static because the load options keep only a pointer to this list, which therefore has to
  // outlive the call.
  static const std::vector<CachePriority> priorities = [] {
    // The list is indexed by section number without a range check, so the two constants below have
    // to stay under 16.
    std::vector<CachePriority> p(16, kCacheTry);
    p[kWordsSequenceTable] = kCacheNone;
    p[kLongDefinitionRecordsTable] = kCacheNone;
    return p;
  }();
  return priorities;
}

// Without padding, so 24 is printed as 0x18.
std::string Hex(uint64_t v) {
  std::ostringstream s;
  s << "0x" << std::hex << v;
  return s.str();
}

// One word looked up: the terms that have definitions, each with them.
// A word record without a definition (a word that only stands in an
// expression) is no answer and is left out.
struct SAnswer {
  std::string text;
  bool found = false;
  bool failed = false;
};

// Collects the word records for the word, then the translations of each record, and builds the
// printed text as it goes. Both flags can be set at once: a term with one good and one unreadable
// definition is found and also failed.
SAnswer LookUp(CGlossarySearch& search, const std::string& word, bool records, bool xml, const std::string& path) {
  SAnswer answer;
  const WString text = WideFromUtf8(word);
  CTVDWordRecordSet found;
  const int result =
      search.GetWordRecords(CSearchTerm(kOriginAnyLanguage, text, 0, static_cast<int32_t>(text.size()), 0), found);
  // The word records themselves could not be had, so there is nothing to walk, and the message
  // takes the place of the answer.
  if (result < 0) {
    answer.text = word + ": " + LookupMessageOf(result, path) + "\n";
    answer.failed = true;
    return answer;
  }
  std::ostringstream out;
  for (const CTVDWordRecord& record : found) {
    CTVDTranslationRecordSet translations;
    search.GetTranslationRecordsForWordRecord(record, translations);
    // Skipping before the term is written matters, because the text gathered in out later decides
    // whether anything was found.
    if (translations.empty()) {
      continue;
    }
    WString term;
    record.GetTermString(term);
    out << "  " << Utf8FromWide(term) << "\n";
    if (records) {
      out << "    word record " << Hex(record.GetOffset()) << " length " << record.GetRecordLength() << " flags "
          << Hex(record.GetFlags()) << " span " << record.GetFromPos() << "-" << record.GetToPos() << "\n";
    }
    for (const CTVDTranslationRecord& translation : translations) {
      WString plain;
      WString markup;
      // Plain output needs no XML: the definition's markup is neither converted nor escaped.
      const int formatted = xml ? translation.GetDefinitionAndProperties(CTVDTranslationRecord::kFull, plain, markup)
                                : translation.GetPlainDefinition(CTVDTranslationRecord::kFull, plain);
      if (records) {
        out << "    definition " << Hex(translation.GetOffset()) << " flags " << Hex(translation.GetFlags())
            << " source " << Hex(translation.GetSourceOffset()) << "\n";
      }
      if (formatted < 0) {
        out << "    " << LookupMessageOf(formatted, path) << "\n";
        // The message stands where the definition would be, and the loop goes on, so the other
        // definitions are still printed. The failure reaches the exit status through the flag.
        answer.failed = true;
        continue;
      }
      // A definition of several lines (numbered senses) keeps its indent on each.
      std::string text = Utf8FromWide(xml ? markup : plain);
      // Indents the lines after the first, which gets its blanks when printed: "1. a\n2. b" puts
      // four blanks before "2.". Empty lines and a break at the very end get none. The search goes
      // on from at + 1, so it passes the inserted blanks and finds the next break.
      for (size_t at = text.find('\n'); at != std::string::npos && at + 1 < text.size(); at = text.find('\n', at + 1)) {
        if (text[at + 1] != '\n') text.insert(at + 1, "    ");
      }
      out << "    " << text << "\n";
    }
  }
  const std::string terms = out.str();
  // Each term with translations has written at least its own line, so empty text means that no
  // record had any.
  answer.found = !terms.empty();
  answer.text = answer.found ? word + ":\n" + terms : word + ": not found\n";
  return answer;
}

// The list of statuses has to agree with the last return of RunLookupTool and with the mode
// functions, and the examples with the options declared there.
const char kEpilog[] =
    "Flags are off unless given. Without a mode the ARGUMENTs are the words to\n"
    "look up; each is printed with the terms found and every definition's plain\n"
    "text, or as 'WORD: not found'. A term without a definition (a word that only\n"
    "stands in an expression) is no answer. A mode (one at most) takes its\n"
    "arguments after GLOSSARY; '--' before them lets one begin with '-'.\n"
    "\n"
    "Exit status:\n"
    "  0  something was found (with several words: at least one of them)\n"
    "  3  nothing was found (with several words: none of them)\n"
    "  1  the glossary or the word list could not be read, the glossary is\n"
    "     damaged, or a file could not be written\n"
    "  2  the command line was wrong\n"
    "\n"
    "Examples:\n"
    "  tvo-lookup eng-deu.tvd house \"house of worship\"\n"
    "  tvo-lookup eng-deu.tvd --words words.txt\n"
    "  tvo-lookup eng-deu.tvd --complete hou --max 5\n"
    "  tvo-lookup eng-deu.tvd --page S 1 20\n"
    "  tvo-lookup --text eng-deu.tvd --line \"he took care of it\" --click 8\n"
    "  tvo-lookup eng-deu.tvd --conjugate carry --code 3\n";

// The glossary's conjugation table of a word as XML. A rules failure
// prints what was made before it and the reason.
int RunConjugation(CGlossarySearch& search, const std::string& glossary, const std::string& word,
                   const std::string& code, std::ostream& out, std::ostream& err) {
  // Stands before the call to GetConjugations because the reason for a failure is looked up in it
  // afterwards.
  CReportedMessages reported;
  // The services are set on the search before the conjugation is asked for; the other paths in
  // this function's caller do not set them here.
  search.SetLinguisticServices(&CEngineLinguisticServices::Get());
  WString xml;
  const int result = search.GetConjugations(WideFromUtf8(word), TVO::BaseString<char>(code), xml);
  if (!xml.empty()) {
    out << Utf8FromWide(xml) << "\n";
  }
  // Only zero is success here, unlike in LookUp, where just the negative results are failures.
  if (result == 0) {
    return ToolArgs::kExitOk;
  }
  // A failure of the rules is reported with its reason beside the code.
  const int reason = static_cast<int>(0xC0BB0047u);
  // The reason is preferred when it was reported; otherwise the message belongs to the result code
  // itself.
  const std::string text = reported.Find(reason) != nullptr ? reported.Text(reason) : LookupMessageOf(result, glossary);
  err << kProgram << ": " << glossary << ": " << word << " with code " << code << ": " << text << "\n";
  // No word of the rules has a place in the titles: nothing was found.
  return result == static_cast<int>(0xC0BB0048u) ? ToolArgs::kExitNotFound : ToolArgs::kExitFailure;
}

}  // namespace

int RunLookupTool(int argc, char** argv, std::ostream& out, std::ostream& err) {
  ToolArgs::CParser args(kProgram,
                         "Looks words up in a compiled glossary (.tvd) and prints the terms found with their "
                         "definitions; or, with a mode, completes, pages, browses, analyses a text, translates a "
                         "clicked word or takes out the glossary's files.");
  bool records = false;
  bool xml = false;
  bool plain = false;
  std::string wordsFile;
  // A lookup reads the hash buckets and many word records (a multi-word
  // term's text is made of the records of its words), but only a few
  // definitions: the word records are worth holding, the definitions and
  // the words sequence are left to the file. Held sections are read as the
  // lookups reach them, so that one word costs only the blocks it needs.
  int64_t budget = int64_t{24} << 20;
  // Filled in by the parser through references and pointers, as are the variables around it, so
  // they all have to be declared before the options and live until parsing is done.
  SLineLookupOptions line;
  // The parser stores 64-bit integers, so the click goes through this variable. Its upper limit of
  // INT32_MAX lets the later cast to int keep the value.
  int64_t click = 0;
  // The flags of the modes, in the order of BrowseModes().
  bool lineGiven = false;
  SBrowseRequest browse;
  // A plain array rather than a vector<bool>, because each option needs the address of a real
  // bool. The empty parentheses at the end start all of them as false.
  std::unique_ptr<bool[]> modeFlags(new bool[BrowseModes().size()]());
  std::string glossary;
  std::vector<std::string> arguments;
  std::string conjugate;
  std::string conjugationCode;
  // Kept apart from the word so that an empty WORD still counts as the mode being given. The flag
  // for --line serves the same end.
  bool conjugateGiven = false;

  args.Flag("records", 0, &records, "also print the word and definition records: offsets, flags, spans");
  args.Flag("xml", 0, &xml, "print each definition's XML text instead of its plain text");
  args.Flag("plain", 0, &plain, "print each definition's plain text (the default; overrides --xml)");
  args.Text("words", 'w', "FILE", &wordsFile,
            "look up the words of FILE, one a line (UTF-8; '-': standard input), after any given as arguments",
            "none");
  // The number in the help is the default of the budget: 24 * 1048576 = 25165824. The two have to
  // be changed together.
  args.Integer("cache-budget", 0, "BYTES", &budget, 0, INT64_MAX,
               "bytes of glossary sections held in memory (25165824 is 24 MiB), the smallest first, the "
               "definitions and the words sequence never; held sections are read as lookups reach them; 0 reads "
               "everything from the file");
  args.Custom(
      "line", 0, "TEXT",
      [&](const std::string& value) {
        line.line = value;
        lineGiven = true;
        return std::string();
      },
      "translate the word clicked in the line TEXT (UTF-8) and print the result XML");
  args.Integer("click", 0, "N", &click, 0, INT32_MAX, "with --line: the clicked character, counted from 0");
  args.Flag("whole", 0, &line.whole, "with --line: the whole line is the word; with --context: the whole text");
  args.Flag("summary", 0, &line.summary, "with --line: definitions in their short plain form");
  args.Text("cross", 0, "GLOSSARY2", &line.crossGlossary,
            "with --line: also the cross translations of the definitions through GLOSSARY2", "none");
  args.Flag("text", 0, &line.text, "with --line: a readable form instead of the XML");
  args.Custom(
      "conjugate", 0, "WORD",
      [&](const std::string& value) {
        conjugate = value;
        conjugateGiven = true;
        return std::string();
      },
      "print the conjugation XML of WORD (UTF-8) from the glossary's conjugation rules and titles");
  args.Text("code", 0, "CODE", &conjugationCode,
            "with --conjugate: the word's conjugation code (its definition's tvo:Conj), e.g. 3 or 3@m");
  // One flag for each entry of the mode table, so that a mode added there gets its option and help
  // without a change here. Index k ties the flag to its entry, both here and when the flags are
  // read back.
  for (size_t k = 0; k < BrowseModes().size(); ++k) {
    const SBrowseMode& mode = BrowseModes()[k];
    // A mode without arguments has "" in the table and so gets no "with ... after GLOSSARY" in its
    // help.
    const std::string takes = *mode.arguments != 0 ? std::string(", with ") + mode.arguments + " after GLOSSARY" : "";
    args.Flag(mode.name, 0, &modeFlags[k], std::string("mode") + takes + ": " + mode.help);
  }
  args.Integer("max", 0, "N", &browse.max, 0, UINT32_MAX, "with --complete: the most words printed");
  args.Integer("count", 0, "N", &browse.count, 1, 100000, "with --browse: the definitions printed");
  args.Positional("GLOSSARY", &glossary, "the compiled glossary (.tvd)");
  args.Rest("ARGUMENT", &arguments, 0, "the words to look up, or the mode's arguments");
  args.Epilog(kEpilog);
  // A value means that the run ends here with that status; without one the parsed options are used
  // below.
  if (const auto status = args.Parse(argc, argv)) {
    return *status;
  }
  // Applied after parsing, so --plain wins over --xml in whichever order they are given.
  if (plain) {
    xml = false;
  }

  // The name of the last flag set is the one kept, which does no harm because more than one mode
  // is refused next.
  size_t modes = 0;
  for (size_t k = 0; k < BrowseModes().size(); ++k) {
    if (modeFlags[k]) {
      browse.mode = BrowseModes()[k].name;
      ++modes;
    }
  }
  // --line and --conjugate are not in the mode table, so they are added to the count: --line with
  // --letters makes 2 and is refused.
  if (modes + (lineGiven ? 1 : 0) + (conjugateGiven ? 1 : 0) > 1) {
    return args.UsageError("give one mode at most");
  }
  // When the code is missing and there are arguments too, the missing code is the one reported. An
  // empty CODE counts as none.
  if (conjugateGiven && (conjugationCode.empty() || !arguments.empty())) {
    return args.UsageError(conjugationCode.empty() ? "--conjugate needs --code CODE"
                                                   : "--conjugate takes no arguments after the glossary");
  }
  if (!conjugateGiven && !conjugationCode.empty()) {
    return args.UsageError("--code goes with --conjugate");
  }
  if (modes + (lineGiven ? 1 : 0) + (conjugateGiven ? 1 : 0) > 0 && !wordsFile.empty()) {
    return args.UsageError("--words goes with word lookups only");
  }
  if (lineGiven && !arguments.empty()) {
    return args.UsageError("--line takes no arguments after the glossary");
  }
  // Without a mode there has to be some source of words, either arguments or a word list.
  if (modes == 0 && !lineGiven && !conjugateGiven && arguments.empty() && wordsFile.empty()) {
    return args.UsageError("missing WORD (or --words FILE)");
  }
  if (modes != 0) {
    // Words and mode arguments come in through the same positional list, and only the mode tells
    // which they are.
    browse.values = arguments;
    // --whole is one option for both --line and --context, stored with the line's options and
    // copied for the walking modes.
    browse.whole = line.whole;
    // Checked before the glossary is opened, so bad arguments give status 2 even when the glossary
    // could not be read.
    if (const std::string problem = CheckBrowseRequest(browse); !problem.empty()) {
      return args.UsageError(problem);
    }
  }
  line.click = static_cast<int>(click);
  // The words given as arguments come first and those of the file after them, in their order,
  // which is also the order of the output.
  std::vector<std::string> words = arguments;
  if (!wordsFile.empty()) {
    std::string bytes;
    std::string error;
    // An unreadable list ends the run before any word is looked up, including those given as
    // arguments.
    if (!ToolArgs::ReadInput(wordsFile, bytes, error)) {
      err << kProgram << ": " << error << "\n";
      return ToolArgs::kExitFailure;
    }
    for (std::string& word : WordListLines(bytes)) {
      words.push_back(std::move(word));
    }
  }

  // Every mode parses and reduces words as the lookups do.
  UseMorphologyLanguageServices();
  SGlossaryLoadOptions load;
  // The option's lower limit is 0, so the cast to unsigned cannot turn a negative number into a
  // huge budget.
  load.cacheBudget = static_cast<uint64_t>(budget);
  load.priorities = &ToolCachePriorities();
  load.reading = ESectionReading::onDemand;
  // The search and the context used from here on are reached through this object, so it has to
  // live until the end of the run.
  CToolGlossary opened;
  std::string error;
  if (!opened.Open(glossary, load, error)) {
    err << kProgram << ": " << error << "\n";
    return ToolArgs::kExitFailure;
  }
  CGlossarySearch& search = opened.Search();
  // At most one mode can be set by now, so the order of these three branches makes no difference.
  if (lineGiven) {
    return RunLineLookup(search, line, out, err);
  }
  if (conjugateGiven) {
    return RunConjugation(search, glossary, conjugate, conjugationCode, out, err);
  }
  if (modes != 0) {
    return RunBrowseMode(browse, search, opened.Context(), out, err);
  }
  bool failed = false;
  bool found = false;
  // A failed word does not stop the loop; the words after it are still looked up and printed.
  for (const std::string& word : words) {
    const SAnswer answer = LookUp(search, word, records, xml, glossary);
    out << answer.text;
    failed = failed || answer.failed;
    found = found || answer.found;
  }
  // A failure outranks a find: one word found and one failed give 1, one found and one missing
  // give 0. If the list held no words, nothing is printed and the status is 3.
  return failed ? ToolArgs::kExitFailure : found ? ToolArgs::kExitOk : ToolArgs::kExitNotFound;
}

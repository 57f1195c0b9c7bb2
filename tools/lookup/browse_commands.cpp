/*
 * Implements the lookup tool's modes that browse a glossary or take things out of it. BrowseModes
 * lists the modes with their arguments and help, CheckBrowseRequest judges a request by its text
 * alone, and RunBrowseMode carries it out on an opened search. The check has to come first: the
 * run indexes the values and ignores the results of its number parsing on the strength of it.
 * Results go to out and errors to err, and the exit status tells success, nothing found and
 * failure apart.
 */
#include "tools/lookup/browse_commands.h"

#include "tools/common/args.h"

#include "engine/foundation/strings/code_page.h"
#include "engine/glossary/search/alphabetical_browser.h"
#include "engine/glossary/search/embedded_files.h"
#include "engine/glossary/search/glossary_files.h"
#include "engine/glossary/search/glossary_loader.h"
#include "engine/glossary/search/glossary_page_xml.h"
#include "engine/glossary/search/result_model.h"

#include <charconv>
#include <iomanip>
#include <map>
#include <sstream>

namespace {

using WString = TVO::BaseString<wchar_t>;

// The mask GetPOSForTerm gives a word without definitions.
constexpr int kNoDefinitionMask = 0x8000000;

// A decimal number in [0, max].
bool Number(const std::string& text, uint64_t max, uint64_t& value) {
  const char* end = text.data() + text.size();
  // from_chars skips no blanks and takes no sign for an unsigned type, and it reports overflow as
  // an error. "12x" fails because parsing stops before the end. A number above max is refused only
  // after it has been stored, so value counts only when the result is true.
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return !text.empty() && error == std::errc() && stop == end && value <= max;
}

// The check and the run share this table, so the lookup with at() in the run cannot throw for a
// checked request. It is built on the first call.
const std::map<std::string, BrowseDirection>& Directions() {
  static const std::map<std::string, BrowseDirection> directions = {
      {"first", kBrowseFirst}, {"last", kBrowseLast}, {"next", kBrowseNext}, {"prev", kBrowsePrevious}};
  return directions;
}

// Prints the terms a dump holds before it empties them.
class CDumpPrinter : public IBGlossaryInstallationController {
public:
  CDumpPrinter(BXMLResult& result, std::ostream& out) : m_result(result), m_out(out) {}
  int InitProgressBar(int) override { return 0; }
  int AcceptGlossaryBeforeInstallation(IBGlossaryInformationProvider*, GlossaryVersionRelation, int, bool&) override {
    return 0;
  }
  int NotifyProgress(int) override {
    // Tested before counting, so the flush happens on calls 1, 1001, 2001 and so on. This keeps a
    // large glossary from piling up in memory; what comes after the last flush is left to the
    // caller.
    if (m_entries % 1000 == 0) {
      Flush();
    }
    ++m_entries;
    return 0;
  }
  int TerminateInstallation(int) override { return 0; }
  // Writes a line for each definition, so a term with two definitions appears twice and one
  // without any not at all. Emptying the result afterwards keeps terms from being printed again by
  // the next flush.
  void Flush() {
    for (const Term& term : m_result.GetTerms()) {
      for (const Definition& d : term.m_definitions) {
        m_out << Utf8FromWide(term.m_text) << "\t" << Utf8FromWide(d.m_text) << "\n";
      }
    }
    m_result.DeleteAll();
  }

private:
  // Both references belong to the caller and must outlive the printer. The result has to be the
  // one that the dump fills.
  BXMLResult& m_result;
  std::ostream& m_out;
  uint64_t m_entries = 0;
};

// The cast shows a negative code as its 32-bit pattern, so -1 reads 0xFFFFFFFF. The base is set
// back to decimal because it would otherwise stick to the stream.
int Failed(std::ostream& err, const std::string& what, int code) {
  err << "tvo-lookup: " << what << " failed: 0x" << std::hex << std::uppercase << std::setw(8) << std::setfill('0')
      << static_cast<unsigned>(code) << std::dec << "\n";
  return ToolArgs::kExitFailure;
}

}  // namespace

// The names here must match those compared in the two functions below. Both end in a branch
// without a test: the check treats an unknown mode like extract and property, and the run treats
// it as a dump, so a new mode needs its own branch in each.
const std::vector<SBrowseMode>& BrowseModes() {
  static const std::vector<SBrowseMode> modes = {
      {"complete", "PREFIX", "the words that begin with PREFIX, at most --max of them"},
      {"letters", "", "the initial letters of the words pages"},
      {"page", "LETTER PAGE SIZE",
       "words page PAGE (from 1) of SIZE words of the letter LETTER as page XML ('' for the first letter)"},
      {"browse", "first|last|next|prev [FIRST LAST]",
       "--count definitions in index order as result XML; next and prev go on from the pointers FIRST and LAST "
       "that the previous call printed"},
      {"context", "TEXT", "the text cut into glossary entries, as result XML (--whole: the text is one entry)"},
      {"pos", "WORD", "the part-of-speech mask of a word (0x08000000: no definition)"},
      {"extract", "INDEX OUT", "embedded file INDEX (from 0) written to the file OUT ('-': standard output)"},
      {"property", "ID OUT", "the file of glossary property ID written to the file OUT ('-': standard output)"},
      {"dump", "", "every definition: the term, a tab, the definition's XML"},
  };
  return modes;
}

// Returns an empty string for a request that can run, otherwise the usage message. It needs no
// glossary, so a bad request can be refused before one is opened.
std::string CheckBrowseRequest(const SBrowseRequest& r) {
  const std::vector<std::string>& v = r.values;
  // Compares the number of values with what the mode needs; names is used only in the message, and
  // not at all when want is 0.
  const auto count = [&](size_t want, const char* names) {
    return v.size() == want ? std::string()
                            : "--" + r.mode + " takes " + (want == 0 ? std::string("no arguments")
                                                                      : std::string(names)) +
                                  " after the glossary";
  };
  uint64_t n = 0;
  if (r.mode == "complete" || r.mode == "context" || r.mode == "pos") {
    return count(1, r.mode == "complete" ? "PREFIX" : r.mode == "context" ? "TEXT" : "WORD");
  }
  if (r.mode == "letters" || r.mode == "dump") {
    return count(0, "");
  }
  if (r.mode == "page") {
    if (const std::string e = count(3, "LETTER PAGE SIZE"); !e.empty()) return e;
    if (!Number(v[1], UINT32_MAX, n)) return "--page: PAGE '" + v[1] + "' is not a whole number from 0";
    if (!Number(v[2], UINT32_MAX, n)) return "--page: SIZE '" + v[2] + "' is not a whole number from 0";
    return {};
  }
  if (r.mode == "browse") {
    // The two pointers come as a pair or not at all, hence one value or three.
    if (v.size() != 1 && v.size() != 3) return "--browse takes first|last|next|prev and, after it, FIRST LAST";
    if (Directions().count(v[0]) == 0) return "--browse: '" + v[0] + "' is not one of first|last|next|prev";
    for (size_t k = 1; k < v.size(); ++k) {
      if (!Number(v[k], UINT32_MAX, n)) return "--browse: '" + v[k] + "' is not a pointer the tool printed";
    }
    return {};
  }
  // extract, property
  if (const std::string e = count(2, r.mode == "extract" ? "INDEX OUT" : "ID OUT"); !e.empty()) return e;
  // The limit is that of int, to which the run casts the number.
  if (!Number(v[0], INT32_MAX, n)) return "--" + r.mode + ": '" + v[0] + "' is not a whole number from 0";
  return {};
}

// Expects a request that CheckBrowseRequest has accepted, as the values are indexed without
// looking at their count.
int RunBrowseMode(const SBrowseRequest& r, CGlossarySearch& search, IBSTransContext& context, std::ostream& out,
                  std::ostream& err) {
  const std::string& m = r.mode;
  const std::vector<std::string>& v = r.values;
  if (m == "complete") {
    std::vector<WString> words;
    uint32_t start = 0;
    // The limit is capped before it is narrowed: 5000000000 becomes 4294967295, where a bare cast
    // would wrap it to 705032704.
    search.GetAutoComplete(WideFromUtf8(v[0]), static_cast<uint32_t>(std::min<int64_t>(r.max, UINT32_MAX)), words,
                           start);
    for (const WString& w : words) out << Utf8FromWide(w) << "\n";
    return words.empty() ? ToolArgs::kExitNotFound : ToolArgs::kExitOk;
  }
  if (m == "letters") {
    CAlphabeticalTermsBrowser browser(&search);
    WString letters;
    browser.GetInitialLetters(letters);
    CGlossaryPageXML::RearrangeInitialLetters(letters);
    out << Utf8FromWide(letters) << "\n";
    return letters.empty() ? ToolArgs::kExitNotFound : ToolArgs::kExitOk;
  }
  if (m == "page") {
    uint64_t page = 0;
    uint64_t size = 0;
    // The results are ignored here and in the modes below, because the check has already parsed
    // the same texts with the same limits.
    Number(v[1], UINT32_MAX, page);
    Number(v[2], UINT32_MAX, size);
    CGlossaryPageXML xml;
    search.GetWordsPage(WideFromUtf8(v[0]), static_cast<uint32_t>(page), static_cast<uint32_t>(size), xml, false);
    WString text;
    xml.GetXML(&context, text);
    out << Utf8FromWide(text);
    return ToolArgs::kExitOk;
  }
  if (m == "browse") {
    // Without pointers on the command line, both start at 0.
    uint64_t first = 0;
    uint64_t last = 0;
    if (v.size() == 3) {
      Number(v[1], UINT32_MAX, first);
      Number(v[2], UINT32_MAX, last);
    }
    uint32_t from = static_cast<uint32_t>(first);
    uint32_t to = static_cast<uint32_t>(last);
    BXMLResult result(&context, kResultNothing);
    const int status = search.GetBrowseRequest(from, to, Directions().at(v[0]), static_cast<int>(r.count), result);
    // Only a negative status is a failure. Finding nothing is judged by the empty result further
    // down, after the output has been printed.
    if (status < 0) {
      return Failed(err, "browsing", status);
    }
    // Printed after the call, so that the user can hand these pointers back as FIRST and LAST to
    // go on with next or prev.
    out << "first " << from << " last " << to << "\n";
    WString text;
    result.GetXML(text);
    out << Utf8FromWide(text);
    return result.IsEmpty() ? ToolArgs::kExitNotFound : ToolArgs::kExitOk;
  }
  if (m == "context") {
    BXMLResult result(&context, kResultNothing);
    const int status = search.AnalyzeContext(WideFromUtf8(v[0]), result, r.whole);
    if (status < 0) {
      return Failed(err, "context analysis", status);
    }
    WString text;
    result.GetXML(text);
    out << Utf8FromWide(text);
    return result.IsEmpty() ? ToolArgs::kExitNotFound : ToolArgs::kExitOk;
  }
  if (m == "pos") {
    const WString word = WideFromUtf8(v[0]);
    int mask = 0;
    const int status = search.GetPOSForTerm(word.data(), static_cast<int>(word.size()), mask);
    if (status < 0) {
      return Failed(err, "the part-of-speech lookup", status);
    }
    out << "0x" << std::hex << std::setw(8) << std::setfill('0') << static_cast<unsigned>(mask) << std::dec << "\n";
    // A word without definitions still has its mask printed, as 0x08000000; only the exit status
    // marks it as not found.
    return mask == kNoDefinitionMask ? ToolArgs::kExitNotFound : ToolArgs::kExitOk;
  }
  if (m == "extract" || m == "property") {
    uint64_t index = 0;
    Number(v[0], INT32_MAX, index);
    CBufferPointer bytes;
    TVO::BaseString<char> extension;
    // The extension from the glossary is only shown: the file goes to the
    // path the user gave.
    if (!search.ExtractFileToBuffer(m == "extract" ? IBSInternalFileCallback::kExtractedEmbeddedFile : IBSInternalFileCallback::kExtractedPropertyFile,
                                    static_cast<int>(index), bytes, extension)) {
      err << "tvo-lookup: the glossary has no " << (m == "extract" ? "embedded file " : "file for property ")
          << index << "\n";
      return ToolArgs::kExitNotFound;
    }
    std::string error;
    // The length is passed explicitly, so zero bytes within the file do not cut it short.
    if (!ToolArgs::WriteOutput(v[1], std::string(reinterpret_cast<const char*>(bytes.Get()), bytes.GetLength()),
                               error)) {
      err << "tvo-lookup: " << error << "\n";
      return ToolArgs::kExitFailure;
    }
    // With the file on standard output, the note goes to standard error.
    (v[1] == "-" ? err : out) << bytes.GetLength() << " bytes, extension '" << std::string(extension) << "'\n";
    return ToolArgs::kExitOk;
  }
  // dump
  BXMLResult result(&context, kResultNothing);
  // The printer shares result with the dump and empties it during the progress calls, so output
  // appears while the dump is still running.
  CDumpPrinter printer(result, out);
  const int status = search.Dump(&printer, result);
  // Prints the terms gathered since the last progress flush. It comes before the status is looked
  // at, so a dump that fails midway still shows what it had collected.
  printer.Flush();
  return status < 0 ? Failed(err, "the dump", status) : ToolArgs::kExitOk;
}

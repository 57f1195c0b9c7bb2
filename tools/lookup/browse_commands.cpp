#include "tools/lookup/browse_commands.h"
#include "tools/lookup/utf8_text.h"

#include "engine/foundation/strings/code_page.h"
#include "engine/glossary/search/alphabetical_browser.h"
#include "engine/glossary/search/embedded_files.h"
#include "engine/glossary/search/glossary_files.h"
#include "engine/glossary/search/glossary_loader.h"
#include "engine/glossary/search/glossary_page_xml.h"
#include "engine/glossary/search/result_model.h"

#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <map>
#include <sstream>

namespace {

using WString = TVO::BaseString<wchar_t>;

const char kBrowseUsage[] =
    "usage: tvo-lookup GLOSSARY MODE\n"
    "  --complete PREFIX [--max N]   words that begin with PREFIX (default at most 20)\n"
    "  --letters                     the initial letters of the words pages\n"
    "  --page LETTER PAGE SIZE       one words page as page XML ('' for the first letter)\n"
    "  --browse first|last|next|prev [--count N] [--at FIRST LAST]\n"
    "                                definitions in index order as result XML; FIRST and\n"
    "                                LAST are the pointers the previous call printed\n"
    "  --context TEXT [--whole]      the text cut into glossary entries, as result XML\n"
    "  --pos WORD                    the part-of-speech mask of a word\n"
    "  --extract INDEX OUT           embedded file INDEX written to the file OUT\n"
    "  --property ID OUT             the file of glossary property ID written to OUT\n"
    "  --dump                        every definition: term, tab, definition XML\n";

using LookupUtf8::Narrow;
using LookupUtf8::Wide;

bool Number(const std::string& text, uint64_t& value) {
  if (text.empty()) {
    return false;
  }
  char* end = nullptr;
  value = std::strtoull(text.c_str(), &end, 0);
  return end != nullptr && *end == 0 && text[0] != '-';
}

const std::map<std::string, int> kModes = {{"--complete", 1}, {"--letters", 0}, {"--page", 3},
                                           {"--browse", 1},   {"--context", 1}, {"--pos", 1},
                                           {"--extract", 2},  {"--property", 2}, {"--dump", 0}};

struct SArguments {
  std::string glossary;
  std::string mode;
  std::vector<std::string> values;
  uint64_t max = 20;
  uint64_t count = 5;
  uint64_t first = 0;
  uint64_t last = 0;
  bool whole = false;
};

bool Parse(const std::vector<std::string>& arguments, SArguments& a) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& s = arguments[i];
    const auto mode = kModes.find(s);
    if (mode != kModes.end()) {
      if (!a.mode.empty() || i + mode->second >= arguments.size() + (mode->second == 0 ? 1u : 0u)) {
        return false;
      }
      a.mode = s;
      for (int k = 0; k < mode->second; ++k) {
        a.values.push_back(arguments[++i]);
      }
    } else if (s == "--max" && i + 1 < arguments.size()) {
      if (!Number(arguments[++i], a.max)) return false;
    } else if (s == "--count" && i + 1 < arguments.size()) {
      if (!Number(arguments[++i], a.count) || a.count > 100000) return false;
    } else if (s == "--at" && i + 2 < arguments.size()) {
      if (!Number(arguments[++i], a.first) || !Number(arguments[++i], a.last)) return false;
    } else if (s == "--whole") {
      a.whole = true;
    } else if (!s.empty() && s[0] == '-' && s != "-") {
      return false;
    } else if (a.glossary.empty()) {
      a.glossary = s;
    } else {
      return false;
    }
  }
  return !a.glossary.empty() && !a.mode.empty();
}

// Prints the terms a dump holds before it empties them.
class CDumpPrinter : public IBGlossaryInstallationController {
public:
  CDumpPrinter(BXMLResult& result, std::ostream& out) : m_result(result), m_out(out) {}
  void InitProgressBar(int) override {}
  bool AcceptGlossaryBeforeInstallation() override { return true; }
  int NotifyProgress(int) override {
    if (m_entries % 1000 == 0) {
      Flush();
    }
    ++m_entries;
    return 0;
  }
  void TerminateInstallation(int) override {}
  void Flush() {
    for (const Term& term : m_result.GetTerms()) {
      for (const Definition& d : term.m_definitions) {
        m_out << Narrow(term.m_text) << "\t" << Narrow(d.m_text) << "\n";
      }
    }
    m_result.DeleteAll();
  }

private:
  BXMLResult& m_result;
  std::ostream& m_out;
  uint64_t m_entries = 0;
};

bool WriteFile(const std::string& path, const CBufferPointer& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) {
    return false;
  }
  file.write(reinterpret_cast<const char*>(bytes.Get()), static_cast<std::streamsize>(bytes.GetLength()));
  return static_cast<bool>(file);
}

int RunMode(const SArguments& a, CGlossarySearch& search, IBSTransContext& context, std::ostream& out,
            std::ostream& err) {
  const std::string& m = a.mode;
  if (m == "--complete") {
    std::vector<WString> words;
    uint32_t start = 0;
    search.GetAutoComplete(Wide(a.values[0]), static_cast<uint32_t>(std::min<uint64_t>(a.max, UINT32_MAX)), words,
                           start);
    for (const WString& w : words) out << Narrow(w) << "\n";
    return 0;
  }
  if (m == "--letters") {
    CAlphabeticalTermsBrowser browser(&search);
    WString letters;
    browser.GetInitialLetters(letters);
    CGlossaryPageXML::RearrangeInitialLetters(letters);
    out << Narrow(letters) << "\n";
    return 0;
  }
  if (m == "--page") {
    uint64_t page = 0;
    uint64_t size = 0;
    if (!Number(a.values[1], page) || !Number(a.values[2], size) || page > UINT32_MAX || size > UINT32_MAX) {
      err << kBrowseUsage;
      return 1;
    }
    CGlossaryPageXML xml;
    search.GetWordsPage(Wide(a.values[0]), static_cast<uint32_t>(page), static_cast<uint32_t>(size), xml, false);
    WString text;
    xml.GetXML(&context, text);
    out << Narrow(text);
    return 0;
  }
  if (m == "--browse") {
    static const std::map<std::string, BrowseDirection> directions = {
        {"first", kBrowseFirst}, {"last", kBrowseLast}, {"next", kBrowseNext}, {"prev", kBrowsePrevious}};
    const auto d = directions.find(a.values[0]);
    if (d == directions.end() || a.first > UINT32_MAX || a.last > UINT32_MAX) {
      err << kBrowseUsage;
      return 1;
    }
    uint32_t first = static_cast<uint32_t>(a.first);
    uint32_t last = static_cast<uint32_t>(a.last);
    BXMLResult result(&context, kResultNothing);
    const int r = search.GetBrowseRequest(first, last, d->second, static_cast<int>(a.count), result);
    if (r < 0) {
      err << "tvo-lookup: browsing failed: 0x" << std::hex << static_cast<unsigned>(r) << std::dec << "\n";
      return 2;
    }
    out << "first " << first << " last " << last << "\n";
    WString text;
    result.GetXML(text);
    out << Narrow(text);
    return 0;
  }
  if (m == "--context") {
    BXMLResult result(&context, kResultNothing);
    const int r = search.AnalyzeContext(Wide(a.values[0]), result, a.whole);
    if (r < 0) {
      err << "tvo-lookup: context analysis failed: 0x" << std::hex << static_cast<unsigned>(r) << std::dec << "\n";
      return 2;
    }
    WString text;
    result.GetXML(text);
    out << Narrow(text);
    return 0;
  }
  if (m == "--pos") {
    const WString word = Wide(a.values[0]);
    int mask = 0;
    const int r = search.GetPOSForTerm(word.data(), static_cast<int>(word.size()), mask);
    if (r < 0) {
      return 2;
    }
    out << "0x" << std::hex << std::setw(8) << std::setfill('0') << static_cast<unsigned>(mask) << std::dec << "\n";
    return 0;
  }
  if (m == "--extract" || m == "--property") {
    uint64_t index = 0;
    if (!Number(a.values[0], index) || index > INT32_MAX) {
      err << kBrowseUsage;
      return 1;
    }
    CBufferPointer bytes;
    TVO::BaseString<char> extension;
    // The extension from the glossary is only shown: the file goes to the
    // path the user gave.
    if (!search.ExtractFileToBuffer(m == "--extract" ? kExtractedEmbeddedFile : kExtractedPropertyFile,
                                    static_cast<int>(index), bytes, extension)) {
      err << "tvo-lookup: no file " << index << "\n";
      return 2;
    }
    if (!WriteFile(a.values[1], bytes)) {
      err << "tvo-lookup: cannot write " << a.values[1] << "\n";
      return 2;
    }
    out << bytes.GetLength() << " bytes, extension '" << std::string(extension) << "'\n";
    return 0;
  }
  // --dump
  BXMLResult result(&context, kResultNothing);
  CDumpPrinter printer(result, out);
  const int r = search.Dump(&printer, result);
  printer.Flush();
  return r < 0 ? 2 : 0;
}

}  // namespace

bool IsBrowseInvocation(const std::vector<std::string>& arguments) {
  for (const std::string& a : arguments) {
    if (kModes.count(a) != 0) {
      return true;
    }
  }
  return false;
}

int RunBrowseTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  SArguments a;
  if (!Parse(arguments, a)) {
    err << kBrowseUsage;
    return 1;
  }
  const WString path = Wide(a.glossary);
  CLookupFileAttributes* installed = nullptr;
  if (LoadInstalledGlossary(path, SGlossaryLoadOptions(), installed) < 0) {
    err << "tvo-lookup: cannot use the glossary " << a.glossary << "\n";
    return 2;
  }
  CSimpleTransContext context;
  int status = 2;
  {
    CGlossarySearch search;
    if (AttachGlossarySearch(installed, search, &context) >= 0) {
      status = RunMode(a, search, context, out, err);
    } else {
      err << "tvo-lookup: cannot use the glossary " << a.glossary << "\n";
    }
    search.Detach();
  }
  installed->DereferenceObject(nullptr);
  return status;
}

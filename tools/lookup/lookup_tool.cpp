#include "tools/lookup/lookup_tool.h"
#include "tools/lookup/browse_commands.h"
#include "tools/lookup/line_lookup.h"

#include "engine/foundation/log/log_messages.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/glossary/search/glossary_linguistics.h"
#include "engine/glossary/search/glossary_loader.h"
#include "engine/glossary/search/translation_records.h"
#include "engine/glossary/search/word_records.h"

#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <iostream>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <sstream>

namespace {

using WString = TVO::BaseString<wchar_t>;

const char kLookupUsage[] =
    "usage: tvo-lookup [--records] [--xml] [--plain] [--cache-budget BYTES] GLOSSARY (WORD... | --words FILE)\n"
    "  Looks each word up in the compiled glossary and prints the terms found and\n"
    "  each definition's plain text.\n"
    "  --records  also the word and definition records: offsets, flags, spans\n"
    "  --xml      each definition's XML text instead of its plain text\n"
    "  --words    the words, one a line (UTF-8), from FILE ('-': standard input)\n"
    "  --cache-budget  bytes of sections held in memory, smallest first, the\n"
    "             definitions and the words sequence last (default: 24 MiB: the\n"
    "             hash buckets, the word records and the small tables; the\n"
    "             definitions are read from the file as the lookups need them)\n"
    "   or: tvo-lookup [--whole] [--summary] [--cross GLOSSARY2] [--text] GLOSSARY --line TEXT --click N\n"
    "  Translates the word clicked at character N of the line (UTF-8) with its\n"
    "  expressions and, for misses, the terms that contain or begin with it, and\n"
    "  prints the result XML (UTF-8).\n"
    "  --whole    the whole line is the word\n"
    "  --summary  definitions in their short plain form\n"
    "  --cross    also the cross translations of the definitions through GLOSSARY2\n"
    "  --text     a readable form instead of the XML\n"
    "Exit status: 0 after the lookups, 1 for a usage error, 2 when the glossary\n"
    "cannot be used.\n";

// Beside LookupUtf8's pair (utf8_text.h), these convert ASCII and scalar
// values themselves and hand only the rest to the converter.
WString WideFromUtf8(const std::string& utf8) {
  WString out;
  // ASCII needs no conversion.
  bool ascii = true;
  for (const char c : utf8) {
    ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  }
  if (ascii) {
    out.assign(utf8.begin(), utf8.end());
    return out;
  }
  ConvertTextFormat(utf8.data(), static_cast<uint32_t>(utf8.size()), 65001, out);
  return out;
}

std::string Utf8FromWide(const WString& wide) {
  // Scalar values encode one way only; anything else (surrogates, values
  // past U+10FFFF) goes to the converter, which decides what becomes of it.
  std::string utf8;
  utf8.reserve(wide.size() + wide.size() / 2);
  bool plain = true;
  for (const wchar_t c : wide) {
    const uint32_t u = static_cast<uint32_t>(c);
    if (u < 0x80) {
      utf8 += static_cast<char>(u);
    } else if (u < 0x800) {
      utf8 += static_cast<char>(0xC0 | (u >> 6));
      utf8 += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000 && (u < 0xD800 || u > 0xDFFF)) {
      utf8 += static_cast<char>(0xE0 | (u >> 12));
      utf8 += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u >= 0x10000 && u <= 0x10FFFF) {
      utf8 += static_cast<char>(0xF0 | (u >> 18));
      utf8 += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
      utf8 += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      plain = false;
      break;
    }
  }
  if (plain) {
    return utf8;
  }
  TVO::BaseString<char> out;
  ConvertTextFormat(wide.data(), static_cast<uint32_t>(wide.size()), 65001, out);
  return out;
}

// The logged message of a result code, as the log writes it.
std::string MessageOf(int code, const WString& path) {
  const SLogMessage* message = FindLogMessage(static_cast<unsigned>(code));
  std::ostringstream text;
  text << "0x" << std::hex << std::uppercase << std::setw(8) << std::setfill('0') << static_cast<unsigned>(code)
       << std::dec << ": ";
  if (message == nullptr) {
    return text.str() + "error";
  }
  WString line = message->text;
  const size_t at = line.find(L"%ls");
  if (at != WString::npos) {
    line.replace(at, 3, path);
  }
  return text.str() + Utf8FromWide(line);
}

// The definitions and the words sequence, the largest sections, are cached
// after all others, and only when the budget reaches them.
const std::vector<CachePriority>& ToolCachePriorities() {
  static const std::vector<CachePriority> priorities = [] {
    std::vector<CachePriority> p(16, kCacheTry);
    p[kWordsSequenceTable] = kCacheNone;
    p[kLongDefinitionRecordsTable] = kCacheNone;
    return p;
  }();
  return priorities;
}

std::string Hex(uint64_t v) {
  std::ostringstream s;
  s << "0x" << std::hex << v;
  return s.str();
}

struct SOptions {
  bool records = false;
  bool xml = false;
  // A lookup reads the hash buckets and many word records (a multi-word
  // term's text is made of the records of its words), but only a few
  // definitions: the word records are worth reading whole at start, the
  // definitions and the words sequence are not.
  uint64_t budget = uint64_t{24} << 20;
  std::string glossary;
  std::vector<std::string> words;
  std::string wordsFile;
  bool lineMode = false;
  SLineLookupOptions line;
};

}  // namespace

int RunLookupTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  if (IsBrowseInvocation(arguments)) {
    return RunBrowseTool(arguments, out, err);
  }
  SOptions o;
  std::vector<std::string> positional;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a == "--records") {
      o.records = true;
    } else if (a == "--xml") {
      o.xml = true;
    } else if (a == "--plain") {
      o.xml = false;
    } else if ((a == "--words" || a == "--cache-budget") && i + 1 < arguments.size()) {
      if (a == "--words") {
        o.wordsFile = arguments[++i];
      } else {
        char* end = nullptr;
        o.budget = std::strtoull(arguments[++i].c_str(), &end, 10);
        if (end == nullptr || *end != 0) {
          err << kLookupUsage;
          return 1;
        }
      }
    } else if (a == "--whole" || a == "--summary" || a == "--text") {
      (a == "--whole" ? o.line.whole : a == "--summary" ? o.line.summary : o.line.text) = true;
    } else if ((a == "--line" || a == "--click" || a == "--cross") && i + 1 < arguments.size()) {
      const std::string& value = arguments[++i];
      if (a == "--line") {
        o.lineMode = true;
        o.line.line = value;
      } else if (a == "--cross") {
        o.line.crossGlossary = value;
      } else {
        char* end = nullptr;
        const long click = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || end == nullptr || *end != 0 || click < INT32_MIN || click > INT32_MAX) {
          err << kLookupUsage;
          return 1;
        }
        o.line.click = static_cast<int>(click);
      }
    } else if (a == "--help" || a == "-h") {
      out << kLookupUsage;
      return 0;
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      err << "tvo-lookup: unknown option " << a << "\n" << kLookupUsage;
      return 1;
    } else {
      positional.push_back(a);
    }
  }
  if (o.lineMode && (positional.size() != 1 || !o.wordsFile.empty())) {
    err << kLookupUsage;
    return 1;
  }
  if (!o.lineMode && (positional.empty() || (positional.size() == 1 && o.wordsFile.empty()))) {
    err << kLookupUsage;
    return 1;
  }
  o.glossary = positional[0];
  o.words.assign(positional.begin() + 1, positional.end());
  if (!o.wordsFile.empty()) {
    std::ifstream file;
    std::istream* in = &std::cin;
    if (o.wordsFile != "-") {
      file.open(o.wordsFile);
      if (!file) {
        err << "tvo-lookup: cannot read the word list " << o.wordsFile << "\n";
        return 1;
      }
      in = &file;
    }
    std::string line;
    while (std::getline(*in, line)) {
      if (!line.empty() && line.back() == '\r') {
        line.pop_back();
      }
      if (!line.empty()) {
        o.words.push_back(line);
      }
    }
  }

  UseMorphologyLanguageServices();
  const WString path = WideFromUtf8(o.glossary);
  SGlossaryLoadOptions load;
  load.cacheBudget = o.budget;
  load.priorities = &ToolCachePriorities();
  CLookupFileAttributes* installed = nullptr;
  int result = LoadInstalledGlossary(path, load, installed);
  if (result < 0) {
    err << "tvo-lookup: " << MessageOf(result, path) << "\n";
    return 2;
  }
  CSimpleTransContext context;
  CGlossarySearch search;
  result = AttachGlossarySearch(installed, search, &context);
  if (result < 0) {
    err << "tvo-lookup: " << MessageOf(result, path) << "\n";
    search.Detach();
    installed->DereferenceObject(nullptr);
    return 2;
  }
  if (o.lineMode) {
    const int lineStatus = RunLineLookup(search, o.line, out, err);
    search.Detach();
    installed->DereferenceObject(nullptr);
    return lineStatus;
  }
  int status = 0;
  for (const std::string& word : o.words) {
    const WString text = WideFromUtf8(word);
    CTVDWordRecordSet records;
    result = search.GetWordRecords(CSearchTerm(kOriginAnyLanguage, text, 0, static_cast<int32_t>(text.size()), 0),
                                   records);
    if (result < 0) {
      out << word << ": " << MessageOf(result, path) << "\n";
      status = 2;
      continue;
    }
    if (records.empty()) {
      out << word << ": not found\n";
      continue;
    }
    out << word << ":\n";
    for (const CTVDWordRecord& record : records) {
      WString term;
      record.GetTermString(term);
      out << "  " << Utf8FromWide(term) << "\n";
      if (o.records) {
        out << "    word record " << Hex(record.GetOffset()) << " length " << record.GetRecordLength() << " flags "
            << Hex(record.GetFlags()) << " span " << record.GetFromPos() << "-" << record.GetToPos() << "\n";
      }
      CTVDTranslationRecordSet translations;
      search.GetTranslationRecordsForWordRecord(record, translations);
      for (const CTVDTranslationRecord& translation : translations) {
        WString plain;
        WString xml;
        const int formatted = translation.GetDefinitionAndProperties(CTVDTranslationRecord::kFull, plain, xml);
        if (o.records) {
          out << "    definition " << Hex(translation.GetOffset()) << " flags " << Hex(translation.GetFlags())
              << " source " << Hex(translation.GetSourceOffset()) << "\n";
        }
        if (formatted < 0) {
          out << "    " << MessageOf(formatted, path) << "\n";
          status = 2;
          continue;
        }
        out << "    " << Utf8FromWide(o.xml ? xml : plain) << "\n";
      }
    }
  }
  search.Detach();
  installed->DereferenceObject(nullptr);
  return status;
}

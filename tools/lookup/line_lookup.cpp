/*
 * Looks up the word at a clicked position of a line and writes the result as XML or as indented
 * plain text. RunLineLookup opens the cross glossary if one is named, lets the search fill a
 * BXMLResult, sorts it and then picks the form. The plain form walks terms, their definitions and
 * the cross terms below these, and passes each definition's markup through Readable.
 */
#include "tools/lookup/line_lookup.h"
#include "tools/lookup/tool_glossary.h"

#include "tools/common/args.h"

#include "engine/foundation/log/log_messages.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/xml_url_escaping.h"
#include "engine/glossary/search/glossary_loader.h"
#include "engine/glossary/search/result_model.h"

#include <iomanip>
#include <sstream>

namespace {

using WString = TVO::BaseString<wchar_t>;

// The code is shown as its 32-bit pattern in eight digits, so -1 gives 0xFFFFFFFF. The message
// text follows only when the code has one.
std::string Describe(int code) {
  std::ostringstream text;
  text << "0x" << std::hex << std::uppercase << std::setw(8) << std::setfill('0') << static_cast<unsigned>(code);
  if (const SLogMessage* message = FindLogMessage(static_cast<unsigned>(code))) {
    text << ": " << Utf8FromWide(message->text);
  }
  return text.str();
}

// A definition's XML text as plain text: markup dropped, entities undone,
// runs of blanks and line breaks made one blank.
std::string Readable(const WString& xml) {
  WString text;
  bool inTag = false;
  for (wchar_t c : xml) {
    if (c == L'<') {
      inTag = true;
    } else if (c == L'>') {
      inTag = false;
    } else if (!inTag) {
      // A tag leaves nothing behind, so "a<x>b" becomes "ab"; only blanks and breaks outside tags
      // part words.
      text.push_back(c == L'\n' || c == L'\r' || c == L'\t' ? L' ' : c);
    }
  }
  // This has to follow the removal of tags: an escaped "&lt;" undone earlier would be taken for
  // the start of a tag and swallow text.
  UnEscapeXML(text);
  WString squeezed;
  for (wchar_t c : text) {
    if (c == L' ' && (squeezed.empty() || squeezed.back() == L' ')) {
      continue;
    }
    squeezed.push_back(c);
  }
  // Doubled blanks are already gone, so at most one is left to remove here.
  while (!squeezed.empty() && squeezed.back() == L' ') {
    squeezed.pop_back();
  }
  return Utf8FromWide(squeezed);
}

std::string Attributes(const InfosMap& infos) {
  std::string out;
  for (const auto& [name, value] : infos) {
    if (name == L"tvo:Direction" || name == L"tvo:Align") {
      continue;
    }
    // The prefix is cut for display: "tvo:POS" with the value "verb" is printed as " [POS verb]".
    const WString shortName = name.compare(0, 4, L"tvo:") == 0 ? WString(name.substr(4)) : name;
    out += " [" + Utf8FromWide(shortName) + " " + Utf8FromWide(value) + "]";
  }
  return out;
}

void WriteReadable(const BXMLResult& result, const std::string& line, std::ostream& out) {
  // The hook positions count wide characters, not UTF-8 bytes, so the line is converted before it
  // is cut.
  const WString wideLine = WideFromUtf8(line);
  for (const Term& term : result.GetTerms()) {
    out << Utf8FromWide(term.m_text);
    // Both ends of a hook are inclusive: 3-14 is 14 - 3 + 1 = 12 characters, "took care of". A
    // range that is negative, reversed or past the end of the line is not printed, which also
    // keeps substr within the text.
    if (term.m_hookFrom >= 0 && term.m_hookTo >= term.m_hookFrom &&
        static_cast<size_t>(term.m_hookTo) < wideLine.size()) {
      out << "  <- \""
          << Utf8FromWide(wideLine.substr(static_cast<size_t>(term.m_hookFrom),
                                          static_cast<size_t>(term.m_hookTo - term.m_hookFrom + 1)))
          << "\" " << term.m_hookFrom << "-" << term.m_hookTo;
    }
    out << Attributes(term.m_infos) << "\n";
    for (const Definition& d : term.m_definitions) {
      out << "  - " << Readable(d.m_text) << Attributes(d.m_infos);
      if (!d.m_conjugationSource.empty()) {
        out << " (from " << Utf8FromWide(d.m_conjugationSource) << ")";
      }
      out << "\n";
      for (const CrossTerm& c : d.m_crossTerms) {
        out << "      " << Utf8FromWide(c.m_text) << ":";
        // The first definition follows a blank and the later ones "; ", which gives "Haus: house;
        // home".
        const char* separator = " ";
        for (const CrossDefinition& cd : c.m_definitions) {
          out << separator << Readable(cd.m_text);
          separator = "; ";
        }
        out << "\n";
      }
    }
  }
}

}  // namespace

int RunLineLookup(CGlossarySearch& search, const SLineLookupOptions& options, std::ostream& out, std::ostream& err) {
  // Declared outside the block below because the lookup is handed a pointer to its search.
  CToolGlossary cross;
  if (!options.crossGlossary.empty()) {
    std::string error;
    if (!cross.Open(options.crossGlossary, SGlossaryLoadOptions(), error, search.GetContext())) {
      err << "tvo-lookup: " << error << "\n";
      return ToolArgs::kExitFailure;
    }
  }
  BXMLResult result(search.GetContext(), kResultTranslation);
  const int status = search.GetTranslations(WideFromUtf8(options.line), options.click, options.whole, options.summary,
                                            result, options.crossGlossary.empty() ? nullptr : &cross.Search());
  // Only a negative status is a failure. Whether anything was found is read from the result
  // itself.
  if (status < 0) {
    err << "tvo-lookup: " << Describe(status) << "\n";
    return ToolArgs::kExitFailure;
  }
  // Sorting comes before the choice of form, so both forms list the terms in the same order.
  result.SortResults();
  if (options.text) {
    // The readable form reports a miss on the output stream, while the XML form reports it on the
    // error stream and leaves the output empty. The status is the same for both.
    if (result.GetTerms().empty()) {
      out << "nothing found\n";
      return ToolArgs::kExitNotFound;
    }
    WriteReadable(result, options.line, out);
    return ToolArgs::kExitOk;
  }
  WString xml;
  if (!result.GetXML(xml)) {
    err << "tvo-lookup: nothing found\n";
    return ToolArgs::kExitNotFound;
  }
  out << Utf8FromWide(xml);
  return ToolArgs::kExitOk;
}

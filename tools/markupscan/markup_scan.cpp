/*
 * Scans a markup text with the engine's tag scanner and writes what it finds as lines of text.
 * ScanReport picks the narrow or the wide form, sets a reader and a listener under each scan, and
 * hands the results to ReportTags and ReportLinks, which append to one string. Tags and links take
 * separate scans, each with a reader of its own. Charset runs are reported for narrow text alone.
 */
#include "tools/markupscan/markup_scan.h"

#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/services/markup/xml_links_charsets.h"
#include "engine/services/markup/xml_tag_marks.h"

#include <list>

namespace markupscan {

namespace {

// The two overloads let ReportTags print either character type. Narrow text passes with its bytes
// unchanged, in the charset it was scanned in; wide text is converted.
std::string Utf8(const TVO::BaseString<char>& text) { return text; }
std::string Utf8(const TVO::BaseString<wchar_t>& text) {
  TVO::BaseString<char> bytes;
  ConvertTextFormat(text.data(), static_cast<uint32_t>(text.size()), kUtf8CodePage, bytes);
  return bytes;
}

const char* Kind(bool opening, bool closing, bool comment) {
  // The comment flag is tested first and outweighs the other two. A tag that both opens and closes
  // is "empty"; one with neither flag falls to "close".
  if (comment) {
    return "comment";
  }
  if (opening && closing) {
    return "empty";
  }
  return opening ? "open" : "close";
}

template <class T>
void ReportTags(const CBasicXMLTagMarksList<T>& tags, std::string& out) {
  // The tags found before a scan broke off are still listed; m_bValid only changes the wording of
  // the heading.
  out += "tags: " + std::to_string(tags.size()) +
         (tags.m_bValid ? " (scanned to the end)\n" : " (not scanned to the end: malformed or cut markup)\n");
  for (const CBasicXMLTagMark<T>& tag : tags) {
    out += "  " + std::to_string(tag.m_iInitialPos) + "-" + std::to_string(tag.m_iNextPos) + " " +
           Kind(tag.m_bOpening, tag.m_bClosing, tag.m_bComment);
    if (tag.m_bComment) {
      out += " [" + Utf8(tag.m_text) + "]";
    } else {
      out += " " + Utf8(tag.m_name);
    }
    for (const CBasicXMLAttributeMark<T>& attribute : tag.m_attributes) {
      TVO::BaseString<T> text;
      attribute.GetString(text);
      out += " " + Utf8(text);
    }
    out += "\n";
  }
}

void ReportLinks(const std::list<SFileLinkLocation>& links, std::string& out) {
  out += "file links: " + std::to_string(links.size()) + "\n";
  for (const SFileLinkLocation& link : links) {
    out += "  " + std::to_string(link.start) + "-" + std::to_string(link.end) + " scheme characters " +
           std::to_string(link.prefixLength) + "\n";
  }
}

}  // namespace

std::string ScanReport(const std::string& markup, const SScanOptions& options) {
  std::string out;
  if (options.wide) {
    TVO::BaseString<wchar_t> wide;
    ConvertTextFormat(markup.data(), static_cast<uint32_t>(markup.size()), kUtf8CodePage, wide);
    // The reader counts bytes, not characters, which is why wide positions are multiples of
    // sizeof(wchar_t).
    const int bytes = static_cast<int>(wide.size() * sizeof(wchar_t));
    BufferReader tagReader(wide.data(), bytes);
    CBasicInternalXMLTextReaderImpl plain(tagReader);
    ReportTags(CBasicXMLTagMarksList<wchar_t>(tagReader, plain), out);
    BufferReader linkReader(wide.data(), bytes);
    CWXMLTextLinksList links(linkReader);
    // Nothing reads scan afterwards: constructing it runs the scanner, and that fills
    // links.m_links. It must stand before the report.
    CBasicXMLTagMarksList<wchar_t> scan(linkReader, links);
    ReportLinks(links.m_links, out);
    return out;
  }
  const int bytes = static_cast<int>(markup.size());
  // The runs come with the tags: the charset list reads the text by the
  // characters of the charset in force.
  BufferReader runReader(markup.data(), bytes);
  CWinCSMultiByteGuide runGuide(options.charset);
  CXMLTextCharsetsList runs(runReader, runGuide);
  // The scan happens while this temporary list is built and feeds runs on the way, so runs has
  // nothing to report before this line.
  ReportTags(CBasicXMLTagMarksList<char>(runReader, runs), out);
  // Closes the list once the scan is over and must come before m_runs is read.
  runs.CompleteCharsetList();
  out += "charset runs: " + std::to_string(runs.m_runs.size()) + "\n";
  for (const SCharsetLocation& run : runs.m_runs) {
    out += "  " + std::to_string(run.start) + "-" + std::to_string(run.end) + " charset " +
           std::to_string(run.charset) + "\n";
  }
  // The first reader has been used up by the tag scan, so the links start again from the first
  // byte, with a guide in the starting charset.
  BufferReader linkReader(markup.data(), bytes);
  CWinCSMultiByteGuide linkGuide(options.charset);
  CXMLTextLinksList links(linkReader, linkGuide);
  CBasicXMLTagMarksList<char> scan(linkReader, links);
  ReportLinks(links.m_links, out);
  return out;
}

}  // namespace markupscan

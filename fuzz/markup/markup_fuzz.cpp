// Scans markup bytes with the tag service, the charset runs, the narrow and
// wide link lists and the link classifier. The first byte is the charset of
// the glossary; the rest is the markup.
#include "engine/foundation/io/memory_streams.h"
#include "engine/services/markup/html_tags.h"
#include "engine/services/markup/xml_links_charsets.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Inputs that are empty or over 65536 bytes are skipped. No result is compared with an expected
// one, so a failure shows only as a crash, a hang or a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  const unsigned char charset = data[0];
  const std::string markup(reinterpret_cast<const char*>(data) + 1, size - 1);

  {
    BufferReader reader(markup.data(), static_cast<int>(markup.size()));
    CWinCSMultiByteGuide guide(charset);
    CXMLTextCharsetsList runs(reader, guide);
    // The tag list takes the reader and the runs together in its constructor, so the runs are
    // completed only after it.
    CBasicXMLTagMarksList<char> tags(reader, runs);
    runs.CompleteCharsetList();
  }
  {
    // Each pass builds its own reader and guide, so it starts at the first byte whatever the pass
    // before consumed.
    BufferReader reader(markup.data(), static_cast<int>(markup.size()));
    CWinCSMultiByteGuide guide(charset);
    CXMLTextLinksList links(reader, guide);
    CBasicXMLTagMarksList<char> tags(reader, links);
  }
  {
    std::wstring wide;
    // Going through unsigned char keeps byte 0xE9 as 0xE9 where a signed char would turn negative.
    // The reader below counts bytes, hence the multiplication by the size of wchar_t.
    for (unsigned char c : markup) wide.push_back(static_cast<wchar_t>(c));
    BufferReader reader(wide.data(), static_cast<int>(wide.size() * sizeof(wchar_t)));
    CWXMLTextLinksList links(reader);
    CBasicXMLTagMarksList<wchar_t> tags(reader, links);
  }

  // The tag service works on zero-terminated text in place.
  const std::string text = markup.c_str();
  IBhtml_tags* ht = GetHT();
  // The search resumes one character on, so a '<' inside a tag is tried as a start too.
  for (size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
    char name[64];
    int length = 0;
    s_tag_info attrs[16];
    if (ht->parse_html_tag(text.c_str() + at, name, sizeof name, &length, attrs, 16, 1) != 0) continue;
    const char* value = nullptr;
    int value_len = 0;
    char href[] = "href";
    ht->get_flag_value(attrs, href, &value, &value_len);
    int number = 0;
    char width[] = "width";
    ht->int_get_flag_value(attrs, width, &number);
    char out[256];
    ht->write_html_tag(out, name, attrs, &length, sizeof out);
    char fresh[] = "new";
    ht->change_html_flag(attrs, href, fresh, 16);
    // Written a second time so that the changed href goes through the writer as well.
    ht->write_html_tag(out, name, attrs, &length, sizeof out);
  }
  for (size_t at = text.find('&'); at != std::string::npos; at = text.find('&', at + 1)) {
    int span = 0;
    ht->html_unescape(text.c_str() + at, &span);
  }
  std::vector<char> word(text.begin(), text.end());
  // Quoting gets a writable copy with three spare zero bytes: "ab" makes a buffer of 5, and empty
  // text still one of 3.
  word.resize(text.size() + 3, '\0');
  ht->quote_word(word.data(), static_cast<int>(word.size()));

  int prefix = 0;
  GetLinkType(text.c_str(), prefix);
  std::wstring wtext;
  for (unsigned char c : text) wtext.push_back(static_cast<wchar_t>(c));
  GetLinkType(wtext.c_str(), prefix);
  return 0;
}

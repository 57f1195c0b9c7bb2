/*
 * Rebuilds an HTML fragment from its parsed tree, writing only what the lists below let through.
 * SanitizeHtmlFragment wraps the fragment in a page, has libxml2 parse it and hands the children
 * of the body to WriteNodes. WriteNodes and WriteElement then call each other down the tree and
 * append to one output string. Markup is never copied from the input: tags are written anew from
 * the names, and text and attribute values are escaped again.
 */
#include "app/core/html_sanitizer.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

namespace talvero {
namespace {

// Kept with their content and their listed attributes.
constexpr const char* kAllowedElements[] = {
    "a",     "abbr",  "b",     "big",   "blockquote", "br",    "caption", "center", "cite",  "code",
    "col",   "colgroup", "dd", "del",   "dfn",   "div",   "dl",     "dt",    "em",    "font",
    "h1",    "h2",    "h3",    "h4",    "h5",    "h6",    "hr",     "i",     "img",   "ins",
    "kbd",   "li",    "nobr",  "ol",    "p",     "pre",   "q",      "rp",    "rt",    "ruby",
    "s",     "samp",  "small", "span",  "strike", "strong", "sub",  "sup",   "table", "tbody",
    "td",    "tfoot", "th",    "thead", "tr",    "tt",    "u",      "ul",    "var",   "wbr"};

// Dropped with everything inside them.
constexpr const char* kDroppedElements[] = {
    "script", "style",  "iframe", "frame",  "frameset", "object", "embed", "applet", "noscript",
    "template", "svg",  "math",   "form",   "input",    "button", "select", "textarea", "link",
    "meta",   "base",   "title",  "head",   "audio",    "video",  "source", "track",  "canvas", "portal"};

// One list for all elements. href, src and style must also pass a check of their value in
// WriteElement.
constexpr const char* kAllowedAttributes[] = {
    "align", "alt",    "bgcolor", "border", "cellpadding", "cellspacing", "class", "color", "colspan",
    "dir",   "face",   "height",  "href",   "id",          "lang",        "name",  "nowrap", "rowspan",
    "size",  "src",    "style",   "title",  "valign",      "width"};

// Written without an end tag. Browsers read a stray "</br>" as another line break, so a void
// element missing here would change the page.
constexpr const char* kVoidElements[] = {"br", "hr", "img", "col", "wbr"};

// The comparison is exact, so callers pass the name in lower case.
template <size_t N>
bool Listed(const char* const (&list)[N], const char* name) {
  return std::any_of(std::begin(list), std::end(list), [name](const char* item) { return std::strcmp(item, name) == 0; });
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The address without the blanks and control characters that browsers
// ignore inside a scheme ("java\tscript:").
std::string Squeezed(std::string_view value) {
  std::string out;
  for (char c : value) {
    // Without the cast, bytes of UTF-8 letters would be negative where char is signed and would be
    // dropped as if they were control characters.
    if (static_cast<unsigned char>(c) > 0x20) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// Judges the squeezed copy, while the caller writes the value as it came. " Java\tScript:alert(1)"
// squeezes to "javascript:alert(1)", whose scheme is not listed. In "page.html#x:y" the "#" at 9
// comes before the colon at 11, so the address counts as relative.
bool SafeAddress(std::string_view value) {
  const std::string address = Squeezed(value);
  const size_t colon = address.find(':');
  if (colon == std::string::npos) return true;
  // A colon after a path, query or fragment character is no scheme.
  const size_t other = address.find_first_of("/?#");
  if (other != std::string::npos && other < colon) return true;
  const std::string scheme = address.substr(0, colon);
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "file";
}

// One match rejects the whole attribute, not just the declaration it stands in. Squeezing first
// lets "URL (" match "url("; the backslash is listed because CSS escapes can spell the other words
// in a form this search would not see.
bool SafeStyle(std::string_view value) {
  const std::string style = Squeezed(value);
  for (const char* bad : {"url(", "expression", "javascript:", "@import", "behavior", "-moz-binding", "\\"}) {
    if (style.find(bad) != std::string::npos) return false;
  }
  return true;
}

// The parser has already decoded the entities, so an "&lt;" of the input arrives here as "<" and
// must be escaped again to stay text. A double quote matters only inside an attribute value; in
// text it falls through and is copied.
void AppendEscaped(std::string& out, const char* text, bool attribute) {
  for (const char* p = text; *p != 0; ++p) {
    switch (*p) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"':
        if (attribute) {
          out += "&quot;";
          break;
        }
        [[fallthrough]];
      default: out += *p;
    }
  }
}

void WriteNodes(xmlNode* node, std::string& out, int depth);

void WriteElement(xmlNode* node, std::string& out, int depth) {
  const std::string name = Lower(reinterpret_cast<const char*>(node->name));
  if (Listed(kDroppedElements, name.c_str())) return;
  if (!Listed(kAllowedElements, name.c_str())) {
    // The children take the element's place. The depth still grows, so nested unknown elements
    // count towards the limit in WriteNodes too.
    WriteNodes(node->children, out, depth + 1);
    return;
  }
  out += "<" + name;
  for (xmlAttr* attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
    const std::string key = Lower(reinterpret_cast<const char*>(attribute->name));
    if (!Listed(kAllowedAttributes, key.c_str())) continue;
    // Returns a newly allocated string, copied into value and then freed. It is null for an
    // attribute without a value, so a bare nowrap is written as nowrap="".
    xmlChar* raw = xmlNodeListGetString(node->doc, attribute->children, 1);
    const std::string value = raw != nullptr ? reinterpret_cast<const char*>(raw) : "";
    xmlFree(raw);
    // Only the attribute is skipped: a link with a refused address stays as "<a>" with its text.
    if ((key == "href" || key == "src") && !SafeAddress(value)) continue;
    if (key == "style" && !SafeStyle(value)) continue;
    out += " " + key + "=\"";
    AppendEscaped(out, value.c_str(), true);
    out += "\"";
  }
  out += ">";
  if (Listed(kVoidElements, name.c_str())) return;
  WriteNodes(node->children, out, depth + 1);
  out += "</" + name + ">";
}

void WriteNodes(xmlNode* node, std::string& out, int depth) {
  // Deeper than any page needs: the rest is left out rather than risk the
  // stack.
  if (depth > 256) return;
  // Siblings are looped over and only children recurse, so a long list costs no stack. Other node
  // types, such as comments and processing instructions, match neither branch and are left out.
  for (; node != nullptr; node = node->next) {
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
      if (node->content != nullptr) AppendEscaped(out, reinterpret_cast<const char*>(node->content), false);
    } else if (node->type == XML_ELEMENT_NODE) {
      WriteElement(node, out, depth);
    }
  }
}

// Searches depth first and returns the first body in document order, which is the one
// SanitizeHtmlFragment puts around the fragment.
xmlNode* FindBody(xmlNode* node) {
  for (; node != nullptr; node = node->next) {
    if (node->type == XML_ELEMENT_NODE && xmlStrcasecmp(node->name, BAD_CAST "body") == 0) return node;
    if (xmlNode* found = FindBody(node->children)) return found;
  }
  return nullptr;
}

}  // namespace

std::string SanitizeHtmlFragment(const std::string& html) {
  if (html.find_first_not_of(" \t\r\n") == std::string::npos) return html;
  // The fragment inside a body of its own, so that the parser puts nothing
  // of it into a head.
  const std::string page = "<html><head><meta charset=\"utf-8\"></head><body>" + html + "</body></html>";
  // HTML_PARSE_RECOVER still yields a tree for broken markup, so "<b>unclosed" comes out with its
  // end tag. The encoding is passed as well, so the parser need not guess it.
  htmlDocPtr doc = htmlReadMemory(page.data(), static_cast<int>(page.size()), nullptr, "UTF-8",
                                  HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_RECOVER);
  std::string out;
  // A page that gives no tree yields an empty string, not the unparsed input.
  if (doc == nullptr) return out;
  if (xmlNode* body = FindBody(xmlDocGetRootElement(doc))) WriteNodes(body->children, out, 0);
  xmlFreeDoc(doc);
  return out;
}

}  // namespace talvero

/*
 * Turns property list XML into a tree of CPlistValue and back. Reading goes from the size-limited
 * bytes of ReadPlistFile through ParsePlist, where libxml2 builds a document that ParseValue walks
 * recursively; writing goes from SerializePlist to an atomic replacement of the file. Parsing is
 * strict: an unknown element, stray text or a malformed number fails the whole document, and the
 * caller's root changes only on success. Dict entries keep their order, which both the output and
 * comparison follow.
 */
#include "platform/plist/plist.h"

#include "platform/files/atomic_file.h"
#include "platform/files/file_environment.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace platform {

CPlistValue CPlistValue::String(std::string text) {
  CPlistValue v;
  v.m_kind = EKind::string;
  v.m_text = std::move(text);
  return v;
}
CPlistValue CPlistValue::Integer(int64_t value) {
  CPlistValue v;
  v.m_kind = EKind::integer;
  v.m_integer = value;
  return v;
}
CPlistValue CPlistValue::Real(double value) {
  CPlistValue v;
  v.m_kind = EKind::real;
  v.m_real = value;
  return v;
}
CPlistValue CPlistValue::Boolean(bool value) {
  CPlistValue v;
  v.m_kind = EKind::boolean;
  // Kept in the integer field as 0 or 1, which is why operator== compares booleans and integers
  // through the same member.
  v.m_integer = value ? 1 : 0;
  return v;
}
CPlistValue CPlistValue::Date(std::string text) {
  // The date stays the text it was given; nothing here parses or checks it.
  CPlistValue v = String(std::move(text));
  v.m_kind = EKind::date;
  return v;
}
CPlistValue CPlistValue::Data(std::vector<uint8_t> bytes) {
  CPlistValue v;
  v.m_kind = EKind::data;
  v.m_data = std::move(bytes);
  return v;
}
CPlistValue CPlistValue::Array() {
  CPlistValue v;
  v.m_kind = EKind::array;
  return v;
}
CPlistValue CPlistValue::Dict() {
  CPlistValue v;
  v.m_kind = EKind::dict;
  return v;
}

// Searches from the front and returns null when the key is missing. The kind is not checked, so a
// value without entries simply finds nothing. The pointer leads into m_entries and should not be
// kept across Set or Remove.
const CPlistValue* CPlistValue::Find(const std::string& key) const {
  for (const auto& [k, v] : m_entries)
    if (k == key) return &v;
  return nullptr;
}

CPlistValue* CPlistValue::Find(const std::string& key) {
  for (auto& [k, v] : m_entries)
    if (k == key) return &v;
  return nullptr;
}

// An existing key keeps its place and gets the new value; a new key goes to the end. Changing one
// setting therefore leaves the order of the written file alone. The kind does not change: entries
// set on anything but a dict are not written by Write.
void CPlistValue::Set(const std::string& key, CPlistValue value) {
  if (CPlistValue* old = Find(key)) {
    *old = std::move(value);
    return;
  }
  m_entries.emplace_back(key, std::move(value));
}

bool CPlistValue::Remove(const std::string& key) {
  for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
    if (it->first == key) {
      m_entries.erase(it);
      return true;
    }
  }
  return false;
}

// Kinds must match first, so the integer 1, the real 1 and true are all different. Dicts are equal
// only when their entries also stand in the same order.
bool CPlistValue::operator==(const CPlistValue& o) const {
  if (m_kind != o.m_kind) return false;
  switch (m_kind) {
    case EKind::string:
    case EKind::date:
      return m_text == o.m_text;
    case EKind::integer:
    case EKind::boolean:
      return m_integer == o.m_integer;
    case EKind::real:
      // NaN differs from itself under ==, so without the second test a value holding one would not
      // equal its own copy.
      return m_real == o.m_real || (std::isnan(m_real) && std::isnan(o.m_real));
    case EKind::data:
      return m_data == o.m_data;
    case EKind::array:
      return m_items == o.m_items;
    case EKind::dict:
      return m_entries == o.m_entries;
  }
  return false;
}

namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs three bytes into 24 bits and emits them as four groups of six. The bytes 4D 61 6E give the
// indices 19, 22, 5 and 46, hence "TWFu".
std::string EncodeBase64(const std::vector<uint8_t>& bytes) {
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (int s = 18; s >= 0; s -= 6) out.push_back(kBase64[(v >> s) & 63]);
  }
  // One byte is left: 4D gives the indices 19 and 16, hence "TQ==". With no bytes left, as for
  // empty input, neither branch runs.
  if (i + 1 == bytes.size()) {
    const uint32_t v = bytes[i] << 16;
    out.push_back(kBase64[(v >> 18) & 63]);
    out.push_back(kBase64[(v >> 12) & 63]);
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8);
    out.push_back(kBase64[(v >> 18) & 63]);
    out.push_back(kBase64[(v >> 12) & 63]);
    out.push_back(kBase64[(v >> 6) & 63]);
    out.push_back('=');
  }
  return out;
}

// Appends to out without clearing it, and may have added bytes before it returns false, so callers
// pass an empty vector and drop it on failure.
bool DecodeBase64(const std::string& text, std::vector<uint8_t>& out) {
  uint32_t acc = 0;
  int bits = 0;
  bool padding = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    if (c == '=') {
      padding = true;
      continue;
    }
    // strchr also finds the terminating NUL of the table, so a NUL character must be kept from it
    // or it would count as digit 64.
    const char* p = c ? std::strchr(kBase64, c) : nullptr;
    if (!p || padding) return false;
    acc = (acc << 6) | static_cast<uint32_t>(p - kBase64);
    bits += 6;
    if (bits >= 8) {
      // bits counts the bits not yet emitted. For "TQ==" acc is 19 * 64 + 16 = 1232 with 12 bits;
      // shifting by the remaining 4 gives 77, the byte 4D. Bits already emitted stay in acc, and
      // the cast to eight bits cuts them off.
      bits -= 8;
      out.push_back(static_cast<uint8_t>(acc >> bits));
    }
  }
  return true;
}

bool IsNamed(const xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// The text of an element whose children may only be text; false when it
// holds elements or entity references.
bool TextOf(const xmlNode* node, std::string& out, std::string& error) {
  out.clear();
  for (const xmlNode* c = node->children; c; c = c->next) {
    // Text pieces are joined across comments and CDATA, so "a<!-- x -->b" reads as "ab". White
    // space is kept, as it is part of a string's value.
    if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
      if (c->content) out += reinterpret_cast<const char*>(c->content);
    } else if (c->type == XML_COMMENT_NODE) {
      continue;
    } else {
      error = std::string("unexpected content in <") + reinterpret_cast<const char*>(node->name) + ">";
      return false;
    }
  }
  return true;
}

// The element children of node, skipping white space and comments; false
// when anything else stands between them.
bool Elements(const xmlNode* node, std::vector<const xmlNode*>& out, std::string& error) {
  for (const xmlNode* c = node->children; c; c = c->next) {
    if (c->type == XML_ELEMENT_NODE) {
      out.push_back(c);
    } else if (c->type == XML_COMMENT_NODE) {
      continue;
    } else if (c->type == XML_TEXT_NODE) {
      for (const xmlChar* p = c->content; p && *p; ++p) {
        if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') {
          error = std::string("text between the elements of <") + reinterpret_cast<const char*>(node->name) + ">";
          return false;
        }
      }
    } else {
      // CDATA lands here too, even when it holds only white space.
      error = std::string("unexpected content in <") + reinterpret_cast<const char*>(node->name) + ">";
      return false;
    }
  }
  return true;
}

// Bounds the recursion of ParseValue and with it the stack a document can use. The root has depth
// 0, so a value at depth 64 is still read and one at 65 is refused.
constexpr int kMaxDepth = 64;

// Picks the reader by element name and calls itself for the members of arrays and dicts. On
// failure out may hold a partly filled container, so callers must discard it.
bool ParseValue(const xmlNode* node, CPlistValue& out, int depth, std::string& error) {
  if (depth > kMaxDepth) {
    error = "nested too deeply";
    return false;
  }
  std::string text;
  if (IsNamed(node, "string")) {
    if (!TextOf(node, text, error)) return false;
    out = CPlistValue::String(text);
  } else if (IsNamed(node, "integer")) {
    if (!TextOf(node, text, error)) return false;
    int64_t v = 0;
    const char* b = text.data();
    const char* e = b + text.size();
    // from_chars accepts a leading "-" but no "+", so the plus is skipped by hand.
    if (b != e && *b == '+') ++b;
    const auto r = std::from_chars(b, e, v);
    // The pointer test refuses anything after the digits, so "12x" and "12 " fail; a number beyond
    // 64 bits fails through r.ec.
    if (b == e || r.ec != std::errc() || r.ptr != e) {
      error = "bad integer \"" + text + "\"";
      return false;
    }
    out = CPlistValue::Integer(v);
  } else if (IsNamed(node, "real")) {
    if (!TextOf(node, text, error)) return false;
    double v = 0;
    // from_chars ignores the locale, so the decimal point is "." whatever language the user has
    // set.
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size()) {
      error = "bad real \"" + text + "\"";
      return false;
    }
    out = CPlistValue::Real(v);
  } else if (IsNamed(node, "true") || IsNamed(node, "false")) {
    std::vector<const xmlNode*> kids;
    if (!Elements(node, kids, error)) return false;
    if (!kids.empty()) {
      error = "content in a boolean";
      return false;
    }
    out = CPlistValue::Boolean(IsNamed(node, "true"));
  } else if (IsNamed(node, "date")) {
    if (!TextOf(node, text, error)) return false;
    out = CPlistValue::Date(text);
  } else if (IsNamed(node, "data")) {
    if (!TextOf(node, text, error)) return false;
    std::vector<uint8_t> bytes;
    if (!DecodeBase64(text, bytes)) {
      error = "bad base64 data";
      return false;
    }
    out = CPlistValue::Data(std::move(bytes));
  } else if (IsNamed(node, "array")) {
    std::vector<const xmlNode*> kids;
    if (!Elements(node, kids, error)) return false;
    out = CPlistValue::Array();
    for (const xmlNode* k : kids) {
      CPlistValue item;
      if (!ParseValue(k, item, depth + 1, error)) return false;
      out.Items().push_back(std::move(item));
    }
  } else if (IsNamed(node, "dict")) {
    std::vector<const xmlNode*> kids;
    if (!Elements(node, kids, error)) return false;
    // Keys and values alternate as siblings, so an odd count means one of them has no partner.
    if (kids.size() % 2 != 0) {
      error = "a key without a value";
      return false;
    }
    out = CPlistValue::Dict();
    for (size_t i = 0; i < kids.size(); i += 2) {
      if (!IsNamed(kids[i], "key")) {
        error = "a value without a key";
        return false;
      }
      std::string key;
      if (!TextOf(kids[i], key, error)) return false;
      CPlistValue value;
      if (!ParseValue(kids[i + 1], value, depth + 1, error)) return false;
      // The first of several equal keys wins. Later ones are still parsed, so a malformed value
      // under a repeated key fails the document all the same.
      if (!out.Find(key)) out.Entries().emplace_back(std::move(key), std::move(value));
    }
  } else {
    error = std::string("unknown element <") + reinterpret_cast<const char*>(node->name) + ">";
    return false;
  }
  return true;
}

// Frees the document together with its nodes, so no xmlNode pointer may be used after the owning
// unique_ptr is gone.
struct SDocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

// Appends to out. It serves keys as well as text, since either may hold markup characters.
void Escape(const std::string& s, std::string& out) {
  for (char c : s) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '\r')  // a reader would turn a bare CR into LF
      out += "&#13;";
    else
      out.push_back(c);
  }
}

// Text stands directly between its tags, because TextOf would take added white space as part of
// the value. Indentation goes only between elements, where Elements skips it.
void Write(const CPlistValue& v, int depth, std::string& out) {
  const std::string indent(static_cast<size_t>(depth), '\t');
  switch (v.Kind()) {
    case CPlistValue::EKind::string:
      out += indent + "<string>";
      Escape(v.Text(), out);
      out += "</string>\n";
      break;
    case CPlistValue::EKind::date:
      out += indent + "<date>";
      Escape(v.Text(), out);
      out += "</date>\n";
      break;
    case CPlistValue::EKind::integer:
      out += indent + "<integer>" + std::to_string(v.IntegerValue()) + "</integer>\n";
      break;
    case CPlistValue::EKind::real: {
      char buf[64];
      // Without a precision to_chars writes the shortest text that reads back as the same double,
      // such as "0.1", and it ignores the locale just as the reader does.
      const auto r = std::to_chars(buf, buf + sizeof buf, v.RealValue());
      out += indent + "<real>" + std::string(buf, r.ptr) + "</real>\n";
      break;
    }
    case CPlistValue::EKind::boolean:
      out += indent + (v.BooleanValue() ? "<true/>\n" : "<false/>\n");
      break;
    case CPlistValue::EKind::data:
      out += indent + "<data>" + EncodeBase64(v.Bytes()) + "</data>\n";
      break;
    case CPlistValue::EKind::array:
      out += indent + "<array>\n";
      for (const auto& item : v.Items()) Write(item, depth + 1, out);
      out += indent + "</array>\n";
      break;
    case CPlistValue::EKind::dict:
      out += indent + "<dict>\n";
      for (const auto& [key, value] : v.Entries()) {
        out += indent + "\t<key>";
        Escape(key, out);
        out += "</key>\n";
        Write(value, depth + 1, out);
      }
      out += indent + "</dict>\n";
      break;
  }
}

}  // namespace

bool ParsePlist(const std::string& xml, CPlistValue& root, std::string& error) {
  // Tested before parsing, which also keeps the size within the int that xmlReadMemory takes.
  if (xml.size() > kPlistMaxBytes) {
    error = "larger than 1 MiB";
    return false;
  }
  // No DTD is loaded and no entity substituted; the network is off.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  std::unique_ptr<xmlDoc, SDocFree> doc(
      xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "plist.xml", nullptr, options));
  if (!doc) {
    // There may be no error record or no message, in which case the general text stands alone.
    // Messages of libxml2 usually end in a newline, which is trimmed.
    const xmlError* e = xmlGetLastError();
    error = "not well-formed XML";
    if (e && e->message) {
      error += ": ";
      error += e->message;
      while (!error.empty() && error.back() == '\n') error.pop_back();
    }
    return false;
  }
  // Declaring an entity is enough to be refused, even if it is never used. A plain DOCTYPE line
  // that declares none passes.
  if (doc->intSubset && (doc->intSubset->entities || doc->intSubset->pentities)) {
    error = "the document declares entities";
    return false;
  }
  const xmlNode* top = xmlDocGetRootElement(doc.get());
  if (!top || !IsNamed(top, "plist")) {
    error = "the root element is not <plist>";
    return false;
  }
  std::vector<const xmlNode*> kids;
  if (!Elements(top, kids, error)) return false;
  if (kids.size() != 1) {
    error = "<plist> must hold one value";
    return false;
  }
  // Parsed into a local value first, so root keeps its old content when something deep in the tree
  // fails.
  CPlistValue value;
  if (!ParseValue(kids[0], value, 0, error)) return false;
  root = std::move(value);
  return true;
}

std::string SerializePlist(const CPlistValue& root) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
  Write(root, 0, out);
  out += "</plist>\n";
  return out;
}

bool ReadPlistFile(const std::string& path, CPlistValue& root, std::string& error) {
  IFileEnvironment& env = FileEnvironment();
  SFileInfo info;
  // Stat returns the error number itself, whereas failures of Open and Read below are taken from
  // errno.
  if (int e = env.Stat(path, info)) {
    error = path + ": " + std::strerror(e);
    return false;
  }
  if (info.isFolder) {
    error = path + ": " + std::strerror(EISDIR);
    return false;
  }
  // Refuses a large file before any of it is read.
  if (info.size > kPlistMaxBytes) {
    error = path + ": larger than 1 MiB";
    return false;
  }
  std::unique_ptr<IFile> file = env.Open(path, "rb", 0);
  if (!file) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  std::string bytes;
  char buf[16384];
  for (;;) {
    const int64_t n = file->Read(buf, sizeof buf);
    if (n < 0) {
      error = path + ": " + std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
    // Checked again while reading, since the file may have grown since Stat. The buffer thus
    // exceeds the limit by at most one block of 16384 bytes.
    if (bytes.size() > kPlistMaxBytes) {
      error = path + ": larger than 1 MiB";
      return false;
    }
  }
  // Kept apart from error so that the path can be put in front of the parser's reason.
  std::string why;
  if (!ParsePlist(bytes, root, why)) {
    error = path + ": " + why;
    return false;
  }
  return true;
}

bool WritePlistFile(const std::string& path, const CPlistValue& root, std::string& error) {
  // The whole text is built in memory before the file is touched; the result and any error are
  // those of ReplaceFileAtomically.
  const std::string xml = SerializePlist(root);
  return ReplaceFileAtomically(path, xml.data(), xml.size(), &error);
}

}  // namespace platform

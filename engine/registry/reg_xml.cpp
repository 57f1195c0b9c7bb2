// The registry XML form: the names tree built from a names schema, the
// writer and the reader of registry XML text, and their file forms.

#include "engine/registry/server_reg_impl.h"

#include "engine/foundation/threads/crash_guard.h"

#include "engine/foundation/files/bfile.h"
#include "engine/registry/reg_tag.h"

#include <algorithm>
#include <charconv>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

using TVO::Registry::c_val;
using TVO::Registry::is_space;
using TVO::Registry::kCdataClose;
using TVO::Registry::kCdataOpen;
using TVO::Registry::parse_tag;
using TVO::Registry::SRLockGuard;
using TVO::Registry::STag;

namespace {

constexpr int kPrefixEntryId = -1234567;
constexpr int kCountersEntryId = -1234568;
// The deepest tree the binary form reads has 1001 levels of nodes; XML adds
// one level for an info element below the deepest node. The writer refuses
// deeper trees rather than write a file the reader would refuse.
constexpr size_t kMaxNodeLevels = 1001;
constexpr size_t kMaxOpenElements = kMaxNodeLevels + 1;

std::atomic<int>& schema_version() {
  static std::atomic<int> version{0};
  return version;
}

struct SCounter {
  const char* name;
  int code;
};

const SCounter kCounters[] = {
    {"NONE", -10}, {"DEFAULT", -8}, {"ERROR_BAD", -1}, {"MAX", 65535}, {"TALVERO_CLICK", 9},
    {"NEW_RESULT_WINDOW", 10}, {"TRANSLATION", 12}, {"CONVERT", 18}, {"SPELL_CHECK_CLICK", 24},
    {"DIRECTRANS", 30}, {"TRANS_SEARCH", 31}, {"TRANS_MIRVAN_IT", 32}, {"OCR_CLICK_IN_AGW", 33},
    {"CONFIGURATION_OPEN", 42}, {"GLOBAL_MENU", 44}, {"TRANS_SAYIT", 56}, {"TALVERO_HELP", 62},
    {"MENU_ACTION", 64}, {"TRANS_CUSTOM", 78}, {"TRANS_MENU_SUGGEST", 108}, {"TRANS_MENU_RECCOMEND", 110},
    {"TRANS_MENU_WRITE", 112}, {"TYPED_TRANS", 204}, {"TRANS_GO_MENU", 206}, {"SKINS_DLG_OPEN", 208},
    {"TALVY_SEND_SUCCESS", 216}, {"TALVY_SEND_FAILURE", 218}, {"TALVY_SEND_FAILURE2", 219}, {"STARTUP", 224},
    {"SHUTDOWN", 226}, {"FIRST_DAILY_ACTIVITY", 260}, {"FIRST_DAILY_ACTIVITY_EX", 261}, {"PROCESS_PHASES", 262},
    {"DEBUG_ONLINE_CAMPAIGN", 264}, {"HOMEPAGE_MSG", 301}, {"SET_HOMEPAGE", 302}, {"STATUS_LINE_LINK", 307},
    {"BALLOON_CLICK_PHASE_CLICKED", 550}, {"BALLOON_CLICK_PHASE_CLOSED", 551}, {"BLINKING_TRAY_CLICK", 560},
    {"BLINKING_TRAY_TIMEOUT", 561}, {"SYSCALL", 900}, {"SYSCALL_CLICK_PHASE", 901}, {"MINUTE", 3100},
    {"HOUR", 3102}, {"DAY", 3104}};

bool counter_code(std::string_view name, int& code) {
  for (const SCounter& row : kCounters) {
    if (name == row.name) {
      code = row.code;
      return true;
    }
  }
  return false;
}

// The element name a names node holds (its value without the final NUL).
std::string_view names_value(server_reg_impl* names) {
  c_val* value = names->i_info(IT_VAL);
  int n = 0;
  const unsigned char* bytes = value != nullptr ? value->get_buf_ptr(&n) : nullptr;
  if (bytes == nullptr) return std::string_view();
  if (n > 0 && bytes[n - 1] == 0) --n;
  return std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
}

// Decimal digits, after an optional minus sign: the writer puts negative ids
// after "N" and prefix names as "-<digits>", so the reader takes them back.
bool all_digits(std::string_view s) {
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Decimal digits as an id; false when they do not fit.
bool digits_id(std::string_view s, int& id) {
  return TVO::Registry::parse_int_text(s.data(), s.size(), id);
}

bool read_file(const wchar_t* path, TVO::BaseString<char>& bytes) {
  if (path == nullptr) return false;
  return BFile::ToBuffer(WString(path), bytes, false);
}

// ---- writer ----

server_reg_impl* child_names(server_reg_impl* names, int id) {
  if (names == nullptr) return nullptr;
  server_reg_impl* prefix = nullptr;
  server_reg_impl* counters = nullptr;
  for (server_reg_impl* child = names->i_first_child(); child != nullptr; child = child->i_next()) {
    if (child->i_id() == id) return child;
    if (child->i_id() == kPrefixEntryId && prefix == nullptr) prefix = child;
    if (child->i_id() == kCountersEntryId && counters == nullptr) counters = child;
  }
  return prefix != nullptr ? prefix : counters;
}

// An element's name: a view of the names node's text, or generated into
// the record's own room (ids, counters, prefix entries with their id), so
// that writing a node allocates nothing for its name.
struct SElementName {
  char room[TVO::Registry::kMaxTagName + 24];
  std::string_view text;
};

void element_name(server_reg_impl* node, server_reg_impl* names, bool top, SElementName& name) {
  if (names == nullptr) {
    const int n = std::snprintf(name.room, sizeof name.room, "N%d", node->i_id());
    name.text = std::string_view(name.room, static_cast<size_t>(n));
  } else if (names->i_id() == kCountersEntryId) {
    get_counter_string(name.room, sizeof name.room, node->i_id());
    name.text = std::string_view(name.room);
  } else {
    std::string_view value = names_value(names).substr(0, TVO::Registry::kMaxTagName);
    name.text = value;
    // Prefix entries carry the id in the name. So does the top element, read
    // as a prefix of the names root, unless its id is the one its name alone
    // stands for: the names node's own id, or 0 for a prefix entry.
    const bool prefix = names->i_id() == kPrefixEntryId;
    const int bare_id = prefix ? 0 : names->i_id();
    if (top ? node->i_id() != bare_id : prefix) {
      std::memcpy(name.room, value.data(), value.size());
      char* end = std::to_chars(name.room + value.size(), name.room + sizeof name.room, node->i_id()).ptr;
      name.text = std::string_view(name.room, static_cast<size_t>(end - name.room));
    }
  }
}

// A CDATA section reads back as exactly the bytes between its markers, so a
// value goes out as one only when it holds neither marker nor any NUL (the
// section cannot carry one, and a final NUL would be lost).
bool cdata_safe(const c_val* value) {
  int n = 0;
  const unsigned char* bytes = value->get_buf_ptr(&n);
  std::string_view text(reinterpret_cast<const char*>(bytes), bytes != nullptr ? static_cast<size_t>(n) : 0);
  return bytes != nullptr && text.find(kCdataClose) == std::string_view::npos &&
         text.find(kCdataOpen) == std::string_view::npos && text.find('\0') == std::string_view::npos;
}

// False when the tree is deeper than the reader takes.
bool write_node(std::string& out, server_reg_impl* node, server_reg_impl* names, int indent, bool cdata_utf8,
                bool top, size_t level) {
  if (level > kMaxNodeLevels) return false;
  SElementName name;
  element_name(node, names, top, name);
  c_val* value = node->i_info(IT_VAL);
  bool as_text = false;
  const size_t pad = static_cast<size_t>(indent);
  out.append(pad, ' ');
  out += '<';
  out += name.text;
  if (value != nullptr) value->get_xml_type(out, &as_text);
  if (node->i_flags() != 0) {
    char digits[16];
    out += " tmp_flags=\"";
    out.append(digits, std::to_chars(digits, digits + sizeof digits, static_cast<int>(node->i_flags())).ptr);
    out += '"';
  }
  out += ">\n";
  // The CDATA mark is written as an element of its own only when the value
  // could not go out as a section, so that the mark survives.
  bool mark_in_section = true;
  if (value != nullptr) {
    c_val* cdata = node->i_info(IT_CDATA);
    c_val* utf8 = node->i_info(IT_UTF8);
    bool as_cdata = (cdata != nullptr && cdata->get_int(0) == 1) || (cdata_utf8 && utf8 != nullptr && utf8->get_int(0) == 1);
    if (as_cdata && !cdata_safe(value)) {
      as_cdata = false;
      mark_in_section = false;
      // Quoted text keeps every byte, a final NUL included.
      int n = 0;
      as_text = value->get_buf_ptr(&n) != nullptr;
    }
    value->put_xml_data(out, indent, as_text, as_cdata);
  }
  for (const auto& info : node->i_infos()) {
    if (info.id == IT_VAL) continue;
    if (info.id == IT_CDATA && value != nullptr && mark_in_section) continue;
    info.value.to_xml(out, info.id, indent + 2);
  }
  for (server_reg_impl* child = node->i_first_child(); child != nullptr; child = child->i_next()) {
    if (!write_node(out, child, child_names(names, child->i_id()), indent + 2, cdata_utf8, false, level + 1))
      return false;
  }
  out.append(pad, ' ');
  out += "</";
  out += name.text;
  out += ">\n";
  return true;
}

// Inside CDATA sections, escapes of the quoted-text form are turned back
// into the characters, for a log that people read.
std::string log_form(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t start = text.find(kCdataOpen, i);
    if (start == std::string::npos) {
      out.append(text, i, std::string::npos);
      break;
    }
    size_t end = text.find(kCdataClose, start);
    if (end == std::string::npos) end = text.size();
    out.append(text, i, start - i);
    for (size_t j = start; j < end; ++j) {
      if (text[j] == '%' && j + 2 < end) {
        std::string_view code(text.data() + j, 3);
        char c = code == "%3C" ? '<' : code == "%3E" ? '>' : code == "%0A" ? '\n' : 0;
        if (c != 0) {
          out += c;
          j += 2;
          continue;
        }
      }
      out += text[j];
    }
    i = end;
  }
  return out;
}

// ---- reader ----

struct SLevel {
  std::string_view name;      // the start tag's name
  std::string_view type;      // its "type" attribute (node elements)
  std::string info_tag;       // the start tag's text (info elements)
  server_reg_impl* node;      // the node, or for an info element the node it belongs to
  server_reg_impl* names;
  server_reg_impl* last_child;
  bool info;
  bool has_type;
  bool has_value = false;  // a text or CDATA value was read: a second is refused
};

class CXmlReader {
 public:
  CXmlReader(const char* text, server_reg_impl* names) : m_text(text), m_names(names) {
    SRoom& room = spare_room();
    m_stack.swap(room.stack);
    m_named.swap(room.named);
    m_indexed.swap(room.indexed);
  }
  ~CXmlReader() {
    if (m_root != nullptr) m_root->i_release();
    // The next text read on this thread starts with this one's room.
    m_stack.clear();
    m_named.clear();
    m_indexed.clear();
    SRoom& room = spare_room();
    if (m_named.capacity() <= kKeptEntries) {
      m_stack.swap(room.stack);
      m_named.swap(room.named);
      m_indexed.swap(room.indexed);
    }
  }
  CXmlReader(const CXmlReader&) = delete;
  CXmlReader& operator=(const CXmlReader&) = delete;

  // The root on success (handed over), null on failure; error_at is the
  // offset of the failing tag or text.
  server_reg_impl* run(size_t& consumed, size_t& error_at);

 private:
  bool open_node(const STag& tag);
  bool find_id(std::string_view name, server_reg_impl* enclosing, bool top, int& id, server_reg_impl*& matched);
  server_reg_impl* named_child(server_reg_impl* names, std::string_view name);
  bool store_text(size_t start, size_t end);

  const char* m_text;
  server_reg_impl* m_names;
  server_reg_impl* m_root = nullptr;
  std::vector<SLevel> m_stack;
  STag m_tag;
  // Per names node, its children by element name (the first of each name),
  // built when the node is first asked: the names tree does not change while
  // the reader holds the registry lock.
  // Every node's list is a sorted run (stably, so the first of a name comes
  // first) of one shared array, found through a short list of the nodes
  // asked so far: a text allocates for its index a few times, not once per
  // names node.
  using SNamedChild = std::pair<std::string_view, server_reg_impl*>;
  struct SIndexedNames {
    const server_reg_impl* names;
    size_t begin;
    size_t end;
  };
  std::vector<SNamedChild> m_named;
  std::vector<SIndexedNames> m_indexed;
  size_t m_last_indexed = 0;

  // The reader's vectors, kept per thread between texts so that a reader
  // does not grow them again; a reader inside another (none today) starts
  // empty.
  struct SRoom {
    std::vector<SLevel> stack;
    std::vector<SNamedChild> named;
    std::vector<SIndexedNames> indexed;
  };
  static constexpr size_t kKeptEntries = 1 << 14;
  static SRoom& spare_room() {
    thread_local SRoom room;
    return room;
  }
};

server_reg_impl* CXmlReader::named_child(server_reg_impl* names, std::string_view name) {
  // Texts ask the same names node many times in a row (siblings).
  const SIndexedNames* found = nullptr;
  if (m_last_indexed < m_indexed.size() && m_indexed[m_last_indexed].names == names) {
    found = &m_indexed[m_last_indexed];
  } else {
    for (size_t i = 0; i < m_indexed.size(); ++i) {
      if (m_indexed[i].names == names) {
        found = &m_indexed[i];
        m_last_indexed = i;
        break;
      }
    }
  }
  if (found == nullptr) {
    const size_t begin = m_named.size();
    for (server_reg_impl* child = names->i_first_child(); child != nullptr; child = child->i_next()) {
      // Prefix and counters entries stand for other names, not their own.
      if (child->i_id() == kPrefixEntryId || child->i_id() == kCountersEntryId) continue;
      m_named.emplace_back(names_value(child), child);
    }
    std::stable_sort(m_named.begin() + static_cast<std::ptrdiff_t>(begin), m_named.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    m_indexed.push_back(SIndexedNames{names, begin, m_named.size()});
    m_last_indexed = m_indexed.size() - 1;
    found = &m_indexed.back();
  }
  const auto first = m_named.begin() + static_cast<std::ptrdiff_t>(found->begin);
  const auto last = m_named.begin() + static_cast<std::ptrdiff_t>(found->end);
  auto it = std::lower_bound(first, last, name,
                             [](const auto& entry, std::string_view key) { return entry.first < key; });
  return it != last && it->first == name ? it->second : nullptr;
}

bool CXmlReader::find_id(std::string_view tag_name, server_reg_impl* enclosing, bool top, int& id,
                         server_reg_impl*& matched) {
  matched = nullptr;
  if (enclosing == nullptr) return false;
  if (server_reg_impl* child = named_child(enclosing, tag_name)) {
    id = child->i_id();
    matched = child;
    return true;
  }
  auto prefix_match = [&](server_reg_impl* entry) {
    std::string_view prefix = names_value(entry);
    if (prefix.empty() || tag_name.substr(0, prefix.size()) != prefix) return false;
    std::string_view rest = tag_name.substr(prefix.size());
    if (rest.empty()) {
      // The names node's name alone stands for its own id; a prefix entry's for 0.
      id = entry->i_id() == kPrefixEntryId || entry->i_id() == kCountersEntryId ? 0 : entry->i_id();
    } else if (!all_digits(rest) || !digits_id(rest, id)) {
      return false;
    }
    matched = entry;
    return true;
  };
  if (top && prefix_match(enclosing)) return true;
  for (server_reg_impl* child = enclosing->i_first_child(); child != nullptr; child = child->i_next()) {
    if (child->i_id() == kPrefixEntryId && prefix_match(child)) return true;
  }
  bool counters = top && enclosing->i_id() == kCountersEntryId;
  server_reg_impl* counters_entry = counters ? enclosing : nullptr;
  for (server_reg_impl* child = enclosing->i_first_child(); child != nullptr && counters_entry == nullptr;
       child = child->i_next()) {
    if (child->i_id() == kCountersEntryId) counters_entry = child;
  }
  if (counters_entry != nullptr && counter_code(tag_name, id)) {
    matched = counters_entry;
    return true;
  }
  return false;
}

bool CXmlReader::open_node(const STag& tag) {
  bool top = m_stack.empty();
  if (top && m_root != nullptr) return false;  // a second top-level element
  if (!top && m_stack.back().info) return false;
  server_reg_impl* enclosing = top ? m_names : m_stack.back().names;
  int id = 0;
  server_reg_impl* matched = nullptr;
  std::string_view name = tag.name;
  if (name == "NODE") {
    if (!tag.int_attribute("id", id)) return false;
    matched = enclosing != nullptr ? enclosing->i_child(id) : nullptr;
  } else if (name.size() > 1 && name[0] == 'N' && all_digits(name.substr(1))) {
    if (!digits_id(name.substr(1), id)) return false;
    matched = enclosing != nullptr ? enclosing->i_child(id) : nullptr;
  } else if (!find_id(name, enclosing, top, id, matched)) {
    return false;
  }
  server_reg_impl* node = server_reg_impl::make(id);
  if (node == nullptr) return false;
  int flags = 0;
  if (tag.int_attribute("tmp_flags", flags)) node->i_set_flags(static_cast<unsigned>(flags));
  if (top) {
    m_root = node;
  } else {
    SLevel& parent = m_stack.back();
    if (parent.last_child != nullptr) {
      parent.last_child->i_link_after(node);
    } else {
      parent.node->i_link_last_child(node);
    }
    parent.last_child = node;
  }
  if (!tag.self_closing) {
    if (m_stack.size() >= kMaxOpenElements) return false;
    const std::string_view* type = tag.attribute("type");
    m_stack.push_back(SLevel{name, type != nullptr ? *type : std::string_view(), std::string(), node, matched,
                             nullptr, false, type != nullptr});
  }
  return true;
}

bool CXmlReader::store_text(size_t start, size_t end) {
  if (m_stack.empty()) return false;
  SLevel& level = m_stack.back();
  if (level.has_value) return false;
  level.has_value = true;
  const char* text = m_text + start;
  int len = static_cast<int>(end - start);
  c_val value;
  int id = IT_VAL;
  if (level.info) {
    if (value.from_xml(level.info_tag.c_str(), text, len, &id, nullptr, 0) != 0) return false;
  } else if (value.from_xml(nullptr, text, len, &id, level.has_type ? level.type.data() : nullptr,
                            static_cast<int>(level.type.size())) != 0) {
    return false;
  }
  c_val* slot = level.node->i_info_slot(id);
  if (slot == nullptr) return false;
  slot->set(&value);
  return true;
}

server_reg_impl* CXmlReader::run(size_t& consumed, size_t& error_at) {
  size_t len = std::strlen(m_text);
  size_t pos = 0;
  while (pos < len) {
    error_at = pos;
    if (m_text[pos] == '<') {
      std::string_view rest(m_text + pos, len - pos);
      if (rest.substr(0, kCdataOpen.size()) == kCdataOpen) {
        const size_t open = kCdataOpen.size();
        size_t end = rest.find(kCdataClose, open);
        if (end == std::string_view::npos) return nullptr;
        if (rest.substr(open, end - open).find(kCdataOpen) != std::string_view::npos) return nullptr;
        if (m_stack.empty() || m_stack.back().info || m_stack.back().has_value) return nullptr;
        m_stack.back().has_value = true;
        server_reg_impl* node = m_stack.back().node;
        c_val* slot = node->i_info_slot(IT_VAL);
        c_val* mark = slot != nullptr ? node->i_info_slot(IT_CDATA) : nullptr;
        if (mark == nullptr) return nullptr;
        mark->set_int(1);
        slot = node->i_info(IT_VAL);
        if (slot->set_buf(m_text + pos + open, static_cast<int>(end - open)) == nullptr) return nullptr;
        pos += end + kCdataClose.size();
        continue;
      }
      if (rest.substr(0, 4) == "<!--") {
        size_t end = rest.find("-->", 4);
        if (end == std::string_view::npos) return nullptr;
        pos += end + 3;
        continue;
      }
      if (rest.substr(0, 2) == "<?") {
        size_t end = rest.find("?>", 2);
        if (end == std::string_view::npos) return nullptr;
        pos += end + 2;
        continue;
      }
      STag& tag = m_tag;
      if (!parse_tag(m_text + pos, len - pos, tag)) return nullptr;
      if (tag.closing) {
        if (m_stack.empty() || m_stack.back().name != tag.name) return nullptr;
        m_stack.pop_back();
      } else if (tag.name == "INFO" || tag.name.substr(0, 3) == "IT_") {
        if (m_stack.empty() || m_stack.back().info) return nullptr;
        if (!tag.self_closing) {
          if (m_stack.size() >= kMaxOpenElements) return nullptr;
          server_reg_impl* owner = m_stack.back().node;
          m_stack.push_back(SLevel{tag.name, std::string_view(), std::string(m_text + pos, tag.consumed), owner, nullptr,
                                   nullptr, true, false});
        }
      } else if (!open_node(tag)) {
        return nullptr;
      }
      pos += m_tag.consumed;
      continue;
    }
    size_t end = pos;
    while (end < len && m_text[end] != '<') ++end;
    size_t a = pos;
    size_t b = end;
    while (a < b && is_space(m_text[a])) ++a;
    while (b > a && is_space(m_text[b - 1])) --b;
    if (a < b) {
      error_at = a;
      if (!store_text(a, b)) return nullptr;
    }
    pos = end;
  }
  consumed = pos;
  // A text that ends inside an element was cut short: what followed is lost.
  if (!m_stack.empty()) {
    RegistryWarning(kWarnUnclosedXml, "registry XML ends with elements still open");
    error_at = len;
    return nullptr;
  }
  server_reg_impl* root = m_root;
  m_root = nullptr;
  return root;
}

int line_of(const char* text, size_t offset) {
  int line = 1;
  for (size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') ++line;
  }
  return line;
}

}  // namespace

char* get_counter_string(char* buf, int len, int code) {
  if (buf == nullptr || len <= 0) return buf;
  char generated[24];
  const char* name = nullptr;
  for (const SCounter& row : kCounters) {
    if (row.code == code) name = row.name;
  }
  if (name == nullptr) {
    std::snprintf(generated, sizeof generated, "N%d", code);
    name = generated;
  }
  std::snprintf(buf, static_cast<size_t>(len), "%s", name);
  return buf;
}

int GetNamesSchemaVersion() { return schema_version().load(); }

int server_reg_impl::to_xml(char** out, int* len, IBServerReg* names, bool cdata_utf8) {
  TVO_CRASH_GUARD(guard, L"SR_txml");
  if (out != nullptr) *out = nullptr;
  if (len != nullptr) *len = 0;
  if (!ok() || out == nullptr) return 1;
  SRLockGuard hold;
  // Each thread writes into one buffer that keeps its room from text to
  // text, so a reply grows it only the first time; a large one gives its
  // room back.
  constexpr size_t kKeptRoom = size_t{1} << 20;
  thread_local std::string text;
  text.clear();
  struct SGiveBack {
    std::string& text;
    ~SGiveBack() {
      if (text.capacity() > kKeptRoom) std::string().swap(text);
    }
  } give_back{text};
  try {
    if (!write_node(text, this, live(names), 0, cdata_utf8, true, 1)) return 1;
  } catch (const std::bad_alloc&) {
    return 1;
  }
  auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy == nullptr) return 1;
  std::memcpy(copy, text.c_str(), text.size() + 1);
  *out = copy;
  if (len != nullptr) *len = static_cast<int>(text.size() + 1);
  return 0;
}

int server_reg_impl::to_xml_file(const wchar_t* path, IBServerReg* names, bool log) {
  TVO_CRASH_GUARD(guard, L"SR_txmlf");
  if (path == nullptr) return 1;
  char* text = nullptr;
  int len = 0;
  if (to_xml(&text, &len, names, log) != 0) return 1;
  std::string body(text, static_cast<size_t>(len - 1));
  std::free(text);
  if (log) body = log_form(body);
  bool written = BFile::FromBuffer(WString(path), reinterpret_cast<const unsigned char*>(body.data()),
                                   static_cast<unsigned>(body.size()), true);
  return written ? 0 : 1;
}

IBServerReg* server_reg_impl::from_xml(const char* text, int* consumed, IBServerReg* names, int* line) {
  TVO_CRASH_GUARD(guard, L"SR_fxml");
  if (text == nullptr) return null_node();
  SRLockGuard hold;
  CXmlReader reader(text, live(names));
  size_t used = 0;
  size_t error_at = 0;
  server_reg_impl* root = reader.run(used, error_at);
  if (root == nullptr) {
    bool only_space = true;
    for (const char* p = text; *p != '\0' && only_space; ++p) only_space = is_space(*p);
    if (line != nullptr && !only_space) *line = line_of(text, error_at);
    return null_node();
  }
  if (consumed != nullptr) *consumed = static_cast<int>(used);
  return root;
}

IBServerReg* server_reg_impl::from_xml_file(const wchar_t* path, IBServerReg* names, int* line) {
  TVO_CRASH_GUARD(guard, L"SR_fxmlf");
  TVO::BaseString<char> bytes;
  if (!read_file(path, bytes)) return null_node();
  const char* text = bytes.c_str();
  // The text is read as a C string: a NUL inside it would silently end it.
  if (const void* nul = std::memchr(text, 0, bytes.size())) {
    if (line != nullptr) *line = line_of(text, static_cast<size_t>(static_cast<const char*>(nul) - text));
    return null_node();
  }
  if (bytes.size() > 2 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
      static_cast<unsigned char>(text[2]) == 0xBF)
    text += 3;
  return from_xml(text, nullptr, names, line);
}

IBServerReg* server_reg_impl::name_from_xml(const char* text) {
  TVO_CRASH_GUARD(guard, L"SR_nfxml");
  if (text == nullptr) return null_node();
  SRLockGuard hold;
  struct SNamesLevel {
    std::string name;
    server_reg_impl* node;
  };
  std::vector<SNamesLevel> stack;
  server_reg_impl* root = nullptr;
  auto fail = [&root]() {
    if (root != nullptr) root->i_release();
    return null_node();
  };
  size_t len = std::strlen(text);
  size_t pos = 0;
  while (pos < len) {
    if (text[pos] != '<') {
      ++pos;
      continue;
    }
    std::string_view rest(text + pos, len - pos);
    if (rest.substr(0, 4) == "<!--" || rest.substr(0, 2) == "<?") {
      size_t end = rest.find(rest[1] == '?' ? "?>" : "-->");
      if (end == std::string_view::npos) return fail();
      pos += end + (rest[1] == '?' ? 2 : 3);
      continue;
    }
    STag tag;
    if (!parse_tag(text + pos, len - pos, tag)) return fail();
    pos += tag.consumed;
    if (tag.closing) {
      if (stack.empty() || stack.back().name != tag.name) return fail();
      stack.pop_back();
      continue;
    }
    int id = 0;
    if (!tag.int_attribute("id", id)) id = tag.name == "COUNTERS" ? kCountersEntryId : kPrefixEntryId;
    server_reg_impl* node = make(id);
    if (node == nullptr) return fail();
    if (stack.empty()) {
      if (root != nullptr) {
        node->i_release();
        return fail();
      }
      root = node;
    } else {
      stack.back().node->i_link_last_child(node);
    }
    c_val* slot = node->i_info_slot(IT_VAL);
    std::string name(tag.name);
    if (slot == nullptr || slot->set_buf(name.c_str(), -1) == nullptr) return fail();
    if (tag.name == "ROOT") {
      int version = 0;
      if (!tag.int_attribute("version", version)) version = 0;
      schema_version().store(version);
    }
    if (!tag.self_closing) {
      if (stack.size() >= kMaxOpenElements) return fail();
      stack.push_back(SNamesLevel{name, node});
    }
  }
  return root != nullptr ? root : null_node();
}

IBServerReg* server_reg_impl::name_from_xml_file(const wchar_t* path, int* version, IBServerReg* attach_to) {
  if (version != nullptr) *version = 0;
  if (path == nullptr) return null_node();
  TVO::BaseString<char> bytes;
  if (!read_file(path, bytes)) return null_node();
  IBServerReg* root = name_from_xml(bytes.c_str());
  if (!root->ok()) return null_node();
  if (version != nullptr) *version = GetNamesSchemaVersion();
  server_reg_impl* target = live(attach_to);
  if (target == nullptr) return root;
  SRLockGuard hold;
  server_reg_impl* first = static_cast<server_reg_impl*>(root)->i_first_child();
  if (first != nullptr) first->i_unlink();
  static_cast<server_reg_impl*>(root)->i_release();
  if (first != nullptr) target->i_link_last_child(first);
  return target;
}

/*
 * Text enters through read_in, which cuts it into key and value pairs and hands each pair to
 * replace; replace finds the key in the tables, checks the value and stores it as text in
 * m_values. Queries look in m_values first and fall back to the table default, converting the text
 * on each call. The error number and message are shared state that most operations clear when they
 * start, so a caller must read them before its next call. List values are kept as a history of
 * actions that itemize replays when the list is asked for.
 */
#include "engine/linguistics/corrections/phonetic/phon_config.h"

#include "engine/linguistics/corrections/phonetic/phon_errors.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace phon {

namespace {

// Only slot 0 receives the marker. Slot 1 stays zero, so keys built here can still be changed in a
// committed store.
constexpr PhonKeyInfo Key(const char* name, int32_t type, const char* def, const char* description, char marker) {
  return PhonKeyInfo{name, type, def, description, {marker, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
}

}  // namespace

const PhonKeyInfo kLangConfigKeys[] = {
    Key("charset", kKeyString, "iso8859-1", "", 0),
    Key("name", kKeyString, "", "", 0),
    Key("run-together", kKeyBool, "", "", 'c'),
    Key("run-together-limit", kKeyInt, "", "", 'c'),
    Key("run-together-middle", kKeyString, "", "", 0),
    Key("run-together-min", kKeyInt, "", "", 'c'),
    Key("soundslike", kKeyString, "generic", "", 0),
    Key("special", kKeyString, "", "", 0),
    Key("ignore-accents", kKeyBool, "", "", 'c'),
    Key("use-soundslike", kKeyBool, "", "", 0),
    Key("keyboard", kKeyString, "standard", "", 'c'),
};
// The header declares the array without a bound, so its end has to be computed here, where the
// size is known.
const PhonKeyInfo* const kLangConfigKeysEnd = kLangConfigKeys + std::size(kLangConfigKeys);

// "(default)" is ordinary text to the queries: for "ignore" retrieve_int gives 0 because it is not
// a number, and for "save-repl" retrieve_bool gives 0 because it does not begin with 't'. merge
// skips a stored value with this text.
const PhonKeyInfo kGeneralConfigKeys[] = {
    Key("language-tag", kKeyString, "en", "language code", 0),
    Key("encoding", kKeyString, "iso8859-1", "encoding to expect data to be in", 0),
    Key("spelling", kKeyString, "", "spelling for languages with more than one", 0),
    Key("jargon", kKeyString, "", "extra information for the word list", 0),
    Key("ignore", kKeyInt, "(default)", "ignore words <= n chars", 0),
    Key("sug-mode", kKeyString, "(default)", "suggestion mode", 0),
    Key("run-together", kKeyBool, "(default)", "consider run-together words legal", 0),
    Key("personal", kKeyString, "(default)", "personal word list to use", 0),
    Key("ignore-repl", kKeyBool, "(default)", "ignore commands to store replacement pairs", 0),
    Key("save-repl", kKeyBool, "(default)", "save replacement pairs on save all", 0),
    Key("repl", kKeyString, "(default)", "replacements list file name", 0),
    Key("word-list-path", kKeyList, "", "Search path for word list information files", 0),
    Key("module-search-order", kKeyList, "rules,plain", "", 0),
    Key("master", kKeyString, "", nullptr, 0),
    Key("master-flags", kKeyString, "", nullptr, 0),
    Key("module", kKeyString, "", nullptr, 0),
    Key("data-dir", kKeyString, "", "", 'r'),
};
const PhonKeyInfo* const kGeneralConfigKeysEnd = kGeneralConfigKeys + std::size(kGeneralConfigKeys);

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Reads the next key and value: '#' starts a comment, blank lines are skipped.
bool getdata_pair(PhonGetLine& reader, std::string& key, std::string& value) {
  PhonString line;
  while (reader.getline(line)) {
    const char* text = line.c_str();
    // A '#' ends the line wherever it stands, so neither a key nor a value can contain one.
    const char* end = std::strchr(text, '#');
    if (end == nullptr) {
      end = text + line.size();
    }
    while (text < end && IsBlank(*text)) {
      ++text;
    }
    if (text == end) {
      continue;
    }
    const char* keyEnd = text;
    while (keyEnd < end && !IsBlank(*keyEnd)) {
      ++keyEnd;
    }
    key.assign(text, keyEnd);
    const char* v = keyEnd;
    while (v < end && IsBlank(*v)) {
      ++v;
    }
    // Blanks are trimmed only at the ends, so blanks inside a value survive. "charset iso8859-7  #
    // Greek" gives "charset" and "iso8859-7"; a key standing alone gives an empty value, which
    // replace takes as true for a bool.
    const char* vEnd = end;
    while (vEnd > v && IsBlank(vEnd[-1])) {
      --vEnd;
    }
    value.assign(v, vEnd);
    return true;
  }
  return false;
}

// Reads a whole text as the "%i" conversion does: decimal, 0x hexadecimal,
// leading-0 octal, with an optional sign. False for anything else, for
// trailing bytes and for values outside 32 bits.
bool ReadInteger(const char* text, long& out) {
  while (IsBlank(*text)) {
    ++text;
  }
  if (*text == 0) {
    return false;
  }
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would reject
  // a good number.
  errno = 0;
  char* end = nullptr;
  // Parsing as long long lets the 32-bit range be checked before the cast, even where long has
  // only 32 bits. Base 0 makes "0x10" 16 and "010" 8.
  const long long value = std::strtoll(text, &end, 0);
  if (end == text || *end != 0 || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
    return false;
  }
  out = static_cast<long>(value);
  return true;
}

}  // namespace

// Walks the tables in stages, keeping a current range and moving to the next one when it runs out.
// The main range is copied at construction, while the extra and module ranges are read from the
// store when their stage begins, so the store must outlive the walk.
class PossibleElements : public PhonKeyInfoEmulation {
 public:
  PossibleElements(const PhonConfigImpl& store, bool includeExtra)
      : m_store(&store), m_includeExtra(includeExtra), m_current(store.m_mainBegin), m_end(store.m_mainEnd) {}
  PhonKeyInfoEmulation* clone() const override { return new PossibleElements(*this); }
  // A null pointer or another iterator type fails the cast and leaves this walk where it was.
  void assign(const PhonKeyInfoEmulation* other) override {
    if (const auto* same = dynamic_cast<const PossibleElements*>(other)) {
      *this = *same;
    }
  }
  // Turns true only after next has returned null. With 11 main keys and nothing else it is still
  // false after the eleventh key, because the later stages have not been tried yet.
  bool at_end() const override {
    return m_stage > 1 && m_current == m_end && m_module == m_store->m_modulesEnd;
  }
  const PhonKeyInfo* next() override {
    // A loop, not a single test, because the range just entered may be empty and must be passed
    // over too.
    while (m_current == m_end) {
      if (m_stage == 0) {
        m_stage = 1;
        if (m_includeExtra && m_store->m_extraBegin != nullptr) {
          m_current = m_store->m_extraBegin;
          m_end = m_store->m_extraEnd;
        }
      } else if (m_stage == 1) {
        m_stage = 2;
        m_module = m_store->m_modulesBegin;
        if (m_module != m_store->m_modulesEnd) {
          m_current = m_module->begin;
          m_end = m_module->end;
        }
      } else if (m_module != m_store->m_modulesEnd && ++m_module != m_store->m_modulesEnd) {
        // The condition above has already stepped m_module on, so this is the following module's
        // range.
        m_current = m_module->begin;
        m_end = m_module->end;
      } else {
        return nullptr;
      }
    }
    return m_current++;
  }

 private:
  const PhonConfigImpl* m_store;
  bool m_includeExtra;
  // 0 while in the main table, 1 once the extra table has had its turn, 2 in the modules.
  int m_stage = 0;
  const PhonKeyInfo* m_current;
  const PhonKeyInfo* m_end;
  const PhonModule* m_module = nullptr;
};

PhonConfigImpl::PhonConfigImpl(const char* name, const PhonKeyInfo* begin, const PhonKeyInfo* end)
    : m_name(name), m_mainBegin(begin), m_mainEnd(end) {}

// The committed flag, notifiers, scratch text and error are left at their initial values, so a
// copy starts open to changes and without listeners. The key tables are shared by pointer and must
// outlive both stores.
PhonConfigImpl::PhonConfigImpl(const PhonConfigImpl& other)
    : PhonConfig(),
      m_name(other.m_name),
      m_values(other.m_values),
      m_mainBegin(other.m_mainBegin),
      m_mainEnd(other.m_mainEnd),
      m_extraBegin(other.m_extraBegin),
      m_extraEnd(other.m_extraEnd),
      m_modulesBegin(other.m_modulesBegin),
      m_modulesEnd(other.m_modulesEnd) {}

// Returns false for null or another implementation and changes nothing then. The store keeps its
// own name, and its pending error is not cleared.
bool PhonConfigImpl::assign(const PhonConfig* other) {
  const auto* impl = dynamic_cast<const PhonConfigImpl*>(other);
  // Assigning a store to itself succeeds at once; going on would drop its notifiers and its
  // committed flag.
  if (impl == nullptr || impl == this) {
    return impl != nullptr;
  }
  m_values = impl->m_values;
  m_mainBegin = impl->m_mainBegin;
  m_mainEnd = impl->m_mainEnd;
  m_extraBegin = impl->m_extraBegin;
  m_extraEnd = impl->m_extraEnd;
  m_modulesBegin = impl->m_modulesBegin;
  m_modulesEnd = impl->m_modulesEnd;
  m_committed = false;
  m_notifiers.clear();
  return true;
}

// Only the pointers are kept, so the table must live as long as the store and its copies.
void PhonConfigImpl::set_extra(const PhonKeyInfo* begin, const PhonKeyInfo* end) {
  m_extraBegin = begin;
  m_extraEnd = end;
}

void PhonConfigImpl::set_modules(const PhonModule* begin, const PhonModule* end) {
  m_modulesBegin = begin;
  m_modulesEnd = end;
}

// Number 0 means no error. ConfigData::remove relies on it to tell a failure from a key that had
// no value.
void PhonConfigImpl::reset_error() {
  m_errorNumber = 0;
  m_errorMessage = "";
}

// The first match wins, in the order main, extra, modules, so a main key hides an extra key of the
// same name.
const PhonKeyInfo* PhonConfigImpl::FindKey(const char* key) const {
  for (const PhonKeyInfo* i = m_mainBegin; i != m_mainEnd; ++i) {
    if (std::strcmp(i->name, key) == 0) {
      return i;
    }
  }
  for (const PhonKeyInfo* i = m_extraBegin; i != m_extraEnd; ++i) {
    if (std::strcmp(i->name, key) == 0) {
      return i;
    }
  }
  const char* dash = std::strchr(key, '-');
  if (dash == nullptr) {
    return nullptr;
  }
  // The text before the first '-' names the module, but the whole key is compared with its
  // entries: "mod-key" is looked up in module "mod" as "mod-key".
  const std::string module(key, dash);
  for (const PhonModule* m = m_modulesBegin; m != m_modulesEnd; ++m) {
    if (module == m->name) {
      for (const PhonKeyInfo* i = m->begin; i != m->end; ++i) {
        if (std::strcmp(i->name, key) == 0) {
          return i;
        }
      }
      // The first module of that name decides; a later one with the same name is not tried.
      return nullptr;
    }
  }
  return nullptr;
}

// Prefixes such as "add-" are not stripped here; replace removes them before it calls this.
const PhonKeyInfo* PhonConfigImpl::keyinfo(const char* key) {
  reset_error();
  const PhonKeyInfo* info = FindKey(key);
  if (info == nullptr) {
    set_error(unknown_key, key);
  }
  return info;
}

// The caller owns the returned walk.
PhonKeyInfoEmulation* PhonConfigImpl::possible_elements(bool include_extra) const {
  return new PossibleElements(*this, include_extra);
}

const char* PhonConfigImpl::get_default(const char* key) {
  const PhonKeyInfo* info = keyinfo(key);
  if (info == nullptr) {
    return nullptr;
  }
  // The result points into m_scratch, which the next get_default overwrites, so a caller that
  // needs the text for longer must copy it.
  m_scratch = info->def;
  return m_scratch.c_str();
}

// The result comes either from m_values or from m_scratch, so it should be used or copied before
// the store is called again. For a list key it is the raw stored text, such as ",+a,-b", without
// the default merged in.
const char* PhonConfigImpl::retrieve(const char* key) {
  reset_error();
  if (const char* value = m_values.lookup(key)) {
    // Only known keys are ever stored.
    return value;
  }
  return get_default(key);
}

// Returns -1 for an unknown key. Testing the first letter is enough because replace stores just
// "true" or "false" for a bool; an empty default counts as 0.
int PhonConfigImpl::retrieve_bool(const char* key) {
  const char* value = retrieve(key);
  if (value == nullptr) {
    return -1;
  }
  return value[0] == 't' ? 1 : 0;
}

// Returns -1 for an unknown key, but 0 both for a real zero and for text that is not a number,
// such as an empty default.
int PhonConfigImpl::retrieve_int(const char* key) {
  const char* value = retrieve(key);
  if (value == nullptr) {
    return -1;
  }
  long number = 0;
  return ReadInteger(value, number) ? static_cast<int>(number) : 0;
}

bool PhonConfigImpl::retrieve_list(const char* key, PhonMutableContainer& container) {
  const char* def = get_default(key);
  if (def == nullptr) {
    return false;
  }
  // The default goes first so that stored actions work on top of it. "rules,plain" with stored
  // ",+x" becomes "rules,plain,,+x", and itemize skips the empty place; a stored "!" wipes out the
  // default items before it.
  std::string text = def;
  if (const char* value = m_values.lookup(key)) {
    text += ',';
    text += value;
  }
  itemize(text.c_str(), container);
  return true;
}

// Strips one prefix at most: "dont-run-together" becomes "run-together", while "run-together"
// stays whole because "run" is not one of the three. An "all-" after the prefix is kept.
std::string base_name(const char* key) {
  const char* dash = std::strchr(key, '-');
  if (dash != nullptr) {
    const std::string prefix(key, dash);
    if (prefix == "add" || prefix == "rem" || prefix == "dont") {
      return dash + 1;
    }
  }
  return key;
}

// The prefix picks the action and the rest names the key. Nothing is stored until every check has
// passed, and notifiers are told after storing, so a handler that queries the store sees the new
// value.
bool PhonConfigImpl::replace(const char* key, const char* value) {
  // This comes before the prefix is split off, so the key must be given without one here. The
  // result is that of remove, which is false if no value was stored.
  if (std::strcmp(value, "<default>") == 0) {
    return remove(key);
  }
  reset_error();
  std::string prefix;
  std::string rest = key;
  bool clearAll = false;
  const char* dash = std::strchr(key, '-');
  if (dash != nullptr) {
    const std::string head(key, dash);
    if (head == "add" || head == "rem" || head == "dont") {
      prefix = head;
      rest = dash + 1;
      // Both "add-all-" and "rem-all-" lead to clearing: "rem-all-word-list-path" leaves
      // "word-list-path" with clearAll set.
      if (rest.compare(0, 4, "all-") == 0) {
        rest.erase(0, 4);
        clearAll = true;
      }
    }
  }
  const PhonKeyInfo* info = keyinfo(rest.c_str());
  if (info == nullptr) {
    return false;
  }
  if (info->otherData[1] != 0 && m_committed) {
    set_error(cant_change_value, rest.c_str());
    return false;
  }
  switch (info->type) {
    case kKeyString:
      if (!prefix.empty()) {
        set_error(unknown_key, rest.c_str());
        return false;
      }
      m_values.replace(rest.c_str(), value);
      for (PhonNotifier* n : m_notifiers) {
        n->string_changed(info, value);
      }
      return true;
    case kKeyInt: {
      long number = 0;
      if (!prefix.empty()) {
        set_error(unknown_key, rest.c_str());
        return false;
      }
      // Zero is accepted; only negative numbers and text that ReadInteger refuses are turned down.
      if (!ReadInteger(value, number) || number < 0) {
        set_error(bad_value, rest.c_str(), value, "a positive integer");
        return false;
      }
      // The text is stored as written, so "0x10" reads back as "0x10" and becomes 16 only in
      // retrieve_int.
      m_values.replace(rest.c_str(), value);
      for (PhonNotifier* n : m_notifiers) {
        n->int_changed(info, static_cast<int>(number));
      }
      return true;
    }
    case kKeyBool: {
      bool result;
      // With "dont" the value is not looked at, so "dont-run-together" stores "false" whatever
      // follows it.
      if (prefix == "dont" && !clearAll) {
        result = false;
      } else if (!prefix.empty()) {
        set_error(unknown_key, key);
        return false;
      } else if (std::strcmp(value, "false") == 0) {
        result = false;
      } else if (*value == 0 || std::strcmp(value, "true") == 0) {
        result = true;
      } else {
        set_error(bad_value, rest.c_str(), value, "either \"true\" or \"false\"");
        return false;
      }
      // Storing one fixed spelling turns an empty value into "true" and lets retrieve_bool check a
      // single letter.
      m_values.replace(rest.c_str(), result ? "true" : "false");
      for (PhonNotifier* n : m_notifiers) {
        n->bool_changed(info, result);
      }
      return true;
    }
    case kKeyList: {
      if (prefix.empty()) {
        set_error(list_set, rest.c_str());
        return false;
      }
      if (clearAll && *value != 0) {
        set_error(bad_value, key, value, "nothing");
        return false;
      }
      if (clearAll) {
        // The "!" replaces the whole history, since earlier actions no longer matter. It has to be
        // stored, not removed, or the default items would come back.
        m_values.replace(rest.c_str(), "!");
        for (PhonNotifier* n : m_notifiers) {
          n->list_cleared(info);
        }
        return true;
      }
      // Of the three prefixes only "add" begins with 'a', so "rem" and "dont" both remove.
      const char action = key[0] == 'a' ? '+' : '-';
      const char* old = m_values.lookup(rest.c_str());
      std::string stored = old != nullptr ? old : "";
      // The comma is added even to an empty history: adding "a" gives ",+a", then removing "b"
      // gives ",+a,-b". merge counts on this leading comma when it joins two histories.
      stored += ',';
      stored += action;
      stored += value;
      m_values.replace(rest.c_str(), stored.c_str());
      for (PhonNotifier* n : m_notifiers) {
        if (action == '+') {
          n->list_item_added(info, value);
        } else {
          n->list_item_removed(info, value);
        }
      }
      return true;
    }
    default:
      set_error(unknown_key, rest.c_str());
      return false;
  }
}

void PhonConfigImpl::SendListEvents(const PhonKeyInfo* info) {
  // Without listeners there is no need to build and split the list text.
  if (m_notifiers.empty()) {
    return;
  }
  // The list now in force reaches every notifier as cleared, then added item by item.
  class BlockChange : public PhonMutableContainer {
   public:
    BlockChange(const PhonKeyInfo* info, const std::vector<PhonNotifier*>& notifiers)
        : m_info(info), m_notifiers(notifiers) {}
    bool add(const char* item) override {
      for (PhonNotifier* n : m_notifiers) n->list_item_added(m_info, item);
      return true;
    }
    bool remove(const char* item) override {
      for (PhonNotifier* n : m_notifiers) n->list_item_removed(m_info, item);
      return true;
    }
    bool clear() override {
      for (PhonNotifier* n : m_notifiers) n->list_cleared(m_info);
      return true;
    }

   private:
    const PhonKeyInfo* m_info;
    const std::vector<PhonNotifier*>& m_notifiers;
  } block(info, m_notifiers);
  // retrieve_list replays the default and the stored actions into the adapter, which passes each
  // one on to all notifiers.
  retrieve_list(info->name, block);
}

// Returns whether an explicit value was stored. A false result with error number 0 means there was
// none; any other number means the key was refused.
bool PhonConfigImpl::remove(const char* key) {
  reset_error();
  const PhonKeyInfo* info = keyinfo(key);
  if (info == nullptr) {
    return false;
  }
  if (info->otherData[1] != 0 && m_committed) {
    set_error(cant_change_value, key);
    return false;
  }
  // The value must go first, so that the queries below find the default and report it as the new
  // value.
  const bool had = m_values.remove(key);
  switch (info->type) {
    case kKeyString: {
      const char* now = retrieve(key);
      for (PhonNotifier* n : m_notifiers) n->string_changed(info, now);
      break;
    }
    case kKeyInt: {
      const int now = retrieve_int(key);
      for (PhonNotifier* n : m_notifiers) n->int_changed(info, now);
      break;
    }
    case kKeyBool: {
      const int now = retrieve_bool(key);
      for (PhonNotifier* n : m_notifiers) n->bool_changed(info, now == 1);
      break;
    }
    case kKeyList:
      SendListEvents(info);
      break;
    default:
      break;
  }
  return had;
}

// Stops at the first pair that fails and leaves its error set. Pairs before it stay stored; there
// is no rollback.
bool PhonConfigImpl::read_in(PhonGetLine& reader) {
  std::string key;
  std::string value;
  while (getdata_pair(reader, key, value)) {
    if (!replace(key.c_str(), value.c_str())) {
      return false;
    }
  }
  return true;
}

bool PhonConfigImpl::read_in_stream(std::istream& stream) {
  PhonGetLineFromStream reader(stream, '\n');
  return read_in(reader);
}

bool PhonConfigImpl::read_in_string(const char* text) {
  // Here ';' ends a line, so "name x;charset cp1252" holds two pairs.
  PhonGetLineFromString reader(text, ';');
  return read_in(reader);
}

// Takes over the explicit values of other for keys this store knows. It writes straight to
// m_values, so values are not checked again and notifiers hear nothing.
void PhonConfigImpl::merge(PhonConfigImpl& other) {
  std::unique_ptr<PhonKeyInfoEmulation> keys(possible_elements(true));
  for (const PhonKeyInfo* info = keys->next(); info != nullptr; info = keys->next()) {
    const char* theirs = other.m_values.lookup(info->name);
    if (theirs == nullptr || std::strcmp(theirs, "(default)") == 0) {
      continue;
    }
    const char* mine = retrieve(info->name);
    if (mine != nullptr && std::strcmp(mine, theirs) == 0) {
      continue;
    }
    // Histories are joined, ",+a" and ",+b" giving ",+a,+b". One that starts with '!' clears
    // whatever came before, so it simply replaces ours.
    if (info->type == kKeyList && theirs[0] != '!') {
      // lookup is used because retrieve would return the default for an unset list, and
      // retrieve_list already puts the default in front.
      const char* own = m_values.lookup(info->name);
      const std::string combined = std::string(own != nullptr ? own : "") + theirs;
      m_values.replace(info->name, combined.c_str());
    } else {
      m_values.replace(info->name, theirs);
    }
  }
}

PhonConfigImpl* new_phon_config() { return new PhonConfigImpl("phon", kGeneralConfigKeys, kGeneralConfigKeysEnd); }

void itemize(const char* text, PhonMutableContainer& container) {
  const std::string copy = text;
  size_t i = 0;
  while (i < copy.size()) {
    // The cast matters: isspace is undefined for negative values, which bytes above 127 have where
    // char is signed.
    while (i < copy.size() && (copy[i] == ',' || std::isspace(static_cast<unsigned char>(copy[i])))) {
      ++i;
    }
    if (i >= copy.size()) {
      break;
    }
    char action = '+';
    if (copy[i] == '!') {
      // Clearing acts at once and needs no separator after it, so "a!b" adds a, clears, then adds
      // b.
      container.clear();
      ++i;
      continue;
    }
    if (copy[i] == '+' || copy[i] == '-') {
      action = copy[i++];
    }
    size_t end = copy.find_first_of(",!", i);
    if (end == std::string::npos) {
      end = copy.size();
    }
    size_t last = end;
    while (last > i && std::isspace(static_cast<unsigned char>(copy[last - 1]))) {
      --last;
    }
    // Blanks may also stand between the sign and the item, so "- b" removes "b".
    while (i < last && std::isspace(static_cast<unsigned char>(copy[i]))) {
      ++i;
    }
    // A sign with nothing after it yields no action.
    if (last > i) {
      const std::string item = copy.substr(i, last - i);
      if (action == '+') {
        container.add(item.c_str());
      } else {
        container.remove(item.c_str());
      }
    }
    // end is at a ',' or '!' or at the end of the text; the next round handles that character, so
    // a '!' is not lost.
    i = end;
  }
}

void ConfigData::read_in_stream(std::istream& stream) {
  if (!m_store.read_in_stream(stream)) {
    throw_exception("");
  }
}

// Returns a copy, so the result does not depend on the store's buffers. throw_exception does not
// return, so value is not null after the check.
std::string ConfigData::retrieve(const char* key) {
  const char* value = m_store.retrieve(key);
  if (value == nullptr) {
    throw_exception(key);
  }
  return value;
}

bool ConfigData::remove(const char* key) {
  const bool removed = m_store.remove(key);
  // Removing a key that merely had no value is not an error and just gives false.
  if (!removed && m_store.error_number() != 0) {
    throw_exception(key);
  }
  return removed;
}

void ConfigData::throw_exception(const std::string& key) const {
  if (m_store.error_number() == kErrUnknownKey) {
    throw UnknownKey(key, m_store.error_message());
  }
  // The second argument selects the other overload, which sorts out the remaining error numbers.
  throw_exception(key, "");
}

void ConfigData::throw_exception(const std::string& key, const std::string& value) const {
  switch (m_store.error_number()) {
    case kErrCantChangeValue:
      throw CantChangeValue(key, m_store.error_message());
    case kErrBadValue:
      throw BadValue(key, value, "", m_store.error_message());
    case kErrUnknownKey:
      throw UnknownKey(key, m_store.error_message());
    default:
      // Other numbers do not arise with the language keys; report them plainly.
      throw Exception(m_store.error_message(), m_store.error_number() != 0 ? m_store.error_number() : kErrOther);
  }
}

// Only a read failure names the file; any other pending error is thrown as its own type.
void ConfigData::throw_file_exception(const std::string& file) const {
  if (m_store.error_number() == kErrCantReadFile) {
    throw CantReadFile(file);
  }
  throw_exception("");
}

}  // namespace phon

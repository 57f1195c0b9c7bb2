/*
 * Turns the text of an affix file into lookup tables and expands dictionary entries with them,
 * working in code points so that strips and conditions count characters, not bytes. Load reads the
 * lines in three passes, the encoding and flag kind, then the aliases, then the special flags and
 * affix classes, because each pass depends on the one before. ExpandLine relies on that state, so
 * Load has to succeed first; Load adds to the members without resetting them, so each affix file
 * needs its own object. Suffixed forms are built before prefixed ones, since the prefixes are then
 * crossed with them.
 */
#include "tools/alpharec_dict/hunspell_expander.h"

#include <iconv.h>

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

namespace alpharec_dict {

namespace {

// Runs of blanks count as one separator and no empty field is ever returned, which is why callers
// may read f[0][0] once they know a field exists.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    if (end > at) out.push_back(line.substr(at, end - at));
    at = end;
  }
  return out;
}

// An empty string is not a number; ParseFlags relies on this to refuse "1,,2".
bool AllDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Converts bytes of an encoding to UTF-8; false when iconv refuses them.
bool ToUtf8(const std::string& encoding, const std::string& in, std::string* out) {
  if (encoding == "UTF-8") {
    *out = in;
    return true;
  }
  iconv_t cd = iconv_open("UTF-8", encoding.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // A UTF-8 character takes at most four bytes, so one iconv call is enough when each input byte
  // yields at most one character. If the room did run out, iconv would fail and the text would be
  // refused, not cut short.
  std::string buffer(in.size() * 4 + 8, '\0');
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = buffer.data();
  size_t dstLeft = buffer.size();
  const bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1);
  iconv_close(cd);
  if (!ok) return false;
  // iconv lowers dstLeft by what it writes: three input bytes get a buffer of 20, and six bytes
  // written leave 14, so the result keeps 6.
  buffer.resize(buffer.size() - dstLeft);
  *out = buffer;
  return true;
}

// hunspell names ISO8859-n and microsoft-cp125n; iconv knows both spelt
// with a dash and as CP125n.
std::string IconvName(const std::string& set) {
  // The prefixes cut off are 8 and 12 characters long: "ISO8859-2" becomes "ISO-8859-2" and
  // "microsoft-cp1251" becomes "CP1251". Other names go to iconv unchanged.
  if (set.rfind("ISO8859-", 0) == 0) return "ISO-8859-" + set.substr(8);
  if (set.rfind("microsoft-cp", 0) == 0) return "CP" + set.substr(12);
  return set;
}

}  // namespace

bool DecodeUtf8(const std::string& text, std::u32string* out) {
  out->clear();
  for (size_t i = 0; i < text.size();) {
    const uint8_t b = static_cast<uint8_t>(text[i]);
    // The high bits of the lead byte give the number of bytes that follow; a continuation byte in
    // lead position, or 0xF8 and above, gives -1 and is refused.
    int32_t extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    // The last byte of the sequence must lie inside the text, so a character cut off at the end
    // fails here, before the loop below could read past it.
    if (extra < 0 || i + static_cast<size_t>(extra) >= text.size()) return false;
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    for (int32_t k = 1; k <= extra; ++k) {
      const uint8_t t = static_cast<uint8_t>(text[i + static_cast<size_t>(k)]);
      if ((t & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: C3 A9 starts as 3, then 3 << 6 | 0x29 gives 0xE9.
      c = (c << 6) | (t & 0x3F);
    }
    out->push_back(c);
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

std::string EncodeUtf8(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      // U+0151 takes this branch: 0x151 >> 6 is 5, giving C5, and the low six bits 0x11 give 91.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// UTF-8 files take the same path: ToUtf8 copies their bytes unchecked and DecodeUtf8 then refuses
// malformed ones.
bool CHunspellExpander::Decode(const std::string& text, std::u32string* out) const {
  std::string utf8;
  return ToUtf8(encoding_, text, &utf8) && DecodeUtf8(utf8, out);
}

// Empty text means no flags and succeeds. After a failure the list may hold the flags read before
// the bad one, so callers must not use it.
bool CHunspellExpander::ParseFlags(const std::string& text, std::vector<uint32_t>* flags) const {
  flags->clear();
  if (text.empty()) return true;
  // Once aliases exist, a purely numeric field is an alias number even under the num kind; "3,4"
  // holds a comma and is still read as two flags.
  if (!aliases_.empty() && AllDigits(text)) {
    const unsigned long index = std::strtoul(text.c_str(), nullptr, 10);
    // Aliases count from 1. strtoul answers a number too large with its maximum, so overflow is
    // refused here too.
    if (index < 1 || index > aliases_.size()) return false;
    *flags = aliases_[index - 1];
    return true;
  }
  switch (kind_) {
    case EFlagKind::kChar:
      // The cast keeps bytes from 0x80 up from turning into huge values by sign extension; Load's
      // oneFlag casts the same way, so the two compare equal.
      for (char c : text) flags->push_back(static_cast<uint8_t>(c));
      return true;
    case EFlagKind::kLong:
      if (text.size() % 2 != 0) return false;
      for (size_t i = 0; i < text.size(); i += 2) {
        // The first byte goes high: "Ab" becomes 0x4162.
        flags->push_back(static_cast<uint32_t>(static_cast<uint8_t>(text[i])) << 8 | static_cast<uint8_t>(text[i + 1]));
      }
      return true;
    case EFlagKind::kNum: {
      size_t at = 0;
      // The comparison includes the end so that a trailing comma is caught: "12," leads to an
      // empty number at position 3, which is refused. After a proper last number, at is one past
      // the size and the loop ends.
      while (at <= text.size()) {
        size_t end = text.find(',', at);
        if (end == std::string::npos) end = text.size();
        const std::string number = text.substr(at, end - at);
        if (!AllDigits(number) || number.size() > 6) return false;
        flags->push_back(static_cast<uint32_t>(std::strtoul(number.c_str(), nullptr, 10)));
        at = end + 1;
      }
      return true;
    }
    case EFlagKind::kUtf8: {
      std::u32string points;
      if (!DecodeUtf8(text, &points)) return false;
      for (char32_t c : points) flags->push_back(c);
      return true;
    }
  }
  return false;
}

bool CHunspellExpander::HasFlag(const std::vector<uint32_t>& flags, uint32_t flag) const {
  return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

// The low bit of the key tells prefix from suffix, so one flag can name a class of each: flag 65
// has key 131 as a prefix and 130 as a suffix. Null means that the flag names no class of that
// sort. The pointer leads into classes_ and would not survive a Load that adds classes.
const CHunspellExpander::SClass* CHunspellExpander::Find(uint32_t flag, bool prefix) const {
  const auto it = index_.find(static_cast<uint64_t>(flag) << 1 | (prefix ? 1 : 0));
  return it != index_.end() ? &classes_[it->second] : nullptr;
}

bool CHunspellExpander::Load(const std::string& affixes, std::string* error) {
  // Flags are parsed by kind, so the FLAG and AF lines are read first.
  std::vector<std::string> lines;
  // Blank lines are kept so that an index plus one is the line number reported in errors.
  for (size_t at = 0; at < affixes.size();) {
    size_t end = affixes.find('\n', at);
    if (end == std::string::npos) end = affixes.size();
    std::string line = affixes.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  auto fail = [&](size_t n, const std::string& why) {
    *error = "line " + std::to_string(n + 1) + ": " + why;
    return false;
  };
  bool aliasCount = false;
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::vector<std::string> f = Fields(lines[n]);
    // FULLSTRIP stands alone on its line, so it is tested before lines with fewer than two fields
    // are skipped.
    if (!f.empty() && f[0] == "FULLSTRIP") fullStrip_ = true;
    if (f.size() < 2 || f[0][0] == '#') continue;
    if (f[0] == "SET") encoding_ = IconvName(f[1]);
    if (f[0] == "FLAG") {
      if (f[1] == "long") kind_ = EFlagKind::kLong;
      else if (f[1] == "num") kind_ = EFlagKind::kNum;
      else if (f[1] == "UTF-8") kind_ = EFlagKind::kUtf8;
      else return fail(n, "unknown flag kind " + f[1]);
    }
  }
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::vector<std::string> f = Fields(lines[n]);
    if (f.size() < 2 || f[0] != "AF") continue;
    // Only the first numeric AF line is the count. Under the num kind, "AF 2", "AF 15", "AF 7"
    // give two aliases, holding flags 15 and 7.
    if (!aliasCount && AllDigits(f[1])) {
      aliasCount = true;  // the first AF line counts the aliases
      continue;
    }
    std::vector<uint32_t> flags;
    // An alias is written in the flag kind, never as another alias.
    std::vector<std::vector<uint32_t>> kept;
    // With the table swapped out, ParseFlags finds no aliases and reads a number as a flag. It is
    // swapped back before the failure test, so the aliases survive either way.
    kept.swap(aliases_);
    const bool ok = ParseFlags(f[1], &flags);
    kept.swap(aliases_);
    if (!ok) return fail(n, "unreadable alias " + f[1]);
    aliases_.push_back(flags);
  }
  auto oneFlag = [&](const std::string& text, uint32_t* flag) {
    // Single-byte flags: hunspell takes the first byte of a longer field (a
    // UTF-8 letter written as a flag), and so matches its stems' flags.
    if (kind_ == EFlagKind::kChar && !text.empty()) {
      *flag = static_cast<uint8_t>(text[0]);
      return true;
    }
    std::vector<std::vector<uint32_t>> kept;
    kept.swap(aliases_);
    std::vector<uint32_t> flags;
    // Exactly one flag must result: under the long kind "ABCD" is two flags and is refused.
    const bool ok = ParseFlags(text, &flags) && flags.size() == 1;
    kept.swap(aliases_);
    if (ok) *flag = flags[0];
    return ok;
  };
  std::unordered_map<uint64_t, size_t> open;  // class key -> rules still to read
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::vector<std::string> f = Fields(lines[n]);
    if (f.size() < 2 || f[0][0] == '#') continue;
    // The have members record that a special flag was given; the flag value alone could not, since
    // 0 is both the default and a readable num flag.
    if (f[0] == "NEEDAFFIX" && !(haveNeedAffix_ = oneFlag(f[1], &needAffix_))) return fail(n, "bad NEEDAFFIX");
    if (f[0] == "ONLYINCOMPOUND" && !(haveOnlyInCompound_ = oneFlag(f[1], &onlyInCompound_))) {
      return fail(n, "bad ONLYINCOMPOUND");
    }
    if (f[0] == "FORBIDDENWORD" && !(haveForbidden_ = oneFlag(f[1], &forbidden_))) return fail(n, "bad FORBIDDENWORD");
    if (f[0] != "PFX" && f[0] != "SFX") continue;
    const bool prefix = f[0] == "PFX";
    uint32_t flag = 0;
    if (f.size() < 4 || !oneFlag(f[1], &flag)) return fail(n, "bad affix line");
    const uint64_t key = static_cast<uint64_t>(flag) << 1 | (prefix ? 1 : 0);
    auto it = open.find(key);
    // Headers and rules begin alike, so only the count of rules still owed tells them apart. After
    // "SFX A Y 1" the next SFX A line is a rule, and the one after that must be a header again.
    if (it == open.end() || it->second == 0) {
      // A class header: flag, cross product Y or N, rule count.
      if ((f[2] != "Y" && f[2] != "N") || !AllDigits(f[3])) return fail(n, "bad affix header");
      SClass c;
      c.flag = flag;
      c.prefix = prefix;
      c.cross = f[2] == "Y";
      // A second header of a flag adds its rules to the first class.
      if (index_.count(key) == 0) {
        // The class is stored by index because classes_ may move its elements as it grows. For a
        // repeated header the Y or N of the first one stays in force.
        index_[key] = classes_.size();
        classes_.push_back(c);
      }
      open[key] = std::strtoul(f[3].c_str(), nullptr, 10);
      continue;
    }
    // A rule without a condition applies to every word, as in hunspell.
    const std::string condition = f.size() >= 5 ? f[4] : ".";
    --it->second;
    SRule rule;
    std::string add = f[3];
    // The flags are split off before the text is compared with "0", so "0/X" adds no letters but
    // still continues with the suffixes of X.
    const size_t slash = add.find('/');
    if (slash != std::string::npos) {
      if (!ParseFlags(add.substr(slash + 1), &rule.flags)) return fail(n, "unreadable continuation flags");
      add.resize(slash);
    }
    if (f[2] != "0" && !Decode(f[2], &rule.strip)) return fail(n, "undecodable strip");
    if (add != "0" && !Decode(add, &rule.add)) return fail(n, "undecodable affix");
    std::u32string cond;
    if (!Decode(condition, &cond)) return fail(n, "undecodable condition");
    // A lone dot leaves the item list empty, which demands nothing of the word. Otherwise each
    // item stands for one character: "[^aeiou]y" becomes a negated set and the set "y".
    if (cond != U".") {
      for (size_t i = 0; i < cond.size(); ++i) {
        SCondition::SItem item;
        if (cond[i] == U'.') {
          item.any = true;
        } else if (cond[i] == U'[') {
          const size_t close = cond.find(U']', i);
          if (close == std::u32string::npos) return fail(n, "unclosed condition");
          size_t from = i + 1;
          if (from < close && cond[from] == U'^') {
            item.negated = true;
            ++from;
          }
          item.set = cond.substr(from, close - from);
          // The loop's own increment then steps past the bracket.
          i = close;
        } else {
          item.set = cond.substr(i, 1);
        }
        rule.condition.items.push_back(item);
      }
    }
    classes_[index_[key]].rules.push_back(std::move(rule));
  }
  return true;
}

namespace {

// The any member decides, not an empty set: "[]" matches no character and "[^]" matches each one.
bool ItemMatches(const CHunspellExpander::SCondition::SItem& item, char32_t c) {
  if (item.any) return true;
  const bool in = item.set.find(c) != std::u32string::npos;
  return item.negated ? !in : in;
}

// Whether a rule applies to a word: it begins (prefix) or ends (suffix) with
// the strip and with the condition, and (unless the file allows FULLSTRIP)
// keeps a character of the word.
bool Applies(const CHunspellExpander::SRule& rule, const std::u32string& word, bool prefix, bool fullStrip) {
  const size_t k = rule.condition.items.size();
  // These length checks come first because the comparisons and the subtractions from word.size()
  // below depend on them.
  if (word.size() < k || word.size() < rule.strip.size()) return false;
  if (!fullStrip && word.size() == rule.strip.size()) return false;
  if (prefix) {
    if (word.compare(0, rule.strip.size(), rule.strip) != 0) return false;
    for (size_t i = 0; i < k; ++i) {
      if (!ItemMatches(rule.condition.items[i], word[i])) return false;
    }
  } else {
    if (word.compare(word.size() - rule.strip.size(), rule.strip.size(), rule.strip) != 0) return false;
    for (size_t i = 0; i < k; ++i) {
      // The last item is lined up with the last character. For "happy" and "[^aeiou]y", k is 2, so
      // the items test positions 3 and 4, "p" and "y". The word is tested before anything is
      // stripped.
      if (!ItemMatches(rule.condition.items[i], word[word.size() - k + i])) return false;
    }
  }
  return true;
}

// Call it only after Applies has accepted the same rule and word; a strip longer than the word
// would make the suffix subtraction wrap. Stripping "y" and adding "ies" turns "city" into
// "cities".
std::u32string ApplyRule(const CHunspellExpander::SRule& rule, const std::u32string& word, bool prefix) {
  if (prefix) return rule.add + word.substr(rule.strip.size());
  return word.substr(0, word.size() - rule.strip.size()) + rule.add;
}

}  // namespace

bool CHunspellExpander::ExpandLine(const std::string& line, std::vector<std::string>* out, size_t maxForms,
                                   size_t* capped, int32_t suffixLevels) {
  std::string entry = line;
  const size_t field = entry.find_first_of(" \t");
  if (field != std::string::npos) entry.resize(field);
  if (entry.empty()) return true;
  std::string wordBytes = entry, flagText;
  for (size_t i = 0; i < entry.size(); ++i) {
    // A slash after a backslash belongs to the word: "km\/h/S" splits into "km\/h" and the flags
    // "S". The backslash is removed only after the split, or the two slashes would look alike. A
    // slash in first place leaves an empty stem, which is refused below.
    if (entry[i] == '/' && (i == 0 || entry[i - 1] != '\\')) {
      wordBytes = entry.substr(0, i);
      flagText = entry.substr(i + 1);
      break;
    }
  }
  for (size_t at; (at = wordBytes.find("\\/")) != std::string::npos;) wordBytes.replace(at, 2, "/");
  std::u32string stem;
  std::vector<uint32_t> flags;
  if (!Decode(wordBytes, &stem) || stem.empty() || !ParseFlags(flagText, &flags)) return false;
  std::vector<std::u32string> forms;
  size_t made = 0;
  auto excluded = [&](const std::vector<uint32_t>& f) {
    return (haveOnlyInCompound_ && HasFlag(f, onlyInCompound_)) || (haveForbidden_ && HasFlag(f, forbidden_));
  };
  auto needs = [&](const std::vector<uint32_t>& f) { return haveNeedAffix_ && HasFlag(f, needAffix_); };
  // Forms are not compared with earlier ones, so a repeated form takes up room under maxForms
  // again. Past the limit the expansion still runs to its end so that capped gets the full count;
  // it is added to, not reset. FULLSTRIP can produce an empty form, which is dropped.
  auto emit = [&](const std::u32string& w) {
    if (w.empty()) return;
    if (made < maxForms) {
      forms.push_back(w);
      ++made;
    } else if (capped != nullptr) {
      ++*capped;
    }
  };
  if (excluded(flags)) return true;
  // A stem that needs an affix is held back, but its affixed forms are still built below.
  if (!needs(flags)) emit(stem);
  // Suffixed forms, two levels, remembered for the prefixes' cross products.
  std::vector<std::u32string> crossable;
  for (uint32_t flag : flags) {
    const SClass* c = Find(flag, false);
    if (c == nullptr) continue;
    for (const SRule& r : c->rules) {
      if (!Applies(r, stem, false, fullStrip_) || excluded(r.flags)) continue;
      const std::u32string one = ApplyRule(r, stem, false);
      // A form that needs a further affix is neither written nor crossed with prefixes, yet it
      // still serves as the base for the second suffix.
      if (!needs(r.flags)) {
        emit(one);
        if (c->cross) crossable.push_back(one);
      }
      for (uint32_t next : r.flags) {
        const SClass* c2 = suffixLevels >= 2 ? Find(next, false) : nullptr;
        if (c2 == nullptr) continue;
        for (const SRule& r2 : c2->rules) {
          // No third level follows, so a second suffix that itself needs an affix can never be
          // completed and is skipped.
          if (!Applies(r2, one, false, fullStrip_) || excluded(r2.flags) || needs(r2.flags)) continue;
          const std::u32string two = ApplyRule(r2, one, false);
          emit(two);
          // Both suffix classes must allow the cross product before a prefix may join them.
          if (c->cross && c2->cross) crossable.push_back(two);
        }
      }
    }
  }
  // Prefixed forms, alone and with every cross-product suffix form, and the
  // suffixes a prefix's own continuation flags allow.
  for (uint32_t flag : flags) {
    const SClass* c = Find(flag, true);
    if (c == nullptr) continue;
    for (const SRule& r : c->rules) {
      if (!Applies(r, stem, true, fullStrip_) || excluded(r.flags)) continue;
      const std::u32string prefixed = ApplyRule(r, stem, true);
      // A prefix alone does not satisfy a stem that needs an affix; the same stem can still get
      // the prefix through its suffixed forms.
      if (!needs(r.flags) && !needs(flags)) emit(prefixed);
      if (c->cross) {
        for (const std::u32string& s : crossable) {
          // The rule is tested again because a suffix may have changed the characters that its
          // condition looks at.
          if (Applies(r, s, true, fullStrip_)) emit(ApplyRule(r, s, true));
        }
      }
      // These suffixes depend neither on the cross setting of the prefix class nor on
      // suffixLevels.
      for (uint32_t next : r.flags) {
        const SClass* c2 = Find(next, false);
        if (c2 == nullptr) continue;
        for (const SRule& r2 : c2->rules) {
          if (Applies(r2, prefixed, false, fullStrip_) && !excluded(r2.flags) && !needs(r2.flags)) {
            emit(ApplyRule(r2, prefixed, false));
          }
        }
      }
    }
  }
  // Forms reach out only here, after each failure return, so an unreadable line leaves it
  // untouched.
  for (const std::u32string& w : forms) out->push_back(EncodeUtf8(w));
  return true;
}

}  // namespace alpharec_dict

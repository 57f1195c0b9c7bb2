/*
 * Builds dictionary records in GBK or Big5 from UTF-8 word lists, hand-written lists and the
 * Unihan tables. The loaders fill structures that the caller owns and return false with a message
 * when a file cannot be opened. MakeRecords runs after them: it maps tags, spells each word in the
 * code page, adds reading and gloss for single characters and appends the results. Words the code
 * page cannot express drop out there without an error.
 */
#include "tools/hanseg_dict/dict_sources.h"

#include <bzlib.h>
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "platform/files/byte_order.h"

namespace seg::tools {

namespace {

constexpr size_t kMaxKeyBytes = 47;     // a word fits a result entry
constexpr size_t kMaxGlossBytes = 60;   // a short definition; every match reads it

// Keeps empty fields, so two tabs in a row give an empty item between them. The result has at
// least one field even for an empty line, which lets LoadHandLists read f[0] without a check.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) {
      return fields;
    }
    start = tab + 1;
  }
}

// Unlike SplitTabs, runs of white space count as one separator and a blank text gives no items. A
// CR at the end of a line is dropped as white space too.
std::vector<std::string> SplitSpaces(const std::string& text) {
  std::vector<std::string> items;
  std::istringstream in(text);
  std::string item;
  while (in >> item) {
    items.push_back(item);
  }
  return items;
}

bool ParseCodePoint(const std::string& s, char32_t* cp) {
  // The shortest form accepted is "U+" with four digits, as in U+4E2D, which gives 0x4E2D.
  // Anything left after the hexadecimal digits makes the whole item invalid.
  if (s.size() < 6 || s.compare(0, 2, "U+") != 0) {
    return false;
  }
  char* end = nullptr;
  const unsigned long v = std::strtoul(s.c_str() + 2, &end, 16);
  if (end == nullptr || *end != '\0' || v > 0x10FFFF) {
    return false;
  }
  *cp = static_cast<char32_t>(v);
  return true;
}

// Part of speech and marker letters of a word-list tag.
void MapTag(const std::string& tag, std::string* pos, std::string* markers) {
  markers->clear();
  // The first letter decides for most classes, so "ad" maps like "a", while "vi", "z" and "b" are
  // compared as whole tags. An empty tag, or one without a rule, becomes a noun.
  const char t = tag.empty() ? 'n' : tag[0];
  // Has to come before the test for 'v', which would otherwise make it "vt".
  if (tag == "vi") {
    *pos = "vi";
  } else if (t == 'v') {
    *pos = "vt";
  } else if (t == 'a' || tag == "z" || tag == "b") {
    *pos = "adj";
  } else if (t == 'd') {
    *pos = "adv";
  } else if (t == 'p') {
    *pos = "prep";
  } else if (t == 'c') {
    *pos = "conj";
  } else if (t == 'u' || t == 'y' || t == 'e' || t == 'o' || t == 'k' || t == 'h') {
    *pos = "aux";
  } else {
    *pos = "noun";
  }
  // Markers are chosen apart from the part of speech: "q" is a noun with marker "h", the same pair
  // MakeRecords gives the hand-listed measure words.
  if (tag == "q") {
    *markers = "h";
  } else if (tag == "t" || tag == "tg") {
    *markers = "t";
  } else if (tag == "nr" || tag == "nrt" || tag == "nrfg") {
    *markers = "N";
  }
}

// Cuts a code-page string to at most n bytes without splitting a character.
std::string CutBytes(const std::string& s, size_t n) {
  if (s.size() <= n) {
    return s;
  }
  size_t i = 0;
  while (i < n) {
    // A byte of 0x81 or more leads a two-byte character. With n = 60 and such a character starting
    // at byte 59, 59 + 2 passes the limit, so the cut falls at 59.
    const size_t step = static_cast<unsigned char>(s[i]) >= 0x81 ? 2 : 1;
    if (i + step > n) {
      break;
    }
    i += step;
  }
  return s.substr(0, i);
}

// Backslash separates the fields of the lines MakeRecords builds, so one inside free text would
// shift the fields after it. Replacing with a space keeps the length.
std::string Clean(std::string s) {
  for (char& c : s) {
    if (c == '\\' || c == '\r' || c == '\n' || c == '\t') {
      c = ' ';
    }
  }
  return s;
}

bool HasDoubleByte(const std::string& s) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) >= 0x81) {
      return true;
    }
  }
  return false;
}

// A key needs at least one double-byte character, so plain ASCII words are refused. The limit of
// 47 bytes admits 23 double-byte characters (46 bytes) but not 24.
bool UsableKey(const std::string& key) {
  if (key.empty() || key.size() > kMaxKeyBytes || !HasDoubleByte(key)) {
    return false;
  }
  for (const char c : key) {
    const auto u = static_cast<unsigned char>(c);
    // Tests bytes, not characters: a double-byte character whose second byte is 0x5C is refused
    // just like a plain backslash. Values below 0x21 are control characters and the space.
    if (u < 0x21 || c == '\\' || c == 0x7F) {
      return false;
    }
  }
  return true;
}

// Spellings of a simplified word in traditional characters (at most max).
std::vector<std::u32string> TraditionalSpellings(const std::u32string& word, const SUnihan& unihan, size_t max) {
  // One empty spelling is the seed that each character's choices extend; starting with no spelling
  // at all would leave nothing to extend.
  std::vector<std::u32string> spellings = {U""};
  for (const char32_t cp : word) {
    const auto it = unihan.traditional.find(cp);
    // A character without an entry stands for itself. One with an entry is replaced by its listed
    // variants, and is itself kept only if it is among them.
    std::vector<char32_t> choices = it == unihan.traditional.end() ? std::vector<char32_t>{cp} : it->second;
    std::vector<std::u32string> next;
    for (const std::u32string& s : spellings) {
      for (const char32_t c : choices) {
        // The limit holds after every character, not just at the end, so the list cannot grow as
        // the product of all choices. With max 3 and two characters of two variants each, the
        // fourth combination is dropped.
        if (next.size() < max) {
          next.push_back(s + c);
        }
      }
    }
    spellings = std::move(next);
  }
  return spellings;
}

}  // namespace

// A failed iconv_open is not reported here; cd_ then holds -1, and Convert returns false on each
// call.
CCodeConverter::CCodeConverter(ECodePage page)
    : cd_(iconv_open(page == ECodePage::kGbk ? "GBK" : "BIG5", "UTF-8")) {}

CCodeConverter::~CCodeConverter() {
  if (cd_ != reinterpret_cast<void*>(-1)) {
    iconv_close(static_cast<iconv_t>(cd_));
  }
}

bool CCodeConverter::Convert(const std::string& utf8, std::string* out) {
  out->clear();
  if (cd_ == reinterpret_cast<void*>(-1)) {
    return false;
  }
  // Puts the converter back in its initial state, since the same descriptor serves many strings
  // and an earlier call may have stopped midway.
  iconv(static_cast<iconv_t>(cd_), nullptr, nullptr, nullptr, nullptr);
  std::string in = utf8;
  char* src = in.data();
  size_t left = in.size();
  char buffer[256];
  while (left > 0) {
    char* dst = buffer;
    size_t room = sizeof(buffer);
    const size_t r = iconv(static_cast<iconv_t>(cd_), &src, &left, &dst, &room);
    out->append(buffer, static_cast<size_t>(dst - buffer));
    // E2BIG only means that the 256-byte buffer is full, so the loop goes on with the rest of the
    // input. Other errors end the conversion, and out then holds just the part before the failure.
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      return false;
    }
  }
  return true;
}

// Converts one character at a time so that a character the code page lacks is left out alone,
// where Convert would give up on the whole string. Invalid UTF-8 gives an empty result.
std::string CCodeConverter::ConvertLossy(const std::string& utf8) {
  std::u32string cps;
  if (!DecodeUtf8(utf8, &cps)) {
    return {};
  }
  std::string result;
  std::string one;
  for (const char32_t cp : cps) {
    if (Convert(EncodeUtf8(std::u32string(1, cp)), &one)) {
      result += one;
    }
  }
  return result;
}

bool DecodeUtf8(const std::string& s, std::u32string* out) {
  out->clear();
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    int extra = 0;
    char32_t cp = 0;
    if (b < 0x80) {
      cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      extra = 1;
      cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2;
      cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3;
      cp = b & 0x07;
    } else {
      return false;
    }
    // i + extra is the index of the character's last byte, so reaching s.size() means the sequence
    // is cut off.
    if (i + static_cast<size_t>(extra) >= s.size()) {
      return false;
    }
    for (int k = 1; k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((c & 0xC0) != 0x80) {
        return false;
      }
      // Each following byte adds six bits: E4 B8 AD starts as 0x4, becomes 0x138 and ends as
      // 0x4E2D.
      cp = (cp << 6) | (c & 0x3F);
    }
    out->push_back(cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

std::string EncodeUtf8(const std::u32string& s) {
  std::string out;
  for (const char32_t cp : s) {
    AppendUtf8(out, static_cast<uint32_t>(cp));
  }
  return out;
}

std::string NumberedPinyin(const std::string& marked) {
  static const std::u32string kMarked[] = {U"āáǎà", U"ēéěè", U"īíǐì", U"ōóǒò", U"ūúǔù", U"ǖǘǚǜ"};
  // Parallel to kMarked: a vowel found in row v is written as kBase[v], and its column plus one is
  // the tone.
  static const char kBase[] = {'a', 'e', 'i', 'o', 'u', 'v'};
  std::u32string cps;
  if (!DecodeUtf8(marked, &cps)) {
    return {};
  }
  std::string out;
  // Tone 5 stands when no marked vowel is found. So "zhōng" gives "zhong1", "lǜ" gives "lv4" and
  // "ma" gives "ma5"; the digit goes at the end wherever the mark was.
  int tone = 5;
  for (const char32_t cp : cps) {
    bool done = false;
    for (int v = 0; v < 6 && !done; ++v) {
      const size_t t = kMarked[v].find(cp);
      if (t != std::u32string::npos) {
        out.push_back(kBase[v]);
        tone = static_cast<int>(t) + 1;
        done = true;
      }
    }
    if (done) {
      continue;
    }
    if (cp == U'ü') {
      out.push_back('v');
    } else if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    }
  }
  return out + std::to_string(tone);
}

bool ReadBzip2File(const std::string& path, std::string* text, std::string* error) {
  // Closes the file on every return path. BZ2_bzReadClose does not close the FILE it was given, so
  // this owner is still needed after it.
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) {
    *error = "cannot open " + path;
    return false;
  }
  int status = BZ_OK;
  BZFILE* bz = BZ2_bzReadOpen(&status, file.get(), 0, 0, nullptr, 0);
  if (status != BZ_OK) {
    *error = "cannot read " + path + " as bzip2";
    return false;
  }
  text->clear();
  char buffer[1 << 16];
  while (status == BZ_OK) {
    const int n = BZ2_bzRead(&status, bz, buffer, sizeof(buffer));
    // The call that reports the end of the stream can also deliver the last bytes, so they are
    // appended before the loop looks at status.
    if (n > 0) {
      text->append(buffer, static_cast<size_t>(n));
    }
  }
  BZ2_bzReadClose(&status, bz);
  return true;
}

bool LoadUnihan(const std::string& folder, SUnihan* unihan, std::string* error) {
  for (const char* name : {"Unihan_Readings.txt.bz2", "Unihan_Variants.txt.bz2"}) {
    std::string text;
    if (!ReadBzip2File(folder + "/" + name, &text, error)) {
      return false;
    }
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') {
        continue;
      }
      const std::vector<std::string> f = SplitTabs(line);
      char32_t cp = 0;
      // Lines that lack the three fields (code point, property, value) or a readable code point
      // are passed over, not treated as errors.
      if (f.size() < 3 || !ParseCodePoint(f[0], &cp)) {
        continue;
      }
      if (f[1] == "kMandarin") {
        const std::vector<std::string> readings = SplitSpaces(f[2]);
        if (!readings.empty()) {
          // Only the first reading listed is kept, so a character has one reading in the
          // dictionary.
          unihan->reading[cp] = NumberedPinyin(readings[0]);
        }
      } else if (f[1] == "kDefinition") {
        unihan->definition[cp] = f[2];
      } else if (f[1] == "kTraditionalVariant") {
        std::vector<char32_t> variants;
        for (const std::string& v : SplitSpaces(f[2])) {
          char32_t t = 0;
          if (ParseCodePoint(v, &t)) {
            variants.push_back(t);
          }
        }
        if (!variants.empty()) {
          unihan->traditional[cp] = variants;
        }
      }
    }
  }
  return true;
}

namespace {

// True, with the path and the cause in error, when reading stopped on an
// error rather than at the end: a folder opens as a stream that fails on its
// first read, and must not pass for an empty list.
bool ReadFailed(const std::ifstream& in, const std::string& path, std::string* error) {
  // Reaching the end of the file sets eofbit and failbit but not badbit, so a normal end is not
  // taken for an error.
  if (!in.bad()) {
    return false;
  }
  // Saved before the message is built, because the string operations may change errno. A value of
  // 0 is reported as EIO so that the message still names a cause.
  const int cause = errno;
  *error = "cannot read " + path + ": " + std::strerror(cause != 0 ? cause : EIO);
  return true;
}

}  // namespace

bool LoadWordList(const std::string& path, std::vector<SSourceWord>* words, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot open " + path;
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = SplitSpaces(line);
    if (f.size() < 2) {
      continue;
    }
    SSourceWord w;
    w.word = f[0];
    // Text that does not start with a number reads as 0, and MakeRecords drops such a word once
    // min_frequency is above 0.
    w.frequency = static_cast<uint32_t>(std::strtoul(f[1].c_str(), nullptr, 10));
    w.tag = f.size() >= 3 ? f[2] : "n";
    words->push_back(std::move(w));
  }
  // getline ends the loop at the end of the file and on a read error alike; this tells them apart.
  // Words already appended stay in the list either way.
  return !ReadFailed(in, path, error);
}

bool LoadHandLists(const std::string& path, SHandLists* lists, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot open " + path;
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counted before comments and empty lines are skipped, so the number in the error message is
    // the line's real place in the file.
    ++number;
    if (line.empty() || line[0] == '#') {
      continue;
    }
    const std::vector<std::string> f = SplitTabs(line);
    // The number of fields must match exactly, so a stray tab in a line ends the load with an
    // error instead of being ignored.
    if (f[0] == "measure" && f.size() == 2) {
      for (const std::string& w : SplitSpaces(f[1])) {
        lists->measure_words.push_back(w);
      }
    } else if (f[0] == "unit" && f.size() == 2) {
      for (const std::string& w : SplitSpaces(f[1])) {
        lists->units.push_back(w);
      }
    } else if (f[0] == "exclude" && f.size() == 2) {
      for (const std::string& w : SplitSpaces(f[1])) {
        lists->excluded.push_back(w);
      }
    } else if (f[0] == "pattern" && f.size() == 4) {
      lists->patterns.push_back(SSpecialSource{f[1], f[2], f[3]});
    } else {
      *error = path + ":" + std::to_string(number) + ": not a list or pattern line";
      return false;
    }
  }
  return !ReadFailed(in, path, error);
}

void MakeRecords(ECodePage page, const std::vector<SSourceWord>& words, const SUnihan& unihan,
                 const SHandLists& lists, const SBuildOptions& options, std::vector<format::SDictWord>* records,
                 std::vector<format::SSpecialWord>* specials) {
  CCodeConverter conv(page);
  const std::set<std::string> excluded(lists.excluded.begin(), lists.excluded.end());
  // Spellings of a UTF-8 text in the code page (traditional ones for Big5).
  const auto spellings = [&](const std::string& utf8) {
    std::vector<std::string> result;
    std::u32string cps;
    if (!DecodeUtf8(utf8, &cps)) {
      return result;
    }
    std::vector<std::u32string> forms = {cps};
    if (page == ECodePage::kBig5) {
      forms = TraditionalSpellings(cps, unihan, options.max_variants);
    }
    std::string encoded;
    for (const std::u32string& f : forms) {
      // A form the code page lacks is left out while the other forms of the word stay.
      if (conv.Convert(EncodeUtf8(f), &encoded)) {
        result.push_back(encoded);
      }
    }
    return result;
  };
  // Reading and gloss exist for words of one character only. They are looked up by the character
  // as the source list spells it, so all its Big5 spellings share them.
  const auto single_char_fields = [&](const std::string& utf8, std::string* reading, std::string* gloss) {
    std::u32string cps;
    reading->clear();
    gloss->clear();
    if (!DecodeUtf8(utf8, &cps) || cps.size() != 1) {
      return;
    }
    if (const auto r = unihan.reading.find(cps[0]); r != unihan.reading.end()) {
      *reading = r->second;
    }
    if (const auto d = unihan.definition.find(cps[0]); d != unihan.definition.end()) {
      *gloss = CutBytes(Clean(conv.ConvertLossy(d->second)), kMaxGlossBytes);
    }
  };
  const auto add = [&](const std::string& utf8, const std::string& pos, const std::string& markers) {
    // Compared in UTF-8 before any conversion, so one excluded word removes all its spellings,
    // from the hand lists of measure words and units as well. Patterns do not pass through here.
    if (excluded.count(utf8) != 0) {
      return;
    }
    std::string reading;
    std::string gloss;
    single_char_fields(utf8, &reading, &gloss);
    for (const std::string& key : spellings(utf8)) {
      if (!UsableKey(key)) {
        continue;
      }
      // The fields are part of speech, key, reading and markers, with the gloss as an optional
      // fifth. Empty reading or markers keep their separators so that the positions stay fixed.
      std::string line = pos + "\\" + key + "\\" + reading + "\\" + markers;
      if (!gloss.empty()) {
        line += "\\" + gloss;
      }
      // Nothing is merged here: a word that is in both the word list and the units gives two
      // records with the same key.
      records->push_back(format::SDictWord{key, {format::SDictMeaning{0, line}}});
    }
  };
  for (const SSourceWord& w : words) {
    // The frequency limit applies to the word list alone; hand-listed words are added without one.
    if (w.frequency < options.min_frequency) {
      continue;
    }
    std::string pos;
    std::string markers;
    MapTag(w.tag, &pos, &markers);
    add(w.word, pos, markers);
  }
  for (const std::string& w : lists.measure_words) {
    add(w, "noun", "h");
  }
  for (const std::string& w : lists.units) {
    add(w, "noun", "f");
  }
  for (const SSpecialSource& p : lists.patterns) {
    for (const std::string& pattern : spellings(p.pattern)) {
      // The two separators in a row leave the third field, the reading in the records above,
      // empty; the meaning follows as the fourth.
      const std::string line = p.pos + "\\" + pattern + "\\\\" + Clean(p.meaning);
      specials->push_back(format::SSpecialWord{pattern, {format::SDictMeaning{0, line}}});
    }
  }
}

}  // namespace seg::tools

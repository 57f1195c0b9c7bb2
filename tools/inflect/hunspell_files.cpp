/*
 * Parses the text of a hunspell affix file and of its word list into structures, and applies
 * conversion tables to words. The affix file is read in several passes, because its character set,
 * flag syntax and ignored characters decide how the other lines are read, wherever they stand. The
 * word list comes second, since its words and flags are decoded with the settings of the finished
 * SAffixFile. A CReader shared by the block parsers does this decoding and turns a failure into a
 * message with file name and line number, and the false it returns is passed straight up. Flag
 * sets are kept sorted, which HasFlag relies on.
 */
#include "tools/inflect/hunspell_files.h"

#include <algorithm>
#include <cstddef>

namespace Inflect {

namespace {

// The text is a view into the caller's bytes, so a line must not outlive them. Numbers start at 1,
// for use in messages.
struct SLine {
  std::string_view text;
  uint32_t number = 0;
};

// The lines of a file, without their line ends and a leading byte order mark.
std::vector<SLine> SplitLines(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  std::vector<SLine> lines;
  uint32_t number = 0;
  // Blank lines are kept so that the numbers stay true to the file: "a\n\nb" gives three lines. A
  // final line end adds no empty line after it.
  while (!bytes.empty()) {
    const size_t end = bytes.find('\n');
    // Without a line end, end is npos and substr takes all that is left.
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back({line, ++number});
  }
  return lines;
}

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// Splits at runs of spaces and tabs. No token is ever empty, so callers may read tokens[0][0] once
// they know there is a token.
std::vector<std::string_view> Tokens(std::string_view line) {
  std::vector<std::string_view> tokens;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsSpace(line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && !IsSpace(line[i])) ++i;
    if (i > start) tokens.push_back(line.substr(start, i - start));
  }
  return tokens;
}

// Reads plain decimal digits, no sign or spaces, up to and including limit. On failure value keeps
// what it had.
bool ParseCount(std::string_view text, uint32_t limit, uint32_t& value) {
  // Nine digits at most: 999999999 fits in 32 bits, so the sum below cannot overflow.
  if (text.empty() || text.size() > 9) return false;
  uint32_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<uint32_t>(c - '0');
  }
  if (n > limit) return false;
  value = n;
  return true;
}

// Text quoted in a message, cut short; bytes that are not UTF-8 text are
// shown as \xNN.
std::string Quote(std::string_view text) {
  const std::string_view shown = text.substr(0, 40);
  std::wstring decoded;
  // A default CDictionaryCharset is UTF-8, whatever set the file names, because the message itself
  // is to be UTF-8.
  const bool readable = CDictionaryCharset().Decode(shown, decoded);
  std::string quoted = "'";
  for (const char c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    // If the shown part is not UTF-8, each byte from 0x80 up is escaped: 0xE9 becomes \xE9, from
    // the halves 0xE and 9. Control bytes are escaped in either case, so a tab shows as \x09.
    if (byte < 0x20 || (byte >= 0x80 && !readable)) {
      static const char kHex[] = "0123456789ABCDEF";
      quoted += "\\x";
      quoted += kHex[byte >> 4];
      quoted += kHex[byte & 15];
    } else {
      quoted += c;
    }
  }
  return quoted + (text.size() > shown.size() ? "...'" : "'");
}

void RemoveIgnored(std::wstring& text, const std::wstring& ignored) {
  if (ignored.empty()) return;
  text.erase(std::remove_if(text.begin(), text.end(), [&](wchar_t c) { return ignored.find(c) != std::wstring::npos; }),
             text.end());
}

// Holds references only, so name, affix file and error string must outlive it. While an affix file
// is being parsed, m_affixes is the very object being filled: the character set, flag type and
// aliases used are those known at the moment of the call.
class CReader {
public:
  CReader(const std::string& name, const SAffixFile& affixes, std::string& error)
      : m_name(name), m_affixes(affixes), m_error(error) {}

  // Returns false in every case, so that a caller can write the message and give up in one return
  // statement.
  bool Fail(uint32_t line, const std::string& what) {
    m_error = m_name + ":" + std::to_string(line) + ": " + what;
    return false;
  }

  bool Text(std::string_view bytes, uint32_t line, std::wstring& text) {
    if (!m_affixes.charset.Decode(bytes, text)) {
      return Fail(line, Quote(bytes) + " is not " + m_affixes.charset.Name() + " text");
    }
    return true;
  }

  // A single flag (keywords, affix headers): hunspell reads the first one of
  // the text.
  bool OneFlag(std::string_view text, uint32_t line, Flag& flag) {
    FlagSet flags;
    if (m_affixes.flagType == EFlagType::number) {
      // Cut before PlainFlags, which sorts: "12,7" must give 12, but the front of the sorted set
      // would be 7.
      const size_t comma = text.find(',');
      text = text.substr(0, comma);
    } else if (m_affixes.flagType == EFlagType::twoBytes) {
      if (text.size() < 2) return Fail(line, "flag " + Quote(text) + " is not two characters long");
      text = text.substr(0, 2);
    } else if (m_affixes.flagType == EFlagType::byte) {
      text = text.substr(0, 1);
    }
    if (!PlainFlags(text, line, flags)) return false;
    if (flags.empty()) return Fail(line, "a flag is missing");
    flag = flags.front();
    return true;
  }

  // A flag field: an alias number when the affix file has AF lines.
  bool Flags(std::string_view text, uint32_t line, FlagSet& flags) {
    if (m_affixes.aliases.empty()) return PlainFlags(text, line, flags);
    uint32_t index = 0;
    // Aliases count from 1, so "3" means the third AF line and 0 is refused. ParseCount has to
    // come first, as it sets index.
    if (!ParseCount(text, 0xFFFFFFFu, index) || index == 0 || index > m_affixes.aliases.size()) {
      return Fail(line, "flag alias " + Quote(text) + " is not one of the " + std::to_string(m_affixes.aliases.size()) +
                            " AF lines");
    }
    flags = m_affixes.aliases[index - 1];
    return true;
  }

  // Whether text is written as a flag field at all. A word list's slash
  // followed by something else belongs to the word (Danish "A/S" in a file
  // of numbered flags).
  bool LooksLikeFlags(std::string_view text) const {
    const auto digits = [](std::string_view t, bool commas) {
      return !t.empty() &&
             std::all_of(t.begin(), t.end(), [&](char c) { return (c >= '0' && c <= '9') || (commas && c == ','); });
    };
    // With AF lines a flag field is a single alias number, so commas are not accepted and the flag
    // type plays no part.
    if (!m_affixes.aliases.empty()) return digits(text, false);
    switch (m_affixes.flagType) {
      case EFlagType::byte:
        return true;
      // This is a test of form, not of validity. With numbered flags "70000" passes here and is
      // then reported by PlainFlags as out of range, while "S" does not pass and stays in the
      // word.
      case EFlagType::twoBytes:
        return text.size() % 2 == 0;
      case EFlagType::number:
        return digits(text, true);
      case EFlagType::utf8: {
        std::wstring wide;
        return CDictionaryCharset().Decode(text, wide);
      }
    }
    return false;
  }

  // Reads a field as the flags themselves, without aliases. The result is sorted and free of
  // duplicates, whatever order the file has; an empty field gives an empty set.
  bool PlainFlags(std::string_view text, uint32_t line, FlagSet& flags) {
    flags.clear();
    switch (m_affixes.flagType) {
      case EFlagType::byte:
        for (const char c : text) flags.push_back(static_cast<unsigned char>(c));
        break;
      case EFlagType::twoBytes:
        if (text.size() % 2 != 0) return Fail(line, "two-character flags " + Quote(text) + " have an odd length");
        for (size_t i = 0; i < text.size(); i += 2) {
          // The first character is the high byte: "Aa" is 0x41 and 0x61, which gives 0x4161. Going
          // through unsigned char keeps bytes from 0x80 up from turning negative.
          flags.push_back(static_cast<Flag>(static_cast<unsigned char>(text[i])) << 8 |
                          static_cast<unsigned char>(text[i + 1]));
        }
        break;
      case EFlagType::number:
        while (!text.empty()) {
          const size_t comma = text.find(',');
          uint32_t value = 0;
          if (!ParseCount(text.substr(0, comma), 65535, value)) {
            return Fail(line, "flag " + Quote(text.substr(0, comma)) + " is not a number from 0 to 65535");
          }
          flags.push_back(value);
          // A comma at the end leaves nothing to read and is accepted, whereas an empty number
          // before a comma fails in ParseCount.
          text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
        }
        break;
      case EFlagType::utf8: {
        std::wstring wide;
        if (!CDictionaryCharset().Decode(text, wide)) return Fail(line, "flags " + Quote(text) + " are not UTF-8");
        for (const wchar_t c : wide) flags.push_back(static_cast<Flag>(c));
        break;
      }
    }
    // HasFlag searches by halves and needs this order.
    std::sort(flags.begin(), flags.end());
    flags.erase(std::unique(flags.begin(), flags.end()), flags.end());
    return true;
  }

private:
  const std::string& m_name;
  const SAffixFile& m_affixes;
  std::string& m_error;
};

// Turns a condition into one element per character position. "[^aeiou]y" gives two: a negated set
// of five vowels, then the single character y. False means a bracket without its partner.
bool ParseCondition(const std::wstring& text, std::vector<SConditionElement>& condition) {
  condition.clear();
  // A lone dot sets no condition, so the list stays empty; in longer texts a dot is an element
  // that stands for any character.
  if (text == L".") return true;
  for (size_t i = 0; i < text.size(); ++i) {
    SConditionElement part;
    if (text[i] == L'.') {
      part.any = true;
    } else if (text[i] == L'[') {
      const size_t close = text.find(L']', i + 1);
      if (close == std::wstring::npos) return false;
      size_t first = i + 1;
      if (first < close && text[first] == L'^') {
        part.negated = true;
        ++first;
      }
      part.characters = text.substr(first, close - first);
      // Continue at the closing bracket; the loop's own step then moves past it.
      i = close;
    } else if (text[i] == L']') {
      return false;
    } else {
      part.characters = text.substr(i, 1);
    }
    condition.push_back(std::move(part));
  }
  return true;
}

// The lines of a counted table ("ICONV 2" then two "ICONV a b" lines):
// the indexes of its rows, comments and blank lines skipped.
bool TableRows(const std::vector<SLine>& lines, size_t& i, std::string_view keyword, uint32_t count, CReader& reader,
               std::vector<size_t>& rows) {
  // On entry i is at the header line. On success it is at the last row, or still at the header for
  // a count of 0, so the caller's loop step leads to the first line after the table.
  rows.clear();
  const uint32_t headerLine = lines[i].number;
  while (rows.size() < count) {
    if (++i >= lines.size()) {
      return reader.Fail(headerLine, "the file ends after " + std::to_string(rows.size()) + " of the " +
                                         std::to_string(count) + " " + std::string(keyword) + " lines");
    }
    const std::vector<std::string_view> tokens = Tokens(lines[i].text);
    if (tokens.empty() || tokens[0][0] == '#') continue;
    // Rows have to repeat the keyword. A count that is too high is thus noticed at the next
    // foreign line instead of swallowing it.
    if (tokens[0] != keyword) {
      return reader.Fail(lines[i].number, std::string(keyword) + " line " + std::to_string(rows.size() + 1) + " of " +
                                              std::to_string(count) + " expected");
    }
    rows.push_back(i);
  }
  return true;
}

// Reads one PFX or SFX block into a class. After the header "SFX A Y 1", the row "SFX A y ies
// [^aeiou]y" gives a rule that strips "y", appends "ies" and has a condition of two elements.
bool ParseAffixBlock(const std::vector<SLine>& lines, size_t& i, const std::vector<std::string_view>& header,
                     SAffixFile& affixes, CReader& reader) {
  const uint32_t line = lines[i].number;
  const bool prefix = header[0] == "PFX";
  if (header.size() < 4) return reader.Fail(line, std::string(header[0]) + " needs a flag, Y or N and a rule count");
  if (header[2] != "Y" && header[2] != "N") {
    return reader.Fail(line, "cross product " + Quote(header[2]) + " is not Y or N");
  }
  uint32_t count = 0;
  // The number of lines in the file is the upper limit, as no table can have more rows than that.
  if (!ParseCount(header[3], static_cast<uint32_t>(lines.size()), count)) {
    return reader.Fail(line, "rule count " + Quote(header[3]) + " is not a number of lines of the file");
  }
  Flag flag = kNoFlag;
  if (!reader.OneFlag(header[1], line, flag)) return false;

  // A second block for the same flag adds its rules to the first, as
  // hunspell does.
  auto existing = std::find_if(affixes.classes.begin(), affixes.classes.end(),
                               [&](const SAffixClass& c) { return c.flag == flag && c.prefix == prefix; });
  // Prefix and suffix classes are kept apart even when they share a flag. For a second block of
  // the same kind and flag, the cross product setting of the first one stands.
  if (existing == affixes.classes.end()) {
    SAffixClass added;
    added.flag = flag;
    added.prefix = prefix;
    added.crossProduct = header[2] == "Y";
    affixes.classes.push_back(std::move(added));
    existing = affixes.classes.end() - 1;
  }
  // The reference holds because the loop below adds to the rules of this class and not to
  // affixes.classes, which could move its elements.
  SAffixClass& affixClass = *existing;

  std::vector<size_t> rows;
  if (!TableRows(lines, i, header[0], count, reader, rows)) return false;
  for (const size_t row : rows) {
    const std::vector<std::string_view> tokens = Tokens(lines[row].text);
    const uint32_t ruleLine = lines[row].number;
    if (tokens.size() < 4) return reader.Fail(ruleLine, "rule needs a flag, a strip text and an append text");
    Flag ruleFlag = kNoFlag;
    if (!reader.OneFlag(tokens[1], ruleLine, ruleFlag)) return false;
    // Compared as parsed flags rather than as text, so with numbered flags "07" and "7" are the
    // same.
    if (ruleFlag != flag) {
      return reader.Fail(ruleLine,
                         "rule of flag " + Quote(tokens[1]) + " inside the block of flag " + Quote(header[1]));
    }
    SAffixRule rule;
    rule.line = ruleLine;
    // "0" is the file's way to write an empty text, since an empty column would vanish between the
    // spaces. The same goes for the append text below.
    if (tokens[2] != "0" && !reader.Text(tokens[2], ruleLine, rule.strip)) return false;
    std::string_view append = tokens[3];
    const size_t slash = append.find('/');
    if (slash != std::string_view::npos) {
      // Continuation flags go through the aliases, so an AF table has to stand above the blocks
      // that use it: while there are no aliases, the field is read as plain flags. In "0/AB" the
      // part before the slash is then an empty append text.
      if (!reader.Flags(append.substr(slash + 1), ruleLine, rule.continuation)) return false;
      append = append.substr(0, slash);
    }
    if (append != "0" && !reader.Text(append, ruleLine, rule.append)) return false;
    // A rule without a fifth column gets the dot, which ParseCondition turns into an empty
    // condition.
    std::wstring condition = L".";
    if (tokens.size() > 4 && !reader.Text(tokens[4], ruleLine, condition)) return false;
    if (!ParseCondition(condition, rule.condition)) {
      // tokens[4] exists here: the default dot cannot fail, so the condition came from the file.
      return reader.Fail(ruleLine, "condition " + Quote(tokens[4]) + " has an unmatched bracket");
    }
    // Words lose their ignored characters in ParseDictionaryFile, so the texts of the rules must
    // lose them too in order to fit.
    RemoveIgnored(rule.strip, affixes.ignored);
    RemoveIgnored(rule.append, affixes.ignored);
    affixClass.rules.push_back(std::move(rule));
  }
  return true;
}

// Adds the rows of an ICONV or OCONV table to table. Rows are appended, so a second table with the
// same keyword extends the first, and the file's order is kept, which Convert uses to settle ties.
bool ParseConversions(const std::vector<SLine>& lines, size_t& i, const std::vector<std::string_view>& header,
                      std::vector<std::pair<std::wstring, std::wstring>>& table, CReader& reader) {
  uint32_t count = 0;
  if (header.size() < 2 || !ParseCount(header[1], static_cast<uint32_t>(lines.size()), count)) {
    return reader.Fail(lines[i].number, std::string(header[0]) + " needs the number of its lines");
  }
  std::vector<size_t> rows;
  if (!TableRows(lines, i, header[0], count, reader, rows)) return false;
  for (const size_t row : rows) {
    const std::vector<std::string_view> tokens = Tokens(lines[row].text);
    if (tokens.size() < 3) return reader.Fail(lines[row].number, "conversion needs a text and its replacement");
    std::pair<std::wstring, std::wstring> conversion;
    if (!reader.Text(tokens[1], lines[row].number, conversion.first) ||
        !reader.Text(tokens[2], lines[row].number, conversion.second)) {
      return false;
    }
    table.push_back(std::move(conversion));
  }
  return true;
}

bool ParseAliases(const std::vector<SLine>& lines, size_t& i, const std::vector<std::string_view>& header,
                  SAffixFile& affixes, CReader& reader) {
  uint32_t count = 0;
  // A table that is already filled is refused, as a second one would make the alias numbers
  // ambiguous.
  if (!affixes.aliases.empty() || header.size() < 2 ||
      !ParseCount(header[1], static_cast<uint32_t>(lines.size()), count)) {
    return reader.Fail(lines[i].number, "AF needs the number of its lines, once");
  }
  std::vector<size_t> rows;
  if (!TableRows(lines, i, "AF", count, reader, rows)) return false;
  std::vector<FlagSet> aliases;
  for (const size_t row : rows) {
    const std::vector<std::string_view> tokens = Tokens(lines[row].text);
    FlagSet flags;
    // A row without flags still adds an empty set, since skipping it would shift the numbers of
    // all later aliases. PlainFlags is used because these rows define the aliases and hold no
    // alias numbers.
    if (tokens.size() > 1 && !reader.PlainFlags(tokens[1], lines[row].number, flags)) return false;
    aliases.push_back(std::move(flags));
  }
  affixes.aliases = std::move(aliases);
  return true;
}

// Builds the two sorted lists of flag and class position that FindClass searches. It has to run
// after the last block is read, because a class added later would not be in them.
void IndexClasses(SAffixFile& affixes) {
  affixes.prefixIndex.clear();
  affixes.suffixIndex.clear();
  for (size_t c = 0; c < affixes.classes.size(); ++c) {
    (affixes.classes[c].prefix ? affixes.prefixIndex : affixes.suffixIndex)
        .emplace_back(affixes.classes[c].flag, static_cast<int>(c));
  }
  std::sort(affixes.prefixIndex.begin(), affixes.prefixIndex.end());
  std::sort(affixes.suffixIndex.begin(), affixes.suffixIndex.end());
}

int FindClass(const std::vector<std::pair<Flag, int>>& index, Flag flag) {
  // Positions start at 0, so the pair with -1 sorts just before the entry of that flag. With
  // entries (65, 2) and (66, 0), a search for 66 lands on (66, 0) and returns 0; a search for 67
  // reaches the end and returns -1.
  const auto found = std::lower_bound(index.begin(), index.end(), std::make_pair(flag, -1));
  return found != index.end() && found->first == flag ? found->second : -1;
}

}  // namespace

// kNoFlag is not found in any set, so a special flag left at that value matches no word. The set
// must be sorted, as PlainFlags leaves it.
bool HasFlag(const FlagSet& flags, Flag flag) {
  return flag != kNoFlag && std::binary_search(flags.begin(), flags.end(), flag);
}

// The position in classes, or -1 when no prefix class has this flag. A suffix class with the same
// flag does not count.
int SAffixFile::PrefixClass(Flag flag) const { return FindClass(prefixIndex, flag); }

int SAffixFile::SuffixClass(Flag flag) const { return FindClass(suffixIndex, flag); }

bool ParseAffixFile(std::string_view bytes, const std::string& name, SAffixFile& affixes, std::string& error) {
  // Starts from a fresh object, so nothing of an earlier file remains. After a failure it holds
  // what was read up to that point.
  affixes = SAffixFile();
  affixes.name = name;
  CReader reader(name, affixes, error);
  const std::vector<SLine> lines = SplitLines(bytes);

  // The character set and the flag syntax hold for the whole file, whatever
  // line names them. Without a SET line the set is ISO8859-1, as in hunspell.
  bool named = false;
  // First pass. When SET or FLAG occurs more than once, the last line counts for the whole file,
  // including the lines above it.
  for (const SLine& line : lines) {
    const std::vector<std::string_view> tokens = Tokens(line.text);
    if (tokens.empty()) continue;
    if (tokens[0] == "SET") {
      std::string cause;
      if (tokens.size() < 2) return reader.Fail(line.number, "SET needs a character set");
      named = true;
      // Open gives the cause without a place; Fail adds the file name and line.
      if (!affixes.charset.Open(std::string(tokens[1]), cause)) return reader.Fail(line.number, cause);
    } else if (tokens[0] == "FLAG") {
      const std::string_view type = tokens.size() > 1 ? tokens[1] : std::string_view();
      if (type == "long") {
        affixes.flagType = EFlagType::twoBytes;
      } else if (type == "num") {
        affixes.flagType = EFlagType::number;
      } else if (type == "UTF-8") {
        affixes.flagType = EFlagType::utf8;
      } else {
        return reader.Fail(line.number, "FLAG " + Quote(type) + " is not long, num or UTF-8");
      }
    }
  }
  if (!named) {
    std::string cause;
    if (!affixes.charset.Open("ISO8859-1", cause)) return reader.Fail(1, cause);
  }

  // IGNORE comes first: it applies to the rules of every block.
  for (const SLine& line : lines) {
    const std::vector<std::string_view> tokens = Tokens(line.text);
    if (tokens.size() >= 2 && tokens[0] == "IGNORE" && !reader.Text(tokens[1], line.number, affixes.ignored)) {
      return false;
    }
  }

  // Ties a keyword to the member of SAffixFile that receives its flag. NEEDAFFIX and PSEUDOROOT
  // share one member, so the later line wins if both occur.
  struct SFlagKeyword {
    const char* keyword;
    Flag SAffixFile::*flag;
  };
  static const SFlagKeyword kFlagKeywords[] = {
      {"NEEDAFFIX", &SAffixFile::needAffix},           {"PSEUDOROOT", &SAffixFile::needAffix},
      {"ONLYINCOMPOUND", &SAffixFile::onlyInCompound}, {"FORBIDDENWORD", &SAffixFile::forbidden},
      {"CIRCUMFIX", &SAffixFile::circumfix},           {"KEEPCASE", &SAffixFile::keepCase},
      {"SUBSTANDARD", &SAffixFile::substandard},
  };

  // Third pass. The table parsers move i over their rows, so this loop sees header lines and
  // single settings.
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::vector<std::string_view> tokens = Tokens(lines[i].text);
    if (tokens.empty() || tokens[0][0] == '#') continue;
    const std::string_view keyword = tokens[0];
    const uint32_t line = lines[i].number;
    if (keyword == "PFX" || keyword == "SFX") {
      if (!ParseAffixBlock(lines, i, tokens, affixes, reader)) return false;
    } else if (keyword == "AF") {
      if (!ParseAliases(lines, i, tokens, affixes, reader)) return false;
    } else if (keyword == "AM") {
      // Morphological aliases: counted lines, skipped.
      uint32_t count = 0;
      if (tokens.size() >= 2 && ParseCount(tokens[1], static_cast<uint32_t>(lines.size()), count)) {
        // The rows themselves are not kept. Going over them here stops a row whose first field is
        // a number from being taken for another header.
        std::vector<size_t> rows;
        if (!TableRows(lines, i, "AM", count, reader, rows)) return false;
      }
    } else if (keyword == "ICONV" || keyword == "OCONV") {
      if (!ParseConversions(lines, i, tokens, keyword == "ICONV" ? affixes.inputConversions : affixes.outputConversions,
                            reader)) {
        return false;
      }
    } else if (keyword == "FULLSTRIP") {
      affixes.fullStrip = true;
    } else if (keyword == "LANG" && tokens.size() >= 2) {
      affixes.language = std::string(tokens[1]);
    } else {
      // A keyword that matches no entry is passed over without an error. SET, FLAG and IGNORE
      // lines also end up here, having been dealt with above.
      for (const SFlagKeyword& flagKeyword : kFlagKeywords) {
        if (keyword != flagKeyword.keyword) continue;
        if (tokens.size() < 2) return reader.Fail(line, std::string(keyword) + " needs a flag");
        if (!reader.OneFlag(tokens[1], line, affixes.*flagKeyword.flag)) return false;
      }
    }
  }
  IndexClasses(affixes);
  return true;
}

// Reads the word list with the character set, flag type, aliases and ignored characters of
// affixes, which must therefore be parsed already. A word on two lines gives two entries. On
// failure entries keeps the words read before the faulty line.
bool ParseDictionaryFile(std::string_view bytes, const std::string& name, const SAffixFile& affixes,
                         std::vector<SDictionaryEntry>& entries, std::string& error) {
  entries.clear();
  CReader reader(name, affixes, error);
  const std::vector<SLine> lines = SplitLines(bytes);
  size_t first = 0;
  while (first < lines.size() && Tokens(lines[first].text).empty()) ++first;
  uint32_t count = 0;
  const std::vector<std::string_view> countTokens =
      first < lines.size() ? Tokens(lines[first].text) : std::vector<std::string_view>();
  if (countTokens.empty() || !ParseCount(countTokens[0], 0xFFFFFFFu, count)) {
    return reader.Fail(first < lines.size() ? lines[first].number : 1, "the first line is not the number of words");
  }
  // The count serves as a hint for memory and is not compared with the words found. Taking the
  // smaller number keeps a huge count in a short file from reserving too much.
  entries.reserve(count < lines.size() ? count : lines.size());
  for (size_t i = first + 1; i < lines.size(); ++i) {
    std::string_view text = lines[i].text;
    const uint32_t line = lines[i].number;
    // A tab starts the morphological fields, and a line that starts with
    // one is a comment; so does a space before a field "xx:".
    text = text.substr(0, text.find('\t'));
    for (size_t p = 1; p + 3 < text.size(); ++p) {
      // In "hund po:noun" the space at 4 has a colon at 7 with two letters between, so the text is
      // cut to "hund". The space in "ad hoc" has no such colon after it and stays part of the
      // word.
      if (text[p] == ' ' && text[p + 3] == ':' && !IsSpace(text[p + 1]) && !IsSpace(text[p + 2])) {
        text = text.substr(0, p);
        break;
      }
    }
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    if (text.empty()) continue;

    // The word ends at the first slash that is not escaped, not its first
    // character, and followed by flags.
    std::string word;
    std::string_view flagText;
    // "km\/h/AB" gives the word "km/h" and the flag text "AB". With numbered flags, "A/S/12" is
    // not cut at the first slash, as "S/12" is not a number list, but at the second: the word is
    // "A/S" and the flag text "12".
    for (size_t p = 0; p < text.size(); ++p) {
      if (text[p] == '\\' && p + 1 < text.size() && text[p + 1] == '/') {
        word += '/';
        ++p;
      } else if (text[p] == '/' && p > 0 && (p + 1 == text.size() || reader.LooksLikeFlags(text.substr(p + 1)))) {
        flagText = text.substr(p + 1);
        break;
      } else {
        word += text[p];
      }
    }
    SDictionaryEntry entry;
    entry.line = line;
    if (!reader.Text(word, line, entry.word)) return false;
    // An empty field must not reach Flags, which would refuse it as an alias number when there are
    // AF lines.
    if (!flagText.empty() && !reader.Flags(flagText, line, entry.flags)) return false;
    RemoveIgnored(entry.word, affixes.ignored);
    // Happens when the word consisted of ignored characters alone.
    if (entry.word.empty()) continue;
    entries.push_back(std::move(entry));
  }
  return true;
}

// Replaces from left to right, taking the longest entry that fits at each position. With a to b
// and ab to c, "aab" becomes "bc": at 0 only a fits, at 1 ab is longer than a. Replaced text is
// not searched again.
std::wstring Convert(const std::wstring& word, const std::vector<std::pair<std::wstring, std::wstring>>& table) {
  if (table.empty()) return word;
  std::wstring out;
  size_t i = 0;
  while (i < word.size()) {
    const std::pair<std::wstring, std::wstring>* best = nullptr;
    for (const auto& conversion : table) {
      const std::wstring& from = conversion.first;
      // An entry with an empty source would fit everywhere without moving i, and the loop would
      // not end. Near the end of the word a source longer than the rest compares unequal.
      if (!from.empty() && word.compare(i, from.size(), from) == 0 &&
          (best == nullptr || from.size() > best->first.size())) {
        best = &conversion;
      }
    }
    if (best == nullptr) {
      out += word[i++];
    } else {
      out += best->second;
      i += best->first.size();
    }
  }
  return out;
}

}  // namespace Inflect

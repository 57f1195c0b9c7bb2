/*
 * Turns a line-based text description into an STVDFixture from which the fixture writer can build
 * a glossary. ReadSampleDescription takes one line at a time, splits off the keyword and fills in
 * properties, embedded files or terms, converting terms and definitions from UTF-8 to the
 * glossary's code page as it goes. Markers in braces inside a definition become link bytes, term
 * properties or a source word. What needs the whole description waits until the last line:
 * compiling the conjugation texts, setting the fold function and building the folded words
 * sequence. A charset line must therefore stand before the terms and conjugation texts it applies
 * to.
 */
#include "tools/lookup/sample_description.h"

#include "engine/foundation/strings/code_page.h"
#include "engine/glossary/attributes/glossary_attributes.h"
#include "engine/glossary/tvd/similar_characters.h"
#include "engine/linguistics/morphology/conjugation/conjugation_rules_format.h"
#include "engine/linguistics/morphology/conjugation/conjugation_source.h"
#include "tools/common/args.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <sstream>

namespace {

// Pairs of hexadecimal digits as bytes; false with the first bad pair.
bool SampleHexBytes(const std::string& hex, std::string& bytes, std::string& bad) {
  // Good pairs are appended as they are read, so "4Fzz" leaves the byte 4F in bytes, puts "zz" in
  // bad and returns false.
  for (size_t i = 0; i < hex.size(); i += 2) {
    char* end = nullptr;
    const std::string pair = hex.substr(i, 2);
    const long v = std::strtol(pair.c_str(), &end, 16);
    // The size test catches a single digit left at the end. The end test catches a pair such as
    // "4g", where strtol stops after the first character.
    if (pair.size() != 2 || end != pair.c_str() + 2) {
      bad = pair;
      return false;
    }
    bytes += static_cast<char>(v);
  }
  return true;
}

// Also strips carriage returns, so descriptions with CRLF line ends read the same. Blank input
// gives an empty string.
std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) {
    return {};
  }
  const size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// UTF-8 text as the bytes of the glossary's code page.
bool Encode(const std::string& utf8, uint32_t codePage, std::string& out) {
  if (codePage == kUtf8CodePage) {
    out = utf8;
    return true;
  }
  // There is no direct conversion, so the text goes through wide characters: in code page 1252 the
  // four UTF-8 bytes of "Bär" become three. On failure out keeps its old value.
  TVO::BaseString<wchar_t> wide;
  if (ConvertTextFormat(utf8.data(), static_cast<uint32_t>(utf8.size()), kUtf8CodePage, wide) != 0) {
    return false;
  }
  TVO::BaseString<char> bytes;
  if (!AllocatePString(wide, codePage, bytes)) {
    return false;
  }
  out = bytes;
  return true;
}

// Drops each stretch enclosed by two '$' signs, signs included: "Haus$a1$ alt" becomes "Haus alt".
// An opening '$' without a partner is ordinary text, so the part from it onward is put back and
// "Preis $5" stays whole.
std::string TermWithoutIdentifiers(const std::string& bytes) {
  std::string out;
  size_t open = std::string::npos;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '$') {
      open = open == std::string::npos ? i : std::string::npos;
    } else if (open == std::string::npos) {
      out += bytes[i];
    }
  }
  if (open != std::string::npos) {
    out += bytes.substr(open);
  }
  return out;
}

// Keeps the low eight bits only, so 255 is the largest value stored unchanged.
std::string BigEndianByte(long value) { return std::string(1, static_cast<char>(value & 0xFF)); }

// One entry of a term property block: a one-byte id and a value of at most
// 255 bytes with its length byte.
void AppendTermProperty(std::string& entries, uint8_t id, const std::string& value) {
  entries += static_cast<char>(0x50);
  entries += static_cast<char>(id);
  // The length has a single byte, so callers must keep the value to 255 bytes. The value "N" under
  // id 1 gives the bytes 50 01 01 4E.
  entries += static_cast<char>(value.size());
  entries += value;
}

constexpr uint8_t kPosTermProperty = 1;
constexpr uint8_t kConjugationTermProperty = 24;

}  // namespace

// "a/b.txt" gives "a", "/b.txt" gives "/" and "b.txt" gives ".". The root is a case of its own
// because cutting at its slash would leave an empty string.
std::string SampleDescriptionFolder(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool ReadSampleDescription(std::istream& in, STVDFixture& fixture, std::string& error, const std::string& folder) {
  // Clears whatever the caller's fixture held, then sets defaults that later property lines may
  // replace.
  fixture = STVDFixture();
  // The explicit length is needed: the literal alone would end at its first zero byte and give an
  // empty string.
  fixture.properties[kPropGlossaryType] = std::string("\x00\x00", 2);
  fixture.properties[kPropSourceCharset] = "B";
  fixture.properties[kPropTargetCharset] = "B";
  // Stays -1 unless a source-language line sets it. It is used only after the last line, so that
  // property may stand anywhere in the description.
  int language = -1;
  uint8_t charset = 0;
  uint32_t codePage = 1252;
  // The words sequence holds the terms folded, as the searches (substring,
  // prefix, auto-complete, words pages) compare them.
  bool foldedSequence = true;
  std::string line;
  int number = 0;
  // The conjugation rules and titles texts, in the glossary's code pages.
  std::string conjugationRules;
  std::string conjugationTitles;
  // These flags record that a property was present, so an empty text file still counts as given
  // when the pair is checked.
  bool conjugationRulesGiven = false;
  bool conjugationTitlesGiven = false;
  // Always returns false, so a caller can set the message and leave in one statement. It captures
  // number by reference and so names the line being read.
  auto fail = [&](const std::string& what) {
    error = "line " + std::to_string(number) + ": " + what;
    return false;
  };
  while (std::getline(in, line)) {
    // Counted before blank lines and comments are skipped, so messages match the line numbers of
    // an editor.
    ++number;
    line = Trim(line);
    if (line.empty() || line[0] == '#') {
      continue;
    }
    std::istringstream words(line);
    std::string keyword;
    words >> keyword;
    std::string rest;
    std::getline(words, rest);
    rest = Trim(rest);
    if (keyword == "property") {
      // Only the first space separates name from value, so a title may contain spaces. Without a
      // space the whole rest is the name and the value is empty.
      const size_t space = rest.find(' ');
      const std::string name = rest.substr(0, space);
      const std::string value = space == std::string::npos ? std::string() : Trim(rest.substr(space + 1));
      if (name == "title") {
        fixture.properties[kPropTitle] = value;
      } else if (name == "uri") {
        fixture.properties[kPropURI] = value;
      } else if (name == "source-language") {
        language = std::atoi(value.c_str());
        fixture.properties[kPropSourceLanguage] = BigEndianByte(language);
      } else if (name == "target-language") {
        fixture.properties[kPropTargetLanguage] = BigEndianByte(std::atoi(value.c_str()));
      } else if (name == "charset") {
        // The letter is turned into an index from 0 for A to 20 for U, and both the source and the
        // target charset get it.
        if (value.size() != 1 || value[0] < 'A' || value[0] > 'U') {
          return fail("a charset is one letter from A to U");
        }
        fixture.properties[kPropSourceCharset] = value;
        fixture.properties[kPropTargetCharset] = value;
        charset = static_cast<uint8_t>(GetWindowsCharsetByIndex(value[0] - 'A'));
        codePage = CStoCP(charset);
        // This stands before the zero test, so charset 253 is accepted as UTF-8 whatever CStoCP
        // returned for it.
        if (charset == 253) {
          codePage = kUtf8CodePage;
        }
        if (codePage == 0) {
          return fail("no code page for charset " + value);
        }
      } else if (name == "min-substring" || name == "min-prefix") {
        const int n = std::atoi(value.c_str());
        // The property holds one byte, so a larger number would lose its upper bits.
        if (n < 0 || n > 255) {
          return fail("a minimum length is 0 to 255");
        }
        fixture.properties[name == "min-substring" ? kPropMinSubstringMatchLength : kPropMinPrefixMatchLength] =
            BigEndianByte(n);
        foldedSequence = true;
      } else if (name == "type") {
        // The glossary type flags: decimal, or hexadecimal after 0x.
        char* end = nullptr;
        // strtoull reports overflow through errno and does not clear it on success, so an old
        // value would make a good number look bad.
        errno = 0;
        const unsigned long long flags = std::strtoull(value.c_str(), &end, 0);
        // Each test covers a case the others miss. An empty value leaves end on the final zero
        // byte and would pass as 0. strtoull accepts a minus sign and wraps, so
        // -18446744073709551615 would come back as 1. The *end test refuses trailing characters,
        // as in "4x".
        if (value.empty() || value[0] == '-' || *end != '\0' || errno != 0 || flags > 0xFFFFFFFFull) {
          return fail("the type flags are a number from 0 to 0xFFFFFFFF");
        }
        const auto f = static_cast<uint32_t>(flags);
        // Highest byte first: 0x4000 is stored as 00 00 40 00.
        fixture.properties[kPropGlossaryType] = std::string{static_cast<char>(f >> 24), static_cast<char>(f >> 16),
                                                            static_cast<char>(f >> 8), static_cast<char>(f)};
      } else if (name == "icon") {
        std::string bytes;
        std::string bad;
        if (value.empty() || value.size() % 2 != 0 || !SampleHexBytes(value, bytes, bad)) {
          return fail("an icon is whole hexadecimal bytes");
        }
        fixture.properties[kPropGlossaryIcon] = bytes;
      } else if (name == "pos-table") {
        fixture.properties[kPropPosTable] = value;
      } else if (name == "conj-rules" || name == "conj-titles") {
        // An absolute path is used as it stands; a relative one is joined to folder, so
        // "rules.txt" with folder "a" is read from "a/rules.txt".
        const std::string path = value.empty() || value[0] == '/' ? value : folder + "/" + value;
        std::string text;
        std::string readError;
        if (!ToolArgs::ReadInput(path, text, readError)) {
          return fail(readError);
        }
        const bool rules = name == "conj-rules";
        // Encode replaces its target, so when a property is repeated the last text counts.
        if (!Encode(text, codePage, rules ? conjugationRules : conjugationTitles)) {
          return fail(path + " cannot be written in the glossary's charset");
        }
        (rules ? conjugationRulesGiven : conjugationTitlesGiven) = true;
      } else {
        return fail("unknown property " + name);
      }
    } else if (keyword == "file") {
      std::istringstream parts(rest);
      std::string name;
      std::string hex;
      parts >> name >> hex;
      // The hexadecimal part may be missing, which gives an embedded file of no bytes. An odd
      // number of digits is refused here, before the pairs are read.
      if (name.empty() || name.size() > 15 || hex.size() % 2 != 0) {
        return fail("a file needs a name of 1 to 15 bytes and whole hexadecimal bytes");
      }
      std::string bytes;
      std::string bad;
      if (!SampleHexBytes(hex, bytes, bad)) {
        return fail("bad hexadecimal byte " + bad);
      }
      fixture.files.push_back({name, bytes});
    } else if (keyword == "term" || keyword == "term!") {
      // The first " = " splits the line, so a definition may contain another one but a term may
      // not.
      const size_t equals = rest.find(" = ");
      if (equals == std::string::npos) {
        return fail("a term needs ' = ' before its definitions");
      }
      STVDFixtureTerm term;
      if (!Encode(Trim(rest.substr(0, equals)), codePage, term.text) || term.text.empty()) {
        return fail("the term cannot be written in the glossary's charset");
      }
      term.caseFlag = keyword == "term!" ? TVDFormat::kWordCaseSensitive : TVDFormat::kWordCaseInsensitive;
      std::string definitions = rest.substr(equals + 3);
      size_t from = 0;
      // Splits at " | ". For "cat | pet", nine bytes long, the first pass finds the bar at 3,
      // takes "cat" and goes on from 6; the second finds none, takes "pet" and sets from to 12,
      // which ends the loop.
      while (from <= definitions.size()) {
        size_t bar = definitions.find(" | ", from);
        if (bar == std::string::npos) {
          bar = definitions.size();
        }
        std::string text = Trim(definitions.substr(from, bar - from));
        // A link is the byte 1E and the number in four bytes, highest first, so {file:2} becomes
        // 1E 00 00 00 02. Each pass removes one marker and searches again from the start, which
        // ends when none is left.
        for (size_t at; (at = text.find("{file:")) != std::string::npos;) {
          const size_t close = text.find('}', at);
          if (close == std::string::npos) {
            return fail("unclosed {file:N}");
          }
          const unsigned long n = std::strtoul(text.substr(at + 6, close - at - 6).c_str(), nullptr, 10);
          std::string link = "\x1e";
          for (int shift = 24; shift >= 0; shift -= 8) {
            link += static_cast<char>((n >> shift) & 0xFF);
          }
          text.replace(at, close - at + 1, link);
        }
        // {pos:C}: term property 1 (part of speech) as the character C;
        // {conj:CODE}: term property 24, the word's conjugation code;
        // {source:WORD}: the definition names WORD's record as its source.
        std::string entries;
        std::string sourceWord;
        for (size_t at; (at = text.find("{pos:")) != std::string::npos;) {
          const size_t close = text.find('}', at);
          // The character sits at offset 5 and the brace must follow at 6. A missing brace fails
          // the same test, and so does a character that takes more than one UTF-8 byte.
          if (close != at + 6) {
            return fail("{pos:C} takes one character");
          }
          AppendTermProperty(entries, kPosTermProperty, std::string(1, text[at + 5]));
          text.erase(at, close - at + 1);
        }
        for (size_t at; (at = text.find("{conj:")) != std::string::npos;) {
          const size_t close = text.find('}', at);
          // The missing brace is tested first because the length, close - at - 6, has a meaning
          // only when there is one.
          if (close == std::string::npos || close == at + 6 || close - at - 6 > 255) {
            return fail("{conj:CODE} takes a code of 1 to 255 bytes");
          }
          AppendTermProperty(entries, kConjugationTermProperty, text.substr(at + 6, close - at - 6));
          text.erase(at, close - at + 1);
        }
        // The block's lead byte is not read.
        const std::string properties = entries.empty() ? std::string() : "\x01" + entries;
        for (size_t at; (at = text.find("{source:")) != std::string::npos;) {
          const size_t close = text.find('}', at);
          if (close == std::string::npos) {
            return fail("unclosed {source:WORD}");
          }
          // Encoded in the same code page as the terms, so that the word has the same bytes as the
          // term it names. With several markers the last one counts.
          if (!Encode(text.substr(at + 8, close - at - 8), codePage, sourceWord)) {
            return fail("the source word cannot be written in the glossary's charset");
          }
          text.erase(at, close - at + 1);
        }
        // Removing markers can leave blanks at the ends: "cat {pos:N}" is "cat " by now.
        text = Trim(text);
        std::string encoded;
        if (!Encode(text, codePage, encoded)) {
          return fail("a definition cannot be written in the glossary's charset");
        }
        STVDFixtureDefinition definition{encoded, properties, std::nullopt};
        definition.sourceWord = sourceWord;
        term.definitions.push_back(definition);
        from = bar + 3;
      }
      fixture.terms.push_back(term);
    } else {
      return fail("unknown keyword " + keyword);
    }
  }
  // Checked after the last line because the two properties may come in either order; for the same
  // reason the message names no line.
  if (conjugationRulesGiven != conjugationTitlesGiven) {
    error = "conj-rules and conj-titles go together";
    return false;
  }
  if (conjugationRulesGiven) {
    std::string blob;
    std::string table;
    if (!CompileConjugationTexts(conjugationRules, conjugationTitles, blob, table, error)) {
      return false;
    }
    fixture.properties[kConjugationRulesProperty] = blob;
    fixture.properties[kConjugationTitlesProperty] = table;
  }
  // Charset and language are captured by value because the function is stored in the fixture and
  // outlives this call. Being set after the loop, it sees their final values. Parts between '$'
  // signs are removed before folding, so they have no effect on the result.
  fixture.fold = [charset, language](const std::string& bytes) {
    CSimilarCharactersMatch folding;
    folding.SetInputType(charset, language);
    return folding.FoldBytes(TermWithoutIdentifiers(bytes));
  };
  if (foldedSequence) {
    CSimilarCharactersMatch folding;
    folding.SetInputType(charset, language);
    for (const STVDFixtureTerm& term : fixture.terms) {
      if (term.definitions.empty()) {
        continue;
      }
      std::string text;
      for (char c : TermWithoutIdentifiers(term.text)) {
        // Drops a '/' at the start of the text or after a space and keeps one inside a word: "/foo
        // a/b" becomes "foo a/b". The empty test also guards back(), which must not be called on
        // an empty string.
        if (c != '/' || (!text.empty() && text.back() != ' ')) {
          text += c;
        }
      }
      TVO::BaseString<wchar_t> wide;
      TVO::BaseString<wchar_t> folded;
      ConvertTextFormat(text.data(), static_cast<uint32_t>(text.size()), codePage, wide);
      folding.TranslateSimilarCharacters(wide, folded);
      std::u16string units;
      for (wchar_t c : folded) {
        units += static_cast<char16_t>(c);
      }
      // Entries follow the order of the terms in the description, and terms that fold alike each
      // keep their own.
      fixture.wordsSequence.push_back({units, u""});
    }
  }
  return true;
}

/*
 * Checks the path from written rules and titles to inflected forms and the XML tree. The rule
 * tests encode structures into a blob, load it, inflect one word and compare the resulting
 * "code=word" forms and the thrown message. The tree tests fill a list by hand, ask it for XML and
 * reduce that to a short bracketed form, so that a case shows just levels, words and titles. The
 * source tests feed written texts to the two text parsers, and the rules one carries its
 * structures on through the encoder to real inflections.
 */
#include "engine/linguistics/morphology/conjugation/conjugation_rules.h"
#include "engine/linguistics/morphology/conjugation/conjugation_rules_format.h"
#include "engine/linguistics/morphology/conjugation/conjugation_source.h"
#include "engine/linguistics/morphology/conjugation/conjugations_list.h"

#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/strings/code_page.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using NString = TVO::BaseString<char>;
using Strings = std::vector<std::string>;

// The *carry* structure of the examples: structure 3 (0 to 2 are fillers).
const char* const kCarry =
    "V Present (1) {[CH-E,y,ies]}\n"
    "Past (2) {[CH-E,y,ied]}\n"
    "Plural (3) {<if=,@1,m>[AD-E,s]<eif>}\n"
    "Either (4) {<if=,@1,\"m,n\">[AD-E,s]<eif>}\n";

// Forms and error can both be filled, since conjugations appended before a throw stay in the list.
struct SRun {
  Strings forms;   // "code=word"
  std::string error;  // the thrown message, empty when none
};

// Runs the whole round trip: encode, load, inflect. Loading and inflecting share one try block, so
// a message from either stage ends up in error. The message is a heap string that the catcher owns
// and must delete.
SRun Conjugate(const std::vector<std::string>& structures, const std::string& word, const std::string& code,
         bool keepCaret = false, ConjugationsList* into = nullptr) {
  const std::string blob = EncodeConjugationRules(structures);
  BufferReader reader(blob.data(), static_cast<int>(blob.size()));
  ConjugationsList own{CCharset('B'), CCharset('B')};
  ConjugationsList& list = into != nullptr ? *into : own;
  SRun run;
  try {
    ConjugationRulesParser parser(reader, keepCaret);
    parser.GetConjugations(NString(word), NString(code), list);
  } catch (NString* message) {
    run.error = *message;
    delete message;
  }
  // Read after the catch on purpose, so that forms made before a failure are reported too.
  for (const Conjugation& c : list.GetConjugationsVector()) {
    run.forms.push_back(std::string(c.m_code) + "=" + std::string(c.m_word));
  }
  return run;
}

// One line in structure 0, run over a word.
SRun Line(const std::string& line, const std::string& word, const std::string& code = "0", bool keepCaret = false) {
  // The line feed is needed: without it the parser would not count the text as a line and no form
  // would come out.
  return Conjugate({line + "\n"}, word, code, keepCaret);
}

}  // namespace

TEST(ConjugationRules, TheCarryStructure) {
  // Three fillers put the carry rules at index 3, the number that the codes below start with.
  const std::vector<std::string> rules = {"V x (1) {}\n", "V x (1) {}\n", "V x (1) {}\n", kCarry};
  struct Case {
    const char* code;
    Strings forms;
  };
  // The part after '@' is the parameter that @1 stands for. With "3@m" the test in V-3 holds and
  // gives "carrys"; with "3@n" it fails and the word stays "carry". V-4 compares with the list
  // "m,n", so either letter adds the s. The last row shows that leading blanks, a plus sign and
  // parentheses around the parameter are accepted.
  const Case cases[] = {
      {"3", {"V-1=carries", "V-2=carried", "V-3=carry", "V-4=carry"}},
      {"3@m", {"V-1=carries", "V-2=carried", "V-3=carrys", "V-4=carrys"}},
      {"3@f", {"V-1=carries", "V-2=carried", "V-3=carry", "V-4=carry"}},
      {"3@n", {"V-1=carries", "V-2=carried", "V-3=carry", "V-4=carrys"}},
      {" +3@(n)", {"V-1=carries", "V-2=carried", "V-3=carry", "V-4=carrys"}},
  };
  for (const Case& c : cases) {
    const SRun run = Conjugate(rules, "carry", c.code);
    EXPECT_EQ(run.error, "") << c.code;
    EXPECT_EQ(run.forms, c.forms) << c.code;
  }
}

TEST(ConjugationRules, Instructions) {
  struct Case {
    const char* line;
    const char* word;
    const char* code;
    const char* result;  // the form, or "!" and the message
  };
  // Some rows turn on which match is taken. DL-FRST with "n,b" removes the b of "banana", as it
  // stands earlier in the word although it is listed second. CH-LAST changes the an at index 3,
  // not the one at 1. In "-y" the '-' matches the a of "play", so "ay" gives way to "ies". The
  // number after '#' is a position: 2 inserts after "ab" or deletes the c at index 2. Instructions
  // run in order on the changed word: "undo" becomes "do", then "dob".
  const Case cases[] = {
      {"(1) {[PUT,go]}", "went", "0", "go"},
      {"(1) {[DL-E,\"s,es\"]}", "boxes", "0", "boxe"},
      {"(1) {[DL-LAST,\"a,o\"]}", "banana", "0", "banan"},
      {"(1) {[DL-FRST,\"n,b\"]}", "banana", "0", "anana"},
      {"(1) {[CH-LAST,an,AN]}", "banana", "0", "banANa"},
      {"(1) {[CH-E,-y,ies]}", "play", "0", "plies"},
      {"(1) {[AD-#,x]}", "abcd", "0#2", "abxcd"},
      {"(1) {[DL-#,c]}", "abcd", "0#2", "abd"},
      {"(1) {[AD-B,re]}", "do", "0", "redo"},
      {"(1) {[DL-B,un][AD-E,@2]}", "undo", "0@a,b", "dob"},
      {"(1) {[AD-E,^up]}", "give", "0", "give up"},
      {"(1) {[AD-FRST,x]}", "word", "0", "!bad right part of ADD instruction"},
      {"(1) {[-E,x]}", "word", "0", "!unknown direction"},
      {"(1) {[XY-E,x]}", "word", "0", "!bad instruction XY"},
      {"(1) {[AD-Q,x]}", "word", "0", "!bad instruction Q"},
      {"(1) {[ADE]}", "word", "0", "!non found '-' in instruction ADE"},
      {"(1) {[AD-E]}", "word", "0", "!non finished instruction"},
      {"(1) {[AD-E,x}", "word", "0", "!non finished []"},
      {"(1) [AD-E,x]", "word", "0", "!{ not found"},
      {"(1) {<if=,a,a [AD-E,x]}", "word", "0", "!> not found"},
      {"(1) {<if=,a,a>[AD-E,x]}", "word", "0", "!<eif> not found"},
      {"(1) {<if,a,a>[AD-E,x]<eif>}", "word", "0", "!bad if condition"},
      {"(1) {<ifa>[AD-E,x]<eif>}", "word", "0", "!non finished instruction"},
      {"(1) {[AD-E,\"x]}", "word", "0", "!non finished \""},
      {"(1) {[AD-E,@5]}", "word", "0", "!bad digit after @"},
      {"(1) {[DL-E,zz]}", "word", "0", "!Can't process direction"},
      {"(1) {[AD-#,x]}", "ab", "0#9", "!Can't process direction"},
      {"(1) {[AD-E,x]}", "ab", "0@(a,b,c)", "!Too many parameters"},
      {"(1) {<if!=,@1,a>[AD-E,x]<eif>}", "ab", "0@b", "abx"},
  };
  for (const Case& c : cases) {
    const SRun run = Line(c.line, c.word, c.code);
    // An error outranks any form, and its '!' keeps it apart from a result. The check for no forms
    // guards forms[0]; the code before '=' is cut off because this table is about the word alone.
    const std::string got = run.error.empty() ? (run.forms.empty() ? "" : run.forms[0].substr(run.forms[0].find('=') + 1))
                                              : "!" + run.error;
    EXPECT_EQ(got, c.result) << c.line << " on " << c.word;
  }
  // The caret stays in the rules of Chinese and Japanese glossaries.
  EXPECT_EQ(Line("(1) {[AD-E,^up]}", "give", "0", true).forms, (Strings{"1=give^up"}));
}

// The first text packs several cases together. Its empty line makes nothing, "b (x)(2)" takes 2
// from the last parenthesis and still gets the N of the first line, and c, having no parenthesis,
// gives an empty code, hence "=wt". The d line has no line end and is dropped.
TEST(ConjugationRules, LinesAndCodes) {
  // Prefixes from the structure's first bytes; codes from the last
  // parenthesis; a last line without its end is not a line; CR LF ends one.
  EXPECT_EQ(Conjugate({"N a (1) {}\r\n\n  b (x)(2) {[AD-E,s]}  \nc {[AD-E,t]}\nd (9) {}"}, "w", "0").forms,
            (Strings{"N-1=w", "N-2=ws", "=wt"}));
  // PRON and ADJ are taken as whole prefixes. A first word such as x gives no prefix, and then the
  // code is the bare number without a '-'.
  EXPECT_EQ(Conjugate({"PRON (1) {}\n"}, "w", "0").forms, (Strings{"PRON-1=w"}));
  EXPECT_EQ(Conjugate({"ADJ (1) {}\n"}, "w", "0").forms, (Strings{"ADJ-1=w"}));
  EXPECT_EQ(Conjugate({"x (1) {}\n"}, "w", "0").forms, (Strings{"1=w"}));
  // Forms made before a failure stay.
  const SRun partial = Conjugate({"V (1) {[AD-E,s]}\n(2) {[DL-E,q]}\n(3) {}\n"}, "w", "0");
  // The second rule finds no q at the end of "w" and throws, so the third rule, harmless in
  // itself, makes no form either.
  EXPECT_EQ(partial.forms, (Strings{"V-1=ws"}));
  EXPECT_EQ(partial.error, "Can't process direction");
}

TEST(ConjugationRules, LoadingAndStructureChecks) {
  // Construction and inflection are both inside the try, so one table can cover blobs refused
  // while loading and codes refused later.
  auto load = [](const std::string& blob, const std::string& code) {
    BufferReader reader(blob.data(), static_cast<int>(blob.size()));
    ConjugationsList list{CCharset('B'), CCharset('B')};
    try {
      ConjugationRulesParser parser(reader, false);
      parser.GetConjugations("w", NString(code), list);
    } catch (NString* message) {
      const std::string text = *message;
      delete message;
      return text;
    }
    return std::string("ok");
  };
  // Writes a value as four bytes, lowest first, as the blob header stores it. Building the string
  // from a list of chars keeps the zero bytes.
  auto le = [](uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  // The header of two structures takes 4 * (2 + 2) = 16 bytes and each text 9, so the offsets are
  // 16, 25 and 34. Valid indices are 0 and 1, which makes code "2" the first one refused.
  const std::string good = EncodeConjugationRules({"V (1) {}\n", "V (1) {}\n"});
  struct Case {
    std::string blob;
    std::string code;
    std::string message;
  };
  // The hand-made headers each break one rule. With one structure two offsets must follow, so
  // le(1) + le(12) is too short. An end offset of 40 promises text that a 12-byte blob does not
  // have. A start of 4 points into the header, whose end is at 12. In the row with two structures,
  // structure 0 starts at 16 but ends at 14.
  const Case cases[] = {
      {"", "0", "Failed to read #rules"},
      {"\x01\x00\x00", "0", "Failed to read #rules"},
      // A huge count is refused before anything is sized by it.
      {le(0xFFFFFFFFu) + le(8), "0", "Failed to read rules indices"},
      {le(1) + le(12), "0", "Failed to read rules indices"},
      {le(1) + le(12) + le(40), "0", "Failed to read rules"},
      {le(0) + le(8), "0", "Illegal structure index"},
      {good, "2", "Illegal structure index"},
      {good, "-1", "Illegal structure index"},
      {good, "99999999999999999999", "Illegal structure index"},
      {good, "0#99999999999999999999", "Illegal structure index"},
      {le(1) + le(4) + le(12) + "abcd", "0", "Illegal structure start index"},
      {le(2) + le(16) + le(14) + le(18) + "abcdef", "0", "Illegal structure end index"},
      {good, "1", "ok"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(load(c.blob, c.code), c.message) << c.code << " over " << c.blob.size() << " bytes";
  }
}

// Rules are glossary data run on client words: every working limit throws.
TEST(ConjugationRules, WorkingLimitsThrowInsteadOfOverflowing) {
  // Each instruction adds empty text, so the word never grows and only the size of the program can
  // trip a limit. 75 instructions of 7 characters make 525.
  std::string program;
  for (int k = 0; k < 75; ++k) {
    program += "[AD-E,]";
  }
  struct Case {
    std::string line;
    std::string word;
    std::string code;
  };
  // The last two rows use a word of 2 bytes, which may grow to 5 * 2 - 1 = 9. Adding 8 at once
  // gives 10 and throws; adding 4 twice gives 6, then 10, so the limit holds over the whole
  // program and not per instruction.
  const Case cases[] = {
      {"(1) {[AD-E," + std::string(100, 'x') + "]}", "word", "0"},
      {"(1) {[AD-E,@1]}", "word", "0@" + std::string(50, 'p')},
      {"(1) {<if=,a," + std::string(200, 'a') + ">[AD-E,x]<eif>}", "word", "0"},
      {"(1) {" + program + "}", "word", "0"},
      // The word may grow to five times its length, less one byte.
      {"(1) {[AD-E,xxxxxxxx]}", "ab", "0"},
      {"(1) {[AD-E,xxxx][AD-E,xxxx]}", "ab", "0"},
  };
  // The failure text shows just the first 40 characters, as some of these lines run to hundreds.
  for (const Case& c : cases) {
    EXPECT_EQ(Line(c.line, c.word, c.code).error, kRuleLimitsMessage) << c.line.substr(0, 40);
  }
  // The passing side of the limits: 2 + 7 = 9 bytes is still allowed, and 490 characters are
  // exactly 70 whole instructions. The cut must stay a multiple of 7, or the program would end
  // inside an instruction.
  EXPECT_EQ(Line("(1) {[AD-E,xxxxxxx]}", "ab", "0").forms, (Strings{"1=abxxxxxxx"}));
  EXPECT_EQ(Line("(1) {" + program.substr(0, 490) + "}", "ab", "0").forms, (Strings{"1=ab"}));
}

namespace {

std::string Xml(const std::vector<std::pair<std::string, std::string>>& conjugations, const std::string& titles,
                char target = 'B') {
  ConjugationsList list{CCharset('B'), CCharset(target)};
  for (const auto& [code, word] : conjugations) {
    list.AddConjugation(Conjugation(NString(code), NString(word)));
  }
  BufferReader reader(titles.data(), static_cast<int>(titles.size()));
  // The starting text shows whether GetXML wrote anything; for an empty list it must still be
  // there afterwards.
  TVO::BaseString<wchar_t> xml = L"untouched";
  list.GetXML(reader, xml);
  NString narrow;
  ConvertTextFormat(xml.data(), static_cast<uint32_t>(xml.size()), kUtf8CodePage, narrow);
  return narrow;
}

// The tree only: "(level word/title" per node, its children, ")".
std::string Tree(const std::string& xml) {
  std::string out;
  size_t at = 0;
  while (true) {
    const size_t open = xml.find("<tvo:conj ", at);
    const size_t close = xml.find("</tvo:conj>", at);
    if (open == std::string::npos && close == std::string::npos) {
      break;
    }
    // Takes whichever tag comes next. If no closing tag is left, close is npos, the largest value,
    // so the comparison still picks the opening one.
    if (open != std::string::npos && open < close) {
      auto attribute = [&](const std::string& name) {
        // Searching for the name with "='" keeps tvo:Word from matching tvo:WordAlign, and the 2
        // skips those two characters. The next quote ends the value, because quotes inside values
        // are written as &apos;.
        const size_t from = xml.find(name + "='", open) + name.size() + 2;
        return xml.substr(from, xml.find('\'', from) - from);
      };
      // A space parts a node from its parent's title, while a sibling follows the ')' directly, as
      // in "(0 / (1 a/)(1 b/Two))".
      out += (out.empty() || out.back() == ')' ? "" : " ");
      out += "(" + attribute("tvo:Level") + " " + attribute("tvo:Word") + "/" + attribute("tvo:Title");
      at = open + 1;
    } else {
      out += ")";
      at = close + 1;
    }
  }
  return out;
}

// A code of the given depth: 1.1.1...
std::string Deep(int levels) {
  std::string code = "1";
  for (int k = 1; k < levels; ++k) {
    code += ".1";
  }
  return code;
}

}  // namespace

TEST(ConjugationsList, TreesOfCodesAndTitles) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> conjugations;
    std::string titles;
    std::string tree;
  };
  // In the row with another prefix, N-2 is placed as index 2 under the prefix length of V-1 and
  // even takes the title of V-2, while the N-1 title is ignored. Three words at one code come out
  // as a, c, b: each further word goes right behind the first. A title without a word is dropped
  // directly under the root (V-2) but kept deeper down (V-1.2). Paths of 32 levels are followed
  // and 33 are skipped, and so is the ten-digit index.
  const Case cases[] = {
      {"empty", {}, "V-1#Past|", ""},
      {"codes shorter than the prefix", {{"V-1", "a"}, {"V", "b"}}, "", "(0 / (1 a/))"},
      {"example", {{"V-1", "walked"}, {"V-2", "walking"}}, "V-1#Past|V-2#Present participle|",
       "(0 / (1 walked/Past)(1 walking/Present participle))"},
      {"deeper code", {{"V-3.2", "x"}}, "V-3#Three|", "(0 / (1 /Three (2 x/)))"},
      {"no '-': whole code, no titles", {{"1.2", "a"}, {"none", "b"}}, "1#One|", "(0 b/ (1 / (2 a/)))"},
      {"title of another prefix ignored, word of another prefix placed", {{"V-1", "a"}, {"N-2", "b"}},
       "N-1#Noun|V-2#Two|", "(0 / (1 a/)(1 b/Two))"},
      {"three words at one code", {{"V-1", "a"}, {"V-1", "b"}, {"V-1", "c"}}, "V-1#One|",
       "(0 / (1 a/One)(1 c/One)(1 b/One))"},
      {"title-only child of the root pruned, deeper one kept", {{"V-1.1", "a"}}, "V-1.2#Deep|V-2#Gone|",
       "(0 / (1 / (2 a/)(2 /Deep)))"},
      {"a trailing 0 names the node", {{"V-1.0", "a"}}, "V-1#One|", "(0 / (1 a/One))"},
      {"runs of bars and an entry without '#' end the table", {{"V-1", "a"}}, "||V-1#One||V-2", "(0 / (1 a/One))"},
      {"escaped title", {{"V-1", "a&b"}}, "V-1#<x> & 'y' \"z\"|",
       "(0 / (1 a&amp;b/&lt;x&gt; &amp; &apos;y&apos; &quot;z&quot;))"},
      {"too deep a path is skipped", {{"V-1", "a"}, {"V-" + Deep(33), "b"}},
       "", "(0 / (1 a/))"},
      {"32 levels are followed", {{"V-" + Deep(32), "b"}}, "", "(0 / (1 / (2 / (3 / (4 / (5 / (6 / (7 / (8 / (9 / "
       "(10 / (11 / (12 / (13 / (14 / (15 / (16 / (17 / (18 / (19 / (20 / (21 / (22 / (23 / (24 / (25 / (26 / (27 / "
       "(28 / (29 / (30 / (31 / (32 b/)))))))))))))))))))))))))))))))))"},
      {"an index over nine digits is skipped", {{"V-1", "a"}, {"V-1234567890", "b"}}, "", "(0 / (1 a/))"},
  };
  for (const Case& c : cases) {
    const std::string xml = Xml(c.conjugations, c.titles);
    // An empty tree stands for no document at all, so the raw string is compared with its starting
    // text.
    if (c.tree.empty()) {
      EXPECT_EQ(xml, "untouched") << c.what;
    } else {
      EXPECT_EQ(Tree(xml), c.tree) << c.what << "\n" << xml;
    }
  }
}

// Compares the whole document, which the reduced trees cannot do: header, namespace, indentation
// and attribute order. With 'L' as the second charset the title attributes turn to right and rtl,
// while the word, under 'B', stays left and ltr.
TEST(ConjugationsList, DocumentShapeAndDirections) {
  const std::string xml = Xml({{"V-1", "a"}}, "V-1#T|", 'L');
  EXPECT_EQ(xml,
            "<?xml version='1.0' encoding='UTF-8'?>\n<tvo:Conjugations xmlns:tvo='urn:schemas-talvero-com:tvo'>\n"
            "<tvo:conj tvo:Level='0' tvo:Word='' tvo:Title='' tvo:WordAlign='left' tvo:WordDirection='ltr' "
            "tvo:TitleAlign='right' tvo:TitleDirection='rtl' >\n"
            "  <tvo:conj tvo:Level='1' tvo:Word='a' tvo:Title='T' tvo:WordAlign='left' tvo:WordDirection='ltr' "
            "tvo:TitleAlign='right' tvo:TitleDirection='rtl' >\n"
            "  </tvo:conj>\n</tvo:conj>\n\n</tvo:Conjugations>");
  // The 7 put in beforehand must survive, since the indices are appended and the vector is not
  // cleared.
  std::vector<int> indices = {7};
  EXPECT_TRUE(GetConjugationCodeIndices("1.12.3", indices));
  EXPECT_EQ(indices, (std::vector<int>{7, 1, 12, 3}));
}

TEST(ConjugationSource, RulesTextBecomesTheStoredStructures) {
  // The last line has no line end and CR LF ends another; comments sit
  // inside a structure. Every rule line must still make its conjugation.
  const std::string text =
      "# English\nstructure 0 regular\nV Past (1) {[AD-E,ed]}\r\n  # between\n\nIng (2) {[AD-E,ing]}\n"
      "structure 1 y\nV Past (1) {[CH-E,y,ied]}";
  std::vector<std::string> structures;
  std::string error;
  ASSERT_TRUE(ParseConjugationRulesText(text, structures, error)) << error;
  EXPECT_EQ(Conjugate(structures, "walk", "0").forms, (Strings{"V-1=walked", "V-2=walking"}));
  EXPECT_EQ(Conjugate(structures, "carry", "1").forms, (Strings{"V-1=carried"}));

  const struct {
    const char* text;
    const char* error;
  } bad[] = {
      {"V Past (1) {}\n", "line 1: a rule line before the first \"structure N\" line"},
      {"structure 1 x\nV (1) {}\n", "line 1: structure 1 where structure 0 is next"},
      {"structure 0 x\n# none\nstructure 1 y\nV (1) {}\n", "line 1: structure 0 has no rule lines"},
      {"structure 0 x\nV (1) {}\nstructure 1 y\n", "line 3: structure 1 has no rule lines"},
      {"structure x\n", "line 1: a structure line is \"structure N NAME\""},
      {"# nothing\n", "no structure"},
  };
  for (const auto& c : bad) {
    EXPECT_FALSE(ParseConjugationRulesText(c.text, structures, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(ConjugationSource, TitlesTextBecomesTheTable) {
  std::string table;
  std::string error;
  ASSERT_TRUE(ParseConjugationTitlesText("# titles\nV-1#Past\r\n V-2#Present # tense \n", table, error)) << error;
  // The carriage return and the outer blanks are gone, but the second '#' stays in the title: a
  // '#' starts a comment only at the beginning of a line.
  EXPECT_EQ(table, "V-1#Past|V-2#Present # tense|");
  EXPECT_FALSE(ParseConjugationTitlesText("V-1 Past\n", table, error));
  EXPECT_EQ(error, "line 1: a title line is \"CODE#TITLE\"");
  EXPECT_FALSE(ParseConjugationTitlesText("V-1#Past|Present\n", table, error));
  EXPECT_EQ(error, "line 1: '|' ends a title in the table and cannot be part of one");
}

// ParagraphBidi against Unicode's own conformance files, BidiTest.txt (by
// bidirectional class) and BidiCharacterTest.txt (by character), from the
// installed character database. A case is skipped only by rule: when it
// needs something added to the algorithm after the version the engine
// follows (isolates, bracket pairs, characters or classes of later
// versions), or when its outcome depends on one of the engine's known
// departures: separators (B, S) are plain neutrals and end nothing,
// embeddings beyond the depth limit are dropped, the number rules W4 and W5
// see across level runs, the last run ends on the paragraph's direction, and
// whitespace at the end keeps its level (no rule L1). Every other case must
// give the file's visual order.
#include "engine/services/unicode/unicode_properties.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

const std::string kUcdDir = TVO_UCD_DIR;

constexpr std::array<const char*, 19> kClassNames = {"L",  "LRE", "LRO", "R",  "AL", "RLE", "RLO",
                                                     "PDF", "EN", "ES",  "ET", "AN", "CS",  "NSM",
                                                     "BN", "B",  "S",   "WS", "ON"};

// One character of each class, all of them in the engine's table.
constexpr std::array<wchar_t, 19> kSampleOfClass = {
    L'a',   0x202A, 0x202D, 0x05D0, 0x0627, 0x202B, 0x202E, 0x202C, L'1',  L'+',
    L'#',   0x0660, L',',   0x0300, 0x00AD, 0x2029, 0x0009, L' ',   L'!',
};

// Classes that came with isolates; no character of the engine's table has them.
const std::set<std::string> kIsolateClasses = {"LRI", "RLI", "FSI", "PDI"};

int ClassIndex(std::string_view name) {
  for (size_t i = 0; i < kClassNames.size(); ++i) {
    if (name == kClassNames[i]) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// The whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Calls each(line) for every line of text (without its line feed).
template <class Each>
void ForEachLine(std::string_view text, Each each) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    each(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
}

// The parts of text between separators; with ' ' runs of blanks and tabs
// separate and empty parts are left out.
// Fills parts (reused between calls, to keep allocations out of the loops
// over hundreds of thousands of cases).
void SplitInto(std::string_view text, char separator, std::vector<std::string_view>& parts) {
  parts.clear();
  if (separator == ' ') {
    size_t at = 0;
    while (at < text.size()) {
      while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
        ++at;
      }
      size_t end = at;
      while (end < text.size() && text[end] != ' ' && text[end] != '\t') {
        ++end;
      }
      if (end > at) {
        parts.push_back(text.substr(at, end - at));
      }
      at = end;
    }
    return;
  }
  for (;;) {
    const size_t end = text.find(separator);
    parts.push_back(text.substr(0, end));
    if (end == std::string_view::npos) {
      return;
    }
    text.remove_prefix(end + 1);
  }
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  SplitInto(text, separator, parts);
  return parts;
}

uint32_t Hex(std::string_view text) {
  uint32_t value = 0;
  for (char c : text) {
    value = value * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  return value;
}

bool Is(BidiClass cls, std::initializer_list<BidiClass> set) {
  for (BidiClass c : set) {
    if (c == cls) {
      return true;
    }
  }
  return false;
}

// Why a case is skipped; kChecked when it is not.
enum Verdict { kChecked, kIsolates, kLaterCharacter, kBrackets, kSeparators, kDepth, kNumbersAcrossRuns, kLastRun,
               kTrailingWhitespace, kVerdicts };
constexpr std::array<const char*, kVerdicts> kVerdictNames = {
    "checked", "isolates", "later character or class", "bracket pairs", "separator B or S",
    "depth limit", "W4/W5 across runs", "end of last run", "trailing whitespace (L1)"};

// The rules that decide a skip, from the classes and the explicit levels
// that rules X1 to X9 give them (computed here the simple way).
Verdict ClassifyByRule(const std::vector<BidiClass>& classes, int paragraphLevel) {
  thread_local std::vector<int> level;
  thread_local std::vector<int> stack;
  thread_local std::vector<size_t> kept;
  level.assign(classes.size(), -1);  // -1: removed by X9
  stack.clear();
  kept.clear();
  int current = paragraphLevel;
  for (size_t i = 0; i < classes.size(); ++i) {
    const BidiClass cls = classes[i];
    if (Is(cls, {BidiClass::B, BidiClass::S})) {
      return kSeparators;
    }
    if (Is(cls, {BidiClass::LRE, BidiClass::LRO, BidiClass::RLE, BidiClass::RLO})) {
      const bool odd = Is(cls, {BidiClass::RLE, BidiClass::RLO});
      const int next = odd ? (current + 1) | 1 : (current + 2) & ~1;
      if (next > 61) {
        return kDepth;
      }
      stack.push_back(current);
      current = next;
    } else if (cls == BidiClass::PDF) {
      if (!stack.empty()) {
        current = stack.back();
        stack.pop_back();
      }
    } else if (cls != BidiClass::BN) {
      level[i] = current;
    }
  }
  // The entries that stay, in order.
  for (size_t i = 0; i < classes.size(); ++i) {
    if (level[i] >= 0) {
      kept.push_back(i);
    }
  }
  if (kept.empty()) {
    return kChecked;
  }
  for (size_t k = 0; k < kept.size(); ++k) {
    const BidiClass cls = classes[kept[k]];
    if (!Is(cls, {BidiClass::ES, BidiClass::CS, BidiClass::ET, BidiClass::NSM})) {
      continue;
    }
    const int own = level[kept[k]];
    if ((k > 0 && level[kept[k - 1]] != own) || (k + 1 < kept.size() && level[kept[k + 1]] != own)) {
      return kNumbersAcrossRuns;
    }
  }
  const size_t last = kept.back();
  if ((level[last] & 1) != (paragraphLevel & 1) &&
      Is(classes[last], {BidiClass::WS, BidiClass::ON, BidiClass::ES, BidiClass::ET, BidiClass::CS, BidiClass::NSM})) {
    return kLastRun;
  }
  for (size_t k = kept.size(); k-- > 0 && classes[kept[k]] == BidiClass::WS;) {
    if (level[kept[k]] != paragraphLevel) {
      return kTrailingWhitespace;
    }
  }
  return kChecked;
}

// The visual order ParagraphBidi gives, without the characters whose level
// the file marks "x" (removed by rule X9).
const std::vector<int>& VisualOrder(const std::wstring& text, int paragraphLevel, const std::vector<bool>& removed) {
  thread_local std::wstring output;
  thread_local std::vector<int> positions;
  thread_local std::vector<int> order;
  output.assign(text.size(), L'\0');
  positions.assign(text.size(), -1);
  GetUCP()->ParagraphBidi(text.data(), static_cast<int>(text.size()),
                          paragraphLevel == 1 ? kTextRightToLeft : kTextLeftToRight, output.data(),
                          positions.data());
  order.clear();
  for (int at : positions) {
    if (at >= 0 && !removed[static_cast<size_t>(at)]) {
      order.push_back(at);
    }
  }
  return order;
}

int AutoLevel(const std::wstring& text) {
  return GetUCP()->FindParagraphDirection(text.data(), static_cast<int>(text.size())) == kTextRightToLeft ? 1 : 0;
}

std::vector<int> ParseNumbers(std::string_view text) {
  std::vector<int> numbers;
  thread_local std::vector<std::string_view> items;
  SplitInto(text, ' ', items);
  for (std::string_view item : items) {
    int n = 0;
    for (char c : item) {
      n = n * 10 + (c - '0');
    }
    numbers.push_back(n);
  }
  return numbers;
}

// The first decimal number in text (0 when none).
int ParseFirstNumber(std::string_view text) {
  size_t at = text.find_first_of("0123456789");
  int n = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    n = n * 10 + (text[at] - '0');
  }
  return n;
}

std::vector<bool> ParseRemoved(std::string_view levels) {
  std::vector<bool> removed;
  for (std::string_view item : Split(levels, ' ')) {
    removed.push_back(item == "x");
  }
  return removed;
}

std::string Join(const std::vector<int>& numbers) {
  std::string text;
  for (int n : numbers) {
    text += (text.empty() ? "" : " ") + std::to_string(n);
  }
  return text;
}

struct Tally {
  std::array<long, kVerdicts> counts{};
  long failed = 0;
  std::vector<std::string> examples;

  void Fail(const std::string& what) {
    if (++failed <= 10) {
      examples.push_back(what);
    }
  }
  std::string Summary() const {
    std::string text;
    for (int v = 0; v < kVerdicts; ++v) {
      text += std::string(kVerdictNames[static_cast<size_t>(v)]) + ": " + std::to_string(counts[static_cast<size_t>(v)]) + "; ";
    }
    text += "failed: " + std::to_string(failed);
    for (const std::string& e : examples) {
      text += "\n  " + e;
    }
    return text;
  }
};

TEST(ParagraphBidiConformance, BidiTestByClass) {
  const std::string file = ReadFile(kUcdDir + "/BidiTest.txt");
  ASSERT_FALSE(file.empty()) << kUcdDir << "/BidiTest.txt (package unicode-data)";
  Tally tally;
  std::vector<int> reorder;
  std::vector<bool> removed;
  bool wellFormed = true;
  std::vector<BidiClass> classes;
  std::wstring text;
  std::vector<std::string_view> names;
  ForEachLine(file, [&](std::string_view line) {
    if (line.empty() || line[0] == '#') {
      return;
    }
    if (line.rfind("@Levels:", 0) == 0) {
      removed = ParseRemoved(line.substr(8));
      return;
    }
    if (line.rfind("@Reorder:", 0) == 0) {
      reorder = ParseNumbers(line.substr(9));
      return;
    }
    if (line[0] == '@') {
      return;
    }
    const size_t semicolon = line.find(';');
    if (semicolon == std::string_view::npos) {
      wellFormed = false;
      return;
    }
    const int paragraphs = ParseFirstNumber(line.substr(semicolon + 1));
    classes.clear();
    text.clear();
    bool isolates = false;
    SplitInto(line.substr(0, semicolon), ' ', names);
    for (std::string_view name : names) {
      const int index = ClassIndex(name);
      if (index < 0) {
        wellFormed = wellFormed && kIsolateClasses.count(std::string(name)) != 0;
        isolates = true;
        break;
      }
      classes.push_back(static_cast<BidiClass>(index));
      text.push_back(kSampleOfClass[static_cast<size_t>(index)]);
    }
    for (int bit : {1, 2, 4}) {
      if ((paragraphs & bit) == 0) {
        continue;
      }
      if (isolates) {
        ++tally.counts[kIsolates];
        continue;
      }
      const int paragraphLevel = bit == 1 ? AutoLevel(text) : bit == 2 ? 0 : 1;
      const Verdict verdict = ClassifyByRule(classes, paragraphLevel);
      ++tally.counts[verdict];
      if (verdict != kChecked) {
        continue;
      }
      if (removed.size() != classes.size()) {
        wellFormed = false;
        return;
      }
      const std::vector<int>& order = VisualOrder(text, paragraphLevel, removed);
      if (order != reorder) {
        tally.Fail(std::string(line.substr(0, semicolon)) + " @" + std::to_string(bit) + ": got " + Join(order) +
                   ", want " + Join(reorder));
      }
    }
  });
  EXPECT_TRUE(wellFormed);
  EXPECT_EQ(tally.failed, 0) << tally.Summary();
  // The rules leave a good part of the file to check.
  EXPECT_GT(tally.counts[kChecked], 150000) << tally.Summary();
  std::printf("BidiTest.txt: %s\n", tally.Summary().c_str());
}

// Current bidirectional classes from UnicodeData.txt, to find characters
// whose class changed after the engine's version.
std::unordered_map<uint32_t, std::string> CurrentClasses() {
  std::unordered_map<uint32_t, std::string> classes;
  const std::string file = ReadFile(kUcdDir + "/UnicodeData.txt");
  ForEachLine(file, [&](std::string_view line) {
    const std::vector<std::string_view> fields = Split(line, ';');
    if (fields.size() > 4) {
      classes[Hex(fields[0])] = std::string(fields[4]);
    }
  });
  return classes;
}

// Opening bracket -> its closing bracket, from BidiBrackets.txt.
std::map<uint32_t, uint32_t> BracketPairs() {
  std::map<uint32_t, uint32_t> pairs;
  const std::string file = ReadFile(kUcdDir + "/BidiBrackets.txt");
  ForEachLine(file, [&](std::string_view line) {
    const std::vector<std::string_view> fields = Split(line.substr(0, line.find('#')), ';');
    if (fields.size() >= 3 && fields[2].find('o') != std::string_view::npos) {
      pairs[Hex(Split(fields[0], ' ').at(0))] = Hex(Split(fields[1], ' ').at(0));
    }
  });
  return pairs;
}

// True when an opening bracket is followed by its closing one (rule N0,
// added after the engine's version, resolves such pairs).
bool HasBracketPair(const std::vector<uint32_t>& codes, const std::map<uint32_t, uint32_t>& pairs) {
  for (size_t i = 0; i < codes.size(); ++i) {
    const auto pair = pairs.find(codes[i]);
    if (pair == pairs.end()) {
      continue;
    }
    for (size_t k = i + 1; k < codes.size(); ++k) {
      // The angle brackets U+2329/U+232A pair with U+3008/U+3009 too.
      if (codes[k] == pair->second || (pair->first == 0x2329 && codes[k] == 0x3009) ||
          (pair->first == 0x3008 && codes[k] == 0x232A)) {
        return true;
      }
    }
  }
  return false;
}

TEST(ParagraphBidiConformance, BidiCharacterTestByCharacter) {
  const std::string file = ReadFile(kUcdDir + "/BidiCharacterTest.txt");
  ASSERT_FALSE(file.empty()) << kUcdDir << "/BidiCharacterTest.txt (package unicode-data)";
  const std::unordered_map<uint32_t, std::string> current = CurrentClasses();
  ASSERT_GT(current.size(), 30000u);
  const std::map<uint32_t, uint32_t> pairs = BracketPairs();
  ASSERT_GT(pairs.size(), 50u);
  Tally tally;
  bool wellFormed = true;
  std::vector<std::string_view> fields;
  std::vector<std::string_view> items;
  std::vector<uint32_t> codes;
  std::wstring text;
  std::vector<BidiClass> classes;
  ForEachLine(file, [&](std::string_view line) {
    if (line.empty() || line[0] == '#') {
      return;
    }
    SplitInto(line, ';', fields);
    if (fields.size() != 5) {
      wellFormed = false;
      return;
    }
    SplitInto(fields[0], ' ', items);
    codes.clear();
    for (std::string_view item : items) {
      codes.push_back(Hex(item));
    }
    text.clear();
    classes.clear();
    Verdict verdict = kChecked;
    for (uint32_t cp : codes) {
      text.push_back(static_cast<wchar_t>(cp));
      if (cp >= 0x2066 && cp <= 0x2069) {
        verdict = kIsolates;
        break;
      }
      const STvoUnicodeCharacterEntry* entry =
          CUnicodeCharacterProperties::FindUnicodeCharEntry(static_cast<wchar_t>(cp));
      const auto now = current.find(cp);
      if (entry == nullptr || now == current.end() || now->second != kClassNames[static_cast<size_t>(entry->bidi)]) {
        verdict = kLaterCharacter;
        break;
      }
      classes.push_back(entry->bidi);
    }
    if (verdict == kChecked && HasBracketPair(codes, pairs)) {
      verdict = kBrackets;
    }
    const int direction = ParseFirstNumber(fields[1]);
    const int paragraphLevel = direction == 2 ? AutoLevel(text) : direction;
    if (verdict == kChecked) {
      verdict = ClassifyByRule(classes, paragraphLevel);
    }
    ++tally.counts[verdict];
    if (verdict != kChecked) {
      return;
    }
    const std::vector<bool> removed = ParseRemoved(fields[3]);
    if (removed.size() != text.size()) {
      wellFormed = false;
      return;
    }
    const std::vector<int>& order = VisualOrder(text, paragraphLevel, removed);
    const std::vector<int> reorder = ParseNumbers(fields[4]);
    if (paragraphLevel != ParseFirstNumber(fields[2]) || order != reorder) {
      tally.Fail(std::string(fields[0]) + " dir " + std::string(fields[1]) + ": level " +
                 std::to_string(paragraphLevel) + ", got " + Join(order) + ", want level " + std::string(fields[2]) +
                 ", " + Join(reorder));
    }
  });
  EXPECT_TRUE(wellFormed);
  EXPECT_EQ(tally.failed, 0) << tally.Summary();
  EXPECT_GT(tally.counts[kChecked], 100) << tally.Summary();
  std::printf("BidiCharacterTest.txt: %s\n", tally.Summary().c_str());
}

}  // namespace

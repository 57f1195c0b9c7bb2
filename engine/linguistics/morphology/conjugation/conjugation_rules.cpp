/*
 * Runs a small rewriting language that turns a word into its inflected forms. The constructor
 * loads the rule blob, checks its offset table and decodes the text. GetConjugations then picks a
 * structure by the number leading the code, sets position, parameters and word limit, and gives
 * each rule line to MakeOneInflection, which resolves the conditions and lets the bracketed
 * instructions edit a copy of the word in turn. Those settings are members overwritten by every
 * call, so one parser must not run two calls at once. Errors are thrown as pointers to heap
 * strings, which the catcher deletes.
 */
#include "engine/linguistics/morphology/conjugation/conjugation_rules.h"

#include "engine/foundation/threads/crash_guard.h"
#include "engine/linguistics/morphology/conjugation/conjugation_rules_format.h"
#include "engine/linguistics/morphology/conjugation/conjugations_list.h"

#include <algorithm>
#include <climits>
#include <string_view>

namespace {

using NString = TVO::BaseString<char>;

// Working limits of the rule language, in bytes.
constexpr size_t kInstructionLimit = 99;
constexpr size_t kArgumentLimit = 99;
constexpr size_t kParameterLimit = 49;
constexpr size_t kConditionLimit = 199;
// Applies to what is left after the conditions are resolved, so a longer program passes if enough
// of its blocks drop out.
constexpr size_t kProgramLimit = 499;

// Handlers must catch NString*; a handler for NString itself would not see it.
[[noreturn]] void Throw(const NString& message) { throw new NString(message); }

// The limit itself is still allowed: 99 bytes pass a limit of 99, 100 do not.
void CheckLimit(size_t size, size_t limit) {
  if (size > limit) {
    Throw(kRuleLimitsMessage);
  }
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

NString Trimmed(const NString& text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && IsBlank(text[first])) {
    ++first;
  }
  while (last > first && IsBlank(text[last - 1])) {
    --last;
  }
  return NString(text.substr(first, last - first));
}

// Unlike Trimmed, this leaves tabs and trailing spaces in place.
NString WithoutLeadingSpaces(const NString& text) {
  size_t first = 0;
  while (first < text.size() && text[first] == ' ') {
    ++first;
  }
  return NString(text.substr(first));
}

// The leading decimal number as the C library reads it (blanks and a sign
// allowed, no digits give 0); false when it does not fit in 32 bits.
bool LeadingNumber(const char* text, size_t size, int& value) {
  size_t at = 0;
  while (at < size && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) {
    ++at;
  }
  bool negative = false;
  if (at < size && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  long long number = 0;
  for (; at < size && text[at] >= '0' && text[at] <= '9'; ++at) {
    number = number * 10 + (text[at] - '0');
    // Stopping here keeps the sum from overflowing however many digits follow. The one above
    // INT_MAX is let through for the sake of -2147483648; the same digits without a minus are
    // refused below.
    if (number > static_cast<long long>(INT_MAX) + 1) {
      return false;
    }
  }
  number = negative ? -number : number;
  if (number > INT_MAX || number < INT_MIN) {
    return false;
  }
  value = static_cast<int>(number);
  return true;
}

// Two bytes match when equal or when either is the wildcard '-'.
bool SameByte(char a, char b) { return a == b || a == '-' || b == '-'; }

// At most n bytes; a match when n bytes matched or both strings ended
// together.
bool STRNCMP(const char* a, size_t aSize, const char* b, size_t bSize, size_t n) {
  size_t k = 0;
  for (; k < n; ++k) {
    if (k == aSize || k == bSize) {
      return k == aSize && k == bSize;
    }
    if (!SameByte(a[k], b[k])) {
      return false;
    }
  }
  // With n == 0 this is reached at once, so an empty text matches wherever it is tried.
  return true;
}

// The lowest position of t in s, or npos.
size_t STRSTR(const NString& s, const NString& t) {
  if (t.size() > s.size()) {
    return NString::npos;
  }
  for (size_t i = 0; i + t.size() <= s.size(); ++i) {
    if (STRNCMP(s.data() + i, s.size() - i, t.data(), t.size(), t.size())) {
      return i;
    }
  }
  return NString::npos;
}

// Reverses bytes, not characters. That breaks up multi-byte characters, but LastMatch reverses
// both strings alike and uses only the position found.
NString Reversed(const NString& text) {
  NString out(text);
  std::reverse(out.begin(), out.end());
  return out;
}

// The start of the last match of t in s (highest end), or npos.
size_t LastMatch(const NString& s, const NString& t) {
  // For "abcab" and "ab" the search finds "ba" at 0 in "bacba", and 5 - 0 - 2 = 3 is where the
  // last "ab" starts.
  const size_t reversed = STRSTR(Reversed(s), Reversed(t));
  return reversed == NString::npos ? NString::npos : s.size() - reversed - t.size();
}

// Reads one argument from text at position at: a quoted one runs to the
// closing quote (the rest up to the next comma is skipped), another to the
// next comma searched from its second byte on.
NString GetArg(const NString& text, size_t& at) {
  while (at < text.size() && text[at] == ' ') {
    ++at;
  }
  NString argument;
  if (at < text.size() && text[at] == '"') {
    const size_t close = text.find('"', at + 1);
    if (close == NString::npos) {
      Throw("non finished \"");
    }
    argument = NString(text.substr(at + 1, close - at - 1));
    const size_t comma = text.find(',', close + 1);
    // A position at the end of the text tells the caller that there is no further argument; "a"
    // and "a," are therefore alike.
    at = comma == NString::npos ? text.size() : comma + 1;
  } else {
    const size_t comma = at + 1 < text.size() ? text.find(',', at + 1) : NString::npos;
    argument = NString(text.substr(at, comma == NString::npos ? NString::npos : comma - at));
    at = comma == NString::npos ? text.size() : comma + 1;
  }
  CheckLimit(argument.size(), kArgumentLimit);
  return argument;
}

// Items of a comma list, leading spaces dropped (trailing ones kept).
std::vector<NString> Items(const NString& list) {
  std::vector<NString> items;
  // An empty list has no items, whereas "a," has two, the second of them empty.
  if (list.empty()) {
    return items;
  }
  size_t from = 0;
  while (true) {
    const size_t comma = list.find(',', from);
    items.push_back(WithoutLeadingSpaces(NString(list.substr(from, comma == NString::npos ? NString::npos : comma - from))));
    if (comma == NString::npos) {
      break;
    }
    from = comma + 1;
  }
  return items;
}

// The prefix of every code of a structure, by the structure's first bytes.
NString CodePrefix(const NString& structure) {
  if (structure.compare(0, 4, "PRON") == 0) {
    return "PRON-";
  }
  if (structure.compare(0, 3, "ADJ") == 0) {
    return "ADJ-";
  }
  // One letter is enough for nouns and verbs. A structure with another beginning gets codes
  // without a prefix.
  if (!structure.empty() && structure[0] == 'N') {
    return "N-";
  }
  if (!structure.empty() && structure[0] == 'V') {
    return "V-";
  }
  return "";
}

NString get_num_str_from_line(const NString& prefix, const NString& line) {
  // The last opening parenthesis counts, so parentheses earlier in the line do no harm. With the
  // prefix "V-" a line ending in "(3)" gives "V-3"; without a pair the code is empty, prefix
  // included.
  const size_t open = line.rfind('(');
  if (open == NString::npos) {
    return "";
  }
  const size_t close = line.find(')', open + 1);
  if (close == NString::npos) {
    return "";
  }
  return prefix + NString(line.substr(open + 1, close - open - 1));
}

}  // namespace

// The rules are copied while loading, so the reader is not needed afterwards. A bad blob throws
// from here, and no half-loaded parser exists.
ConjugationRulesParser::ConjugationRulesParser(BReader& reader, bool keepCaret) : m_keepCaret(keepCaret) {
  LoadRules(reader);
}

// XOR with the same key undoes itself, so one more pass would bring back the encoded bytes.
void ConjugationRulesParser::DecodeRules(unsigned char* bytes, int size) {
  for (int k = 0; k < size; ++k) {
    bytes[k] ^= kConjugationRulesKey;
  }
}

void ConjugationRulesParser::LoadRules(BReader& reader) {
  TVO_CRASH_GUARD(guard, L"CjRP::Load()");
  // The whole blob first, so that the count and the offsets are checked
  // against its length before anything is sized by them.
  std::vector<unsigned char> blob;
  unsigned char chunk[4096];
  for (int got; (got = reader.ReadBytes(chunk, static_cast<int>(sizeof chunk))) > 0;) {
    blob.insert(blob.end(), chunk, chunk + got);
    // Sizes and positions are held as int later on, so a larger blob is refused while it is still
    // being read.
    if (blob.size() > static_cast<size_t>(INT_MAX)) {
      Throw("Failed to read rules");
    }
  }
  // Put together byte by byte, so the result depends neither on the host's byte order nor on
  // alignment. Callers check the length first.
  auto le32 = [&blob](size_t at) {
    return static_cast<uint32_t>(blob[at]) | (static_cast<uint32_t>(blob[at + 1]) << 8) |
           (static_cast<uint32_t>(blob[at + 2]) << 16) | (static_cast<uint32_t>(blob[at + 3]) << 24);
  };
  if (blob.size() < 4) {
    Throw("Failed to read #rules");
  }
  const uint64_t count = le32(0);
  // The count takes four bytes and is followed by count + 1 offsets: two structures make a header
  // of 4 * 3 + 4 = 16. In 64 bits a huge count cannot wrap round to a small header and pass the
  // check.
  const uint64_t header = 4 * (count + 1) + 4;
  if (header > blob.size()) {
    Throw("Failed to read rules indices");
  }
  m_offsets.resize(static_cast<size_t>(count) + 1);
  // The extra offset closes the last structure, so structure k runs from offset k to offset k + 1.
  // Only the final offset is checked while loading; GetConjugations checks the pair it uses.
  for (size_t k = 0; k <= count; ++k) {
    m_offsets[k] = le32(4 + 4 * k);
  }
  const uint32_t end = m_offsets[static_cast<size_t>(count)];
  if (end < header || end > blob.size()) {
    Throw("Failed to read rules");
  }
  m_structures = static_cast<int>(count);
  // Offsets count from the start of the blob, so this is subtracted wherever one is turned into an
  // index into m_text.
  m_textPosition = static_cast<int>(header);
  m_textSize = static_cast<int>(end - header);
  m_text.assign(blob.begin() + static_cast<long>(header), blob.begin() + static_cast<long>(end));
  DecodeRules(m_text.data(), m_textSize);
}

void ConjugationRulesParser::ReadParameters(const NString& code) {
  // Values from an earlier code must not show through when this one has fewer parameters or none.
  for (NString& parameter : m_parameters) {
    parameter.clear();
  }
  const size_t at = code.find('@');
  if (at == NString::npos) {
    return;
  }
  // For "2@p" the first slot becomes "p" and the others stay empty; "2@a,b" fills two.
  size_t pos = at + 1;
  int slot = 0;
  while (true) {
    while (pos < code.size() && (code[pos] == '(' || code[pos] == ' ')) {
      ++pos;
    }
    size_t end = pos;
    while (end < code.size() && code[end] != ',' && code[end] != ')' && code[end] != ' ') {
      ++end;
    }
    // Checked before the write, so the index stays within the three slots.
    if (slot == 3) {
      Throw("Too many parameters");
    }
    CheckLimit(end - pos, kParameterLimit);
    m_parameters[slot++] = NString(code.substr(pos, end - pos));
    if (end >= code.size()) {
      break;
    }
    pos = end + 1;
  }
}

void ConjugationRulesParser::GetConjugations(const NString& word, const NString& code, IConjugationsList& list) {
  // Only a ConjugationsList can be filled; with another implementation the call does nothing and
  // reports nothing.
  auto* own = dynamic_cast<ConjugationsList*>(&list);
  if (own != nullptr) {
    GetConjugations(word, code, *own);
  }
}

void ConjugationRulesParser::GetConjugations(const NString& word, const NString& code, ConjugationsList& list) {
  TVO_CRASH_GUARD(guard, L"CjRP::Get word=%hs code=%hs", word.c_str(), code.c_str());
  int index = 0;
  // Reading stops at the first byte that is not a digit, so "2@p" selects structure 2. The index
  // equal to m_structures is refused because its offset only marks the end.
  if (!LeadingNumber(code.data(), code.size(), index) || index < 0 || index >= m_structures) {
    Throw("Illegal structure index");
  }
  // Signed 64-bit values let an offset that points into the header give a negative difference,
  // which the checks below can see.
  const int64_t start = m_offsets[static_cast<size_t>(index)];
  const int64_t end = m_offsets[static_cast<size_t>(index) + 1];
  if (start < m_textPosition || start - m_textPosition >= m_textSize) {
    Throw("Illegal structure start index");
  }
  if (end < start || end - m_textPosition > m_textSize) {
    Throw("Illegal structure end index");
  }
  // The byte position for '#' instructions, 0 unless the code names one: "3#2" means structure 3
  // with edits at byte 2. ApplyOne checks it against the word.
  m_position = 0;
  const size_t hash = code.find('#');
  if (hash != NString::npos && !LeadingNumber(code.data() + hash + 1, code.size() - hash - 1, m_position)) {
    Throw("Illegal structure index");
  }
  ReadParameters(code);
  // Results may grow to one byte less than five times the word: "stop" allows 19 bytes. The test
  // for zero keeps an empty word from wrapping round to a huge limit.
  m_wordLimit = word.size() * 5 > 0 ? word.size() * 5 - 1 : 0;

  const NString structure(reinterpret_cast<const char*>(m_text.data()) + (start - m_textPosition),
                          static_cast<size_t>(end - start));
  const NString prefix = CodePrefix(structure);
  size_t from = 0;
  while (from < structure.size()) {
    size_t stop = from;
    while (stop < structure.size() && structure[stop] != '\n' && structure[stop] != '\r') {
      ++stop;
    }
    if (stop >= structure.size()) {
      break;  // bytes after the last line end are not a line
    }
    // A '\r' takes the next byte with it, so "\r\n" is one line end. The new start may then lie
    // one past the text, which the loop condition handles.
    const size_t next = structure[stop] == '\r' ? stop + 2 : stop + 1;
    const NString line = Trimmed(NString(structure.substr(from, stop - from)));
    from = next;
    if (line.empty()) {
      continue;
    }
    NString inflected;
    // Every line starts again from the given word, not from the previous form. Its result is added
    // at once, so earlier forms stay in the list if a later line throws.
    if (!MakeOneInflection(word, line, inflected)) {
      Throw("Failed inflection");
    }
    list.AddConjugation(Conjugation(get_num_str_from_line(prefix, line), inflected));
  }
}

NString ConjugationRulesParser::replace_shtrudel_in_argument(const NString& argument) const {
  NString out;
  for (size_t k = 0; k < argument.size(); ++k) {
    if (argument[k] != '@') {
      out += argument[k];
      continue;
    }
    const char next = k + 1 < argument.size() ? argument[k + 1] : '\0';
    // With "p" as first parameter "@ed" becomes "ped", while "@2x" is the second parameter
    // followed by x. Inserted text is not scanned again, so an '@' inside a parameter stays as it
    // is.
    if (next >= '1' && next <= '3') {
      out += m_parameters[next - '1'];
      ++k;
    } else if (next >= '4' && next <= '9') {
      Throw("bad digit after @");
    } else {
      out += m_parameters[0];
    }
  }
  CheckLimit(out.size(), kArgumentLimit);
  return out;
}

bool ConjugationRulesParser::IsArgumentsEqual(const NString& a, const NString& b) const {
  const std::vector<NString> left = Items(a);
  const std::vector<NString> right = Items(b);
  // The lists are equal when they share at least one item after expansion. Bytes are compared
  // exactly here, without the '-' wildcard, and an empty list equals nothing, not even another
  // empty one.
  for (const NString& x : left) {
    const NString one = replace_shtrudel_in_argument(x);
    for (const NString& y : right) {
      if (one == replace_shtrudel_in_argument(y)) {
        return true;
      }
    }
  }
  return false;
}

NString ConjugationRulesParser::ResolveConditions(const NString& program) {
  NString resolved;
  NString rest = program;
  // Text before a condition is kept, and its block up to the first "<eif>" is kept or dropped. The
  // search then goes on behind that mark, so blocks follow one another and do not nest.
  for (size_t open; (open = rest.find("<if")) != NString::npos;) {
    resolved += NString(rest.substr(0, open));
    rest = NString(rest.substr(open));
    const size_t close = rest.find('>');
    if (close == NString::npos) {
      Throw("> not found");
    }
    CheckLimit(close + 1, kConditionLimit);
    // IsGoodConditionSyntax: operator, comma, one or two arguments.
    size_t first = 0;
    size_t last = close + 1;
    while (first < last && (rest[first] == '<' || rest[first] == ' ')) {
      ++first;
    }
    while (last > first && (rest[last - 1] == '>' || rest[last - 1] == ' ')) {
      --last;
    }
    const NString condition(rest.substr(first, last - first));
    const size_t comma = condition.find(',');
    if (comma == NString::npos) {
      Throw("non finished instruction");
    }
    const NString op(condition.substr(0, comma));
    if (op != "if=" && op != "if!=") {
      Throw("bad if condition");
    }
    size_t at = comma + 1;
    const NString a = GetArg(condition, at);
    // A missing second argument equals nothing, so "if=" then drops its block and "if!=" keeps it.
    const NString b = at < condition.size() ? GetArg(condition, at) : NString();
    const NString after(rest.substr(close + 1));
    const size_t endIf = after.find("<eif>");
    if (endIf == NString::npos) {
      Throw("<eif> not found");
    }
    // One test serves both operators: equal lists keep the block under "if=", unequal ones under
    // "if!=".
    if (IsArgumentsEqual(a, b) == (op == "if=")) {
      resolved += NString(after.substr(0, endIf));
    }
    rest = NString(after.substr(endIf + 5));
  }
  resolved += rest;
  CheckLimit(resolved.size(), kProgramLimit);
  return resolved;
}

bool ConjugationRulesParser::MakeOneInflection(const NString& word, const NString& line, NString& inflected) {
  TVO_CRASH_GUARD(guard, L"CjRP::MkInf word=%hs inf=%hs", word.c_str(), line.c_str());
  // Only the text between the braces is program; the number in parentheses is read separately for
  // the code.
  const size_t open = line.find('{');
  const size_t close = open == NString::npos ? NString::npos : line.find('}', open + 1);
  if (close == NString::npos) {
    Throw("{ not found");
  }
  const NString program = ResolveConditions(Trimmed(NString(line.substr(open + 1, close - open - 1))));
  // Instructions run from left to right, each on what the one before left. With the word "stop"
  // and the parameter "p", [AD-E,@ed] appends "ped" and gives "stopped". Text between the brackets
  // of two instructions is ignored.
  NString working = word;
  for (size_t from = 0;;) {
    const size_t bracket = program.find('[', from);
    if (bracket == NString::npos) {
      break;
    }
    const size_t end = program.find(']', bracket + 1);
    if (end == NString::npos) {
      Throw("non finished []");
    }
    from = end + 1;
    const NString instruction = WithoutLeadingSpaces(NString(program.substr(bracket + 1, end - bracket - 1)));
    CheckLimit(instruction.size(), kInstructionLimit);
    direction d = NoDirection;
    NString rest;
    // The first dash separates the direction from the place. Without a direction the instruction
    // must be a PUT; a bare leading dash leaves NoDirection, which ProcessDirection accepts for
    // PUT alone.
    const size_t dash = instruction.find('-');
    if (dash != NString::npos) {
      const std::string_view name = std::string_view(instruction.data(), instruction.size()).substr(0, dash);
      if (name == "AD") {
        d = AD;
      } else if (name == "DL") {
        d = DL;
      } else if (name == "CH") {
        d = CH;
      } else if (!name.empty()) {
        Throw("bad instruction " + NString(name.data(), name.size()));
      }
      rest = WithoutLeadingSpaces(NString(instruction.substr(dash + 1)));
    } else {
      if (instruction.compare(0, 3, "PUT") != 0) {
        Throw("non found '-' in instruction " + instruction);
      }
      rest = instruction;
    }
    const size_t comma = rest.find(',');
    if (comma == NString::npos) {
      Throw("non finished instruction");
    }
    // Views, here and for the direction's name: the optimiser took a short
    // copy's buffer for unset.
    const std::string_view where = std::string_view(rest.data(), rest.size()).substr(0, comma);
    place p = B;
    if (where == "B") {
      p = B;
    } else if (where == "E") {
      p = E;
    } else if (where == "FRST") {
      p = FRST;
    } else if (where == "LAST") {
      p = LAST;
    } else if (where == "PUT") {
      p = PUT;
    } else if (where == "#") {
      p = Position;
    } else {
      Throw("bad instruction " + NString(where.data(), where.size()));
    }
    size_t at = comma + 1;
    // Several alternatives have to be quoted, since an unquoted comma ends the argument and starts
    // the replacement: CH-E,"y,ie",i offers y and ie.
    const NString alternatives = GetArg(rest, at);
    const NString replacement = at < rest.size() ? GetArg(rest, at) : NString();
    ProcessDirection(d, p, alternatives, replacement, working);
    // Checked after every instruction, so a word that grows too long fails even if a later step
    // would shorten it.
    CheckLimit(working.size(), m_wordLimit);
  }
  if (!m_keepCaret) {
    // A caret is how a rule can write a space that would otherwise be trimmed. Carets in the given
    // word are changed as well.
    std::replace(working.begin(), working.end(), '^', ' ');
  }
  inflected = working;
  return true;
}

void ConjugationRulesParser::GetBetterArgument(place p, NString& alternatives, const NString& word) const {
  const std::vector<NString> items = Items(alternatives);
  size_t best = items.size();
  size_t bestAt = 0;
  for (size_t k = 0; k < items.size(); ++k) {
    const NString item = replace_shtrudel_in_argument(items[k]);
    // In "banana" the items "an,na" give "an" for FRST, as it starts at 1 and "na" at 2. For LAST
    // "na" wins, ending at 6 against 5.
    const size_t at = p == FRST ? STRSTR(word, item) : LastMatch(word, item);
    if (at == NString::npos) {
      continue;
    }
    // FRST: the earliest start wins; LAST: the latest end; ties keep the
    // one listed first.
    const size_t score = p == FRST ? at : at + item.size();
    if (best == items.size() || (p == FRST ? score < bestAt : score > bestAt)) {
      best = k;
      bestAt = score;
    }
  }
  if (best != items.size()) {
    // The item goes back unexpanded, because ProcessDirection expands it again. If none matched,
    // the list stays whole and the instruction fails there.
    alternatives = items[best];
  }
}

bool ConjugationRulesParser::ApplyOne(direction d, place p, const NString& text, const NString& replacement,
                                      NString& word) const {
  // Adding at B or E needs no match and cannot fail, so of several alternatives only the first is
  // used there.
  if (d == AD) {
    switch (p) {
      case B:
        word = text + word;
        return true;
      case E:
        word += text;
        return true;
      case Position:
        if (m_position < 0 || static_cast<size_t>(m_position) > word.size()) {
          return false;
        }
        word.insert(static_cast<size_t>(m_position), text);
        return true;
      default:
        Throw("bad right part of ADD instruction");
    }
  }
  // Also keeps the subtraction for the tail below from wrapping.
  if (word.size() < text.size()) {
    return false;
  }
  size_t at = NString::npos;
  switch (p) {
    case B:
      at = STRNCMP(word.data(), word.size(), text.data(), text.size(), text.size()) ? 0 : NString::npos;
      break;
    case E: {
      const size_t tail = word.size() - text.size();
      at = STRNCMP(word.data() + tail, text.size(), text.data(), text.size(), text.size()) ? tail : NString::npos;
      break;
    }
    case FRST:
      at = STRSTR(word, text);
      break;
    case LAST:
      at = LastMatch(word, text);
      break;
    default:
      if (m_position >= 0 && static_cast<size_t>(m_position) + text.size() <= word.size() &&
          STRNCMP(word.data() + m_position, text.size(), text.data(), text.size(), text.size())) {
        at = static_cast<size_t>(m_position);
      }
      break;
  }
  if (at == NString::npos) {
    return false;
  }
  // For "try", CH-E,y,ied finds y at 2 and gives "tried". The stretch taken out is as long as the
  // pattern, also where a wildcard matched, and DL puts nothing in its place.
  word.replace(at, text.size(), d == CH ? replacement : NString());
  return true;
}

void ConjugationRulesParser::ProcessDirection(direction d, place p, NString alternatives, NString replacement,
                                              NString& word) const {
  TVO_CRASH_GUARD(guard, L"CjRP::Dde sz=%d", static_cast<int>(word.size()));
  replacement = replace_shtrudel_in_argument(replacement);
  // At a fixed place the first listed item that fits wins. FRST and LAST search the word, so the
  // item is chosen by where it matches, not by its rank in the list.
  if (alternatives.find(',') != NString::npos && (d == DL || d == CH) && (p == FRST || p == LAST)) {
    GetBetterArgument(p, alternatives, word);
  }
  std::vector<NString> items = Items(alternatives);
  if (items.empty()) {
    items.emplace_back();  // an empty argument is one empty alternative
  }
  // PUT discards the word built so far, takes only the first alternative and pays no heed to the
  // direction, so it must come before the check for a missing one.
  if (p == PUT) {
    word = items.empty() ? NString() : replace_shtrudel_in_argument(items.front());
    return;
  }
  if (d == NoDirection) {
    Throw("unknown direction");
  }
  for (const NString& item : items) {
    if (ApplyOne(d, p, replace_shtrudel_in_argument(item), replacement, word)) {
      return;
    }
  }
  // An instruction that fits nowhere is an error, not a step to pass over: the exception ends the
  // whole GetConjugations call, and the structure's remaining lines are not run.
  Throw("Can't process direction");
}

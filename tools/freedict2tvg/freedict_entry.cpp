#include "tools/freedict2tvg/freedict_entry.h"

#include <array>

namespace FreeDict {

namespace {

// U+27E8 and U+27E9, the angle brackets of a grammar note.
constexpr char kNoteOpen[] = "\xE2\x9F\xA8";
constexpr char kNoteClose[] = "\xE2\x9F\xA9";
// U+2039 and U+203A for an angle bracket that belongs to no note.
constexpr char kLoneOpen[] = "\xE2\x80\xB9";
constexpr char kLoneClose[] = "\xE2\x80\xBA";
constexpr char kWordLinkScheme[] = "tvword://";

// Stand for the object of a phrase: "take care of sb./sth.".
constexpr std::array<std::string_view, 16> kPlaceholders = {
    "sth.", "sb.", "so.", "s.o.", "s.th.", "etw.", "jdn.", "jdm.", "jd.", "jmd.", "jmdn.", "jmdm.", "qqch.", "qqn.",
    "qn.", "qch."};

// A word that ends a sentence-like headword without ending a sentence.
constexpr std::array<std::string_view, 3> kAbbreviations = {"etc.", "usw.", "etc.)"};

// A variant that starts with one of these continues a list ("A, B, and C").
constexpr std::array<std::string_view, 8> kConjunctions = {"and ", "or ", "nor ", "und ", "oder ", "et ", "ou ", "but "};

std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

std::string_view TrimLineEnds(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool IsPlaceholder(std::string_view token) {
  while (!token.empty() && token.front() == '(') token.remove_prefix(1);
  while (!token.empty() && (token.back() == ')' || token.back() == ',')) token.remove_suffix(1);
  if (token.empty()) return false;
  // "sb./sth.": every part one of the placeholders.
  size_t at = 0;
  while (at <= token.size()) {
    size_t slash = token.find('/', at);
    if (slash == std::string_view::npos) slash = token.size();
    const std::string_view part = token.substr(at, slash - at);
    bool known = false;
    for (std::string_view placeholder : kPlaceholders) known = known || part == placeholder;
    if (!known) return false;
    at = slash + 1;
  }
  return true;
}

std::string_view LastToken(std::string_view text) {
  const size_t space = text.rfind(' ');
  return space == std::string_view::npos ? text : text.substr(space + 1);
}

// "…", "?", "!" or "." ending a headword that is a sentence, not an
// abbreviation.
bool EndsLikeSentence(std::string_view headword) {
  if (EndsWith(headword, "\xE2\x80\xA6")) return true;
  if (headword.empty() || (headword.back() != '.' && headword.back() != '?' && headword.back() != '!')) return false;
  const std::string_view last = LastToken(headword);
  if (IsPlaceholder(last)) return false;
  for (std::string_view abbreviation : kAbbreviations) {
    if (last == abbreviation) return false;
  }
  return true;
}

bool StartsWithQuote(std::string_view text) {
  return StartsWith(text, "'") || StartsWith(text, "\"") || StartsWith(text, "\xE2\x80\x9E") ||
         StartsWith(text, "\xE2\x80\x9C") || StartsWith(text, "\xE2\x80\x98") || StartsWith(text, "\xC2\xAB");
}

// The parts between the commas (each followed by a space) that stand
// outside brackets.
std::vector<std::string_view> SplitAtTopLevelCommas(std::string_view text) {
  std::vector<std::string_view> parts;
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if ((c == ')' || c == ']' || c == '}') && depth > 0) {
      --depth;
    } else if (c == ',' && depth == 0 && i + 1 < text.size() && text[i + 1] == ' ') {
      parts.push_back(text.substr(start, i - start));
      start = i + 2;
    }
  }
  parts.push_back(text.substr(start));
  return parts;
}

// Removes " <...>" (or "<...>" alone) ending the text; the note, without
// its brackets, goes to `note`. False when the text ends with no note.
bool TakeTrailingNote(std::string_view& text, std::string& note) {
  if (text.empty() || text.back() != '>') return false;
  const size_t open = text.rfind('<');
  if (open == std::string_view::npos || (open > 0 && text[open - 1] != ' ') ||
      text.find('>', open) != text.size() - 1) {
    return false;
  }
  note.assign(text.substr(open + 1, text.size() - open - 2));
  text = TrimSpaces(text.substr(0, open));
  return true;
}

// One item of the forms list: "went /wˈɛnt/ <>".
SForm ParseForm(std::string_view item) {
  SForm form;
  std::string note;
  item = TrimSpaces(item);
  TakeTrailingNote(item, note);
  if (!item.empty() && item.back() == '/') {
    const size_t open = item.rfind(" /", item.size() - 1);
    if (open != std::string_view::npos) {
      form.pronunciation.assign(item.substr(open + 2, item.size() - open - 3));
      item = TrimSpaces(item.substr(0, open));
    } else if (item.front() == '/' && item.size() > 1) {
      form.pronunciation.assign(item.substr(1, item.size() - 2));
      item = {};
    }
  }
  form.text.assign(item);
  return form;
}

// The forms of "(a /x/, b /y/) (c /z/)": items between ", " and ") (".
std::vector<SForm> ParseForms(std::string_view text) {
  std::vector<SForm> forms;
  std::string_view inner = text.substr(1, text.size() - 2);
  while (true) {
    const size_t comma = inner.find(", ");
    const size_t group = inner.find(") (");
    const size_t end = std::min(comma, group);
    SForm form = ParseForm(inner.substr(0, end));
    if (!form.text.empty()) forms.push_back(std::move(form));
    if (end == std::string_view::npos) break;
    inner.remove_prefix(end + (end == group ? 3 : 2));
  }
  return forms;
}

void AppendPlainText(std::string& out, std::string_view text) {
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '<') {
      out += kLoneOpen;
    } else if (c == '>') {
      out += kLoneClose;
    } else if (u < 0x20 && c != '\n' && c != '\t') {
      out += ' ';
    } else {
      out += c;
    }
  }
}

void AppendAttributeValue(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    }
  }
}

}  // namespace

SEntry ParseEntry(std::string_view text) {
  SEntry entry;
  const size_t lineEnd = text.find('\n');
  std::string_view line = TrimSpaces(text.substr(0, lineEnd));
  if (lineEnd != std::string_view::npos) entry.body.assign(TrimLineEnds(text.substr(lineEnd + 1)));
  // A line that is nothing but a note keeps it as its headword.
  std::string_view withoutNote = line;
  std::string note;
  if (TakeTrailingNote(withoutNote, note) && !withoutNote.empty()) {
    entry.note = std::move(note);
    line = withoutNote;
  }
  // The pronunciation is the leftmost " /.../" after which nothing or only
  // the forms list follows: a " / " inside the headword ("shut tight /
  // tightly") is no pronunciation, nor is a slash inside the forms.
  for (size_t open = line.find(" /"); open != std::string_view::npos; open = line.find(" /", open + 1)) {
    const size_t close = line.find('/', open + 2);
    if (close == std::string_view::npos) break;
    const std::string_view rest = line.substr(close + 1);
    const bool forms = StartsWith(rest, " (") && EndsWith(rest, ")");
    if (!rest.empty() && !forms) continue;
    entry.pronunciation.assign(line.substr(open + 2, close - open - 2));
    if (forms) {
      entry.formsText.assign(rest.substr(1));
      entry.forms = ParseForms(rest.substr(1));
    }
    line = TrimSpaces(line.substr(0, open));
    break;
  }
  entry.headword.assign(line);
  return entry;
}

std::vector<std::string> HeadwordVariants(std::string_view headword) {
  const std::vector<std::string_view> parts = SplitAtTopLevelCommas(headword);
  const auto whole = [&] { return std::vector<std::string>{std::string(headword)}; };
  if (parts.size() < 2 || EndsLikeSentence(headword) || StartsWithQuote(headword)) return whole();
  std::vector<std::string> variants;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string_view part = TrimSpaces(parts[i]);
    if (part.empty()) return whole();
    for (std::string_view conjunction : kConjunctions) {
      // "A, and B" continues a list; so does "A, B and C".
      if (i > 0 && StartsWith(part, conjunction)) return whole();
      if (i + 1 == parts.size() && part.find(" " + std::string(conjunction)) != std::string_view::npos) return whole();
    }
    variants.emplace_back(part);
  }
  return variants;
}

std::string WithoutPlaceholders(std::string_view headword) {
  std::string out;
  bool removed = false;
  size_t at = 0;
  while (at < headword.size()) {
    size_t space = headword.find(' ', at);
    if (space == std::string_view::npos) space = headword.size();
    const std::string_view token = headword.substr(at, space - at);
    if (IsPlaceholder(token)) {
      removed = true;
    } else if (!token.empty()) {
      if (!out.empty()) out += ' ';
      out.append(token);
    }
    at = space + 1;
  }
  return removed ? out : std::string();
}

std::string TextMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '{' || c == '<') {
      const char close = c == '{' ? '}' : '>';
      const size_t end = text.find_first_of(c == '{' ? "{}\n" : "<>\n", i + 1);
      if (end != std::string_view::npos && text[end] == close) {
        const std::string_view inner = text.substr(i + 1, end - i - 1);
        if (c == '{' && !TrimSpaces(inner).empty()) {
          out += "<a href=\"";
          out += kWordLinkScheme;
          AppendAttributeValue(out, inner);
          out += "\">";
          AppendPlainText(out, inner);
          out += "</a>";
        } else if (c == '<' && !inner.empty() && (inner.front() == ' ' || inner.back() == ' ')) {
          // "a < b > c" holds no note: its brackets are signs.
          AppendPlainText(out, text.substr(i, 1));
          ++i;
          continue;
        } else if (c == '<' && inner.empty()) {
          // An empty note says nothing; the space before it goes with it.
          if (!out.empty() && out.back() == ' ') out.pop_back();
        } else if (c == '<') {
          out += kNoteOpen;
          AppendPlainText(out, inner);
          out += kNoteClose;
        } else {
          AppendPlainText(out, text.substr(i, end - i + 1));
        }
        i = end + 1;
        continue;
      }
    }
    AppendPlainText(out, text.substr(i, 1));
    ++i;
  }
  return out;
}

std::string DefinitionMarkup(const SEntry& entry) {
  std::string first = TextMarkup(entry.formsText);
  if (!entry.note.empty()) {
    const std::string note = TextMarkup("<" + entry.note + ">");
    if (!note.empty()) first += (first.empty() ? "" : " ") + note;
  }
  const std::string body = TextMarkup(entry.body);
  if (first.empty()) return body;
  return body.empty() ? first : first + "\n" + body;
}

std::string PlainTextMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendPlainText(out, text);
  return out;
}

std::string EscapePropertyText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\' || c == '<') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace FreeDict

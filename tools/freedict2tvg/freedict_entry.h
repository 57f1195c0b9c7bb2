#pragma once
// One FreeDict entry as the converter reads it, and its text as glossary
// markup.
//
// An entry's first line names what the entry is about; the lines after it
// are its translations:
//
//   go /ɡˈəʊ/ (went /wˈɛnt/ <>, gone /ɡˈɒn/ <>) <v>
//   gehen <v, intr>
//    see: {going}, {gone}
//
// The first line is the headword, its pronunciation between slashes,
// optionally a parenthesised list of forms that belong to it (abbreviations,
// inflected forms, each with its own pronunciation and grammar note), and a
// grammar note in angle brackets. Translations carry grammar notes the same
// way and cross-references in braces.
//
// The glossary format has no literal angle brackets in definition text
// (every '<' opens a tag) and links of its own, so notes become ⟨v⟩ and
// cross-references become word links.

#include <string>
#include <string_view>
#include <vector>

namespace FreeDict {

// One of the forms listed after the pronunciation: "went /wˈɛnt/ <>".
struct SForm {
  std::string text;
  std::string pronunciation;
};

struct SEntry {
  std::string headword;       // as written, with its variants and placeholders
  std::string pronunciation;  // of the headword, without its slashes
  std::vector<SForm> forms;
  std::string formsText;      // the forms as written, "(went /wˈɛnt/ <>, ...)"
  std::string note;           // a grammar note ending the first line, without its brackets
  std::string body;           // the lines after the first, trailing line breaks removed
};

// Splits an entry's text. Never fails: a first line without pronunciation
// is all headword (less a grammar note ending it), and text that follows no
// pattern stays where it is.
SEntry ParseEntry(std::string_view text);

// The variants a headword lists, separated by commas ("kick the bucket, to
// bite the dust"), the first one first; the headword alone when it is a
// sentence or a phrase whose commas are its own ("So, what's going on?",
// "nuclear, biological, and chemical weapons", a quoted title).
std::vector<std::string> HeadwordVariants(std::string_view headword);

// The headword without its object placeholders ("sth.", "sb.", "sb./sth.",
// "etw.", "jdn." ...): "take care of sb./sth." gives "take care of". Empty
// when the headword has none, or nothing else.
std::string WithoutPlaceholders(std::string_view headword);

// FreeDict text as glossary markup: "{house}" a word link, "<neut>" the
// note "⟨neut⟩" ("<>" dropped), other angle brackets and control bytes
// replaced so that nothing reads as a tag, a file link or a property
// separator. Line breaks stay.
std::string TextMarkup(std::string_view text);

// Text without markup of its own as glossary markup: angle brackets and
// control bytes replaced as TextMarkup replaces them, braces kept.
std::string PlainTextMarkup(std::string_view text);

// The whole definition of an entry: a first line with the forms and the
// grammar note of the headword line when there are any, then the body.
std::string DefinitionMarkup(const SEntry& entry);

// A term property text with the backslash escapes the engine removes when
// it reads one ('\\' and '<' escaped).
std::string EscapePropertyText(std::string_view text);

}  // namespace FreeDict

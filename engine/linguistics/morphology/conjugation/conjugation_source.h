#pragma once
// The text forms in which conjugation rules and their titles are written,
// and their translation into the stored glossary properties (60: the rules
// blob, 59: the titles table).
//
// Rules text: a line "structure N NAME" starts structure N (numbered from
// 0 in order; the name is for the reader). The lines after it, up to the
// next structure line, are that structure's rule lines, each stored with a
// line feed. Lines that are empty or start with '#' are comments anywhere.
//   structure 0 regular verbs
//   V Past (2) {[AD-E,ed]}
//
// Titles text: one "CODE#TITLE" a line (V-1#Past), comments as above; the
// table stores them as "CODE#TITLE|" one after another.
//
// Both texts are bytes in the glossary's code pages (the rules in the
// source code page, the titles in the target one).

#include <string>
#include <vector>

// The structures' rule texts of a rules text; false with "line N: why" in
// error for a malformed text.
bool ParseConjugationRulesText(const std::string& text, std::vector<std::string>& structures, std::string& error);

// The titles table of a titles text; false with "line N: why" in error.
bool ParseConjugationTitlesText(const std::string& text, std::string& table, std::string& error);

// Both properties from the two texts; error names the text ("rules: line
// 3: ...").
bool CompileConjugationTexts(const std::string& rules, const std::string& titles, std::string& rulesBlob,
                             std::string& titlesTable, std::string& error);

#pragma once
// The markup reading that the reordering needs in markup mode: one tag with
// its upper-case name and the charset letter of its c attribute, and one
// character (entity or whitespace run) with its span.

struct SRtlTag {
  const char* text = nullptr;  // the tag's opening bracket in the input
  char name[20] = {};          // upper case, at most 19 characters
  char charsetLetter = 0;      // first character of a c attribute's value; 0 when none
};

// Parses the tag at text (which starts with '<'); true with its span on success.
bool RtlParseTag(const char* text, SRtlTag* tag, int* span);
// Decodes the character at text (an entity or a whitespace run reads as one
// character); stores the bytes it spans.
int RtlUnescape(const char* text, int* span);

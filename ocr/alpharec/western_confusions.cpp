// The Western European confusion tables: what the recogniser reads for the
// letters of code page 1252, for that build's spell check and the
// corrections library's word-list fixer.
#include "ocr/alpharec/spell_candidates.h"

namespace {

// The spell checker's confusions, listed as { meant, read } in code page 1252.
constexpr SConfusion kWesternConfuse1_1[] = {
    {"A", "R", 0}, {"C", "G", 0}, {"F", "E", 0}, {"G", "a", 0}, {"G", "C", 0}, {"H", "M", 0}, {"I", "l", 0},
    {"a", "o", 0}, {"a", "\xE1", 0}, {"b", "h", 0}, {"c", "o", 0}, {"e", "c", 0}, {"e", "\xE9", 0}, {"f", "E", 0},
    {"f", "l", 0}, {"f", "t", 0}, {"g", "y", 0}, {"g", "9", 0}, {"h", "b", 0}, {"i", "J", 0}, {"i", "j", 0},
    {"i", "l", 0}, {"i", "\xED", 0}, {"j", "i", 0}, {"l", "I", 0}, {"l", "J", 0}, {"l", "i", 0}, {"l", "j", 0},
    {"l", "1", 0}, {"l", "\xED", 0}, {"n", "o", 0}, {"o", "n", 0}, {"o", "u", 0}, {"o", "v", 0}, {"o", "\xF3", 0},
    {"r", "l", 0}, {"s", "5", 0}, {"t", "f", 0}, {"t", "r", 0}, {"u", "v", 0}, {"u", "o", 0}, {"u", "\xFA", 0},
    {"v", "y", 0}, {"y", "v", 0}, {"\xDF", "\xE9", 0}, {"\xE1", "\xF3", 0}, {"\xF3", "\xE1", 0}, {"\xE1", "a", 0},
    {"\xE5", "\xE8", 0}, {"\xE7", "\xF0", 0}, {"\xE9", "e", 0}, {"\xDF", "B", 0}, {"\xED", "i", 0}, {"\xED", "l", 0},
    {"\xF3", "\xEF", 0}, {"\xF3", "o", 0}, {"\xF5", "\xED", 0}, {"\xFA", "u", 0}, {"\xFC", "o", 0}, {"", "", 0},
};

// Two letters read as one, so restoring the meant text makes the word a character longer: "com"
// with "m" put back to "rn" gives "corn". A single reading can have several sources, as "U" stands
// for "LI", "li", "il", "lj", "ll" or "ti", each in its own row.
constexpr SConfusion kWesternET2_1[] = {
    {"AA", "M", 0}, {"LI", "U", 0}, {"LU", "W", 0}, {"LU", "w", 0}, {"TT", "n", 0}, {"cl", "d", 0}, {"ct", "a", 0},
    {"ct", "d", 0}, {"CT", "n", 0}, {"fi", "A", 0}, {"fi", "h", 0}, {"fl", "A", 0}, {"fl", "H", 0}, {"fr", "h", 0},
    {"ft", "h", 0}, {"ft", "A", 0}, {"in", "m", 0}, {"ir", "u", 0}, {"le", "k", 0}, {"li", "U", 0}, {"li", "b", 0},
    {"ll", "u", 0}, {"il", "U", 0}, {"lj", "U", 0}, {"ll", "U", 0}, {"ln", "m", 0}, {"ni", "m", 0}, {"nn", "m", 0},
    {"re", "m", 0}, {"ri", "n", 0}, {"rn", "m", 0}, {"ro", "m", 0}, {"rr", "n", 0}, {"rr", "m", 0}, {"rt", "n", 0},
    {"ru", "m", 0}, {"ti", "U", 0}, {"tl", "d", 0}, {"tt", "u", 0}, {"re", "\xE6", 0}, {"ti", "\xFC", 0},
    {"ll", "\xFC", 0}, {"li", "\xFC", 0}, {"il", "\xFC", 0}, {"\xED\xF4", "\xF0", 0}, {"", "", 0},
};

// The reverse case, one letter broken into two: "comer" read as "corner" is undone by the row for
// "m" and "rn". The reading "\\/" is two characters, a backslash and a slash.
constexpr SConfusion kWesternET1_2[] = {
    {"N", "IV", 0}, {"N", "lv", 0}, {"d", "ci", 0}, {"d", "cl", 0}, {"h", "ll", 0}, {"h", "lr", 0}, {"H", "fl", 0},
    {"m", "in", 0}, {"m", "ln", 0}, {"m", "nz", 0}, {"m", "rn", 0}, {"k", "lc", 0}, {"m", "rr", 0}, {"n", "ii", 0},
    {"n", "ri", 0}, {"n", "lt", 0}, {"v", "\\/", 0}, {"w", "vv", 0}, {"\xE6", "re", 0}, {"\xFC", "ti", 0},
    {"", "", 0},
};

// Putting "m" back for "iii" shortens the word by two characters.
constexpr SConfusion kWesternET1_3[] = {
    {"m", "iii", 0}, {"", "", 0},
};

// Both sides have two characters, so the word keeps its length. In "\xF0j" the escape ends before
// j because j is no hex digit; a following digit or a to f would be taken into it.
constexpr SConfusion kWesternET2_2[] = {
    {"Li", "Ij", 0}, {"ll", "Ii", 0}, {"on", "(m", 0}, {"on", "cm", 0}, {"on", "rm", 0}, {"fu", "hl", 0},
    {"fu", "ht", 0}, {"fu", "hJ", 0}, {"kl", "ld", 0}, {"kt", "ld", 0}, {"rm", "nn", 0}, {"ur", "lu", 0},
    {"\xF4\xDE", "\xF0j", 0}, {"", "", 0},
};

// Three characters read for two meant.
constexpr SConfusion kWesternET2_3[] = {
    {"ww", "vwv", 0}, {"", "", 0},
};
// Holds nothing but the empty pair that also closes the other tables.
constexpr SConfusion kWesternET3_1[] = {{"", "", 0}};

}  // namespace

const SConfusionTables& WesternConfusionTables() {
  // Filled by position: the tables go in by meant length, then read length, which is not the order
  // they are defined in above. Static storage keeps the returned reference valid after the call.
  static constexpr SConfusionTables kTables{kWesternConfuse1_1, kWesternET1_2, kWesternET1_3, kWesternET2_1,
                                            kWesternET2_2,      kWesternET2_3, kWesternET3_1, 30,
                                            2};
  return kTables;
}

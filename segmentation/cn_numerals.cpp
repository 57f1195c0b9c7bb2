/*
 * Converts Chinese numerals, mixed with ASCII digits, into ASCII numbers, and classifies the
 * characters that can form one. ReplaceNumericChar is the widest entry: it splits a fraction at
 * its marker and passes the pieces to CnNumToArab, which copies plain ASCII numbers and gives the
 * rest to GetNum. GetNum calls itself for the factor in front of each magnitude. Positions are
 * byte offsets, a numeral character takes two bytes, and the end of a range is inclusive. Numbers
 * stay strings throughout, so their size is bounded by a digit limit and not by an integer type.
 */
#include "segmentation/cn_numerals.h"

#include <cstring>

#include "segmentation/named_chars.h"
#include "segmentation/seg_string.h"

namespace seg::HANSEG_NS {

namespace {

// Compares directly instead of calling isdigit, whose result is undefined for the negative values
// that bytes of two-byte characters have where char is signed.
bool IsDigitByte(char c) {
  return c >= '0' && c <= '9';
}

// Offset of the first occurrence of marker in cur when it starts before
// limit, else -1: only the bytes that such an occurrence can cover are read,
// not the rest of the text.
int FindBefore(const char* cur, const char* marker, int limit) {
  if (limit <= 0) {
    return -1;
  }
  if (marker[0] == '\0') {
    return 0;
  }
  for (int i = 0; i < limit && cur[i] != '\0'; ++i) {
    if (cur[i] != marker[0]) {
      continue;
    }
    int j = 1;
    while (marker[j] != '\0' && cur[i + j] == marker[j]) {
      ++j;  // stops at the text's NUL too, which no marker byte equals
    }
    if (marker[j] == '\0') {
      return i;
    }
  }
  return -1;
}

// Offset of the first form of a marker in cur, else of its second form, when
// it starts before limit; -1 otherwise. The second form counts only where the
// first occurs nowhere in cur.
int FindMarkerBefore(const char* cur, const char* first, const char* second, int limit) {
  if (const int k = FindBefore(cur, first, limit); k >= 0) {
    return k;
  }
  // An empty second form means there is none. Without this test FindBefore would report a match at
  // 0 for it.
  if (second[0] == '\0') {
    return -1;
  }
  const int k = FindBefore(cur, second, limit);
  // Pstrstr looks through the rest of the text, so it runs last, once the second form has been
  // found.
  return k >= 0 && Pstrstr(cur, first) < 0 ? k : -1;
}

// Counts characters, so the point in a fraction such as ".25" uses up one place of the limit.
bool PartFits(const std::string& part) {
  return part.size() <= kMaxNumberPartDigits;
}

// "1.5" shifted left by `zeros` places: the integer part followed by the
// first `zeros` fraction digits, padded with zeros.
std::string ScaleNumber(const std::string& number, int zeros) {
  const size_t dot = number.find('.');
  if (dot == std::string::npos) {
    return number + std::string(static_cast<size_t>(zeros), '0');
  }
  std::string fraction = number.substr(dot + 1);
  // resize pads and cuts alike: with zeros = 4, "5" becomes "5000", so "1.5" gives "15000", while
  // "23456" is cut to "2345".
  fraction.resize(static_cast<size_t>(zeros), '0');
  return number.substr(0, dot) + fraction;
}

// Steps over one kLing after a magnitude, where it merely marks a gap. For 1 kBai kLing 5 the
// units are then "5" and join "100" as "105"; if it were read as a digit they would be "05" and
// give "1005".
void SkipLing(const char* text, int* pos) {
  if (ch::starts(text + *pos, ch::kLing)) {
    *pos += 2;
  }
}

// Appends the digits of the ASCII digits and numeral characters that start
// before limit, from i on, up to the first other character.
void ReadDigits(const char* text, int i, int limit, std::string* digits) {
  while (i < limit && text[i] != '\0') {
    if (IsDigitByte(text[i])) {
      digits->push_back(text[i]);
      ++i;
      continue;
    }
    // An ASCII digit advances by one byte and a numeral character by two. Any other character ends
    // the run without an error.
    const int d = NumeralValue(text + i);
    if (d < 0) {
      return;
    }
    digits->push_back(static_cast<char>('0' + d));
    i += 2;
  }
}

// Units read from pos (step 4 of the reader).
std::string ReadUnits(const char* text, int pos, int end) {
  std::string units;
  // Text starting with an ASCII byte is read with its separators: a point is kept and a comma
  // dropped, but only between two digits, so "1,234.5" gives "1234.5" and "12." gives "12".
  if (!IsLead(text[pos])) {
    for (int i = pos; i <= end && text[i] != '\0'; ++i) {
      if (IsDigitByte(text[i])) {
        units.push_back(text[i]);
      } else if ((text[i] == '.' || text[i] == ',') && i > pos && IsDigitByte(text[i - 1]) &&
                 i + 1 <= end && IsDigitByte(text[i + 1])) {
        if (text[i] == '.') {
          units.push_back('.');
        }
      } else {
        break;
      }
    }
    return units;
  }
  // ReadDigits takes an exclusive limit, hence end + 1 for the inclusive end.
  ReadDigits(text, pos, end + 1, &units);
  return units;
}

}  // namespace

// Value of a numeral character at text, or -1.
int NumeralValue(const char* text) {
  struct SDigit {
    const char* c;
    int value;
  };
  // Ordinary and capital forms share a value, and kLiang is a second character for 2.
  static const SDigit kDigits[] = {
      {ch::kYi, 1},   {ch::kYiCap, 1}, {ch::kEr, 2},   {ch::kErCap, 2},  {ch::kLiang, 2},
      {ch::kSan, 3},  {ch::kSanCap, 3}, {ch::kSi, 4},  {ch::kSiCap, 4},  {ch::kWu, 5},
      {ch::kWuCap, 5}, {ch::kLiu, 6},  {ch::kLiuCap, 6}, {ch::kQi, 7},   {ch::kQiCap, 7},
      {ch::kBa, 8},   {ch::kBaCap, 8}, {ch::kJiu, 9},  {ch::kJiuCap, 9}, {ch::kLing, 0},
  };
  for (const SDigit& d : kDigits) {
    if (ch::starts(text, d.c)) {
      return d.value;
    }
  }
  return -1;
}

// Reads the number in text[start..end] into out, and the number of decimal digits into count.
// Markers are taken from the largest down, and what stands before one is its factor, read by a
// recursive call on a shorter range. Returns 0 with out empty when a part exceeds the digit limit,
// else 1, also when nothing was read. For 3 kWan 5 kQian the parts "30000" and "5000" combine to
// "35000".
int GetNum(const char* text, int start, int end, std::string* out, int* count) {
  out->clear();
  *count = 0;
  // The number ends at the text's end at the latest.
  if (end >= 0) {
    // strnlen stops at end + 1 bytes, so a long text is not scanned in full. With "12" and end = 9
    // it returns 2 and end becomes 1.
    const auto within = static_cast<int>(strnlen(text, static_cast<size_t>(end) + 1));
    if (within <= end) {
      end = within - 1;
    }
  }
  if (start < 0 || end < start) {
    return 1;
  }
  struct SMagnitude {
    const char* first;
    const char* second;
    int zeros;
  };
  // The order must stay descending, because each search starts behind the previous marker. In 3
  // kBai kWan, kWan is found first and its factor 3 kBai gives "300", so the part is "3000000".
  const SMagnitude magnitudes[] = {
      {ch::kYiMarker, ch::kYiMarker2, 8},
      {ch::kWan, ch::kWan2, 4},
      {ch::kQian, ch::kQian2, 3},
      {ch::kBai, ch::kBai2, 2},
  };
  std::string parts[4];  // 10^8, 10^4, 1000, 100
  std::string tens;
  std::string units;
  std::string fraction;
  int pos = start;
  std::string sub;
  int sub_count = 0;
  for (int m = 0; m < 4; ++m) {
    // k counts from pos. The limit end - pos makes a marker start at end - 1 at the latest, so
    // both its bytes lie in the range.
    const int k = FindMarkerBefore(text + pos, magnitudes[m].first, magnitudes[m].second, end - pos);
    if (k < 0) {
      continue;
    }
    if (k > 0) {
      if (GetNum(text, pos, pos + k - 1, &sub, &sub_count) == 0) {
        return 0;
      }
      parts[m] = ScaleNumber(sub, magnitudes[m].zeros);
    } else {
      // A magnitude with nothing before it counts once, so a bare kWan gives "10000".
      parts[m] = "1" + std::string(static_cast<size_t>(magnitudes[m].zeros), '0');
    }
    if (!PartFits(parts[m])) {
      out->clear();
      return 0;
    }
    pos += k + 2;
    SkipLing(text, &pos);
  }
  // Tens.
  {
    // Tens follow the same pattern, with "10" for a bare kShi: 2 kShi 5 gives "20" here and "25"
    // once the units are joined.
    const int k = FindMarkerBefore(text + pos, ch::kShi, ch::kShi2, end - pos);
    if (k >= 0) {
      if (k > 0) {
        if (GetNum(text, pos, pos + k - 1, &sub, &sub_count) == 0) {
          return 0;
        }
        tens = sub + "0";
      } else {
        tens = "10";
      }
      if (!PartFits(tens)) {
        return 0;
      }
      pos += k + 2;
      SkipLing(text, &pos);
    }
  }
  // Decimal point, else plain units.
  const int k = FindBefore(text + pos, ch::kDian, end - pos);
  // A point needs something in front of it. At k = 0 the other branch runs and finds no digits.
  if (k >= 1) {
    if (GetNum(text, pos, pos + k - 1, &units, &sub_count) == 0) {
      return 0;
    }
    std::string digits;
    ReadDigits(text, pos + k + 2, end, &digits);
    if (!digits.empty()) {
      fraction = "." + digits;
      *count = static_cast<int>(digits.size());
    }
  } else if (pos <= end) {
    units = ReadUnits(text, pos, end);
  }
  // out was cleared at the start and is assigned only at the very end, so this return leaves it
  // empty.
  if (!PartFits(units) || !PartFits(fraction)) {
    return 0;
  }
  // Combine: each lower part overwrites the trailing zeros of the higher ones.
  std::string result = parts[0];
  for (const std::string* part : {&parts[1], &parts[2], &parts[3], &tens}) {
    if (part->empty()) {
      continue;
    }
    if (result.empty()) {
      result = *part;
    } else if (part->size() < result.size()) {
      // The part covers the last digits of the longer result: "5000" over "30000" gives "35000",
      // then "200" over that gives "35200".
      result.replace(result.size() - part->size(), part->size(), *part);
    }
  }
  if (!units.empty()) {
    if (result.empty()) {
      result = units;
    } else {
      // The last zero gives way to the units, so "20" and "1.5" become "21.5".
      result.pop_back();
      result += units;
    }
  }
  result += fraction;
  *out = result;
  return 1;
}

// Accepts digits, points, commas and minus signs between optional outer spaces, without checking
// their arrangement: "1-2" passes. A length of 0 gives 1, but spaces alone give 0.
int is_ArabNum(const char* text, int n) {
  if (n == 0) {
    return 1;
  }
  int b = 0;
  int e = n;
  while (b < e && text[b] == ' ') {
    ++b;
  }
  while (e > b && text[e - 1] == ' ') {
    --e;
  }
  if (b == e) {
    return 0;
  }
  for (int i = b; i < e; ++i) {
    const char c = text[i];
    if (!IsDigitByte(c) && c != '.' && c != ',' && c != '-') {
      return 0;
    }
  }
  return 1;
}

int CnNumToArab(const char* text, std::string* out, int start, int end) {
  out->clear();
  // Such a range is copied as it stands, spaces and commas included, so "1,234" keeps the comma
  // that GetNum would drop.
  if (end >= start && is_ArabNum(text + start, end - start + 1) != 0) {
    out->assign(text + start, static_cast<size_t>(end - start + 1));
    return 1;
  }
  int count = 0;
  return GetNum(text, start, end, out, &count);
}

// Writes a number or a fraction into out and its size into length. In a fraction the denominator
// comes first in the text, so 5 kFen kZhi 3 becomes "3/5".
int ReplaceNumericChar(const char* text, std::string* out, int* length, int start, int end) {
  const std::string fen_zhi = std::string(ch::kFen) + ch::kZhi;
  const int p = Pstrstr(text, fen_zhi.c_str());
  if (p < 0) {
    CnNumToArab(text, out, start, end);
  } else {
    // The marker is two characters of two bytes, so the numerator starts at p + 4.
    CnNumToArab(text, out, p + 4, end);
    struct SPer {
      std::string opening;
      const char* suffix;
    };
    // Round denominators get a fixed ending: kBai kFen kZhi 5 gives "5%". Each opening includes
    // the marker itself, so kBai alone cannot match a text starting with kBai kWan, and the order
    // of the entries does not matter.
    const SPer pers[] = {
        {std::string(ch::kBai) + fen_zhi, "%"},
        {std::string(ch::kQian) + fen_zhi, "/1000"},
        {std::string(ch::kWan) + fen_zhi, "/10000"},
        {std::string(ch::kBai) + ch::kWan + fen_zhi, "/1000000"},
        {std::string(ch::kQian) + ch::kWan + fen_zhi, "/10000000"},
    };
    bool done = false;
    for (const SPer& per : pers) {
      if (std::strncmp(text, per.opening.c_str(), per.opening.size()) == 0) {
        *out += per.suffix;
        done = true;
        break;
      }
    }
    if (!done) {
      std::string denominator;
      CnNumToArab(text, &denominator, start, p - 1);
      *out += "/" + denominator;
    }
  }
  *length = static_cast<int>(out->size());
  return *length;
}

namespace {

// Joins the items with '*' into the form that member searches. Empty items are left out, since
// they would put an empty entry into the list.
std::string List(std::initializer_list<const char*> items) {
  std::string list;
  for (const char* item : items) {
    if (item[0] == '\0') {
      continue;
    }
    if (!list.empty()) {
      list += '*';
    }
    list += item;
  }
  return list;
}

bool IsCapital(const char* text) {
  for (const char* c : {ch::kYiCap, ch::kErCap, ch::kSanCap, ch::kSiCap, ch::kWuCap, ch::kLiuCap,
                        ch::kQiCap, ch::kBaCap, ch::kJiuCap, ch::kShi2}) {
    if (ch::starts(text, c)) {
      return true;
    }
  }
  return false;
}

// One whole character: two bytes after a lead byte, otherwise one, and an empty string at the end
// of the text. A lead byte directly before the NUL comes back alone, so nothing behind the NUL is
// read.
std::string FirstChar(const char* text) {
  if (IsLead(text[0]) && text[1] != '\0') {
    return std::string(text, 2);
  }
  return std::string(text, text[0] != '\0' ? 1 : 0);
}

}  // namespace

// Tells whether a number can start at text and sets width to the bytes of its first character. kYi
// counts only before another numeral or a magnitude, so it is missing from openers.
int IsNumFirstChar(const char* text, int* width) {
  static const std::string after_yi =
      List({ch::kLingCircle, ch::kLing, ch::kYi, ch::kEr, ch::kSan, ch::kSi, ch::kWu, ch::kLiu,
            ch::kQi, ch::kBa, ch::kJiu, ch::kShi, ch::kBai, ch::kQian, ch::kWan, ch::kYiMarker,
            ch::kBai2, ch::kQian2});
  static const std::string openers =
      List({ch::kEr, ch::kSan, ch::kSi, ch::kWu, ch::kLiu, ch::kQi, ch::kBa, ch::kJiu, ch::kShi,
            ch::kNian20, ch::kLiang, ch::kYiCap, ch::kErCap, ch::kSanCap, ch::kSiCap, ch::kWuCap,
            ch::kLiuCap, ch::kQiCap, ch::kBaCap, ch::kJiuCap, ch::kShi2, ch::kLingCircle, ch::kLing,
            ch::kBai, ch::kBai2, ch::kQian, ch::kQian2, ch::kWan, ch::kYiMarker});
  static const std::string after_capital =
      List({ch::kShi2, ch::kBai, ch::kBai2, ch::kQian, ch::kQian2, ch::kWan, ch::kWan2,
            ch::kYiMarker, ch::kYuan});
  *width = 0;
  if (ch::starts(text, ch::kYi) && member(FirstChar(text + 2).c_str(), after_yi.c_str()) != 0) {
    *width = 2;
    return 1;
  }
  bool found = false;
  if (IsLead(text[0]) && member(FirstChar(text).c_str(), openers.c_str()) != 0) {
    *width = 2;
    found = true;
  }
  if (IsDigitByte(text[0])) {
    *width = 1;
    return 1;
  }
  if (!found) {
    return 0;
  }
  if (!IsCapital(text)) {
    return 1;
  }
  // A capital form needs a magnitude or kYuan behind it. width is already 2 here even when the
  // answer is 0, so callers must test the result as well.
  return member(FirstChar(text + 2).c_str(), after_capital.c_str()) != 0 ? 1 : 0;
}

// n is the length to examine on entry and the bytes accepted on return. Unlike IsNumFirstChar it
// takes kYi with anything after it, and it takes kDian except at the very start.
int AllDigitCharNumer(const char* text, int* n) {
  int i = 0;
  int found = 0;
  const int limit = *n;
  while (i < limit && text[i] != '\0') {
    int width = 0;
    if (IsNumFirstChar(text + i, &width) != 0 && width > 0) {
      i += width;
      found = 1;
    } else if (ch::starts(text + i, ch::kYi)) {
      i += 2;
      found = 1;
    } else if (i > 0 && ch::starts(text + i, ch::kDian)) {
      i += 2;
    } else {
      break;
    }
  }
  *n = i;
  return found;
}

// Stricter than the numerator test: no point, no kYi standing alone, and the characters must end
// exactly at n. With n = 3 over two two-byte numerals i ends at 4, so the answer is 0.
int AllDigitCharDenom(const char* text, int n) {
  if (text == nullptr || n == 0) {
    return 0;
  }
  int i = 0;
  while (i < n && text[i] != '\0') {
    int width = 0;
    if (IsNumFirstChar(text + i, &width) == 0 || width == 0) {
      break;
    }
    i += width;
  }
  return i == n ? 1 : 0;
}

// Accepts kRi and kTian alike, which CopyWeekJPString both writes as Sunday.
int IsWeekName(const char* text) {
  for (const char* c : {ch::kYi, ch::kEr, ch::kSan, ch::kSi, ch::kWu, ch::kLiu, ch::kRi, ch::kTian}) {
    if (ch::starts(text, c)) {
      return 1;
    }
  }
  return 0;
}

void CopyWeekJPString(std::string* out, const char* text, int n) {
  struct SDay {
    const char* c;
    const char* name;
  };
  const SDay days[] = {
      {ch::kYi, "Monday"}, {ch::kEr, "Tuesday"},  {ch::kSan, "Wednesday"}, {ch::kSi, "Thursday"},
      {ch::kWu, "Friday"}, {ch::kLiu, "Saturday"}, {ch::kTian, "Sunday"},  {ch::kRi, "Sunday"},
  };
  const int len = static_cast<int>(std::strlen(text));
  // Day characters are expected 6 bytes apart, that is, one in every three two-byte characters, so
  // n = 12 reads at 0 and 6. The test on i + 1 makes sure both bytes are there.
  for (int i = 0; i < n && i + 1 < len; i += 6) {
    const char* name = nullptr;
    for (const SDay& d : days) {
      if (ch::starts(text + i, d.c)) {
        name = d.name;
        break;
      }
    }
    // An unknown character ends the copying, but the names already appended to out stay.
    if (name == nullptr) {
      return;
    }
    *out += name;
  }
}

}  // namespace seg::HANSEG_NS

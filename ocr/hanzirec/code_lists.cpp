/*
 * Builds the code lists that recognition steps test candidate codes against. Lists for one
 * character set are assembled from characters converted through iconv, from literal codes and from
 * the set's symbol map, then kept for the life of the process. All of them hold two-byte codes
 * with the lead byte in the low half, so a code from any of these sources can be compared
 * directly. The half-width and Latin lists hold plain ASCII values and serve both sets.
 */
#include "ocr/hanzirec/code_lists.h"

#include "ocr/hanzirec/chinese_tables.h"

#include <iconv.h>

#include <algorithm>
#include <initializer_list>
#include <string>

namespace hanzirec {

namespace {

SCodeList Ascii(const char* text) {
  SCodeList list;
  for (const char* p = text; *p != '\0'; ++p) list.codes.push_back(static_cast<uint8_t>(*p));
  return list;
}

// A character the set cannot encode is left out, so the list may be shorter than the text. If
// iconv offers no converter for the set, the result is empty.
SCodeList Characters(ESet set, std::u32string_view text) {
  SCodeList list;
  for (const char32_t c : text)
    if (const uint16_t code = CodeOfCharacter(set, c); code != 0) list.codes.push_back(code);
  return list;
}

// The literals are written lead byte first, as code charts print them; B turns each into the
// stored order, so 0xA440 becomes 0x40A4.
SCodeList Codes(std::initializer_list<uint16_t> leadFirst) {
  SCodeList list;
  for (const uint16_t c : leadFirst) list.codes.push_back(B(c));
  return list;
}

SCodeList Join(SCodeList a, const SCodeList& b) {
  a.codes.insert(a.codes.end(), b.codes.begin(), b.codes.end());
  return a;
}

SSetLists MakeBig5() {
  SSetLists l;
  l.horChina = Codes({0xA440, 0xA447, 0xA475, 0xA4DF, 0xA5D7});
  l.verChina = Codes({0xA452, 0xA458, 0xA47D, 0xA5D5, 0xA5D8, 0xA6AE, 0xA6DB, 0xA8A9, 0xC94C, 0xC962});
  l.fullH = Codes({0xA15F, 0xA160, 0xA167, 0xA168, 0xA16B, 0xA16C, 0xA16F, 0xA170, 0xA173, 0xA174, 0xA177, 0xA178,
                   0xA17B, 0xA17C});
  l.fullV = Codes({0xA169, 0xA16A, 0xA16D, 0xA16E, 0xA175, 0xA176, 0xA179, 0xA17A, 0xA2B9, 0xA2BA, 0xC6B5, 0xC6B6});
  l.fullPH = Codes({0xA15F, 0xA160});
  l.fullP = Codes({0xA142, 0xA143, 0xA1A5, 0xA1A6, 0xA1A7, 0xA1A8, 0xA1A9, 0xA1AA, 0xA1AB, 0xA1AC, 0xA175, 0xA176,
                   0xA179, 0xA17A, 0xA17B, 0xA17C});
  const auto full = FullSymbolMap(ESet::kBig5);
  // The first 27 entries of the map are skipped, so the map must hold at least that many.
  l.fullN.codes.assign(full.begin() + 27, full.end());
  l.splitA = Characters(ESet::kBig5, U"…“”Ⅱ儿小川仆引");
  l.splitB = Join(Characters(ESet::kBig5,
                             U"八刈化孔心扎仙加北卯叩叫叱外扑札氾犯乩兆划刎刖印圳朴牝佔伯冶別利即卵吧吶沁汨那佻刷呻呷帕所服"
                             U"沾泊甽祁邶門非侶剎剃削剌則咽咱帥很挑洮洎訃郎倡個俳弱桃涓浥蚓訓釗釙鬥啡啗徘捫排淌眺釧創腓菲"
                             U"稞詣馴榨誹"),
                  Codes({0xC6AB, 0xC6AC, 0xC6AD, 0xC6AE, 0xC6AF, 0xC6B0, 0xC6B1, 0xC6B2, 0xC6B3}));
  return l;
}

SSetLists MakeGb() {
  SSetLists l;
  l.horChina = Codes({0xB6FE, 0xB9A4, 0xC3F3, 0xD0C4, 0xD2BB, 0xD8BC, 0xD9EF, 0xDAA2, 0xDBCC, 0xDCB3, 0xDEC3, 0xE2BA,
                      0xE5B2, 0xECE1});
  l.verChina = Codes({0xB0D7, 0xB1B4, 0xB2B7, 0xB9AD, 0xC4BF, 0xD1BE, 0xD6BC, 0xD7D4, 0xD8AD, 0xD8AF, 0xD8BC, 0xD8D6,
                      0xD8E9, 0xD9F8, 0xDAA5, 0xDAE0, 0xDAE2, 0xDBCC, 0xDED0, 0xE1DC, 0xE1EA, 0xE1EB, 0xE2BB, 0xE2E0,
                      0xE3DC, 0xE3DD, 0xE3DF, 0xE6F9, 0xEBB6, 0xECAF, 0xECEA, 0xEEC4, 0xF1C2});
  l.fullH = Codes({0xA1D0, 0xA6E1});
  l.fullV = Codes({0xA1BE, 0xA1BF, 0xA1BC, 0xA1BD, 0xA1B6, 0xA1B7, 0xA1B4, 0xA1B5, 0xA1B8, 0xA1B9, 0xA1BA, 0xA1BB,
                   0xA2F1, 0xA2F2});
  l.fullP = Codes({0xA1A2, 0xA1A3, 0xA1AE, 0xA1AF, 0xA1B0, 0xA1B1, 0xA1E5, 0xA3E0, 0xA3A7});
  // Of the four codes held back, 0xA1D0 and 0xA6E1 are the whole of fullH, and 0xA2F1 is in fullV.
  for (const uint16_t c : FullSymbolMap(ESet::kGb))
    if (c != B(0xA1AD) && c != B(0xA2F1) && c != B(0xA1D0) && c != B(0xA6E1)) l.fullN.codes.push_back(c);
  l.splitA = Characters(ESet::kGb, U"…“”Ⅱ叭八川儿仆引");
  l.splitB = Join(Codes({0xA2C5, 0xA2C6, 0xA2C7, 0xA2C8, 0xA2C9, 0xA2CA, 0xA2CB, 0xA2CC, 0xA2CD}),
                  Characters(ESet::kGb, U"扒拜北别舶补非啡诽讣刚化混即剿叫旧郎礼临卵卯门趴排徘扑朴祁帅孙挑眺外卧削小心驯训丫眼"
                                        U"姚扎兆脂"));
  return l;
}

}  // namespace

// A linear scan, so neither order nor duplicates in a list matter.
bool SCodeList::Has(uint16_t code) const { return std::find(codes.begin(), codes.end(), code) != codes.end(); }

// These lists are filled during static initialisation, so initialisers in other source files must
// not rely on them.
const SCodeList kHalfSymbolNlist = Ascii("~@#$%&*+,.?/");
const SCodeList kHalfSymbolHlist = Ascii("`~-_=");
const SCodeList kHalfSymbolHThinlist = Ascii("~-_");
const SCodeList kHalfSymbolVlist = Ascii("!$%&()[{]};:',?/\\|");
const SCodeList kHalfSymbolVThinlist = Ascii("!()[{]};:|");
const SCodeList kHalfSymbolPHlist = Ascii("~-");
const SCodeList kHalfSymbolPVlist = Ascii(":,");
const SCodeList kHalfSymbolPlist = Ascii("`~^&-;:'\",.");
const SCodeList kEngVlist = Ascii("bcdfghijklpqrstyEGIJS");
const SCodeList kEngThinList = Ascii("ilI");

uint16_t CodeOfCharacter(ESet set, char32_t character) {
  // Naming the byte order keeps iconv from expecting a byte order mark; the character's four bytes
  // are read as a little-endian machine stores them.
  iconv_t cd = iconv_open(set == ESet::kGb ? "GB2312" : "BIG5-HKSCS", "UTF-32LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
  char32_t in = character;
  char out[8] = {};
  char* ip = reinterpret_cast<char*>(&in);
  char* op = out;
  size_t il = 4, ol = sizeof out;
  const bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && il == 0;
  iconv_close(cd);
  const size_t n = sizeof out - ol;
  if (!ok) return 0;
  if (n == 1) return static_cast<uint8_t>(out[0]);
  if (n != 2) return 0;
  // The first output byte goes into the low half: 一 in GB2312 is D2 BB and gives 0xBBD2.
  return static_cast<uint16_t>(static_cast<uint8_t>(out[1]) << 8 | static_cast<uint8_t>(out[0]));
}

const SSetLists& Lists(ESet set) {
  // The first call builds both sets, whichever is asked for; later calls return the same objects,
  // so callers may keep the reference.
  static const SSetLists gb = MakeGb();
  static const SSetLists big5 = MakeBig5();
  return set == ESet::kGb ? gb : big5;
}

}  // namespace hanzirec

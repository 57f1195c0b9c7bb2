#include "tools/codetables/code_tables_build.h"

#include <algorithm>
#include <bzlib.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iconv.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <sstream>
#include <zlib.h>

namespace codetables {

namespace {

[[noreturn]] void Throw(const std::string& what) { throw std::runtime_error(what); }

// A missing file or a folder fails with the path and the cause.
void CheckFile(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) Throw(path + ": " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) Throw(path + ": " + std::strerror(EISDIR));
}

// Reads a gzip-compressed or plain file (zlib reads both).
std::string ReadGz(const std::string& path) {
  CheckFile(path);
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) Throw(path + ": " + std::strerror(errno ? errno : ENOENT));
  std::string text;
  char buf[65536];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  const bool bad = n < 0;
  gzclose(f);
  if (bad) Throw(path + ": not a readable gzip file");
  return text;
}

// Reads a bzip2-compressed file, or a plain one when the name does not end in .bz2.
std::string ReadBz2(const std::string& path) {
  CheckFile(path);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) Throw(path + ": " + std::strerror(errno));
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, std::fclose);
  std::string text;
  char buf[65536];
  if (path.size() < 4 || path.compare(path.size() - 4, 4, ".bz2") != 0) {
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) text.append(buf, n);
    return text;
  }
  int error = BZ_OK;
  BZFILE* bz = BZ2_bzReadOpen(&error, file, 0, 0, nullptr, 0);
  if (error != BZ_OK) Throw(path + ": not a bzip2 file");
  while (error == BZ_OK) {
    const int n = BZ2_bzRead(&error, bz, buf, sizeof buf);
    if (n > 0) text.append(buf, static_cast<size_t>(n));
  }
  BZ2_bzReadClose(&error, bz);
  if (text.empty()) Throw(path + ": not a readable bzip2 file");
  return text;
}

std::string Charmap(const SSources& s, const std::string& name) { return s.charmapDir + "/" + name + ".gz"; }

// iconv decoding of one code-page byte sequence to one code point.
class CDecoder {
public:
  explicit CDecoder(const std::string& codePage) : m_cd(iconv_open("UTF-32LE", codePage.c_str())) {
    if (m_cd == reinterpret_cast<iconv_t>(-1)) Throw("iconv has no converter for " + codePage);
  }
  ~CDecoder() { iconv_close(m_cd); }
  CDecoder(const CDecoder&) = delete;
  CDecoder& operator=(const CDecoder&) = delete;
  // The code point, or 0 when iconv maps the bytes to nothing or to more than one character.
  uint32_t Decode(uint32_t key, uint32_t keyBytes) {
    char in[2];
    size_t inLeft = keyBytes;
    if (keyBytes == 2) {
      in[0] = static_cast<char>(key >> 8);
      in[1] = static_cast<char>(key);
    } else {
      in[0] = static_cast<char>(key);
    }
    uint32_t out[4] = {};
    char* inPtr = in;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t outLeft = sizeof out;
    iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    const size_t r = iconv(m_cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv(m_cd, nullptr, nullptr, &outPtr, &outLeft);
    const size_t produced = (sizeof out - outLeft) / 4;
    if (r == static_cast<size_t>(-1) || inLeft != 0 || produced != 1) return 0;
    return out[0];
  }

private:
  iconv_t m_cd;
};

STable Table(const std::string& name, const std::string& codePage, uint32_t keyBytes) {
  STable t;
  t.name = name;
  t.codePage = codePage;
  t.keyBytes = keyBytes;
  return t;
}

void Put(STable& t, uint32_t key, uint16_t value) {
  t.keys.push_back(key);
  t.values.push_back(value);
}

// The single-byte tables cover 0x80-0xFF of their code page; 0 marks a
// position the code page leaves undefined.
STable SingleByte(const SSources& s, const std::string& name, const std::string& codePage) {
  const auto map = ReadCharmap(Charmap(s, codePage));
  STable t = Table(name, codePage, 1);
  for (uint32_t b = 0x80; b <= 0xFF; ++b) {
    const auto it = map.find(b);
    Put(t, b, it == map.end() || it->second > 0xFFFF ? 0 : static_cast<uint16_t>(it->second));
  }
  return t;
}

// The Big5 user-defined area's usual four segments in the Private Use Area,
// for positions whose character lies outside the Basic Multilingual Plane.
uint16_t Big5UserArea(uint32_t lead, uint32_t trail) {
  struct SSegment {
    uint32_t first, last, start;
  };
  static constexpr SSegment kSegments[] = {
      {0xFA40, 0xFEFE, 0xE000}, {0x8E40, 0xA0FE, 0xE311}, {0x8140, 0x8DFE, 0xEEB8}, {0xC6A1, 0xC8FE, 0xF6B1}};
  const uint32_t code = lead << 8 | trail;
  const uint32_t column = trail < 0x80 ? trail - 0x40 : trail - 0xA1 + 63;
  for (const auto& seg : kSegments) {
    if (code < seg.first || code > seg.last) continue;
    const uint32_t firstColumn = (seg.first & 0xFF) < 0x80 ? (seg.first & 0xFF) - 0x40 : (seg.first & 0xFF) - 0xA1 + 63;
    return static_cast<uint16_t>(seg.start + (lead - (seg.first >> 8)) * 157 + column - firstColumn);
  }
  return 0;
}

std::map<uint32_t, uint32_t> Variants(const std::string& text, const std::string& field) {
  // Code point to its first variant, or to itself when it lists itself.
  std::map<uint32_t, uint32_t> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string cp, key, value;
    if (!std::getline(fields, cp, '\t') || !std::getline(fields, key, '\t') || key != field) continue;
    const uint32_t self = static_cast<uint32_t>(std::stoul(cp.substr(2), nullptr, 16));
    uint32_t first = 0;
    bool listsSelf = false;
    while (fields >> value) {
      if (value.rfind("U+", 0) != 0) continue;
      const uint32_t v = static_cast<uint32_t>(std::stoul(value.substr(2), nullptr, 16));
      if (v == self) listsSelf = true;
      if (!first) first = v;
    }
    out[self] = listsSelf || !first || first > 0xFFFF ? self : first;
  }
  return out;
}

STable Ideographs(const std::map<uint32_t, uint32_t>& variants, const std::string& name) {
  STable t = Table(name, "", 0);
  for (uint32_t u = 0x4E00; u <= 0x9FA5; ++u) {
    const auto it = variants.find(u);
    Put(t, 0, static_cast<uint16_t>(it == variants.end() ? u : it->second));
  }
  return t;
}

void Expect(const std::string& what, size_t got, size_t want) {
  if (got != want)
    Throw(what + ": " + std::to_string(got) + " where the converters expect " + std::to_string(want));
}

}  // namespace

std::map<uint32_t, uint32_t> ReadCharmap(const std::string& path) {
  const std::string text = ReadGz(path);
  std::map<uint32_t, uint32_t> map;
  std::istringstream in(text);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.rfind("CHARMAP", 0) == 0) inside = true;
    else if (line.rfind("END CHARMAP", 0) == 0) inside = false;
    if (!inside || line.rfind("<U", 0) != 0) continue;
    // "<UXXXX> /xHH/xHH NAME"; ranges ("<U..>..<U..>") lie in the four-byte
    // area only, which no table reads.
    const size_t close = line.find('>');
    if (close == std::string::npos || line.compare(close + 1, 2, "..") == 0) continue;
    const uint32_t cp = static_cast<uint32_t>(std::stoul(line.substr(2, close - 2), nullptr, 16));
    size_t pos = line.find("/x", close);
    uint32_t bytes = 0;
    int count = 0;
    while (pos != std::string::npos && pos + 4 <= line.size() && line.compare(pos, 2, "/x") == 0) {
      bytes = bytes << 8 | static_cast<uint32_t>(std::stoul(line.substr(pos + 2, 2), nullptr, 16));
      ++count;
      pos += 4;
    }
    if (count == 0 || count > 2) continue;
    map.emplace(bytes, cp);
  }
  if (map.empty()) Throw(path + ": no mappings in the charmap");
  return map;
}

std::vector<STable> BuildEntryTables(const SSources& s) {
  std::vector<STable> tables;

  // Big5 with the Hong Kong supplement, leads 0x89-0xFE, 157 trails a lead.
  {
    const auto map = ReadCharmap(Charmap(s, "BIG5-HKSCS"));
    STable t = Table("Tab_b5Ptr", "BIG5-HKSCS", 2);
    for (uint32_t lead = 0x89; lead <= 0xFE; ++lead)
      for (uint32_t trail = 0x40; trail <= 0xFE; ++trail) {
        if (trail > 0x7E && trail < 0xA1) continue;
        const auto it = map.find(lead << 8 | trail);
        uint16_t v = 0x3F;
        if (it != map.end()) v = it->second <= 0xFFFF ? static_cast<uint16_t>(it->second) : Big5UserArea(lead, trail);
        if (v == 0) v = 0x3F;  // outside the user-defined segments: unassigned
        Put(t, lead << 8 | trail, v);
      }
    tables.push_back(std::move(t));
  }
  // The GB 18030 mapping of the GB2312 area, leads 0xA1-0xF7.
  {
    const auto map = ReadCharmap(Charmap(s, "GB18030"));
    STable t = Table("Tab_gbPtr", "GB18030", 2);
    for (uint32_t lead = 0xA1; lead <= 0xF7; ++lead)
      for (uint32_t trail = 0xA1; trail <= 0xFE; ++trail) {
        const auto it = map.find(lead << 8 | trail);
        Put(t, lead << 8 | trail, it == map.end() || it->second > 0xFFFF ? 0x25A1 : static_cast<uint16_t>(it->second));
      }
    tables.push_back(std::move(t));
  }
  // Code page 932, leads 0x81-0xEA and trails 0x40-0xFC. The single-byte
  // leads hold their own character at every trail.
  {
    const auto map = ReadCharmap(Charmap(s, "WINDOWS-31J"));
    STable t = Table("Tab_japPtr", "CP932", 2);
    for (uint32_t lead = 0x81; lead <= 0xEA; ++lead)
      for (uint32_t trail = 0x40; trail <= 0xFC; ++trail) {
        uint16_t v = 0x30FB;
        if (lead == 0xA0) v = 0xF8F0;
        else if (lead >= 0xA1 && lead <= 0xDF) v = static_cast<uint16_t>(0xFF61 + lead - 0xA1);
        else if (const auto it = map.find(lead << 8 | trail); it != map.end() && it->second <= 0xFFFF)
          v = static_cast<uint16_t>(it->second);
        Put(t, lead << 8 | trail, v);
      }
    tables.push_back(std::move(t));
  }
  // Code page 949: the Hangul and Hanja rows 0xB0-0xFD, the user-defined
  // row 0xC9 in the Private Use Area; and the symbol rows 0xA1-0xAF, which
  // the full-width forms of the Korean recognizer land in.
  {
    const auto map = ReadCharmap(Charmap(s, "CP949"));
    auto rows = [&](const std::string& name, uint32_t first, uint32_t last) {
      STable t = Table(name, "CP949", 2);
      for (uint32_t lead = first; lead <= last; ++lead)
        for (uint32_t trail = 0xA1; trail <= 0xFE; ++trail) {
          uint16_t v = 0x25A1;
          if (lead == 0xC9) v = static_cast<uint16_t>(0xE000 + trail - 0xA1);
          else if (const auto it = map.find(lead << 8 | trail); it != map.end() && it->second <= 0xFFFF)
            v = static_cast<uint16_t>(it->second);
          Put(t, lead << 8 | trail, v);
        }
      return t;
    };
    tables.push_back(rows("Tab_kscPtr", 0xB0, 0xFD));
    tables.push_back(rows("Tab_kscSymPtr", 0xA1, 0xAF));
  }
  tables.push_back(SingleByte(s, "TKY2UNI", "CP1254"));
  tables.push_back(SingleByte(s, "RUS2UNI", "CP1251"));
  tables.push_back(SingleByte(s, "EST2UNI", "CP1250"));
  tables.push_back(SingleByte(s, "GR2UNI", "CP1253"));
  {
    const std::string text = ReadBz2(s.unihanVariants);
    tables.push_back(Ideographs(Variants(text, "kTraditionalVariant"), "BIGUNI"));
    tables.push_back(Ideographs(Variants(text, "kSimplifiedVariant"), "GBUNI"));
  }
  return tables;
}

// The converters' lookups index these 64K-entry tables directly; each is
// derived from the ranges and pairs above (which stay as the reference the
// converters are checked against), so it needs no cross-check of its own.
// Gb2UniDirect holds what a GB code converts to: the code itself below 255,
// U+3000 outside every row, 0 at a position the code page leaves out; the
// other three hold 0 where there is no pair.
namespace {

void AddDirectTables(std::vector<STable>& tables) {
  const auto find = [&](const std::string& name) -> const std::vector<uint16_t>& {
    for (const auto& t : tables)
      if (t.name == name) return t.values;
    Throw("no table " + name);
  };
  const auto& info = find("Gb2UniInfo");
  const auto& gbTable = find("Gb2UniTable");
  std::vector<uint16_t> gb2uni(65536, 0x3000), uni2gb(65536, 0), b52uni(65536, 0), uni2b5(65536, 0);
  for (uint32_t code = 0; code < 255; ++code) gb2uni[code] = static_cast<uint16_t>(code);
  for (size_t r = 0; r + 3 < info.size(); r += 4)
    for (uint32_t c = info[r + 2]; c <= info[r + 3]; ++c) {
      const uint32_t offset = c - info[r + 2];
      const uint16_t u = offset > info[r + 1] ? 0 : gbTable[info[r] + offset];
      // Either form of the code: the row and column bytes with or without their high bits.
      for (uint32_t high : {0x0000u, 0x0080u, 0x8000u, 0x8080u})
        if ((c | high) > 254) gb2uni[c | high] = u;
    }
  const auto& gbPairs = find("Uni2GbInfo");
  for (size_t i = 0; i + 1 < gbPairs.size(); i += 2) uni2gb[gbPairs[i]] = static_cast<uint16_t>(gbPairs[i + 1] + 0x8080);
  const auto& b5Pairs = find("B52UniInfo");
  for (size_t i = 0; i + 1 < b5Pairs.size(); i += 2) b52uni[b5Pairs[i]] = b5Pairs[i + 1];
  const auto& u2bPairs = find("Uni2B5Info");
  for (size_t i = 0; i + 1 < u2bPairs.size(); i += 2) uni2b5[u2bPairs[i]] = u2bPairs[i + 1];
  const auto add = [&](const char* name, std::vector<uint16_t>& values) {
    STable t = Table(name, "", 0);
    t.values = std::move(values);
    t.keys.assign(t.values.size(), 0);
    tables.push_back(std::move(t));
  };
  add("Gb2UniDirect", gb2uni);
  add("Uni2GbDirect", uni2gb);
  add("B52UniDirect", b52uni);
  add("Uni2B5Direct", uni2b5);
}

}  // namespace

std::vector<STable> BuildScannerTables(const SSources& s) {
  std::vector<STable> tables;
  // GB2312: each row in use is one range from its first to its last
  // character; positions between them that the code page leaves out hold 0.
  {
    const auto map = ReadCharmap(Charmap(s, "GB2312"));
    STable info = Table("Gb2UniInfo", "", 0);
    STable table = Table("Gb2UniTable", "GB2312", 2);
    std::vector<std::pair<uint16_t, uint16_t>> uni2gb;
    size_t characters = 0;
    for (uint32_t row = 1; row <= 87; ++row) {
      if (row > 9 && row < 16) continue;
      uint32_t first = 0, last = 0;
      for (uint32_t col = 1; col <= 94; ++col)
        if (map.count((row + 0xA0) << 8 | (col + 0xA0))) {
          if (!first) first = col;
          last = col;
        }
      if (!first) Throw("GB2312 row " + std::to_string(row) + " is empty");
      const uint32_t firstCode = (row + 0x20) << 8 | (first + 0x20);
      Put(info, 0, static_cast<uint16_t>(table.values.size()));
      Put(info, 0, static_cast<uint16_t>(last - first));
      Put(info, 0, static_cast<uint16_t>(firstCode));
      Put(info, 0, static_cast<uint16_t>((row + 0x20) << 8 | (last + 0x20)));
      for (uint32_t col = first; col <= last; ++col) {
        const uint32_t euc = (row + 0xA0) << 8 | (col + 0xA0);
        const auto it = map.find(euc);
        const uint16_t u = it == map.end() ? 0 : static_cast<uint16_t>(it->second);
        Put(table, it == map.end() ? 0 : euc, u);
        if (u) ++characters;
        if (u && row >= 16) uni2gb.emplace_back(u, static_cast<uint16_t>(euc & 0x7F7F));
      }
    }
    Expect("GB2312 row ranges", info.values.size() / 4, 81);
    Expect("GB2312 characters", characters, 7445);
    Expect("GB2312 ideographs", uni2gb.size(), 6763);
    std::sort(uni2gb.begin(), uni2gb.end());
    STable pairs = Table("Uni2GbInfo", "", 0);
    for (const auto& [u, gb] : uni2gb) {
      Put(pairs, 0, u);
      Put(pairs, 0, gb);
    }
    tables.push_back(std::move(info));
    tables.push_back(std::move(table));
    tables.push_back(std::move(pairs));
  }
  // Big5 ideographs, the frequent and the less frequent block. Two
  // positions that the code page maps onto characters it already holds get
  // the compatibility ideographs instead, so that every key is unique.
  {
    const auto map = ReadCharmap(Charmap(s, "BIG5"));
    STable b2u = Table("B52UniInfo", "BIG5", 2);
    std::vector<std::pair<uint16_t, uint16_t>> u2b;
    for (const auto& [big5, u] : map) {
      if (!((big5 >= 0xA440 && big5 <= 0xC67E) || (big5 >= 0xC940 && big5 <= 0xF9D5))) continue;
      uint16_t v = static_cast<uint16_t>(u);
      if (big5 == 0xC94A) v = 0xFA0C;
      if (big5 == 0xDDFC) v = 0xFA0D;
      Put(b2u, 0, static_cast<uint16_t>(big5));
      Put(b2u, big5, v);
      u2b.emplace_back(v, static_cast<uint16_t>(big5));
    }
    Expect("Big5 ideographs", u2b.size(), 13053);
    std::sort(u2b.begin(), u2b.end());
    for (size_t i = 1; i < u2b.size(); ++i)
      if (u2b[i].first == u2b[i - 1].first) Throw("Big5 maps two codes onto U+" + std::to_string(u2b[i].first));
    STable pairs = Table("Uni2B5Info", "", 0);
    for (const auto& [u, b] : u2b) {
      Put(pairs, 0, u);
      Put(pairs, 0, b);
    }
    tables.push_back(std::move(b2u));
    tables.push_back(std::move(pairs));
  }
  AddDirectTables(tables);
  return tables;
}

std::string WriteSource(const std::vector<STable>& tables, const std::string& ns, const std::string& header) {
  std::ostringstream out;
  out << "// Generated by tvo-codetables from the glibc charmaps and the Unihan variants.\n";
  out << "#include \"" << header << "\"\n\nnamespace " << ns << " {\n";
  char buf[16];
  for (const auto& t : tables) {
    out << "\nconst uint16_t " << t.name << "[" << t.values.size() << "] = {";
    for (size_t i = 0; i < t.values.size(); ++i) {
      std::snprintf(buf, sizeof buf, "0x%04X,", t.values[i]);
      out << (i % 12 == 0 ? "\n  " : " ") << buf;
    }
    out << "\n};\n";
  }
  out << "\n}  // namespace " << ns << "\n";
  return out.str();
}

SCheck CrossCheck(const STable& t, const std::string& acceptedList) {
  SCheck check;
  if (t.codePage.empty()) return check;
  std::set<std::string> accepted;
  {
    std::ifstream in(acceptedList);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream fields(line);
      std::string name, key, value;
      fields >> name >> key >> value;
      accepted.insert(name + " " + key + " " + value);
    }
  }
  CDecoder decoder(t.codePage);
  char buf[96];
  for (size_t i = 0; i < t.values.size(); ++i) {
    const uint32_t key = t.keys[i];
    if (key == 0) continue;
    const uint32_t want = decoder.Decode(key, t.keyBytes);
    const uint16_t v = t.values[i];
    const uint32_t lead = key >> 8;
    std::string rule;
    // 0 in a table is "not covered", not a character, so it is counted
    // apart even where iconv has nothing either.
    if (want == 0 && v == 0) rule = "zero entries";
    else if (want == v) rule = "same";
    else if (t.name == "Tab_b5Ptr" && want > 0xFFFF && v >= 0xE000 && v <= 0xF8FF) rule = "PUA";
    else if (t.name == "Tab_b5Ptr" && want == 0 && v == 0x3F) rule = "unassigned";
    else if (t.name == "Tab_japPtr" && lead >= 0xA0 && lead <= 0xDF) rule = "katakana rows";
    else if (t.name == "Tab_japPtr" && want == 0 && v == 0x30FB) rule = "U+30FB";
    else if (t.name.rfind("Tab_ksc", 0) == 0 && lead == 0xC9) rule = "row 0xC9";
    else if (t.name.rfind("Tab_ksc", 0) == 0 && want == 0 && v == 0x25A1) rule = "unassigned";
    else {
      std::snprintf(buf, sizeof buf, "%s %04X %04X", t.name.c_str(), key, v);
      if (accepted.count(buf)) rule = "accepted list";
      else {
        std::snprintf(buf, sizeof buf, "%s 0x%0*X: table U+%04X, iconv %s%04X", t.name.c_str(),
                      static_cast<int>(t.keyBytes * 2), key, v, want ? "U+" : "nothing ", want);
        check.unexplained.push_back(buf);
        rule = "unexplained";
      }
    }
    ++check.classes[rule];
  }
  return check;
}

}  // namespace codetables

#pragma once
// The character code tables of the recognition entry and of the scanner's
// Chinese converters, built from the glibc charmaps and the Unihan variants
// and checked entry by entry against iconv, glibc's separate converters for
// the same code pages. tvo-codetables writes them as C++ sources; the
// cross-check test reads the compiled tables through the same checker.
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace codetables {

// Where the sources are (packages locales and unicode-data).
struct SSources {
  std::string charmapDir = "/usr/share/i18n/charmaps";
  std::string unihanVariants = "/usr/share/unicode/Unihan_Variants.txt.bz2";
  // Differences from iconv that are accepted, one a line: TABLE KEY VALUE reason.
  std::string acceptedList;
};

// One table: its values and, for each index, the code-page bytes it stands
// for (lead byte high; 0 for tables indexed by Unicode).
struct STable {
  std::string name;
  std::string codePage;  // iconv's name, empty when iconv has nothing to compare
  std::vector<uint16_t> values;
  std::vector<uint32_t> keys;
  uint32_t keyBytes = 0;  // 1 or 2
};

// A charmap's byte sequences (big-endian integer) to code points; the first
// mapping of a sequence wins. Reads plain or gzip-compressed files.
std::map<uint32_t, uint32_t> ReadCharmap(const std::string& path);

// The tables of the recognition entry, in the order they are written.
std::vector<STable> BuildEntryTables(const SSources& sources);

// The scanner's GB2312 and Big5 tables: Gb2UniInfo (four values a range),
// Gb2UniTable, Uni2GbInfo, B52UniInfo, Uni2B5Info (two values a pair), and
// the 64K-entry Gb2UniDirect, Uni2GbDirect, B52UniDirect, Uni2B5Direct derived from them.
// Fails when a count differs from the fixed ones the converters expect.
std::vector<STable> BuildScannerTables(const SSources& sources);

// C++ source defining the tables in namespace ns, each as
// "const uint16_t NAME[N]".
std::string WriteSource(const std::vector<STable>& tables, const std::string& ns, const std::string& header);

// The outcome of comparing a table with iconv: counts per rule class, and a
// line for each difference no rule explains.
struct SCheck {
  std::map<std::string, uint32_t> classes;
  std::vector<std::string> unexplained;
};
SCheck CrossCheck(const STable& table, const std::string& acceptedList);

}  // namespace codetables

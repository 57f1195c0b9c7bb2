// Feeds hostile lines, clicks, flags and expression lists to the lexical
// parsers. Byte 0 picks the parser, the flags and the code page; bytes 1-2
// the click (signed, little-endian); the rest is split at the first 0x01
// byte into the expression list and the line. With bit 6 of byte 0 the line
// is read as raw 16-bit units (surrogates and all), else as Latin-1 bytes
// widened. Whatever the input, the word the default and non-breaking
// parsers return must be the part of the line they say it is.
#include "engine/foundation/strings/code_page.h"
#include "engine/linguistics/morphology/lexical_parser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 4096) return 0;
  const uint8_t control = data[0];
  const auto click = static_cast<int16_t>(data[1] | (data[2] << 8));
  const std::string rest(reinterpret_cast<const char*>(data + 3), size - 3);
  const size_t cut = rest.find('\x01');
  const TVO::BaseString<char> expressions(rest.substr(0, cut == std::string::npos ? 0 : cut));
  const std::string bytes = cut == std::string::npos ? rest : rest.substr(cut + 1);
  TVO::BaseString<wchar_t> line;
  if (control & 0x40) {
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      line.push_back(static_cast<wchar_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
    }
  } else {
    for (char c : bytes) line.push_back(static_cast<wchar_t>(static_cast<uint8_t>(c)));
  }
  const bool whole = (control & 1) != 0;
  const bool small = (control & 2) != 0;
  static const uint32_t codePages[] = {kUtf8CodePage, 1252, 1251, 932};
  std::unique_ptr<ILexicalParser> parser;
  switch ((control >> 2) & 3) {
    case 0: parser.reset(new CDefaultLexicalParser(true, codePages[(control >> 4) & 3])); break;
    case 1: parser.reset(new CRegExpLexicalParser(expressions)); break;
    case 2: parser.reset(new CNonBreakingLexicalParser()); break;
    default: parser.reset(CreateLexicalParserForText(line.c_str(), click, whole, true)); break;
  }
  TVO::BaseString<wchar_t> word;
  int32_t wordClick = 0, left = 0, right = 0, from = 0, to = 0;
  const int code = parser->GetClickedWord(line, click, word, wordClick, &left, &right, &from, &to, whole, small);
  if (code == 0 && dynamic_cast<CRegExpLexicalParser*>(parser.get()) == nullptr) {
    const bool trimmedBlank = from == 0 && to == static_cast<int32_t>(line.size()) - 1;
    if (!trimmedBlank && (from < 0 || to < from - 1 || to >= static_cast<int32_t>(line.size()) ||
                          word != line.substr(static_cast<size_t>(from), static_cast<size_t>(to - from + 1)))) {
      abort();
    }
  }
  if (auto* defaultParser = dynamic_cast<CDefaultLexicalParser*>(parser.get())) {
    for (wchar_t c : line) defaultParser->IsWordSeperator(c);
  }
  return 0;
}

// tvo-cjk-phrase: makes the phrase file of a CJK recognizer build (which
// characters follow which inside words) from a hunspell word list.

#include "ocr/cjkcore/cjk_phrase_file.h"
#include "ocr/hangulrec/hangulrec.h"
#include "tools/cjk_phrase/phrase_builder.h"
#include "tools/common/args.h"

#include <string>
#include <vector>

namespace {
constexpr char kProgram[] = "tvo-cjk-phrase";
}

int main(int argc, char** argv) {
  std::string set, dic = "/usr/share/hunspell/ko.dic", outPath;
  ToolArgs::CParser args(kProgram,
                         "Makes the phrase file of a CJK recognizer build from a hunspell dictionary: for every "
                         "character the characters that follow it inside words, those in the most words first.");
  args.Positional("SET", &set, "the recognizer build: ksc, the Korean recognizer (Bphrase1.ksc)");
  args.Text("dic", 0, "FILE", &dic, "the hunspell dictionary (.dic) whose words are counted", "/usr/share/hunspell/ko.dic");
  args.Text("out", 'o', "FILE", &outPath, "where the phrase file goes (required; replaced atomically)");
  if (const auto status = args.Parse(argc, argv)) return *status;
  if (set != "ksc") return args.UsageError("SET: only ksc is known");
  if (outPath.empty()) return args.UsageError("--out is required");
  std::string text, error;
  if (!ToolArgs::ReadInput(dic, text, error)) return ToolArgs::Fail(kProgram, error);
  std::vector<std::u32string> words;
  size_t at = text.find('\n');  // the first line holds the count
  while (at != std::string::npos && at + 1 < text.size()) {
    const size_t end = text.find('\n', at + 1);
    const std::u32string word =
        cjk_phrase::DictionaryWord(std::string_view(text).substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1));
    if (!word.empty()) words.push_back(word);
    at = end;
  }
  std::vector<uint8_t> file;
  if (!cjk_phrase::BuildKoreanPhraseFile(words, &file, &error)) return ToolArgs::Fail(kProgram, error);
  if (!cjkcore::CheckPhraseFile(file.data(), file.size(), kPhraseOffsets, &error))
    return ToolArgs::Fail(kProgram, "the file made fails its own check: " + error);
  if (!ToolArgs::WriteOutput(outPath, std::string(file.begin(), file.end()), error)) return ToolArgs::Fail(kProgram, error);
  return 0;
}

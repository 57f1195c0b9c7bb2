// tvo-cjk-phrase: makes the phrase file of a CJK recognizer build (which
// characters follow which inside words) from a hunspell word list.

#include "ocr/cjkcore/cjk_phrase_file.h"
#include "ocr/hangulrec/hangulrec.h"
#include "tools/cjk_phrase/phrase_builder.h"
#include "tools/common/args.h"

#include <iconv.h>

#include <string>
#include <vector>

namespace {

constexpr char kProgram[] = "tvo-cjk-phrase";
constexpr char kIpadic[] = "/usr/share/mecab/dic/ipadic";
// The word classes of the dictionary source whose entries are counted.
const char* const kIpadicFiles[] = {
    "Adj.csv", "Adnominal.csv", "Adverb.csv", "Auxil.csv", "Conjunction.csv", "Filler.csv", "Interjection.csv",
    "Noun.adjv.csv", "Noun.adverbal.csv", "Noun.csv", "Noun.demonst.csv", "Noun.nai.csv", "Noun.name.csv",
    "Noun.number.csv", "Noun.org.csv", "Noun.others.csv", "Noun.place.csv", "Noun.proper.csv", "Noun.verbal.csv",
    "Others.csv", "Postp-col.csv", "Postp.csv", "Prefix.csv", "Suffix.csv", "Symbol.csv", "Verb.csv"};

// EUC-JP text as UTF-8; false when a byte sequence is not EUC-JP.
bool FromEucJp(const std::string& in, std::string* out) {
  iconv_t cd = iconv_open("UTF-8", "EUC-JP");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out->assign(in.size() * 2 + 16, '\0');
  char* ip = const_cast<char*>(in.data());
  char* op = out->data();
  size_t il = in.size(), ol = out->size();
  const bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && il == 0;
  iconv_close(cd);
  out->resize(out->size() - ol);
  return ok;
}

// tvo-cjk-phrase jap: the entries of the mecab dictionary sources in dir.
int MakeJapanese(const std::string& dir, const std::string& outPath) {
  std::vector<std::pair<std::u32string, int32_t>> words;
  std::string error;
  for (const char* name : kIpadicFiles) {
    const std::string path = dir + "/" + name;
    std::string raw, text;
    if (!ToolArgs::ReadInput(path, raw, error)) return ToolArgs::Fail(kProgram, error);
    if (!FromEucJp(raw, &text)) return ToolArgs::Fail(kProgram, path + ": not EUC-JP text");
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::u32string surface;
      int32_t cost = 0;
      if (cjk_phrase::MecabEntry(std::string_view(text).substr(at, end - at), &surface, &cost))
        words.push_back({surface, cost});
      at = end + 1;
    }
  }
  std::vector<uint8_t> file;
  if (!cjk_phrase::BuildJapanesePhraseFile(words, &file, &error)) return ToolArgs::Fail(kProgram, error);
  if (!ToolArgs::WriteOutput(outPath, std::string(file.begin(), file.end()), error)) return ToolArgs::Fail(kProgram, error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string set, dic = "/usr/share/hunspell/ko.dic", ipadic = kIpadic, outPath;
  ToolArgs::CParser args(kProgram,
                         "Makes the phrase file of a CJK recognizer build from a dictionary: for every character the "
                         "characters that follow it inside words, those in the most words first (for jap, weighted "
                         "by how common the dictionary says each word is).");
  args.Positional("SET", &set, "the recognizer build: ksc, the Korean recognizer (Bphrase1.ksc, from a hunspell word list); "
                 "jap, the Japanese recognizer (bphrase.jap, from the mecab-ipadic sources)");
  args.Text("dic", 0, "FILE", &dic, "the hunspell dictionary (.dic) whose words are counted", "/usr/share/hunspell/ko.dic");
  args.Text("ipadic", 0, "DIR", &ipadic, "the folder of the mecab-ipadic dictionary sources (EUC-JP .csv files), for jap",
            kIpadic);
  args.Text("out", 'o', "FILE", &outPath, "where the phrase file goes (required; replaced atomically)");
  if (const auto status = args.Parse(argc, argv)) return *status;
  if (set != "ksc" && set != "jap") return args.UsageError("SET: ksc or jap");
  if (outPath.empty()) return args.UsageError("--out is required");
  if (set == "jap") return MakeJapanese(ipadic, outPath);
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

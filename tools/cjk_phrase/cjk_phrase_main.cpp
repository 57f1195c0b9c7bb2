// tvo-cjk-phrase: makes the phrase file of a CJK recognizer build (which
// characters follow which inside words) from a hunspell word list.

#include "ocr/cjkcore/cjk_phrase_file.h"
#include "ocr/hangulrec/hangulrec.h"
#include "ocr/hanzirec/hanzirec.h"
#include "tools/cjk_phrase/phrase_builder.h"
#include "tools/cjk_train/chinese_set.h"
#include "tools/cjk_train/opencc_run.h"
#include "tools/common/args.h"

#include <iconv.h>

#include <cstdio>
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
  // iconv_open reports failure by the value -1 cast to iconv_t, not by null, hence the comparison.
  // The caller gets the same false as for malformed text.
  iconv_t cd = iconv_open("UTF-8", "EUC-JP");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // Twice the input is room enough: a two-byte EUC-JP character takes three bytes in UTF-8, so 100
  // bytes of kana need 150 of the 216 provided. iconv lowers ol as it writes, which leaves in ol
  // the length of the unused tail that is cut off below.
  out->assign(in.size() * 2 + 16, '\0');
  char* ip = const_cast<char*>(in.data());
  char* op = out->data();
  size_t il = in.size(), ol = out->size();
  // il must reach zero as well, so that input which was not wholly consumed counts as a failure.
  // The descriptor is closed in either case.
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
    // One unreadable or wrongly encoded source file ends the run before anything is written, so a
    // phrase file never comes from part of the list.
    if (!ToolArgs::ReadInput(path, raw, error)) return ToolArgs::Fail(kProgram, error);
    if (!FromEucJp(raw, &text)) return ToolArgs::Fail(kProgram, path + ": not EUC-JP text");
    // A last line without a newline still counts: end is then the text's size, and at = end + 1
    // passes it and stops the loop.
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::u32string surface;
      int32_t cost = 0;
      // Lines that MecabEntry cannot parse are passed over without a message. A surface that
      // occurs in several entries is added once for each, with that entry's own cost.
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

// tvo-cjk-phrase gb|big5: the words of jieba's dict.txt, for big5 first
// converted to traditional characters by opencc.
int MakeChinese(const std::string& set, const std::string& dictPath, const std::string& outPath,
                const std::string& foreOutPath) {
  std::string text, error;
  if (!ToolArgs::ReadInput(dictPath, text, error)) return ToolArgs::Fail(kProgram, error);
  std::vector<std::pair<std::u32string, int64_t>> words = cjk_train::JiebaWords(text);
  if (words.empty()) return ToolArgs::Fail(kProgram, dictPath + ": no \"word frequency\" lines");
  const hanzirec::ESet which = set == "gb" ? hanzirec::ESet::kGb : hanzirec::ESet::kBig5;
  if (which == hanzirec::ESet::kBig5) {
    // The words go through one conversion run, a word a line, and come back matched by position
    // alone: line k of converted replaces words[k], while its frequency stays. This holds only as
    // long as the conversion keeps the line breaks.
    std::string lines, converted;
    for (const auto& [word, frequency] : words) lines += cjk_train::EncodeUtf8(word) + "\n";
    if (!cjk_train::SimplifiedToTraditional(lines, &converted, &error)) return ToolArgs::Fail(kProgram, error);
    size_t at = 0;
    for (auto& [word, frequency] : words) {
      size_t end = converted.find('\n', at);
      if (end == std::string::npos) end = converted.size();
      // An undecodable line leaves an empty word in place instead of removing the entry, which
      // keeps the later words on their own lines. An empty word holds no pair, so it adds nothing
      // to the rows and is not counted in dropped.
      if (!cjk_train::DecodeUtf8(std::string_view(converted).substr(at, end - at), &word)) word.clear();
      at = end + 1;
    }
  }
  // The back rows come first, then the fore rows if a path was given. Both are built from the same
  // words, and a failure in the second pass leaves the back file already written.
  for (const bool fore : {false, true}) {
    const std::string& path = fore ? foreOutPath : outPath;
    if (path.empty()) continue;
    std::vector<uint8_t> file;
    int64_t dropped = 0;
    if (!cjk_phrase::BuildChinesePhraseFile(which, fore, words, &file, &dropped, &error))
      return ToolArgs::Fail(kProgram, error);
    // The check runs on the bytes in memory before WriteOutput, so a file it refuses does not
    // replace an earlier one.
    if (!hanzirec::CheckPhraseFile(which, file.data(), file.size(), &error))
      return ToolArgs::Fail(kProgram, "the file made fails its own check: " + error);
    if (!ToolArgs::WriteOutput(path, std::string(file.begin(), file.end()), error)) return ToolArgs::Fail(kProgram, error);
    std::printf("%s: %zu bytes from %zu words (%lld left out: a character outside the set)\n", path.c_str(),
                file.size(), words.size() - static_cast<size_t>(dropped), static_cast<long long>(dropped));
  }
  return 0;
}

}  // namespace

// Checks the arguments, then hands gb, big5 and jap to their own functions; ksc is what remains
// and is handled in the body below.
int main(int argc, char** argv) {
  std::string set, dic = "/usr/share/hunspell/ko.dic", ipadic = kIpadic, jieba = cjk_train::kJiebaDict, outPath;
  std::string foreOutPath;
  ToolArgs::CParser args(kProgram,
                         "Makes the phrase file of a CJK recognizer build from a dictionary: for every character the "
                         "characters that follow it inside words, those in the most words first (for jap, weighted "
                         "by how common the dictionary says each word is).");
  args.Positional("SET", &set, "the recognizer build: ksc, the Korean recognizer (Bphrase1.ksc, from a hunspell word list); "
                 "jap, the Japanese recognizer (bphrase.jap, from the mecab-ipadic sources); gb and big5, the Chinese "
                 "recognizer (bphrase.gbk / fphrase.gbk and bphrase.big / fphrase.big, from jieba's word list; big5 "
                 "converts it by running opencc -c s2t.json)");
  args.Text("dic", 0, "FILE", &dic, "the hunspell dictionary (.dic) whose words are counted", "/usr/share/hunspell/ko.dic");
  args.Text("ipadic", 0, "DIR", &ipadic, "the folder of the mecab-ipadic dictionary sources (EUC-JP .csv files), for jap",
            kIpadic);
  args.Text("jieba", 0, "FILE", &jieba, "jieba's word list (dict.txt: word, frequency, tag a line, read as data), for "
            "gb and big5", cjk_train::kJiebaDict);
  args.Text("fore-out", 0, "FILE", &foreOutPath, "gb and big5: where the fore rows go as well (the characters that "
            "precede each character; --out gets the back rows, those that follow it)");
  args.Text("out", 'o', "FILE", &outPath, "where the phrase file goes (required; replaced atomically)");
  if (const auto status = args.Parse(argc, argv)) return *status;
  if (set != "ksc" && set != "jap" && set != "gb" && set != "big5") return args.UsageError("SET: ksc, jap, gb or big5");
  if (outPath.empty()) return args.UsageError("--out is required");
  if (set == "gb" || set == "big5") return MakeChinese(set, jieba, outPath, foreOutPath);
  if (set == "jap") return MakeJapanese(ipadic, outPath);
  std::string text, error;
  if (!ToolArgs::ReadInput(dic, text, error)) return ToolArgs::Fail(kProgram, error);
  std::vector<std::u32string> words;
  // at stands on the newline before the line to be read. In "2\nab/1\ncd" it starts at 1, so the
  // count is skipped, and ab/1 and cd are read. Text without a newline gives npos, hence no words.
  size_t at = text.find('\n');  // the first line holds the count
  while (at != std::string::npos && at + 1 < text.size()) {
    const size_t end = text.find('\n', at + 1);
    const std::u32string word =
        cjk_phrase::DictionaryWord(std::string_view(text).substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1));
    // Empty results come from blank lines, lines that start with a slash and malformed UTF-8.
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

/*
 * Turns a manifest of languages and character sets into one stamped data file. ReadManifest loads
 * the texts into SData, converting each language's UTF-8 texts to the charset its configuration
 * names. FillPlainSource offers the same data to the language code for a trial set-up, and
 * BuildTree lays it out as a registry tree. WriteStampedFile packs that tree, stamps the bytes and
 * replaces the output. BuildStampedFile runs the whole chain; functions that can fail for a
 * nameable cause put it in error.
 */
#include "tools/mkphon/phonetic_data_build.h"

#include "platform/files/atomic_file.h"
#include "engine/foundation/strings/utf8_codec.h"
#include "engine/linguistics/corrections/phonetic/phon_errors.h"
#include "engine/linguistics/corrections/phonetic/phon_language.h"
#include "engine/registry/server_reg.h"
#include "engine/services/signature/signature_results.h"
#include "engine/services/signature/signature_service.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iconv.h>
#include <map>
#include <sstream>

namespace PhoneticBuild {

namespace {

// Maps the configuration's spelling to iconv's: "iso8859-2" becomes "ISO-8859-2" and "cp1251"
// becomes "CP1251". Other names go to iconv unchanged, which decides whether it knows them.
std::string IconvName(const std::string& charset) {
  if (charset.rfind("iso8859-", 0) == 0) {
    return "ISO-8859-" + charset.substr(8);
  }
  if (charset.rfind("cp", 0) == 0) {
    return "CP" + charset.substr(2);
  }
  return charset;
}

// Keeps the slash so that a file name can be appended directly: "data/list" gives "data/". A bare
// name gives an empty string, which leaves names relative to the working directory.
std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

}  // namespace

// Binary mode keeps CR and NUL bytes as they are. An empty file succeeds with empty bytes; false
// means the file could not be opened, and bytes is then unchanged.
bool ReadFile(const std::string& path, std::string& bytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return false;
  }
  std::ostringstream content;
  content << file.rdbuf();
  bytes = content.str();
  return true;
}

namespace {

// One converter per character set and thread, kept for the thread's life:
// the key checks convert hundreds of thousands of words.
class Converters {
 public:
  // Get stores only descriptors that opened, so each one here can be closed.
  ~Converters() {
    for (auto& [name, cd] : m_open) {
      iconv_close(cd);
    }
  }
  iconv_t Get(const std::string& charset) {
    auto found = m_open.find(charset);
    if (found != m_open.end()) {
      return found->second;
    }
    iconv_t cd = iconv_open(IconvName(charset).c_str(), "UTF-8");
    // A failed open is returned but not stored; the next call with that name tries again.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
      return cd;
    }
    return m_open[charset] = cd;
  }

 private:
  std::map<std::string, iconv_t> m_open;
};

}  // namespace

// Paths are UTF-8; the registry takes wide text. Bytes that are not UTF-8
// make the path unusable rather than a different path.
bool ToWide(const std::string& text, std::wstring& wide) { return Utf8ToWideText(text, wide); }

// Converts text to a single-byte charset. On failure error names the byte where conversion
// stopped, and out holds no usable text.
bool FromUtf8(const std::string& text, const std::string& charset, std::string& out, std::string& error) {
  // An iconv descriptor carries state and must not be shared by threads at the same time, so each
  // thread has its own set.
  thread_local Converters converters;
  iconv_t cd = converters.Get(charset);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    error = "unknown character set " + charset;
    return false;
  }
  // The descriptor is reused, and a conversion that failed earlier may have left it in mid-state;
  // this call resets it.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  out.assign(text.size(), 0);  // a single-byte code page never needs more
  // iconv takes a non-const pointer but does not write to the input.
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* to = out.data();
  size_t toLeft = out.size();
  const size_t result = iconv(cd, &in, &inLeft, &to, &toLeft);
  // Stops at the first character the charset lacks. For "a" and a euro sign, four bytes, into
  // ISO-8859-1, three bytes are left, so the error names byte 1.
  if (result == static_cast<size_t>(-1) || inLeft != 0) {
    error = "text at byte " + std::to_string(text.size() - inLeft) + " has no form in " + charset;
    return false;
  }
  // Cuts off the unused tail: an accented letter of two UTF-8 bytes becomes one byte, and the
  // spare zero byte must not stay in the text.
  out.resize(out.size() - toLeft);
  return true;
}

// Returns the first word after key on the first line that has both; a line with the key alone is
// passed over. Text from '#' on is ignored, and an empty result means not found.
std::string ConfigValue(const std::string& configuration, const char* key) {
  std::istringstream lines(configuration);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line.substr(0, line.find('#')));
    std::string first;
    std::string value;
    if (words >> first && first == key && words >> value) {
      return value;
    }
  }
  return "";
}

bool LoadLanguage(int32_t number, const std::string& configPath, const std::string& rulesPath, SLanguage& out,
                  std::string& error) {
  out = SLanguage{};
  out.number = number;
  std::string config;
  if (!ReadFile(configPath, config)) {
    error = "cannot read " + configPath;
    return false;
  }
  // Looked up in the raw UTF-8 bytes, because the conversion below needs the charset first.
  std::string charset = ConfigValue(config, "charset");
  if (charset.empty()) {
    charset = "iso8859-1";
  }
  if (!FromUtf8(config, charset, out.configuration, error)) {
    error = configPath + ": " + error;
    return false;
  }
  if (!rulesPath.empty()) {
    std::string rules;
    if (!ReadFile(rulesPath, rules)) {
      error = "cannot read " + rulesPath;
      return false;
    }
    // The rules go into the configuration's charset, so both texts of a language share one
    // encoding.
    if (!FromUtf8(rules, charset, out.rules, error)) {
      error = rulesPath + ": " + error;
      return false;
    }
    // Tells an empty rules file from none at all; BuildTree and FillPlainSource pass rules on only
    // when this is set.
    out.hasRules = true;
  }
  return true;
}

// Appends to data without clearing it, so the caller passes an empty one. Reading stops at the
// first bad line, and entries read before it stay in data. File names are taken relative to the
// manifest's folder.
bool ReadManifest(const std::string& path, SData& data, std::string& error) {
  std::string text;
  if (!ReadFile(path, text)) {
    error = "cannot read " + path;
    return false;
  }
  const std::string folder = Folder(path);
  std::istringstream lines(text);
  std::string line;
  int lineNumber = 0;
  while (std::getline(lines, line)) {
    ++lineNumber;
    // With no '#', find gives npos and substr keeps the whole line. Blank and comment lines are
    // skipped below but still counted, so error positions match the file.
    std::istringstream words(line.substr(0, line.find('#')));
    std::string kind;
    if (!(words >> kind)) {
      continue;
    }
    const std::string where = path + ":" + std::to_string(lineNumber) + ": ";
    if (kind == "language") {
      long number = -1;
      std::string config;
      std::string rules;
      if (!(words >> number >> config) || number < 0 || number > INT32_MAX) {
        error = where + "expected: language NUMBER CONFIGURATION [RULES]";
        return false;
      }
      // The rules name is optional: when the line has no further word, rules stays empty and the
      // language is loaded without rules.
      words >> rules;
      SLanguage language;
      if (!LoadLanguage(static_cast<int32_t>(number), folder + config, rules.empty() ? "" : folder + rules,
                        language, error)) {
        error = where + error;
        return false;
      }
      data.languages.push_back(std::move(language));
    } else if (kind == "charset") {
      SCharset set;
      std::string file;
      if (!(words >> set.name >> file)) {
        error = where + "expected: charset NAME DATA";
        return false;
      }
      // Character set data is kept byte for byte; unlike the language texts it is not converted.
      if (!ReadFile(folder + file, set.data)) {
        error = where + "cannot read " + folder + file;
        return false;
      }
      data.charsets.push_back(std::move(set));
    } else {
      error = where + "unknown entry " + kind;
      return false;
    }
  }
  return true;
}

// The output is replaced only after packing and stamping have both succeeded, so a wrong pass
// phrase leaves an existing file as it was.
bool WriteStampedFile(const SData& data, const std::string& output, const char* passPhrase, std::string& error) {
  IBServerReg* tree = BuildTree(data);
  unsigned char* buffer = nullptr;
  int length = 0;
  const int made = tree->to_buffer(&buffer, &length, kFormCompressed, nullptr, 0);
  tree->Release();
  if (made != 0 || buffer == nullptr) {
    error = "could not lay out the phonetic data";
    return false;
  }
  // Taken over into a string so the registry's buffer can go back through sr_free, the registry's
  // own release call, and so that StampBytes can work on bytes, which are then written.
  std::string bytes(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
  GetSR()->sr_free(buffer);
  if (TVO::StampBytes(bytes, passPhrase) != TVO::kPwOk) {
    error = "the pass phrase does not belong to the stamp key";
    return false;
  }
  return ReplaceFileAtomically(output, bytes.data(), bytes.size(), &error);
}

// The caller owns the returned root and must Release it, as WriteStampedFile does after packing.
IBServerReg* BuildTree(const SData& data) {
  IBServerReg* root = GetSR()->new_node();
  auto setText = [](IBServerReg* node, const std::string& text) {
    node->set(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  };
  for (const SLanguage& language : data.languages) {
    setText(root->create(PhoneticDataIds::kLanguages, language.number, PhoneticDataIds::kConfiguration, nullptr, 0),
            language.configuration);
    // No rules node is made for a language without rules, so its absence can be seen in the file.
    if (language.hasRules) {
      setText(root->create(PhoneticDataIds::kLanguages, language.number, PhoneticDataIds::kRules, nullptr, 0),
              language.rules);
    }
  }
  // Character sets have no number in the manifest; they get 1, 2, 3 in the order listed there, so
  // reordering the lines changes the ids.
  int id = 1;
  for (const SCharset& set : data.charsets) {
    setText(root->create(PhoneticDataIds::kCharsets, id, PhoneticDataIds::kCharsetName, nullptr, 0), set.name);
    setText(root->create(PhoneticDataIds::kCharsets, id, PhoneticDataIds::kCharsetData, nullptr, 0), set.data);
    ++id;
  }
  return root;
}

// Must hand over the same texts that BuildTree stores; otherwise the trial set-up of the languages
// would say nothing about the file written.
void FillPlainSource(const SData& data, CPlainTextDataSource& source) {
  for (const SLanguage& language : data.languages) {
    source.SetConfiguration(language.number, language.configuration);
    if (language.hasRules) {
      source.SetRules(language.number, language.rules);
    }
  }
  for (const SCharset& set : data.charsets) {
    source.AddCharset(set.name, set.data);
  }
}

// On success data holds what was written, for the caller to report on. Wiping the pass phrase is
// left to the caller.
bool BuildStampedFile(const std::string& manifest, const std::string& output, const std::string& passPhrase,
                      SData& data, std::string& error) {
  // ReadManifest only appends, so leftovers from an earlier call would otherwise end up in the new
  // file.
  data = SData();
  if (!ReadManifest(manifest, data, error)) {
    return false;
  }
  // Every language must set up from the texts before anything is written.
  CPlainTextDataSource plain;
  FillPlainSource(data, plain);
  for (const SLanguage& language : data.languages) {
    try {
      phon::Language check(language.number, plain);
    } catch (const phon::Exception& e) {
      error = "language " + std::to_string(language.number) + ": " + e.message();
      return false;
    } catch (...) {
      error = "language " + std::to_string(language.number) + ": a text it needs is missing";
      return false;
    }
  }
  // c_str() passes the phrase up to its first NUL, so passPhrase must not contain one.
  return WriteStampedFile(data, output, passPhrase.c_str(), error);
}

}  // namespace PhoneticBuild

/*
 * Builds a complete engine home on disk from a list of glossary sources and reports in SHome what
 * it made. Make turns the home folder into an absolute path and hands over to CMaker::Run, which
 * checks the inputs, makes the folders, stamps the phonetic data and then converts, compiles or
 * builds the glossaries one by one. Each finished .tvd is read back by Describe and appended to
 * m_home.glossaries. The classifications and the localisation are written from that list, so they
 * have to follow the last glossary. Failures travel up as false with the cause in error.
 */
#include "testsupport/enginehome/engine_home.h"

#include "platform/files/file_environment.h"
#include "engine/foundation/languages/language_tables.h"
#include "engine/foundation/memory/progress_report.h"
#include "engine/foundation/strings/utf8_codec.h"
#include "engine/glossary/source/input_file_analysis.h"
#include "engine/glossary/source/tvg_writer.h"
#include "engine/registry/accessors/dom_config.h"
#include "engine/registry/accessors/dom_localize.h"
#include "engine/registry/server_reg.h"
#include "engine/services/signature/stamp_key_setting.h"
#include "engine/services/signature/test_keys.h"
#include "tools/common/args.h"
#include "tools/compile/compile_tool.h"
#include "tools/freedict2tvg/converter.h"
#include "tools/freedict2tvg/inflected_forms.h"
#include "tools/lookup/sample_description.h"
#include "tools/mkphon/phonetic_data_build.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace EngineHome {

namespace {

constexpr int kDomRootId = 10006;
constexpr int kConfigurationId = 12;
constexpr int kLocalisationId = 20;
constexpr char kFreeDictPrefix[] = "freedict:";
constexpr char kDefaultPair[] = "eng-fra";
// The header that the home's localisation replaces.
constexpr char kLocalisedHeader[] = "tvo:Title";

// Describe has to hand the analysis a progress report but shows none, so the figures are dropped
// here.
class CQuietProgress : public CStackBasedProgressReport {
protected:
  void SetGlobalProgress(double) override {}
};

// One slash ends up between the two: "home" and "work" give "home/work", and so do "home/" and
// "work". An empty folder gives the bare name, not a path from the root.
std::string Join(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the name.
// Only the last extension goes: "a/b.c.tvg" gives "b.c". A name whose only dot comes first is kept
// whole, as its stem would be empty.
std::string StemOf(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// A folder that is already there counts as made, so a home can be made again in the same place. A
// plain file in the way gets the ENOTDIR text by hand, because Stat succeeded and errno says
// nothing about it.
bool MakeFolder(const std::string& path, std::string& error) {
  SFileInfo info;
  if (FileEnvironment().Stat(path, info) == 0) {
    if (info.isFolder) return true;
    error = path + ": " + std::strerror(ENOTDIR);
    return false;
  }
  if (FileEnvironment().MakeFolder(path, 0755) != 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// A null pointer gives an empty string, which Classifications takes to mean no ISO name and leaves
// the language out of the line.
std::string Utf8(const wchar_t* text) {
  std::string out;
  for (const wchar_t* p = text; p != nullptr && *p != 0; ++p) {
    out += static_cast<char>(*p);  // ISO codes and tags are ASCII
  }
  return out;
}

// The XML text of a tree whose top is ROOT, against the built-in names.
bool TreeText(IBServerReg* root, std::string& text, std::string& error) {
  IBServerReg* names = BuildEmbeddedNamesTree();
  char* xml = nullptr;
  int length = 0;
  const int written = root->to_xml(&xml, &length, names, false);
  // Released before the result is looked at, so that both ways out of the function drop the names
  // tree.
  names->Release();
  if (written != 0 || xml == nullptr) {
    error = "the registry could not write the tree as XML";
    return false;
  }
  // assign copies the text up to its closing zero, so the registry's buffer can go back through
  // sr_free straight away.
  text.assign(xml);
  GetSR()->sr_free(xml);
  return true;
}

// Owns one registry node for a scope, so that each way out releases it. Declare it before the
// accessor built on it: locals are destroyed in reverse order, so the accessor is gone when the
// node is released.
struct SRoot {
  IBServerReg* node = GetSR()->new_node();
  ~SRoot() { node->Release(); }
};

// The dictionary of a pair with only its first `entries` word lines (every
// database line kept); the entries' text is the installed one.
bool SliceDictionary(const std::string& dictd, const std::string& pair, uint64_t first, uint64_t count,
                     const std::string& folder, std::string& base, std::string& error) {
  const std::string installed = Join(dictd, "freedict-" + pair);
  std::string index;
  std::string dict;
  if (!ToolArgs::ReadInput(installed + ".index", index, error) ||
      !ToolArgs::ReadInput(installed + ".dict.dz", dict, error)) {
    return false;
  }
  // Only the index is cut. The .dict.dz is written out whole, so the offset and length in each
  // kept index line still point at the right text.
  std::string kept;
  uint64_t word = 0;
  std::istringstream lines(index);
  for (std::string line; std::getline(lines, line);) {
    Dictd::SIndexEntry entry;
    entry.key = line.substr(0, line.find('\t'));
    // word numbers the word lines from 0, and database lines do not advance it: with first 3 and
    // count 3, words 3, 4 and 5 are kept. The test word >= first must come first, since the
    // unsigned difference would wrap below it. Comparing the difference, not first + count, keeps
    // a very large count from overflowing.
    if (FreeDict::IsDatabaseEntry(entry) || (word >= first && word - first < count)) {
      kept += line + "\n";
    }
    if (!FreeDict::IsDatabaseEntry(entry)) ++word;
  }
  if (!MakeFolder(folder, error)) return false;
  // The slice keeps the file name freedict-PAIR and differs only in its folder, so
  // FreeDictGlossary can take the source language from either base.
  base = Join(folder, "freedict-" + pair);
  return ToolArgs::WriteOutput(base + ".index", kept, error) && ToolArgs::WriteOutput(base + ".dict.dz", dict, error);
}

// Counts with the same key split and the same IsDatabaseEntry test as SliceDictionary, so that the
// ranges Run works out line up with the lines a slice keeps. 0 means either an unreadable index or
// one without words; Run tells them apart by whether error is empty.
uint64_t WordLines(const std::string& dictd, const std::string& pair, std::string& error) {
  std::string index;
  if (!ToolArgs::ReadInput(Join(dictd, "freedict-" + pair) + ".index", index, error)) return 0;
  uint64_t words = 0;
  std::istringstream lines(index);
  for (std::string line; std::getline(lines, line);) {
    Dictd::SIndexEntry entry;
    entry.key = line.substr(0, line.find('\t'));
    if (!FreeDict::IsDatabaseEntry(entry)) ++words;
  }
  return words;
}

class CMaker {
public:
  CMaker(const SOptions& options, SHome& home, const std::function<void(const std::string&)>& progress)
      : m_options(options), m_home(home), m_progress(progress) {}

  bool Run(std::string& error);

private:
  // progress may be an empty std::function, and calling one would throw.
  void Tell(const std::string& line) {
    if (m_progress) m_progress(line);
  }
  std::string At(const std::string& name) const { return Join(m_options.folder, name); }
  bool PhoneticData(std::string& error);
  bool FreeDictGlossary(const std::string& pair, uint64_t first, uint64_t count, const std::string& name,
                        const std::string& uri, std::string& error);
  bool Compile(const std::vector<std::string>& inputs, const std::string& output, std::string& error);
  bool Sample(const std::string& description, std::string& error);
  bool Describe(const std::string& path, std::string& error);
  bool Classifications(std::string& error);
  bool Localisation(std::string& error);
  bool Configuration(std::string& error);

  // Held by reference, as are home and progress, so all three must outlive the maker. Make keeps
  // its adjusted copy of the options in a local until Run has returned.
  const SOptions& m_options;
  SHome& m_home;
  const std::function<void(const std::string&)>& m_progress;
  std::string m_compilerMessages;
};

bool CMaker::PhoneticData(std::string& error) {
  m_home.stampKey = At("stamp_key.txt");
  m_home.phoneticData = At("metaphone.dat");
  if (!TVO::SetStampPublicKey(TVO::TestKeys::kTestOnlyPublicKey) ||
      !ToolArgs::WriteOutput(m_home.stampKey, std::string(TVO::TestKeys::kTestOnlyPublicKey) + "\n", error)) {
    // Setting the key yields no message, so an empty error here means that step failed and not the
    // writing. This relies on error being empty on entry, which Make sees to.
    if (error.empty()) error = "the test key is not a public key";
    return false;
  }
  Tell("stamping the phonetic data with the test key: " + m_home.phoneticData);
  PhoneticBuild::SData data;
  if (!PhoneticBuild::BuildStampedFile(TVO_ENGINEHOME_PHONETIC_MANIFEST, m_home.phoneticData,
                                       TVO::TestKeys::kTestOnlyPassPhrase, data, error)) {
    error = m_home.phoneticData + ": " + error;
    return false;
  }
  // From here on the compiler is given the stamped file, which is why Run calls this method before
  // the first glossary.
  return UseCompilerPhoneticData(m_home.phoneticData, {}, error);
}

bool CMaker::Compile(const std::vector<std::string>& inputs, const std::string& output, std::string& error) {
  // Cleared for each glossary, or a failure would also list the messages of those compiled before
  // it.
  m_compilerMessages.clear();
  const InstallationMessageListener listener = [this](int32_t, const TVO::BaseString<wchar_t>& text) {
    std::string line;
    const std::wstring wide(text.c_str());
    // The messages are wide text and error is narrow, so a character beyond ASCII becomes a
    // question mark.
    for (wchar_t c : wide) line += c < 0x80 ? static_cast<char>(c) : '?';
    m_compilerMessages += (m_compilerMessages.empty() ? "" : "; ") + line;
  };
  SCompileOutcome outcome;
  if (!CompileGlossary(inputs, output, CLookupGlossaryBuilder::kAutomatic, listener, outcome, error)) {
    // The messages are shown only on failure, in brackets after the error and parted by
    // semicolons.
    if (!m_compilerMessages.empty()) error += " (" + m_compilerMessages + ")";
    return false;
  }
  return Describe(output, error);
}

// A first of 0 with a count of UINT64_MAX stands for the whole dictionary, which is converted
// straight from the dictd folder. Any other range is first cut into a folder under work, and base
// then points at the slice. Either way the converter's .tvg goes under work and Compile turns it
// into the .tvd.
bool CMaker::FreeDictGlossary(const std::string& pair, uint64_t first, uint64_t count, const std::string& name,
                              const std::string& uri, std::string& error) {
  std::string base = Join(m_options.dictdFolder, "freedict-" + pair);
  if (first != 0 || count != UINT64_MAX) {
    Tell("slicing freedict-" + pair + ": index lines " + std::to_string(first + 1) + " to " +
         std::to_string(first + count));
    if (!SliceDictionary(m_options.dictdFolder, pair, first, count, At("work/" + name), base, error)) return false;
  }
  FreeDict::SOptions convert;
  convert.base = base;
  convert.output = At("work/" + name + ".tvg");
  convert.uri = uri;
  convert.privateKey = TVGWriter::PrivateKeyRecordOf(TVO::TestKeys::kTestOnlyPassPhrase);
  // Inflected forms from the installed hunspell dictionary of the source
  // language, so that "houses" finds "house"; without one, headwords only.
  std::string package;
  const std::string dic =
      m_options.inflections ? FreeDict::InstalledHunspellDic(FreeDict::SourceLanguageCode(base), package) : "";
  // convert.inflections is a plain pointer to this object, so forms must stay in scope until
  // Convert has returned.
  std::unique_ptr<FreeDict::IInflectedForms> forms;
  if (m_options.inflections && !dic.empty()) {
    std::string formsError;
    forms = FreeDict::LoadInflectedForms(dic, formsError);
    // A hunspell dictionary that was found but does not load is an error; only a missing one falls
    // back to headwords.
    if (forms == nullptr) {
      error = formsError;
      return false;
    }
    convert.inflections = forms.get();
    Tell("inflected forms of freedict-" + pair + " from " + dic);
  }
  FreeDict::SResult result;
  Tell("converting " + base + " to " + convert.output);
  if (!FreeDict::Convert(convert, result, error)) return false;
  const std::string output = At("glossaries/" + name + ".tvd");
  Tell("compiling " + output + " (" + std::to_string(result.words) + " words)");
  return Compile({convert.output}, output, error);
}

// A sample goes through neither the converter nor the compiler. Its description is read into a
// fixture, the fixture is flattened to the bytes of a .tvd, and Describe then checks that the
// engine reads the result.
bool CMaker::Sample(const std::string& description, std::string& error) {
  std::string text;
  if (!ToolArgs::ReadInput(description, text, error)) return false;
  std::istringstream in(text);
  STVDFixture fixture;
  if (!ReadSampleDescription(in, fixture, error, SampleDescriptionFolder(description))) {
    error = description + ": " + error;
    return false;
  }
  const std::string output = At("glossaries/" + StemOf(description) + ".tvd");
  Tell("building the sample " + output);
  const std::vector<uint8_t> bytes = BuildTVDFixture(fixture).Flatten();
  return ToolArgs::WriteOutput(output, std::string(bytes.begin(), bytes.end()), error) && Describe(output, error);
}

// Takes the URI, title and languages from the finished file and not from the options it was made
// with. Entries are appended in the order the glossaries are made, and that order counts:
// Classifications puts the first one into the automatic group.
bool CMaker::Describe(const std::string& path, std::string& error) {
  std::wstring wide;
  if (!Utf8ToWideText(path, wide)) {
    error = path + ": not UTF-8";
    return false;
  }
  SInputFileBasicProperties properties;
  CQuietProgress progress;
  bool glossary = false;
  const int32_t result = RunInstallationStep([&] {
    glossary = AnalyzeInputFile(properties, TVO::BaseString<wchar_t>(wide.c_str()), &progress, nullptr, nullptr);
  });
  // glossary is still false if the step ended before the assignment, so a broken-off analysis
  // fails here too. A file the engine takes for a glossary but not for a compiled one is refused
  // as well.
  if (result != 0 || !glossary || properties.InputFileType != SInputFileBasicProperties::kCompiledGlossary) {
    error = path + ": the glossary made is not one the engine reads";
    return false;
  }
  SGlossary made;
  made.path = path;
  made.uri = properties.GlossaryURI.c_str();
  made.title = properties.Title.c_str();
  made.sourceLanguage = properties.SourceLanguageIndex;
  made.targetLanguage = properties.TargetLanguageIndex;
  m_home.glossaries.push_back(made);
  return true;
}

// One line a glossary: its URI, its target language and "QU" at level 1;
// the first glossary is also the automatic glossary group's.
bool CMaker::Classifications(std::string& error) {
  std::string text;
  std::string better;
  for (size_t i = 0; i < m_home.glossaries.size(); ++i) {
    const SGlossary& glossary = m_home.glossaries[i];
    // With the URI U and the ISO name fr, the first glossary's line reads "U,fr,1,QU,1,AUTO,1". A
    // second glossary V without an ISO name gets "V,QU,1".
    text += glossary.uri;
    const std::string iso = Utf8(TargetLanguage::GetIsoName(glossary.targetLanguage));
    if (!iso.empty()) text += "," + iso + ",1";
    text += std::string(",") + kFallbackGroup + ",1";
    if (i == 0) text += std::string(",") + kAutomaticGroup + ",1";
    text += "\n";
    // URI and title are parted by a tab. The suffix makes this title differ from the one in the
    // glossary and from the one Localisation gives.
    better += glossary.uri + "\t" + glossary.title + " (better name)\n";
  }
  return ToolArgs::WriteOutput(At("classifications.txt"), text, error) &&
         ToolArgs::WriteOutput(At("better_names.txt"), better, error);
}

// Adds one list item for each glossary, keyed by its URI, with a single value that gives tvo:Title
// a new text. The tree is turned into XML while root still holds the node.
bool CMaker::Localisation(std::string& error) {
  SRoot root;
  BDomCSLocalize localise(root.node->create(kDomRootId, kLocalisationId, nullptr, 0), false);
  auto* list = localise.NewGlossLocalizedList();
  for (const SGlossary& glossary : m_home.glossaries) {
    BDomGlossLocalized* item = list->AddNew();
    item->SetGlossURI(glossary.uri.c_str());
    BDomLocalizedValue* value = item->NewLocalizedValueList()->AddNew();
    value->SetValue(kLocalisedHeader);
    value->SetLocalization(("Localised: " + glossary.title).c_str());
  }
  std::string text;
  return TreeText(root.node, text, error) && ToolArgs::WriteOutput(At("localisation.xml"), text, error);
}

// The file names set here have to agree with those that Run, Classifications and Localisation
// write; nothing checks that they do. m_home.phoneticData is read too, so PhoneticData must have
// run.
bool CMaker::Configuration(std::string& error) {
  SRoot root;
  BDomCSConfig config(root.node->create(kDomRootId, kConfigurationId, nullptr, 0), false);
  config.SetGlossariesFolder(At("glossaries/").c_str());
  config.SetTemporaryFilesFolder(At("temporary/").c_str());
  // The glossaries are kept the way this version keeps them: the content map
  // is taken over as it stands.
  config.SetInitialVersion("8.0.1");
  config.SetServerName("enginehome");
  config.SetCSINamesXMLFilePath(At("CSINames.xml").c_str());
  config.SetAutoGlossGroup(kAutomaticGroup);
  config.SetGlossLocalizationFile(At("localisation.xml").c_str());
  BDomGlossaryFilesManagement* files = config.NewGlossaryFilesManagement();
  files->SetSharedGlossFolder(m_options.sharedGlossaryFolder);
  files->SetGlossaryInstallationTempFolder(At("installation/").c_str());
  files->SetSaveNamesXMLFilePath(At("CSINames.xml").c_str());
  config.NewTermIndexing()->SetGlossariesOrderFile(At("classifications.txt").c_str());
  config.NewCorrections()->SetMetaphoneDataFilePath(m_home.phoneticData.c_str());
  BDomEmbeddedFiles* embedded = config.NewEmbeddedFiles();
  embedded->SetTemporaryFilesDispatchDirectory(At("dispatch/temporary/").c_str());
  embedded->SetTemporaryFilesURLPrefix("http://127.0.0.1/temporary/");
  embedded->SetPermanentFilesDispatchDirectory(At("dispatch/permanent/").c_str());
  embedded->SetPermanentFilesURLPrefix("http://127.0.0.1/permanent/");
  config.NewWebServices()->NewSearchEnginePatches()->SetBetterDictionaryNamesFilePath(
      At("better_names.txt").c_str());
  config.NewTextLanguageDetection()->SetCommonWordsForLanguagesFilePath(At("common_words.txt").c_str());
  m_home.configuration = At("CSConfig.xml");
  std::string text;
  return TreeText(root.node, text, error) && ToolArgs::WriteOutput(m_home.configuration, text, error);
}

bool CMaker::Run(std::string& error) {
  if (m_options.folder.empty()) {
    error = "no home folder named";
    return false;
  }
  // Every input is looked at before anything is made, so that a missing
  // one leaves no half-made home.
  for (const SGlossarySource& source : m_options.glossaries) {
    // For a FreeDict source the name is a pair, and both of its files must be there. For the other
    // kinds the name is itself the path.
    const std::string base = Join(m_options.dictdFolder, "freedict-" + source.name);
    const bool present = source.kind == SGlossarySource::EKind::freedict
                             ? FreeDict::CheckInputFile(base + ".index", error) &&
                                   FreeDict::CheckInputFile(base + ".dict.dz", error)
                             : FreeDict::CheckInputFile(source.name, error);
    if (!present) return false;
  }
  if (!MakeFolder(m_options.folder, error)) return false;
  // Parents stand before their children: dispatch comes before its two subfolders. work has to
  // exist before SliceDictionary makes folders in it.
  for (const char* folder : {"glossaries", "temporary", "installation", "dispatch", "dispatch/temporary",
                             "dispatch/permanent", "work"}) {
    if (!MakeFolder(At(folder), error)) return false;
  }
  if (!PhoneticData(error)) return false;
  // The first FreeDict source settles which dictionary is sliced below: with a file, then deu-eng,
  // then eng-fra, it is deu-eng. pairNamed keeps later pairs from replacing it.
  std::string manyPair = kDefaultPair;
  bool pairNamed = false;
  for (const SGlossarySource& source : m_options.glossaries) {
    bool ok = false;
    switch (source.kind) {
      case SGlossarySource::EKind::freedict:
        if (!pairNamed) manyPair = source.name;
        pairNamed = true;
        // 0 entries becomes UINT64_MAX, which FreeDictGlossary takes as no slicing. 200 entries of
        // eng-fra are named freedict-eng-fra-200, so the cut and the whole dictionary can stand in
        // one home.
        ok = FreeDictGlossary(source.name, 0, source.entries == 0 ? UINT64_MAX : source.entries,
                              "freedict-" + source.name + (source.entries == 0 ? "" : "-" + std::to_string(source.entries)),
                              "", error);
        break;
      case SGlossarySource::EKind::file:
        Tell("compiling " + source.name);
        ok = Compile({source.name}, At("glossaries/" + StemOf(source.name) + ".tvd"), error);
        break;
      case SGlossarySource::EKind::sample:
        ok = Sample(source.name, error);
        break;
    }
    if (!ok) return false;
  }
  if (m_options.many > 0) {
    const uint64_t words = WordLines(m_options.dictdFolder, manyPair, error);
    if (words == 0) {
      if (error.empty()) error = "freedict-" + manyPair + " holds no words to slice";
      return false;
    }
    // Rounded up so that the parts together cover all the words: 10 words in 4 parts give a size
    // of 3 and parts starting at 0, 3, 6 and 9, the last with one word. Rounding down would give 2
    // and leave two words out.
    const uint64_t size = (words + m_options.many - 1) / m_options.many;
    for (uint32_t i = 0; i < m_options.many; ++i) {
      const std::string name = "freedict-" + manyPair + "-part-" + std::to_string(i + 1);
      if (!FreeDictGlossary(manyPair, i * size, size, name, "FreeDict!" + name + "!" + manyPair, error)) return false;
    }
  }
  std::string names(GetEmbeddedNamesSchema());
  std::string commonWords;
  Tell("writing the configuration " + At("CSConfig.xml"));
  // The chain stops at the first failure. Configuration comes last, so the files it names have
  // been written by the time CSConfig.xml is.
  return ToolArgs::WriteOutput(At("CSINames.xml"), names, error) &&
         ToolArgs::ReadInput(TVO_ENGINEHOME_COMMON_WORDS, commonWords, error) &&
         ToolArgs::WriteOutput(At("common_words.txt"), commonWords, error) && Classifications(error) &&
         Localisation(error) && Configuration(error);
}

}  // namespace

bool ParseGlossaryOption(const std::string& text, SGlossarySource& source, std::string& error) {
  source = SGlossarySource();
  // rfind from position 0 can match only at the very start, so this asks whether text begins with
  // the prefix. Other text is taken as a file name without a look at the disk. The sample kind
  // cannot be chosen through this option.
  if (text.rfind(kFreeDictPrefix, 0) != 0) {
    if (text.empty()) {
      error = "an empty glossary name";
      return false;
    }
    source.kind = SGlossarySource::EKind::file;
    source.name = text;
    return true;
  }
  std::string rest = text.substr(std::strlen(kFreeDictPrefix));
  const size_t colon = rest.find(':');
  if (colon != std::string::npos) {
    const std::string count = rest.substr(colon + 1);
    char* end = nullptr;
    // strtoull leaves errno alone on success, so an old value would pass for an overflow.
    errno = 0;
    const unsigned long long entries = std::strtoull(count.c_str(), &end, 10);
    // The minus sign is refused by hand because strtoull accepts "-1" and wraps it to a huge
    // number. *end catches trailing text as in "20x", and errno a number too large. 0 is refused
    // because in SGlossarySource it means all entries.
    if (count.empty() || count[0] == '-' || *end != 0 || errno != 0 || entries == 0) {
      error = "'" + count + "' is not a number of entries above 0";
      return false;
    }
    source.entries = entries;
    // In "eng-fra:200" the colon is at 7, so "eng-fra" is left.
    rest.resize(colon);
  }
  // PAIR names files under the dictd folder: three letters, a dash, three letters.
  const bool pair = rest.size() == 7 && rest[3] == '-' &&
                    std::all_of(rest.begin(), rest.end(), [](char c) { return c == '-' || (c >= 'a' && c <= 'z'); });
  // Slashes, dots, digits and capitals fail here, so the name stays a plain part of a file name.
  // entries may be set by now; source counts only when the result is true.
  if (!pair) {
    error = "'" + rest + "' is not a dictionary pair such as eng-fra";
    return false;
  }
  source.name = rest;
  return true;
}

bool Make(const SOptions& options, SHome& home, const std::function<void(const std::string&)>& progress,
          std::string& error) {
  // Nothing from an earlier call stays in the list. After a failure home can be partly filled,
  // since paths and glossaries are recorded as they are made.
  home = SHome();
  error.clear();
  // The configuration names its files by absolute paths, so that the
  // engine finds them from any working folder.
  SOptions absolute = options;
  std::string current;
  // An empty folder is left empty, or it would turn into the working folder itself; Run then
  // refuses it.
  if (!absolute.folder.empty() && absolute.folder[0] != '/') {
    if (FileEnvironment().CurrentFolder(current) != 0) {
      error = std::string("the working folder: ") + std::strerror(errno);
      return false;
    }
    absolute.folder = Join(current, absolute.folder);
  }
  CMaker maker(absolute, home, progress);
  return maker.Run(error);
}

}  // namespace EngineHome

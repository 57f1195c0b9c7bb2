#include "tools/w2u/w2u_tool.h"

#include "engine/foundation/log/log_messages.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/glossary/compiler/installation_report.h"
#include "engine/glossary/search/glossary_linguistics.h"
#include "engine/glossary/search/search_context.h"
#include "engine/glossary/w2u/folder_content_map.h"
#include "engine/glossary/w2u/glossary_independent_lookup.h"
#include "engine/linguistics/corrections/phonetic/metaphone.h"
#include "engine/services/signature/stamp_key_setting.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <set>
#include <sstream>

namespace {

using NString = TVO::BaseString<char>;
using WString = TVO::BaseString<wchar_t>;

int Usage(std::ostream& err) {
  err << "usage: tvo-w2u --folder FOLDER [--phonetic-data FILE --stamp-key KEYFILE] build\n"
         "       tvo-w2u --folder FOLDER status\n"
         "       tvo-w2u --folder FOLDER find TEXT --click K [--whole] [--langs L,L...] [--also-source]\n"
         "                                         [--exclude URI]...\n"
         "FOLDER: the installed glossaries (every .tvd file); the index is FOLDER/w2u.tvd.\n"
         "build: builds the index when it is out of date (needs the phonetic data).\n"
         "find: the glossaries that hold the word at character K of TEXT, best first, with the\n"
         "      length of text each matched; --langs keeps glossaries into those language indices\n"
         "      (in order of preference), --also-source also those from them.\n";
  return 2;
}

WString Wide(const std::string& utf8) {
  WString out;
  ConvertTextFormat(utf8.data(), static_cast<uint32_t>(utf8.size()), 65001, out);
  return out;
}

std::string Narrow(const WString& wide) {
  NString out;
  ConvertTextFormat(wide.data(), static_cast<uint32_t>(wide.size()), 65001, out);
  return std::string(out.data(), out.size());
}

std::string Describe(int32_t code) {
  std::ostringstream text;
  text << "0x" << std::hex << std::uppercase << std::setw(8) << std::setfill('0') << static_cast<uint32_t>(code);
  if (const SLogMessage* message = FindLogMessage(static_cast<uint32_t>(code))) {
    text << " " << Narrow(message->text);
  }
  return text.str();
}

bool ParseInt(const std::string& text, int& value) {
  if (text.empty()) {
    return false;
  }
  char* end = nullptr;
  const long parsed = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX) {
    return false;
  }
  value = static_cast<int>(parsed);
  return true;
}

bool ParseLanguages(const std::string& text, IntList& languages) {
  std::stringstream list(text);
  std::string item;
  while (std::getline(list, item, ',')) {
    int language = 0;
    if (!ParseInt(item, language) || language < -1 || language > 68) {
      return false;
    }
    languages.push_back(language);
  }
  return !languages.empty();
}

bool SetUpPhoneticData(const std::string& data, const std::string& keyFile, std::ostream& err) {
  if (!keyFile.empty()) {
    std::ifstream file(keyFile, std::ios::binary);
    std::string key((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r' || key.back() == ' ')) {
      key.pop_back();
    }
    if (!file.good() && !file.eof()) {
      err << "tvo-w2u: cannot read the key file " << keyFile << "\n";
      return false;
    }
    if (key.empty() || !TVO::SetStampPublicKey(key)) {
      err << "tvo-w2u: " << keyFile << " does not hold a public key\n";
      return false;
    }
  }
  if (data.empty()) {
    return true;
  }
  const int32_t result = RunInstallationStep(
      [&] { CMetaphone::Get().SetDataFilePath(Wide(data)); },
      [&err](int32_t code, const WString& text) { err << "tvo-w2u: " << Describe(code) << " " << Narrow(text) << "\n"; });
  return result == 0;
}

void ReportSkipped(const CFolderContentMap& map, std::ostream& err) {
  for (const CFolderContentMap::SSkippedFile& skipped : map.GetSkippedFiles()) {
    err << "tvo-w2u: " << Narrow(skipped.path) << " is not installed: "
        << (skipped.code < 0 ? Describe(skipped.code) : std::string("its URI is installed already")) << "\n";
  }
}

}  // namespace

int RunW2UTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  std::string folder, phoneticData, keyFile, command, text;
  int click = -1;
  bool whole = false, alsoSource = false, languagesGiven = false;
  IntList languages;
  std::set<NString> excluded;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    const bool hasValue = i + 1 < arguments.size();
    if (arg == "--folder" && hasValue) {
      folder = arguments[++i];
    } else if (arg == "--phonetic-data" && hasValue) {
      phoneticData = arguments[++i];
    } else if (arg == "--stamp-key" && hasValue) {
      keyFile = arguments[++i];
    } else if (arg == "--click" && hasValue) {
      if (!ParseInt(arguments[++i], click) || click < 0) {
        return Usage(err);
      }
    } else if (arg == "--langs" && hasValue) {
      languagesGiven = true;
      if (!ParseLanguages(arguments[++i], languages)) {
        return Usage(err);
      }
    } else if (arg == "--exclude" && hasValue) {
      const std::string& uri = arguments[++i];
      excluded.insert(NString(uri.data(), uri.size()));
    } else if (arg == "--whole") {
      whole = true;
    } else if (arg == "--also-source") {
      alsoSource = true;
    } else if (command.empty() && (arg == "build" || arg == "status" || arg == "find")) {
      command = arg;
      if (arg == "find") {
        if (!hasValue) {
          return Usage(err);
        }
        text = arguments[++i];
      }
    } else {
      return Usage(err);
    }
  }
  if (folder.empty() || command.empty() || (command == "find" && click < 0) ||
      (command != "find" && (click >= 0 || languagesGiven || !excluded.empty() || whole || alsoSource))) {
    return Usage(err);
  }
  if (!SetUpPhoneticData(phoneticData, keyFile, err)) {
    return 1;
  }
  UseMorphologyLanguageServices();

  CFolderContentMap map(Wide(folder));
  ReportSkipped(map, err);
  CGlossaryIndependentLookup index(&map, {}, nullptr);
  CSimpleTransContext context;

  if (command == "status") {
    for (const NString& uri : map.GetInstalledURIs()) {
      SInstalledGlossaryCopy glossary;
      if (!map.GetLookupFileAttributes(uri, false, glossary)) {
        continue;
      }
      out << uri.c_str() << "\t" << glossary.attributes.SourceLanguageIndex << "->"
          << glossary.attributes.TargetLanguageIndex << "\t" << glossary.attributes.NumberOfWordEntries
          << " word entries\t" << glossary.attributes.Title.c_str() << "\n";
    }
    SInstalledGlossaryCopy installed;
    if (!map.GetLookupFileAttributes(W2UNames::kIndexURI, false, installed)) {
      out << "index: none" << (index.IsUpToDate() ? " (nothing to index)" : " (out of date)") << "\n";
    } else {
      out << "index: " << Narrow(installed.path) << (index.IsUpToDate() ? " (up to date)" : " (out of date)") << "\n";
    }
    return 0;
  }

  if (command == "build") {
    if (index.IsUpToDate()) {
      out << "the index is up to date\n";
      return 0;
    }
    const int32_t result = index.BuildLookupFile(&context);
    if (result < 0) {
      err << "tvo-w2u: the index was not built: " << Describe(result) << "\n";
      if (!index.GetLastBuildFailure().empty()) {
        err << "tvo-w2u: " << Narrow(index.GetLastBuildFailure()) << "\n";
      }
      return 1;
    }
    SInstalledGlossaryCopy installed;
    map.GetLookupFileAttributes(W2UNames::kIndexURI, false, installed);
    out << "index built: " << Narrow(installed.path) << " (" << map.GetNumberOfInstalledGlossaries() - 1
        << " glossaries, " << installed.attributes.NumberOfWordEntries << " word entries)\n";
    return 0;
  }

  CDictionariesAndLengthsVector list;
  int start = -1, end = -1;
  const int32_t result = index.FindGlossaries(&context, Wide(text), click, whole, list, start, end);
  if (result < 0) {
    err << "tvo-w2u: " << Describe(result) << "\n";
    return 1;
  }
  CGlossaryIndependentLookup::ExcludeGlossariesBySetAndLanguages(list, excluded, languages, alsoSource);
  CGlossaryIndependentLookup::SortClientGlossariesVector(nullptr, list, languages, {}, NString());
  if (list.empty()) {
    out << "no glossary holds the word\n";
    return 0;
  }
  if (start >= 0 && end >= start) {
    out << "context: " << start << "-" << end << "\n";
  }
  for (const SDictionaryAndTextLength& entry : list) {
    out << entry.attributes.GlossaryURI.c_str() << "\t" << entry.textLength << "\t"
        << entry.attributes.Title.c_str() << "\n";
  }
  return 0;
}

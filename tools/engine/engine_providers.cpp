// tvo-engine providers: the document translation as a configuration sets it
// up, and the provider it chooses for a language pair.

#include "tools/engine/engine_tool.h"

#include "engine/foundation/languages/language_tables.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/server/doctrans/document_translation.h"
#include "tools/common/args.h"

#include <ostream>
#include <string>
#include <vector>

namespace {

// Loads the document translation settings of a configuration, prints them as text and, on request,
// shows which provider a language pair would get. RunEngineProviders checks the options, then
// gives ReadEngineConfiguration a callback that fills a CDocumentTranslationReference from the
// configuration node and passes it to PrintService and PrintChoice. InitProviders has to run
// before these two, since both only ask the reference for what it has loaded. The small formatting
// helpers keep languages, names and limits alike in both parts of the output.
constexpr char kProvidersProgram[] = "tvo-engine providers";

// An index for which the table has a null or empty code still prints, with a question mark in
// place of the code, such as "7 (?)".
std::string Language(int32_t index) {
  const wchar_t* code = TargetLanguage::GetIsoName(index);
  const std::string iso = code != nullptr && *code != 0 ? Utf8FromWide(code) : "?";
  return std::to_string(index) + " (" + iso + ")";
}

std::string Name(const tagBDocumentTranslationProvider& provider) {
  return Utf8FromWide(std::wstring_view(provider.providerName.data(), provider.providerName.size()));
}

// Only a negative value counts as no limit: -1 prints as "-1 (no limit)", while 0 prints as a
// plain 0.
std::string Limit(int32_t value) {
  return value < 0 ? std::to_string(value) + " (no limit)" : std::to_string(value);
}

// There must be exactly one colon, so "en" and "en:de:fr" are refused before the outputs are
// written. After that both are set, with -1 for a side that was not recognised, so they are usable
// only when the result is true.
bool ParseRoutePair(const std::string& text, int32_t& source, int32_t& target) {
  const std::vector<std::string> parts = EngineSplitText(text, ':');
  if (parts.size() != 2) return false;
  // Tries one side as a number, then as an ISO code, then as a language name. Text that is a whole
  // number is settled by the range check and is not looked up as a name.
  auto index = [](const std::string& part) {
    int64_t number = -1;
    if (EngineWholeNumber(part, number)) return TargetLanguage::IsInRange(static_cast<int>(number))
                                                  ? static_cast<int32_t>(number) : -1;
    BWString wide;
    if (!EngineWideText(part, wide)) return -1;
    const int iso = TargetLanguage::GetIndexByIsoName(wide.c_str());
    return iso >= 0 ? iso : TargetLanguage::GetIndexByName(wide.c_str());
  };
  source = index(parts[0]);
  target = index(parts[1]);
  return source >= 0 && target >= 0;
}

void PrintService(CDocumentTranslationReference& reference, std::ostream& out) {
  const BDocumentTranslationServiceParams& p = reference.GetParameters();
  out << "service version: " << p.serviceVersion << "\n";
  // Only the length is printed, which tells whether a description was loaded without putting its
  // XML into the listing.
  out << "service description: "
      << (reference.GetServiceDescriptionXML().empty() ? std::string("none")
                                                       : std::to_string(reference.GetServiceDescriptionXML().size()) +
                                                             " characters")
      << "\n";
  out << "maximum user translations: " << Limit(p.maxUserTranslations) << "\n";
  out << "maximum user translations per month: " << Limit(p.maxUserTranslationsMonthly) << "\n";
  out << "maximum parallel provider web accesses: " << p.maxParallelProviderWebAccesses << " (unused)\n";
  // Unlike the two translation limits above, zero also means no restriction here: 0 and -1 both
  // print as no narrowing, 5000 as "5000 characters".
  out << "maximum source length: "
      << (p.maxSourceLength > 0 ? std::to_string(p.maxSourceLength) + " characters" : std::string("no narrowing"))
      << "\n";
  out << "page injection: body start " << p.bodyStartInjection.size() << " bytes, body end "
      << p.bodyEndInjection.size() << " bytes\n";
  out << "text-translation languages:";
  for (int32_t language : p.textTranslationLanguages) out << " " << Language(language);
  out << (p.textTranslationLanguages.empty() ? " none\n" : "\n");
  out << "exception pairs:" << (p.exceptionPairs.empty() ? " none" : "") << "\n";
  for (const tagLanguagePairs& pair : p.exceptionPairs) {
    out << "  " << Language(pair.source) << " -> " << Language(pair.target) << "\n";
  }
  out << "compound pairs:" << (p.compoundPairs.empty() ? " none" : "") << "\n";
  for (const tagLanguagePairsCompound& entry : p.compoundPairs) {
    out << "  " << Language(entry.source) << " -> " << Language(entry.target) << " through "
        << Language(entry.middle) << "\n";
  }
  out << "providers:" << (p.providers.empty() ? " none" : "") << "\n";
  // One clock reading serves the whole loop, so the remaining ban times of different providers can
  // be compared with each other.
  const int64_t now = reference.Now();
  for (const auto& provider : p.providers) {
    out << "  provider " << Name(*provider) << "\n";
    out << "    web server: " << (provider->webServerAddress.empty() ? "none" : provider->webServerAddress.c_str())
        << (provider->webServerSecured ? " (secured)" : "") << ", port " << provider->webServicePort
        << ", timeout " << provider->requestTimeoutSecs << " s\n";
    // Credentials stay out of every output.
    out << "    user: " << (provider->webServerUser.empty() ? "none" : "(hidden)")
        << ", key: " << (provider->webServerKey.empty() ? "none" : "(hidden)") << "\n";
    out << "    quality " << provider->translationQuality << ", maximum phrase length " << provider->maxPhraseLength
        << ", maximum words " << provider->maxWords
        << (provider->firstTranslationOnly ? ", first translation only" : "") << "\n";
    out << "    banned time: " << provider->bannedTime << " microseconds"
        << (provider->bannedTime == 0 ? " (never banned)" : "") << "; ban: "
        << (provider->IsBanned() ? std::to_string(provider->BanRemaining(now)) + " microseconds left"
                                 : std::string("none"))
        << "\n";
    if (provider->languagePairs.empty()) out << "    pairs: none (serves any pair)\n";
    for (const tagLanguagePairs& pair : provider->languagePairs) {
      out << "    pair " << Language(pair.source) << " -> " << Language(pair.target)
          << (pair.pairId.empty() ? "" : " id " + std::string(pair.pairId)) << (pair.url ? " (pages only)" : "")
          << "\n";
    }
  }
}

// Goes through the choices in order: a direct provider, then for text a route through a middle
// language, then a generic provider, then none. The first that fits ends the method, so moving the
// generic case up would hide the routes.
void PrintChoice(CDocumentTranslationReference& reference, int32_t source, int32_t target, bool url,
                 std::ostream& out) {
  out << "choice for " << Language(source) << " -> " << Language(target) << (url ? " (page)" : " (text)") << ": ";
  bool noPair = false;
  // A text's first attempt also takes first-translation-only providers; a
  // page never does, and only pages take URL pairs.
  tagBDocumentTranslationProvider* record = reference.GetProvider(source, target, noPair, !url, url);
  // GetProvider can return a record and set noPair as well. Such a record is the generic fallback,
  // so it is kept while a route is looked for.
  if (record != nullptr && !noPair) {
    out << "direct, " << Name(*record) << "\n";
    return;
  }
  tagBDocumentTranslationProvider *first = nullptr, *second = nullptr;
  int32_t middle = -1;
  // The two records and the middle language start as null and -1 and are read only after the call
  // has returned true.
  if (!url && reference.GetCompoundRoute(source, target, first, second, middle)) {
    int32_t listed = -1;
    // InCompoundList is asked just to label the route: a listed pair prints as compound, another
    // as a searched route. The value it puts in listed is not used.
    out << (reference.InCompoundList(source, target, listed) ? "compound" : "searched route") << " through "
        << Language(middle) << ", " << Name(*first) << " then " << Name(*second)
        << (record != nullptr ? ", else generic " + Name(*record) : std::string()) << "\n";
    return;
  }
  out << (record != nullptr ? "generic, " + Name(*record) : std::string("none")) << "\n";
}

}  // namespace

int RunEngineProviders(int argc, char** argv, int first, std::ostream& out, std::ostream& err) {
  std::string configuration, route;
  bool url = false;
  ToolArgs::CParser args(kProvidersProgram,
                         "Reads the document translation group of CFG as a start reads it and prints the "
                         "service's limits, its text-translation languages, the exception and compound pair lists "
                         "and each provider with its pairs, settings and ban; a provider's user and key are shown "
                         "as (hidden). With --route, also the provider chosen for the pair: direct, generic, a "
                         "compound route (the configured middle language), a searched route, or none.");
  args.Text("route", 0, "SRC:TGT", &route,
            "the language pair to choose a provider for, each an ISO code (en), an English name or a number",
            "no choice printed");
  args.Flag("url", 0, &url, "with --route: choose for a web page (URL pairs, no routes) instead of text");
  args.Positional("CFG", &configuration, "the engine configuration (XML); - reads standard input");
  args.Epilog("The local provider TVO gains its pairs from installed glossaries only when the engine starts;\n"
              "they are not shown here.\n\nexit status: 0 printed, 1 the configuration cannot be read, 2 bad usage.");
  if (const auto status = args.Parse(argc, argv, first)) return *status;
  int32_t source = -1, target = -1;
  // The pair is checked before the configuration is opened, so a mistyped language ends as a usage
  // error.
  if (!route.empty() && !ParseRoutePair(route, source, target)) {
    return args.UsageError("--route '" + route + "' is not SRC:TGT with two known languages");
  }
  if (url && route.empty()) return args.UsageError("--url goes with --route");
  (void)err;
  // The reference lives inside the callback and PrintChoice works with records obtained from it,
  // so the printing has to be done before the callback returns.
  return ReadEngineConfiguration(configuration, kProvidersProgram, [&](IBServerReg* node) {
    CDocumentTranslationReference reference;
    reference.InitProviders(node);
    PrintService(reference, out);
    if (!route.empty()) PrintChoice(reference, source, target, url, out);
    return ToolArgs::kExitOk;
  });
}

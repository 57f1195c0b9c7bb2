// tvo-enginekit home DIR: makes an engine home for tests and demonstrations
// (testsupport/enginehome/engine_home.h).
#include "testsupport/enginehome/engine_home.h"
#include "tools/common/args.h"

#include <cstdio>
#include <string>

namespace {

constexpr char kProgram[] = "tvo-enginekit";
constexpr char kCommands[] =
    "commands:\n"
    "  home DIR [--glossary freedict:PAIR[:N]|FILE]... [--sample DESCRIPTION]... [--many N] [--shared] [--inflections]\n"
    "      makes the engine home DIR\n";

// Registers the options first; Parse then fills options and many through the pointers and
// callbacks given here, and EngineHome::Make works from the finished options. The result is the
// exit status for main.
int Home(int argc, char** argv) {
  ToolArgs::CParser args(std::string(kProgram) + " home",
                         "Makes the engine home DIR: the folders of glossaries, temporary files, installation and "
                         "dispatch (temporary and permanent), the configuration CSConfig.xml, the names schema "
                         "CSINames.xml, classifications.txt (every glossary under its target language and \"QU\", "
                         "the first also under the automatic glossary group AUTO), better_names.txt, "
                         "localisation.xml, common_words.txt, metaphone.dat and stamp_key.txt (stamped with the "
                         "test key, for tests only), and the compiled glossaries in DIR/glossaries.");
  // The callbacks below hold a reference to this object and the flags write into its fields, so it
  // has to live until Parse has returned. --glossary and --sample append to one list, which
  // therefore keeps the order in which Parse meets them.
  EngineHome::SOptions options;
  // Integer writes an int64_t, so the count lands here first. Its range of 0 to 1000 is what lets
  // the cast to uint32_t below keep the value.
  int64_t many = 0;
  args.Custom(
      "glossary", 0, "freedict:PAIR[:N]|FILE",
      [&options](const std::string& value) {
        EngineHome::SGlossarySource source;
        std::string error;
        // The returned text is the error message; an empty string accepts the value. A source that
        // fails to parse is not added to the list.
        if (!EngineHome::ParseGlossaryOption(value, source, error)) return error;
        options.glossaries.push_back(source);
        return std::string();
      },
      "a glossary to compile into the home: freedict:PAIR converts the installed FreeDict dictionary "
      "/usr/share/dictd/freedict-PAIR (package dict-freedict-PAIR), freedict:PAIR:N only its first N index "
      "lines; FILE is a glossary source (.tvg) or compiled glossary (.tvd); repeatable",
      "none", true);
  args.Custom(
      "sample", 0, "DESCRIPTION",
      [&options](const std::string& value) {
        if (value.empty()) return std::string("an empty sample description name");
        EngineHome::SGlossarySource source;
        source.kind = EngineHome::SGlossarySource::EKind::sample;
        source.name = value;
        options.glossaries.push_back(source);
        return std::string();
      },
      "a small glossary built from a tvo-lookup-sample description (tools/lookup/samples/de-en.txt); "
      "repeatable",
      "none", true);
  args.Integer("many", 0, "N", &many, 0, 1000,
               "N more glossaries, each a slice of the first FreeDict dictionary named (eng-fra when none is) "
               "with a URI of its own");
  args.Flag("shared", 0, &options.sharedGlossaryFolder, "mark the glossaries folder as shared between servers");
  args.Flag("inflections", 0, &options.inflections,
            "give FreeDict glossaries the inflected forms of the installed hunspell dictionary of their source "
            "language (package hunspell-LANG), so that \"houses\" finds \"house\"; takes some seconds more");
  args.Positional("DIR", &options.folder, "the home folder, made when missing; files in it are replaced");
  args.Epilog(
      "Each step is printed on standard output as it starts.\n"
      "Exit status: 0 the home was made, 1 a file could not be read, converted or\n"
      "written (standard error says which and why), 2 a wrong command line.");
  // A status here ends the run with that value. Index 2 skips the program name and the word home.
  if (const auto status = args.Parse(argc, argv, 2)) return *status;
  options.many = static_cast<uint32_t>(many);
  EngineHome::SHome home;
  std::string error;
  const bool made = EngineHome::Make(
      options, home,
      [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        // Without the flush, output to a pipe or a file is held in the stdio buffer, and a step
        // would not show when it starts.
        std::fflush(stdout);
      },
      error);
  if (!made) return ToolArgs::Fail(kProgram, error);
  std::printf("%s: %zu glossaries\n", home.configuration.c_str(), home.glossaries.size());
  return ToolArgs::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  // argc is tested first because argv[1] is a null pointer when no command is given, and a
  // std::string cannot be built from that. Other words, or none, go to CommandLevel.
  if (argc > 1 && std::string(argv[1]) == "home") return Home(argc, argv);
  return ToolArgs::CommandLevel(argc, argv, kProgram, "Makes engine homes for tests and demonstrations.", "home",
                                kCommands);
}

#pragma once
// The default of the "Languages" setting: every language of the bundle's
// languages list, each named in itself, the user's input languages first
// (in their order, turned on), then the others by name (turned off).

#include "app/core/engine_bridge.h"

#include <string>
#include <vector>

namespace talvero {

inline constexpr char kLanguageCode[] = "code";
inline constexpr char kLanguageName[] = "name";

// Where the input languages are read from.
struct SInputSources {
  // xkb's rules with each layout's languages.
  std::string rulesFile = "/usr/share/X11/xkb/rules/evdev.xml";
  // The configured layouts (XKBLAYOUT="us,fr"); XKB_DEFAULT_LAYOUT wins.
  std::string keyboardFile = "/etc/default/keyboard";
};

// The language codes the user types in, in order: the languages of the
// configured keyboard layouts (each layout's first language in xkb's rules),
// else those of LANGUAGE ("fr:en"), else the language of the locale
// (LC_ALL, LC_MESSAGES, LANG: "fr_FR.UTF-8" gives "fr").
std::vector<std::string> InputLanguages(const SInputSources& sources = SInputSources());

// The name of the language in the language itself ("fr": "français"), from
// ICU; the code when ICU knows none.
std::string NativeLanguageName(const std::string& code);

// Builds the "Languages" default from the bundle's "Languages" property
// list (code to language number) and stores it; false (logged) when the
// list is missing or unparsable.
bool RestoreDefaultLanguages(const IResources& resources, platform::IDefaults& defaults,
                             const std::vector<std::string>& inputLanguages);

}  // namespace talvero

#pragma once
// Makes an HTML fragment safe to put into the results page, which carries a
// bridge into the application: glossary text and online replies are outside
// input, and once their character entities are replaced, escaped markup in
// them would be live.
//
// The fragment is parsed with libxml2's HTML parser (no network) and written
// again with an allow-list: formatting, structure, tables, lists, links and
// images stay; scripts, style blocks, frames, objects, embeds, forms and
// foreign (SVG, MathML) content go with their content; any other element
// goes but its content stays. Only listed attributes stay, so every event
// attribute goes; links and sources keep http, https, mailto and file
// addresses and relative ones (never javascript: or data:), and a style
// attribute that could load or run anything goes.

#include <string>

namespace talvero {

std::string SanitizeHtmlFragment(const std::string& html);

}  // namespace talvero

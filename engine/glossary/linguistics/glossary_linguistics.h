#pragma once
// Gives glossary searches the language-specific lexical parsers and
// morphologies of the morphology library in place of the language-
// independent ones: every search attached after the call gets them.

class ILexicalParser;
class IMorphology;
namespace GlossaryLanguageServices {
class ILexicalParser;
class IMorphology;
}  // namespace GlossaryLanguageServices

// Installs the morphology library's services and the corrections engines;
// idempotent.
void UseMorphologyLanguageServices();

// One parser or morphology of the morphology library as a glossary search
// holds it, for callers that choose them per text; each takes ownership.
GlossaryLanguageServices::ILexicalParser* AdaptLexicalParser(::ILexicalParser* parser);
GlossaryLanguageServices::IMorphology* AdaptMorphology(::IMorphology* morphology);

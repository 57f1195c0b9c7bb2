#pragma once
// Gives glossary searches the language-specific lexical parsers and
// morphologies of the morphology library in place of the language-
// independent ones: every search attached after the call gets them.

// Installs the morphology library's services; idempotent.
void UseMorphologyLanguageServices();

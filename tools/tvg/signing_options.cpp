/*
 * Turns the two signing options into a private-key record. Declare binds them to the members,
 * parsing fills those in, and Resolve then obtains the pass phrase and derives the record from it.
 */
#include "tools/tvg/signing_options.h"

#include "engine/glossary/source/tvg_writer.h"
#include "engine/services/signature/secure_wipe.h"
#include "tools/tvg/local_signing_key.h"

#include <cstdio>
#include <cstdlib>

namespace TVGWriter {

// The string is held by reference and must outlive this object.
SWipeOnExit::~SWipeOnExit() { TVO::SecureWipe(text.data(), text.size()); }

void CSigningOptions::Declare(ToolArgs::CParser& args) {
  args.Integer("format-version", 0, "N", &version_, 0, 2,
               "the source file's format version: 0 carries no key of its own and is read with the project's "
               "key; 1 and 2 carry the key that checks them");
  args.Text("pass-file", 0, "FILE", &pass_file_, "the file holding the signing pass phrase (one line)",
            std::string("the environment variable ") + kPassPhraseVariable +
                ", else your own signing key, made on first use in $XDG_DATA_HOME/talvero/" + kLocalKeyFileName +
                " (~/.local/share/talvero/ without XDG_DATA_HOME)");
}

std::optional<int> CSigningOptions::Resolve(const ToolArgs::CParser& args, const char* program,
                                            std::string& key_record) const {
  // Tested before the phrase is looked up, so a refused run does not create a key file.
  if (version_ == 0 && pass_file_.empty() && std::getenv(kPassPhraseVariable) == nullptr) {
    return args.UsageError(
        "a version-0 file is checked with the project's key, not with your own: give --pass-file, or use "
        "--format-version 1 or 2");
  }
  std::string pass_phrase;
  std::string error;
  if (!ToolSigningPassPhrase(pass_file_, pass_phrase, error)) return ToolArgs::Fail(program, error);
  key_record = PrivateKeyRecordOf(pass_phrase);
  // The phrase is not needed once the record exists; wiping the record is left to the caller.
  TVO::SecureWipe(pass_phrase.data(), pass_phrase.size());
  return std::nullopt;
}

}  // namespace TVGWriter

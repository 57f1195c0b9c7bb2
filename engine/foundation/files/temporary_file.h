#pragma once
// A scratch file that deletes itself.

#include "engine/foundation/files/bfile.h"

// A new file with a random name, open "w+b", deleted again on destruction.
// The file is created exclusively, never opened over an existing one.
class BTemporaryFile : public BFile {
public:
  BTemporaryFile(const WString& base, bool& ok);
  ~BTemporaryFile() override;

  void SetNoDelete() { m_delete = false; }
  const WString& GetTemporaryPath() const { return m_temporaryPath; }

  // folder + prefix + random hex + suffix for a path that does not exist;
  // false after 10 existing candidates.
  static bool GetRandomFilePath(const WString& folder, const wchar_t* prefix, const wchar_t* suffix, WString& out);

private:
  WString m_temporaryPath;
  bool m_delete = false;
};

#pragma once
// The request context that a glossary search runs under, and the callback
// that names files extracted from a glossary. The content server provides
// the real ones; CDefaultFileCallback and CSimpleTransContext serve tools
// and tests until then.

#include "engine/foundation/strings/base_string.h"

#include <atomic>
#include <cstdint>

enum ExtractedFileType : int32_t {
  kExtractedEmbeddedFile = 0,
  kExtractedPropertyFile = 1,
  kExtractedGlossaryIcon = 11,
};

class IBSInternalFileCallback {
public:
  virtual ~IBSInternalFileCallback() = default;
  // A unique name, the path to write to and the link to show for a file
  // extracted from the glossary uri; false when none can be given.
  virtual bool CreateUniqueFileName(const TVO::BaseString<wchar_t>& fileName, const TVO::BaseString<wchar_t>& prefix,
                                    const TVO::BaseString<char>& glossaryURI, ExtractedFileType type, int entry,
                                    TVO::BaseString<wchar_t>& uniqueName, TVO::BaseString<wchar_t>& targetPath,
                                    TVO::BaseString<wchar_t>& link) = 0;
};

class IBSTransContext {
public:
  virtual ~IBSTransContext() = default;
  virtual bool IsTimeToStop() { return false; }
  virtual bool IsGlossaryAccessible(const TVO::BaseString<char>& uri, const TVO::BaseString<wchar_t>& path) {
    (void)uri;
    (void)path;
    return true;
  }
  // Null when extracted files are not wanted.
  virtual IBSInternalFileCallback* GetFileCallback() { return nullptr; }
};

// Names an extracted file prefix + the URI's authentication part + "_" +
// the file name, in a configured folder and under a configured address base
// per file type. The file name must be a plain name (no separators, no
// "..", no control characters) and the authentication part too, so that
// the target path stays inside the folder; otherwise the answer is false.
class CDefaultFileCallback : public IBSInternalFileCallback {
public:
  // folder and address base end with a separator or are empty; an empty
  // folder means that nothing is written (the link is still given).
  CDefaultFileCallback(const TVO::BaseString<wchar_t>& folder, const TVO::BaseString<wchar_t>& addressBase)
      : m_folder(folder), m_addressBase(addressBase) {}

  bool CreateUniqueFileName(const TVO::BaseString<wchar_t>& fileName, const TVO::BaseString<wchar_t>& prefix,
                            const TVO::BaseString<char>& glossaryURI, ExtractedFileType type, int entry,
                            TVO::BaseString<wchar_t>& uniqueName, TVO::BaseString<wchar_t>& targetPath,
                            TVO::BaseString<wchar_t>& link) override;

  // The authentication part of a glossary URI: everything after its second
  // '!'; empty when it has none.
  static TVO::BaseString<char> AuthenticationPart(const TVO::BaseString<char>& uri);

private:
  TVO::BaseString<wchar_t> m_folder;
  TVO::BaseString<wchar_t> m_addressBase;
};

class CSimpleTransContext : public IBSTransContext {
public:
  explicit CSimpleTransContext(IBSInternalFileCallback* callback = nullptr) : m_callback(callback) {}
  bool IsTimeToStop() override { return m_stop.load(); }
  IBSInternalFileCallback* GetFileCallback() override { return m_callback; }
  void RequestStop() { m_stop = true; }

private:
  IBSInternalFileCallback* m_callback;
  std::atomic<bool> m_stop{false};
};

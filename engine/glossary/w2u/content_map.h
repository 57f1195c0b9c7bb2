#pragma once
// What the words-to-glossary index needs of the content server: the map of
// installed glossaries with its cross-process lock, the automatic-glossary
// map and the language detection. The content server's own map implements
// this interface; CFolderContentMap (folder_content_map.h) is a stand-in
// that installs every compiled glossary of one folder, for the tool and
// the tests.

#include "engine/foundation/strings/base_string.h"
#include "engine/glossary/attributes/glossary_attributes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class CGlossarySearch;
class IBSTransContext;
class ITextLanguageDetection;

// One installed glossary: a copy of its attributes, its file and the
// file's modification time (nanoseconds since 1970).
struct SInstalledGlossaryCopy {
  SCommonDictionaryAttributes attributes;
  TVO::BaseString<wchar_t> path;
  int64_t fileTime = 0;
};

// The cross-process lock of the map, held for the object's lifetime.
class IContentMapProtector {
public:
  virtual ~IContentMapProtector() = default;
  virtual bool IsLocked() const = 0;
  // True when the map had to be reloaded because another server changed it.
  virtual bool HasBeenRebuilt() const = 0;
};

class IContentMap {
public:
  enum AccessType : int32_t { kShared = 1, kExclusive = 2 };

  virtual ~IContentMap() = default;

  virtual std::unique_ptr<IContentMapProtector> Protect(AccessType access) = 0;
  virtual std::vector<TVO::BaseString<char>> GetInstalledURIs() = 0;
  virtual size_t GetNumberOfInstalledGlossaries() = 0;
  // False when the URI is not installed (logging 0x80BB003E when asked).
  virtual bool GetLookupFileAttributes(const TVO::BaseString<char>& uri, bool logMissing,
                                       SInstalledGlossaryCopy& out) = 0;
  // The automatic glossary built over the glossary uri for the code.
  virtual bool GetAutoGlossaryAttributes(const TVO::BaseString<char>& uri, const TVO::BaseString<char>& code,
                                         SInstalledGlossaryCopy& out) = 0;
  // Installed glossaries of source language 14 with type flag 0x2000.
  virtual std::vector<TVO::BaseString<char>> GetInstalledHebrewMorphologyDictionaries() = 0;
  // Ends with a separator.
  virtual TVO::BaseString<wchar_t> GetGlossariesFolder() = 0;
  // Attaches the search to an installed glossary: 0, 0xC0BB0023 when the
  // URI is not installed, or the attach's negative code. The search holds
  // its own references; Detach gives them back.
  virtual int InitGlossaryLookup(CGlossarySearch& search, const TVO::BaseString<char>& uri,
                                 IBSTransContext* context) = 0;
  virtual void RemoveLookupFileFromMap(const TVO::BaseString<char>& uri) = 0;
  // Installs the compiled glossary at path; 0 or a negative code.
  virtual int CreateLookupFileReference(IBSTransContext* context, const TVO::BaseString<wchar_t>& path) = 0;
  virtual void SaveContentMap() = 0;
  // Language index to the code of the automatic glossaries for it.
  virtual const std::map<int32_t, TVO::BaseString<char>>& GetAutoGlossaryMap() = 0;
  virtual ITextLanguageDetection* GetTextLanguageDetection() = 0;
};

#pragma once
// The files a compiled glossary carries besides its entries (embedded files
// and glossary properties whose value is a file), the extractor that
// catches one property's file in memory, and the controller a dump of all
// definitions reports its progress to (the installation controller, with
// the provider that describes a glossary offered for installation).

#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/strings/base_string.h"
#include "engine/glossary/properties/glossary_properties_decoder.h"

#include <cstdint>

// How a glossary offered for installation relates to the installed one.
enum GlossaryVersionRelation : int32_t {
  kGlossaryNotInstalled = 0,  // no glossary of that URI, or its file changed on disk
  kGlossaryOnline = 1,        // the input is an online glossary
  kGlossaryNewer = 2,
  kGlossaryOlder = 3,
  kGlossarySameVersion = 4,
  kGlossaryOtherVersion = 5,  // an old compiler, a lost file, or versions that disagree
};

// Describes a glossary offered for installation to its controller.
class IBGlossaryInformationProvider {
public:
  virtual TVO::BaseString<wchar_t> GetTitle() const = 0;
  virtual TVO::BaseString<wchar_t> GetFilePath() const = 0;
  virtual int32_t GetTargetVersionID() const = 0;
  // The version an update applies to; 0 for a full glossary.
  virtual int32_t GetUpgradeFromVersionID() const = 0;
  virtual bool IsOnlineGlossary() const = 0;
  virtual bool IsGlossaryUpdate() const = 0;
  // The input's header XML.
  virtual TVO::BaseString<wchar_t> GetXMLProperties() const = 0;
  virtual TVO::BaseString<char> GetURI() const = 0;
  // One of the maker's own glossaries.
  virtual bool IsTalveroGlossary() const = 0;
  virtual bool IsAssistGlossary() const = 0;
  // The input is a compiled glossary.
  virtual bool IsLookupFile() const = 0;
  // Language indexes.
  virtual int GetSourceLanguage() const = 0;
  virtual int GetTargetLanguage() const = 0;

protected:
  ~IBGlossaryInformationProvider() = default;
};

// Told how an installation, or any long walk over a glossary, goes. Each
// operation answers a 32-bit code; a negative answer from
// AcceptGlossaryBeforeInstallation or NotifyProgress stops the work with
// that code. TerminateInstallation comes once at the end of every
// installation that got a controller.
class IBGlossaryInstallationController {
public:
  virtual ~IBGlossaryInstallationController() = default;
  // The number of steps to come (1000 for an installation).
  virtual int InitProgressBar(int total) = 0;
  // Setting reinstall asks to build and replace even an installed copy of
  // the same, an older or another version.
  virtual int AcceptGlossaryBeforeInstallation(IBGlossaryInformationProvider* provider,
                                               GlossaryVersionRelation relation, int installations,
                                               bool& reinstall) = 0;
  // Progress from 0 to the total.
  virtual int NotifyProgress(int progress) = 0;
  virtual int TerminateInstallation(int result) = 0;
};

// Catches the file of one property: the bytes go to the buffer and the
// extension (UTF-8) to the text given; 8-bit icons are converted to 24 bits.
// The extension is only handed back: it is never joined to a path here.
class CFileToBufferPropertyExtractor : public IGlossaryPropertyFilesExtractor {
public:
  CFileToBufferPropertyExtractor(CBufferPointer& buffer, TVO::BaseString<char>& extension)
      : m_buffer(buffer), m_extension(extension) {}

  bool ExtractPropertyAsFile(int id, const wchar_t* kind, const wchar_t* extensionOrName, const unsigned char* data,
                             uint32_t length, TVO::BaseString<wchar_t>& value) override;
  bool IsExtracted() const { return m_extracted; }

private:
  CBufferPointer& m_buffer;
  TVO::BaseString<char>& m_extension;
  bool m_extracted = false;
};

#pragma once
// The files a compiled glossary carries besides its entries (embedded files
// and glossary properties whose value is a file), the extractor that
// catches one property's file in memory, and the controller a dump of all
// definitions reports its progress to.

#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/strings/base_string.h"
#include "engine/glossary/properties/glossary_properties_decoder.h"

#include <cstdint>

// Told how far a long walk over a glossary has come; a negative answer to
// NotifyProgress asks the walk to stop.
class IBGlossaryInstallationController {
public:
  virtual ~IBGlossaryInstallationController() = default;
  virtual void InitProgressBar(int maximum) = 0;
  virtual bool AcceptGlossaryBeforeInstallation() = 0;
  // Per mille.
  virtual int NotifyProgress(int perMille) = 0;
  virtual void TerminateInstallation(int code) = 0;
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

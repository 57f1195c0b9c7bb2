/*
 * Copies the content map's configuration into one settings object and loads the names tree that
 * can be passed in with it as saveNames.
 */
#include "engine/server/content/lookup_files_settings.h"

#include "engine/registry/server_reg.h"
#include "engine/server/core/init_params.h"

SLookupFilesSettings LookupFilesSettingsFrom(const TVSInitParams& params, IBServerReg* saveNames) {
  SLookupFilesSettings settings;
  settings.glossariesFolder = params.glossariesFolder;
  settings.installationTemporaryFolder = params.installationTemporaryFolder;
  settings.sharedFolder = params.sharedGlossaryFolder;
  settings.remoteConfigurationPath = params.remoteFileServersFile;
  settings.remoteGlossariesFolder = params.remoteGlossariesFolder;
  settings.maxCacheSize = static_cast<uint64_t>(params.m_iMaxCacheSize);
  settings.initialCacheSizePerGlossary = static_cast<uint64_t>(params.m_iCacheInitialSizePerGlossary);
  settings.initialVersion = params.initialVersion;
  settings.initialVersionConfigured = params.initialVersionConfigured;
  settings.saveNames = saveNames;
  return settings;
}

IBServerReg* LoadContentMapNames(const TVO::BaseString<wchar_t>& file) {
  if (file.empty()) return nullptr;
  int version = 0;
  IBServerReg* names = GetSR()->name_from_xml_file(file.c_str(), &version, nullptr);
  // A tree can be returned and still report that it is not ok. Its reference is released here,
  // because the caller gets null and could no longer release it.
  if (names != nullptr && !names->ok()) {
    names->Release();
    names = nullptr;
  }
  return names;
}

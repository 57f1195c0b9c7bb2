#pragma once
// The settings of the map of installed glossaries as the engine's
// configuration gives them, shared by the server's start and the tools that
// take the map over without starting a server.

#include "engine/server/content/lookup_files_reference.h"

struct TVSInitParams;

// saveNames (borrowed, may be null) names the elements of the content
// map's XML form.
SLookupFilesSettings LookupFilesSettingsFrom(const TVSInitParams& params, IBServerReg* saveNames);

// The names tree of the content map's XML form, from the configured file:
// one reference for the caller, or null when no file is configured or it
// does not load.
IBServerReg* LoadContentMapNames(const TVO::BaseString<wchar_t>& file);

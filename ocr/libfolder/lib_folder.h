#pragma once

// Where a recognition library finds its data files: the folder it was loaded
// from, found once when the library is loaded, and read-only mappings of the
// files in it. Every recognition library links its own copy of this module,
// so each keeps its own folder.

#include <cstdint>
#include <string>
#include <string_view>

// This library's folder with its trailing separator, or empty when it could
// not be found; then the library's data files count as absent.
extern std::string szPath;

// The file path of the loaded image that holds this code, or null.
const char* GetDllPath();
// Fills szPath; runs when the library is loaded.
void initializer();
void finalizer();

// The folder part of a path: everything up to and including the last '/' or
// ':', or empty when there is neither.
std::string FolderOfPath(std::string_view path);

// The path of a data file in this library's folder, or empty when the folder
// is unknown (data files are never looked up in the current directory).
std::string DataFilePath(const char* fileName);

// Maps a whole file read-only and stores its length; null on any failure (a
// missing, unreadable or empty file, or one too long for a 32-bit length),
// with the length untouched. The tag and the handle carry nothing.
void* mapvfile(const char* path, const char* tag, uint32_t& handle, uint32_t& length);
// Unmaps what mapvfile returned; 0 on success and for a null address, -1
// for an address mapvfile did not return (or one already unmapped).
int unmapvfile(void* address, uint32_t handle, uint32_t length);

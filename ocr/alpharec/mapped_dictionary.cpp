/*
 * Maps a dictionary file into memory and hands it out only after the caller's check has passed.
 * The work is done on a local struct, so dict changes only on success, and a dict already mapped
 * is kept. Unmapping clears the struct, so a later call can map again.
 */
#include "ocr/alpharec/mapped_dictionary.h"

#include "ocr/alpharec/engine.h"
#include "ocr/libfolder/lib_folder.h"
#include "ocr/notices/notices.h"

#include <string>

bool MapCheckedDictionary(const char* fileName, const char* tag, DictionaryImageCheck check,
                          SMappedDictionary* dict) {
  if (dict->address != nullptr) return true;
  const std::string path = DataFilePath(fileName);
  if (path.empty()) return false;
  SMappedDictionary mapped;
  mapped.address = mapvfile(path.c_str(), tag, mapped.handle, mapped.length);
  if (mapped.address == nullptr) return false;
  const char* reason = "damaged";
  if (!check(static_cast<const uint8_t*>(mapped.address), mapped.length, &reason)) {
    ocrnotes::Note(AlphaBuild().libraryName, "%s refused: %s", path.c_str(), reason);
    UnmapDictionary(&mapped);
    return false;
  }
  *dict = mapped;
  return true;
}

void UnmapDictionary(SMappedDictionary* dict) {
  if (dict->address != nullptr) unmapvfile(dict->address, dict->handle, dict->length);
  *dict = SMappedDictionary{};
}

/*
 * Builds BWriter's helpers on the virtual WriteBytes; a write succeeds only when the full count
 * was taken.
 */
#include "engine/foundation/io/stream_interfaces.h"

#include <cstring>

bool BWriter::WriteString(const char* text) {
  const int length = static_cast<int>(strlen(text));
  return WriteBytes(text, length) == length;
}

void BWriter::WriteBytesThrow(const void* data, int count) {
  if (WriteBytes(data, count) != count) {
    throw CWriteFailureException(*this);
  }
}

const wchar_t* BWriter::GetWriterTypeStr(WriterType type) {
  static const wchar_t* const kTexts[] = {L"unknown", L"file",   L"memory", L"communication",
                                          L"display", L"ignore", L"complex"};
  // The table follows the order of WriterType; values outside it must not index the array.
  return type >= 0 && type <= complex ? kTexts[type] : L"undefined";
}

#pragma once
// Splits a query string or form body (name=value pairs joined by
// ampersands) into its parameters in place and hands them out one by one,
// optionally URL-unescaped. Use: SetBuff, one or more Load, GetParamsNum,
// then GetNextParam until it returns null.

#include "engine/foundation/memory/owning_pointers.h"

#include <cstdint>

class HttpParser {
public:
  explicit HttpParser(bool unescape);
  ~HttpParser();
  HttpParser(const HttpParser&) = delete;
  HttpParser& operator=(const HttpParser&) = delete;

  // A new buffer that accepts size bytes. A size that cannot be allocated
  // leaves the parser without a buffer (capacity 0).
  void SetBuff(unsigned int size);
  // Forgets what was loaded; the buffer stays.
  void Clean();
  // Appends the text or bytes; false, and nothing stored, when they do not
  // fit the capacity (or no buffer was set).
  bool Load(const char* text);
  bool Load(const void* bytes, unsigned int count);
  // Splits the loaded bytes into parameters on the first call; the count.
  int GetParamsNum();
  // The next parameter, or null when none is left.
  char* GetNextParam();

private:
  uint32_t m_cursor = 0;
  uint32_t m_capacity = 0;
  uint32_t m_length = 0;
  ObjPtr<char> m_buffer;
  int32_t m_paramCount = 0;
  bool m_unescape;
};

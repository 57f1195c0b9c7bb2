#pragma once

// Characters of a CJK code page through iconv, for the trainer's class
// sets: a two-byte code holds its lead byte in the low byte.

#include <cstdint>
#include <string>

namespace cjk_train {

class CCodePageDecoder {
 public:
  CCodePageDecoder() = default;
  ~CCodePageDecoder();
  CCodePageDecoder(const CCodePageDecoder&) = delete;
  CCodePageDecoder& operator=(const CCodePageDecoder&) = delete;

  // False with a reason when iconv lacks the code page.
  bool Open(const char* codePage, std::string* error);
  // The character of a two-byte code; false when the code page has none.
  bool Decode(uint16_t code, char32_t* out);

 private:
  void* cd_ = nullptr;
};

}  // namespace cjk_train

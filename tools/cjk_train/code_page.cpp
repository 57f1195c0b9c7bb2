/*
 * Turns two-byte code page values into Unicode characters through one iconv descriptor, which Open
 * creates, Decode reuses for each code and the destructor closes.
 */
#include "tools/cjk_train/code_page.h"

#include <iconv.h>

namespace cjk_train {

CCodePageDecoder::~CCodePageDecoder() {
  if (cd_ != nullptr) iconv_close(static_cast<iconv_t>(cd_));
}

bool CCodePageDecoder::Open(const char* codePage, std::string* error) {
  iconv_t cd = iconv_open("UTF-32LE", codePage);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    *error = std::string("iconv cannot convert from ") + codePage;
    return false;
  }
  cd_ = cd;
  return true;
}

bool CCodePageDecoder::Decode(uint16_t code, char32_t* out) {
  if (cd_ == nullptr) return false;
  char in[2] = {static_cast<char>(code & 0xFF), static_cast<char>(code >> 8)};
  char32_t u = 0;
  char* ip = in;
  char* op = reinterpret_cast<char*>(&u);
  size_t il = 2, ol = 4;
  // The call with null buffers puts the descriptor back in its initial state, so a code that
  // failed before cannot affect this one.
  iconv(static_cast<iconv_t>(cd_), nullptr, nullptr, nullptr, nullptr);
  // Exactly four output bytes must be written, so a conversion that yields nothing also counts as
  // no character.
  if (iconv(static_cast<iconv_t>(cd_), &ip, &il, &op, &ol) == static_cast<size_t>(-1) || ol != 0) return false;
  *out = u;
  return true;
}

}  // namespace cjk_train

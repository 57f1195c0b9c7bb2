#pragma once
// UTF-16 text to and from GB2312 and Big5 bytes for the Chinese phrase
// cutters. UTF-16 units are in host order; code-page bytes lead byte first.
#include <cstddef>
#include <cstdint>

namespace codeconv {

// The caller's buffer must hold len bytes (the code-page form is never
// longer than the UTF-16 one, and the reverse is the same length). False
// for an odd length, with nothing written. Units without an ideograph of the
// code page are dropped.
bool TranStrUni2GB(const uint8_t* utf16, size_t len, uint8_t* gb);
bool TranStrGB2Uni(const uint8_t* gb, size_t len, uint8_t* utf16);
bool TranStrUni2Big5(const uint8_t* utf16, size_t len, uint8_t* big5);
bool TranStrBig52Uni(const uint8_t* big5, size_t len, uint8_t* utf16);
// The same with the output buffer's size: false, nothing written, when it is too small.
bool TranStrUni2GB(const uint8_t* utf16, size_t len, uint8_t* gb, size_t outSize);
bool TranStrGB2Uni(const uint8_t* gb, size_t len, uint8_t* utf16, size_t outSize);
bool TranStrUni2Big5(const uint8_t* utf16, size_t len, uint8_t* big5, size_t outSize);
bool TranStrBig52Uni(const uint8_t* big5, size_t len, uint8_t* utf16, size_t outSize);

bool GetGBcode(uint16_t unicode, uint16_t* code);  // the EUC-CN code
bool GetBig5Code(uint16_t unicode, uint16_t* code);
bool GetBig5Unicode(uint16_t big5, uint16_t* unicode);
bool GetUnicode(uint16_t code, uint16_t* unicode);  // one GB code

}  // namespace codeconv

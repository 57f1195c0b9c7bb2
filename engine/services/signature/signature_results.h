#pragma once

#include <cstdint>

// Result codes of the signature and encryption service. Each operation has
// its own small set; the same number can mean different things to two
// operations, as the file formats' readers expect.
namespace TVO {

// Success of every operation.
inline constexpr int32_t kPwOk = 0;

// data_verify, encrypt_buffer, decrypt_buffer.
inline constexpr int32_t kPwFailed = 1;  // malformed record, unreadable file, bad signature or padding

// builder_data_sign.
inline constexpr int32_t kPwSignFileFailed = -1;  // cannot open or position the file

// read_stamped_file.
inline constexpr int32_t kPwReadOpenFailed = 1;
inline constexpr int32_t kPwReadTooShort = 10;  // shorter than the 140-byte trailer
inline constexpr int32_t kPwReadNoMarker = 11;
inline constexpr int32_t kPwReadNoMemory = 12;
inline constexpr int32_t kPwReadShortRead = 13;
inline constexpr int32_t kPwReadBadSignature = 14;

// stamp_file.
inline constexpr int32_t kPwStampOpenFailed = 1;   // cannot open for reading and writing
inline constexpr int32_t kPwStampWrongKey = 2;     // the pass phrase does not give the stamp key
inline constexpr int32_t kPwStampWriteFailed = 3;  // the trailer could not be written; file unchanged

// verify_file.
inline constexpr int32_t kPwVerifyInvalid = 1;
inline constexpr int32_t kPwVerifyOpenFailed = 8;
inline constexpr int32_t kPwVerifyNoMarker = 9;
inline constexpr int32_t kPwVerifyTooShort = 10;

}  // namespace TVO

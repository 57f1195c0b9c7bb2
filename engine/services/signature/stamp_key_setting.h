#pragma once

#include "engine/services/signature/big_number.h"

#include <string>

// The public key against which stamped files are read, checked and stamped.
// It is a setting: the default is the project's own stamp key, and a
// deployment that stamps its files with another key sets that key's public
// half here. The product holds no private key; files are stamped by the
// signing tool, which reads the pass phrase from a file or the environment.
//
// Text form: the packed public point as hexadecimal digits (at most 64).
namespace TVO {

inline constexpr char kDefaultStampPublicKey[] =
    "a1de89ae8545bcb2841530fe67b57a5671308469b900cffa1d96a829e6070970";

// The most hexadecimal digits of a packed public point.
inline constexpr int kPublicKeyDigits = 64;

// false when the text is not a public key: not hexadecimal, more than 64
// digits, zero, or not a point of the curve.
bool ParsePublicKey(const std::string& text, SBigNumber& key);

std::string GetStampPublicKey();
void GetStampPublicKeyNumber(SBigNumber& key);
// false (setting unchanged) when the text is not a public key: not
// hexadecimal, more than 64 digits, or not a point of the curve.
bool SetStampPublicKey(const std::string& text);

}  // namespace TVO

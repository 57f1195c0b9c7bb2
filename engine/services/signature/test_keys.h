#pragma once

// A key pair for tests only. Its pass phrase is public, so nothing signed
// with it proves anything; no file the product reads is stamped with it.
namespace TVO::TestKeys {

inline constexpr char kTestOnlyPassPhrase[] = "test-only signature key, never for real files";
// The packed public point of that pass phrase, as hexadecimal text.
inline constexpr char kTestOnlyPublicKey[] =
    "538e80ffee59c2e0fcd5aec8d8cad9a4a35fc45f6967c7a4710e321ba2bad7fc";

}  // namespace TVO::TestKeys

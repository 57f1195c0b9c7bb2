#pragma once
// The check value of page translation requests ("lv"): the CRC-32 of the
// page URL's UTF-8 bytes and a terminating zero byte, continued from a seed
// that the engine and its clients share. The check ties a request to its
// URL; anyone who knows the seed can compute it, so it is an integrity tag,
// not authentication. A bypass value is accepted only when the host sets
// one. Process-wide; set before requests are served.

#include <cstdint>
#include <optional>
#include <string_view>

// The project's seed ("TVOQ").
inline constexpr uint32_t kDefaultURLCheckSeed = 0x54564F51u;

void SetURLCheckSettings(uint32_t seed, std::optional<int32_t> bypass);
uint32_t GetURLCheckSeed();
std::optional<int32_t> GetURLCheckBypass();

// The check value of a URL given as UTF-8, with the current seed.
int32_t ComputeURLCheckValue(std::string_view urlUtf8);

#pragma once

// Normalisation of a character image to 64 x 64 and its 385 feature bytes.

#include <array>
#include <cstdint>

inline constexpr int32_t kNormSize = 64;
inline constexpr int32_t kFeatureCount = 385;

// Band and zone limits: eight bands of eight rows or columns.
extern const int32_t pRowStartArray[8];
extern const int32_t pRowEndArray[8];
extern const int32_t pColStartArray[8];
extern const int32_t pColEndArray[8];

// Edge strength per direction (0 vertical pair, 1 horizontal pair, 2 and 3
// the diagonal pairs) for each pattern of the eight neighbours.
extern const std::array<uint8_t, 4 * 256> g_Kirsch_grr;

// Scales a character image (stored rows bottom-up, 0 = ink) to the 64 x 64
// normalized image (rows top-down, 1 = ink). 1, or 0 for an unusable size.
int32_t Normalization_grr(int32_t width, int32_t height, const uint8_t* image, uint8_t* out);
uint8_t* LinearNorm1_grr(int32_t outWidth, int32_t outHeight, int32_t inWidth, int32_t inHeight,
                         const uint8_t* in, uint8_t* out, int32_t& ok);

// Fills the 385 feature bytes; returns the aspect byte.
uint8_t ExtracFeatures_grr(const uint8_t* norm, int32_t width, int32_t height, uint8_t* out);
int32_t FeaturePeriphery_grr(uint8_t* out, const uint8_t* norm, int32_t increments);
int32_t* GetProfile_grr(int32_t* profile, const uint8_t* norm, int32_t limit, int32_t direction);
void PeripheryFeatureOfOneSide_grr(uint8_t* out, const int32_t* profile, int32_t slot, const int32_t* starts,
                                   const int32_t* ends, int32_t bands, int32_t increments);
int32_t KirschFeature_grr(uint8_t* out, const uint8_t* norm);
void FeatureEachZone_grr(const uint8_t* norm, uint8_t* out4, int32_t zoneRow, int32_t zoneCol);
void FeatureEachZoneBorder_grr(const uint8_t* norm, uint8_t* out4, int32_t zoneRow, int32_t zoneCol);
uint8_t HeightWidthRatio_grr(int32_t width, int32_t height);
void FeatureZoneMesh_grr(uint8_t* out, const uint8_t* norm, int32_t zoneRows, int32_t zoneCols);

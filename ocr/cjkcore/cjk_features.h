#pragma once

// The character features the CJK recognizers share: a character image is
// normalised to 64 by 64 pixels by dot density, described by 640 raw bytes
// (peripheral profiles and their variation, a mesh of ink counts, counts of
// edge directions per zone) and projected onto 64 signed 16-bit features by
// the trained matrix of the recognizer's template file.

#include <cstdint>

namespace cjkcore {

inline constexpr int kNormSize = 64;         // side of the normalised image
inline constexpr int kRawFeatures = 640;     // bytes of the raw vector
inline constexpr int kFeatures = 64;         // transformed features
inline constexpr int kProfileOffset = 0;     // 128 bytes: profile sums, then their variation
inline constexpr int kMeshOffset = 128;      // 256 bytes: 16 x 16 cells of 4 x 4 pixels
inline constexpr int kDirectionOffset = 384; // 256 bytes: 8 x 8 zones, 4 directions each

// Direction index (0 to 3, -1 none) of an ink pixel by its 8-neighbour mask:
// bit 0 up-left, 1 up, 2 up-right, 3 left, 4 right, 5 down-left, 6 down,
// 7 down-right. 0 is ink below, 2 ink to the right, 1 below-left, 3
// below-right, from the Sobel gradient of the mask.
extern const int16_t kSobel[256];

// Neighbour mask of pixel (x, y) of a 64 x 64 image; outside counts as paper.
uint8_t NeighbourMask(const uint8_t* image, int x, int y);

// Normalises a source byte image (non-zero ink) of width x height into
// newWidth x newHeight by equalising the ink density of rows and columns.
// False, with the target untouched, for a null image, a size below 1 or
// when the working arrays cannot be allocated.
bool DotDensityNN(int newWidth, int newHeight, int width, int height, const uint8_t* source, uint8_t* target);

// Each writes its part of the raw vector of a 64 x 64 image at out.
void ComputeSSLFeature(const uint8_t* image, uint8_t* out);   // 128 bytes
void ComputeMeshFeature(const uint8_t* image, uint8_t* out);  // 256 bytes
void ComputePDirFeature(const uint8_t* image, uint8_t* out);  // 256 bytes
// Directions of the first contour pixels met from each side, per strip of
// 8 rows or columns (256 bytes). No recognizer uses it.
void ComputeContourDirFeature(const uint8_t* image, uint8_t* out);
// All three parts of the raw vector (640 bytes).
void ComputeRawFeatures(const uint8_t* image, uint8_t* raw);

// Projection of the raw vector: for each of the 64 rows of the i16 matrix
// (640 entries a row) the product summed in 64 bits, shifted right
// arithmetically by shift, less the row's mean, saturated to 16 bits.
void TransformFeature(const int16_t* matrix, const int32_t* means, int shift, const uint8_t* raw, int16_t* out);
// The same one product at a time (what the faster path is held to).
void TransformFeatureReference(const int16_t* matrix, const int32_t* means, int shift, const uint8_t* raw,
                               int16_t* out);

// Position in the stored raw vector of raw byte i of the same character
// turned clockwise by turn quarter turns (1 to 3); profile sums, mesh and
// directions of a turned image follow exactly, profile variations nearly.
void BuildTurnMap(int turn, int16_t* map640);

}  // namespace cjkcore

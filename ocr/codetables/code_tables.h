#pragma once
// The recognition entry's character code tables, generated from the glibc
// charmaps and the Unihan variants (tools/codetables). Double-byte tables
// are indexed by lead and trail byte as their comments say; the single-byte
// tables cover 0x80-0xFF (0: the code page leaves the position undefined);
// BIGUNI and GBUNI are indexed by ideograph − U+4E00.
#include <cstdint>

namespace ocrkit {

extern const uint16_t Tab_b5Ptr[18526];     // Big5-HKSCS, leads 0x89-0xFE, trails 0x40-0x7E and 0xA1-0xFE
extern const uint16_t Tab_gbPtr[8178];      // GB 18030, leads 0xA1-0xF7, trails 0xA1-0xFE
extern const uint16_t Tab_japPtr[20034];    // code page 932, leads 0x81-0xEA, trails 0x40-0xFC
extern const uint16_t Tab_kscPtr[7332];     // code page 949, leads 0xB0-0xFD, trails 0xA1-0xFE
extern const uint16_t Tab_kscSymPtr[1410];  // code page 949, symbol leads 0xA1-0xAF, trails 0xA1-0xFE
extern const uint16_t TKY2UNI[128];         // Windows-1254
extern const uint16_t RUS2UNI[128];         // Windows-1251
extern const uint16_t EST2UNI[128];         // Windows-1250
extern const uint16_t GR2UNI[128];          // Windows-1253
extern const uint16_t BIGUNI[20902];        // traditional form of U+4E00-U+9FA5
extern const uint16_t GBUNI[20902];         // simplified form of U+4E00-U+9FA5

}  // namespace ocrkit

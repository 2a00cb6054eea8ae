// The layout constants of Stata data files, shared by the writer and the
// reader.
#ifndef SIKVO_DTA_FORMAT_H
#define SIKVO_DTA_FORMAT_H

#include <cstdint>

namespace sikvo_dta {

// Byte orders of the old formats (the header's second byte).
constexpr uint8_t HILO = 1;
constexpr uint8_t LOHI = 2;

// Type codes of formats 113 to 115: 1..244 are strings of that width.
constexpr int STR_MAX_OLD = 244;
constexpr uint8_t OLD_BYTE = 251;
constexpr uint8_t OLD_INT = 252;
constexpr uint8_t OLD_LONG = 253;
constexpr uint8_t OLD_FLOAT = 254;
constexpr uint8_t OLD_DOUBLE = 255;

// Type codes of formats 117 to 119: 1..2045 are strings of that width.
constexpr int STR_MAX_NEW = 2045;
constexpr uint16_t NEW_STRL = 32768;
constexpr uint16_t NEW_DOUBLE = 65526;
constexpr uint16_t NEW_FLOAT = 65527;
constexpr uint16_t NEW_LONG = 65528;
constexpr uint16_t NEW_INT = 65529;
constexpr uint16_t NEW_BYTE = 65530;

// Missing values: "." and the 26 extended ones ".a" to ".z" are the top
// of each type's range.
constexpr uint64_t DOUBLE_MISSING = 0x7fe0000000000000ULL;   // "."
constexpr uint32_t FLOAT_MISSING = 0x7f000000U;
constexpr int32_t LONG_MISSING = 2147483621;
constexpr int16_t INT_MISSING = 32741;
constexpr int8_t BYTE_MISSING = 101;

} // namespace sikvo_dta

#endif

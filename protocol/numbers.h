// Numbers in parameter texts and in result texts, independent of the locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvalink {

// Leading decimal integer: white space skipped, an optional sign, then digits up to the first
// other character ("12abc" reads 12, "0x10" reads 0). No digit, or out of range: nothing.
std::optional<int32_t> ParseInt32(const std::string& text);
std::optional<int64_t> ParseInt64(const std::string& text);

// As ParseInt32, but "0x" introduces hexadecimal and a leading 0 octal digits, and the
// magnitude may reach 4294967295 (above that: nothing). The sign is kept, so that a caller can
// tell "-1" from "4294967295".
std::optional<int64_t> ParseIntAnyBase(const std::string& text);

// Whether a field of `bits` bits (at most 32) holds the value in two's complement, read as
// signed or as unsigned: -2^(bits-1) .. 2^bits - 1. A value outside is never cut to its low bits.
constexpr bool FitsField(int64_t value, uint32_t bits) {
    const int64_t span = int64_t{1} << bits;
    return value >= -span / 2 && value < span;
}

// Leading decimal floating-point number with "." as the point, an optional exponent; white
// space skipped, the rest ignored. No number, or beyond the range of a double: nothing.
std::optional<double> ParseDouble(const std::string& text);

// The value of one hexadecimal digit, either case; -1 for any other character.
int32_t HexDigitValue(char c);
// Exactly "0x" or "0X" and two hexadecimal digits, as parameters give single bytes.
bool HexByteFromText(const std::string& text, uint8_t& byte);

// Decimal of 256 * high + low.
std::string FormatU16BigEndian(uint8_t high, uint8_t low);
// "0x" and the lower-case hexadecimal digits without leading zeros.
std::string FormatHexByte(uint8_t byte);

// Six digits after the point, as "%f" prints in the C locale.
std::string FormatFixed6(double value);

}  // namespace corvalink

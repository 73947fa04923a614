/*
 * Reads integers and doubles from parameter text without the locale and formats reply numbers.
 * SkipSpace and ReadLeading feed every integer parser: ReadLeading returns the sign, the magnitude
 * and whether any digit was seen, and each parser then checks the magnitude against its own range.
 * ParseDouble deals with the sign rules of from_chars itself, and the hexadecimal helpers read
 * exactly four-character byte texts and write lower-case digits.
 */
#include "protocol/numbers.h"

#include <charconv>
#include <limits>

namespace corvalink {
namespace {

// Space and tab through carriage return (9 to 13), as isspace treats them in the C locale.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

size_t SkipSpace(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    return i;
}

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // 99 is not below any base used here, so a non-digit ends every digit loop.
    return 99;
}

// Sign and magnitude of the leading integer in the base; once the magnitude is above `limit`
// it stops growing, and it saturates before it could wrap, so long digit strings stay refused.
struct Leading {
    bool negative = false;
    uint64_t magnitude = 0;
    bool digits = false;
};

constexpr uint64_t kSaturated = std::numeric_limits<uint64_t>::max();

Leading ReadLeading(const std::string& text, size_t i, int base, uint64_t limit) {
    Leading r;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) r.negative = text[i++] == '-';
    if (base == 0) {
        base = 10;
        if (i < text.size() && text[i] == '0') {
            base = 8;
            // "0x" switches to hexadecimal only when a hex digit follows. "0x" alone or "0xg"
            // stays octal and reads the single 0.
            if (i + 2 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X') && DigitValue(text[i + 2]) < 16) {
                base = 16;
                i += 2;
            }
        }
    }
    for (; i < text.size() && DigitValue(text[i]) < base; ++i) {
        r.digits = true;
        // Digits past the limit are still consumed but ignored, so the magnitude stays just above
        // the limit and the parser refuses it.
        if (r.magnitude > limit) continue;
        const auto digit = static_cast<uint64_t>(DigitValue(text[i]));
        const auto b = static_cast<uint64_t>(base);
        r.magnitude = r.magnitude > (kSaturated - digit) / b ? kSaturated : r.magnitude * b + digit;
    }
    return r;
}

template <class Int>
std::optional<Int> ParseSigned(const std::string& text) {
    constexpr uint64_t maxPositive = static_cast<uint64_t>(std::numeric_limits<Int>::max());
    // The limit is maxPositive + 1 so that the most negative value can be read. "-2147483648"
    // gives magnitude 2147483648, which is accepted only with the minus sign.
    const Leading r = ReadLeading(text, SkipSpace(text), 10, maxPositive + 1);
    if (!r.digits) return std::nullopt;
    if (r.negative) {
        if (r.magnitude > maxPositive + 1) return std::nullopt;
        // The unsigned negation followed by the conversion yields the negative value, the minimum
        // included.
        return static_cast<Int>(0 - r.magnitude);
    }
    if (r.magnitude > maxPositive) return std::nullopt;
    return static_cast<Int>(r.magnitude);
}

}  // namespace

std::optional<int32_t> ParseInt32(const std::string& text) { return ParseSigned<int32_t>(text); }
std::optional<int64_t> ParseInt64(const std::string& text) { return ParseSigned<int64_t>(text); }

std::optional<int64_t> ParseIntAnyBase(const std::string& text) {
    constexpr uint64_t max = std::numeric_limits<uint32_t>::max();
    const Leading r = ReadLeading(text, SkipSpace(text), 0, max);
    if (!r.digits || r.magnitude > max) return std::nullopt;
    const auto value = static_cast<int64_t>(r.magnitude);
    // "-0x10" gives -16; the caller decides whether a negative value is allowed.
    return r.negative ? -value : value;
}

std::optional<double> ParseDouble(const std::string& text) {
    size_t i = SkipSpace(text);
    if (i < text.size() && text[i] == '+') {
        // from_chars takes no leading '+', so it is skipped here. Without this check "+-5" would
        // read as -5, so it is refused instead.
        if (i + 1 < text.size() && text[i + 1] == '-') return std::nullopt;
        ++i;
    }
    double value = 0;
    const char* first = text.data() + i;
    const auto r = std::from_chars(first, text.data() + text.size(), value, std::chars_format::general);
    // A value beyond the range of a double comes back as result_out_of_range and is refused too.
    if (r.ec != std::errc()) return std::nullopt;
    return value;
}

int32_t HexDigitValue(char c) {
    const int value = DigitValue(c);
    return value < 16 ? value : -1;
}

bool HexByteFromText(const std::string& text, uint8_t& byte) {
    if (text.size() != 4 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
    const int32_t high = HexDigitValue(text[2]);
    const int32_t low = HexDigitValue(text[3]);
    if (high < 0 || low < 0) return false;
    // "0x4F" gives 4 * 16 + 15 = 79.
    byte = static_cast<uint8_t>(high * 16 + low);
    return true;
}

// 0x01 and 0x2C give "300".
std::string FormatU16BigEndian(uint8_t high, uint8_t low) { return std::to_string(high * 256u + low); }

std::string FormatHexByte(uint8_t byte) {
    constexpr char kDigits[] = "0123456789abcdef";
    std::string text = "0x";
    // 10 gives "0xa" and 171 gives "0xab".
    if (byte >= 16) text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 15]);
    return text;
}

std::string FormatFixed6(double value) {
    // The largest double in fixed notation needs 309 integer digits plus the point and six
    // decimals, which fits in 400 bytes.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    if (r.ec != std::errc()) return {};
    return std::string(buf, r.ptr);
}

}  // namespace corvalink

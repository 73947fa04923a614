// The locale-free number conversions of parameter texts.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "protocol/numbers.h"

using namespace corvalink;

namespace {

// ParseInt32 skips leading blanks, tabs and newlines and takes one optional sign. It then reads
// decimal digits up to the first non-digit, so "1.9" and "1e3" give 1 and "0x10" gives 0. A sign
// not directly followed by a digit, as in "- 5", "-" or "+", yields nullopt, as does text with no
// leading digit.
TEST(Numbers, Int32ReadsTheLeadingDecimal) {
    // One past either end of the int32 range, and any longer digit string, yields nullopt rather
    // than a clamped or wrapped value.
    const std::pair<const char*, std::optional<int32_t>> cases[] = {
        {"12", 12},   {"12abc", 12}, {"12 ", 12},  {"1.9", 1},  {"1e3", 1},   {" 12", 12},
        {"\t12", 12}, {"\n12", 12},  {"+12", 12},  {"-0", 0},   {"0x10", 0},  {"-17", -17},
        {"  +7", 7},  {"\t-42 ", -42},
        {"2147483647", 2147483647},  {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt}, {"-2147483649", std::nullopt}, {"4294967296", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},  {"abc", std::nullopt}, {"-", std::nullopt},
        {"+", std::nullopt}, {"- 5", std::nullopt}, {"- 1", std::nullopt}, {"x12", std::nullopt},
    };
    // The quoted text streamed after the check names the failing case in the test output.
    for (const auto& [text, value] : cases) EXPECT_EQ(ParseInt32(text), value) << '"' << text << '"';
}

// "92233720368547758080" is 2^63 times ten, which is 2^64 times five. A 64-bit accumulator that
// wrapped would end at 0 and report a small number, so these cases prove the overflow is caught
// digit by digit.
TEST(Numbers, Int64KeepsItsRangeEvenForLongDigitStrings) {
    // The leading-blank, sign and stop-at-non-digit rules are the same as for 32 bits: " -2x"
    // reads -2.
    const std::pair<const char*, std::optional<int64_t>> cases[] = {
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {" -2x", -2},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        // Digits beyond the range must not wrap around to a small value.
        {"92233720368547758080", std::nullopt},
        {"184467440737095516160", std::nullopt},
        {"-92233720368547758080", std::nullopt},
        {"abc", std::nullopt},
    };
    // As above, the quoted text identifies the failing case.
    for (const auto& [text, value] : cases) EXPECT_EQ(ParseInt64(text), value) << '"' << text << '"';
}

// A "0x" or "0X" prefix selects hexadecimal and a leading 0 selects octal. The sign comes before
// the prefix. Reading stops at the first digit invalid for the base: "08" gives 0, "0x1g" gives 1,
// and "0x" alone gives 0.
TEST(Numbers, AnyBaseReadsHexOctalAndKeepsTheSign) {
    // The accepted range is a magnitude up to 4294967295 with either sign. For example,
    // "-4294967295" passes, but 4294967296 written in any base gives nullopt.
    const std::pair<const char*, std::optional<int64_t>> cases[] = {
        {"17", 17},           {"0x1F", 31},         {"0X1f", 31},        {"0xff", 255},
        {"010", 8},           {"0", 0},             {"256", 256},        {"0x1FF", 511},
        {"4294967295", 4294967295},                 {"0xFFFFFFFF", 4294967295},
        {"-1", -1},           {"-0x1", -1},         {"-010", -8},        {"-4294967295", -4294967295},
        {"-0", 0},            {" 7", 7},            {"7 ", 7},           {"7x", 7},          {"0x1g", 1},
        {"0x", 0},            {"08", 0},
        {"4294967296", std::nullopt}, {"0x100000000", std::nullopt}, {"-4294967296", std::nullopt},
        {"0x10000000000000000000", std::nullopt},
        {"", std::nullopt},   {"x", std::nullopt},  {"-", std::nullopt},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(ParseIntAnyBase(text), value) << '"' << text << '"';
}

// The fields of a message: 8 bits hold -128 .. 255, 16 bits -32768 .. 65535.
TEST(Numbers, FitsFieldSignedOrUnsigned) {
    // FitsField accepts a value that fits the width read either as signed or as unsigned, that is
    // from -2^(bits-1) to 2^bits - 1. For 8 bits that is -128 to 255.
    const struct {
        int64_t value;
        uint32_t bits;
        bool fits;
    } cases[] = {
        {-128, 8, true},    {255, 8, true},    {-129, 8, false},   {256, 8, false},   {0, 8, true},
        {-32768, 16, true}, {65535, 16, true}, {-32769, 16, false}, {65536, 16, false}, {-1, 16, true},
        {INT32_MIN, 32, true}, {UINT32_MAX, 32, true}, {int64_t{INT32_MIN} - 1, 32, false},
        {int64_t{UINT32_MAX} + 1, 32, false},
    };
    // Each failure prints the value and the width being checked.
    for (const auto& c : cases) EXPECT_EQ(FitsField(c.value, c.bits), c.fits) << c.value << " in " << c.bits;
}

// Only '.' is a decimal point whatever the locale, so "2,5" reads 2. A trailing 'e' with no digits
// is dropped ("1e" gives 1), and hex is not read ("0x10" gives 0). Text with no digit before or
// after the point fails, as does a value that overflows a double, such as "1e400".
TEST(Numbers, DoubleReadsTheLongestLeadingNumber) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"440.5", 440.5}, {"440.5Hz", 440.5}, {" 440.5", 440.5}, {".5", 0.5},  {"2.5", 2.5},
        {"2,5", 2.0},     {"-0.5", -0.5},     {"+2", 2.0},       {"2e2", 200.0}, {"1e3", 1000.0},
        {"7abc", 7.0},    {"1e", 1.0},        {"0x10", 0.0},
        {"abc", std::nullopt}, {"", std::nullopt}, {".", std::nullopt}, {"e5", std::nullopt},
        {"+-1", std::nullopt}, {"1e400", std::nullopt}, {"-1e400", std::nullopt},
    };
    // EXPECT_EQ compares doubles exactly here, which works because every expected value is written
    // exactly as the text it is parsed from.
    for (const auto& [text, value] : cases) EXPECT_EQ(ParseDouble(text), value) << '"' << text << '"';
    // Not finite, yet numbers to the conversion: the callers judge them.
    EXPECT_TRUE(std::isinf(ParseDouble("inf").value_or(0)));
    // value_or(0) makes a nullopt fail the check rather than throw, since 0 is neither inf nor
    // nan.
    EXPECT_TRUE(std::isnan(ParseDouble("nan").value_or(0)));
}

}  // namespace

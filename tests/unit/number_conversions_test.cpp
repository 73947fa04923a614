// The locale-free number conversions of parameter texts.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "protocol/numbers.h"

using namespace corvalink;

namespace {

TEST(Numbers, Int32ReadsTheLeadingDecimal) {
    const std::pair<const char*, std::optional<int32_t>> cases[] = {
        {"12", 12},   {"12abc", 12}, {"12 ", 12},  {"1.9", 1},  {"1e3", 1},   {" 12", 12},
        {"\t12", 12}, {"\n12", 12},  {"+12", 12},  {"-0", 0},   {"0x10", 0},  {"-17", -17},
        {"2147483647", 2147483647},  {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt}, {"-2147483649", std::nullopt}, {"4294967296", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},  {"abc", std::nullopt}, {"-", std::nullopt},
        {"+", std::nullopt}, {"- 5", std::nullopt}, {"x12", std::nullopt},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(ParseInt32(text), value) << '"' << text << '"';
}

TEST(Numbers, Int64KeepsItsRangeEvenForLongDigitStrings) {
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
    for (const auto& [text, value] : cases) EXPECT_EQ(ParseInt64(text), value) << '"' << text << '"';
}

TEST(Numbers, Unsigned32ReadsHexOctalAndNegatesModulo) {
    const std::pair<const char*, std::optional<uint32_t>> cases[] = {
        {"17", 17u},          {"0x1F", 31u},        {"0X1f", 31u},       {"0xff", 255u},
        {"010", 8u},          {"0", 0u},            {"256", 256u},       {"0x1FF", 511u},
        {"4294967295", 4294967295u},                {"0xFFFFFFFF", 4294967295u},
        {"-1", 4294967295u},  {"-0x1", 4294967295u}, {"-4294967295", 1u},
        {" 7", 7u},           {"7 ", 7u},           {"7x", 7u},          {"0x1g", 1u},
        {"0x", 0u},           {"08", 0u},
        {"4294967296", std::nullopt}, {"0x100000000", std::nullopt}, {"-4294967296", std::nullopt},
        {"0x10000000000000000000", std::nullopt},
        {"", std::nullopt},   {"x", std::nullopt},  {"-", std::nullopt},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(ParseUnsigned32(text), value) << '"' << text << '"';
}

TEST(Numbers, DoubleReadsTheLongestLeadingNumber) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"440.5", 440.5}, {"440.5Hz", 440.5}, {" 440.5", 440.5}, {".5", 0.5},  {"2.5", 2.5},
        {"2,5", 2.0},     {"-0.5", -0.5},     {"+2", 2.0},       {"2e2", 200.0}, {"1e3", 1000.0},
        {"7abc", 7.0},    {"1e", 1.0},        {"0x10", 0.0},
        {"abc", std::nullopt}, {"", std::nullopt}, {".", std::nullopt}, {"e5", std::nullopt},
        {"+-1", std::nullopt}, {"1e400", std::nullopt}, {"-1e400", std::nullopt},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(ParseDouble(text), value) << '"' << text << '"';
    // Not finite, yet numbers to the conversion: the callers judge them.
    EXPECT_TRUE(std::isinf(ParseDouble("inf").value_or(0)));
    EXPECT_TRUE(std::isnan(ParseDouble("nan").value_or(0)));
}

}  // namespace

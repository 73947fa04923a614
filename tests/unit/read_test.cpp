// The read requests, the decoding of read replies and the raw-value conversions, as pure logic.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "protocol/error_codes.h"
#include "protocol/read.h"
#include "tests/unit/protocol_bytes.h"

using namespace corvalink;

namespace {

// `expected` is read as a request when it is a hex list, and otherwise as the refusal message.
struct BuildCase {
    uint32_t index;                  // into kReadValueIDs
    std::vector<std::string> own;    // the parameters after connectionID and valueID
    const char* expected;            // the request as hex, or the refusal's message
};

// Builds the full parameter list as a handler passes it, with connectionID and valueID first. The
// builders index into that list, and "COM3" is never looked up here.
std::vector<std::string> WithHead(const BuildCase& c) {
    std::vector<std::string> params{"COM3", kReadValueIDs[c.index]};
    params.insert(params.end(), c.own.begin(), c.own.end());
    return params;
}

void CheckBuild(const BuildCase& c) {
    const auto params = WithHead(c);
    RequestBuffer request{};
    BuiltRequest out;
    // A marker: a refusal must leave the length untouched.
    out.length = 99;
    // ReadBuilderFor picks the builder for the valueID at that index. The builder writes the
    // request into the buffer and its length into `out`, or a message on refusal.
    const int16_t code = ReadBuilderFor(c.index)(params, request, out);
    const std::string shown = kReadValueIDs[c.index] + (" " + JoinedForMessage(c.own));
    if (IsHexBytes(c.expected)) {
        ASSERT_EQ(code, kErrNone) << shown << ": " << out.message;
        EXPECT_EQ(HexBytes(request.data(), out.length), c.expected) << shown;
        EXPECT_EQ(out.message, "") << shown;
    } else {
        EXPECT_EQ(code, kErrWrongParameter) << shown;
        EXPECT_EQ(out.message, c.expected) << shown;
        EXPECT_EQ(out.length, 99u) << shown << ": no length on a refusal";
    }
}

constexpr char kCount[] = "Invalid parameter count";
constexpr char kAnalog[] = "analogPin has to be \"A0\", \"A1\", \"A2\", \"A3\", \"A4\" or \"A5\"";

// Pin numbers take their leading digits after spaces and a sign, so " +007" is pin 7. The range is
// checked on the whole number: 258 and -254 are refused, though both end in the byte 02.
// 2147483648 does not fit a 32-bit int and counts as no number. Analog pins are A0 to A5 in either
// case, sent as 0E to 13, with no spaces allowed.
TEST(ReadRequests, InputStateAndAnalogPins) {
    const BuildCase cases[] = {
        {kReadInputStateIndex, {}, kCount},
        {kReadInputStateIndex, {"7", "1"}, kCount},
        {kReadInputStateIndex, {"7"}, "02 01 07 0D 0A"},
        {kReadInputStateIndex, {"7abc"}, "02 01 07 0D 0A"},
        {kReadInputStateIndex, {" +007"}, "02 01 07 0D 0A"},
        {kReadInputStateIndex, {"2"}, "02 01 02 0D 0A"},
        {kReadInputStateIndex, {"13"}, "02 01 0D 0D 0A"},
        {kReadInputStateIndex, {"1"}, "pinNumber has to be number between 2 and 13"},
        {kReadInputStateIndex, {"14"}, "pinNumber has to be number between 2 and 13"},
        {kReadInputStateIndex, {"258"}, "pinNumber has to be number between 2 and 13"},
        {kReadInputStateIndex, {"-254"}, "pinNumber has to be number between 2 and 13"},
        {kReadInputStateIndex, {"2147483647"}, "pinNumber has to be number between 2 and 13"},
        {kReadInputStateIndex, {"A3"}, "pinNumber has to be number"},
        {kReadInputStateIndex, {""}, "pinNumber has to be number"},
        {kReadInputStateIndex, {"2147483648"}, "pinNumber has to be number"},
        {kReadSensorRawIndex, {}, kCount},
        {kReadSensorRawIndex, {"A0", "x"}, kCount},
        {kReadSensorRawIndex, {"A0"}, "02 02 0E 0D 0A"},
        {kReadTemperatureIndex, {"a1"}, "02 02 0F 0D 0A"},
        {kReadVoltageIndex, {"A4"}, "02 02 12 0D 0A"},
        {kReadSensorRawIndex, {"A5"}, "02 02 13 0D 0A"},
        {kReadSensorRawIndex, {"a5"}, "02 02 13 0D 0A"},
        {kReadSensorRawIndex, {"A6"}, kAnalog},
        {kReadSensorRawIndex, {"14"}, kAnalog},
        {kReadSensorRawIndex, {" A0"}, kAnalog},
        {kReadSensorRawIndex, {"A0 "}, kAnalog},
        {kReadSensorRawIndex, {""}, kAnalog},
    };
    for (const auto& c : cases) CheckBuild(c);
}

// Size is checked before address, so 701 with the number size 3 reports the size. Neither range is
// taken from the low bits: 65537 and 65541 are refused. Address 700 becomes 02 BC. Text reads of
// up to 65535 bytes are accepted at any valid address, with no check that they stay within 700.
TEST(ReadRequests, EepromTestsTypeThenNumbersThenSizeThenAddress) {
    constexpr char kType[] = "typeOfData has to be \"text\" or \"number\"";
    constexpr char kNotNumber[] = "address and size has to be number";
    constexpr char kNumberSize[] = "size of data for type number can be only 1, 2, 4, or 8";
    constexpr char kTextSize[] = "size of data for type text has to be number between 0 and 65535";
    constexpr char kAddress[] = "address has to be number between 0 and 700";
    const BuildCase cases[] = {
        {kReadEepromIndex, {"text", "0"}, kCount},
        {kReadEepromIndex, {"text", "0", "3", "x"}, kCount},
        {kReadEepromIndex, {"txt", "x", "y"}, kType},
        {kReadEepromIndex, {" text", "0", "1"}, kType},
        {kReadEepromIndex, {"number", "x", "2"}, kNotNumber},
        {kReadEepromIndex, {"number", "10", ""}, kNotNumber},
        {kReadEepromIndex, {"number", "10", "2"}, "02 03 00 0A 00 02 0D 0A"},
        {kReadEepromIndex, {"NUMBER", "0", "8"}, "02 03 00 00 00 08 0D 0A"},
        {kReadEepromIndex, {"number", "10", "3"}, kNumberSize},
        {kReadEepromIndex, {"number", "10", "0"}, kNumberSize},
        {kReadEepromIndex, {"number", "10", "65537"}, kNumberSize},
        {kReadEepromIndex, {"number", "701", "3"}, kNumberSize},
        {kReadEepromIndex, {"number", "701", "2"}, kAddress},
        {kReadEepromIndex, {"number", "-1", "1"}, kAddress},
        {kReadEepromIndex, {"number", "65541", "1"}, kAddress},
        {kReadEepromIndex, {"number", "700", "8"}, "02 03 02 BC 00 08 0D 0A"},
        {kReadEepromIndex, {"Text", "0", "3"}, "02 03 00 00 00 03 0D 0A"},
        {kReadEepromIndex, {"text", "0", "0"}, "02 03 00 00 00 00 0D 0A"},
        {kReadEepromIndex, {"text", "700", "65535"}, "02 03 02 BC FF FF 0D 0A"},
        {kReadEepromIndex, {"text", "600", "500"}, "02 03 02 58 01 F4 0D 0A"},
        // The payload holds 0D 0A: all eight bytes are the request.
        {kReadEepromIndex, {"text", "13", "2560"}, "02 03 00 0D 0A 00 0D 0A"},
        {kReadEepromIndex, {"text", "0", "65536"}, kTextSize},
        {kReadEepromIndex, {"text", "0", "-1"}, kTextSize},
        {kReadEepromIndex, {"text", "701", "70000"}, kTextSize},
        {kReadEepromIndex, {"text", "701", "3"}, kAddress},
    };
    for (const auto& c : cases) CheckBuild(c);
}

// The device address must be "0x" followed by exactly two hex digits, in any case. Data bytes
// follow the same form, and fewer data bytes than numberOfBytes are accepted. CS takes leading
// digits, so "10abc" gives 10, while "0x4F" reads as 0 and fails the range. The device address is
// checked before the count ("zz", "abc").
TEST(ReadRequests, IicAndSpiCarryEveryDataByteAndNoMoreThanFits) {
    constexpr char kDevice[] = "address of device has to be hex char";
    constexpr char kN[] = "numberOfBytes has to be number";
    constexpr char kNRange[] = "numberOfBytes has to be number between 0 and 255";
    constexpr char kData[] = "data to be send has to be hex codes";
    constexpr char kCs[] = "CS has to be number";
    constexpr char kCsRange[] = "CS has to be number between 2 and 10";
    const BuildCase cases[] = {
        {kReadIicIndex, {"0x4F"}, kCount},
        {kReadIicIndex, {"0x4F", "2"}, "02 04 4F 02 0D 0A"},
        {kReadIicIndex, {"0X4f", "255"}, "02 04 4F FF 0D 0A"},
        {kReadIicIndex, {"4F", "2"}, kDevice},
        {kReadIicIndex, {"0x4", "2"}, kDevice},
        {kReadIicIndex, {"0x4FF", "2"}, kDevice},
        {kReadIicIndex, {"0x4G", "2"}, kDevice},
        {kReadIicIndex, {"zz", "abc"}, kDevice},
        {kReadIicIndex, {"0x4F", "abc"}, kN},
        {kReadIicIndex, {"0x4F", "256"}, kNRange},
        {kReadIicIndex, {"0x4F", "-1"}, kNRange},
        {kReadIicIndex, {"0x4F", "2", "0x01", "0xA0"}, "02 04 4F 02 01 A0 0D 0A"},
        {kReadIicIndex, {"0x4F", "5", "0x01"}, "02 04 4F 05 01 0D 0A"},
        {kReadIicIndex, {"0x4F", "2", "0x01", "1"}, kData},
        {kReadIicIndex, {"0x4F", "2", "0x1"}, kData},
        {kReadIicIndex, {"0x0D", "10"}, "02 04 0D 0A 0D 0A"},
        {kReadIicIndex, {"0x20", "2", "0x0D", "0x0A"}, "02 04 20 02 0D 0A 0D 0A"},
        {kReadSpiIndex, {"2"}, kCount},
        {kReadSpiIndex, {"2", "2"}, "02 05 02 02 0D 0A"},
        {kReadSpiIndex, {"10abc", "1", "0xff"}, "02 05 0A 01 FF 0D 0A"},
        {kReadSpiIndex, {" 5", "0"}, "02 05 05 00 0D 0A"},
        {kReadSpiIndex, {"x", "2"}, kCs},
        {kReadSpiIndex, {"", "2"}, kCs},
        {kReadSpiIndex, {"1", "2"}, kCsRange},
        {kReadSpiIndex, {"11", "2"}, kCsRange},
        {kReadSpiIndex, {"0x4F", "2"}, kCsRange},
        {kReadSpiIndex, {"2", "256"}, kNRange},
        {kReadSpiIndex, {"2", "x"}, kN},
        {kReadSpiIndex, {"2", "1", "q"}, kData},
        {kReadSpiIndex, {"10", "13", "0x0A"}, "02 05 0A 0D 0A 0D 0A"},
    };
    for (const auto& c : cases) CheckBuild(c);

    // 2046 parameters fill the 2048-byte buffer exactly; one more is refused before anything else.
    for (uint32_t index : {uint32_t{kReadIicIndex}, uint32_t{kReadSpiIndex}}) {
        BuildCase full{index, {index == kReadIicIndex ? "0x4F" : "2", "1"}, ""};
        full.own.insert(full.own.end(), kMaxReadDataBytes, "0x00");
        auto params = WithHead(full);
        ASSERT_EQ(params.size(), 2046u);
        RequestBuffer request;
        // The 0xEE filler shows which bytes the builder wrote.
        request.fill(0xEE);
        BuiltRequest out;
        ASSERT_EQ(ReadBuilderFor(index)(params, request, out), kErrNone);
        EXPECT_EQ(out.length, kRequestBufferSize);
        EXPECT_EQ(HexBytes(request.data() + kRequestBufferSize - 3, 3), "00 0D 0A");

        params.push_back("0x00");
        // With 2047 parameters and a bad device address, the size refusal is still the one
        // reported, and the buffer is left as filled.
        params[2] = "zz";
        request.fill(0xEE);
        EXPECT_EQ(ReadBuilderFor(index)(params, request, out), kErrWrongParameter);
        EXPECT_EQ(out.message, "data to be send can be at most 2042 bytes");
        EXPECT_EQ(request[0], 0xEE) << "nothing written";
    }
}

TEST(ReadRequests, ValueTypeAndAnalogPinWords) {
    const struct {
        const char* text;
        bool accepted;
        ValueType type;
    } types[] = {{"text", true, ValueType::text},     {"TeXt", true, ValueType::text},
                 {"number", true, ValueType::number}, {"NUMBER", true, ValueType::number},
                 {"txt", false, ValueType::number},   {" text", false, ValueType::number},
                 {"", false, ValueType::number}};
    // After a refused word, `type` holds number, although it started as text.
    for (const auto& t : types) {
        ValueType type = ValueType::text;
        EXPECT_EQ(ValueTypeFromText(t.text, type), t.accepted) << t.text;
        EXPECT_EQ(type, t.type) << t.text;
    }
    EXPECT_EQ(AnalogPinFromText("a0"), 14);
    EXPECT_EQ(AnalogPinFromText("a5"), 19);
    // Only lowercase "a0" to "a5" map, to 14 to 19. Uppercase, a third character, a digit or an
    // empty string all give 0.
    for (const char* other : {"A0", "a6", "a", "a00", "14", ""}) EXPECT_EQ(AnalogPinFromText(other), 0) << other;
}

struct ReplyCase {
    const char* reply;
    ValueType type;
    int16_t code;
    std::string text;  // "prior" where the parser leaves it
};

// Single-byte inputs are signed (80 gives -128). Analog words are unsigned big-endian (FF FF gives
// 65535). An EEPROM reply carries its count in bytes 4 and 5, and its data from byte 6. With count
// 0, a number still takes its sign from byte 6 if that byte arrived. With count 9, only the last
// eight bytes remain, so 80 00 … 01 gives 1. Neither the pin byte nor the address is checked, and
// a short reply leaves the text alone.
TEST(ReadReplies, ValuesByCodeAndNeverPastWhatArrived) {
    const ReplyCase cases[] = {
        {"02 01 07 01 0D 0A", ValueType::number, 0, "1"},
        {"02 01 07 7F 0D 0A", ValueType::number, 0, "127"},
        {"02 01 07 80 0D 0A", ValueType::number, 0, "-128"},
        {"02 01 99 FF 0D 0A", ValueType::text, 0, "-1"},
        {"02 01 07", ValueType::number, kErrInvalidResponse, "prior"},
        {"02 02 0E 02 00 0D 0A", ValueType::number, 0, "512"},
        {"02 02 0E FF FF 0D 0A", ValueType::number, 0, "65535"},
        {"02 02 0E 02", ValueType::number, kErrInvalidResponse, "prior"},
        {"02 03 00 00 00 03 61 62 63 0D 0A", ValueType::text, 0, "abc"},
        {"02 03 00 00 00 05 61 62 63 00 78 0D 0A", ValueType::text, 0, std::string("abc\0x", 5)},
        {"02 03 00 00 00 00 0D 0A", ValueType::text, 0, ""},
        {"02 03 00 00 00 00 0D 0A", ValueType::number, 0, "0"},
        {"02 03 00 00 00 00 FF 0D 0A", ValueType::number, 0, "-1"},
        {"02 03 00 00 00 00", ValueType::number, 0, "0"},  // no byte 6 to take a sign from
        {"02 03 00 0A 00 02 FF FE 0D 0A", ValueType::number, 0, "-2"},
        {"02 03 00 0A 00 02 00 FF 0D 0A", ValueType::number, 0, "255"},
        {"02 03 00 00 00 04 80 00 00 00 0D 0A", ValueType::number, 0, "-2147483648"},
        {"02 03 00 00 00 08 7F FF FF FF FF FF FF FF 0D 0A", ValueType::number, 0, "9223372036854775807"},
        {"02 03 00 00 00 08 80 00 00 00 00 00 00 00 0D 0A", ValueType::number, 0, "-9223372036854775808"},
        {"02 03 00 00 00 09 80 00 00 00 00 00 00 00 01 0D 0A", ValueType::number, 0, "1"},
        {"02 03 00 00 00 09 01 02 03 04 05 06 07 08 09 0D 0A", ValueType::number, 0, "144964032628459529"},
        {"02 03 FF FF 00 01 05 0D 0A", ValueType::number, 0, "5"},
        {"02 03 00 00 00 10 61 62 63 0D 0A", ValueType::text, kErrInvalidResponse, "prior"},
        {"02 03 00 00 00 10 61 62 63 0D 0A", ValueType::number, kErrInvalidResponse, "prior"},
        {"02 03 00 00 00 03 61 62", ValueType::text, kErrInvalidResponse, "prior"},
        {"02 03 00 00 00", ValueType::text, kErrInvalidResponse, "prior"},
        {"02 04 00 0D 0A", ValueType::number, kErrNotImplemented, "prior"},
        {"02 05 00 0D 0A", ValueType::number, kErrNotImplemented, "prior"},
        {"02 09 00 0D 0A", ValueType::number, kErrNotImplemented, "prior"},
    };
    for (const auto& c : cases) {
        // The reply sits in a larger buffer of stale bytes, as in the exchange.
        std::vector<uint8_t> buffer(kRequestBufferSize, 0x41);
        const auto bytes = BytesFromHex(c.reply);
        std::copy(bytes.begin(), bytes.end(), buffer.begin());
        std::string text = "prior";
        const int16_t code =
            ParseReadReply(nullptr, 0, Reply{buffer.data(), static_cast<uint32_t>(bytes.size())}, text, c.type);
        EXPECT_EQ(code, c.code) << c.reply;
        EXPECT_EQ(text, c.text) << c.reply;
    }
}

TEST(ReadReplies, AnEepromCountBeyondTheReceivedBurstIsRefused) {
    // 255 bytes, as much as one TCP receive takes, promising 2560.
    std::vector<uint8_t> reply = BytesFromHex("02 03 00 0D 0A 00");
    // Six header bytes, 247 zeros and 0D 0A make 255 bytes. The count 0A 00 is 2560, far more than
    // the 249 data bytes present, and the 0D 0A inside the header does not end the reply.
    reply.resize(253, 0x00);
    reply.push_back(0x0D);
    reply.push_back(0x0A);
    std::string text;
    EXPECT_EQ(ParseReadReply(nullptr, 0, Reply{reply.data(), 255}, text, ValueType::text), kErrInvalidResponse);
}

// The rows fit voltage = raw × 5 / 1023 and temperature = voltage × 100 − 0.5. For example, 512
// gives 2.502444 and 249.744379. Raw values above 1023, such as 65535, are converted with no
// clamping.
TEST(RawConversions, SixDecimalsWithAPointWhateverTheLocale) {
    const struct {
        const char* raw;
        const char* temperature;
        const char* voltage;
    } cases[] = {
        {"0", "-0.500000", "0.000000"},         {"1", "-0.011241", "0.004888"},
        {"205", "99.695503", "1.001955"},       {"511", "249.255621", "2.497556"},
        {"512", "249.744379", "2.502444"},      {"1023", "499.500000", "5.000000"},
        {"65535", "32030.291789", "320.307918"},
    };
    // The current locale is saved so it can be put back after the comma locale.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // A locale whose decimal point is a comma, where the C library offers one.
    const bool comma = std::setlocale(LC_ALL, "German_Germany.1252") != nullptr &&
                       std::string(std::localeconv()->decimal_point) == ",";
    for (const auto& c : cases) {
        EXPECT_EQ(TemperatureFromRaw(c.raw), c.temperature) << c.raw;
        EXPECT_EQ(VoltageFromRaw(c.raw), c.voltage) << c.raw;
    }
    // The locale is restored before the last expectation, so it is back even when that check
    // fails.
    std::setlocale(LC_ALL, before.c_str());
    // The test fails when no comma locale could be set, because then only the C locale was
    // checked.
    EXPECT_TRUE(comma) << "the comma locale was not available, so only the C locale was checked";
}

}  // namespace

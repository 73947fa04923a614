// The pure protocol: pin and mode codecs, the query requests and every query reply, including
// replies too short for what they promise.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "protocol/error_codes.h"
#include "protocol/numbers.h"
#include "protocol/pins.h"
#include "protocol/query.h"

using namespace corvalink;

namespace {

using ByteList = std::vector<uint8_t>;

// a is taken by value, so the caller's list is left untouched.
ByteList Concat(ByteList a, const ByteList& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Pins 0 to 13 are named by their decimal number and 14 to 19 as A0 to A5; any other number gets
// an empty name.
TEST(PinCodecs, NamesAndNumbers) {
    const struct {
        int32_t pin;
        const char* name;
    } names[] = {{0, "0"}, {9, "9"}, {13, "13"}, {14, "A0"}, {17, "A3"}, {19, "A5"}, {-1, ""}, {20, ""}, {INT_MIN, ""}};
    for (const auto& c : names) EXPECT_EQ(PinName(c.pin), c.name) << c.pin;

    // Only the exact canonical spelling is accepted, with the 'A' in either case. A leading zero,
    // sign, blank or trailing character is refused with -1, so "07", "00", " 7" and "a00" all
    // fail.
    const struct {
        const char* text;
        int32_t pin;
    } texts[] = {{"0", 0},   {"7", 7},   {"13", 13}, {"14", 14}, {"19", 19}, {"A3", 17}, {"a3", 17},
                 {"a0", 14}, {"A5", 19}, {"", -1},   {"20", -1}, {"99", -1}, {"07", -1}, {"00", -1},
                 {"+7", -1}, {"-1", -1}, {" 7", -1}, {"7 ", -1}, {"7a", -1}, {"a6", -1}, {"A6", -1},
                 {"b0", -1}, {"a", -1},  {"A", -1},  {"a00", -1}, {"aa", -1}};
    for (const auto& c : texts) {
        EXPECT_EQ(PinNumberFromText(c.text), c.pin) << '"' << c.text << '"';
        // PinByteFromText writes at offset 1 only. The 0xAA bytes on both sides show that nothing
        // else is touched, and that refused text leaves even offset 1 as it was.
        uint8_t buffer[3] = {0xAA, 0xAA, 0xAA};
        EXPECT_EQ(PinByteFromText(c.text, buffer, 1), c.pin >= 0) << c.text;
        EXPECT_EQ(buffer[0], 0xAA);
        EXPECT_EQ(buffer[1], c.pin >= 0 ? c.pin : 0xAA) << c.text;
        EXPECT_EQ(buffer[2], 0xAA);
    }
    // The lower-case spelling is accepted without changing the text the caller passed in.
    std::string caller = "A3";
    EXPECT_EQ(PinNumberFromText(caller), 17);
    EXPECT_EQ(caller, "A3") << "the caller's text is not lower-cased";
}

// ModeNameFromCode maps codes 1 to 14 to these names in order, so the name for a code sits at
// index code - 1.
TEST(PinCodecs, ModesReportedInCamelCaseAndAcceptedInLowerCase) {
    const char* reported[] = {"none", "digitalInput", "digitalOutput", "analogInput", "analogOutput",
                              "iic",  "lcd",          "stepper",       "servo",       "ethernetShield",
                              "spi",  "internalPullup", "wifiRx",      "wifiTx"};
    for (uint8_t code = 1; code <= 14; ++code) EXPECT_EQ(ModeNameFromCode(code), reported[code - 1]);
    // Codes outside 1 to 14 all report "unknown".
    for (int code : {0, 15, 255}) EXPECT_EQ(ModeNameFromCode(static_cast<uint8_t>(code)), "unknown");

    // Only codes 1 to 5, 9 and 12 can be given by name, and only in exact lower case. Camel case,
    // capitals, a trailing blank and the other reported names all give -1.
    const struct {
        const char* name;
        int32_t code;
    } accepted[] = {{"none", 1},      {"digitalinput", 2}, {"digitaloutput", 3}, {"analoginput", 4},
                    {"analogoutput", 5}, {"servo", 9},     {"internalpullup", 12}, {"digitalInput", -1},
                    {"NONE", -1},     {"Servo", -1},       {"iic", -1},          {"lcd", -1},
                    {"stepper", -1},  {"ethernetshield", -1}, {"spi", -1},       {"wifirx", -1},
                    {"wifitx", -1},   {"unknown", -1},     {"", -1},             {"none ", -1}};
    for (const auto& c : accepted) EXPECT_EQ(ModeCodeFromName(c.name), c.code) << c.name;
}

// n delimiters give n+1 pieces and empty text gives none. Matches do not overlap: in "aaa" with
// "aa", the match at 0 resumes the search at 2, giving "" and "a".
TEST(PinCodecs, SplitStringKeepsEveryPieceUntrimmed) {
    using Pieces = std::vector<std::string>;
    const struct {
        const char* text;
        const char* delimiter;
        Pieces pieces;
    } cases[] = {
        {"", ";", {}},
        {"abc", ";", {"abc"}},
        {"RS=12;E=11", ";", {"RS=12", "E=11"}},
        {"a;", ";", {"a", ""}},
        {";a", ";", {"", "a"}},
        {"a;;b", ";", {"a", "", "b"}},
        {";", ";", {"", ""}},
        {";;", ";", {"", "", ""}},
        {" a ; b ", ";", {" a ", " b "}},
        {"192.168.0.177", ".", {"192", "168", "0", "177"}},
        {"a::b::", "::", {"a", "b", ""}},
        {"aaa", "aa", {"", "a"}},
        {"abc", "", {"abc"}},  // no caller passes an empty delimiter; it must end all the same
    };
    for (const auto& c : cases) EXPECT_EQ(SplitString(c.text, c.delimiter), c.pieces) << c.text;
}

// The query request is 0x04, the code's low byte, CR LF and a 0, and the returned length 5 counts
// that 0. Only the low 8 bits of the code are kept: -1 gives 0xFF and 256 gives 0x00.
TEST(QueryRequests, CodeByteTerminatorAndTrailingZero) {
    const struct {
        int32_t code;
        ByteList bytes;
    } cases[] = {{1, {0x04, 0x01, 0x0D, 0x0A, 0x00}},
                 {19, {0x04, 0x13, 0x0D, 0x0A, 0x00}},
                 {-1, {0x04, 0xFF, 0x0D, 0x0A, 0x00}},
                 {256, {0x04, 0x00, 0x0D, 0x0A, 0x00}}};
    for (const auto& c : cases) {
        RequestBuffer request{};
        // 0xEE in the sixth byte shows that nothing is written past the five returned.
        request.fill(0xEE);
        EXPECT_EQ(BuildQueryRequest(c.code, request.data()), 5u);
        EXPECT_EQ(ByteList(request.begin(), request.begin() + 6), Concat(c.bytes, {0xEE})) << c.code;
    }
}

// A pin query is 0x04, 0x0A, the pin byte, CR LF and a 0, six bytes in all. A pin text that
// PinNumberFromText refuses gets code -50, the message, length 0 and an untouched buffer.
TEST(QueryRequests, PinQueryOnlyForAPin) {
    const struct {
        const char* pin;
        int pinByte;  // -1: refused
    } cases[] = {{"13", 0x0D}, {"0", 0x00}, {"a5", 0x13}, {"A5", 0x13}, {"19", 0x13}, {"a0", 0x0E},
                 {"20", -1},   {"", -1},    {"07", -1},   {"a6", -1},   {"-1", -1},   {" 5", -1}};
    for (const auto& c : cases) {
        RequestBuffer request{};
        request.fill(0xEE);
        // The code and text are preset so that a success visibly overwrites them with 0 and an
        // empty text.
        int32_t code = 99;
        std::string text = "prior";
        const uint32_t length = BuildPinQueryRequest(c.pin, request.data(), code, text);
        if (c.pinByte < 0) {
            EXPECT_EQ(code, -50) << c.pin;
            EXPECT_EQ(text, "Invalid pin number");
            EXPECT_EQ(length, 0u);
            EXPECT_EQ(request[0], 0xEE) << "nothing is written";
            continue;
        }
        EXPECT_EQ(code, 0) << c.pin;
        EXPECT_EQ(text, "");
        EXPECT_EQ(length, 6u);
        EXPECT_EQ(ByteList(request.begin(), request.begin() + 7),
                  (ByteList{0x04, 0x0A, static_cast<uint8_t>(c.pinByte), 0x0D, 0x0A, 0x00, 0xEE}))
            << c.pin;
    }
}

struct ReplyCase {
    ByteList reply;  // as received, header included
    int16_t code;
    const char* text;  // nullptr: the text stays as it was
};

// Builds the request that would have asked for the reply's code byte, using 0 when the reply has
// no second byte. The count of bytes received goes in Reply, while the buffer behind it stays zero
// past that count.
std::string Parse(const ByteList& received, int16_t& code) {
    // The exchange's buffer: cleared, then filled with what arrived.
    RequestBuffer buffer{};
    std::copy(received.begin(), received.end(), buffer.begin());
    const ByteList request{0x04, received.size() > 1 ? received[1] : uint8_t{0}, 0x0D, 0x0A, 0x00};
    std::string text = "prior";
    code = ParseQueryReply(request.data(), 3, Reply{buffer.data(), static_cast<uint32_t>(received.size())}, text,
                           ValueType::number);
    return text;
}

// On failure the reply bytes are printed in decimal, so the case can be found.
void ExpectReplies(const std::vector<ReplyCase>& cases) {
    for (const auto& c : cases) {
        int16_t code = 0;
        const std::string text = Parse(c.reply, code);
        std::string shown;
        for (uint8_t b : c.reply) shown += std::to_string(b) + " ";
        EXPECT_EQ(code, c.code) << shown;
        EXPECT_EQ(text, c.text != nullptr ? c.text : "prior") << shown;
    }
}

// CR LF, the terminator appended to replies built by Concat.
const ByteList kEnd{0x0D, 0x0A};

// Code 0x01 prints four bytes as signed decimals joined by dots, so 0xFF gives -1 and 0x80 gives
// -128. A reply without CR LF still parses, but one data byte short gives -22 and leaves the text
// alone. Code 0x02 maps 1 to 3 to words; other bytes give -22 with the error message.
TEST(QueryReplies, NumbersAddressesAndWords) {
    // Codes 0x03 and 0x04 print unsigned dotted quads, and 0x07 and 0x09 take only 0 or 1. Code
    // 0x0E prints six upper-case hex bytes with no leading zero: 0x03 gives "3". Codes 0x0F to
    // 0x11 are 16 bits, low byte first: E8 03 is 0x03E8, or 1000. Code 0x12 maps 1 to "step" and 2
    // to "run".
    ExpectReplies({
        {{0x04, 0x01, 0x01, 0x00, 0x01, 0x00, 0x0D, 0x0A}, 0, "1.0.1.0"},
        {{0x04, 0x01, 0x01, 0x00, 0xFF, 0x80, 0x0D, 0x0A}, 0, "1.0.-1.-128"},
        {{0x04, 0x01, 0x7F, 0x00, 0x00, 0x00}, 0, "127.0.0.0"},
        {{0x04, 0x01, 0x01, 0x00, 0x01}, -22, nullptr},
        {{0x04, 0x02, 0x01, 0x0D, 0x0A}, 0, "none"},
        {{0x04, 0x02, 0x02, 0x0D, 0x0A}, 0, "ethernet"},
        {{0x04, 0x02, 0x03, 0x0D, 0x0A}, 0, "wifi"},
        {{0x04, 0x02, 0x00, 0x0D, 0x0A}, -22, "Could not parse response from Zentilo"},
        {{0x04, 0x02, 0x04, 0x0D, 0x0A}, -22, "Could not parse response from Zentilo"},
        {{0x04, 0x02}, -22, nullptr},
        {{0x04, 0x03, 0xC0, 0xA8, 0x00, 0xB1, 0x0D, 0x0A}, 0, "192.168.0.177"},
        {{0x04, 0x03, 0xFF, 0xFF, 0xFF, 0x00, 0x0D, 0x0A}, 0, "255.255.255.0"},
        {{0x04, 0x04, 0xFF, 0xFF, 0xFF, 0x00, 0x0D, 0x0A}, 0, "255.255.255.0"},
        {{0x04, 0x03, 0xC0, 0xA8, 0x00}, -22, nullptr},
        {{0x04, 0x07, 0x00, 0x0D, 0x0A}, 0, "0"},
        {{0x04, 0x09, 0x01, 0x0D, 0x0A}, 0, "1"},
        {{0x04, 0x07, 0x02, 0x0D, 0x0A}, -22, "Could not parse response from Zentilo"},
        {{0x04, 0x09, 0xFF, 0x0D, 0x0A}, -22, "Could not parse response from Zentilo"},
        {{0x04, 0x09}, -22, nullptr},
        {{0x04, 0x0E, 0xDE, 0xAD, 0xBE, 0xEF, 0xFE, 0xED, 0x0D, 0x0A}, 0, "DE:AD:BE:EF:FE:ED"},
        {{0x04, 0x0E, 0x00, 0x1A, 0x2B, 0x03, 0x4C, 0x5D, 0x0D, 0x0A}, 0, "0:1A:2B:3:4C:5D"},
        {{0x04, 0x0E, 0x0A, 0x0B, 0x10, 0x2D, 0x3E, 0x4F, 0x0D, 0x0A}, 0, "A:B:10:2D:3E:4F"},
        {{0x04, 0x0E, 0xDE, 0xAD, 0xBE, 0xEF, 0xFE}, -22, nullptr},
        {{0x04, 0x0F, 0xE8, 0x03, 0x0D, 0x0A}, 0, "1000"},  // low byte first
        {{0x04, 0x10, 0x00, 0x01, 0x0D, 0x0A}, 0, "256"},
        {{0x04, 0x11, 0x40, 0x9C, 0x0D, 0x0A}, 0, "40000"},
        {{0x04, 0x11, 0xFF, 0xFF, 0x0D, 0x0A}, 0, "65535"},
        {{0x04, 0x0F, 0xE8}, -22, nullptr},
        {{0x04, 0x12, 0x01, 0x0D, 0x0A}, 0, "step"},
        {{0x04, 0x12, 0x02, 0x0D, 0x0A}, 0, "run"},
        {{0x04, 0x12, 0x00, 0x0D, 0x0A}, -22, nullptr},
        {{0x04, 0x12, 0x03, 0x0D, 0x0A}, -22, nullptr},
    });
}

// Code 0x05 carries one mode byte for each of the 20 pins, 0 to 13 and then a0 to a5. Each pin
// gives a line ended by CR, and names come from ModeNameFromCode. Fewer than 20 bytes give -22.
TEST(QueryReplies, PinsAndModes) {
    std::string none;
    // Here the analog pins are spelled in lower case, "a0", unlike PinName's "A0".
    for (int i = 0; i < 14; ++i) none += "pin " + std::to_string(i) + ": none\r";
    for (int i = 0; i < 6; ++i) none += "pin a" + std::to_string(i) + ": none\r";
    const ByteList allOnes(20, 0x01);
    // The modes run through codes 0 to 16 and 255, so both ends of the known range and codes past
    // it show up as "unknown".
    const ByteList mixed{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09,
                         0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0xFF, 0x01, 0x01};
    // Code 0x06 names the pins of six roles and 0x08 of four, joined by ';'. Pin bytes 0x14 and
    // 0xFF print an empty name, as PinName does for numbers it does not know. Code 0x0A returns
    // one pin's mode; an unknown mode gives -22 with the text set to "unknown".
    ExpectReplies({
        {Concat(Concat({0x04, 0x05}, allOnes), kEnd), 0, none.c_str()},
        {Concat(Concat({0x04, 0x05}, mixed), kEnd), 0,
         "pin 0: unknown\rpin 1: none\rpin 2: digitalInput\rpin 3: digitalOutput\rpin 4: analogInput\r"
         "pin 5: analogOutput\rpin 6: iic\rpin 7: lcd\rpin 8: stepper\rpin 9: servo\rpin 10: ethernetShield\r"
         "pin 11: spi\rpin 12: internalPullup\rpin 13: wifiRx\rpin a0: wifiTx\rpin a1: unknown\r"
         "pin a2: unknown\rpin a3: unknown\rpin a4: none\rpin a5: none\r"},
        {Concat({0x04, 0x05}, ByteList(19, 0x01)), -22, nullptr},
        {{0x04, 0x06, 0x0C, 0x0B, 0x05, 0x04, 0x03, 0x02, 0x0D, 0x0A}, 0, "RS=12;E=11;D4=5;D5=4;D6=3;D7=2"},
        {{0x04, 0x06, 0x0E, 0x14, 0xFF, 0x00, 0x0D, 0x13, 0x0D, 0x0A}, 0, "RS=A0;E=;D4=;D5=0;D6=13;D7=A5"},
        {{0x04, 0x06, 0x0C, 0x0B, 0x05, 0x04, 0x03}, -22, nullptr},
        {{0x04, 0x08, 0x08, 0x09, 0x0A, 0x0B, 0x0D, 0x0A}, 0, "IN1=8;IN2=9;IN3=10;IN4=11"},
        {{0x04, 0x08, 0x0E, 0x13, 0x14, 0x00, 0x0D, 0x0A}, 0, "IN1=A0;IN2=A5;IN3=;IN4=0"},
        {{0x04, 0x08, 0x0E, 0x13, 0x14}, -22, nullptr},
        {{0x04, 0x0A, 0x0C, 0x01, 0x0D, 0x0A}, 0, "none"},
        {{0x04, 0x0A, 0x0C, 0x03, 0x0D, 0x0A}, 0, "digitalOutput"},
        {{0x04, 0x0A, 0x0C, 0x0E, 0x0D, 0x0A}, 0, "wifiTx"},
        {{0x04, 0x0A, 0x0C, 0x00, 0x0D, 0x0A}, -22, "unknown"},
        {{0x04, 0x0A, 0x0C, 0x0F, 0x0D, 0x0A}, -22, "unknown"},
        {{0x04, 0x0A, 0x0C}, -22, nullptr},
    });
}

// For codes 0x0D and 0x13 the text runs from the byte after the header up to the first 0 or the
// last byte received. A CR LF with no 0 before it stays in the text, and the bytes are copied
// without any check of their encoding.
TEST(QueryReplies, TextsEndAtTheirZeroOrAtTheLastByteReceived) {
    for (const uint8_t code : {uint8_t{0x0D}, uint8_t{0x13}}) {
        ExpectReplies({
            {{0x04, code, 'a', 'b', 'c', 0x00, 0x0D, 0x0A}, 0, "abc"},
            {{0x04, code, 'a', 'b', 'c', 0x0D, 0x0A}, 0, "abc\r\n"},
            {{0x04, code, 'a', 'b', 'c'}, 0, "abc"},
            {{0x04, code, 0x00, 0x0D, 0x0A}, 0, ""},
            {{0x04, code}, 0, ""},
            {{0x04, code, 0xC3, 0xA9, 0xFF, 0x00}, 0, "\xC3\xA9\xFF"},
        });
    }
    // A full buffer without a 00: the text stops at its end.
    RequestBuffer buffer{};
    // A buffer of 'x' with no 0 in it: the text is the whole buffer minus the two header bytes.
    buffer.fill('x');
    buffer[0] = 0x04;
    buffer[1] = 0x13;
    std::string text;
    const uint8_t request[] = {0x04, 0x13, 0x0D, 0x0A, 0x00};
    EXPECT_EQ(ParseQueryReply(request, 3, Reply{buffer.data(), kRequestBufferSize}, text, ValueType::text), 0);
    EXPECT_EQ(text, std::string(kRequestBufferSize - 2, 'x'));
}

// Codes 0x0B, 0x0C, 0x00, 0x14 and 0xFF give -4 and leave the text unchanged, even when the reply
// is only the header.
TEST(QueryReplies, CodesWithoutParserLeaveTheTextAlone) {
    ExpectReplies({
        {{0x04, 0x0B, 0x01, 0x0D, 0x0A}, -4, nullptr},
        {{0x04, 0x0C, 0x01, 0x0D, 0x0A}, -4, nullptr},
        {{0x04, 0x00, 0x0D, 0x0A}, -4, nullptr},
        {{0x04, 0x14, 0x0D, 0x0A}, -4, nullptr},
        {{0x04, 0xFF, 0x0D, 0x0A}, -4, nullptr},
        {{0x04, 0xFF}, -4, nullptr},
    });
}

// Unlike the query replies, this formatter takes the high byte first: 0x03, 0xE8 is 0x03E8, or
// 1000.
TEST(QueryReplies, BigEndianFormatterOfReadReplies) {
    EXPECT_EQ(FormatU16BigEndian(0x00, 0x00), "0");
    EXPECT_EQ(FormatU16BigEndian(0x03, 0xE8), "1000");
    EXPECT_EQ(FormatU16BigEndian(0xFF, 0xFF), "65535");
}

}  // namespace

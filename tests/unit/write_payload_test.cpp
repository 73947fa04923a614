// The write requests every valueID builds from its parameters, byte for byte, and how the
// board's replies to them read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "protocol/numbers.h"
#include "protocol/write.h"
#include "tests/unit/protocol_bytes.h"

using namespace corvalink;

namespace {

// Looks the valueID up by position in kWriteValueIDs. An unknown name marks the test failed
// without stopping it and falls back to index 0, so Build still runs and its result mismatches.
uint32_t IndexOf(const std::string& valueId) {
    for (uint32_t i = 0; i < kWriteValueIDs.size(); ++i)
        if (valueId == kWriteValueIDs[i]) return i;
    ADD_FAILURE() << valueId;
    return 0;
}

// "WP" for a plain refusal, "-50 <message>" for a precise one, else the requests in hex,
// " | " between them. Every request keeps its unsent 00 after 0D 0A.
std::string Build(const std::string& valueId, std::vector<std::string> tail) {
    // The port name comes first and the valueID second, so tail[0] is the third parameter:
    // {"13","1"} for outputstate gives {"COM3","outputstate","13","1"}.
    Parameters p{"COM3", valueId};
    p.insert(p.end(), tail.begin(), tail.end());
    WriteBuild out;
    const int16_t rc = BuildWriteRequests(IndexOf(valueId), p, out);
    // A refusal must be -50 with no requests queued. Only the message tells a precise refusal such
    // as "-50 Display text longer than 2041 bytes" from a plain "WP".
    if (rc != 0) {
        EXPECT_EQ(rc, -50);
        EXPECT_TRUE(out.requests.empty());
        return out.message.empty() ? "WP" : "-50 " + out.message;
    }
    std::string all;
    for (const WriteRequest& r : out.requests) {
        // Reads one byte past the sent length, so each request's buffer must be larger than its
        // length.
        EXPECT_EQ(r.bytes[r.length], 0) << "the 00 after the terminator";
        // Only length bytes are printed, as upper-case hex pairs with single spaces. The separator
        // goes between requests only, never before the first.
        all += (all.empty() ? "" : " | ") + HexBytes(r.bytes.data(), r.length);
    }
    return all;
}

// Joins n copies of s with nothing between them; an n of 0 gives an empty string.
std::string Repeat(const std::string& s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

// One table row: the valueID, the parameters after the port and valueID, and the exact string
// Build must return.
struct Case {
    const char* valueId;
    std::vector<std::string> tail;
    std::string expected;
};

void RunTable(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        std::string shown;
        // Each parameter is followed by " ; " in the failure message, so an empty parameter still
        // shows as an empty slot.
        for (const auto& t : c.tail) shown += t + " ; ";
        EXPECT_EQ(Build(c.valueId, c.tail), c.expected) << c.valueId << " ; " << shown;
    }
}

// Outputstate and analogwrite both send 03, a command byte, the pin and one value byte, then 0D
// 0A. Pin 13 goes out as a bare 0D. A value is read from its leading digits, so "12abc" is 12 and
// " +7" is 7, and parameters after the value are ignored.
TEST(WritePayload, OutputStateAndAnalogWrite) {
    std::vector<Case> cases = {
        {"outputstate", {"13", "1"}, "03 01 0D 01 0D 0A"},
        {"outputstate", {"2", "0"}, "03 01 02 00 0D 0A"},
        {"outputstate", {"7", "1", "extra"}, "03 01 07 01 0D 0A"},
        {"outputstate", {"13"}, "WP"},
        {"analogwrite", {"9", "12abc"}, "03 02 09 0C 0D 0A"},
        {"analogwrite", {"3", "0"}, "03 02 03 00 0D 0A"},
        {"analogwrite", {"11", "255"}, "03 02 0B FF 0D 0A"},
        {"analogwrite", {"10", "13"}, "03 02 0A 0D 0D 0A"},
        {"analogwrite", {"5", " +7"}, "03 02 05 07 0D 0A"},
        {"analogwrite", {"9"}, "WP"},
    };
    // Outputstate pins are exact decimal text: 2, 7 and 13 pass above. 0, 1, 14, 19, 20, analog
    // names, a leading zero or blank, trailing letters and an empty string are refused.
    for (const char* pin : {"0", "1", "14", "A0", "19", "20", "02", " 7", "7x", ""})
        cases.push_back({"outputstate", {pin, "1"}, "WP"});
    // The state must be exactly "0" or "1"; padding, other numbers and words are refused.
    for (const char* value : {"01", "true", "1 ", " 1", "2", ""}) cases.push_back({"outputstate", {"13", value}, "WP"});
    // Analogwrite refuses pins 2, 4, 12 and 13, while 3, 5, 9, 10 and 11 pass above.
    for (const char* pin : {"4", "2", "12", "13", "03", "A0"}) cases.push_back({"analogwrite", {pin, "1"}, "WP"});
    // The value must start with a number and fit one unsigned byte.
    for (const char* value : {"256", "-1", "abc", ""}) cases.push_back({"analogwrite", {"9", value}, "WP"});
    RunTable(cases);
}

// The motor type is matched without regard to case. A servo sends 01, a two-byte big-endian
// position and a required pin byte, and pins 13 and A0 are refused. A stepper sends 02 and the
// position only, ignoring anything after it. 3338 goes out as 0D 0A and -1 as FF FF.
TEST(WritePayload, MotorPosition) {
    RunTable({
        {"motorposition", {"Servo", "90", "9"}, "03 03 01 00 5A 09 0D 0A"},
        {"motorposition", {"SERVO", "-1", "3"}, "03 03 01 FF FF 03 0D 0A"},
        {"motorposition", {"servo", "3338", "10"}, "03 03 01 0D 0A 0A 0D 0A"},
        {"motorposition", {"servo", "90", "13"}, "WP"},
        {"motorposition", {"servo", "90", "A0"}, "WP"},
        {"motorposition", {"servo", "90"}, "WP"},
        {"motorposition", {"stepper", "-1"}, "03 03 02 FF FF 0D 0A"},
        {"motorposition", {"Stepper", "3338", "anything"}, "03 03 02 0D 0A 0D 0A"},
        {"motorposition", {"stepper", "256"}, "03 03 02 01 00 0D 0A"},
        {"motorposition", {"stepper"}, "WP"},
        {"motorposition", {"motor", "5"}, "WP"},
    });
}

// One number of a write: the parameters after the valueID and the request, each with "#" where
// the value and its bytes go; the values the field takes with their bytes, and those it refuses.
struct NumberField {
    const char* valueId;
    std::vector<std::string> tail;
    std::string request;
    // Pairs of value text and the bytes it must produce. An empty byte string means the value adds
    // nothing to the request.
    std::vector<std::pair<std::string, std::string>> accepted;
    std::vector<std::string> refused;
};

// Only the first '#' is replaced, so each request template holds exactly one.
std::string Substituted(std::string text, const std::string& by) {
    const size_t at = text.find('#');
    // No bytes at all: the blank after "#" goes too.
    return by.empty() ? text.erase(at, 2) : text.replace(at, 1, by);
}

// A number is sent only when its field holds it, signed or unsigned (-1 is FF FF or FF), or
// within the field's own range; never its low bits, and a refusal builds nothing.
TEST(WritePayload, NumbersTheirFieldsHold) {
    // Two-byte positions run from -32768 to 65535, with negatives in two's complement, so 65535
    // and -1 both send FF FF. A leading number is read and the rest ignored.
    const std::vector<std::pair<std::string, std::string>> position{
        {"-32768", "80 00"}, {"-1", "FF FF"}, {"0", "00 00"}, {"90", "00 5A"},
        {"3338", "0D 0A"},   {"65535", "FF FF"}, {"12abc", "00 0C"}, {" +7", "00 07"}};
    // Kept to its low 16 bits, 65626 would send 00 5A, the same as 90. Its refusal shows the whole
    // value is checked.
    const std::vector<std::string> notPosition{"-32769", "65536", "65626", "70000", "2147483647",
                                               "-2147483648", "2147483648", "abc", ""};
    // One-byte fields take -128 to 255. "0x20" is read as decimal 0, stopping at the x.
    const std::vector<std::pair<std::string, std::string>> byte{
        {"-128", "80"}, {"-1", "FF"}, {"0", "00"}, {"13", "0D"}, {"32", "20"}, {"255", "FF"}, {"0x20", "00"}};
    // The low bytes of 264 and 288 are 08 and 20, which the byte field would otherwise accept.
    const std::vector<std::string> notByte{"-129", "256", "264", "288", "65536", "-2147483648", "abc", ""};
    // Beyond what a double or a 32-bit integer holds, or no number at all.
    const std::vector<std::string> notFraction{"2147483648", "1e10", "1e300", "-1e300", "inf", "-inf",
                                               "nan", "1e400", "abc", ""};
    // Copies a and appends b, so each tone field adds its own refusals to the shared notFraction
    // list.
    const auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };

    // The tone frequency takes a comma or a point as decimal mark and drops the fraction toward
    // zero: "440,5" is 440, 01 B8, and "-0,9" is 0, while "-1" is refused. Durations stop at 1000
    // ms: "1" is 03 E8, and "1.0011" is 1001 ms and refused. An EEPROM address of 698 with two
    // bytes ends at 700 and passes; 699 is refused. SPI reads each ';'-separated value with its
    // base prefix, so "08" stops at the 8 and sends 00.
    const NumberField fields[] = {
        {"motorposition", {"servo", "#", "9"}, "03 03 01 # 09 0D 0A", position, notPosition},
        {"motorposition", {"stepper", "#"}, "03 03 02 # 0D 0A", position, notPosition},
        {"tone", {"8", "#", "0,25"}, "03 09 08 # 00 FA 0D 0A",
         {{"0", "00 00"}, {"440,5", "01 B8"}, {"1,000", "00 01"}, {"65535", "FF FF"}, {"65535,9", "FF FF"},
          {"0,5", "00 00"}, {",5", "00 00"}, {"-0,9", "00 00"}, {"0x10", "00 00"}},
         with({"65536", "-1", "-1,5", "70000", "2147483647,9"}, notFraction)},
        // Seconds, as milliseconds truncated toward zero: 1,001 s is 1000.999... ms.
        {"tone", {"8", "440,5", "#"}, "03 09 08 01 B8 # 0D 0A",
         {{"0", "00 00"}, {"0,25", "00 FA"}, {"0,001", "00 01"}, {"0.0009", "00 00"}, {"-0,0009", "00 00"},
          {"1", "03 E8"}, {"1.0009", "03 E8"}, {"1,001", "03 E8"}},
         with({"1.0011", "1,5", "-0,001", "-0,5", "-70"}, notFraction)},
        {"tone", {"#", "440,5", "0,25"}, "03 09 # 01 B8 00 FA 0D 0A", byte, notByte},
        {"iic", {"x", "#", "1", "5"}, "03 06 # 05 0D 0A", byte, notByte},
        {"iic", {"x", "32", "1", "#"}, "03 06 20 # 0D 0A", byte, notByte},
        // The count of the values that follow; more values than it names are not read.
        {"iic", {"x", "32", "#", "7", "8"}, "03 06 20 # 0D 0A",
         {{"0", ""}, {"1", "07"}, {"2", "07 08"}, {"2x", "07 08"}},
         {"3", "-1", "256", "258", "-2147483648", "abc", ""}},
        // Hexadecimal and octal are read here.
        {"spi", {"10", "#"}, "03 07 0A # 0D 0A",
         {{"-128", "80"}, {"-0x80", "80"}, {"-0200", "80"}, {"-1", "FF"}, {"0", "00"}, {"255", "FF"},
          {"0xFF", "FF"}, {"0377", "FF"}, {"08", "00"}, {"0x1F;17;010", "1F 11 08"}, {"-1;255;-128", "FF FF 80"}},
         {"-129", "-0x81", "256", "0x100", "0400", "4294967295", "0xFFFFFFFF", "-4294967295", "4294967296",
          "1;256;2", "x"}},
        {"eeprom", {"text", "#", "2", "ab"}, "03 05 # 00 02 61 62 0D 0A",
         {{"0", "00 00"}, {"13", "00 0D"}, {"698", "02 BA"}},
         {"699", "-1", "65536", "66000", "-65536", "4294967296", "abc", ""}},
    };
    // Every "#" in the tail becomes the value under test; the other parameters keep the field's
    // fixed example values.
    for (const NumberField& f : fields) {
        const auto call = [&](const std::string& value) {
            std::vector<std::string> tail = f.tail;
            for (auto& t : tail)
                if (t == "#") t = value;
            return Build(f.valueId, tail);
        };
        for (const auto& [value, bytes] : f.accepted)
            EXPECT_EQ(call(value), Substituted(f.request, bytes)) << f.valueId << " \"" << value << '"';
        // A refused value must build nothing at all, which shows as the plain "WP".
        for (const auto& value : f.refused) EXPECT_EQ(call(value), "WP") << f.valueId << " \"" << value << '"';
    }
}

TEST(WritePayload, DisplayStringFitsTheRequestOrIsRefused) {
    RunTable({
        {"displaystring", {"1", "Hi"}, "03 04 01 48 69 00 0D 0A"},
        {"displaystring", {"2", ""}, "03 04 02 00 0D 0A"},
        {"displaystring", {" 2x", "A"}, "03 04 02 41 00 0D 0A"},
        {"displaystring", {"1", "a\r\nb"}, "03 04 01 61 0D 0A 62 00 0D 0A"},
        {"displaystring", {"1", "\xE9"}, "03 04 01 E9 00 0D 0A"},
        {"displaystring", {"1"}, "WP"},
        {"displaystring", {"1", std::string(2042, 'x')}, "-50 Display text longer than 2041 bytes"},
    });
    for (const char* line : {"0", "3", "-1", "abc", ""}) EXPECT_EQ(Build("displaystring", {line, "Hi"}), "WP");

    // 3 header bytes, 2041 text bytes, the 00 mark and 0D 0A make 2047 bytes, printed as 2047 hex
    // pairs with 2046 spaces between them.
    const std::string longest = Build("displaystring", {"1", std::string(2041, 'x')});
    EXPECT_EQ(longest.size(), 2047u * 3 - 1) << "2047 bytes sent, the 00 in the last byte of the buffer";
    EXPECT_EQ(longest.substr(0, 11), "03 04 01 78");
    // The last three bytes are the text's 00 mark and the terminator.
    EXPECT_EQ(longest.substr(longest.size() - 8), "00 0D 0A");
}

// An EEPROM request is 03 05, a two-byte address, a two-byte count, the data and 0D 0A. For text
// the count is a maximum: "Hello World" with 5 sends "Hello", and "Hi" with 5 sends count 2.
// Address plus requested count must stay within 700 even when the text is shorter, so 690 with 11
// is refused for one byte. Numbers are 1, 2 or 8 bytes each, big-endian and signed, and the count
// sent is the total: two 2-byte values send 00 04. Widths 3 and 4 are refused.
TEST(WritePayload, EepromOneRequest) {
    RunTable({
        {"eeprom", {"text", "10", "5", "Hello World"}, "03 05 00 0A 00 05 48 65 6C 6C 6F 0D 0A"},
        {"eeprom", {"text", "10", "5", "Hi"}, "03 05 00 0A 00 02 48 69 0D 0A"},
        {"eeprom", {"TEXT", "10", "0", "Hi"}, "03 05 00 0A 00 00 0D 0A"},
        {"eeprom", {"text", "10", "5", ""}, "03 05 00 0A 00 00 0D 0A"},
        {"eeprom", {"text", "700", "0", "ab"}, "03 05 02 BC 00 00 0D 0A"},
        {"eeprom", {"text", "701", "0", "ab"}, "WP"},
        {"eeprom", {"text", "10", "65537", "ab"}, "WP"},
        {"eeprom", {"text", "0", "701", "ab"}, "WP"},
        {"eeprom", {"text", "13", "2", "\r\n"}, "03 05 00 0D 00 02 0D 0A 0D 0A"},
        {"eeprom", {"text", "690", "10", "x"}, "03 05 02 B2 00 01 78 0D 0A"},
        {"eeprom", {"text", "690", "11", "x"}, "WP"},
        {"eeprom", {"text", "-1", "2", "x"}, "WP"},
        {"eeprom", {"text", "10", "-1", "x"}, "WP"},
        {"eeprom", {"text", "10", "5"}, "WP"},
        {"eeprom", {"txt", "10", "5", "x"}, "WP"},
        {"eeprom", {"text", "abc", "5", "x"}, "WP"},
        {"eeprom", {"text", "10", "", "x"}, "WP"},
        {"eeprom", {"text", "4294967296", "1", "x"}, "WP"},
        {"eeprom", {"number", "0", "2", "1000", "-2"}, "03 05 00 00 00 04 03 E8 FF FE 0D 0A"},
        {"eeprom", {"number", "0", "1", "127", "-128", "12abc"}, "03 05 00 00 00 03 7F 80 0C 0D 0A"},
        {"eeprom", {"number", "0", "1", "128"}, "WP"},
        {"eeprom", {"number", "0", "1", "-129"}, "WP"},
        {"eeprom", {"number", "0", "2", "32767", "-32768"}, "03 05 00 00 00 04 7F FF 80 00 0D 0A"},
        {"eeprom", {"number", "0", "2", "32768"}, "WP"},
        {"eeprom", {"number", "0", "8", "-2"}, "03 05 00 00 00 08 FF FF FF FF FF FF FF FE 0D 0A"},
        {"eeprom", {"number", "0", "8", "9223372036854775807"}, "03 05 00 00 00 08 7F FF FF FF FF FF FF FF 0D 0A"},
        {"eeprom", {"number", "0", "8", "9223372036854775808"}, "WP"},
        {"eeprom", {"number", "0", "4", "1"}, "WP"},
        {"eeprom", {"number", "0", "3", "1"}, "WP"},
        {"eeprom", {"number", "20", "4"}, "03 05 00 14 00 00 0D 0A"},
        {"eeprom", {"number", "699", "2"}, "WP"},
        {"eeprom", {"number", "0", "2", "1", "abc"}, "WP"},
        {"eeprom", {"number", "690", "2", "1", "2", "3", "4", "5"},
         "03 05 02 B2 00 0A 00 01 00 02 00 03 00 04 00 05 0D 0A"},
        {"eeprom", {"number", "690", "2", "1", "2", "3", "4", "5", "6"}, "-50 EEPROM data beyond address 700"},
    });
}

// Data beyond one request goes out in windows of 55 bytes, each at its own address.
TEST(WritePayload, EepromWindows) {
    // Sixty digits at address 100 split into a 55-byte window and a second window of 5 bytes at
    // address 155, 0x9B, holding "56789".
    const std::string digits = Repeat("0123456789", 6);
    std::string first = "03 05 00 64 00 37";
    // The i-th data byte is the ASCII digit i mod 10, from 0x30 to 0x39.
    for (int i = 0; i < 55; ++i) first += " 3" + std::to_string(i % 10);
    EXPECT_EQ(Build("eeprom", {"text", "100", "60", digits}),
              first + " 0D 0A | 03 05 00 9B 00 05 35 36 37 38 39 0D 0A");

    // 54 and 55 bytes still fit in one request; 55, 0x37, is the largest window.
    EXPECT_EQ(Build("eeprom", {"text", "0", "54", std::string(54, 'A')}),
              "03 05 00 00 00 36" + Repeat(" 41", 54) + " 0D 0A");
    EXPECT_EQ(Build("eeprom", {"text", "0", "55", std::string(55, 'A')}),
              "03 05 00 00 00 37" + Repeat(" 41", 55) + " 0D 0A");

    // Seven 8-byte numbers make 56 bytes, so the seventh is split. Its seven zero bytes end the
    // first window, and its last byte, 07, goes alone into a second window at address 55.
    std::vector<std::string> values{"number", "0", "8"};
    for (int v = 1; v <= 7; ++v) values.push_back(std::to_string(v));
    std::string numbers = "03 05 00 00 00 37";
    for (int v = 1; v <= 6; ++v) numbers += " 00 00 00 00 00 00 00 0" + std::to_string(v);
    EXPECT_EQ(Build("eeprom", values), numbers + Repeat(" 00", 7) + " 0D 0A | 03 05 00 37 00 01 07 0D 0A");

    // The whole EEPROM: 13 windows, the last one short; the same from 350 two-byte numbers.
    std::vector<std::string> many{"number", "0", "2"};
    // 350 two-byte values fill the same 700 bytes as the 700 characters of text.
    many.insert(many.end(), 350, "1");
    for (const auto& tail : {std::vector<std::string>{"text", "0", "700", std::string(700, 'z')}, many}) {
        Parameters p{"COM3", "eeprom"};
        p.insert(p.end(), tail.begin(), tail.end());
        WriteBuild out;
        // Called directly with the full parameter list, port and valueID included.
        ASSERT_EQ(BuildEepromWritePayload(p, out), 0);
        ASSERT_EQ(out.requests.size(), 13u);
        for (size_t k = 0; k < 13; ++k) {
            const WriteRequest& r = out.requests[k];
            const uint32_t count = k < 12 ? 55 : 40;
            char head[32];
            const auto address = static_cast<unsigned>(55 * k);
            // The header holds the window's two-byte address and its count: window 12 starts at
            // 660, giving "03 05 02 94 00 28" for its 40 bytes.
            snprintf(head, sizeof head, "03 05 %02X %02X 00 %02X", address >> 8, address & 255, count);
            EXPECT_EQ(HexBytes(r.bytes.data(), 6), head) << "window " << k;
            // Each request is 6 header bytes, the data and 0D 0A.
            EXPECT_EQ(r.length, count + 8);
        }
    }
    // A 351st value needs 702 bytes and is refused with the precise message.
    many.push_back("1");
    EXPECT_EQ(Build("eeprom", many), "-50 EEPROM data beyond address 700");
}

// For I2C the first parameter is not used. The address byte follows 03 06, then exactly as many
// values as the count names. Values are read only that far, so a non-number after them does not
// matter. "0x" reads as 0.
TEST(WritePayload, IicAndSpi) {
    std::vector<Case> cases = {
        {"iic", {"x", "32", "2", "1", "255"}, "03 06 20 01 FF 0D 0A"},
        {"iic", {"", "-1", "1", "-1"}, "03 06 FF FF 0D 0A"},
        {"iic", {"x", "32", "0", "abc"}, "03 06 20 0D 0A"},
        {"iic", {"x", "32", "1", "7", "abc"}, "03 06 20 07 0D 0A"},
        {"iic", {"x", "13", "1", "10"}, "03 06 0D 0A 0D 0A"},
        {"iic", {"x", "32", "1", "0x"}, "03 06 20 00 0D 0A"},
        {"iic", {"x", "32", "3", "1", "2"}, "WP"},
        {"iic", {"x", "32", "abc"}, "WP"},
        {"iic", {"x", "32"}, "WP"},
        {"spi", {"10", "0x1F;17;010"}, "03 07 0A 1F 11 08 0D 0A"},
        {"spi", {"2", ""}, "03 07 02 0D 0A"},
        {"spi", {"5", "13;10"}, "03 07 05 0D 0A 0D 0A"},
        {"spi", {"5", " 7"}, "03 07 05 07 0D 0A"},
        {"spi", {"5"}, "WP"},
        {"spi", {"5", "1;" + Repeat("1;", 2041) + "1"}, "-50 SPI data longer than 2042 bytes"},
    };
    // Pins 0, 1 and 11 are refused, and so are a leading zero, an analog name and an empty pin.
    for (const char* pin : {"1", "11", "0", "02", "A0", ""}) cases.push_back({"spi", {pin, "1"}, "WP"});
    // SPI data must be ';'-separated numbers with no empty entry, and each must fit one byte.
    for (const char* data : {"1;", ";1", "1;;2", ";", "4294967296", "x"}) cases.push_back({"spi", {"5", data}, "WP"});
    RunTable(cases);

    // 2042 one-byte values, 3 header bytes and 0D 0A make the same 2047-byte maximum as display
    // text. One more value is refused with the message above.
    const std::string longest = Build("spi", {"5", Repeat("1;", 2041) + "1"});
    EXPECT_EQ(longest.size(), 2047u * 3 - 1);
    // 255 values at most: an I2C request can never outgrow its buffer.
    std::vector<std::string> iic{"x", "32", "255"};
    iic.insert(iic.end(), 255, "9");
    // 3 header bytes, 255 values and 0D 0A make 260 bytes.
    EXPECT_EQ(Build("iic", iic).size(), 260u * 3 - 1);
}

// Tone sends the pin byte, then the frequency and the duration in milliseconds, each as two
// big-endian bytes. "0.1" seconds becomes 100 ms, 00 64, and 3338 Hz is 0D 0A.
TEST(WritePayload, Tone) {
    std::vector<Case> cases = {
        {"tone", {"8", "440,5", "0,25"}, "03 09 08 01 B8 00 FA 0D 0A"},
        {"tone", {"8", "440", "1"}, "03 09 08 01 B8 03 E8 0D 0A"},
        {"tone", {"8", "440", "1,5"}, "WP"},
        {"tone", {"8", "440", "-0,5"}, "WP"},
        {"tone", {"13", "3338", "0.1"}, "03 09 0D 0D 0A 00 64 0D 0A"},
        {"tone", {"8", "440"}, "WP"},
        {"tone", {"8"}, "WP"},
    };
    RunTable(cases);
}

TEST(WritePayload, SteppercontinuouslySendsNothing) {
    // These parameters build no request, which shows as the plain refusal.
    EXPECT_EQ(Build("steppercontinuously", {"1", "2", "3"}), "WP");
}

// The parser appends to text what the reply holds for the request's command, or returns a negative
// code. It returns -22 for a reply that is too short or does not match, and -4 for command bytes
// 00, 08, 0A and FF, which leave text as it was. Single values are read signed, so FF is -1 and
// 0x80 is -128. Positions are two big-endian bytes. An echoed display line reads as 0. EEPROM data
// is copied as text up to the bytes received. I2C and SPI bytes come out as FormatHexByte values,
// each followed by a blank.
TEST(WriteReply, RenderedByTheRequestsCode) {
    const struct {
        std::vector<uint8_t> request;
        std::vector<uint8_t> reply;
        const char* before;
        const char* text;
        int16_t code;
    } cases[] = {
        {{3, 1, 13, 1, 13, 10}, {3, 1, 13, 0, 1, 13, 10}, "", "1", 0},
        {{3, 1, 13, 1, 13, 10}, {3, 1, 13, 0, 0xFF, 13, 10}, "", "-1", 0},
        {{3, 2, 9, 0x80, 13, 10}, {3, 2, 9, 0, 0x80, 13, 10}, "", "-128", 0},
        {{3, 1, 13, 1, 13, 10}, {3, 1, 13, 10}, "", "", -22},  // byte 4 never came
        {{3, 3, 1, 0, 90, 9, 13, 10}, {3, 3, 1, 0, 0}, "", "", -22},
        {{3, 9, 8, 1, 0xB8, 0, 0xFA, 13, 10}, {3, 9, 8}, "", "", -22},
        {{3, 1, 13, 1, 13, 10}, {3, 1, 13, 0, 5, 13, 10}, "x", "x5", 0},
        {{3, 3, 1, 0, 90, 9, 13, 10}, {3, 3, 1, 0, 0, 90, 13, 10}, "", "90", 0},
        {{3, 3, 1, 1, 0, 9, 13, 10}, {3, 3, 1, 0, 1, 0, 13, 10}, "", "256", 0},
        {{3, 4, 1, 'H', 'i', 0, 13, 10}, {3, 4, 1, 'H', 'i', 0, 13, 10}, "", "0", 0},
        {{3, 4, 1, 'H', 'i', 0, 13, 10}, {3, 4, 1, 13, 10}, "", "0", 0},
        {{3, 4, 1, 'H', 'i', 0, 13, 10}, {3, 4, 2, 'H', 'i', 0, 13, 10}, "", "Invalid response from Zetnilo", -22},
        {{3, 5, 0, 10, 0, 3, 'a', 'b', 'c', 13, 10}, {3, 5, 0, 10, 0, 3, 'a', 'b', 'c', 13, 10}, "", "abc", 0},
        {{3, 5, 0, 10, 0, 0, 13, 10}, {3, 5, 0, 10, 0, 0, 13, 10}, "", "", 0},
        {{3, 5, 0, 10, 0, 1, 'a', 13, 10}, {3, 5, 0, 10, 0xFF, 0xFF, 'a', 'b'}, "", "ab", 0},  // as far as it came
        {{3, 6, 32, 31, 10, 13, 10}, {3, 6, 32, 0, 2, 0x1F, 0x0A, 13, 10}, "", "0x1f 0xa ", 0},
        {{3, 7, 10, 0, 0xFF, 0x10, 13, 10}, {3, 7, 10, 0, 3, 0, 0xFF, 0x10, 13, 10}, "", "0x0 0xff 0x10 ", 0},
        {{3, 6, 32, 13, 10}, {3, 6, 32, 0, 0, 13, 10}, "", "", 0},
        {{3, 9, 8, 1, 0xB8, 0, 0xFA, 13, 10}, {3, 9, 8, 0x7F, 13, 10}, "", "127", 0},
        {{3, 9, 8, 1, 0xB8, 0, 0xFA, 13, 10}, {3, 9, 8, 0xFF, 13, 10}, "", "-1", 0},
        {{3, 9, 8, 1, 0xB8, 0, 0xFA, 13, 10}, {3, 9, 8, 1, 0xB8, 0, 0xFA, 13, 10}, "", "1", 0},
        {{3, 8, 13, 10}, {3, 8, 13, 10}, "kept", "kept", -4},
        {{3, 0, 13, 10}, {3, 0, 13, 10}, "kept", "kept", -4},
        {{3, 0x0A, 13, 10}, {3, 0x0A, 13, 10}, "kept", "kept", -4},
        {{3, 0xFF, 13, 10}, {3, 0xFF, 13, 10}, "kept", "kept", -4},
    };
    for (const auto& c : cases) {
        // The reply sits in a buffer that is larger and cleared, as the exchange leaves it.
        std::vector<uint8_t> buffer(kRequestBufferSize, 0);
        std::copy(c.reply.begin(), c.reply.end(), buffer.begin());
        std::string text = c.before;
        // The received length bounds the parse, not the buffer size: the EEPROM reply that names
        // FF FF bytes yields only the "ab" that arrived.
        const Reply reply{buffer.data(), static_cast<uint32_t>(c.reply.size())};
        // The request length leaves out the trailing 0D 0A, so a 6-byte outputstate request passes
        // 4.
        const auto length = static_cast<uint32_t>(c.request.size() - 2);
        EXPECT_EQ(ParseWriteReply(c.request.data(), length, reply, text, ValueType::number), c.code)
            << HexBytes(c.reply.data(), c.reply.size());
        EXPECT_EQ(text, c.text) << HexBytes(c.reply.data(), c.reply.size());
    }
}

// Lower-case hex after "0x" with no leading zero: 0x0A gives "0xa" and 0x10 gives "0x10".
TEST(WriteReply, FormatHexByte) {
    const std::pair<uint8_t, const char*> cases[] = {
        {0x00, "0x0"}, {0x01, "0x1"},   {0x0A, "0xa"},   {0x0F, "0xf"},   {0x10, "0x10"},
        {0x1F, "0x1f"}, {0x7F, "0x7f"}, {0x80, "0x80"}, {0xAB, "0xab"}, {0xFF, "0xff"},
    };
    for (const auto& [byte, text] : cases) EXPECT_EQ(FormatHexByte(byte), text);
}

}  // namespace

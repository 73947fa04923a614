// The set payload builders as pure logic: value text to the whole message and its length, or a
// refusal that sends nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "protocol/error_codes.h"
#include "protocol/set_payloads.h"
#include "tests/unit/protocol_bytes.h"

using namespace corvalink;

namespace {

// CheckPayload sets up the buffer as Zentilo_Set would, with kMsgSet and the SetCode in the first
// two bytes, and runs one builder from kSetPayloadOffset. For an accepted value it judges the
// whole message and the zero byte after it. For a refusal it checks that the length is left at the
// preset 99 and the expected message is set. Each test walks a table of value texts per builder:
// value words, ranged numbers and IPv4 addresses, MAC addresses, pin lists, texts and pin modes.
constexpr char kRefused[] = "refused";

// One table row: the builder, the code placed at offset 1, the value text and the expected
// message.
struct PayloadCase {
    PayloadBuilder build;
    SetCode code;
    std::string value;
    const char* expected;  // the message as sent, or kRefused
};

// Runs one builder as Zentilo_Set does: a zeroed buffer with 05 and the code before offset 2.
using Builder = std::function<int16_t(const std::string&, RequestBuffer&, uint32_t, BuiltRequest&)>;

void CheckPayload(const Builder& build, SetCode code, const std::string& value, const std::string& expected,
                  const std::string& refusalMessage = "") {
    RequestBuffer request{};
    request[0] = kMsgSet;
    request[1] = code;
    BuiltRequest out;
    // 99 is a length no builder here produces, so a refusal that touched the length shows up.
    out.length = 99;
    const int16_t rc = build(value, request, kSetPayloadOffset, out);
    // The value is cut to 40 characters so the 2041-byte texts stay readable in failure output.
    const std::string shown = std::to_string(code) + " \"" + value.substr(0, 40) + "\"";
    // The comparison is by text, so rows holding kRefused take this branch.
    if (expected != kRefused) {
        ASSERT_EQ(rc, kErrNone) << shown;
        EXPECT_EQ(HexBytes(request.data(), out.length), expected) << shown;
        // The buffer starts zeroed, so a nonzero byte here means the builder wrote past the length
        // it reported.
        EXPECT_EQ(request[out.length], 0x00) << shown << ": the 00 after 0D 0A";
        EXPECT_EQ(out.message, "") << shown;
    } else {
        EXPECT_EQ(rc, kErrWrongParameter) << shown;
        EXPECT_EQ(out.length, 99u) << shown;
        EXPECT_EQ(out.message, refusalMessage) << shown;
    }
}

TEST(SetPayloads, ValueWords) {
    // Booleans take exactly "1" or "0", and the other words must match exactly, case included. The
    // chosen word becomes one byte between the code and 0D 0A; "ethernet", for example, is 02.
    const PayloadCase cases[] = {
        {BuildBooleanPayload, kSetCursorOn, "1", "05 01 01 0D 0A"},
        {BuildBooleanPayload, kSetCursorOn, "0", "05 01 00 0D 0A"},
        {BuildBooleanPayload, kSetStepperEngaged, "1", "05 12 01 0D 0A"},
        {BuildBooleanPayload, kSetCursorOn, "true", kRefused},
        {BuildBooleanPayload, kSetCursorOn, "01", kRefused},
        {BuildBooleanPayload, kSetCursorOn, " 1", kRefused},
        {BuildBooleanPayload, kSetCursorOn, "1 ", kRefused},
        {BuildBooleanPayload, kSetCursorOn, "", kRefused},
        {BuildLanTypePayload, kSetLanType, "none", "05 03 01 0D 0A"},
        {BuildLanTypePayload, kSetLanType, "ethernet", "05 03 02 0D 0A"},
        {BuildLanTypePayload, kSetLanType, "wifi", "05 03 03 0D 0A"},
        {BuildLanTypePayload, kSetLanType, "Wifi", kRefused},
        {BuildLanTypePayload, kSetLanType, " wifi", kRefused},
        {BuildStepperModePayload, kSetStepperMode, "step", "05 13 01 0D 0A"},
        {BuildStepperModePayload, kSetStepperMode, "run", "05 13 02 0D 0A"},
        {BuildStepperModePayload, kSetStepperMode, "RUN", kRefused},
    };
    for (const auto& c : cases) CheckPayload(c.build, c.code, c.value, c.expected);
}

// A number is sent only when its field holds it, signed or unsigned; never its low bits.
TEST(SetPayloads, NumbersTheirFieldsHold) {
    // U16 fields accept -32768 through 65535, high byte first, with negatives in two's complement,
    // so -1 and 65535 both give FF FF. Reading takes the leading decimal number, allowing a
    // leading space and sign, and drops the rest: "12abc" gives 12, "0x10" gives 0 and "65535.9"
    // gives 65535. Text with no digits is refused. "3338" comes out as 0D 0A, sent unchanged.
    const struct {
        PayloadBuilder build;
        std::vector<SetCode> codes;
        std::vector<std::pair<std::string, const char*>> accepted;  // value, payload bytes
        std::vector<std::string> refused;
    } fields[] = {
        {BuildU16Payload,
         {kSetStepperVelocity, kSetStepperAcceleration, kSetStepperMaxVelocity},
         {{"-32768", "80 00"}, {"-1", "FF FF"}, {"0", "00 00"}, {"1000", "03 E8"}, {"3338", "0D 0A"},
          {"65535", "FF FF"}, {"12abc", "00 0C"}, {" +42", "00 2A"}, {"0x10", "00 00"}, {"65535.9", "FF FF"}},
         {"-32769", "65536", "65537", "70000", "-2147483648", "2147483647", "2147483648", "abc", "", "-"}},
        {BuildIpv4Payload,
         {kSetEthernetIp, kSetEthernetSubnetMask},
         {{"192.168.1.10", "C0 A8 01 0A"}, {"0.0.0.0", "00 00 00 00"}, {"255.255.255.255", "FF FF FF FF"},
          {"255.255.255.0", "FF FF FF 00"}, {"13.10.0.0", "0D 0A 00 00"}, {" 1.2.3.4x", "01 02 03 04"},
          {"-0.+1.2.3", "00 01 02 03"}},
         {"192.168.1.300", "256.0.0.1", "0.0.0.-1", "-1.0.0.0", "1.2.3.2147483648", "10.0.0.1.7", "1.2.3.4.",
          "192.168.1", "", "192..168.1", "192.168.1.", "1.2.3.x", "...."}},
    };
    // For IPv4, each of exactly four non-empty parts must be 0 to 255. Parts may carry a sign, and
    // text after the fourth part's number is ignored, but a trailing dot or a fifth part is
    // refused.
    for (const auto& field : fields) {
        for (const SetCode code : field.codes) {
            char head[8];
            // Builds the expected prefix "05 XX " in the same upper-case two-digit hex that
            // HexBytes prints; the 8-byte buffer fits its six characters and the terminator.
            std::snprintf(head, sizeof head, "05 %02X ", static_cast<unsigned>(code));
            for (const auto& [value, bytes] : field.accepted)
                CheckPayload(field.build, code, value, head + std::string(bytes) + " 0D 0A");
            for (const auto& value : field.refused) CheckPayload(field.build, code, value, kRefused);
        }
    }
}

TEST(SetPayloads, MacAddresses) {
    // The address must be exactly six two-digit hex pairs, in either case, with ':' or '-' between
    // them in any mix. Dots, single digits, missing separators, a seventh pair and any surrounding
    // space are refused. Pair bytes 0D 0A inside the address go out unchanged.
    const PayloadCase cases[] = {
        {BuildMacPayload, kSetEthernetMac, "de:AD:be:EF:00:01", "05 09 DE AD BE EF 00 01 0D 0A"},
        {BuildMacPayload, kSetEthernetMac, "DE-AD:BE-EF:00-01", "05 09 DE AD BE EF 00 01 0D 0A"},
        {BuildMacPayload, kSetEthernetMac, "00:1A:2B:0D:0A:5D", "05 09 00 1A 2B 0D 0A 5D 0D 0A"},
        {BuildMacPayload, kSetEthernetMac, "1:2:3:4:5:6", kRefused},
        {BuildMacPayload, kSetEthernetMac, "DE.AD.BE.EF.00.01", kRefused},
        {BuildMacPayload, kSetEthernetMac, "DE:AD:BE:EF:00:1", kRefused},
        {BuildMacPayload, kSetEthernetMac, "DE:AD:BE:EF:00:01 ", kRefused},
        {BuildMacPayload, kSetEthernetMac, " DE:AD:BE:EF:00:01", kRefused},
        {BuildMacPayload, kSetEthernetMac, "DE:AD:BE:EF:00:01:02", kRefused},
        {BuildMacPayload, kSetEthernetMac, "GG:AD:BE:EF:00:01", kRefused},
        {BuildMacPayload, kSetEthernetMac, "DEADBEEF0001", kRefused},
    };
    for (const auto& c : cases) CheckPayload(c.build, c.code, c.value, c.expected);
}

TEST(SetPayloads, PinListsOverTheirDefaults) {
    // An empty LCD value sends the default pins 12, 11, 5, 4, 3, 2. Otherwise exactly six
    // ';'-separated entries are required, with keys in any case and order. A repeated key keeps
    // its last value and unnamed slots keep their defaults, so six "rs" entries send RS 6. Pins
    // are 0 to 19 without a leading zero, or A0 to A5 as 14 to 19.
    const PayloadCase cases[] = {
        {BuildLcdSettingPayload, kSetLcdSetting, "", "05 0A 0C 0B 05 04 03 02 0D 0A"},
        {BuildLcdSettingPayload, kSetLcdSetting, "RS=7;E=8;D4=9;D5=10;D6=11;D7=12", "05 0A 07 08 09 0A 0B 0C 0D 0A"},
        {BuildLcdSettingPayload, kSetLcdSetting, "d7=a0;d6=a1;d5=a2;d4=a3;e=a4;rs=a5",
         "05 0A 13 12 11 10 0F 0E 0D 0A"},
        {BuildLcdSettingPayload, kSetLcdSetting, "rs=1;rs=2;rs=3;rs=4;rs=5;rs=6", "05 0A 06 0B 05 04 03 02 0D 0A"},
        {BuildLcdSettingPayload, kSetLcdSetting, "RS=13;E=10;D4=0;D5=19;D6=A0;D7=9", "05 0A 0D 0A 00 13 0E 09 0D 0A"},
        {BuildLcdSettingPayload, kSetLcdSetting, "RS=7;E=8;D4=9;D5=10;D6=11", kRefused},
        {BuildLcdSettingPayload, kSetLcdSetting, "RS=7;E=8;D4=9;D5=10;D6=11;D7=12;", kRefused},
        {BuildLcdSettingPayload, kSetLcdSetting, ";;;;;", kRefused},
        {BuildLcdSettingPayload, kSetLcdSetting, "RS = 7;E=8;D4=9;D5=10;D6=11;D7=12", kRefused},
        {BuildLcdSettingPayload, kSetLcdSetting, "RS=7=8;E=8;D4=9;D5=10;D6=11;D7=12", kRefused},
        {BuildLcdSettingPayload, kSetLcdSetting, "RS=07;E=8;D4=9;D5=10;D6=11;D7=12", kRefused},
        {BuildLcdSettingPayload, kSetLcdSetting, "RS=20;E=8;D4=9;D5=10;D6=11;D7=12", kRefused},
        {BuildLcdSettingPayload, kSetLcdSetting, "X=1;E=8;D4=9;D5=10;D6=11;D7=12", kRefused},
        {BuildStepperSettingPayload, kSetStepperSetting, "in1=2;in2=3;in3=4;in4=5", "05 0C 02 03 04 05 0D 0A"},
        {BuildStepperSettingPayload, kSetStepperSetting, "in1=2;in1=3;in1=4;in1=5", "05 0C 05 09 0A 0B 0D 0A"},
        {BuildStepperSettingPayload, kSetStepperSetting, "IN4=A5;IN3=A4;IN2=A3;IN1=A2", "05 0C 10 11 12 13 0D 0A"},
        {BuildStepperSettingPayload, kSetStepperSetting, "", kRefused},
        {BuildStepperSettingPayload, kSetStepperSetting, "in1=2;in2=3;in3=4", kRefused},
        {BuildStepperSettingPayload, kSetStepperSetting, "rs=1;in2=3;in3=4;in4=5", kRefused},
        {BuildStepperSettingPayload, kSetStepperSetting, "in1=2;in2=3;in3=4;in4=20", kRefused},
        {BuildWifiSettingPayload, kSetWifiSetting, "RX=2;TX=3", "05 06 02 03 0D 0A"},
        {BuildWifiSettingPayload, kSetWifiSetting, "tx=A1;rx=A0", "05 06 0E 0F 0D 0A"},
        {BuildWifiSettingPayload, kSetWifiSetting, "rx=2;rx=3", "05 06 03 00 0D 0A"},
        {BuildWifiSettingPayload, kSetWifiSetting, "tx=4;tx=5", "05 06 00 05 0D 0A"},
        {BuildWifiSettingPayload, kSetWifiSetting, "rx=2", kRefused},
        {BuildWifiSettingPayload, kSetWifiSetting, "", kRefused},
        {BuildWifiSettingPayload, kSetWifiSetting, "rx=2;tx=3;rx=4", kRefused},
        {BuildWifiSettingPayload, kSetWifiSetting, "rx=2;tx=20", kRefused},
    };
    // Stepper lists need exactly four entries and refuse an empty value; repeating in1 leaves in2
    // to in4 at 9, 10 and 11. Wi-Fi lists need exactly two entries, sent rx then tx, and a slot
    // left unnamed stays 0.
    for (const auto& c : cases) CheckPayload(c.build, c.code, c.value, c.expected);
}

TEST(SetPayloads, TextsUpToWhatTheBufferHolds) {
    // Text goes out as 00, the bytes, a closing 00 and 0D 0A, so an empty value is 00 00; ';' and
    // '=' pass through here, unlike in the pin lists.
    const PayloadCase cases[] = {
        {BuildTextPayload, kSetWifiSsid, "", "05 07 00 00 0D 0A"},
        {BuildTextPayload, kSetWifiSsid, "MyNet", "05 07 00 4D 79 4E 65 74 00 0D 0A"},
        {BuildTextPayload, kSetWifiPassword, "a;b=c", "05 08 00 61 3B 62 3D 63 00 0D 0A"},
    };
    for (const auto& c : cases) CheckPayload(c.build, c.code, c.value, c.expected);

    // 2041 bytes is the most accepted; one more byte is refused with a message naming that limit.
    const std::string longest(2041, 'a');
    CheckPayload(BuildTextPayload, kSetWifiSsid, longest, "05 07 00 " + HexBytes(longest) + " 00 0D 0A");
    CheckPayload(BuildTextPayload, kSetWifiPassword, longest + "a", kRefused, "value can be at most 2041 bytes long");
}

TEST(SetPayloads, PinModesAndWhereTheAnalogModesMayGo) {
    // Mode words match in any case but must be one of the listed words, with no space. Analog
    // output is accepted on pins 9 and 3 but refused on 2, 13 and A0. Analog input is accepted on
    // A0 and 19 but refused on 13. Pin texts follow the pin-list rules, so "a6", "20", "07" and ""
    // are refused.
    const struct {
        const char* pin;
        const char* mode;
        const char* expected;
    } cases[] = {
        {"13", "digitalOutput", "05 0E 0D 03 0D 0A"},
        {"10", "digitalinput", "05 0E 0A 02 0D 0A"},
        {"0", "none", "05 0E 00 01 0D 0A"},
        {"9", "analogOutput", "05 0E 09 05 0D 0A"},
        {"3", "ANALOGOUTPUT", "05 0E 03 05 0D 0A"},
        {"A0", "analoginput", "05 0E 0E 04 0D 0A"},
        {"19", "AnalogInput", "05 0E 13 04 0D 0A"},
        {"2", "servo", "05 0E 02 09 0D 0A"},
        {"7", "internalPullup", "05 0E 07 0C 0D 0A"},
        {"2", "analogOutput", kRefused},
        {"13", "analoginput", kRefused},
        {"A0", "analogOutput", kRefused},
        {"7", "lcd", kRefused},
        {"7", "digital input", kRefused},
        {"7", "", kRefused},
        {"20", "none", kRefused},
        {"07", "none", kRefused},
        {"", "none", kRefused},
        {"a6", "none", kRefused},
    };
    for (const auto& c : cases) {
        const std::string pin = c.pin;
        // The lambda fixes this row's pin so BuildPinSettingPayload fits the Builder signature,
        // with the mode text in the value's place.
        const Builder withPin = [&](const std::string& mode, RequestBuffer& request, uint32_t offset,
                                    BuiltRequest& out) { return BuildPinSettingPayload(pin, mode, request, offset, out); };
        CheckPayload(withPin, kSetPinSetting, c.mode, c.expected);
    }
}

}  // namespace

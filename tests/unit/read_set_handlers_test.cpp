// Zentilo_Read and Zentilo_Set as the host calls them, against a board on the fake platform:
// the order of the checks, the bytes each request puts on the wire, the result and the stored
// error, and the inline documentation switch as the host's registration log shows it.
#include "frame/registration.h"
#include "tests/unit/fake_board.h"
#include "tests/unit/handler_fixture.h"
#include "tests/unit/protocol_bytes.h"

using namespace corvalink;

namespace {

// The connectionID the fake board is attached under. A row that names another address, or this one
// with a trailing space, is refused with "Device is not connected", so the address is matched
// exactly.
constexpr char kBoard[] = "127.0.0.2";

// Each test starts with the fake board attached and connected. The board's received log is empty
// and the registry's lastLength holds the marker 77, so a test can tell which requests and which
// recorded length come from its own calls.
class ReadSet : public HandlerFixture {
protected:
    // The base fixture is set up first. The board's state is filled in before Attach, and the
    // connect must return "0" before any row runs.
    void SetUp() override {
        HandlerFixture::SetUp();
        // Every pin free; inputs, analog values and EEPROM bytes the rows read.
        board.modes.fill(1);
        // Pin 8 holds 0xFF, which the reply decoder reads as a signed byte, so the inputState row
        // for pin 8 expects "-1" and not "255".
        board.digital[7] = 1;
        board.digital[8] = 0xFF;
        // A0 is 512, A1 is 0 and A2 is 1023. These give the read rows "249.744379" and "2.502444"
        // for A0, "-0.500000" as A1's temperature, and "5.000000" as A2's voltage.
        board.analog = {512, 0, 1023, 0, 0, 0};
        // Writes the bytes of a hex string into the EEPROM from address `at` upward, one byte per
        // hex pair.
        const auto put = [&](size_t at, const char* hex) {
            for (uint8_t b : BytesFromHex(hex)) board.eeprom[at++] = b;
        };
        // Address 0 holds "abc", a zero byte and "x". The handler row that reads five text bytes
        // from here expects just "abc", while the decoder test keeps all five bytes.
        put(0, "61 62 63 00 78");
        // Read as a signed two-byte big-endian number, FF FE is -2. The 00 FF at 20 gives 255, and
        // the eight bytes at 30 give the smallest 64-bit value.
        put(10, "FF FE");
        put(20, "00 FF");
        put(30, "80 00 00 00 00 00 00 00");
        board.Attach(fake, kBoard);
        ASSERT_EQ(Call("Zentilo_Connect", {kBoard}), "0");
        // Drops Connect's own traffic, so the first row of each test sees only the bytes of its
        // own call.
        fake.boards[kBoard].received.clear();
        // A marker no handler writes. Reads must leave it at 77, while each Set request overwrites
        // it with the length of the request it sent.
        ConnectionRegistry::Instance().lastLength = 77;
    }
    // Calls SetInlineDocumentation after the base teardown, because the inline documentation tests
    // leave the flag switched off.
    void TearDown() override {
        HandlerFixture::TearDown();
        SetInlineDocumentation();
    }
    // Each send the board received since the last call, as hex.
    std::vector<std::string> Sent() {
        std::vector<std::string> out;
        for (const auto& r : fake.boards[kBoard].received) out.push_back(HexBytes(r.bytes));
        // Clearing the log after taking it is what keeps consecutive Check calls from seeing each
        // other's sends.
        fake.boards[kBoard].received.clear();
        return out;
    }

    // One handler call: the parameters as the host passes them, the hex of each send the board
    // should receive in order, the result string, and the stored error code with its text.
    struct Row {
        std::vector<std::string> params;
        std::vector<std::string> sent;
        std::string result;
        int32_t code;
        std::string message;  // "" for success: "No error"
    };
    // Runs the handler once and checks its result, its sends and its stored error together. A
    // failure message names the function and its parameters.
    void Check(const char* function, const Row& r) {
        const std::string shown = function + (" " + JoinedForMessage(r.params));
        EXPECT_EQ(Call(function, r.params), r.result) << shown;
        EXPECT_EQ(Sent(), r.sent) << shown;
        // The stored error reads as the code, a space, then the text. For example, -50 with kIpc
        // must read "-50 Invalid parameter count", and code 0 must carry kNoErrorMessage whatever
        // the row's message says.
        EXPECT_EQ(StoredText(), std::to_string(r.code) + " " + (r.code == 0 ? kNoErrorMessage : r.message)) << shown;
    }

    // Holds the pin modes, inputs, analog values and EEPROM that the replies are built from, plus
    // `scripted`, a list of replies given out in place of the board's own answers.
    FakeBoard board;
};

constexpr char kIpc[] = "Invalid parameter count";
constexpr char kWp[] = "Wrong Parameter";
// An empty list of sends, for rows refused before anything reaches the wire.
const std::vector<std::string> kNothing;

// Fewer than two parameters fail the count first. Then an empty connectionID, then an unknown
// board, both before the valueID is looked at. An unknown or space-padded valueID is refused
// before its own parameter count. Each valueID's count comes before its value ranges, and no
// refused row sends a byte.
TEST_F(ReadSet, ReadChecksCountThenIdThenBoardThenValueIdThenItsParameters) {
    const Row rows[] = {
        {{}, kNothing, "?", -50, kIpc},
        {{""}, kNothing, "?", -50, kIpc},
        {{"", "bogus"}, kNothing, "?", -50, "connectionID cannot be empty string"},
        {{"127.0.0.9", "bogus"}, kNothing, "?", -20, "Device is not connected"},
        {{"127.0.0.2 ", "inputState", "7"}, kNothing, "?", -20, "Device is not connected"},
        {{kBoard, "bogus", "7"}, kNothing, "?", -50, "Selected valueID is not supported"},
        {{kBoard, " inputState", "7"}, kNothing, "?", -50, "Selected valueID is not supported"},
        {{kBoard, "inputState"}, kNothing, "?", -50, kIpc},
        {{kBoard, "eeprom", "text"}, kNothing, "?", -50, kIpc},
        {{kBoard, "inputState", "14"}, kNothing, "?", -50, "pinNumber has to be number between 2 and 13"},
        {{kBoard, "sensorRawValue", "A6"}, kNothing, "?", -50,
         "analogPin has to be \"A0\", \"A1\", \"A2\", \"A3\", \"A4\" or \"A5\""},
        {{kBoard, "eeprom", "txt", "x", "2"}, kNothing, "?", -50, "typeOfData has to be \"text\" or \"number\""},
        {{kBoard, "eeprom", "text", "0", "65536"}, kNothing, "?", -50,
         "size of data for type text has to be number between 0 and 65535"},
        {{kBoard, "spi", "11", "1"}, kNothing, "?", -50, "CS has to be number between 2 and 10"},
    };
    for (const auto& r : rows) Check("Zentilo_Read", r);

    // With 2043 data bytes the request is refused for its size. That is one byte more than the
    // 2042 that fit after the header, the device address and the count.
    std::vector<std::string> tooMany{kBoard, "iic", "0x4F", "1"};
    tooMany.insert(tooMany.end(), 2043, "0x00");
    Check("Zentilo_Read", {tooMany, kNothing, "?", -50, "data to be send can be at most 2042 bytes"});
    // A refused request does not disturb the next one.
    Check("Zentilo_Read", {{kBoard, "inputState", "7"}, {"02 01 07 0D 0A"}, "1", 0, ""});
}

TEST_F(ReadSet, ReadSendsExactlyTheBuiltBytesAndAnswersTheValue) {
    // "-1" reaches the same board as kBoard. valueIDs match in any case, and "7abc" is read as pin
    // 7. Reading 2560 text bytes at address 13 puts 00 0D and 0A 00 in the payload, so a 0D 0A
    // inside the payload does not cut the request short. IIC and SPI requests are sent in full
    // before the reply ends them with "Not Implemented".
    const Row rows[] = {
        {{kBoard, "inputState", "7"}, {"02 01 07 0D 0A"}, "1", 0, ""},
        {{"-1", "INPUTSTATE", "7abc"}, {"02 01 07 0D 0A"}, "1", 0, ""},
        {{kBoard, "inputState", "8"}, {"02 01 08 0D 0A"}, "-1", 0, ""},
        {{kBoard, "InputState", "13"}, {"02 01 0D 0D 0A"}, "0", 0, ""},
        {{kBoard, "sensorRawValue", "A0"}, {"02 02 0E 0D 0A"}, "512", 0, ""},
        {{kBoard, "temperature", "a0"}, {"02 02 0E 0D 0A"}, "249.744379", 0, ""},
        {{kBoard, "Voltage", "A0"}, {"02 02 0E 0D 0A"}, "2.502444", 0, ""},
        {{kBoard, "temperature", "A1"}, {"02 02 0F 0D 0A"}, "-0.500000", 0, ""},
        {{kBoard, "voltage", "A2"}, {"02 02 10 0D 0A"}, "5.000000", 0, ""},
        {{kBoard, "eeprom", "text", "0", "3"}, {"02 03 00 00 00 03 0D 0A"}, "abc", 0, ""},
        {{kBoard, "eeprom", "Text", "0", "5"}, {"02 03 00 00 00 05 0D 0A"}, "abc", 0, ""},
        {{kBoard, "eeprom", "number", "10", "2"}, {"02 03 00 0A 00 02 0D 0A"}, "-2", 0, ""},
        {{kBoard, "eeprom", "NUMBER", "20", "2"}, {"02 03 00 14 00 02 0D 0A"}, "255", 0, ""},
        {{kBoard, "eeprom", "number", "30", "8"}, {"02 03 00 1E 00 08 0D 0A"}, "-9223372036854775808", 0, ""},
        {{kBoard, "eeprom", "text", "0", "0"}, {"02 03 00 00 00 00 0D 0A"}, "", 0, ""},
        // 0D 0A inside the payload: the whole request goes out; the reply promises more than came.
        {{kBoard, "eeprom", "text", "13", "2560"}, {"02 03 00 0D 0A 00 0D 0A"}, "?", -22,
         "Invalid response from Zentilo"},
        {{kBoard, "iic", "0x0D", "10"}, {"02 04 0D 0A 0D 0A"}, "?", -4, "Not Implemented"},
        {{kBoard, "IIC", "0x20", "2", "0x0D", "0x0A"}, {"02 04 20 02 0D 0A 0D 0A"}, "?", -4, "Not Implemented"},
        {{kBoard, "spi", "2", "1", "0xAA"}, {"02 05 02 01 AA 0D 0A"}, "?", -4, "Not Implemented"},
    };
    for (const auto& r : rows) Check("Zentilo_Read", r);
    // Reads never record a length, so the marker from SetUp is still there after every row.
    EXPECT_EQ(ConnectionRegistry::Instance().lastLength, 77u) << "reads leave the recorded length alone";
}

TEST_F(ReadSet, ReadWithAWrongHeaderIsResentOnceOverTcp) {
    // The header 02 02 belongs to an analog request, not to the 02 01 that an inputState read
    // sends.
    const std::string wrong = Bytes({2, 2, 7, 1, 0x0D, 0x0A});
    board.scripted = {wrong, wrong};
    Check("Zentilo_Read", {{kBoard, "inputState", "7"}, {"02 01 07 0D 0A", "02 01 07 0D 0A"}, "?", -22,
                           "Invalid response from Zentilo"});
    board.scripted = {wrong};
    Check("Zentilo_Read", {{kBoard, "inputState", "7"}, {"02 01 07 0D 0A", "02 01 07 0D 0A"}, "1", 0, ""});
}

// The selector is checked first. An unknown or space-padded one is refused even with a valid
// board. Then the board: an empty, unknown or "COM3" connectionID is refused before a bad value is
// noticed. The third parameter is optional, since two-parameter rows reach kBoard. Unlike in Read,
// "Device is not connected" carries -50 here.
TEST_F(ReadSet, SetChecksSelectorThenBoardThenStateThenValue) {
    const Row rows[] = {
        {{"lanType"}, kNothing, "?", -50, kWp},
        {{"bogus", "1", kBoard}, kNothing, "?", -50, kWp},
        {{"bogus", "1", "127.0.0.9"}, kNothing, "?", -50, kWp},
        {{" lanType", "wifi"}, kNothing, "?", -50, kWp},
        {{"lanType", "Wifi", "127.0.0.9"}, kNothing, "?", -50, "Device is not connected"},
        {{"lanType", "wifi", ""}, kNothing, "?", -50, "Device is not connected"},
        {{"cursorOn", "yes", "COM3"}, kNothing, "?", -50, "Device is not connected"},
        {{"lanType", "Wifi", kBoard}, kNothing, "?", -50, kWp},
        {{"ethernetIP", "192.168.1"}, kNothing, "?", -50, kWp},
        {{"ethernetIP", "192.168.1.300"}, kNothing, "?", -50, kWp},
        {{"ethernetSubnetMask", "255.255.255.0.0"}, kNothing, "?", -50, kWp},
        {{"ethernetMAC", "1:2:3:4:5:6"}, kNothing, "?", -50, kWp},
        {{"wifiSSID", std::string(2042, 'a')}, kNothing, "?", -50, "value can be at most 2041 bytes long"},
        {{"pinSetting", "digitalOutput", kBoard}, kNothing, "?", -50, kWp},
        {{"pinSetting", "none", kBoard, "20"}, kNothing, "?", -50, kWp},
        {{"pinSetting", "none", kBoard, "a6"}, kNothing, "?", -50, kWp},
        // A pre-check is asked before the value is looked at.
        {{"cursorOn", "1"}, {kLcdQuery}, "?", -26, "You have to enable LCD to get access to this value"},
        {{"lcdSetting", "RS=7"}, {kLcdQuery}, "?", -50, kWp},
    };
    for (const auto& r : rows) Check("Zentilo_Set", r);
    // The last request sent was the LCD pre-check query, four bytes long, so Set records a length
    // where Read does not.
    EXPECT_EQ(ConnectionRegistry::Instance().lastLength, 4u) << "the LCD query's length";
}

// The rows run in order on one board whose state they change. lcdEnabled and stepperEnabled turn
// the pre-checks from "enable" refusals into successes. Later, lcdSetting and stepperSetting are
// refused because the feature is on, and pin 7, once set to internalpullup, is in use. The result
// echoes the value as given, so the MAC keeps its mixed case and " 42" keeps its space.
TEST_F(ReadSet, SetSendsEverySelectorAndTheBoardKeepsItsState) {
    const Row rows[] = {
        {{"LanType", "wifi"}, {"05 03 03 0D 0A"}, "wifi", 0, ""},
        {{"lanType", "none", "-1", "junk"}, {"05 03 01 0D 0A"}, "none", 0, ""},
        {{"ethernetIP", "192.168.1.44", kBoard}, {"05 04 C0 A8 01 2C 0D 0A"}, "192.168.1.44", 0, ""},
        {{"ethernetSubnetMask", "255.255.255.0"}, {"05 05 FF FF FF 00 0D 0A"}, "255.255.255.0", 0, ""},
        {{"wifiSetting", "rx=2;rx=3"}, {"05 06 03 00 0D 0A"}, "rx=2;rx=3", 0, ""},
        {{"wifiSSID", "MyNet"}, {"05 07 00 4D 79 4E 65 74 00 0D 0A"}, "MyNet", 0, ""},
        {{"wifiPassword", ""}, {"05 08 00 00 0D 0A"}, "", 0, ""},
        {{"ethernetMAC", "de:AD:be:EF:00:01"}, {"05 09 DE AD BE EF 00 01 0D 0A"}, "de:AD:be:EF:00:01", 0, ""},
        {{"lcdSetting", ""}, {kLcdQuery, "05 0A 0C 0B 05 04 03 02 0D 0A"}, "", 0, ""},
        {{"stepperSetting", "in1=2;in2=3;in3=4;in4=5"}, {kStepperQuery, "05 0C 02 03 04 05 0D 0A"},
         "in1=2;in2=3;in3=4;in4=5", 0, ""},
        {{"stepperVelocity", "1000"}, {kStepperQuery}, "?", -24,
         "You have to enable stepper to get access to this value"},
        {{"lcdEnabled", "1"}, {"05 0B 01 0D 0A"}, "1", 0, ""},
        {{"stepperEnabled", "1"}, {"05 0D 01 0D 0A"}, "1", 0, ""},
        {{"cursorOn", "1"}, {kLcdQuery, "05 01 01 0D 0A"}, "1", 0, ""},
        {{"cursorOn", "yes"}, {kLcdQuery}, "?", -50, kWp},
        {{"cursorBlink", "0"}, {kLcdQuery, "05 02 00 0D 0A"}, "0", 0, ""},
        {{"lcdSetting", "RS=7;E=8;D4=9;D5=10;D6=11;D7=12"}, {kLcdQuery}, "?", -27,
         "You have to disenable LCD to get access to this value"},
        {{"stepperSetting", "in1=2;in2=3;in3=4;in4=5"}, {kStepperQuery}, "?", -25,
         "You have to disenable stepper to get access to this value"},
        {{"stepperVelocity", "1000"}, {kStepperQuery, "05 0F 03 E8 0D 0A"}, "1000", 0, ""},
        {{"stepperAcceleration", " 42"}, {kStepperQuery, "05 10 00 2A 0D 0A"}, " 42", 0, ""},
        {{"stepperMaxVelocity", "65535"}, {kStepperQuery, "05 11 FF FF 0D 0A"}, "65535", 0, ""},
        // A number the field cannot hold: the pre-check's query, then nothing.
        {{"stepperMaxVelocity", "65537"}, {kStepperQuery}, "?", -50, kWp},
        {{"stepperVelocity", "-32769"}, {kStepperQuery}, "?", -50, kWp},
        {{"stepperEngaged", "1"}, {kStepperQuery, "05 12 01 0D 0A"}, "1", 0, ""},
        {{"stepperMode", "run"}, {kStepperQuery, "05 13 02 0D 0A"}, "run", 0, ""},
        {{"stepperMode", "Run"}, {kStepperQuery}, "?", -50, kWp},
        {{"pinSetting", "digitalOutput", kBoard, "13"}, {"04 0A 0D 0D 0A 00", "05 0E 0D 03 0D 0A"}, "digitalOutput",
         0, ""},
        {{"pinSetting", "none", "-1", "A0"}, {"04 0A 0E 0D 0A 00", "05 0E 0E 01 0D 0A"}, "none", 0, ""},
        {{"pinSetting", "lcd", kBoard, "7"}, {"04 0A 07 0D 0A 00"}, "?", -50, kWp},
        {{"pinSetting", "internalpullup", kBoard, "7"}, {"04 0A 07 0D 0A 00", "05 0E 07 0C 0D 0A"}, "internalpullup",
         0, ""},
        // internalPullup counts as a pin in use.
        {{"pinSetting", "digitalOutput", kBoard, "7"}, {"04 0A 07 0D 0A 00"}, "?", -28,
         "This pin is used by another zentilo board"},
    };
    for (const auto& r : rows) Check("Zentilo_Set", r);
    // The last row stopped after its pin query, so the recorded length is that query's.
    EXPECT_EQ(ConnectionRegistry::Instance().lastLength, 5u) << "the pin query's length";
    // The digitalOutput row for pin 13 sent mode 03, and the fake board kept it.
    EXPECT_EQ(board.modes[13], 3);
    Call("Zentilo_Set", {"lanType", "wifi"});
    // The lanType request 05 03 03 0D 0A is also five bytes, so the length stays 5.
    EXPECT_EQ(ConnectionRegistry::Instance().lastLength, 5u) << "the set request's length";
}

// Every pin mode from 0 to 15 is tried on pin 7. Modes 1 to 5 and 9 leave the pin free to take.
// Modes 0 and 15 end in "-22 unknown", and every other mode gives -28.
TEST_F(ReadSet, PinModesThatFreeOrTakeAPin) {
    for (uint8_t mode = 0; mode <= 15; ++mode) {
        // The mode is written again on every pass, because a successful set stores mode 3 on the
        // board.
        board.modes[7] = mode;
        const bool free = mode >= 1 && (mode <= 5 || mode == 9);
        const std::string result = Call("Zentilo_Set", {"pinSetting", "digitalOutput", kBoard, "7"});
        if (free) {
            EXPECT_EQ(result, "digitalOutput") << int(mode);
        } else if (mode == 0 || mode == 15) {
            EXPECT_EQ(result, "?");
            EXPECT_EQ(StoredText(), "-22 unknown") << int(mode);
        } else {
            EXPECT_EQ(result, "?");
            EXPECT_EQ(Stored().code, -28) << int(mode);
        }
    }
}

TEST_F(ReadSet, FailedPreCheckQueriesAndEchoes) {
    // Replies that match no query or request as sent. With an unparsable reply, the selector
    // decides the code: -26 for cursorOn, -27 for lcdSetting, -24 for stepperVelocity and -22 for
    // stepperSetting.
    const std::string unparsable7 = Bytes({4, 7, 2, 0x0D, 0x0A});
    const std::string unparsable9 = Bytes({4, 9, 2, 0x0D, 0x0A});
    // A wrong header makes the query go out twice. After that, cursorOn and stepperEngaged report
    // the "enable" refusal, while stepperSetting and pinSetting report an invalid response.
    const std::string wrongHeader = Bytes({4, 8, 0, 0x0D, 0x0A});
    const std::string unparsable = "Could not parse response from Zentilo";
    const std::string invalid = "Invalid response from Zentilo";
    const std::vector<std::string> stepperSetting{"stepperSetting", "in1=2;in2=3;in3=4;in4=5"};
    const struct {
        std::string reply;
        Row row;
    } cases[] = {
        {unparsable7, {{"cursorOn", "1"}, {kLcdQuery}, "?", -26, unparsable}},
        {unparsable7, {{"lcdSetting", ""}, {kLcdQuery}, "?", -27, unparsable}},
        {unparsable9, {{"stepperVelocity", "5"}, {kStepperQuery}, "?", -24, unparsable}},
        {unparsable9, {stepperSetting, {kStepperQuery}, "?", -22, unparsable}},
        {wrongHeader, {{"cursorOn", "1"}, {kLcdQuery, kLcdQuery}, "?", -26,
                       "You have to enable LCD to get access to this value"}},
        {wrongHeader, {stepperSetting, {kStepperQuery, kStepperQuery}, "?", -22, invalid}},
        {wrongHeader, {{"stepperEngaged", "1"}, {kStepperQuery, kStepperQuery}, "?", -24,
                       "You have to enable stepper to get access to this value"}},
        {wrongHeader, {{"pinSetting", "none", kBoard, "7"}, {"04 0A 07 0D 0A 00", "04 0A 07 0D 0A 00"}, "?", -22,
                       invalid}},
        // The set request's echo: a differing byte, a wrong header twice, a wrong header once.
        {Bytes({5, 11, 0, 0x0D, 0x0A}), {{"lcdEnabled", "1"}, {"05 0B 01 0D 0A"}, "?", -22, invalid}},
        {Bytes({5, 12, 1, 0x0D, 0x0A}), {{"lcdEnabled", "1"}, {"05 0B 01 0D 0A", "05 0B 01 0D 0A"}, "?", -22, invalid}},
    };
    for (const auto& c : cases) {
        board.scripted.assign(c.row.sent.size(), c.reply);  // every request of the call
        Check("Zentilo_Set", c.row);
    }
    // One wrong echo header, then the board's own echo of 05 0B 01: the request is sent twice and
    // the set succeeds.
    board.scripted = {Bytes({5, 12, 1, 0x0D, 0x0A})};
    Check("Zentilo_Set", {{"lcdEnabled", "1"}, {"05 0B 01 0D 0A", "05 0B 01 0D 0A"}, "1", 0, ""});
}

// When the host fails once while a parameter is being read, the call ends as -50 "Wrong Parameter"
// with nothing sent. This holds for both handlers and both host operations.
TEST_F(ReadSet, HostFailuresWhileReadingParametersEndAsWrongParameter) {
    for (const char* op : {"FM_DataVect_Size", "FM_DataVect_AtAsText"}) {
        // The failure is armed for one call only, so it is armed again before each handler.
        Standin_FailOperation(op, 1, kXcptGeneral);
        Check("Zentilo_Read", {{kBoard, "inputState", "7"}, kNothing, "?", -50, kWp});
        Standin_FailOperation(op, 1, kXcptGeneral);
        Check("Zentilo_Set", {{"lanType", "wifi"}, kNothing, "?", -50, kWp});
    }
}

// ---- the inline documentation switch ----

TEST_F(ReadSet, InlineDocumentationRegistersAllNineAgainWithOrWithoutHelp) {
    const auto atInit = Registrations();
    // At Init, nine functions are registered, each with help text. WithoutHelp gives the line the
    // same function would have without it.
    ASSERT_EQ(atInit.size(), 9u);
    std::vector<std::string> plain;
    for (const auto& l : atInit) {
        ASSERT_NE(WithoutHelp(l), l) << "every function has help at Init";
        plain.push_back(WithoutHelp(l));
    }
    // After a switch, the log must hold kUnregisterAll and then one registration for each
    // function, in Init's order. The log is cleared so each switch is checked alone.
    auto expectLog = [&](const std::vector<std::string>& registered) {
        auto expected = kUnregisterAll;
        expected.insert(expected.end(), registered.begin(), registered.end());
        EXPECT_EQ(RegistrationLog(), expected);
        Standin_ClearLog();
    };
    Standin_ClearLog();

    Check("Zentilo_Set", {{"inlinedocumentation", "off"}, kNothing, "off", 0, ""});
    EXPECT_FALSE(IsInlineDocumentation());
    expectLog(plain);
    // No board is looked up: an unknown connectionID does not matter.
    Check("Zentilo_Set", {{"inlineDocumentation", "on", "127.0.0.9"}, kNothing, "on", 0, ""});
    EXPECT_TRUE(IsInlineDocumentation());
    expectLog(atInit);
    // Switching to the state already set still unregisters and registers all nine.
    Check("Zentilo_Set", {{"INLINEDOCUMENTATION", "on"}, kNothing, "on", 0, ""});
    expectLog(atInit);

    // The selector matches in any case, but only the exact lowercase "on" and "off" are taken as
    // values. Every other value is refused and leaves the flag on.
    for (const char* value : {"On", "OFF", "", " on", "1"}) {
        Check("Zentilo_Set", {{"inlinedocumentation", value}, kNothing, "?", -50, kWp});
        EXPECT_TRUE(IsInlineDocumentation()) << value;
    }
    Check("Zentilo_Set", {{"inlinedocumentation"}, kNothing, "?", -50, kWp});
    EXPECT_EQ(RegistrationLog(), std::vector<std::string>{});

    // A host below 55 never receives help, whatever the flag.
    plugin.Send(kHostMsgShutdown, 0);
    ASSERT_EQ(plugin.Init(54, 0), 65);
    Standin_ClearLog();
    Check("Zentilo_Set", {{"inlinedocumentation", "off"}, kNothing, "off", 0, ""});
    expectLog(plain);
    Check("Zentilo_Set", {{"inlinedocumentation", "on"}, kNothing, "on", 0, ""});
    expectLog(plain);
}

TEST_F(ReadSet, ARefusedRegistrationIsReportedAndLeavesTheFlagSwitched) {
    Standin_ClearLog();
    // The registration of function 5 is refused. The log below stops registering there, and the
    // functions 1, 3 and 4 already registered are unregistered again in reverse order.
    Standin_RefuseFunction(5);
    Check("Zentilo_Set", {{"inlinedocumentation", "off"}, kNothing, "?", -2,
                          "The host refused to register the functions again"});
    // The flag was switched before registration failed, and it stays switched.
    EXPECT_FALSE(IsInlineDocumentation());
    std::vector<std::string> heads;
    // Keeps the first two words of each log line. For example, "register 5 …" becomes "register
    // 5", so only the operation and the function number are compared.
    for (const auto& l : RegistrationLog()) heads.push_back(l.substr(0, l.find(' ', l.find(' ') + 1)));
    auto expected = std::vector<std::string>{"unregister 10", "unregister 9", "unregister 8", "unregister 7",
                                             "unregister 6",  "unregister 5", "unregister 4", "unregister 3",
                                             "unregister 1",  "register 1",   "register 3",   "register 4",
                                             "register 5",    "unregister 4", "unregister 3", "unregister 1"};
    EXPECT_EQ(heads, expected);
    // After the rollback, not even Zentilo_Set is left for the host to call.
    EXPECT_EQ(Standin_Handler("Zentilo_Set"), nullptr) << "nothing is left registered";
}

}  // namespace

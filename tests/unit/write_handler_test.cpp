// Zentilo_Write as the host calls it, on the fake platform: the order of its checks, the
// pre-check queries, the exact requests and what a failed exchange leaves behind.
#include <gtest/gtest.h>

#include "tests/unit/handler_fixture.h"
#include "tests/unit/fake_board.h"

using namespace corvalink;

namespace {

// Each test starts with a FakeBoard attached and connected at kBoard. Write reports the result,
// the stored code and message, and every request the board got during the call, separated by " |
// ". The board's LCD and stepper switches and its scripted replies decide how pre-check queries
// and exchanges go. ConnectionRegistry's lastLength is read afterwards to see the size of the last
// request.
const char kBoard[] = "127.0.0.2";
// Scripted as a reply, it makes an exchange fail; a single one is followed by one resend.
const std::string kErrorReply = "E\r\n";

class WriteHandler : public HandlerFixture {
protected:
    void SetUp() override {
        HandlerFixture::SetUp();
        board.Attach(fake, kBoard);
        ASSERT_EQ(Call("Zentilo_Connect", {kBoard}), "0");
    }
    // Calls Write and answers "result | code message | what the board received".
    std::string Write(const std::vector<std::string>& params) {
        // Counting first lets ReceivedSince list only this call's requests.
        const size_t before = fake.boards[kBoard].received.size();
        const std::string result = Call("Zentilo_Write", params);
        return result + " | " + StoredText() + " | " + ReceivedSince(fake, kBoard, before);
    }
    FakeBoard board;
};

TEST_F(WriteHandler, ChecksComeInTheirOrderAndSendNothing) {
    // The rows show the refusal order: fewer than three parameters first, then an unknown valueID,
    // then an empty or unconnected connectionID, then the values. The valueID is checked before
    // the connectionID, and matches in any case but not with a trailing space.
    const struct {
        std::vector<std::string> params;
        const char* message;
    } cases[] = {
        {{}, "Wrong Parameter"},
        {{kBoard}, "Wrong Parameter"},
        {{kBoard, "outputState"}, "Wrong Parameter"},
        {{kBoard, "displayString"}, "Wrong Parameter"},  // no LCD query with two parameters
        {{"", "bogus"}, "Wrong Parameter"},               // the valueID before the connectionID
        {{"127.0.0.3", "bogus", "1"}, "Wrong Parameter"},
        {{kBoard, "outputState ", "13", "1"}, "Wrong Parameter"},
        {{kBoard, "SteppErcontinuously", "1"}, "Wrong Parameter"},
        {{"", "outputState", "13", "1"}, "connectionID cannot be empty string"},
        {{"127.0.0.3", "outputState", "13", "1"}, "Device is not connected"},
        {{kBoard, "outputState", "14", "1"}, "Wrong Parameter"},
        {{kBoard, "motorPosition", "motor", "5"}, "Wrong Parameter"},  // the pre-check, no query
        {{kBoard, "tone", "8", "1e300", "0,25"}, "Wrong Parameter"},
        // Numbers their fields cannot hold.
        {{kBoard, "tone", "8", "440", "-0,5"}, "Wrong Parameter"},
        {{kBoard, "motorPosition", "servo", "65626", "9"}, "Wrong Parameter"},
        {{kBoard, "iic", "x", "32", "1", "256"}, "Wrong Parameter"},
        {{kBoard, "spi", "10", "0x100"}, "Wrong Parameter"},
    };
    // The empty last part means no request was sent, not even a pre-check query.
    for (const auto& c : cases) EXPECT_EQ(Write(c.params), std::string("? | -50 ") + c.message + " | ");
}

TEST_F(WriteHandler, EveryValueIdSendsItsRequest) {
    // With the LCD and stepper on, the pre-check queries pass and each write follows its query.
    board.lcd = 1;
    board.stepper = 1;
    // Traced: pin 13 is 0D; servo 90 goes as 00 5A before pin 9; a stepper position is two bytes,
    // with -1 as FF FF. EEPROM text sends address, length and only the first length bytes, while
    // two numbers make length 4. spi reads hex, decimal and leading-zero octal, so 010 is 08. tone
    // sends 440 for "440,5" and 250 for "0,25".
    const struct {
        std::vector<std::string> params;
        std::string sent;
    } cases[] = {
        {{kBoard, "OUTPUTSTATE", "13", "1"}, "03 01 0D 01 0D 0A"},
        {{"-1", "outputState", "2", "0"}, "03 01 02 00 0D 0A"},
        {{kBoard, "analogWrite", "9", "12abc"}, "03 02 09 0C 0D 0A"},
        {{kBoard, "motorPosition", "Servo", "90", "9"}, "03 03 01 00 5A 09 0D 0A"},
        {{kBoard, "motorPosition", "stepper", "-1"}, kStepperQuery + " | 03 03 02 FF FF 0D 0A"},
        {{kBoard, "motorPosition", "stepper", "3338", "x"}, kStepperQuery + " | 03 03 02 0D 0A 0D 0A"},
        {{kBoard, "displayString", "1", "Hi"}, kLcdQuery + " | 03 04 01 48 69 00 0D 0A"},
        {{kBoard, "displayString", "1", "a\r\nb"}, kLcdQuery + " | 03 04 01 61 0D 0A 62 00 0D 0A"},
        {{kBoard, "eeprom", "text", "10", "5", "Hello World"}, "03 05 00 0A 00 05 48 65 6C 6C 6F 0D 0A"},
        {{kBoard, "eeprom", "text", "13", "2", "\r\n"}, "03 05 00 0D 00 02 0D 0A 0D 0A"},
        {{kBoard, "eeprom", "number", "0", "2", "1000", "-2"}, "03 05 00 00 00 04 03 E8 FF FE 0D 0A"},
        {{kBoard, "iic", "x", "32", "2", "1", "255"}, "03 06 20 01 FF 0D 0A"},
        {{kBoard, "spi", "10", "0x1F;17;010"}, "03 07 0A 1F 11 08 0D 0A"},
        {{kBoard, "tone", "8", "440,5", "0,25"}, "03 09 08 01 B8 00 FA 0D 0A"},
    };
    for (const auto& c : cases) EXPECT_EQ(Write(c.params), "0 | 0 No error | " + c.sent);
    // The tone request is 9 bytes: 03 09, the pin, two frequency bytes, two duration bytes, then
    // 0D 0A.
    EXPECT_EQ(ConnectionRegistry::Instance().lastLength, 9u) << "the tone request, through its 0D 0A";
}

TEST_F(WriteHandler, PreChecksAskTheBoardFirst) {
    const std::string lcdOff = "? | -26 You have to enable LCD to get access to this value | " + kLcdQuery;
    const std::string stepperOff = "? | -24 You have to enable stepper to get access to this value | ";
    EXPECT_EQ(Write({kBoard, "motorPosition", "STEPPER", "-1"}), stepperOff + kStepperQuery);
    EXPECT_EQ(Write({kBoard, "displayString", "1", "Hi"}), lcdOff);
    EXPECT_EQ(Write({kBoard, "displayString", "3", "Hi"}), lcdOff) << "the line is judged after the query";

    // A reply that cannot be parsed keeps code -26 but stores its own message.
    board.scripted = {Bytes({4, 7, 2, 13, 10})};
    EXPECT_EQ(Write({kBoard, "displayString", "1", "Hi"}),
              "? | -26 Could not parse response from Zentilo | " + kLcdQuery);
    // A query answered with E twice: the pre-check's code and the table's message.
    board.scripted = {kErrorReply, kErrorReply};
    EXPECT_EQ(Write({kBoard, "motorPosition", "stepper", "-1"}), stepperOff + kStepperQuery + " | " + kStepperQuery);

    board.lcd = 1;
    board.stepper = 1;
    EXPECT_EQ(Write({kBoard, "motorPosition", "stepper"}), "? | -50 Wrong Parameter | " + kStepperQuery);
    EXPECT_EQ(Write({kBoard, "motorPosition", "stepper", "65536"}), "? | -50 Wrong Parameter | " + kStepperQuery);
    EXPECT_EQ(Write({kBoard, "displayString", "3", "Hi"}), "? | -50 Wrong Parameter | " + kLcdQuery);
    EXPECT_EQ(Write({kBoard, "displayString", "1", std::string(2042, 'x')}),
              "? | -50 Display text longer than 2041 bytes | " + kLcdQuery);
    // The board repeats another line: the display reply is judged.
    board.scripted = {"", Bytes({3, 4, 1, 'A', 0, 13, 10})};
    EXPECT_EQ(Write({kBoard, "displayString", "2", "A"}),
              "? | -22 Invalid response from Zentilo | " + kLcdQuery + " | 03 04 02 41 00 0D 0A");
}

TEST_F(WriteHandler, ExchangeFailuresAreStoredWithTheTablesMessage) {
    board.scripted = {kErrorReply};
    EXPECT_EQ(Write({kBoard, "outputState", "7", "1"}), "0 | 0 No error | 03 01 07 01 0D 0A | 03 01 07 01 0D 0A")
        << "one E, then the answer to the resend";
    // Two E replies use up the one resend, and -22 is stored with the table's message.
    board.scripted = {kErrorReply, kErrorReply};
    EXPECT_EQ(Write({kBoard, "outputState", "7", "1"}),
              "? | -22 Invalid response from Zentilo | 03 01 07 01 0D 0A | 03 01 07 01 0D 0A");
}

TEST_F(WriteHandler, LongEepromDataGoesOutWindowByWindowUntilOneFails) {
    std::string digits;
    for (int i = 0; i < 60; ++i) digits += static_cast<char>('0' + i % 10);
    // Sixty digits at address 100 go out as a 55-byte window at 100 (00 64, length 00 37) and then
    // a 5-byte window at 155 (00 9B).
    std::string first = "03 05 00 64 00 37 " + HexBytes(digits.substr(0, 55)) + " 0D 0A";
    const std::string second = "03 05 00 9B 00 05 35 36 37 38 39 0D 0A";
    EXPECT_EQ(Write({kBoard, "eeprom", "text", "100", "60", digits}), "0 | 0 No error | " + first + " | " + second);
    // 13 is the size of the second window: six header bytes, five data bytes and 0D 0A.
    EXPECT_EQ(ConnectionRegistry::Instance().lastLength, 13u);

    board.scripted = {kErrorReply, kErrorReply};
    // A first window that fails twice ends the write before the second window is sent.
    EXPECT_EQ(Write({kBoard, "eeprom", "text", "100", "60", digits}),
              "? | -22 Invalid response from Zentilo | " + first + " | " + first);
    board.scripted = {"", kErrorReply, kErrorReply};
    // With the first window answered, the second fails after its resend, so three requests go out.
    EXPECT_EQ(Write({kBoard, "eeprom", "text", "100", "60", digits}),
              "? | -22 Invalid response from Zentilo | " + first + " | " + second + " | " + second);
}

TEST_F(WriteHandler, HostFailuresWhileReadingParametersEndAsWrongParameter) {
    // Each host operation used to read the parameters fails once; the write then ends as Wrong
    // Parameter and sends nothing.
    for (const char* op : {"FM_DataVect_Size", "FM_DataVect_AtAsText", "FM_Text_Lowercase"}) {
        Standin_FailOperation(op, 1, kXcptGeneral);
        EXPECT_EQ(Write({kBoard, "outputState", "13", "1"}), "? | -50 Wrong Parameter | ") << op;
    }
}

}  // namespace

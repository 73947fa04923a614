// Zentilo_Get as the host calls it, on the fake platform: the order of its checks, the stepper
// pre-check, the last-error readers and the probe of COM1 to COM9.
#include <map>

#include "functions/get.h"
#include "tests/unit/handler_fixture.h"

using namespace corvalink;

namespace {

// Each query is kProbe followed by a 00 byte, which Answer drops when it echoes.
const std::string kProbe = Bytes({0x04, 0x01, 0x0D, 0x0A});
const std::string kFirmwareQuery = Bytes({0x04, 0x01, 0x0D, 0x0A, 0x00});
const std::string kStepperQuery = Bytes({0x04, 0x09, 0x0D, 0x0A, 0x00});
const std::string kFirmwareReply = Bytes({0x04, 0x01, 0x01, 0x00, 0x01, 0x00, 0x0D, 0x0A});

// 04 code value 0D 0A (the pin query's pin before its value) from the board's values; any other
// query is echoed without its 00.
std::string Answer(const std::map<uint8_t, std::string>& values, const std::string& request) {
    // request[1] is the code byte, which is looked up in the board's values.
    const auto it = values.find(static_cast<uint8_t>(request[1]));
    // An unknown code is answered with the request minus its last byte. For example, 04 FF 0D 0A
    // 00 is answered with 04 FF 0D 0A.
    if (it == values.end()) return request.substr(0, request.size() - 1);
    // For code 0x0A the third byte is kept. For example, 04 0A 13 0D 0A 00 with value 14 is
    // answered with 04 0A 13 0E 0D 0A.
    return request.substr(0, request[1] == 0x0A ? 3 : 2) + it->second + "\r\n";
}

class GetTest : public HandlerFixture {
protected:
    void SetUp() override {
        HandlerFixture::SetUp();
        fake.boards["127.0.0.2"].onSend = [this](FakePlatform& f, FakePlatform::Socket& s, const std::string& d,
                                                 size_t) { s.ArriveAfterMs(f.now, 5, Answer(values, d)); };
        fake.boards["127.0.0.3"];
    }
    std::vector<std::string> Received(const char* board = "127.0.0.2") {
        std::vector<std::string> sent;
        for (const auto& r : fake.boards[board].received) sent.push_back(r.bytes);
        return sent;
    }
    // Code 0x09 starts at 0, so the stepper pre-check fails until a test changes it. Code 0x0F
    // holds E8 03, which reads as 1000 low byte first.
    std::map<uint8_t, std::string> values{
        {0x01, Bytes({1, 0, 1, 0})}, {0x09, Bytes({0})}, {0x0A, Bytes({14})}, {0x0F, Bytes({0xE8, 0x03})}};
};

TEST_F(GetTest, ChecksRunInOrderSelectorCountBoardPinAndSendNothing) {
    ASSERT_EQ(Call("Zentilo_Connect", {"127.0.0.2"}), "0");
    const struct {
        std::vector<std::string> params;
        const char* stored;
    } cases[] = {
        {{}, "-50 Selector not recognized"},
        {{"bogus"}, "-50 Selector not recognized"},
        {{"lastErrors"}, "-50 Selector not recognized"},
        {{" lastError"}, "-50 Selector not recognized"},
        {{"bogus", "127.0.0.2", "1", "2"}, "-50 Selector not recognized"},
        {{"boardInfo", "127.0.0.2", "x"}, "-50 Invalid parameters count"},
        {{"boardInfo", "127.0.0.9", "x", "y"}, "-50 Invalid parameters count"},
        {{"stepperSpeed", "127.0.0.2", "1"}, "-50 Invalid parameters count"},
        {{"wifiSSID", "127.0.0.2", "1"}, "-50 Invalid parameters count"},
        {{"pinSetting"}, "-50 Invalid parameters count"},
        {{"pinSetting", "127.0.0.2"}, "-50 Invalid parameters count"},
        {{"pinSetting", "127.0.0.2", "13", "0"}, "-50 Invalid parameters count"},
        {{"firmwareVersion", "127.0.0.3"}, "-20 Device is not connected"},
        {{"firmwareVersion", ""}, "-20 Device is not connected"},
        {{"stepperSpeed", "127.0.0.3"}, "-20 Device is not connected"},
        {{"pinSetting", "127.0.0.3", "99"}, "-20 Device is not connected"},
        {{"pinSetting", "127.0.0.2", "20"}, "-50 Invalid pin number"},
        {{"pinSetting", "-1", "5x"}, "-50 Invalid pin number"},
    };
    for (const auto& c : cases) {
        // Labels each failure with the selector and parameter count, or with "(none)".
        const std::string where = c.params.empty() ? "(none)" : c.params[0] + "/" + std::to_string(c.params.size());
        EXPECT_EQ(Call("Zentilo_Get", c.params), "?") << where;
        EXPECT_EQ(StoredText(), c.stored) << where;
    }
    // No failing check sends a single byte to either board.
    EXPECT_TRUE(Received().empty());
    EXPECT_TRUE(Received("127.0.0.3").empty());

    // The second text read from the parameter list fails. It ends as Wrong Parameter before
    // anything is sent.
    Standin_FailOperation("FM_DataVect_AtAsText", 2, kXcptGeneral);
    EXPECT_EQ(Call("Zentilo_Get", {"firmwareVersion", "127.0.0.2"}), "?") << "the host fails to give a parameter";
    EXPECT_EQ(StoredText(), "-50 Wrong Parameter") << "host failure";
    EXPECT_TRUE(Received().empty());

    ASSERT_EQ(Call("Zentilo_Disconnect", {"127.0.0.2"}), "0");
    // With nothing connected, a selector given no connection id reports not connected.
    for (const char* selector : {"firmwareVersion", "stepperSpeed", "wifiSSID"}) {
        EXPECT_EQ(Call("Zentilo_Get", {selector}), "?") << selector;
        EXPECT_EQ(StoredText(), "-20 Device is not connected") << selector;
    }
}

TEST_F(GetTest, BoardValuesGoToTheFirstBoardOrTheNamedOne) {
    ASSERT_EQ(Call("Zentilo_Connect", {"127.0.0.3"}), "0");
    ASSERT_EQ(Call("Zentilo_Connect", {"127.0.0.2"}), "0");
    // Board .3 gets the same answering handler. It was connected first, so it is the board used
    // when no id or "-1" is given.
    fake.boards["127.0.0.3"].onSend = fake.boards["127.0.0.2"].onSend;
    EXPECT_EQ(Call("Zentilo_Get", {"FIRMWAREversion"}), "1.0.1.0");
    EXPECT_EQ(ConnectionRegistry::Instance().lastLength, 4u);
    EXPECT_EQ(Call("Zentilo_Get", {"pinSetting", "127.0.0.2", "a5"}), "wifiTx") << "pin 19 answers mode 14";
    EXPECT_EQ(ConnectionRegistry::Instance().lastLength, 5u);
    EXPECT_EQ(StoredText(), "0 No error") << "pinSetting";
    // "-1" picks board .3. Code 0xFF is not in its values, so the request comes back echoed and is
    // reported as Not Implemented.
    EXPECT_EQ(Call("Zentilo_Get", {"ethernetSubnetMask", "-1"}), "?");
    EXPECT_EQ(StoredText(), "-4 Not Implemented") << "FF echoed";
    // Board .3 got exactly the firmware query and the FF query. Board .2 got only the pin query,
    // with pin byte 0x13.
    EXPECT_EQ(Received("127.0.0.3"), (std::vector<std::string>{kFirmwareQuery, Bytes({0x04, 0xFF, 0x0D, 0x0A, 0x00})}));
    EXPECT_EQ(Received(), (std::vector<std::string>{Bytes({0x04, 0x0A, 0x13, 0x0D, 0x0A, 0x00})}));
}

TEST_F(GetTest, StepperValuesOnlyWhileTheStepperIsOn) {
    ASSERT_EQ(Call("Zentilo_Connect", {"127.0.0.2"}), "0");
    const std::string speedQuery = Bytes({0x04, 0x0F, 0x0D, 0x0A, 0x00});
    const struct {
        uint8_t enabledByte;
        const char* result;
        const char* stored;
        std::vector<std::string> sent;
    } cases[] = {
        {0, "?", "-24 You have to enable stepper to get access to this value", {kStepperQuery}},
        {2, "?", "-24 Could not parse response from Zentilo", {kStepperQuery}},
        {1, "1000", "0 No error", {kStepperQuery, speedQuery}},
    };
    for (const auto& c : cases) {
        values[0x09] = Bytes({c.enabledByte});
        // The received list is cleared each round, so only this call's requests are compared.
        fake.boards["127.0.0.2"].received.clear();
        EXPECT_EQ(Call("Zentilo_Get", {"stepperSpeed"}), c.result) << int{c.enabledByte};
        EXPECT_EQ(StoredText(), c.stored) << "enabled byte " << int{c.enabledByte};
        EXPECT_EQ(Received(), c.sent) << int{c.enabledByte};
    }
}

TEST_F(GetTest, LastErrorReadersNeverWriteTheStore) {
    // With no stored entry the readers answer code 0 and "No error". Extra parameters are ignored,
    // and reading stores nothing for session 11.
    EXPECT_EQ(Call("Zentilo_Get", {"lastError"}), "0");
    EXPECT_EQ(Call("Zentilo_Get", {"LASTERRORMESSAGE", "a", "b", "c"}), "No error");
    EXPECT_FALSE(LastErrorStore::Instance().Find(11).has_value());

    // This call fails because no board is connected, which stores -20 for the session.
    EXPECT_EQ(Call("Zentilo_Get", {"firmwareVersion"}), "?");
    // Reading twice shows the readers leave the entry unchanged.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Call("Zentilo_Get", {"lastError"}), "-20");
        EXPECT_EQ(Call("Zentilo_Get", {"lastErrorMessage"}), "Device is not connected");
    }
    // Entries are kept per session, so session 12 still reads 0.
    EXPECT_EQ(Call("Zentilo_Get", {"lastError"}, 12), "0") << "another session has no entry";

    // When the session id cannot be read, the call answers "?" and the stored -20 stays.
    Standin_FailOperation("FM_ExprEnv_SessionID", 1, kXcptGeneral);
    EXPECT_EQ(Call("Zentilo_Get", {"lastError"}), "?");
    EXPECT_EQ(StoredText(), "-20 Device is not connected") << "after a failed read";

    // connectedDevices ignores its extra parameters, answers an empty list with nothing connected,
    // and stores success.
    EXPECT_EQ(Call("Zentilo_Get", {"connectedDevices", "x", "y", "z"}), "");
    EXPECT_EQ(StoredText(), "0 No error") << "connectedDevices";
}

TEST_F(GetTest, ProbeListsThePortsOfCom1ToCom9WhereABoardAnswers) {
    // Each board answers the probe and the firmware query 20 ms after they arrive.
    auto answering = [](FakePlatform::Port& p, const std::string& d, size_t) {
        // Each reply is scheduled 20 ms after the write that prompts it. It answers code 1 with
        // the bytes 1 0 1 0.
        p.ArriveAfterMs(p.writes.back().at, 20, Answer({{1, Bytes({1, 0, 1, 0})}}, d));
    };
    // COM10 answers but lies outside COM1 to COM9, so it is never opened.
    for (const char* name : {"COM1", "COM3", "COM9", "COM10"}) fake.AddPort(name).onWrite = answering;
    fake.AddPort("COM2");  // silent
    // COM4 answers with code 02 where 01 is expected. COM5 answers code 01, but its reply is too
    // short.
    fake.AddPort("COM4").onWrite = [](FakePlatform::Port& p, const std::string&, size_t) {
        p.ArriveAfterMs(p.writes.back().at, 20, Bytes({0x04, 0x02, 0x01, 0x0D, 0x0A}));
    };
    fake.AddPort("COM5").onWrite = [](FakePlatform::Port& p, const std::string&, size_t) {
        p.ArriveAfterMs(p.writes.back().at, 20, Bytes({0x04, 0x01, 0x01, 0x0D, 0x0A}));  // too short
    };
    ASSERT_EQ(Call("Zentilo_Connect", {"COM3"}), "0");
    // start is in milliseconds and write times are in microseconds, hence the division by 1000
    // below. The whole probe takes 3 × 2200 + 2 × 9500 = 25600 ms.
    const uint64_t start = fake.ms();

    // The extra parameter is ignored. The list is separated by "\r" and holds only ports whose
    // replies to both requests were right.
    EXPECT_EQ(Call("Zentilo_Get", {"availableBoards", "ignored"}), "COM1\rCOM9");
    EXPECT_EQ(StoredText(), "0 No error") << "availableBoards";
    // The probe's attempt to open COM3 fails and prints this message, yet the link stays
    // connected.
    EXPECT_EQ(fake.printed, "ERROR!!!") << "COM3 is held by its link and cannot be opened again";
    EXPECT_EQ(fake.PortOf("COM3").opens, 1);
    EXPECT_EQ(fake.PortOf("COM10").opens, 0);
    EXPECT_EQ(ConnectionRegistry::Instance().ConnectedDeviceNames(), "COM3");
    for (const char* name : {"COM1", "COM2", "COM4", "COM5", "COM9"}) {
        EXPECT_EQ(fake.PortOf(name).opens, 1) << name;
        EXPECT_FALSE(fake.PortOf(name).open) << name << " is closed again";
    }
    // Settle 2 s, the probe, 100 ms, then the firmware query answered at the first poll.
    const auto& com1 = fake.PortOf("COM1").writes;
    ASSERT_EQ(com1.size(), 2u);
    EXPECT_EQ(com1[0].bytes, kProbe);
    EXPECT_EQ(com1[0].at / 1000 - start, 2000u);
    EXPECT_EQ(com1[1].bytes, kFirmwareQuery);
    EXPECT_EQ(com1[1].at / 1000 - start, 2100u);
    // COM1, COM5 (its reply too short) and COM9 take 2.2 s each; COM2 and COM4 (wrong header)
    // a whole silent exchange after the 2.1 s.
    EXPECT_EQ(fake.ms() - start, 3 * 2200u + 2 * (2100u + 7400u));
}

TEST_F(GetTest, ProbeWithoutAnyPortIsEmpty) {
    // With no ports the probe answers an empty string at once, without the 2 s settle.
    EXPECT_EQ(Call("Zentilo_Get", {"availableBoards"}), "");
    EXPECT_EQ(StoredText(), "0 No error") << "availableBoards";
    EXPECT_EQ(fake.ms(), 0u);
}

}  // namespace

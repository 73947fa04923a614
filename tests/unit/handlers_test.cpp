// Zentilo_Connect, Zentilo_Disconnect and Zentilo_Reboot as the host calls them, on the fake
// platform: results, stored errors and what reaches the boards.
#include "tests/unit/handler_fixture.h"

using namespace corvalink;

namespace {

class Handlers : public HandlerFixture {
protected:
    void SetUp() override {
        HandlerFixture::SetUp();
        // COM3 exists but has no reply handler. Board .2 echoes each send 5 ms later.
        fake.AddPort("COM3");
        fake.boards["127.0.0.2"].onSend = EchoAfterMs(5);
    }
};

TEST_F(Handlers, ParametersAreCheckedWithTheirOwnMessages) {
    // Connect with no parameters fails while reading parameter 0, whereas Disconnect checks the
    // count first. Connect takes one or two parameters; Disconnect and Reboot refuse two.
    const struct {
        const char* function;
        std::vector<std::string> params;
        const char* stored;
    } cases[] = {
        {"Zentilo_Connect", {}, "-50 Wrong Parameter"},  // the host refuses to give parameter 0
        {"Zentilo_Connect", {"COM3", "x", "y"}, "-50 Invalid parameter count"},
        {"Zentilo_Connect", {""}, "-50 connectionID cannot be empty string"},
        {"Zentilo_Disconnect", {}, "-50 Invalid parameter count"},
        {"Zentilo_Disconnect", {"COM3", "x"}, "-50 Invalid parameter count"},
        {"Zentilo_Disconnect", {""}, "-50 connectionID cannot be empty string"},
        {"Zentilo_Disconnect", {"COM3"}, "-20 Device is not connected"},
        {"Zentilo_Reboot", {"COM3", "x"}, "-50 Invalid parameters count"},
        {"Zentilo_Reboot", {""}, "-50 connectionID cannot be empty string"},
        {"Zentilo_Reboot", {"-1"}, "-20 Device is not connected"},
        {"Zentilo_Connect", {"COM9"}, "-8 Serial port couldn't be opened"},
        {"Zentilo_Connect", {"127.0.0.9"}, "-1 Lost connection with Zentilo."},
    };
    // Every case answers "?" and leaves no connection and no printed output.
    for (const auto& c : cases) {
        EXPECT_EQ(Call(c.function, c.params), "?") << c.function;
        EXPECT_EQ(StoredText(), c.stored) << c.function;
    }
    EXPECT_EQ(ConnectionRegistry::Instance().ConnectedDeviceNames(), "");
    EXPECT_EQ(fake.printed, "");
}

TEST_F(Handlers, ConnectRebootAndDisconnectSucceed) {
    EXPECT_EQ(Call("Zentilo_Connect", {"COM3", "ignored"}), "0");
    EXPECT_EQ(StoredText(), "0 No error");
    EXPECT_EQ(Call("Zentilo_Connect", {"127.0.0.2"}), "0");
    // A second connect of COM3 from session 12 is refused. The error is stored under session 12
    // only.
    EXPECT_EQ(Call("Zentilo_Connect", {"COM3"}, 12), "?");
    EXPECT_EQ(StoredText(12), "-21 Device is already connected");
    EXPECT_EQ(Stored(11).code, 0) << "another session's error stays its own";

    // Rebooting .2 puts it back under its own name, after COM3.
    EXPECT_EQ(Call("Zentilo_Reboot", {"127.0.0.2"}), "0");
    EXPECT_EQ(ConnectionRegistry::Instance().ConnectedDeviceNames(), "COM3\r127.0.0.2");
    // "-1" disconnects the first connected board, COM3.
    EXPECT_EQ(Call("Zentilo_Disconnect", {"-1"}), "0");
    EXPECT_EQ(Call("Zentilo_Disconnect", {"127.0.0.2"}), "0");
    EXPECT_EQ(ConnectionRegistry::Instance().ConnectedDeviceNames(), "");
    // Each Windows Sockets startup was matched by a cleanup once the TCP board was disconnected.
    EXPECT_EQ(fake.startups, fake.cleanups);
}

TEST_F(Handlers, HostFailuresWhileReadingParametersEndAsWrongParameter) {
    for (const char* op : {"FM_DataVect_Size", "FM_DataVect_AtAsText"}) {
        for (const char* function : {"Zentilo_Connect", "Zentilo_Disconnect", "Zentilo_Reboot"}) {
            // Only the next call of op fails, so each function meets the failure once while
            // reading its parameters.
            Standin_FailOperation(op, 1, kXcptGeneral);
            EXPECT_EQ(Call(function, {"COM3"}), "?") << function << " " << op;
            EXPECT_EQ(StoredText(), "-50 Wrong Parameter");
        }
    }
    EXPECT_EQ(ConnectionRegistry::Instance().ConnectedDeviceNames(), "");
}

TEST_F(Handlers, AWriteTheSerialPortCannotTakeFailsAfterItsBoundAndThePortGoesOnWorking) {
    ASSERT_EQ(Call("Zentilo_Connect", {"COM3"}), "0");
    auto& port = fake.PortOf("COM3");
    port.stuck = true;  // flow control left on, or a USB chip that stopped taking data
    uint64_t start = fake.now;
    // The request cannot go out. The write ends at its bound of 1000 ms plus 1 ms for its 5 bytes,
    // matching SerialTimeouts(5) = 1001.
    EXPECT_EQ(Call("Zentilo_Read", {"COM3", "inputState", "7"}), "?");
    EXPECT_EQ(StoredText(), "-9 Could not get option from serial port");
    EXPECT_EQ(fake.now - start, 1001000u) << "a second and the request's 5 bytes on the line";
    port.stuck = false;
    // The reply is the request's first 3 bytes, then 1, 0D and 0A, arriving 20 ms after the write.
    port.onWrite = [](FakePlatform::Port& p, const std::string& d, size_t) {
        p.ArriveAfterMs(p.writes.back().at, 20, d.substr(0, 3) + Bytes({1, 0x0D, 0x0A}));
    };
    start = fake.now;
    EXPECT_EQ(Call("Zentilo_Read", {"COM3", "inputState", "7"}), "1");
    // The reply arrives 20 ms after the write, yet the call takes 100 ms. The read therefore does
    // not return at the moment the reply arrives.
    EXPECT_EQ(fake.now - start, 100000u);
    // The request that got stuck is not among the recorded writes.
    EXPECT_EQ(port.writes.size(), 2u) << "the probe, then only the request that went through";
}

}  // namespace

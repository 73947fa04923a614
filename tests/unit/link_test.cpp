// Serial and TCP links and the registry of connected boards, on the fake platform.
#include <gtest/gtest.h>

#include "link/errors.h"
#include "functions/reboot.h"
#include "link/registry.h"
#include "tests/unit/fake_platform.h"

using namespace corvalink;

namespace {

// An 8-byte request ending in 0D 0A, used as a write payload.
std::string EightBytes() { return Bytes({0x02, 0x03, 0x00, 0x00, 0x05, 0xDC, 0x0D, 0x0A}); }

class LinkTest : public testing::Test {
protected:
    // The registry is a singleton, so clearing it before and after each test keeps one test's
    // connections out of the next.
    void SetUp() override { registry().ForgetAllForTesting(); }
    void TearDown() override { registry().ForgetAllForTesting(); }
    ConnectionRegistry& registry() { return ConnectionRegistry::Instance(); }
    FakePlatform fake;
    // Installs fake as the platform for the test's lifetime. It is declared after fake, so it is
    // removed first.
    UseFakePlatform use{fake};
};

TEST(Ipv4Pattern, DecidesBetweenTcpAndSerial) {
    const struct {
        const char* name;
        bool tcp;
    } cases[] = {{"1.2.3.4", true},     {"192.168.0.20", true}, {"999.1.1.1", true}, {" 1.2.3.4", false},
                 {"1.2.3.4 ", false},   {"1.2.3", false},       {"1.2.3.4.5", false}, {"1234.1.1.1", false},
                 {"COM3", false},       {"-1", false},          {"a.b.c.d", false},   {"", false}};
    for (const auto& c : cases) EXPECT_EQ(IsIpv4Address(c.name), c.tcp) << '"' << c.name << '"';
}

TEST_F(LinkTest, OpenSerialConfiguresThePortAndWaits) {
    auto& port = fake.AddPort("COM3");
    port.dcb.XonLim = 77;  // a setting of the port's own that must survive
    Connection link("COM3");
    EXPECT_EQ(link.OpenSerial(), 0);
    EXPECT_NE(link.serialHandle, INVALID_HANDLE_VALUE);
    // OpenSerial sets 115200 baud, DTR on, 8 data bits, no parity and one stop bit. It changes the
    // port's existing settings rather than replacing them, as the kept XonLim of 77 shows.
    EXPECT_EQ(port.dcb.BaudRate, 115200u);
    EXPECT_EQ(port.dcb.fDtrControl, unsigned{DTR_CONTROL_ENABLE});
    EXPECT_EQ(port.dcb.ByteSize, 8);
    EXPECT_EQ(port.dcb.Parity, NOPARITY);
    EXPECT_EQ(port.dcb.StopBits, ONESTOPBIT);
    EXPECT_EQ(port.dcb.XonLim, 77);
    // Opening is followed by one purge and a 2000 ms wait, with nothing printed.
    EXPECT_EQ(port.purges, 1);
    EXPECT_EQ(fake.ms(), 2000u);
    EXPECT_EQ(fake.printed, "");
    // Reads return at once with what is waiting; writes are bounded.
    EXPECT_EQ(port.timeouts.ReadIntervalTimeout, MAXDWORD);
    EXPECT_EQ(port.timeouts.ReadTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(port.timeouts.ReadTotalTimeoutConstant, 0u);
    EXPECT_EQ(port.timeouts.WriteTotalTimeoutConstant, 1000u);
}

TEST(SerialTimeouts, AWriteGetsASecondAndItsBytesTimeOnTheLine) {
    // 10 bit times a byte at 115200 baud, rounded up to the millisecond.
    const std::pair<uint32_t, DWORD> cases[] = {{0, 1000}, {5, 1001}, {1152, 1100}, {1153, 1101}, {2048, 1178}};
    for (const auto& [bytes, ms] : cases) {
        const COMMTIMEOUTS t = SerialTimeouts(bytes);
        EXPECT_EQ(t.WriteTotalTimeoutConstant, ms) << bytes;
        EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 0u) << bytes;
        EXPECT_EQ(t.ReadIntervalTimeout, MAXDWORD) << bytes;
    }
}

TEST_F(LinkTest, ASerialWriteThePortCannotTakeEndsAtItsBound) {
    auto& port = fake.AddPort("COM3");
    Connection link("COM3");
    ASSERT_EQ(link.OpenSerial(), 0);
    const int purges = port.purges;
    port.stuck = true;
    const std::string request = EightBytes();
    uint64_t start = fake.now;
    // 8 bytes are 80 bits, which rounds up to 1 ms at 115200 baud. The write gives up after 1001
    // ms and returns -9.
    EXPECT_EQ(link.WriteSerial(reinterpret_cast<const uint8_t*>(request.data()), 8), -9);
    EXPECT_EQ(fake.now - start, 1001000u);
    EXPECT_EQ(port.purges, purges + 1) << "nothing of the request is left to go out later";
    port.stuck = false;
    // Once the port is no longer stuck, the same link writes, and the port records only this
    // request.
    EXPECT_EQ(link.WriteSerial(reinterpret_cast<const uint8_t*>(request.data()), 8), 0) << "the port still works";
    ASSERT_EQ(port.writes.size(), 1u);
    EXPECT_EQ(port.writes[0].bytes, request);
}

TEST_F(LinkTest, OpenSerialFailuresAndUnconfiguredPorts) {
    // Every open failure gives -8, but only an existing port that is in use or denies access
    // prints "ERROR!!!". When reading or setting the state fails, OpenSerial still returns 0 with
    // an open handle, but it skips the purge and the 2 s wait.
    const struct {
        const char* name;
        std::function<void(FakePlatform::Port&)> setup;
        int16_t rc;
        const char* printed;
        uint64_t waitedMs;
        bool open;
    } cases[] = {
        {"missing", nullptr, -8, "", 0, false},
        {"in use", [](FakePlatform::Port& p) { p.open = true; }, -8, "ERROR!!!", 0, false},
        {"access denied", [](FakePlatform::Port& p) { p.openError = ERROR_ACCESS_DENIED; }, -8, "ERROR!!!", 0, false},
        {"a file, not a port", [](FakePlatform::Port& p) { p.notCharacterDevice = true; }, -8, "", 0, false},
        {"no state", [](FakePlatform::Port& p) { p.getStateFails = true; }, 0,
         "failed to get current serial parameters", 0, true},
        {"state refused", [](FakePlatform::Port& p) { p.setStateFails = true; }, 0, "", 0, true},
    };
    for (const auto& c : cases) {
        // Each case gets its own fake platform, so a port one case holds open cannot affect the
        // next.
        FakePlatform local;
        UseFakePlatform useLocal(local);
        if (c.setup) c.setup(local.AddPort("COM5"));
        Connection link("COM5");
        EXPECT_EQ(link.OpenSerial(), c.rc) << c.name;
        EXPECT_EQ(local.printed, c.printed) << c.name;
        EXPECT_EQ(local.ms(), c.waitedMs) << c.name;
        EXPECT_EQ(link.serialHandle != INVALID_HANDLE_VALUE, c.open) << c.name;
        if (c.open) {
            EXPECT_EQ(local.PortOf("COM5").purges, 0) << c.name;
        }
        if (std::string(c.name) == "a file, not a port") {
            EXPECT_FALSE(local.PortOf("COM5").open) << "closed again, nothing written";
            EXPECT_TRUE(local.PortOf("COM5").writes.empty());
        }
    }
}

TEST_F(LinkTest, ReadSerialTakesOnlyWhatIsWaiting) {
    auto& port = fake.AddPort("COM3");
    Connection link("COM3");
    ASSERT_EQ(link.OpenSerial(), 0);
    // A read returns 0 only when the bytes read end in 0D 0A and there is more than the
    // terminator; otherwise it returns -8. At most length bytes are taken and the rest stays
    // queued, so 8 waiting bytes read with length 6 leave 2.
    const struct {
        std::string waiting;
        uint32_t length;
        int16_t rc;
        std::string read;
        size_t left;
    } cases[] = {
        {"", 16, -8, "", 0},
        {Bytes({0x0D, 0x0A}), 16, -8, Bytes({0x0D, 0x0A}), 0},
        {Bytes({0x04, 0x01, 0x0D, 0x0A}), 16, 0, Bytes({0x04, 0x01, 0x0D, 0x0A}), 0},
        {Bytes({0x04, 0x01, 0x07}), 16, -8, Bytes({0x04, 0x01, 0x07}), 0},
        {Bytes({1, 2, 3, 4, 0x0D, 0x0A, 7, 8}), 6, 0, Bytes({1, 2, 3, 4, 0x0D, 0x0A}), 2},
        {Bytes({1, 2, 3, 4, 5, 6, 0x0D, 0x0A}), 6, -8, Bytes({1, 2, 3, 4, 5, 6}), 2},
    };
    for (const auto& c : cases) {
        port.input = c.waiting;
        uint8_t buffer[16];
        // The buffer is filled with EE, so any byte written beyond got would show.
        memset(buffer, 0xEE, sizeof buffer);
        // got starts at 99, so a count left unset would show.
        uint32_t got = 99;
        EXPECT_EQ(link.ReadSerial(buffer, c.length, &got), c.rc);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), c.read);
        EXPECT_EQ(buffer[got], 0xEE) << "written past the bytes read";
        EXPECT_EQ(port.input.size(), c.left);
        port.input.clear();
    }
    // A failed status query reads nothing rather than blocking on bytes that are not there.
    port.input = Bytes({0x04, 0x01, 0x0D, 0x0A});
    port.clearErrorsFails = true;
    uint8_t buffer[8];
    EXPECT_EQ(link.ReadSerial(buffer, sizeof buffer), -8);
    port.clearErrorsFails = false;
    port.readFails = true;
    // A failing read returns -23, which differs from the -8 of an incomplete reply.
    EXPECT_EQ(link.ReadSerial(buffer, sizeof buffer), -23);
    port.readFails = false;
    // writeFailures counts down: the first write fails with -9 and the next one goes through.
    port.writeFailures = 1;
    EXPECT_EQ(link.WriteSerial(buffer, 4), -9);
    EXPECT_EQ(link.WriteSerial(buffer, 4), 0);
}

TEST_F(LinkTest, SerialConnectProbesAndLeavesTheRestQueued) {
    auto& port = fake.AddPort("COM3");
    // The port answers each write 50 ms later with 8 bytes.
    port.onWrite = [&](FakePlatform::Port& p, const std::string&, size_t) {
        p.ArriveAfterMs(fake.now, 50, Bytes({0x04, 0x01, 1, 2, 3, 4, 0x0D, 0x0A}));
    };
    // ConnectDevice opens the port, waits the 2 s settle and writes the probe at 2000000 µs. It
    // returns after 3000 ms in all.
    EXPECT_EQ(registry().ConnectDevice(Connection("COM3")), 0);
    ASSERT_EQ(port.writes.size(), 1u);
    EXPECT_EQ(port.writes[0].bytes, Bytes({0x04, 0x01, 0x0D, 0x0A}));
    EXPECT_EQ(port.writes[0].at, 2000000u);
    EXPECT_EQ(fake.ms(), 3000u);
    // The reply was 8 bytes, so reading 6 leaves 2 in the port's input.
    EXPECT_EQ(port.input.size(), 2u) << "only six bytes of the answer are read";
    EXPECT_EQ(registry().ConnectedDeviceNames(), "COM3");
}

TEST_F(LinkTest, RegistryConnectsFindsAndDisconnectsByExactName) {
    for (const char* name : {"COM3", "COM4", "COM5"}) {
        fake.AddPort(name);
        ASSERT_EQ(registry().ConnectDevice(Connection(name)), 0);
    }
    EXPECT_EQ(registry().ConnectedDeviceNames(), "COM3\rCOM4\rCOM5");
    // "-1" finds the first connected board. Names must match exactly, so "com4" finds nothing.
    EXPECT_EQ(registry().FindConnection("-1").name, "COM3");
    EXPECT_EQ(registry().FindConnection("COM4").name, "COM4");
    EXPECT_TRUE(registry().IsNoConnection(registry().FindConnection("com4")));

    // A duplicate name is refused with -21, and so is "-1" while any board is connected.
    EXPECT_EQ(registry().ConnectDevice(Connection("COM3")), -21);
    EXPECT_EQ(registry().ConnectDevice(Connection("-1")), -21);
    fake.printed.clear();
    // "com3" differs in case, so it is not a duplicate. Opening it still fails because COM3 is
    // already open.
    EXPECT_EQ(registry().ConnectDevice(Connection("com3")), -8) << "the port is held open already";
    EXPECT_EQ(fake.printed, "ERROR!!!");

    EXPECT_EQ(registry().DisconnectDevice("COM4"), 0);
    EXPECT_FALSE(fake.PortOf("COM4").open);
    EXPECT_TRUE(fake.PortOf("COM3").open);
    EXPECT_TRUE(fake.PortOf("COM5").open);
    EXPECT_EQ(registry().ConnectedDeviceNames(), "COM3\rCOM5");
    EXPECT_EQ(registry().DisconnectDevice("COM4"), -20);
    // "-1" disconnects COM3, the first board in the list.
    EXPECT_EQ(registry().DisconnectDevice("-1"), 0);
    EXPECT_EQ(registry().ConnectedDeviceNames(), "COM5");
    EXPECT_EQ(registry().DisconnectDevice("COM5"), 0);
    EXPECT_EQ(registry().ConnectedDeviceNames(), "");
    EXPECT_TRUE(registry().IsNoConnection(registry().FindConnection("-1")));
    // With nothing connected "-1" is a port name like any other.
    EXPECT_EQ(registry().ConnectDevice(Connection("-1")), -8);
}

TEST_F(LinkTest, TcpConnectAndCloseKeepWindowsSocketsBalanced) {
    fake.boards["127.0.0.2"];
    Connection link("127.0.0.2");
    // Each open socket holds one Windows Sockets startup, so startups minus cleanups equals the
    // number of open sockets.
    EXPECT_EQ(link.ConnectTcp(kTcpPort), 0);
    EXPECT_EQ(fake.startups - fake.cleanups, 1);
    // A reconnect closes the old socket first.
    EXPECT_EQ(link.ConnectTcp(kTcpPort), 0);
    EXPECT_EQ(fake.OpenSockets(), 1);
    EXPECT_EQ(fake.startups - fake.cleanups, 1);
    // A second CloseTcp on a closed link returns 0 and closes nothing, so no bad close is counted.
    EXPECT_EQ(link.CloseTcp(), 0);
    EXPECT_EQ(link.CloseTcp(), 0);
    EXPECT_EQ(fake.OpenSockets(), 0);
    EXPECT_EQ(fake.startups, fake.cleanups);
    EXPECT_EQ(fake.badCloses, 0);

    // Failures: nothing listening, an address no resolver takes, no Windows Sockets.
    for (const char* name : {"127.0.0.9", "999.1.1.1"}) {
        // Each failure returns -1, leaves tcpSocket invalid and balances its own startup.
        Connection failing(name);
        EXPECT_EQ(failing.ConnectTcp(kTcpPort), -1) << name;
        EXPECT_EQ(failing.tcpSocket, INVALID_SOCKET);
        EXPECT_EQ(failing.CloseTcp(), 0);
    }
    EXPECT_EQ(fake.startups, fake.cleanups);
    EXPECT_EQ(fake.OpenSockets(), 0);
    // When the startup itself fails, the registry's connect returns -1 and keeps nothing.
    fake.startupFails = true;
    EXPECT_EQ(registry().ConnectDevice(Connection("127.0.0.2")), -1);
    EXPECT_EQ(registry().ConnectedDeviceNames(), "");
    EXPECT_EQ(fake.startups, fake.cleanups);
}

TEST_F(LinkTest, AConnectToABoardThatIsSwitchedOffEndsAtItsBound) {
    // Connecting to a dark board waits out the 3000 ms bound. The registry's connect below waits
    // it once more, 6000 ms in all.
    fake.boards["127.0.0.2"].dark = true;
    Connection link("127.0.0.2");
    EXPECT_EQ(link.ConnectTcp(kTcpPort), -1);
    EXPECT_EQ(fake.ms(), 3000u);
    EXPECT_EQ(link.tcpSocket, INVALID_SOCKET);
    EXPECT_EQ(fake.OpenSockets(), 0);
    EXPECT_EQ(fake.startups, fake.cleanups);
    EXPECT_EQ(registry().ConnectDevice(Connection("127.0.0.2")), -1);
    EXPECT_EQ(fake.ms(), 6000u);
    EXPECT_EQ(registry().ConnectedDeviceNames(), "");
}

TEST_F(LinkTest, FailedReconnectThenFailedSendNeverClosesAStaleSocket) {
    auto& board = fake.boards["127.0.0.2"];
    ASSERT_EQ(registry().ConnectDevice(Connection("127.0.0.2")), 0);
    Connection& link = registry().FindConnection("127.0.0.2");
    // The board stops listening, so the reconnect fails. After that, send returns -1 and close
    // returns 0 without counting a bad close.
    board.listening = false;
    EXPECT_EQ(link.ConnectTcp(kTcpPort), -1);
    const uint8_t request[] = {0x05, 0x0B, 0x01, 0x0D, 0x0A};
    EXPECT_EQ(link.SendTcp(request, sizeof request), -1);
    EXPECT_EQ(link.CloseTcp(), 0);
    EXPECT_EQ(fake.badCloses, 0);
    // Startups still match cleanups, even though the reconnect failed after an earlier success.
    EXPECT_EQ(fake.startups, fake.cleanups);
}

TEST_F(LinkTest, TcpReceiveEndsWithinItsBound) {
    fake.boards["127.0.0.2"];
    Connection link("127.0.0.2");
    ASSERT_EQ(link.ConnectTcp(kTcpPort), 0);
    // The socket handle indexes the fake's socket table, where replies are scheduled.
    SOCKET s = link.tcpSocket;
    uint8_t buffer[255];
    uint32_t got = 9;

    // An answering board: the 100 ms wait, then one burst.
    fake.sockets[s].ArriveAfterMs(fake.now, 30, Bytes({4, 1, 7, 0x0D, 0x0A}));
    uint64_t start = fake.now;
    EXPECT_EQ(link.ReceiveTcp(buffer, sizeof buffer, &got), 0);
    EXPECT_EQ(got, 5u);
    // The reply arrives at 30 ms, but the receive returns after 100 ms with all 5 bytes.
    EXPECT_EQ(fake.now - start, 100000u);

    // Silent with the connection open, and closed: both end at the bound with the buffer all 00.
    for (bool closed : {false, true}) {
        // A silent peer and a closed peer behave alike: each waits the full 2000 ms, returns 0
        // with got at 0, and leaves the buffer zeroed.
        fake.sockets[s].peerClosed = closed;
        memset(buffer, 0xEE, sizeof buffer);
        start = fake.now;
        EXPECT_EQ(link.ReceiveTcp(buffer, sizeof buffer, &got), 0);
        EXPECT_EQ(got, 0u);
        EXPECT_EQ(buffer[0], 0);
        EXPECT_EQ(buffer[254], 0);
        EXPECT_EQ(fake.now - start, 2000000u) << (closed ? "closed" : "silent");
    }
}

// ---- reboot ----

TEST_F(LinkTest, RebootOverTcpReconnectsTheBoardAtTheEnd) {
    for (const char* name : {"127.0.0.2", "127.0.0.3"}) {
        // Both boards echo each send 10 ms later.
        fake.boards[name].onSend = EchoAfterMs(10);
        ASSERT_EQ(registry().ConnectDevice(Connection(name)), 0);
    }
    const uint64_t start = fake.now;
    EXPECT_EQ(RebootBoard(registry(), "-1"), 0);
    EXPECT_EQ(registry().ConnectedDeviceNames(), "127.0.0.3\r127.0.0.2") << "rebooted under its own name";
    EXPECT_EQ(fake.boards["127.0.0.2"].received.back().bytes, Bytes({6, 0x0D, 0x0A}));
    // Two connects were made: the original one and the reconnect.
    EXPECT_EQ(fake.boards["127.0.0.2"].connects, 2);
    EXPECT_EQ(fake.now - start, 1100000u) << "the exchange's 100 ms and one second before the reconnect";
    EXPECT_EQ(registry().lastLength, 3u);
    // The reconnected socket replaces the closed one, leaving 2 sockets and 2 startups
    // outstanding.
    EXPECT_EQ(fake.OpenSockets(), 2);
    EXPECT_EQ(fake.startups - fake.cleanups, 2);
}

TEST_F(LinkTest, RebootOfABoardThatDoesNotComeBack) {
    // Refusing connections, three attempts a second apart; switched off, each also waits out
    // its connect bound.
    for (const auto& [dark, ms] : {std::pair{false, 3100u}, std::pair{true, 12100u}}) {
        FakePlatform local;
        UseFakePlatform useLocal(local);
        registry().ForgetAllForTesting();
        auto& board = local.boards["127.0.0.2"];
        // The board echoes the reboot request and then stops listening. In the dark case it also
        // stops answering connects.
        board.onSend = [&, dark = dark](FakePlatform& f, FakePlatform::Socket& s, const std::string& sent, size_t) {
            s.ArriveAfterMs(f.now, 10, sent);
            board.listening = false;
            board.dark = dark;
        };
        ASSERT_EQ(registry().ConnectDevice(Connection("127.0.0.2")), 0);
        const uint64_t start = local.now;
        // A refusing board takes the 100 ms exchange plus three attempts a second apart, 3100 ms.
        // A dark board takes 100 + 3 × (1000 + 3000) = 12100 ms. Either way the link is dropped.
        EXPECT_EQ(RebootBoard(registry(), "127.0.0.2"), -1);
        EXPECT_EQ(registry().ConnectedDeviceNames(), "");
        EXPECT_EQ(local.now - start, uint64_t{ms} * 1000) << (dark ? "dark" : "refusing");
        EXPECT_EQ(local.startups, local.cleanups);
        EXPECT_EQ(local.OpenSockets(), 0);
    }
}

TEST_F(LinkTest, RebootFailuresKeepTheLink) {
    // A name that is not connected gives -20 before anything is sent.
    EXPECT_EQ(RebootBoard(registry(), "COM3"), -20);
    auto& port = fake.AddPort("COM3");
    ASSERT_EQ(registry().ConnectDevice(Connection("COM3")), 0);
    const uint64_t start = fake.now;
    // COM3 has no reply handler, so the reboot gets no answer and returns -8 after 7400 ms. The
    // link is kept and the port stays open.
    EXPECT_EQ(RebootBoard(registry(), "COM3"), -8);
    EXPECT_EQ(fake.now - start, 7400000u);
    EXPECT_EQ(registry().ConnectedDeviceNames(), "COM3");
    EXPECT_TRUE(port.open);
    // The board's error reply.
    port.onWrite = [&](FakePlatform::Port& p, const std::string&, size_t) {
        // A reply of 45 0D 0A makes the reboot return -22, and the link is kept.
        p.ArriveAfterMs(fake.now, 50, Bytes({0x45, 0x0D, 0x0A}));
    };
    EXPECT_EQ(RebootBoard(registry(), "COM3"), -22);
    EXPECT_EQ(registry().ConnectedDeviceNames(), "COM3");
}

TEST_F(LinkTest, RebootOverSerialReconnectsWithSettleAndProbe) {
    auto& port = fake.AddPort("COM3");
    ASSERT_EQ(registry().ConnectDevice(Connection("COM3")), 0);
    port.onWrite = [&](FakePlatform::Port& p, const std::string& data, size_t) {
        // Only the reboot request is echoed, 50 ms after it is written. Later writes get no reply.
        if (data == Bytes({6, 0x0D, 0x0A})) p.ArriveAfterMs(fake.now, 50, data);
    };
    const uint64_t start = fake.now;
    EXPECT_EQ(RebootBoard(registry(), "COM3"), 0);
    // The time is 100 ms for the exchange, 1 s before reconnecting, the 2 s settle, and 1 s after
    // the probe, as in SerialConnectProbesAndLeavesTheRestQueued.
    EXPECT_EQ(fake.now - start, 100000u + 1000000u + 2000000u + 1000000u);
    // The port was closed and opened again, 2 opens in all, and it is left open.
    EXPECT_EQ(port.opens, 2);
    EXPECT_TRUE(port.open);
    EXPECT_EQ(registry().ConnectedDeviceNames(), "COM3");
}

}  // namespace

// The request/reply exchange on virtual time: every poll, resend and wait where it belongs.
#include <gtest/gtest.h>

#include "link/errors.h"
#include "link/exchange.h"
#include "link/registry.h"
#include "tests/unit/fake_platform.h"

using namespace corvalink;

namespace {

// Request bytes written to the board; a board that echoes one back gives the expected reply.
// kLanType is the request whose silent schedule waits 302 polls before its resend, instead of 22.
const std::string kSet = Bytes({0x05, 0x0B, 0x01, 0x0D, 0x0A});
const std::string kLanType = Bytes({0x05, 0x03, 0x01, 0x0D, 0x0A});
const std::string kQuery = Bytes({0x04, 0x01, 0x0D, 0x0A, 0x00});
const std::string kQueryWithoutParser = Bytes({0x04, 0x0B, 0x0D, 0x0A, 0x00});
const std::string kReboot = Bytes({0x06, 0x0D, 0x0A});
const std::string kUnknownKind = Bytes({0x07, 0x01, 0x0D, 0x0A});

class ExchangeTest : public testing::Test {
protected:
    // The registry is a singleton; forgetting its connections keeps one test's links from reaching
    // the next.
    void TearDown() override { ConnectionRegistry::Instance().ForgetAllForTesting(); }

    int16_t Run(Connection& link, const std::string& request, std::string& text,
                ValueType valueType = ValueType::number) {
        return Exchange(link, reinterpret_cast<const uint8_t*>(request.data()),
                        static_cast<uint32_t>(request.size()), text, valueType);
    }
    // fake is declared before use, so the UseFakePlatform that puts it in use is destroyed first.
    // Cases that build their own local pair override it for one iteration.
    FakePlatform fake;
    UseFakePlatform use{fake};
};

// A serial link opened on a port of the fake.
Connection OpenLink(FakePlatform& fake, const char* name = "COM3") {
    fake.AddPort(name);
    Connection link(name);
    uint32_t unused = 0;
    link.serialHandle = fake.OpenPort(std::string("\\\\.\\") + name, unused);
    return link;
}

// A board that answers write number `nth` (from 0) with `reply`, arriving `ms` later.
auto AnswerWrite(size_t nth, std::string reply, uint32_t ms = 50) {
    // Fires on every write with its index. Only write nth schedules the reply, ms after that
    // write's own timestamp, so an index of 1 answers the resend.
    return [=](FakePlatform::Port& p, const std::string&, size_t index) {
        if (index == nth) p.ArriveAfterMs(p.writes.back().at, ms, reply);
    };
}

// Times are in ms from the first write at 0. A silent board is polled 22 times up to 2200 ms, the
// request is resent, and after 100 ms it is polled 51 more times: 2200 + 100 + 5100 = 7400.
TEST_F(ExchangeTest, SerialPollingResendAndOutcomes) {
    const uint32_t poll = 100;
    // A reply arriving at 2150 ms is seen at poll 22, the resend still goes out at 2200 and the
    // call ends at 2300. A reply only to the resend arrives at 2250 and is read at 2400. A lone E
    // ends at the first poll with -8, and one with its terminator ends with -22. A reply with no
    // terminator is read once more, to 200 ms, then gives -23.
    const struct {
        const char* name;
        std::string request;
        std::function<void(FakePlatform::Port&)> board;
        int16_t rc;
        const char* text;  // "-" when the text must stay untouched
        size_t writes;
        uint64_t endMs;
    } cases[] = {
        {"reply at poll 1", kSet, [&](auto& p) { p.onWrite = AnswerWrite(0, kSet); }, 0, "0", 1, poll},
        {"reply at poll 22, after which the resend still goes out", kSet,
         [&](auto& p) { p.onWrite = AnswerWrite(0, kSet, 21 * poll + 50); }, 0, "0", 2, 22 * poll + 100},
        {"reply only to the resend", kSet, [&](auto& p) { p.onWrite = AnswerWrite(1, kSet); }, 0, "0", 2,
         24 * poll},
        {"silent board", kSet, nullptr, -8, "-", 2, 7400},
        {"silent board, LAN type request", kLanType, nullptr, -8, "-", 2, 35400},
        {"wrong header, then silence", kSet,
         [&](auto& p) { p.onWrite = AnswerWrite(0, Bytes({0x05, 0x0C, 0x01, 0x0D, 0x0A})); }, -8, "-", 2, 7400},
        {"reply without its terminator, read on once", kQuery,
         [&](auto& p) { p.onWrite = AnswerWrite(0, Bytes({0x04, 0x01, 0x00, 0x01})); }, -23, "-", 1, 2 * poll},
        {"E with terminator", kSet, [&](auto& p) { p.onWrite = AnswerWrite(0, Bytes({0x45, 0x0D, 0x0A})); }, -22,
         "-", 1, poll},
        {"E alone", kSet, [&](auto& p) { p.onWrite = AnswerWrite(0, Bytes({0x45})); }, -8, "-", 1, poll},
        {"stale bytes are drained", kSet,
         [&](auto& p) {
             // A stale echo of the same request waits in the port. The drain at 0 must discard it;
             // otherwise it would pass as the right echo and hide the wrong one that arrives at 50
             // ms.
             p.input = kSet;
             p.onWrite = AnswerWrite(0, Bytes({0x05, 0x0B, 0x00, 0x0D, 0x0A}));
         },
         -22, "Invalid response from Zetnilo", 1, poll},
        {"wrong echo", kSet, [&](auto& p) { p.onWrite = AnswerWrite(0, Bytes({0x05, 0x0B, 0x00, 0x0D, 0x0A})); },
         -22, "Invalid response from Zetnilo", 1, poll},
        {"reboot echo", kReboot, [&](auto& p) { p.onWrite = AnswerWrite(0, kReboot); }, 0, "0", 1, poll},
        {"reply code without a parser", kQueryWithoutParser,
         [&](auto& p) { p.onWrite = AnswerWrite(0, Bytes({0x04, 0x0B, 0x01, 0x0D, 0x0A})); }, -4, "-", 1, poll},
        {"unknown reply kind", kUnknownKind, [&](auto& p) { p.onWrite = AnswerWrite(0, kUnknownKind); }, -4, "-", 1,
         poll},
        {"failed write", kSet, [&](auto& p) { p.writeFailures = 1; }, -9, "-", 0, 0},
        {"failed read at the end", kSet, [&](auto& p) { p.readFails = true; }, -23, "-", 2, 7400},
    };
    for (const auto& c : cases) {
        // Each case gets its own fake, so virtual time and the write log start from zero.
        FakePlatform local;
        UseFakePlatform useLocal(local);
        Connection link = OpenLink(local);
        auto& port = local.PortOf("COM3");
        if (c.board) c.board(port);
        std::string text = "-";
        EXPECT_EQ(Run(link, c.request, text), c.rc) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
        EXPECT_EQ(port.writes.size(), c.writes) << c.name;
        EXPECT_EQ(local.ms(), c.endMs) << c.name;
        // Each write, the resend included, carries exactly the request bytes.
        for (const auto& w : port.writes) EXPECT_EQ(w.bytes, c.request) << c.name;
    }
}

TEST_F(ExchangeTest, SilentSerialBoardIsReadOnTheExactSchedule) {
    // Reads are timestamped in microseconds, 100000 per poll. For kLanType the resend is at 30200
    // ms, and the last poll is at 30200 + 100 + 5100 = 35400.
    for (const auto& [request, resendAfter] : {std::pair{kSet, 22u}, std::pair{kLanType, 302u}}) {
        FakePlatform local;
        UseFakePlatform useLocal(local);
        Connection link = OpenLink(local);
        auto& port = local.PortOf("COM3");
        std::string text;
        EXPECT_EQ(Run(link, request, text), -8);
        // One drain, then polls 100 ms apart; the resend right after poll N, 100 ms, 51 more polls.
        std::vector<uint64_t> expected{0};
        for (uint64_t k = 1; k <= resendAfter; ++k) expected.push_back(k * 100000);
        for (uint64_t k = 1; k <= 51; ++k) expected.push_back((resendAfter + 1) * 100000 + k * 100000);
        EXPECT_EQ(port.reads, expected);
        ASSERT_EQ(port.writes.size(), 2u);
        EXPECT_EQ(port.writes[0].at, 0u);
        EXPECT_EQ(port.writes[1].at, resendAfter * 100000);
    }
}

std::string EepromReadRequest(uint32_t size) {
    // The size goes big-endian into the two bytes after four fixed bytes: 1500 gives 0x05, 0xDC.
    return Bytes({0x02, 0x03, 0x00, 0x00, static_cast<int>(size >> 8), static_cast<int>(size & 0xFF), 0x0D, 0x0A});
}

std::string EepromReadReply(const std::string& data, uint32_t count) {
    // Mirrors the request header with the count, then the data and a CR LF. The count need not
    // match data.size(), which some cases rely on.
    return Bytes({0x02, 0x03, 0x00, 0x00, static_cast<int>(count >> 8), static_cast<int>(count & 0xFF)}) + data +
           "\r\n";
}

std::string Filler(size_t n) {
    // Cycles a to z, so the data hold no CR or LF byte that could end a reply early; Filler(28)
    // ends in ab.
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
    return s;
}

TEST_F(ExchangeTest, ASerialReplyIsReadOnUntilItIsWhole) {
    const std::string kiloAndHalf = Filler(1500);
    const std::string twoKilo = Filler(2000);
    const std::string crlfInside = "ab\r\ncd";
    // A reply with only its first 20 bytes, or a count above the data sent, gives -23 one poll
    // later at 200 ms. A 3000-byte reply is read to its end at 400 ms and then rejected.
    const struct {
        const char* name;
        std::string request;
        std::function<void(FakePlatform::Port&)> board;  // arrivals, from the write at 0
        int16_t rc;
        std::string text;  // "-" when the text must stay untouched
        uint64_t endMs;
        size_t writes;
    } cases[] = {
        {"1,500 bytes at line speed", EepromReadRequest(1500),
         [&](auto& p) { p.ArriveAtLineSpeed(2000, EepromReadReply(kiloAndHalf, 1500)); }, 0, kiloAndHalf, 200, 1},
        {"2,000 bytes at line speed", EepromReadRequest(2000),
         [&](auto& p) { p.ArriveAtLineSpeed(2000, EepromReadReply(twoKilo, 2000)); }, 0, twoKilo, 200, 1},
        {"a poll stops where the data hold 0D 0A", EepromReadRequest(6),
         [&](auto& p) {
             // With a count of 6 the reply is 6 + 6 + 2 = 14 bytes. Its first 10 bytes end on the
             // CR LF inside ab\r\ncd and arrive at 10 ms, the rest at 150 ms, so the poll at 100
             // ms must keep reading and the call ends at 200.
             const std::string reply = EepromReadReply(crlfInside, 6);
             p.ArriveAfterMs(0, 10, reply.substr(0, 10));
             p.ArriveAfterMs(0, 150, reply.substr(10));
         },
         0, crlfInside, 200, 1},
        {"a pause of 150 ms after the first bytes", EepromReadRequest(1500),
         [&](auto& p) { p.ArriveAtLineSpeed(2000, EepromReadReply(kiloAndHalf, 1500), 40, 150); }, 0, kiloAndHalf, 300,
         1},
        {"only the kind byte at the first poll", kQuery,
         [&](auto& p) {
             // Poll 100 sees only the kind byte and reads on; at 200 the four data bytes come out
             // as 1.0.1.0.
             p.ArriveAfterMs(0, 99, Bytes({0x04}));
             p.ArriveAfterMs(0, 101, Bytes({0x01, 0x01, 0x00, 0x01, 0x00, 0x0D, 0x0A}));
         },
         0, "1.0.1.0", 200, 1},
        {"stops for good after its header", EepromReadRequest(1500),
         [&](auto& p) { p.ArriveAtLineSpeed(2000, EepromReadReply(kiloAndHalf, 1500).substr(0, 20)); }, -23, "-", 200, 1},
        {"a count beyond the bytes sent", EepromReadRequest(6),
         [&](auto& p) { p.ArriveAfterMs(0, 10, EepromReadReply("abc", 6)); }, -23, "-", 200, 1},
        {"a trickle that never ends: no resend, the silent board's bound", EepromReadRequest(1500),
         [&](auto& p) {
             // One arrival every 100 ms from 50 ms keeps bytes coming. The call still stops at
             // 7300 ms with -23: the silent board's 73 polls without the 100 ms resend wait.
             for (uint32_t k = 0; k < 100; ++k) p.ArriveAfterMs(0, 50 + 100 * k, k == 0 ? Bytes({0x02, 0x03}) : "x");
         },
         -23, "-", 7300, 1},
        {"longer than the buffer: read to its end and dropped", EepromReadRequest(3000),
         [&](auto& p) { p.ArriveAtLineSpeed(2000, EepromReadReply(Filler(3000), 3000)); }, -23, "-", 400, 1},
    };
    for (const auto& c : cases) {
        FakePlatform local;
        UseFakePlatform useLocal(local);
        Connection link = OpenLink(local);
        auto& port = local.PortOf("COM3");
        c.board(port);
        std::string text = "-";
        EXPECT_EQ(Run(link, c.request, text, ValueType::text), c.rc) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
        EXPECT_EQ(local.ms(), c.endMs) << c.name;
        EXPECT_EQ(port.writes.size(), c.writes) << c.name;
        // The trickle case, which still has bytes in flight, is skipped. For the rest the port
        // must be empty 10 ms later, and a set request answered 50 ms after its write must take
        // exactly one poll, 100000 us.
        if (c.rc == 0 || c.endMs < 7300) {
            // Nothing of this reply is left to spoil the next exchange, which is as fast as any.
            local.now += 10000;
            EXPECT_EQ(port.input, "") << c.name;
            EXPECT_TRUE(port.arrivals.empty()) << c.name;
            port.onWrite = AnswerWrite(port.writes.size(), kSet);
            const uint64_t start = local.now;
            EXPECT_EQ(Run(link, kSet, text), 0) << c.name;
            EXPECT_EQ(local.now - start, 100000u) << c.name;
        }
    }
}

// With neither a serial handle nor a socket the call returns -20 and leaves text as it was.
TEST_F(ExchangeTest, ALinkWithoutHandleIsNotConnected) {
    Connection link("COM3");
    std::string text = "-";
    EXPECT_EQ(Run(link, kSet, text), -20);
    EXPECT_EQ(text, "-");
}

// sends counts the requests the board received, and connects counts its accepted connections,
// including the first from ConnectTcp.
struct TcpCase {
    const char* name;
    std::function<void(FakePlatform&, FakePlatform::Board&)> board;
    int16_t rc;
    const char* text;
    size_t sends;
    int connects;
    uint64_t endMs;
};

// Over TCP a wrong header gets one resend on the same connection, and a second wrong one ends with
// -22. A silent open connection takes three sends, one reconnect and 2000 + 100 + 2000 + 2000 =
// 6100 ms. A send failing once reconnects and goes on; failing twice returns -1 with nothing
// delivered.
TEST_F(ExchangeTest, TcpReceiveReconnectAndResend) {
    const TcpCase cases[] = {
        {"answering board", [&](auto&, auto& b) { b.onSend = EchoAfterMs(5); }, 0, "0", 1, 1, 100},
        {"board closed the connection, then answers the reconnect",
         [&](auto&, auto& b) {
             // The first request meets a closed connection; the one sent after the reconnect is
             // answered, ending at 2000 + 100 + 100 ms.
             b.onSend = [&](auto& f, auto& s, auto& d, size_t i) {
                 if (i == 0)
                     s.peerClosed = true;
                 else
                     s.ArriveAfterMs(f.now, 5, d);
             };
         },
         0, "0", 2, 2, 2000 + 100 + 100},
        {"wrong header, then right",
         [&](auto&, auto& b) {
             b.onSend = [&](auto& f, auto& s, auto& d, size_t i) {
                 s.ArriveAfterMs(f.now, 5, i == 0 ? Bytes({0x05, 0x0C, 0x01, 0x0D, 0x0A}) : d);
             };
         },
         0, "0", 2, 1, 200},
        {"wrong header twice",
         [&](auto&, auto& b) {
             b.onSend = [&](auto& f, auto& s, auto&, size_t) {
                 s.ArriveAfterMs(f.now, 5, Bytes({0x05, 0x0C, 0x01, 0x0D, 0x0A}));
             };
         },
         -22, "-", 2, 1, 200},
        {"silent with the connection open", [&](auto&, auto&) {}, -22, "-", 3, 2, 2000 + 100 + 2000 + 2000},
        {"a send failing once",
         [&](auto& f, auto& b) {
             f.sendFailures = 1;
             b.onSend = EchoAfterMs(5);
         },
         0, "0", 1, 2, 200},
        {"a send failing twice", [&](auto& f, auto&) { f.sendFailures = 2; }, -1, "-", 0, 2, 100},
        {"a reply too short for the echo",
         [&](auto&, auto& b) {
             // Two bytes are too few for the echo, giving -22 with the message text set.
             b.onSend = [&](auto& f, auto& s, auto&, size_t) { s.ArriveAfterMs(f.now, 5, Bytes({5, 0x0B})); };
         },
         -22, "Invalid response from Zetnilo", 1, 1, 100},
    };
    const std::string request = Bytes({0x05, 0x0B, 0x00, 0x0D, 0x0A});
    for (const auto& c : cases) {
        FakePlatform local;
        UseFakePlatform useLocal(local);
        auto& board = local.boards["127.0.0.2"];
        Connection link("127.0.0.2");
        ASSERT_EQ(link.ConnectTcp(kTcpPort), 0);
        c.board(local, board);
        std::string text = "-";
        EXPECT_EQ(Run(link, request, text), c.rc) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
        EXPECT_EQ(board.received.size(), c.sends) << c.name;
        EXPECT_EQ(board.connects, c.connects) << c.name;
        EXPECT_EQ(local.ms(), c.endMs) << c.name;
        link.CloseTcp();
        // Closing must balance every startup with a cleanup, leave no socket open and record no
        // bad close.
        EXPECT_EQ(local.startups, local.cleanups) << c.name;
        EXPECT_EQ(local.OpenSockets(), 0) << c.name;
        EXPECT_EQ(local.badCloses, 0) << c.name;
    }
}

TEST_F(ExchangeTest, ATcpLinkWhoseReconnectFailedRecoversWhenTheBoardIsBack) {
    auto& board = fake.boards["127.0.0.2"];
    board.onSend = EchoAfterMs(5);
    Connection link("127.0.0.2");
    ASSERT_EQ(link.ConnectTcp(kTcpPort), 0);
    fake.sendFailures = 1;
    // The send fails and the reconnect finds nobody listening, so the call returns -1 and drops
    // the socket.
    board.listening = false;
    std::string text;
    EXPECT_EQ(Run(link, kSet, text), -1);
    EXPECT_EQ(link.tcpSocket, INVALID_SOCKET);
    board.listening = true;
    // With the board listening again, the next call reconnects on its own and succeeds.
    EXPECT_EQ(Run(link, kSet, text), 0);
    EXPECT_EQ(text, "0");
    link.CloseTcp();
    EXPECT_EQ(fake.startups, fake.cleanups);
    EXPECT_EQ(fake.badCloses, 0);
}

TEST_F(ExchangeTest, ABoardSwitchedOffWhileConnectedHoldsACallOnlyForItsBounds) {
    auto& board = fake.boards["127.0.0.2"];
    Connection link("127.0.0.2");
    ASSERT_EQ(link.ConnectTcp(kTcpPort), 0);
    board.dark = true;  // its connection goes silent and no new one is answered
    std::string text = "-";
    // The receive's 2 s, the reconnect's 3 s, 100 ms, and the send that finds no socket.
    EXPECT_EQ(Run(link, kSet, text), -1);
    EXPECT_EQ(fake.ms(), 5100u);
    EXPECT_EQ(link.tcpSocket, INVALID_SOCKET);
    // The next call on the link reconnects first: 3 s and 100 ms.
    EXPECT_EQ(Run(link, kSet, text), -1);
    // Second call: 5100 + 3000 + 100 = 8200 ms in all, with text still unset.
    EXPECT_EQ(fake.ms(), 5100u + 3100u);
    EXPECT_EQ(text, "-");
    link.CloseTcp();
    EXPECT_EQ(fake.startups, fake.cleanups);
    EXPECT_EQ(fake.OpenSockets(), 0);
}

TEST_F(ExchangeTest, ATimedOutSerialWriteFailsTheExchangeAtOnce) {
    Connection link = OpenLink(fake);
    auto& port = fake.PortOf("COM3");
    port.stuck = true;  // the write sets its own bound
    std::string text = "-";
    EXPECT_EQ(Run(link, kSet, text), -9);
    EXPECT_EQ(fake.ms(), 1001u) << "no polling after a failed write";
    EXPECT_EQ(port.reads.size(), 1u) << "only the drain";
}

TEST_F(ExchangeTest, ALateTcpReplyIsNeverTakenForTheNextOne) {
    auto& board = fake.boards["127.0.0.2"];
    Connection link("127.0.0.2");
    ASSERT_EQ(link.ConnectTcp(kTcpPort), 0);
    // The reply to an earlier set request is still waiting when the next request goes out.
    fake.sockets[link.tcpSocket].input = Bytes({0x05, 0x0B, 0x01, 0x0D, 0x0A});
    board.onSend = EchoAfterMs(5);
    std::string text;
    EXPECT_EQ(Run(link, Bytes({0x05, 0x0B, 0x02, 0x0D, 0x0A}), text), 0);
    EXPECT_EQ(text, "0");
    link.CloseTcp();
}

}  // namespace

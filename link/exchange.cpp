#include "link/exchange.h"

#include <array>
#include <cstring>

#include "link/errors.h"
#include "link/registry.h"
#include "protocol/query.h"
#include "protocol/read.h"
#include "protocol/write.h"

namespace corvalink {
namespace {

using ReplyBuffer = std::array<uint8_t, kRequestBufferSize>;

// Sleeps until the deadline on the platform's clock, so late wake-ups do not add up over a
// polling of 73 waits.
void SleepUntil(Platform& sys, uint64_t deadlineUs) {
    const uint64_t now = sys.NowUs();
    if (deadlineUs > now) sys.SleepMs(static_cast<uint32_t>((deadlineUs - now + 999) / 1000));
}

bool SameHeader(const uint8_t* request, const ReplyBuffer& reply, uint32_t received) {
    return received >= 2 && reply[0] == request[0] && reply[1] == request[1];
}

// Serial: drain, write, poll every 100 ms, resend once. Returns the polling's code; on 0 the
// last read's bytes are in the buffer.
int16_t ExchangeSerial(Connection& link, const uint8_t* request, uint32_t length, ReplyBuffer& reply,
                       uint32_t& received) {
    Platform& sys = Sys();
    reply.fill(0);
    link.ReadSerial(reply.data(), kRequestBufferSize);  // whatever came before this request goes
    const int16_t written = link.WriteSerial(request, length);
    if (written != kErrNone) return written;

    int32_t counter = request[0] == kMsgSet && request[1] == 0x03 ? kReplyPollsLanType : kReplyPolls;
    bool resent = false;
    int16_t rc = kErrNone;
    uint64_t next = sys.NowUs();
    // 22 + 51 polls, or 302 + 51 for the LAN type; the bound only guards the loop itself.
    for (int32_t poll = 0; poll < kReplyPollsLanType + kReplyPollsAfterResend + 8; ++poll) {
        next += kReplyPollMs * 1000u;
        SleepUntil(sys, next);
        reply.fill(0);
        rc = link.ReadSerial(reply.data(), kRequestBufferSize, &received);
        if (counter < 0) {
            if (resent) break;
            link.WriteSerial(request, length);
            next += kReplyPollMs * 1000u;
            SleepUntil(sys, next);
            counter = kReplyPollsAfterResend;
            resent = true;
        }
        if (reply[0] == kReplyErrorMarker) break;
        --counter;
        if (SameHeader(request, reply, received)) return rc != kErrNone ? kErrSerialRead : kErrNone;
    }
    return rc;
}

// TCP: send (reconnecting once if that fails), receive, reconnect and resend when nothing came,
// resend once more when the wrong reply came.
int16_t ExchangeTcp(Connection& link, const uint8_t* request, uint32_t length, ReplyBuffer& reply,
                    uint32_t& received) {
    Platform& sys = Sys();
    auto reconnectAndSend = [&]() {
        link.ConnectTcp(kTcpPort);
        sys.SleepMs(kReplyPollMs);
        return link.SendTcp(request, length);
    };
    int16_t rc = link.SendTcp(request, length);
    if (rc != kErrNone && (rc = reconnectAndSend()) != kErrNone) return rc;

    rc = link.ReceiveTcp(reply.data(), kTcpReceiveSize, &received);
    if (rc == kErrNone && reply[0] == 0) {
        if ((rc = reconnectAndSend()) != kErrNone) return rc;
        link.ReceiveTcp(reply.data(), kTcpReceiveSize, &received);
    }
    if (!SameHeader(request, reply, received)) {
        if ((rc = link.SendTcp(request, length)) != kErrNone) return rc;
        link.ReceiveTcp(reply.data(), kTcpReceiveSize, &received);
    }
    return kErrNone;
}

}  // namespace

int16_t Exchange(Connection& link, const uint8_t* request, uint32_t length,
                 std::string& text, ValueType valueType) {
    if (length < 2) return kErrWrongParameter;  // no frame to send
    ReplyBuffer reply{};
    uint32_t received = 0;
    int16_t rc;
    if (link.serialHandle != INVALID_HANDLE_VALUE)
        rc = ExchangeSerial(link, request, length, reply, received);
    else if (link.tcpSocket != INVALID_SOCKET || IsIpv4Address(link.name))
        // A TCP link whose reconnect failed has no socket; its next exchange reconnects.
        rc = ExchangeTcp(link, request, length, reply, received);
    else
        return kErrNotConnected;
    if (rc != kErrNone) return rc;

    if (!SameHeader(request, reply, received)) return kErrInvalidResponse;
    const Reply view{reply.data(), received};
    switch (static_cast<int8_t>(reply[0])) {
        case kMsgRead:
            return ParseReadReply(request, length - 2, view, text, valueType);
        case kMsgWrite:
            return ParseWriteReply(request, length - 2, view, text, valueType);
        case kMsgQuery:
            return ParseQueryReply(request, length - 2, view, text, valueType);
        case kMsgSet:
        case kMsgReboot: {
            const uint32_t echoed = length - 2;
            if (received < echoed || memcmp(reply.data(), request, echoed) != 0) {
                text = kEchoMismatchText;
                return kErrInvalidResponse;
            }
            text = "0";
            return kErrNone;
        }
        default:
            return kErrNotImplemented;
    }
}

}  // namespace corvalink

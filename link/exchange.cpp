#include "link/exchange.h"

#include <array>

#include "link/registry.h"
#include "protocol/error_codes.h"
#include "protocol/reply.h"
#include "protocol/set_payloads.h"

namespace corvalink {
namespace {

using ReplyBuffer = std::array<uint8_t, kRequestBufferSize>;

// Sleeps until the deadline on the platform's clock, so late wake-ups do not add up over a
// polling of 73 waits.
void SleepUntil(Platform& sys, uint64_t deadlineUs) {
    const uint64_t now = sys.NowUs();
    if (deadlineUs > now) sys.SleepMs(static_cast<uint32_t>((deadlineUs - now + 999) / 1000));
}

// A serial reply that has begun: the bytes of it that have come, over one poll or several.
struct GatheredReply {
    ReplyBuffer& bytes;
    uint32_t received = 0;
    bool overflowed = false;  // more came than the buffer holds: it can no longer be read

    bool Begun() const { return received > 0; }
    Reply View() const { return Reply{bytes.data(), received}; }
};

// Whether the bytes so far can start the reply to this request: its kind and code, or the
// kind alone when a poll fell between the two.
bool StartsReply(const uint8_t* request, const ReplyBuffer& reply, uint32_t received) {
    return received >= 1 && reply[0] == request[0] && (received < 2 || reply[1] == request[1]);
}

// The whole header, kind and code, is the request's.
bool SameHeader(const uint8_t* request, const ReplyBuffer& reply, uint32_t received) {
    return received >= 2 && StartsReply(request, reply, received);
}

// Adds what arrived since the last poll to a begun reply. False when nothing came (the board
// stopped) or the port failed.
bool ReadOn(Connection& link, GatheredReply& reply) {
    uint32_t got = 0;
    int16_t rc;
    if (reply.received < kRequestBufferSize) {
        rc = link.ReadSerial(reply.bytes.data() + reply.received, kRequestBufferSize - reply.received, &got);
        reply.received += got;
    } else {
        ReplyBuffer rest;  // read and dropped, so the tail does not spoil the next exchange
        rc = link.ReadSerial(rest.data(), kRequestBufferSize, &got);
        reply.overflowed = reply.overflowed || got > 0;
    }
    return rc != kErrSerialRead && got > 0;
}

// Serial: drain, write, poll every 100 ms, resend once. A reply whose start has come is read on
// at the next polls for as long as each brings more, until it is whole. Returns the polling's
// code; on 0 the whole reply is in the buffer.
int16_t ExchangeSerial(Connection& link, const uint8_t* request, uint32_t length, ReplyBuffer& buffer,
                       uint32_t& received) {
    Platform& sys = Sys();
    buffer.fill(0);
    link.ReadSerial(buffer.data(), kRequestBufferSize);  // whatever came before this request goes
    const int16_t written = link.WriteSerial(request, length);
    if (written != kErrNone) return written;

    const int32_t first = request[0] == kMsgSet && request[1] == kSetLanType ? kReplyPollsLanType : kReplyPolls;
    // No more reads than a silent board gets: first + 2 before the resend, 51 after it.
    const int32_t polls = first + 2 + kReplyPollsAfterResend + 1;
    int32_t counter = first;
    bool resent = false;
    int16_t rc = kErrNone;
    GatheredReply reply{buffer};
    uint64_t next = sys.NowUs();
    for (int32_t poll = 0; poll < polls; ++poll) {
        next += kReplyPollMs * 1000u;
        SleepUntil(sys, next);
        if (reply.Begun()) {
            // These polls count as any other, but nothing is resent while a reply is arriving:
            // a second reply would trail behind it into the next exchange.
            --counter;
            if (!ReadOn(link, reply)) return kErrSerialRead;
            if (!StartsReply(request, buffer, reply.received)) reply.received = 0;  // ignored, as any wrong reply
            if (!reply.overflowed && ReplyComplete(reply.View())) break;
            continue;
        }
        buffer.fill(0);
        rc = link.ReadSerial(buffer.data(), kRequestBufferSize, &reply.received);
        if (counter < 0) {
            if (resent) break;
            link.WriteSerial(request, length);
            next += kReplyPollMs * 1000u;
            SleepUntil(sys, next);
            counter = kReplyPollsAfterResend;
            resent = true;
        }
        if (buffer[0] == kReplyErrorMarker) break;
        --counter;
        if (!StartsReply(request, buffer, reply.received)) {
            reply.received = 0;
            continue;
        }
        if (ReplyComplete(reply.View())) break;
    }
    received = reply.received;
    // The last read may have broken off the polling with bytes that are no reply (E, or a
    // wrong header): the read's own code stands.
    if (!StartsReply(request, buffer, received)) return rc;
    if (!reply.overflowed && ReplyComplete(reply.View())) return kErrNone;
    return kErrSerialRead;  // begun, but the polls ran out before its end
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
    return ParseReply(request, length, Reply{reply.data(), received}, text, valueType);
}

}  // namespace corvalink

/*
 * Stands in for the board behind a socket. Resolve remembers whether the named node is the board,
 * and the header's ConnectSocket returns that flag. Send stores one short reply in a 16-byte
 * buffer. Receive hands that reply out once and then empties it, so WaitReadable and BytesWaiting
 * report it only between a Send and the next Receive.
 */
#include "tests/bench/instant_platform.h"

#include <algorithm>
#include <cstring>

#include "protocol/frame.h"

using namespace corvalink;

int32_t InstantPlatform::Resolve(const std::string& node, const std::string&, std::vector<corvalink::Endpoint>& out) {
    // Any node gets one IPv4 TCP endpoint, but only the board's name lets the connect succeed;
    // each call overwrites the flag.
    resolvedBoard_ = node == board_;
    corvalink::Endpoint e;
    e.family = AF_INET;
    e.socketType = SOCK_STREAM;
    e.protocol = IPPROTO_TCP;
    e.addressLength = static_cast<int32_t>(sizeof(sockaddr_in));
    out.push_back(e);
    return 0;
}

// The board's side, for the few requests a benchmark sends: an input reads 1, the firmware is
// 1.0.1.0, writes report the value written, sets and reboots are echoed; anything else is E.
int32_t InstantPlatform::Send(SOCKET, const uint8_t* bytes, int32_t count) {
    // The longest head is six bytes, so with CR LF a reply takes at most eight of the 16.
    const auto reply = [&](std::initializer_list<uint8_t> head) {
        replyLength_ = 0;
        for (uint8_t b : head) reply_[replyLength_++] = b;
        reply_[replyLength_++] = 0x0D;
        reply_[replyLength_++] = 0x0A;
    };
    if (count < 3) {
        reply({'E'});
        return count;
    }
    const uint8_t kind = bytes[0], code = bytes[1];
    if (kind == kMsgRead && code == 1 && count >= 5) {
        reply({kMsgRead, 1, bytes[2], 1});
    } else if (kind == kMsgQuery && code == 1) {
        reply({kMsgQuery, 1, 1, 0, 1, 0});
    } else if (kind == kMsgWrite && code == 1 && count >= 6) {
        reply({kMsgWrite, 1, bytes[2], 0, bytes[3]});
    } else if ((kind == kMsgSet || kind == kMsgReboot) && static_cast<uint32_t>(count) <= sizeof reply_) {
        memcpy(reply_, bytes, static_cast<size_t>(count));
        replyLength_ = static_cast<uint32_t>(count);
    } else {
        reply({'E'});
    }
    return count;
}

int32_t InstantPlatform::Receive(SOCKET, uint8_t* buffer, int32_t size) {
    // A negative size counts as zero; whatever does not fit is lost, because the length is
    // cleared.
    const uint32_t n = std::min(replyLength_, static_cast<uint32_t>(std::max(size, 0)));
    memcpy(buffer, reply_, n);
    replyLength_ = 0;
    return static_cast<int32_t>(n);
}

#include "protocol/reply_end.h"

#include <array>

#include "protocol/read.h"

namespace corvalink {
namespace {

// Where a counted reply keeps its count (one or two bytes, big-endian) and where its data begin.
struct CountedReply {
    uint8_t kind;
    uint8_t code;
    uint8_t countAt;
    uint8_t countBytes;
    uint8_t dataAt;
};

constexpr std::array<CountedReply, 1> kCountedReplies{{
    {kMsgRead, kReadEeprom, 4, 2, 6},
}};

}  // namespace

bool ReplyComplete(const Reply& reply) {
    const uint32_t n = reply.length;
    if (n <= 2 || reply[n - 2] != kCR || reply[n - 1] != kLF) return false;
    for (const CountedReply& c : kCountedReplies) {
        if (reply[0] != c.kind || reply[1] != c.code) continue;
        if (!reply.Holds(c.dataAt)) return false;
        uint32_t count = 0;
        for (uint32_t i = 0; i < c.countBytes; ++i) count = count * 256u + reply[c.countAt + i];
        return reply.Holds(c.dataAt + count + 2);
    }
    return true;
}

}  // namespace corvalink

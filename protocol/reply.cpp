/*
 * Decides when a reply has fully arrived and turns it into an outcome: first ReplyComplete, then
 * ParseReply, which dispatches on byte 0 or checks a set or reboot echo.
 */
#include "protocol/reply.h"

#include <cstring>

#include "protocol/error_codes.h"
#include "protocol/query.h"
#include "protocol/read.h"
#include "protocol/write.h"

namespace corvalink {

bool ReplyComplete(const Reply& reply) {
    if (!EndsWithTerminator(reply.bytes, reply.length)) return false;
    if (reply[0] != kMsgRead || reply[1] != kReadEeprom) return true;
    // The count is read only once byte 5 is known to be there; a count of 3 then needs 6 + 3 + 2 =
    // 11 bytes.
    return reply.Holds(kEepromDataAt) && reply.Holds(kEepromDataAt + EepromReplyCount(reply) + 2);
}

int16_t ParseReply(const uint8_t* request, uint32_t sentLength, const Reply& reply, std::string& text,
                   ValueType valueType) {
    if (!reply.Holds(2)) return kErrInvalidResponse;
    const uint32_t length = sentLength - 2;  // without the terminator
    switch (static_cast<int8_t>(reply[0])) {
        case kMsgRead:
            return ParseReadReply(request, length, reply, text, valueType);
        case kMsgWrite:
            return ParseWriteReply(request, length, reply, text, valueType);
        case kMsgQuery:
            return ParseQueryReply(request, length, reply, text, valueType);
        case kMsgSet:
        case kMsgReboot:
            if (!reply.Holds(length) || memcmp(reply.bytes, request, length) != 0) {
                text = kEchoMismatchText;
                return kErrInvalidResponse;
            }
            text = "0";
            return kErrNone;
        default:
            return kErrNotImplemented;
    }
}

}  // namespace corvalink

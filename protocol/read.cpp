#include "protocol/read.h"

#include "protocol/error_codes.h"
#include "protocol/query.h"

namespace corvalink {
namespace {

constexpr uint32_t kEepromDataAt = 6;

int16_t EepromValue(const Reply& reply, std::string& text, ValueType valueType) {
    const uint32_t count = reply[4] * 256u + reply[5];
    if (!reply.Holds(kEepromDataAt + count)) return kErrInvalidResponse;
    if (valueType == ValueType::text) {
        text.assign(reinterpret_cast<const char*>(reply.bytes + kEepromDataAt), count);
        return kErrNone;
    }
    // Sign-extended from the first byte; with more than 8 bytes only the last 8 count.
    const bool negative = reply.Holds(kEepromDataAt + 1) && (reply[kEepromDataAt] & 0x80) != 0;
    uint64_t value = negative ? ~uint64_t{0} : 0;
    for (uint32_t i = 0; i < count; ++i) value = (value << 8) | reply[kEepromDataAt + i];
    text = std::to_string(static_cast<int64_t>(value));
    return kErrNone;
}

}  // namespace

int16_t ParseReadReply(const uint8_t*, uint32_t, const Reply& reply, std::string& text, ValueType valueType) {
    if (!reply.Holds(2)) return kErrInvalidResponse;
    switch (reply[1]) {
        case kReadInputState:
            if (!reply.Holds(4)) return kErrInvalidResponse;
            text = std::to_string(static_cast<int8_t>(reply[3]));
            return kErrNone;
        case kReadAnalog:
            if (!reply.Holds(5)) return kErrInvalidResponse;
            text = FormatU16BigEndian(reply[3], reply[4]);
            return kErrNone;
        case kReadEeprom:
            if (!reply.Holds(kEepromDataAt)) return kErrInvalidResponse;
            return EepromValue(reply, text, valueType);
        default:
            return kErrNotImplemented;
    }
}

}  // namespace corvalink

// Replies of the read, write and query kinds: no parser is built for them yet.
#include "link/errors.h"
#include "link/exchange.h"

namespace corvalink {

int16_t ParseReadReply(ConnectionRegistry&, const uint8_t*, uint32_t, const Reply&, std::string&, ValueType) {
    return kErrNotImplemented;
}

int16_t ParseWriteReply(ConnectionRegistry&, const uint8_t*, uint32_t, const Reply&, std::string&, ValueType) {
    return kErrNotImplemented;
}

int16_t ParseQueryReply(ConnectionRegistry&, const uint8_t*, uint32_t, const Reply&, std::string&, ValueType) {
    return kErrNotImplemented;
}

}  // namespace corvalink

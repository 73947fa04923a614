#include "protocol/read.h"

#include "protocol/error_codes.h"

namespace corvalink {

// Not decoded yet.
int16_t ParseReadReply(const uint8_t*, uint32_t, const Reply&, std::string&, ValueType) { return kErrNotImplemented; }

}  // namespace corvalink

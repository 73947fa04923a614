// The reboot request: 06 0D 0A, with no code byte.
#pragma once

#include <cstdint>

#include "protocol/frame.h"

namespace corvalink {

// Writes 06 0D 0A 00 into the buffer (at least 4 bytes) and returns 3, the bytes to send.
inline uint32_t BuildRebootRequest(uint8_t* buffer) {
    buffer[0] = kMsgReboot;
    return TerminateWithNul(buffer, 1);
}

}  // namespace corvalink

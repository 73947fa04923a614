// When a reply has wholly arrived. A serial line brings a long reply over several polls, and
// data may hold 0D 0A, so the end of what has come is not always the end of the reply.
#pragma once

#include <cstdint>

#include "protocol/frame.h"

namespace corvalink {

// True when the bytes are more than two and end with 0D 0A and, for a reply whose value is a
// counted run of data bytes (an EEPROM read), when the count can be read and its bytes and a
// terminator after them are in. Write replies also carry counts, but a write's outcome never
// depends on their data, so they end at 0D 0A as every other reply does.
bool ReplyComplete(const Reply& reply);

}  // namespace corvalink

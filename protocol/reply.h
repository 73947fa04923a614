// Replies as a whole: when one has wholly arrived, and what it says, by its kind.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/frame.h"

namespace corvalink {

// True when the bytes are more than two and end with 0D 0A and, for a reply whose value is a
// counted run of data bytes (an EEPROM read), when the count can be read and its bytes and a
// terminator after them are in. A serial line brings a long reply over several polls, and data
// may hold 0D 0A, so the end of what has come is not always the end of the reply. Write
// replies also carry counts, but a write's outcome never depends on their data, so they end at
// 0D 0A as every other reply does.
bool ReplyComplete(const Reply& reply);

// The outcome of a reply whose kind and code match the request's (`sentLength` bytes were sent):
// the parser of its kind for read, write and query replies; set and reboot replies must repeat
// the request but for its 0D 0A ("0", or -22 with "Invalid response from Zetnilo"); any other
// kind is -4.
int16_t ParseReply(const uint8_t* request, uint32_t sentLength, const Reply& reply, std::string& text,
                   ValueType valueType);

}  // namespace corvalink

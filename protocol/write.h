// Write messages (kind 3).
#pragma once

#include <cstdint>
#include <string>

#include "protocol/frame.h"

namespace corvalink {

int16_t ParseWriteReply(const uint8_t* request, uint32_t length, const Reply& reply, std::string& text,
                     ValueType valueType);

}  // namespace corvalink

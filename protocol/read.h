// Read messages (kind 2).
#pragma once

#include <cstdint>
#include <string>

#include "protocol/frame.h"

namespace corvalink {

int16_t ParseReadReply(const uint8_t* request, uint32_t length, const Reply& reply, std::string& text,
                     ValueType valueType);

}  // namespace corvalink

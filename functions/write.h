// Zentilo_Write's questions to the board before it writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "link/connection.h"

namespace corvalink {

// For a stepper position the stepper, for a display string the LCD, must be enabled (one query
// exchange each): 0, -24, -26, or -50 for a motor word other than "servo" and "stepper". The
// text keeps what the query left, the message to store with the code.
int16_t CheckWritePrecondition(uint32_t index, Connection& link, std::string& text,
                               const std::vector<std::string>& params);

}  // namespace corvalink

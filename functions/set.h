// The two steps of Zentilo_Set between finding the board and sending the set request.
#pragma once

#include <cstdint>
#include <string>

#include "frame/host_data.h"
#include "link/connection.h"
#include "protocol/frame.h"

namespace corvalink {

// Whether the board is in the state the selector needs (LCD or stepper on or off, the pin free),
// asked with one query; 0, or the refusing code with `text` holding the message to store, or
// empty for the code's own.
int16_t CheckSetPrecondition(uint32_t index, Connection& link, std::string& text, const ParameterList& params);
// The selector's payload behind 05 and its code, from the value (parameter 2); pinSetting takes
// its pin from parameter 4, there once CheckSetPrecondition has passed.
int16_t BuildSetPayload(uint32_t index, RequestBuffer& request, const ParameterList& params, BuiltRequest& out);

}  // namespace corvalink

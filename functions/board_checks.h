// Questions the board functions ask a board before they touch its LCD or stepper.
#pragma once

#include <cstdint>
#include <string>

#include "link/connection.h"

namespace corvalink {

// Builds the query, records its length in the registry and runs the exchange.
int16_t ExchangeQuery(Connection& link, int32_t code, std::string& text);
// The same for the pin query of a pin text; a text that is no pin is -50 with "Invalid pin
// number" and nothing is sent.
int16_t ExchangePinQuery(Connection& link, const std::string& pinText, std::string& text);

// True only when the board answers "1"; the exchange's code goes to `code`. A clean "0" or "1"
// empties the text; anything else leaves what the exchange left there.
bool IsLcdEnabled(Connection& link, int16_t& code, std::string& text);
bool IsStepperEnabled(Connection& link, int16_t& code, std::string& text);

// 0 when the board's query succeeds and answers "1"; otherwise -26 (LCD) or -24 (stepper), also
// when the query itself failed, its text left as above.
int16_t RequireLcdOn(Connection& link, std::string& text);
int16_t RequireStepperOn(Connection& link, std::string& text);

}  // namespace corvalink

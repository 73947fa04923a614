/*
 * Sends single queries to a board and reports whether its LCD or stepper is switched on. Each
 * query is built into a request buffer, its length is stored in the shared registry's lastLength,
 * and the answer is exchanged as a number. The Require helpers turn a negative or failed answer
 * into that component's own error code.
 */
#include "functions/board_checks.h"

#include "link/exchange.h"
#include "link/registry.h"
#include "protocol/error_codes.h"
#include "protocol/query.h"

namespace corvalink {
namespace {

bool IsEnabled(Connection& link, int32_t query, int16_t& code, std::string& text) {
    code = ExchangeQuery(link, query, text);
    // Only the exact texts "1" and "0" count as an answer; anything else, such as an error message
    // or "2", returns false and keeps the text for the caller.
    if (text == "1" || text == "0") {
        const bool on = text == "1";
        text.clear();
        return on;
    }
    return false;
}

}  // namespace

int16_t ExchangeQuery(Connection& link, int32_t code, std::string& text) {
    RequestBuffer request{};
    const uint32_t length = BuildQueryRequest(code, request.data());
    // The recorded length is one less than the number of bytes actually sent.
    ConnectionRegistry::Instance().lastLength = length - 1;  // the 00 after 0D 0A is not counted
    return Exchange(link, request.data(), length, text, ValueType::number);
}

int16_t ExchangePinQuery(Connection& link, const std::string& pinText, std::string& text) {
    RequestBuffer request{};
    int32_t code = kErrNone;
    const uint32_t length = BuildPinQueryRequest(pinText, request.data(), code, text);
    // A text that is not a valid pin returns its code before lastLength is touched or anything is
    // exchanged, leaving the builder's message in text.
    if (code != kErrNone) return static_cast<int16_t>(code);
    ConnectionRegistry::Instance().lastLength = length - 1;  // the 00 after 0D 0A is not counted
    return Exchange(link, request.data(), length, text, ValueType::number);
}

bool IsLcdEnabled(Connection& link, int16_t& code, std::string& text) {
    return IsEnabled(link, kQueryLcdEnabled, code, text);
}

bool IsStepperEnabled(Connection& link, int16_t& code, std::string& text) {
    return IsEnabled(link, kQueryStepperEnabled, code, text);
}

int16_t RequireLcdOn(Connection& link, std::string& text) {
    int16_t code = kErrNone;
    // The code is tested after IsLcdEnabled has written it; a failed exchange gives the LCD error
    // even when the text happened to be "1".
    return IsLcdEnabled(link, code, text) && code == kErrNone ? kErrNone : kErrLcdNotEnabled;
}

int16_t RequireStepperOn(Connection& link, std::string& text) {
    int16_t code = kErrNone;
    return IsStepperEnabled(link, code, text) && code == kErrNone ? kErrNone : kErrStepperNotEnabled;
}

}  // namespace corvalink

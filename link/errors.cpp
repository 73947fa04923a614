/*
 * Turns board error codes into messages and keeps the last error of each host session, keyed by
 * the session id of the calling expression environment. SetResultAndError sets a function's result
 * and records its error in the same step. GetLastErrorCode and GetLastErrorMessage later read that
 * record for the same session. Every caller shares the single store that LastErrorStore::Instance
 * returns.
 */
#include "link/errors.h"

#include "frame/host_data.h"
#include "frame/host_objects.h"

namespace corvalink {
namespace {

uint64_t SessionOf(const HostExprEnv* env) {
    return CallHost([&](HostXcpt* x) { return FM_ExprEnv_SessionID(env, x); });
}

}  // namespace

std::string ErrorMessageFor(int32_t code) {
    // Only the low 16 bits count: 70000 becomes 70000 - 65536 = 4464 and gets that code's message.
    switch (static_cast<int16_t>(code)) {
        case kErrNone: return "";
        case kErrLostConnection: return "Lost connection with Zentilo.";
        case kErrNotImplemented: return "Not Implemented";
        case kErrSerialOpen: return "Serial port couldn't be opened";
        case kErrSerialWrite: return "Could not get option from serial port";
        case kErrSerialSetOption: return "Could not set option from serial port";
        case kErrSerialInputBaud: return "Could not set input stream baud rate for serial port";
        case kErrSerialOutputBaud: return "Could not set output stream baud rate for serial port";
        case kErrSerialMode: return "Could not set mode for serial port";
        case kErrNotConnected: return kNotConnectedMessage;
        case kErrAlreadyConnected: return "Device is already connected";
        case kErrInvalidResponse: return "Invalid response from Zentilo";
        case kErrStepperNotEnabled: return "You have to enable stepper to get access to this value";
        case kErrStepperEnabled: return "You have to disenable stepper to get access to this value";
        case kErrLcdNotEnabled: return "You have to enable LCD to get access to this value";
        case kErrLcdEnabled: return "You have to disenable LCD to get access to this value";
        case kErrPinInUse: return "Pin you are trying to use is already used by other Zentilo part";
        case kErrWrongParameter: return "Wrong Parameter";
        // A code missing from the table still gets a message, never an empty one.
        default: return kNoMessageForCode;
    }
}

LastErrorStore& LastErrorStore::Instance() {
    // Built on first use and kept until the library unloads, so errors outlive each call.
    static LastErrorStore store;
    return store;
}

std::optional<LastError> LastErrorStore::Find(uint64_t session) const {
    auto it = lastErrors_.find(session);
    if (it == lastErrors_.end()) return std::nullopt;
    return it->second;
}

// Each store replaces the session's earlier entry, so only the latest error is kept.
void LastErrorStore::Store(uint64_t session, LastError error) { lastErrors_[session] = std::move(error); }

void LastErrorStore::Clear() { lastErrors_.clear(); }

void SetResultAndError(int32_t code, const std::string& text, HostData* result, const HostExprEnv* env) {
    const auto code16 = static_cast<int16_t>(code);
    // A caller's own text wins; an empty one takes the table's message for the code.
    const std::string message = text.empty() ? ErrorMessageFor(code16) : text;
    if (code16 != kErrNone) {
        SetResultFromString("?", result);
        LastErrorStore::Instance().Store(SessionOf(env), {code16, message});
    } else {
        SetResultFromString(message, result);
        // On success the text becomes the result, while the stored error is always 0 with "No
        // error". For example, Finish's "0" is the result, not the message.
        LastErrorStore::Instance().Store(SessionOf(env), {0, kNoErrorMessage});
    }
}

void GetLastErrorCode(const HostExprEnv* env, HostData* result) {
    const auto found = LastErrorStore::Instance().Find(SessionOf(env));
    // A session with nothing stored reads as code 0.
    SetResultFromInt(found ? found->code : 0, result);
}

void GetLastErrorMessage(const HostExprEnv* env, HostData* result) {
    const auto found = LastErrorStore::Instance().Find(SessionOf(env));
    SetResultFromString(found ? found->message : std::string(kNoErrorMessage), result);
}

}  // namespace corvalink

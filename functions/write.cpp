// Zentilo_Write: checks in their order, the pre-check query, then the request (or, for long
// EEPROM data, one request per window) and the board's reply.
#include "functions/write.h"

#include "functions/board_call.h"
#include "functions/board_checks.h"
#include "functions/handlers.h"
#include "link/exchange.h"
#include "link/registry.h"
#include "protocol/write.h"

namespace corvalink {
namespace {

// A bad count, a bad valueID, a failed exchange and success all go through FinishWithZero; the
// other refusals store a message with their code.
void Write(const HostExprEnv* env, const HostDataVect* params, HostData* result) {
    if (ParameterCount(params) < 2) return FinishWithZero(kErrWrongParameter, result, env);
    // The valueID is at index 1 and the connectionID at index 0; a valueID whose code is
    // kWriteNeverSent is refused like an unknown word.
    const uint32_t index = SelectorAt(params, 1, kWriteValueIDs);
    const ParameterList p = ParametersToStrings(params);
    // The valueID is judged before the connectionID.
    if (index == kSelectorNotFound || kWriteCodeOf[index] == kWriteNeverSent)
        return FinishWithZero(kErrWrongParameter, result, env);
    // An empty connectionID is refused with its own message before any lookup.
    if (p[0].empty()) return SetResultAndError(kErrWrongParameter, kEmptyIdMessage, result, env);
    ConnectionRegistry& registry = ConnectionRegistry::Instance();
    Connection& link = registry.FindConnection(p[0]);
    // -50 here, where the readers answer -20.
    if (registry.IsNoConnection(link)) return SetResultAndError(kErrWrongParameter, kNotConnectedMessage, result, env);

    std::string text;
    // With only two parameters the pre-check is skipped, because the motor-position check reads
    // the third parameter through at(), which would throw.
    if (p.size() >= 3) {
        const int16_t rc = CheckWritePrecondition(index, link, text, p);
        if (rc != kErrNone) return SetResultAndError(rc, text, result, env);
    }
    WriteBuild build;
    if (const int16_t rc = BuildWriteRequests(index, p, build); rc != kErrNone)
        return SetResultAndError(rc, build.message, result, env);
    // Windows go out one exchange each; the first failure ends the write.
    for (const WriteRequest& request : build.requests) {
        // The registry holds the length of each window just before it is sent.
        registry.lastLength = request.length;
        const int16_t rc = Exchange(link, request.bytes.data(), request.length, text, ValueType::number);
        // The failing exchange's text is dropped, and windows already sent stay sent.
        if (rc != kErrNone) return FinishWithZero(rc, result, env);
    }
    FinishWithZero(kErrNone, result, env);
}

}  // namespace

int16_t CheckWritePrecondition(uint32_t index, Connection& link, std::string& text,
                               const std::vector<std::string>& params) {
    switch (kWriteCodeOf[index]) {
        case kWriteMotorPosition:
            // The motor word is the third parameter: a servo needs no query, a stepper must be on,
            // and any other word gives -50 with an empty message.
            switch (MotorKindFromWord(params.at(2))) {
                case kMotorServo:
                    return kErrNone;
                case kMotorStepper:
                    return RequireStepperOn(link, text);
                default:
                    text.clear();
                    return kErrWrongParameter;
            }
        case kWriteDisplayString:
            // A display string needs the LCD on; every other write code passes without a query.
            return RequireLcdOn(link, text);
        default:
            return kErrNone;
    }
}

int16_t HandleWrite(int16_t, const HostExprEnv* env, const HostDataVect* params, HostData* result) {
    return GuardBoardCall(env, result, [&] { Write(env, params, result); });
}

}  // namespace corvalink

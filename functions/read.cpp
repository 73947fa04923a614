// Zentilo_Read.
#include "functions/board_call.h"
#include "functions/handlers.h"
#include "link/exchange.h"
#include "link/registry.h"
#include "protocol/read.h"

namespace corvalink {
namespace {

constexpr char kValueIdMessage[] = "Selected valueID is not supported";

// The count rule handed to ConnectionIdParameter: both the connectionID and the valueID are
// required.
bool AtLeastTwo(uint32_t count) { return count >= 2; }

}  // namespace

int16_t HandleRead(int16_t, const HostExprEnv* env, const HostDataVect* params, HostData* result) {
    return GuardBoardCall(env, result, [&] {
        // An empty id ends the call here, before any board lookup; the helper is given result and
        // env for that case.
        const auto id = ConnectionIdParameter(params, AtLeastTwo, kParameterCountMessage, result, env);
        if (!id) return;
        // The board is looked up before the valueID is examined.
        Connection& link = ConnectionRegistry::Instance().FindConnection(*id);
        if (ConnectionRegistry::Instance().IsNoConnection(link)) {
            SetResultAndError(kErrNotConnected, kNotConnectedMessage, result, env);
            return;
        }
        // The valueID is the second parameter, matched against kReadValueIDs; an unknown one is
        // refused only after the board was found.
        const uint32_t index = SelectorAt(params, 1, kReadValueIDs);
        if (index == kSelectorNotFound) {
            SetResultAndError(kErrWrongParameter, kValueIdMessage, result, env);
            return;
        }
        const ParameterList values = ParametersToStrings(params);
        RequestBuffer request{};
        BuiltRequest built;
        // The builder picked by the index fills the request bytes and sets built's length, value
        // type and refusal message.
        const int16_t refused = ReadBuilderFor(index)(values, request, built);
        if (refused != kErrNone) {
            SetResultAndError(refused, built.message, result, env);
            return;
        }
        // Exactly the bytes the builder wrote, even where the payload holds 0D 0A.
        std::string text;
        const int16_t rc = Exchange(link, request.data(), built.length, text, built.valueType);
        if (rc != kErrNone) {
            SetResultAndError(rc, text, result, env);
            return;
        }
        // Temperature and voltage replies are converted from their raw form; every other valueID
        // stores the reply text as received.
        if (index == kReadTemperatureIndex) text = TemperatureFromRaw(text);
        if (index == kReadVoltageIndex) text = VoltageFromRaw(text);
        SetResultAndError(kErrNone, text, result, env);
    });
}

}  // namespace corvalink

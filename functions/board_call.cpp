/*
 * Checks the parameter count and the connectionID shared by the board functions, ending the call
 * with the wrong-parameter error when either is bad.
 */
#include "functions/board_call.h"

namespace corvalink {

std::optional<std::string> ConnectionIdParameter(const HostDataVect* params, bool countAccepted(uint32_t),
                                                 const char* countMessage, HostData* result,
                                                 const HostExprEnv* env) {
    if (!countAccepted(ParameterCount(params))) {
        SetResultAndError(kErrWrongParameter, countMessage, result, env);
        return std::nullopt;
    }
    std::string id = ParameterAt(params, 0);
    // An ID that converts to no bytes is refused.
    if (id.empty()) {
        SetResultAndError(kErrWrongParameter, kEmptyIdMessage, result, env);
        return std::nullopt;
    }
    return id;
}

}  // namespace corvalink

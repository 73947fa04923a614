// What every board function does the same way: take its connectionID and end the call with a
// result and the session's last error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "frame/host_data.h"
#include "host/host_api.h"
#include "link/errors.h"

namespace corvalink {

inline constexpr char kEmptyIdMessage[] = "connectionID cannot be empty string";

// The connectionID of a call with an accepted parameter count; on a wrong count or an empty ID
// the call is ended with -50 and its message, and nothing is returned.
std::optional<std::string> ConnectionIdParameter(const HostDataVect* params, bool countAccepted(uint32_t),
                                                 const char* countMessage, HostData* result,
                                                 const HostExprEnv* env);

// Success answers "0"; a failure "?" with the table's message.
inline void FinishWithZero(int16_t code, HostData* result, const HostExprEnv* env) {
    SetResultAndError(code, code == kErrNone ? "0" : "", result, env);
}

}  // namespace corvalink

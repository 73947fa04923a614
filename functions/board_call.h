// What every board function does the same way: read its parameters from the host and end the
// call with a result and the session's last error.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "frame/host_data.h"
#include "host/host_api.h"
#include "link/errors.h"

namespace corvalink {

inline constexpr char kEmptyIdMessage[] = "connectionID cannot be empty string";
inline constexpr char kNotConnectedMessage[] = "Device is not connected";

uint32_t ParameterCount(const HostDataVect* params);
// FindSelector on parameter `index`.
uint32_t SelectorAt(const HostDataVect* params, uint32_t index, std::span<const char* const> table);
std::string ParameterAt(const HostDataVect* params, uint32_t index);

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

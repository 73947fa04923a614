// The handlers of the eight board functions, as the host calls them.
#pragma once

#include "host/host_api.h"

namespace corvalink {

// Only the last-error selectors skip GuardBoardCall and return 0, so reading the error never
// overwrites it; every other selector runs inside GuardBoardCall and returns what it returns.
int16_t HandleGet(int16_t functionId, const HostExprEnv* env, const HostDataVect* params, HostData* result);
int16_t HandleSet(int16_t functionId, const HostExprEnv* env, const HostDataVect* params, HostData* result);
int16_t HandleRead(int16_t functionId, const HostExprEnv* env, const HostDataVect* params, HostData* result);
int16_t HandleWrite(int16_t functionId, const HostExprEnv* env, const HostDataVect* params, HostData* result);
int16_t HandleConnect(int16_t functionId, const HostExprEnv* env, const HostDataVect* params, HostData* result);
int16_t HandleDisconnect(int16_t functionId, const HostExprEnv* env, const HostDataVect* params,
                         HostData* result);
// Adds or removes queued watches; their pins are read later, one watch per PollScriptEvent call.
int16_t HandleSetScriptEvent(int16_t functionId, const HostExprEnv* env, const HostDataVect* params,
                             HostData* result);
int16_t HandleReboot(int16_t functionId, const HostExprEnv* env, const HostDataVect* params, HostData* result);

}  // namespace corvalink

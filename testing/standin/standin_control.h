// What the stand-in host library offers tests beyond the host operations: observing and
// steering what the plug-in does with the host. Plain C, so any test host can use it.
#pragma once

#include <cstdint>

#include "host/host_api.h"

#ifdef HOST_API_EXPORTS
#define STANDIN_API extern "C" __declspec(dllexport)
#else
#define STANDIN_API extern "C" __declspec(dllimport)
#endif

// Forgets logs, refusals, failures, answers and the start-script result; live counts stay.
STANDIN_API void Standin_Reset();
// Text, Data and QuadChar objects made through the constructors and not yet deleted.
STANDIN_API int64_t Standin_LiveObjects();
// Registration of this id answers error 1 (0 clears).
STANDIN_API void Standin_RefuseFunction(int16_t id);
// The call of operation `op` (e.g. "FM_Text_GetSize") numbered `nth` from now (1 = the next
// one; 0 = every call) raises `code` through the exception record. code 0 clears it.
STANDIN_API void Standin_FailOperation(const char* op, int32_t nth, int32_t code);
// FM_ExprEnv_Evaluate of exactly this expression stores the value and answers 0.
STANDIN_API void Standin_SetEvaluateAnswer(const uint16_t* expression, const uint16_t* value);
// What the start-script callback answers.
STANDIN_API void Standin_SetStartScriptResult(int16_t result);
// The host's start-script callback, for the call record.
STANDIN_API int16_t Standin_StartScript(const HostText* fileName, const HostText* scriptName, uint8_t control,
                                        const HostData* parameter);
// The event log as UTF-8 lines (registrations, unregistrations, evaluations, script starts),
// control characters escaped. Copies at most size - 1 bytes and a NUL; returns the full length.
// Registration lines: "register <id> <name>|<prototype>|<min>|<max>|0x<flags>".
STANDIN_API uint32_t Standin_Log(char* buffer, uint32_t size);
STANDIN_API void Standin_ClearLog();
// The handler currently registered under this name (UTF-8), or null.
STANDIN_API ExternalFunctionHandler Standin_Handler(const char* name);

// Host-owned objects for tests that call the plug-in's helpers directly (not counted as live).
STANDIN_API HostExprEnv* Standin_NewEnv(uint64_t sessionId);
STANDIN_API void Standin_DeleteEnv(HostExprEnv* env);
STANDIN_API HostData* Standin_NewResult();
STANDIN_API void Standin_DeleteResult(HostData* data);
// The text of a value as UTF-8.
STANDIN_API uint32_t Standin_DataText(const HostData* data, char* buffer, uint32_t size);

// Calls a registered function as the host would: parameters as NUL-terminated UTF-16, the
// result written as UTF-16 with a NUL (at most size units). Returns the handler's answer;
// -32768 when no such function is registered.
STANDIN_API int32_t Standin_Call(const char* name, uint64_t sessionId, int32_t count, const uint16_t* const* params,
                                 uint16_t* result, uint32_t size);

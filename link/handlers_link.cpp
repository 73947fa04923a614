// Zentilo_Connect, Zentilo_Disconnect and Zentilo_Reboot.
#include <array>

#include "frame/host_data.h"
#include "frame/host_objects.h"
#include "link/errors.h"
#include "link/exchange.h"
#include "link/handlers.h"
#include "link/reboot.h"

namespace corvalink {
namespace {

uint32_t ParameterCount(const HostDataVect* params) {
    return CallHost([&](HostXcpt* x) { return FM_DataVect_Size(params, x); });
}

// Reads index 0 without a check; each caller tests the count first, so at least one parameter
// exists.
std::string FirstParameter(const HostDataVect* params) {
    return TextToString(CallHost([&](HostXcpt* x) { return FM_DataVect_AtAsText(params, 0, x); }));
}

// Success answers "0"; a failure passes no text, so the stored message is the table's message for
// the code.
void Finish(int16_t code, HostData* result, const HostExprEnv* env) {
    SetResultAndError(code, code == kErrNone ? "0" : "", result, env);
}

}  // namespace

// The buffer needs at least 4 bytes: the kind, 0D 0A, then 00. The length 3 leaves the 00 out and
// is also recorded as the registry's lastLength.
int16_t BuildRebootRequest(uint8_t* buffer) {
    buffer[0] = kMsgReboot;
    buffer[1] = 0x0D;
    buffer[2] = 0x0A;
    buffer[3] = 0x00;
    ConnectionRegistry::Instance().lastLength = 3;
    return 3;
}

int16_t HandleConnect(int16_t, const HostExprEnv* env, const HostDataVect* params, HostData* result) {
    return GuardBoardCall(env, result, [&] {
        const uint32_t count = ParameterCount(params);
        // One or two parameters pass, but only the first, the connection id, is read.
        if (count == 0 || count >= 3) return SetResultAndError(kErrWrongParameter, "Invalid parameter count", result, env);
        const std::string id = FirstParameter(params);
        if (id.empty()) return SetResultAndError(kErrWrongParameter, kEmptyIdMessage, result, env);
        Finish(ConnectionRegistry::Instance().ConnectDevice(Connection(id)), result, env);
    });
}

int16_t HandleDisconnect(int16_t, const HostExprEnv* env, const HostDataVect* params, HostData* result) {
    return GuardBoardCall(env, result, [&] {
        // Unlike Connect, Disconnect takes exactly one parameter.
        if (ParameterCount(params) != 1)
            return SetResultAndError(kErrWrongParameter, "Invalid parameter count", result, env);
        const std::string id = FirstParameter(params);
        if (id.empty()) return SetResultAndError(kErrWrongParameter, kEmptyIdMessage, result, env);
        Finish(ConnectionRegistry::Instance().DisconnectDevice(id), result, env);
    });
}

int16_t HandleReboot(int16_t, const HostExprEnv* env, const HostDataVect* params, HostData* result) {
    return GuardBoardCall(env, result, [&] {
        if (ParameterCount(params) != 1)
            return SetResultAndError(kErrWrongParameter, "Invalid parameters count", result, env);
        const std::string id = FirstParameter(params);
        if (id.empty()) return SetResultAndError(kErrWrongParameter, kEmptyIdMessage, result, env);
        Finish(RebootBoard(ConnectionRegistry::Instance(), id), result, env);
    });
}

// Sends the reboot request and drops the link. It then tries to reconnect by the same name
// kRebootReconnectAttempts times, waiting before each try, and returns the last try's code.
int16_t RebootBoard(ConnectionRegistry& registry, const std::string& connectionId) {
    Connection& link = registry.FindConnection(connectionId);
    if (registry.IsNoConnection(link)) return kErrNotConnected;
    // The board's own name: "-1" must reconnect the board it rebooted, and the reference
    // does not survive the disconnect.
    const std::string name = link.name;
    std::array<uint8_t, 4> request{};
    const int16_t length = BuildRebootRequest(request.data());
    std::string text;
    const int16_t rc = Exchange(registry, link, request.data(), static_cast<uint32_t>(length), text, ValueType::number);
    // A failed reboot exchange returns before the disconnect, so the link stays registered.
    if (rc != kErrNone) return rc;
    registry.DisconnectDevice(name);
    int16_t attempt = kErrNone;
    for (int i = 0; i < kRebootReconnectAttempts; ++i) {
        Sys().SleepMs(kRebootReconnectWaitMs);
        attempt = registry.ConnectDevice(Connection(name));
        if (attempt == kErrNone) break;
    }
    // If every try fails, the last failure's code is returned; with no tries at all, the result
    // stays kErrNone.
    return attempt;
}

}  // namespace corvalink

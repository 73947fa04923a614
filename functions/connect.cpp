// Zentilo_Connect, Zentilo_Disconnect and Zentilo_Reboot.
#include <array>

#include "functions/board_call.h"
#include "functions/handlers.h"
#include "functions/reboot.h"
#include "link/exchange.h"
#include "protocol/reboot.h"

namespace corvalink {
namespace {

// Accepts 0, 1 or 2 parameters.
bool ConnectCount(uint32_t count) { return count < 3; }  // only the first is read
bool ExactlyOne(uint32_t count) { return count == 1; }

}  // namespace

int16_t HandleConnect(int16_t, const HostExprEnv* env, const HostDataVect* params, HostData* result) {
    return GuardBoardCall(env, result, [&] {
        const auto id = ConnectionIdParameter(params, ConnectCount, kParameterCountMessage, result, env);
        // The ID is wrapped in a new Connection handed to the registry; the registry's code
        // becomes "0" on success or "?" otherwise.
        if (id) FinishWithZero(ConnectionRegistry::Instance().ConnectDevice(Connection(*id)), result, env);
    });
}

int16_t HandleDisconnect(int16_t, const HostExprEnv* env, const HostDataVect* params, HostData* result) {
    return GuardBoardCall(env, result, [&] {
        const auto id = ConnectionIdParameter(params, ExactlyOne, kParameterCountMessage, result, env);
        if (id) FinishWithZero(ConnectionRegistry::Instance().DisconnectDevice(*id), result, env);
    });
}

int16_t HandleReboot(int16_t, const HostExprEnv* env, const HostDataVect* params, HostData* result) {
    return GuardBoardCall(env, result, [&] {
        // "parameters", unlike Connect and Disconnect.
        const auto id = ConnectionIdParameter(params, ExactlyOne, kParametersCountMessage, result, env);
        if (id) FinishWithZero(RebootBoard(ConnectionRegistry::Instance(), *id), result, env);
    });
}

int16_t RebootBoard(ConnectionRegistry& registry, const std::string& connectionId) {
    Connection& link = registry.FindConnection(connectionId);
    // An unknown ID finds the registry's no-connection entry, and the call answers not-connected
    // without sending anything.
    if (registry.IsNoConnection(link)) return kErrNotConnected;
    // The board's own name: "-1" must reconnect the board it rebooted, and the reference
    // does not survive the disconnect.
    const std::string name = link.name;
    std::array<uint8_t, 4> request{};
    const uint32_t length = BuildRebootRequest(request.data());
    // Unlike the query helpers, the full request length is recorded here.
    registry.lastLength = length;
    std::string text;
    const int16_t rc = Exchange(link, request.data(), length, text, ValueType::number);
    // If the reboot exchange fails, the board stays registered and that exchange's code is
    // returned.
    if (rc != kErrNone) return rc;
    // The disconnect uses the copied name, and its return code is ignored.
    registry.DisconnectDevice(name);
    int16_t attempt = kErrNone;
    // Each attempt sleeps before connecting, so even the first reconnect comes only after a wait.
    // The loop stops at the first success; if every attempt fails, the last attempt's code is
    // returned.
    for (int i = 0; i < kRebootReconnectAttempts; ++i) {
        Sys().SleepMs(kRebootReconnectWaitMs);
        attempt = registry.ConnectDevice(Connection(name));
        if (attempt == kErrNone) break;
    }
    return attempt;
}

}  // namespace corvalink

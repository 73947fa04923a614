// Zentilo_Connect, Zentilo_Disconnect and Zentilo_Reboot.
#include <array>
#include <optional>

#include "frame/host_data.h"
#include "frame/host_objects.h"
#include "link/errors.h"
#include "link/exchange.h"
#include "functions/handlers.h"
#include "functions/reboot.h"
#include "protocol/reboot.h"

namespace corvalink {
namespace {

constexpr char kEmptyIdMessage[] = "connectionID cannot be empty string";

// The connectionID of a call with an accepted parameter count; on a wrong count or an empty ID
// the call is ended with -50 and its message, and nothing is returned.
std::optional<std::string> ConnectionIdParameter(const HostDataVect* params, bool countAccepted(uint32_t),
                                                 const char* countMessage, HostData* result, const HostExprEnv* env) {
    const uint32_t count = CallHost([&](HostXcpt* x) { return FM_DataVect_Size(params, x); });
    if (!countAccepted(count)) {
        SetResultAndError(kErrWrongParameter, countMessage, result, env);
        return std::nullopt;
    }
    std::string id = TextToString(CallHost([&](HostXcpt* x) { return FM_DataVect_AtAsText(params, 0, x); }));
    if (id.empty()) {
        SetResultAndError(kErrWrongParameter, kEmptyIdMessage, result, env);
        return std::nullopt;
    }
    return id;
}

bool ConnectCount(uint32_t count) { return count < 3; }  // only the first is read
bool ExactlyOne(uint32_t count) { return count == 1; }

void Finish(int16_t code, HostData* result, const HostExprEnv* env) {
    SetResultAndError(code, code == kErrNone ? "0" : "", result, env);
}

}  // namespace

int16_t HandleConnect(int16_t, const HostExprEnv* env, const HostDataVect* params, HostData* result) {
    return GuardBoardCall(env, result, [&] {
        const auto id = ConnectionIdParameter(params, ConnectCount, "Invalid parameter count", result, env);
        if (id) Finish(ConnectionRegistry::Instance().ConnectDevice(Connection(*id)), result, env);
    });
}

int16_t HandleDisconnect(int16_t, const HostExprEnv* env, const HostDataVect* params, HostData* result) {
    return GuardBoardCall(env, result, [&] {
        const auto id = ConnectionIdParameter(params, ExactlyOne, "Invalid parameter count", result, env);
        if (id) Finish(ConnectionRegistry::Instance().DisconnectDevice(*id), result, env);
    });
}

int16_t HandleReboot(int16_t, const HostExprEnv* env, const HostDataVect* params, HostData* result) {
    return GuardBoardCall(env, result, [&] {
        // "parameters", unlike Connect and Disconnect.
        const auto id = ConnectionIdParameter(params, ExactlyOne, "Invalid parameters count", result, env);
        if (id) Finish(RebootBoard(ConnectionRegistry::Instance(), *id), result, env);
    });
}

int16_t RebootBoard(ConnectionRegistry& registry, const std::string& connectionId) {
    Connection& link = registry.FindConnection(connectionId);
    if (registry.IsNoConnection(link)) return kErrNotConnected;
    // The board's own name: "-1" must reconnect the board it rebooted, and the reference
    // does not survive the disconnect.
    const std::string name = link.name;
    std::array<uint8_t, 4> request{};
    const uint32_t length = BuildRebootRequest(request.data());
    registry.lastLength = length;
    std::string text;
    const int16_t rc = Exchange(link, request.data(), length, text, ValueType::number);
    if (rc != kErrNone) return rc;
    registry.DisconnectDevice(name);
    int16_t attempt = kErrNone;
    for (int i = 0; i < kRebootReconnectAttempts; ++i) {
        Sys().SleepMs(kRebootReconnectWaitMs);
        attempt = registry.ConnectDevice(Connection(name));
        if (attempt == kErrNone) break;
    }
    return attempt;
}

}  // namespace corvalink

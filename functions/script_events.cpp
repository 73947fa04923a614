// Zentilo_SetScriptEvent and the idle-time poll of the watches it queues.
#include "functions/script_events.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "functions/board_call.h"
#include "functions/handlers.h"
#include "link/exchange.h"
#include "protocol/events.h"
#include "protocol/numbers.h"
#include "protocol/pins.h"

namespace corvalink {
namespace {

constexpr uint32_t kMinParameters = 3;
constexpr uint32_t kMaxParameters = 6;
constexpr int32_t kNoPin = -1;
constexpr int32_t kLastInputPin = 13;

// An infinite or NaN amount would make a watch never or always fire: refused as no number.
std::optional<double> FiniteNumber(const std::string& text) {
    const auto value = ParseDouble(text);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

// The pin a new watch reads, or -1 when the event word or the pin does not fit.
int32_t WatchedPin(uint32_t eventIndex, int32_t pin) {
    if (eventIndex == kEventInputChange) {
        if (pin == kNoPin) return 0;
        return pin <= kLastInputPin ? pin : kNoPin;
    }
    if (eventIndex == kEventSensorChange) {
        if (pin == kNoPin) return kFirstAnalogPin;
        return IsAnalogPin(pin) ? pin : kNoPin;
    }
    return kNoPin;
}

void SetScriptEvent(const HostExprEnv* env, const HostDataVect* params, HostData* result) {
    const uint32_t count = ParameterCount(params);
    if (count < kMinParameters || count > kMaxParameters) return FinishWithZero(kErrWrongParameter, result, env);

    // The optional parameters, last first; an empty one keeps its default.
    int32_t pin = kNoPin;
    double changeAmount = 1.0;
    double threshold = 0.0;
    for (uint32_t i = count; i-- > kMinParameters;) {
        const std::string text = ParameterAt(params, i);
        if (text.empty()) continue;
        if (i == 3) {
            pin = PinNumberFromText(text);
            if (pin == kNoPin) return FinishWithZero(kErrWrongParameter, result, env);
            continue;
        }
        const auto value = FiniteNumber(text);
        if (!value) return FinishWithZero(kErrWrongParameter, result, env);
        (i == 5 ? threshold : changeAmount) = *value;
    }

    const std::string connectionId = ParameterAt(params, 0);
    const std::string event = LowerAscii(ParameterAt(params, 1));
    const std::string scriptName = ParameterAt(params, 2);
    const uint32_t eventIndex = SelectorAt(params, 1, kEventNames);

    ConnectionRegistry& registry = ConnectionRegistry::Instance();
    if (scriptName.empty()) {
        const int32_t rc = RemoveScriptEvents(registry, connectionId, event, "");
        return FinishWithZero(static_cast<int16_t>(rc), result, env);
    }
    pin = WatchedPin(eventIndex, pin);
    if (pin == kNoPin) return FinishWithZero(kErrWrongParameter, result, env);
    const std::string fileName = EvaluateGet(env, "FileName");
    registry.events.push_back(
        {connectionId, kEventNames[eventIndex], scriptName, fileName, pin, changeAmount, threshold, 0.0});
    FinishWithZero(kErrNone, result, env);
}

// Reads the watch's pin and starts its script when the reading fires; the watch is updated in
// place. Returns the poll's result; what the host raises passes on.
int16_t PollWatch(Connection& link, ScriptEvent& watch) {
    const uint32_t eventIndex = watch.event == kEventNames[kEventSensorChange] ? kEventSensorChange
                                                                               : kEventInputChange;
    uint8_t request[kPollRequestLength];
    // Built in a buffer of its own; the registry's last length belongs to the functions' requests.
    const uint32_t length = BuildPollRequest(eventIndex, watch.index, request);
    std::string text;
    if (Exchange(link, request, length, text, ValueType::number) != kErrNone) return kErrNone;
    const auto value = ParseDouble(text);
    if (!value || !EventFires(watch.lastValue, *value, watch.changeAmount, watch.threshold)) return kErrNone;
    // A start the host refuses, or one that fails inside the host, still counts as a start.
    watch.lastValue = *value;
    return StartScript(watch.fileName, watch.scriptName, 0, ScriptParameter(watch.connectionID, watch.index, text));
}

}  // namespace

int16_t HandleSetScriptEvent(int16_t, const HostExprEnv* env, const HostDataVect* params, HostData* result) {
    return GuardBoardCall(env, result, [&] { SetScriptEvent(env, params, result); });
}

int32_t RemoveScriptEvents(ConnectionRegistry& registry, const std::string& connectionID,
                           const std::string& eventFilter, const std::string& scriptFilter) {
    if (!eventFilter.empty() && std::find(kEventNames.begin(), kEventNames.end(), eventFilter) == kEventNames.end())
        return kErrWrongParameter;
    if (connectionID.empty() || connectionID == kAllConnections) {
        registry.events.clear();
        return kErrNone;
    }
    // The connectionID takes no part here: a removal by event reaches every board.
    std::erase_if(registry.events, [&](const ScriptEvent& watch) {
        return (eventFilter.empty() || eventFilter == watch.event) &&
               (scriptFilter.empty() || scriptFilter == watch.scriptName);
    });
    return kErrNone;
}

int16_t PollScriptEvent(ConnectionRegistry& registry) {
    if (registry.events.empty()) return 1;
    ScriptEvent watch = std::move(registry.events.front());
    registry.events.pop_front();
    // Exactly its own name: "-1" names no board here.
    if (watch.connectionID == kFirstConnected) return kErrNone;
    Connection& link = registry.FindConnection(watch.connectionID);
    if (registry.IsNoConnection(link)) return kErrNone;
    // Whatever fails in the poll or the script start, the watch goes back and keeps the
    // lastValue a firing reading set.
    int16_t rc = kErrNone;
    try {
        rc = PollWatch(link, watch);
    } catch (...) {
        rc = kErrNone;
    }
    registry.events.push_back(std::move(watch));
    return rc;
}

}  // namespace corvalink

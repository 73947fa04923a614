// Zentilo_Set.
#include "functions/set.h"

#include <algorithm>
#include <array>

#include "frame/entry.h"
#include "frame/registration.h"
#include "functions/board_call.h"
#include "functions/board_checks.h"
#include "functions/handlers.h"
#include "link/exchange.h"
#include "link/registry.h"
#include "protocol/set_payloads.h"

namespace corvalink {
namespace {

enum class PreCheck : uint8_t { none, lcdOn, lcdOff, stepperOn, stepperOff, pinFree };

struct SetRow {
    PreCheck check;
    PayloadBuilder build;  // null for pinSetting, which takes a pin and a mode
};

// By selector index; the code sent is the index + 1.
constexpr std::array<SetRow, kSetInlineDocumentationIndex> kSetRows{{
    {PreCheck::lcdOn, BuildBooleanPayload},              // cursorOn
    {PreCheck::lcdOn, BuildBooleanPayload},              // cursorBlink
    {PreCheck::none, BuildLanTypePayload},               // lanType
    {PreCheck::none, BuildIpv4Payload},                  // ethernetIP
    {PreCheck::none, BuildIpv4Payload},                  // ethernetSubnetMask
    {PreCheck::none, BuildWifiSettingPayload},           // wifiSetting
    {PreCheck::none, BuildTextPayload},                  // wifiSSID
    {PreCheck::none, BuildTextPayload},                  // wifiPassword
    {PreCheck::none, BuildMacPayload},                   // ethernetMAC
    {PreCheck::lcdOff, BuildLcdSettingPayload},          // lcdSetting
    {PreCheck::none, BuildBooleanPayload},               // lcdEnabled
    {PreCheck::stepperOff, BuildStepperSettingPayload},  // stepperSetting
    {PreCheck::none, BuildBooleanPayload},               // stepperEnabled
    {PreCheck::pinFree, nullptr},                        // pinSetting
    {PreCheck::stepperOn, BuildU16Payload},              // stepperVelocity
    {PreCheck::stepperOn, BuildU16Payload},              // stepperAcceleration
    {PreCheck::stepperOn, BuildU16Payload},              // stepperMaxVelocity
    {PreCheck::stepperOn, BuildBooleanPayload},          // stepperEngaged
    {PreCheck::stepperOn, BuildStepperModePayload},      // stepperMode
}};
constexpr uint32_t kPinSettingIndex = kSetPinSetting - 1;

// The modes a board reports for a pin that nothing else uses; "internalPullup" is not one.
constexpr std::array<const char*, 6> kFreePinModes{"none",        "digitalInput", "digitalOutput",
                                                   "analogInput", "analogOutput", "servo"};
constexpr char kPinTakenMessage[] = "This pin is used by another zentilo board";

constexpr char kRegistrationRefusedMessage[] = "The host refused to register the functions again";

int16_t CheckPinFree(Connection& link, std::string& text, const ParameterList& params) {
    if (params.size() < 4) return kErrWrongParameter;
    const int16_t rc = ExchangePinQuery(link, params[3], text);
    if (rc == kErrWrongParameter) text.clear();  // no pin: "Wrong Parameter", not "Invalid pin number"
    if (rc != kErrNone) return rc;
    if (std::find_if(kFreePinModes.begin(), kFreePinModes.end(), [&](const char* m) { return text == m; }) !=
        kFreePinModes.end()) {
        text.clear();
        return kErrNone;
    }
    text = kPinTakenMessage;
    return kErrPinInUse;
}

// "on" or "off", exactly; the functions are registered again even when the flag keeps its value.
void SwitchInlineDocumentation(const std::string& value, HostData* result, const HostExprEnv* env) {
    if (value == "on") {
        SetInlineDocumentation();
    } else if (value == "off") {
        ClearInlineDocumentation();
    } else {
        SetResultAndError(kErrWrongParameter, "", result, env);
        return;
    }
    UnregisterFunctions();
    if (!RegisterFunctions()) {
        // As Init answers when the host refuses a function.
        SetResultAndError(static_cast<int32_t>(kInitFailed), kRegistrationRefusedMessage, result, env);
        return;
    }
    SetResultAndError(kErrNone, value, result, env);
}

}  // namespace

int16_t CheckSetPrecondition(uint32_t index, Connection& link, std::string& text, const ParameterList& params) {
    int16_t code = kErrNone;
    switch (kSetRows[index].check) {
        case PreCheck::none:
            return kErrNone;
        case PreCheck::lcdOn:
            return RequireLcdOn(link, text);
        case PreCheck::lcdOff:
            // A query that succeeds answers "0" or "1".
            return !IsLcdEnabled(link, code, text) && code == kErrNone ? kErrNone : kErrLcdEnabled;
        case PreCheck::stepperOn:
            return RequireStepperOn(link, text);
        case PreCheck::stepperOff: {
            const bool on = IsStepperEnabled(link, code, text);
            if (code != kErrNone) return code;
            return on ? kErrStepperEnabled : kErrNone;
        }
        case PreCheck::pinFree:
            return CheckPinFree(link, text, params);
    }
    return kErrNone;
}

int16_t BuildSetPayload(uint32_t index, RequestBuffer& request, const ParameterList& params, BuiltRequest& out) {
    if (index == kPinSettingIndex) return BuildPinSettingPayload(params[3], params[1], request, kSetPayloadOffset, out);
    return kSetRows[index].build(params[1], request, kSetPayloadOffset, out);
}

int16_t HandleSet(int16_t, const HostExprEnv* env, const HostDataVect* params, HostData* result) {
    return GuardBoardCall(env, result, [&] {
        if (ParameterCount(params) < 2) {
            SetResultAndError(kErrWrongParameter, "", result, env);
            return;
        }
        const uint32_t index = SelectorAt(params, 0, kSetSelectors);
        const ParameterList values = ParametersToStrings(params);
        if (index == kSetInlineDocumentationIndex) {
            SwitchInlineDocumentation(values[1], result, env);
            return;
        }
        if (index >= kSetRows.size()) {
            SetResultAndError(kErrWrongParameter, "", result, env);
            return;
        }
        // Zeroed in full: the WiFi pins keep a 00 where no pin is named.
        RequestBuffer request{};
        request[0] = kMsgSet;
        request[1] = static_cast<uint8_t>(index + 1);

        ConnectionRegistry& registry = ConnectionRegistry::Instance();
        Connection& link = registry.FindConnection(values.size() >= 3 ? values[2] : std::string(kFirstConnected));
        if (registry.IsNoConnection(link)) {
            // -50 here, where the other board functions store -20.
            SetResultAndError(kErrWrongParameter, kNotConnectedMessage, result, env);
            return;
        }
        std::string text;
        int16_t code = CheckSetPrecondition(index, link, text, values);
        if (code != kErrNone) {
            SetResultAndError(code, text, result, env);
            return;
        }
        BuiltRequest built;
        code = BuildSetPayload(index, request, values, built);
        if (code != kErrNone) {
            SetResultAndError(code, built.message, result, env);
            return;
        }
        registry.lastLength = built.length;
        code = Exchange(link, request.data(), registry.lastLength, text, ValueType::number);
        // The exchange's own text ("Zetnilo") is not stored: the table's message is.
        SetResultAndError(code, code == kErrNone ? values[1] : "", result, env);
    });
}

}  // namespace corvalink

#include "functions/get.h"

#include "functions/board_call.h"
#include "functions/board_checks.h"
#include "functions/handlers.h"
#include "link/registry.h"
#include "protocol/pins.h"
#include "protocol/query.h"

namespace corvalink {
namespace {

constexpr int32_t kNoQuery = -1;
constexpr char kUnknownSelectorMessage[] = "Selector not recognized";

// By selector index. The subnet mask and the three Wi-Fi settings have no query of their own.
constexpr std::array<int32_t, kGetSelectors.size()> kQueryCodes{
    kNoQuery,                   // lasterror
    kNoQuery,                   // lasterrormessage
    kNoQuery,                   // connecteddevices
    kQueryFirmwareVersion,      // firmwareversion
    kQueryLanType,              // lantype
    kQueryEthernet,             // ethernet
    kNoQuery,                   // ethernetsubnetmask
    kNoQuery,                   // wifisettings
    kNoQuery,                   // wifissid
    kNoQuery,                   // wifipassword
    kQueryEthernetMac,          // ethernetmac
    kQueryBoardInfo,            // boardinfo
    kQueryLcdSetting,           // lcdsetting
    kQueryLcdEnabled,           // lcdenabled
    kQueryStepperSetting,       // steppersetting
    kQueryStepperEnabled,       // stepperenabled
    kNoQuery,                   // pinsetting: a request of its own
    kQueryStepperSpeed,         // stepperspeed
    kQueryStepperAcceleration,  // stepperacceleration
    kQueryStepperMaxSpeed,      // steppermaxspeed
    kNoQuery,                   // availableboards
    kQueryStepperMode,          // steppermode
    kQueryWifi,                 // wifi
};

bool NeedsStepper(uint32_t index) { return index >= kGetStepperSpeed && index <= kGetStepperMaxSpeed; }

// "pinSetting": exactly the selector, a connectionID and a pin; the board is looked up first.
int16_t QueryPinSetting(const ParameterList& params, std::string& text) {
    if (params.size() != 3) {
        text = kParametersCountMessage;
        return kErrWrongParameter;
    }
    ConnectionRegistry& registry = ConnectionRegistry::Instance();
    Connection& link = registry.FindConnection(params[1]);
    if (registry.IsNoConnection(link)) {
        text.clear();
        return kErrNotConnected;
    }
    return ExchangePinQuery(link, params[2], text);
}

// "?" for a call that may not touch the last error, even when the host fails that too.
void AnswerUnknown(HostData* result) {
    try {
        SetResultFromString("?", result);
    } catch (...) {
    }
}

// The readers of the last error never write it, not even when the host fails them.
void AnswerLastError(uint32_t index, const HostExprEnv* env, HostData* result) {
    try {
        if (index == kGetLastError)
            GetLastErrorCode(env, result);
        else
            GetLastErrorMessage(env, result);
    } catch (...) {
        AnswerUnknown(result);
    }
}

// Whether a selector that the host failed to match may name a reader of the last error: its
// bytes compared without the host's lower-casing, and yes when they cannot be read either.
bool MayReadLastError(const HostDataVect* params) {
    try {
        if (ParameterCount(params) == 0) return false;
        const std::string word = LowerAscii(ParameterAt(params, 0));
        return word == kGetSelectors[kGetLastError] || word == kGetSelectors[kGetLastErrorMessage];
    } catch (...) {
        return true;
    }
}

// Closes a probed port on every way out.
struct ProbeLink {
    explicit ProbeLink(const char* name) : link(name) {}
    ~ProbeLink() { link.CloseSerial(); }
    Connection link;
};

}  // namespace

int32_t QueryCodeForSelector(uint32_t index) { return index < kQueryCodes.size() ? kQueryCodes[index] : kNoQuery; }

int16_t QueryBoardValue(uint32_t index, const ParameterList& params, std::string& text) {
    if (params.size() > 2) {
        text = kParametersCountMessage;
        return kErrWrongParameter;
    }
    ConnectionRegistry& registry = ConnectionRegistry::Instance();
    Connection& link = registry.FindConnection(params.size() == 2 ? params[1] : std::string(kFirstConnected));
    if (registry.IsNoConnection(link)) {
        text.clear();
        return kErrNotConnected;
    }
    if (NeedsStepper(index)) {
        if (const int16_t refused = RequireStepperOn(link, text); refused != kErrNone) return refused;
    }
    return ExchangeQuery(link, QueryCodeForSelector(index), text);
}

std::string ProbeAvailableBoards() {
    std::string names;
    for (const char* name : kProbePortNames) {
        bool answered = false;
        {
            ProbeLink probe(name);
            Connection& link = probe.link;
            if (link.OpenSerial() != kErrNone) continue;
            SendConnectProbe(link, kProbeAnswerWaitMs, kProbeDrainBytes);
            std::string version;
            answered = ExchangeQuery(link, QueryCodeForSelector(kGetFirmwareVersion), version) == kErrNone;
        }
        if (!answered) continue;
        if (!names.empty()) names += '\r';
        names += name;
    }
    return names;
}

int16_t HandleGet(int16_t, const HostExprEnv* env, const HostDataVect* params, HostData* result) {
    uint32_t index = kSelectorNotFound;
    try {
        index = ParameterCount(params) > 0 ? SelectorAt(params, 0, kGetSelectors) : kSelectorNotFound;
    } catch (...) {
        // The selector is unknown, so the call may be a reader, which must leave the store alone.
        if (MayReadLastError(params)) {
            AnswerUnknown(result);
            return 0;
        }
        return GuardBoardCall(env, result, [&] { SetResultAndError(kErrWrongParameter, "", result, env); });
    }
    if (index == kGetLastError || index == kGetLastErrorMessage) {
        AnswerLastError(index, env, result);
        return 0;
    }
    return GuardBoardCall(env, result, [&] {
        const ParameterList all = ParametersToStrings(params);
        std::string text;
        int16_t code = kErrNone;
        if (index >= kGetSelectors.size()) {
            code = kErrWrongParameter;
            text = kUnknownSelectorMessage;
        } else if (index == kGetConnectedDevices) {
            text = ConnectionRegistry::Instance().ConnectedDeviceNames();
        } else if (index == kGetAvailableBoards) {
            text = ProbeAvailableBoards();
        } else if (index == kGetPinSetting) {
            code = QueryPinSetting(all, text);
        } else {
            code = QueryBoardValue(index, all, text);
        }
        SetResultAndError(code, text, result, env);
    });
}

}  // namespace corvalink

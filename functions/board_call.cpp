#include "functions/board_call.h"

#include "frame/host_objects.h"

namespace corvalink {

uint32_t ParameterCount(const HostDataVect* params) {
    return CallHost([&](HostXcpt* x) { return FM_DataVect_Size(params, x); });
}

uint32_t SelectorAt(const HostDataVect* params, uint32_t index, std::span<const char* const> table) {
    return FindSelector(CallHost([&](HostXcpt* x) { return FM_DataVect_AtAsText(params, index, x); }), table);
}

std::string ParameterAt(const HostDataVect* params, uint32_t index) {
    return TextToString(CallHost([&](HostXcpt* x) { return FM_DataVect_AtAsText(params, index, x); }));
}

std::optional<std::string> ConnectionIdParameter(const HostDataVect* params, bool countAccepted(uint32_t),
                                                 const char* countMessage, HostData* result,
                                                 const HostExprEnv* env) {
    if (!countAccepted(ParameterCount(params))) {
        SetResultAndError(kErrWrongParameter, countMessage, result, env);
        return std::nullopt;
    }
    std::string id = ParameterAt(params, 0);
    if (id.empty()) {
        SetResultAndError(kErrWrongParameter, kEmptyIdMessage, result, env);
        return std::nullopt;
    }
    return id;
}

}  // namespace corvalink

/*
 * Converts between the host's text and data objects and plain ANSI byte strings, so that handlers
 * can read parameters as strings and write their results back as host text. Every host operation
 * goes through CallHost, so a host failure becomes a C++ exception, and the Text and Data owners
 * release their objects while it unwinds. Selector lookups lower-case both sides with the host
 * before comparing. Get() evaluations and script starts first wrap their arguments in temporary
 * host objects.
 */
#include "frame/host_data.h"

#include <windows.h>

#include <charconv>

#include "frame/entry.h"
#include "frame/host_objects.h"

namespace corvalink {

std::string FormatInt32(int32_t value) {
    char buf[16];
    // The longest int32 text, "-2147483648", has 11 characters, so 16 bytes always suffice;
    // to_chars writes no NUL, and r.ptr marks where the digits end.
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

void SetResultFromInt(int32_t value, HostData* result) {
    SetResultFromString(FormatInt32(value), result);
}

void SetResultFromString(const ByteString& bytes, HostData* result) {
    Text text;
    text.Assign(bytes);
    SetDataText(result, text.get());
}

uint32_t FindSelector(const HostText* parameter, std::span<const char* const> table) {
    Text key;
    Text entry;
    key.Append(parameter);
    key.Lowercase();
    // The first matching entry wins. For example, "LONG" against {"short", "long", ...} is
    // lower-cased to "long" and returns 1.
    for (uint32_t i = 0; i < table.size(); ++i) {
        entry.Assign(table[i]);
        entry.Lowercase();
        if (CallHost([&](HostXcpt* x) { return FM_Text_operatorEQ(key.get(), entry.get(), x); }))
            return i;
    }
    return kSelectorNotFound;
}

int16_t StartScript(const ByteString& fileName, const ByteString& scriptName, uint8_t control,
                    const ByteString& parameter) {
    Text file;
    Text script;
    Text param;
    file.Assign(fileName);
    script.Assign(scriptName);
    param.Assign(parameter);
    Data value;
    SetDataText(value.get(), param.get());
    const HostCallRecord* record = HostCall();
    // Without a record or callback this returns -1, and the host objects built above are still
    // deleted by their owners.
    if (record == nullptr || record->startScriptCallback == nullptr) return -1;
    return record->startScriptCallback(file.get(), script.get(), control, value.get());
}

ByteString UnitsToAnsi(const std::u16string& units) {
    // Rebuilding the string from c_str cuts it at the first NUL, so "ab\0cd" converts as "ab".
    std::u16string z(units.c_str());  // up to the first NUL unit
    const auto* w = reinterpret_cast<const wchar_t*>(z.c_str());
    // A length of -1 with no output buffer asks for the size needed, terminating NUL included; 0
    // means the conversion failed, and the result is then empty.
    const int size = WideCharToMultiByte(CP_ACP, 0, w, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, w, -1, out.data(), size, nullptr, nullptr);
    // Rebuilding from c_str drops the trailing NUL that the measured size counted.
    return std::string(out.c_str());
}

ByteString TextToString(const HostText* text) { return UnitsToAnsi(TextUnits(text)); }

uint32_t ParameterCount(const HostDataVect* params) {
    return CallHost([&](HostXcpt* x) { return FM_DataVect_Size(params, x); });
}

ByteString ParameterAt(const HostDataVect* params, uint32_t index) {
    return TextToString(CallHost([&](HostXcpt* x) { return FM_DataVect_AtAsText(params, index, x); }));
}

ParameterList ParametersToStrings(const HostDataVect* params) {
    const uint32_t n = ParameterCount(params);
    ParameterList list;
    for (uint32_t i = 0; i < n; ++i) list.push_back(ParameterAt(params, i));
    return list;
}

uint32_t SelectorAt(const HostDataVect* params, uint32_t index, std::span<const char* const> table) {
    return FindSelector(CallHost([&](HostXcpt* x) { return FM_DataVect_AtAsText(params, index, x); }), table);
}

int16_t EvaluateGetToData(const HostExprEnv* env, const ByteString& name, HostData* value) {
    Text expression;
    // For example, the name "CurrentDate" becomes the expression "Get ( CurrentDate)".
    expression.Assign("Get ( " + name + ")");
    return CallHost([&](HostXcpt* x) { return FM_ExprEnv_Evaluate(env, expression.get(), value, x); });
}

ByteString EvaluateGet(const HostExprEnv* env, const ByteString& name) {
    Data value;
    EvaluateGetToData(env, name, value.get());
    const HostText* t = CallHost([&](HostXcpt* x) { return FM_Data_GetAsText(value.get(), x); });
    return TextToString(t);
}

}  // namespace corvalink

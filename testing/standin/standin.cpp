// A stand-in for the host library, behaving as the plug-in expects of the real one and making
// every case observable to tests.
#include <windows.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "testing/standin/standin_control.h"
#include "testing/text_codec.h"

// Holds text as UTF-16 code units; every text function below works on them directly.
struct HostText {
    std::u16string units;
};
struct HostLocale {
    int32_t id = 0;
};
// Starts out pointing at the one shared locale, which SetAsText may replace.
struct HostData {
    HostText text;
    const HostLocale* locale = nullptr;
};
struct HostDataVect {
    std::vector<HostText> items;
};
struct HostExprEnv {
    uint64_t sessionId = 0;
};
struct HostQuadChar {
    char c[4];
};

namespace {

HostLocale theLocale;
// Each constructor that succeeds adds one, and each Delete given a non-null object subtracts one.
// Objects from Standin_NewEnv and Standin_NewResult are not counted.
int64_t liveObjects = 0;
std::string eventLog;
// Keyed by function id; a second registration of the same id replaces the first.
std::map<int16_t, std::pair<std::string, ExternalFunctionHandler>> registered;
// A registration with this id is logged and then answered with 1. Reset sets it to 0, so id 0 is
// refused until another id is chosen.
int16_t refusedId = 0;
std::map<std::u16string, std::u16string> evaluateAnswers;
int16_t startScriptResult = 0;

struct Failure {
    int32_t countdown;  // 0: every call
    int32_t code;
};
// Keyed by the exact operation name that each function passes to Fails.
std::map<std::string, Failure> failures;

// True when this call of op must raise; sets the record.
bool Fails(const char* op, HostXcpt* x) {
    auto it = failures.find(op);
    if (it == failures.end()) return false;
    Failure& f = it->second;
    if (f.countdown == 0) {
        // The code is recorded only when a record was passed; the call fails either way.
        if (x) x->code = f.code;
        return true;
    }
    // A countdown of n lets n - 1 calls through, fails the nth and then removes the entry: with 3,
    // the third call fails and later calls succeed.
    if (--f.countdown == 0) {
        if (x) x->code = f.code;
        failures.erase(it);
        return true;
    }
    return false;
}

using testing_text::ToUtf8;

std::u16string FromCodePage(const char* bytes, UINT codePage) {
    // Passing length -1 makes the count include the terminating NUL, which the resize below drops;
    // a failed conversion gives an empty text.
    int n = MultiByteToWideChar(codePage, 0, bytes, -1, nullptr, 0);
    if (n <= 0) return {};
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, bytes, -1, w.data(), n);
    w.resize(static_cast<size_t>(n - 1));
    // wchar_t is 16 bits on Windows, so the units carry over unchanged.
    return std::u16string(w.begin(), w.end());
}

std::string Escaped(const std::u16string& u) { return testing_text::Escape(ToUtf8(u)); }

void Log(const std::string& line) { eventLog += line + "\n"; }

std::u16string Units(const uint16_t* p) {
    std::u16string s;
    // Copies up to the first zero unit; a null pointer gives an empty text.
    if (p) while (*p) s.push_back(static_cast<char16_t>(*p++));
    return s;
}

}  // namespace

// ---- Text ----

HOST_API HostText* FM_Text_Constructor1(HostXcpt* x) {
    if (Fails("FM_Text_Constructor1", x)) return nullptr;
    ++liveObjects;
    return new HostText;
}

HOST_API void FM_Text_Delete(HostText* self, HostXcpt*) {
    // The Delete functions never consult the failure table and ignore null.
    if (!self) return;
    --liveObjects;
    delete self;
}

HOST_API void FM_Text_Assign(HostText* self, const char* bytes, int32_t encoding, HostXcpt* x) {
    if (Fails("FM_Text_Assign", x)) return;
    // Null bytes count as an empty text. kEncodingNative reads the ANSI code page, and any other
    // encoding reads UTF-8.
    self->units = FromCodePage(bytes ? bytes : "", encoding == kEncodingNative ? CP_ACP : CP_UTF8);
}

HOST_API void FM_Text_AssignUnicode(HostText* self, const uint16_t* units, HostXcpt* x) {
    if (Fails("FM_Text_AssignUnicode", x)) return;
    self->units = Units(units);
}

HOST_API void FM_Text_AppendText(HostText* self, const HostText* other, uint32_t position, uint32_t count,
                                 HostXcpt* x) {
    if (Fails("FM_Text_AppendText", x)) return;
    // A position past the end changes nothing and raises nothing; substr clamps a count that is
    // too large.
    if (position > other->units.size()) return;
    self->units += other->units.substr(position, count);
}

HOST_API uint32_t FM_Text_GetSize(const HostText* self, HostXcpt* x) {
    if (Fails("FM_Text_GetSize", x)) return 0;
    return static_cast<uint32_t>(self->units.size());
}

HOST_API void FM_Text_GetUnicode(const HostText* self, uint16_t* buffer, uint32_t position, uint32_t count,
                                 HostXcpt* x) {
    if (Fails("FM_Text_GetUnicode", x)) return;
    if (position > self->units.size()) return;
    // Copies only the units that exist from position on and writes no terminator.
    const size_t n = std::min<size_t>(count, self->units.size() - position);
    std::copy_n(self->units.begin() + position, n, buffer);
}

HOST_API uint32_t FM_Text_Find(const HostText* self, const HostText* other, uint32_t start, HostXcpt* x) {
    if (Fails("FM_Text_Find", x)) return 0xFFFFFFFFu;
    const size_t at = self->units.find(other->units, start);
    // 0xFFFFFFFF means not found, including when start is past the end.
    return at == std::u16string::npos ? 0xFFFFFFFFu : static_cast<uint32_t>(at);
}

HOST_API void FM_Text_DeleteText(HostText* self, uint32_t position, uint32_t count, HostXcpt* x) {
    if (Fails("FM_Text_DeleteText", x)) return;
    // Unlike AppendText, a position past the end raises kXcptGeneral; erase clamps the count.
    if (position > self->units.size()) {
        if (x) x->code = kXcptGeneral;
        return;
    }
    self->units.erase(position, count);
}

HOST_API void FM_Text_Lowercase(HostText* self, HostXcpt* x) {
    if (Fails("FM_Text_Lowercase", x)) return;
    if (self->units.empty()) return;
    std::wstring w(self->units.begin(), self->units.end());
    // Lowercasing follows CharLowerBuffW rather than a plain ASCII mapping.
    CharLowerBuffW(w.data(), static_cast<DWORD>(w.size()));
    self->units.assign(w.begin(), w.end());
}

HOST_API bool FM_Text_operatorEQ(const HostText* self, const HostText* other, HostXcpt* x) {
    if (Fails("FM_Text_operatorEQ", x)) return false;
    // Compares units exactly, so case matters.
    return self->units == other->units;
}

// ---- Data ----

HOST_API HostData* FM_Data_Constructor1(HostXcpt* x) {
    if (Fails("FM_Data_Constructor1", x)) return nullptr;
    ++liveObjects;
    auto* d = new HostData;
    // Every data object starts with the shared locale, so GetLocale returns null only when a
    // failure is set for it.
    d->locale = &theLocale;
    return d;
}

HOST_API void FM_Data_Delete(HostData* self, HostXcpt*) {
    if (!self) return;
    --liveObjects;
    delete self;
}

HOST_API const HostLocale* FM_Data_GetLocale(const HostData* self, HostXcpt* x) {
    if (Fails("FM_Data_GetLocale", x)) return nullptr;
    return self->locale;
}

HOST_API int16_t FM_Data_SetAsText(HostData* self, const HostText* text, const HostLocale* locale, int32_t type,
                                   HostXcpt* x) {
    if (Fails("FM_Data_SetAsText", x)) return 0;
    // Only text with a locale is accepted. Any other type, or a null locale, returns 1 and leaves
    // the data unchanged.
    if (type != kDataTypeText || locale == nullptr) return 1;
    self->text = *text;
    self->locale = locale;
    return 0;
}

HOST_API const HostText* FM_Data_GetAsText(const HostData* self, HostXcpt* x) {
    if (Fails("FM_Data_GetAsText", x)) return nullptr;
    // Points into the object and stays valid only while the data lives.
    return &self->text;
}

// ---- DataVect ----

HOST_API uint32_t FM_DataVect_Size(const HostDataVect* self, HostXcpt* x) {
    if (Fails("FM_DataVect_Size", x)) return 0;
    return static_cast<uint32_t>(self->items.size());
}

HOST_API const HostText* FM_DataVect_AtAsText(const HostDataVect* self, uint32_t index, HostXcpt* x) {
    if (Fails("FM_DataVect_AtAsText", x)) return nullptr;
    // An index past the end raises kXcptGeneral instead of returning an empty text.
    if (index >= self->items.size()) {
        if (x) x->code = kXcptGeneral;
        return nullptr;
    }
    return &self->items[index];
}

// ---- ExprEnv ----

HOST_API int16_t FM_ExprEnv_RegisterExternalFunction(const HostQuadChar* pluginId, int16_t functionId,
                                                     const HostText* name, const HostText* prototype,
                                                     int16_t minArgs, int16_t maxArgs, uint32_t flags,
                                                     ExternalFunctionHandler handler, HostXcpt* x) {
    if (Fails("FM_ExprEnv_RegisterExternalFunction", x)) return 0;
    char flagText[16];
    snprintf(flagText, sizeof flagText, "0x%X", static_cast<unsigned>(flags));
    // Every attempt is logged, including a refused one: the id and plugin id, then the name,
    // prototype, min, max and flags joined by "|".
    Log("register " + std::to_string(functionId) + " " + std::string(pluginId->c, 4) + " " + Escaped(name->units) +
        "|" + Escaped(prototype->units) + "|" + std::to_string(minArgs) + "|" + std::to_string(maxArgs) + "|" +
        flagText);
    if (functionId == refusedId) return 1;
    registered[functionId] = {ToUtf8(name->units), handler};
    return 0;
}

HOST_API int16_t FM_ExprEnv_UnRegisterExternalFunction(const HostQuadChar* pluginId, int16_t functionId,
                                                       HostXcpt* x) {
    if (Fails("FM_ExprEnv_UnRegisterExternalFunction", x)) return 0;
    Log("unregister " + std::to_string(functionId) + " " + std::string(pluginId->c, 4));
    // Returns 0 only when the id was registered, so unregistering twice gives 1 the second time.
    return registered.erase(functionId) == 1 ? 0 : 1;
}

HOST_API int16_t FM_ExprEnv_Evaluate(const HostExprEnv*, const HostText* expression, HostData* result,
                                     HostXcpt* x) {
    if (Fails("FM_ExprEnv_Evaluate", x)) return 0;
    Log("evaluate " + Escaped(expression->units));
    auto it = evaluateAnswers.find(expression->units);
    // Only an exact text set through Standin_SetEvaluateAnswer has an answer; any other text gets
    // 102 and leaves the result untouched.
    if (it == evaluateAnswers.end()) return 102;
    result->text.units = it->second;
    return 0;
}

HOST_API uint64_t FM_ExprEnv_SessionID(const HostExprEnv* self, HostXcpt* x) {
    if (Fails("FM_ExprEnv_SessionID", x)) return 0;
    return self->sessionId;
}

// ---- QuadChar ----

HOST_API HostQuadChar* FM_QuadChar_Constructor2(char c0, char c1, char c2, char c3, HostXcpt* x) {
    if (Fails("FM_QuadChar_Constructor2", x)) return nullptr;
    ++liveObjects;
    return new HostQuadChar{{c0, c1, c2, c3}};
}

HOST_API void FM_QuadChar_Delete(HostQuadChar* self, HostXcpt*) {
    if (!self) return;
    --liveObjects;
    delete self;
}

// ---- control ----

STANDIN_API void Standin_Reset() {
    // Registered functions and the live-object count survive a reset.
    eventLog.clear();
    refusedId = 0;
    failures.clear();
    evaluateAnswers.clear();
    startScriptResult = 0;
}

STANDIN_API int64_t Standin_LiveObjects() { return liveObjects; }

STANDIN_API void Standin_RefuseFunction(int16_t id) { refusedId = id; }

STANDIN_API void Standin_FailOperation(const char* op, int32_t nth, int32_t code) {
    // A code of 0 removes the operation's entry. Otherwise, nth becomes the countdown described at
    // Failure, where 0 means every call fails.
    if (code == 0)
        failures.erase(op);
    else
        failures[op] = Failure{nth, code};
}

STANDIN_API void Standin_SetEvaluateAnswer(const uint16_t* expression, const uint16_t* value) {
    evaluateAnswers[Units(expression)] = Units(value);
}

STANDIN_API void Standin_SetStartScriptResult(int16_t result) { startScriptResult = result; }

STANDIN_API int16_t Standin_StartScript(const HostText* fileName, const HostText* scriptName, uint8_t control,
                                        const HostData* parameter) {
    Log("script " + Escaped(fileName->units) + "|" + Escaped(scriptName->units) + "|" + std::to_string(control) +
        "|" + Escaped(parameter->text.units));
    // Only the parameter's text is logged; its locale is not.
    return startScriptResult;
}

STANDIN_API uint32_t Standin_Log(char* buffer, uint32_t size) {
    if (buffer != nullptr && size > 0) {
        // Returns the full length whatever fits. A call with size 0 gives the length, and a second
        // call with length + 1 gets the whole log; a shorter buffer is cut at size - 1 and still
        // terminated.
        const size_t n = std::min<size_t>(size - 1, eventLog.size());
        std::copy_n(eventLog.begin(), n, buffer);
        buffer[n] = '\0';
    }
    return static_cast<uint32_t>(eventLog.size());
}

STANDIN_API void Standin_ClearLog() { eventLog.clear(); }

STANDIN_API ExternalFunctionHandler Standin_Handler(const char* name) {
    // Searches by UTF-8 name in ascending id order, and the first match wins.
    for (const auto& [id, entry] : registered)
        if (entry.first == name) return entry.second;
    return nullptr;
}

STANDIN_API int32_t Standin_Call(const char* name, uint64_t sessionId, int32_t count, const uint16_t* const* params,
                                 uint16_t* result, uint32_t size) {
    ExternalFunctionHandler handler = Standin_Handler(name);
    // -32768 means no function of that name is registered.
    if (handler == nullptr) return -32768;
    HostExprEnv env{sessionId};
    HostDataVect vect;
    for (int32_t i = 0; i < count; ++i) vect.items.push_back(HostText{Units(params[i])});
    HostData value;
    value.locale = &theLocale;
    int16_t functionId = 0;
    // Finds the id again from the handler; when one handler is registered under several ids, the
    // highest id is passed.
    for (const auto& [id, entry] : registered)
        if (entry.second == handler) functionId = id;
    const int16_t rc = handler(functionId, &env, &vect, &value);
    // The value is copied as UTF-16 units, cut at size - 1 and ended by 0. The return value is the
    // handler's own code, not the length.
    if (result != nullptr && size > 0) {
        const size_t n = std::min<size_t>(size - 1, value.text.units.size());
        std::copy_n(value.text.units.begin(), n, result);
        result[n] = 0;
    }
    return rc;
}

// These objects are not counted in liveObjects and are freed with the matching Standin_Delete
// call.
STANDIN_API HostExprEnv* Standin_NewEnv(uint64_t sessionId) { return new HostExprEnv{sessionId}; }
STANDIN_API void Standin_DeleteEnv(HostExprEnv* env) { delete env; }
STANDIN_API HostData* Standin_NewResult() {
    auto* d = new HostData;
    d->locale = &theLocale;
    return d;
}
STANDIN_API void Standin_DeleteResult(HostData* data) { delete data; }
// Same length contract as Standin_Log, but counted in UTF-8 bytes.
STANDIN_API uint32_t Standin_DataText(const HostData* data, char* buffer, uint32_t size) {
    const std::string text = ToUtf8(data->text.units);
    if (buffer != nullptr && size > 0) {
        const size_t n = std::min<size_t>(size - 1, text.size());
        std::copy_n(text.begin(), n, buffer);
        buffer[n] = '\0';
    }
    return static_cast<uint32_t>(text.size());
}

// The host's plug-in interface as a binary contract: the operations of FMWrapper.dll and the
// record the host passes with every message. Shared by the plug-in and by our stand-in host.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef HOST_API_EXPORTS
#define HOST_API extern "C" __declspec(dllexport)
#else
#define HOST_API extern "C" __declspec(dllimport)
#endif

// Opaque host objects: the plug-in only ever holds pointers to them.
struct HostText;
struct HostData;
struct HostDataVect;
struct HostExprEnv;
struct HostQuadChar;
struct HostLocale;

// Exception record passed last to every operation; the host sets code on failure.
struct HostXcpt {
    // Code 0 means the operation succeeded; kXcptOutOfMemory and kXcptGeneral are the failure
    // codes named here.
    int32_t version = 1;
    int32_t code = 0;
};
inline constexpr int32_t kXcptOutOfMemory = 1;
inline constexpr int32_t kXcptGeneral = 2;

using ExternalFunctionHandler = int16_t (*)(int16_t functionId, const HostExprEnv* env,
                                            const HostDataVect* params, HostData* result);
using StartScriptCallback = int16_t (*)(const HostText* fileName, const HostText* scriptName,
                                        uint8_t control, const HostData* parameter);

// Laid out as the host's 64-bit record; only these fields are ours to read or write.
struct HostCallRecord {
    // The reserved arrays pad each field to the host's offset: the 2 bytes of hostVersion plus 11
    // reserved bytes put messageCode at 13, and one reserved byte puts messageArg at 15.
    int16_t hostVersion;            // 0
    uint8_t reserved0[11];
    uint8_t messageCode;            // 13
    uint8_t reserved1;
    uint8_t messageArg;             // 15
    // Eight reserved bytes (16 to 23) bring bufferSize to 24, its own 8-byte alignment. Each later
    // 8-byte field follows at 32, then 40, then, after 8 more reserved bytes, 56, for 64 bytes in
    // all.
    uint8_t reserved2[8];
    uint64_t bufferSize;            // 24
    void* moduleInstance;           // 32
    int64_t messageResult;          // 40
    uint8_t reserved3[8];
    StartScriptCallback startScriptCallback;  // 56
};
// Any drift from these offsets or this size, from a changed field or packing, stops the build
// instead of misreading the host's record.
static_assert(offsetof(HostCallRecord, messageCode) == 13);
static_assert(offsetof(HostCallRecord, messageArg) == 15);
static_assert(offsetof(HostCallRecord, bufferSize) == 24);
static_assert(offsetof(HostCallRecord, moduleInstance) == 32);
static_assert(offsetof(HostCallRecord, messageResult) == 40);
static_assert(offsetof(HostCallRecord, startScriptCallback) == 56);
static_assert(sizeof(HostCallRecord) == 64);

// The host's text, data and quad-char objects are opaque here, so the plug-in cannot free them
// itself; each one built by a Constructor goes back through the matching Delete.
HOST_API HostText* FM_Text_Constructor1(HostXcpt*);
HOST_API void FM_Text_Delete(HostText* self, HostXcpt*);
// kEncodingNative is the only encoding value declared here.
HOST_API void FM_Text_Assign(HostText* self, const char* bytes, int32_t encoding, HostXcpt*);
HOST_API void FM_Text_AssignUnicode(HostText* self, const uint16_t* units, HostXcpt*);
HOST_API void FM_Text_AppendText(HostText* self, const HostText* other, uint32_t position,
                                 uint32_t count, HostXcpt*);
HOST_API uint32_t FM_Text_GetSize(const HostText* self, HostXcpt*);
HOST_API void FM_Text_GetUnicode(const HostText* self, uint16_t* buffer, uint32_t position,
                                 uint32_t count, HostXcpt*);
HOST_API uint32_t FM_Text_Find(const HostText* self, const HostText* other, uint32_t start,
                               HostXcpt*);
HOST_API void FM_Text_DeleteText(HostText* self, uint32_t position, uint32_t count, HostXcpt*);
HOST_API void FM_Text_Lowercase(HostText* self, HostXcpt*);
HOST_API bool FM_Text_operatorEQ(const HostText* self, const HostText* other, HostXcpt*);

HOST_API HostData* FM_Data_Constructor1(HostXcpt*);
HOST_API void FM_Data_Delete(HostData* self, HostXcpt*);
HOST_API const HostLocale* FM_Data_GetLocale(const HostData* self, HostXcpt*);
// kDataTypeText is the only type value declared here; the locale is of the kind FM_Data_GetLocale
// returns.
HOST_API int16_t FM_Data_SetAsText(HostData* self, const HostText* text, const HostLocale* locale,
                                   int32_t type, HostXcpt*);
HOST_API const HostText* FM_Data_GetAsText(const HostData* self, HostXcpt*);

HOST_API uint32_t FM_DataVect_Size(const HostDataVect* self, HostXcpt*);
HOST_API const HostText* FM_DataVect_AtAsText(const HostDataVect* self, uint32_t index, HostXcpt*);

// The pluginId comes from FM_QuadChar_Constructor2, and FM_ExprEnv_UnRegisterExternalFunction
// takes the same id and functionId to undo the registration.
HOST_API int16_t FM_ExprEnv_RegisterExternalFunction(const HostQuadChar* pluginId,
                                                     int16_t functionId, const HostText* name,
                                                     const HostText* prototype, int16_t minArgs,
                                                     int16_t maxArgs, uint32_t flags,
                                                     ExternalFunctionHandler handler, HostXcpt*);
HOST_API int16_t FM_ExprEnv_UnRegisterExternalFunction(const HostQuadChar* pluginId,
                                                       int16_t functionId, HostXcpt*);
HOST_API int16_t FM_ExprEnv_Evaluate(const HostExprEnv* self, const HostText* expression,
                                     HostData* result, HostXcpt*);
// The session id is the key under which link/errors.cpp stores each session's last error.
HOST_API uint64_t FM_ExprEnv_SessionID(const HostExprEnv* self, HostXcpt*);

HOST_API HostQuadChar* FM_QuadChar_Constructor2(char c0, char c1, char c2, char c3, HostXcpt*);
HOST_API void FM_QuadChar_Delete(HostQuadChar* self, HostXcpt*);

inline constexpr int32_t kEncodingNative = 0;
inline constexpr int32_t kDataTypeText = 1;

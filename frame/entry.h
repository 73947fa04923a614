// The entry point's process-wide state and the resource helpers other modules use.
#pragma once

#include <cstdint>

#include "host/host_api.h"

extern "C" __declspec(dllexport) void FMExternCallProc(HostCallRecord* record);

namespace corvalink {

inline constexpr uint8_t kHostMsgInit = 0;
inline constexpr uint8_t kHostMsgIdle = 1;
inline constexpr uint8_t kHostMsgShutdown = 4;
inline constexpr uint8_t kHostMsgPreferences = 5;
inline constexpr uint8_t kHostMsgGetString = 7;

inline constexpr int16_t kMinHostVersion = 50;
inline constexpr int16_t kMaxHostVersion = 255;
inline constexpr int16_t kHelpHostVersion = 55;
inline constexpr int64_t kPluginApiVersion = 65;
inline constexpr int64_t kInitBadVersion = -1;
inline constexpr int64_t kInitFailed = -2;

inline constexpr uint8_t kStringName = 128;
inline constexpr uint8_t kStringDescription = 129;
inline constexpr uint8_t kStringOptions = 131;

inline constexpr uint8_t kIdleUserIdle = 0;
inline constexpr uint8_t kIdleUserNotIdle = 1;
inline constexpr uint8_t kIdleUnsafe = 4;

inline constexpr char16_t kOptionsString[] = u"VEXO1YnYYnn";

// The record of the latest message; null before the first.
const HostCallRecord* HostCall();
// The module handle the host gave us, for loading our own resources.
void* GetHostInstance();
// LoadStringW into the buffer; a size of 0 or less writes nothing.
int32_t LoadResourceString(char16_t* buffer, int32_t size, uint32_t id);
// Writes the description into the host's buffer of bufferSize units, NUL included.
void DescriptionForHost(char16_t* buffer, uint32_t bufferSize);

struct FrameFlags {
    uint8_t idleEnabled;
    uint8_t preferencesBusy;
    uint8_t clientHost;
};
FrameFlags CurrentFrameFlags();

// Seams for the idle poll and the About window, so their gating can be observed.
using FrameHook = void (*)();
void SetIdlePollHook(FrameHook hook);          // null restores the registry's poll
void SetPreferencesWindowHook(FrameHook hook);  // null restores the About window

}  // namespace corvalink

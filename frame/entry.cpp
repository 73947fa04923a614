/*
 * Holds the exported entry point and message dispatch for the host. FMExternCallProc stores the
 * host's call record in hostCall, then HandleMessage routes it by message code to init, idle
 * polling, shutdown, the preferences window and string requests. Three byte flags keep state
 * across calls: idleEnabled is set by a successful Init and cleared at Shutdown, preferencesBusy
 * blocks re-entry while preferences run, and clientHost comes from Init's argument. Exceptions are
 * caught before they reach the host.
 */
#include "frame/entry.h"

#include <windows.h>

#include <algorithm>
#include <array>

#include "frame/about_launch.h"
#include "frame/description.h"
#include "frame/registration.h"
#include "functions/script_events.h"

namespace corvalink {
namespace {

HostCallRecord* hostCall = nullptr;
uint8_t idleEnabled = 0;
uint8_t preferencesBusy = 0;
uint8_t clientHost = 0;

FrameHook idlePollHook = nullptr;
FrameHook preferencesHook = nullptr;

// Longest string resource we load whole; the stored texts are far shorter.
constexpr int32_t kResourceUnits = 1024;

void OnInit(HostCallRecord& record) {
    // Unsigned wrap lets one comparison check both bounds: a version below the minimum becomes a
    // large offset and is refused.
    const auto offset = static_cast<uint16_t>(record.hostVersion - kMinHostVersion);
    if (offset > kMaxHostVersion - kMinHostVersion) {
        record.messageResult = kInitBadVersion;
        return;
    }
    // Set for an Init argument of 2 or less; only then does Preferences do anything.
    clientHost = record.messageArg <= 2 ? 1 : 0;
    if (RegisterFunctions()) {
        idleEnabled = 1;
        record.messageResult = kPluginApiVersion;
    } else {
        record.messageResult = kInitFailed;
    }
}

void PollOnIdle() {
    if (idlePollHook != nullptr)
        idlePollHook();
    else
        PollScriptEvent(ConnectionRegistry::Instance());  // its result is not used
}

void OnPreferences() {
    if (clientHost == 0) return;
    if (preferencesHook != nullptr)
        preferencesHook();
    else
        ShowAboutWindow();
}

void OnGetString(const HostCallRecord& record) {
    auto* buffer = reinterpret_cast<char16_t*>(record.messageResult);
    // Only the low 32 bits of the size are used; a null buffer or zero size writes nothing.
    const auto size = static_cast<uint32_t>(record.bufferSize & 0xFFFFFFFFu);
    if (buffer == nullptr || size == 0) return;
    switch (record.messageArg) {
        case kStringName:
            // The size is capped to fit int32_t; string resource 1 holds the name.
            LoadResourceString(buffer, static_cast<int32_t>(std::min<uint32_t>(size, 0x7FFFFFFF)), 1);
            break;
        case kStringDescription:
            DescriptionForHost(buffer, size);
            break;
        case kStringOptions: {
            // Leaves room for the terminator: at most 11 units are copied, and fewer for small
            // buffers, so size 5 copies 4 units and then a NUL.
            const uint32_t units = std::min<uint32_t>(size - 1, 11);
            std::copy_n(kOptionsString, units, buffer);
            buffer[units] = 0;
            break;
        }
        default:
            break;
    }
}

void HandleMessage(HostCallRecord& record) {
    switch (record.messageCode) {
        case kHostMsgInit:
            OnInit(record);
            break;
        case kHostMsgIdle:
            // Polls only between a successful Init and Shutdown, and only for the two user-idle
            // states.
            if (idleEnabled != 0 && (record.messageArg == kIdleUserIdle || record.messageArg == kIdleUserNotIdle))
                PollOnIdle();
            break;
        case kHostMsgShutdown:
            idleEnabled = 0;
            UnregisterFunctions();
            break;
        case kHostMsgPreferences:
            // A second Preferences message while one is being handled is ignored; the flag is
            // cleared even if OnPreferences throws.
            if (preferencesBusy != 0) break;
            preferencesBusy = 1;
            try {
                OnPreferences();
            } catch (...) {
            }
            preferencesBusy = 0;
            break;
        case kHostMsgGetString:
            OnGetString(record);
            break;
        default:
            break;
    }
}

}  // namespace

const HostCallRecord* HostCall() { return hostCall; }

void* GetHostInstance() { return hostCall != nullptr ? hostCall->moduleInstance : nullptr; }

int32_t LoadResourceString(char16_t* buffer, int32_t size, uint32_t id) {
    // LoadStringW with a size of 0 writes a pointer into the buffer instead of text.
    if (buffer == nullptr || size <= 0) return 0;
    if (size == 1) {  // room for the NUL alone; not every LoadStringW writes it
        buffer[0] = 0;
        return 0;
    }
    return LoadStringW(static_cast<HINSTANCE>(GetHostInstance()), id,
                       reinterpret_cast<wchar_t*>(buffer), size);
}

void DescriptionForHost(char16_t* buffer, uint32_t bufferSize) {
    if (buffer == nullptr || bufferSize == 0) return;
    // Load the whole text and cut it as a buffer of bufferSize units would, without ever
    // allocating what an implausible size asks for.
    std::array<char16_t, kResourceUnits> stored{};
    // Resource 2 holds the stored description. It is cut to bufferSize - 1 units before formatting
    // and again afterwards, so the copy plus its NUL fits.
    LoadResourceString(stored.data(), kResourceUnits, 2);
    std::u16string text(stored.data());
    if (text.size() > bufferSize - 1) text.resize(bufferSize - 1);
    // Hosts at kHelpHostVersion or later get CR LF breaks; older hosts get LF.
    const bool crlf = hostCall != nullptr && hostCall->hostVersion >= kHelpHostVersion;
    std::u16string out = DescriptionFromStored(text, crlf);
    if (out.size() > bufferSize - 1) out.resize(bufferSize - 1);
    std::copy(out.begin(), out.end(), buffer);
    buffer[out.size()] = 0;
}

FrameFlags CurrentFrameFlags() { return {idleEnabled, preferencesBusy, clientHost}; }

void SetIdlePollHook(FrameHook hook) { idlePollHook = hook; }
void SetPreferencesWindowHook(FrameHook hook) { preferencesHook = hook; }

}  // namespace corvalink

extern "C" __declspec(dllexport) void FMExternCallProc(HostCallRecord* record) {
    if (record == nullptr) return;
    // Stored before dispatch so that GetHostInstance and DescriptionForHost see the current
    // record.
    corvalink::hostCall = record;
    try {
        corvalink::HandleMessage(*record);
    } catch (...) {
        // Nothing may reach the host; a failed Init is answered as a refusal.
        if (record->messageCode == corvalink::kHostMsgInit) record->messageResult = corvalink::kInitFailed;
    }
}

// A host for tests: loads the real plug-in by its file name, keeps one call record alive
// across messages, sends the host's messages and calls registered functions by name.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_api.h"
#include "testing/text_codec.h"

namespace testhost {

using testing_text::FromUtf8;
using testing_text::ToUtf8;

class PluginHost {
public:
    explicit PluginHost(const wchar_t* file = L"Corvalink.fmx64");
    ~PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    bool loaded() const { return module_ != nullptr; }
    HMODULE module() const { return module_; }
    HostCallRecord& record() { return *record_; }

    // Sends one message; the other fields keep what earlier messages left.
    void Send(uint8_t code, uint8_t arg);
    int64_t Init(int16_t version, uint8_t appType);
    void Idle(uint8_t level) { Send(1, level); }
    void Shutdown() { Send(4, 0); }
    void Preferences() { Send(5, 0); }
    // GetString into a buffer of `size` units followed by guard units; returns the whole buffer.
    // A claimed size other than 0 is told to the plug-in in place of the real one.
    std::u16string GetString(uint8_t id, uint32_t size, size_t guard = 4, char16_t fill = u'#',
                             uint64_t claimedSize = 0);

    // Calls a registered function; the result as UTF-8. Returns false when none is registered.
    bool Call(const std::string& name, const std::vector<std::string>& params, std::string& result,
              uint64_t session = 1);
    std::string Call(const std::string& name, const std::vector<std::string>& params = {}, uint64_t session = 1);

private:
    HMODULE module_ = nullptr;
    void (*entry_)(HostCallRecord*) = nullptr;
    // Larger than the record, so nothing the plug-in writes past its fields goes unnoticed.
    std::vector<uint64_t> block_;
    HostCallRecord* record_ = nullptr;
};

// Calls a function registered with the stand-in as the host would. False when none is
// registered; `answer` receives what the handler answered the host.
bool CallRegistered(const std::string& name, const std::vector<std::string>& params, uint64_t session,
                    std::string& result, int32_t* answer = nullptr);

// A value's text as UTF-8.
std::string DataText(const HostData* data);

// The stand-in's event log, split into lines.
std::vector<std::string> StandinLog();

}  // namespace testhost

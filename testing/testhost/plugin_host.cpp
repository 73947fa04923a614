#include "testing/testhost/plugin_host.h"

#include "testing/standin/standin_control.h"

namespace testhost {

// The block holds 16 zeroed 64-bit words, so every record field no message has set yet reads as
// zero.
PluginHost::PluginHost(const wchar_t* file) : block_(16, 0) {
    record_ = reinterpret_cast<HostCallRecord*>(block_.data());
    module_ = LoadLibraryW(file);
    // If the library does not load, entry_ stays null, loaded() reports false and every Send does
    // nothing.
    if (module_ == nullptr) return;
    // If the library lacks this export, entry_ stays null and messages are dropped without any
    // error.
    entry_ = reinterpret_cast<void (*)(HostCallRecord*)>(
        reinterpret_cast<void*>(GetProcAddress(module_, "FMExternCallProc")));
    record_->moduleInstance = module_;
    record_->startScriptCallback = Standin_StartScript;
}

PluginHost::~PluginHost() {
    if (module_ != nullptr) FreeLibrary(module_);
}

void PluginHost::Send(uint8_t code, uint8_t arg) {
    record_->messageCode = code;
    record_->messageArg = arg;
    if (entry_ != nullptr) entry_(record_);
}

int64_t PluginHost::Init(int16_t version, uint8_t appType) {
    record_->hostVersion = version;
    record_->messageResult = 0x5A5A5A5A5A5A5A5A;  // so a partial write shows
    Send(0, appType);
    return record_->messageResult;
}

std::u16string PluginHost::GetString(uint8_t id, uint32_t size, size_t guard, char16_t fill, uint64_t claimedSize) {
    // The guard units follow the units the plug-in is told about, holding `fill`, so a write past
    // the end shows. With the header's defaults and size 10 the buffer is 14 units, and units 10
    // to 13 start as '#'.
    std::u16string buffer(size + guard, fill);
    // The buffer's address travels to the plug-in in messageResult.
    record_->messageResult = reinterpret_cast<int64_t>(buffer.data());
    record_->bufferSize = claimedSize != 0 ? claimedSize : size;
    Send(7, id);
    // Cleared so the record keeps no pointer into the buffer, which dies once the returned copy is
    // made.
    record_->messageResult = 0;
    return buffer;
}

bool CallRegistered(const std::string& name, const std::vector<std::string>& params, uint64_t session,
                    std::string& result, int32_t* answer) {
    std::vector<std::u16string> units;
    for (const auto& p : params) units.push_back(FromUtf8(p));
    std::vector<const uint16_t*> pointers;
    for (const auto& u : units) pointers.push_back(reinterpret_cast<const uint16_t*>(u.c_str()));
    // Room for 4096 units including the NUL. Building the string from c_str() below keeps only the
    // text up to the first NUL.
    std::u16string out(4096, u'\0');
    const int32_t rc = Standin_Call(name.c_str(), session, static_cast<int32_t>(pointers.size()), pointers.data(),
                                    reinterpret_cast<uint16_t*>(out.data()), static_cast<uint32_t>(out.size()));
    if (rc == -32768) return false;
    if (answer != nullptr) *answer = rc;
    result = ToUtf8(std::u16string(out.c_str()));
    return true;
}

std::string DataText(const HostData* data) {
    // The first call only asks for the length. The buffer gets one extra unit for the NUL, which
    // is then dropped: "ab" answers 2, fills "ab\0" and leaves "ab".
    std::string text(Standin_DataText(data, nullptr, 0) + 1, '\0');
    Standin_DataText(data, text.data(), static_cast<uint32_t>(text.size()));
    text.pop_back();
    return text;
}

bool PluginHost::Call(const std::string& name, const std::vector<std::string>& params, std::string& result,
                      uint64_t session) {
    return CallRegistered(name, params, session, result);
}

std::string PluginHost::Call(const std::string& name, const std::vector<std::string>& params, uint64_t session) {
    std::string result;
    if (!Call(name, params, result, session)) return "<not registered>";
    return result;
}

std::vector<std::string> StandinLog() {
    // Same two-step read: the first call gets the length, and the second copies that many bytes
    // plus a NUL.
    const uint32_t n = Standin_Log(nullptr, 0);
    std::string text(n + 1, '\0');
    Standin_Log(text.data(), n + 1);
    text.resize(n);
    std::vector<std::string> lines;
    size_t start = 0;
    // Splits on '\n'. A final newline adds no empty line, but an empty line in the middle stays:
    // "a\n\nb\n" gives "a", "", "b".
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace testhost

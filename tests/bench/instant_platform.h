// A transport that answers at once, so that a benchmark sees the plug-in's own cost: sleeps
// only advance a virtual clock, and the one board answers each request as it is sent with a
// short canned reply. Serial ports do not exist here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "link/platform.h"

class InstantPlatform final : public corvalink::Platform {
public:
    // Connections to any other address are refused.
    explicit InstantPlatform(std::string boardAddress) : board_(std::move(boardAddress)) {}

    void SleepMs(uint32_t ms) override { nowUs_ += uint64_t{ms} * 1000; }
    uint64_t NowUs() override { return nowUs_; }
    void Print(const char*) override {}

    HANDLE OpenPort(const std::string&, uint32_t& lastError) override {
        lastError = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    bool IsCharacterDevice(HANDLE) override { return false; }
    bool GetPortState(HANDLE, DCB&) override { return false; }
    bool SetPortState(HANDLE, const DCB&) override { return false; }
    bool SetPortTimeouts(HANDLE, const COMMTIMEOUTS&) override { return false; }
    bool PurgePort(HANDLE, uint32_t) override { return false; }
    bool ClearPortErrors(HANDLE, uint32_t&, COMSTAT&) override { return false; }
    bool ReadPort(HANDLE, uint8_t*, uint32_t, uint32_t&) override { return false; }
    bool WritePort(HANDLE, const uint8_t*, uint32_t, uint32_t&) override { return false; }
    bool ClosePort(HANDLE) override { return false; }

    bool StartSockets() override { return true; }
    void StopSockets() override {}
    int32_t Resolve(const std::string& node, const std::string& service,
                    std::vector<corvalink::Endpoint>& out) override;
    SOCKET OpenSocket(int32_t, int32_t, int32_t) override { return kSocket; }
    bool ConnectSocket(SOCKET, const corvalink::Endpoint&, uint32_t) override { return resolvedBoard_; }
    bool SetBlocking(SOCKET) override { return true; }
    int32_t Send(SOCKET s, const uint8_t* bytes, int32_t count) override;
    int32_t Receive(SOCKET s, uint8_t* buffer, int32_t size) override;
    int32_t WaitReadable(SOCKET, uint32_t) override { return replyLength_ > 0 ? 1 : 0; }
    uint32_t BytesWaiting(SOCKET) override { return replyLength_; }
    void CloseSocket(SOCKET) override {}

    static constexpr SOCKET kSocket = 0x200;

private:
    std::string board_;
    bool resolvedBoard_ = false;
    uint64_t nowUs_ = 0;
    uint8_t reply_[16] = {};
    uint32_t replyLength_ = 0;
};

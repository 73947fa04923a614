// The thin seam between the board links and Windows: time, standard output, the serial
// communications calls and Windows Sockets. The plug-in runs on the real calls; tests put a
// fake in their place to check timing and faults exactly.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace corvalink {

// One address a name resolves to, as getaddrinfo lists it.
struct Endpoint {
    int32_t family = 0;
    int32_t socketType = 0;
    int32_t protocol = 0;
    sockaddr_storage address{};
    int32_t addressLength = 0;
};

class Platform {
public:
    virtual ~Platform() = default;

    virtual void SleepMs(uint32_t ms) = 0;
    virtual uint64_t NowUs() = 0;  // monotonic
    virtual void Print(const char* text) = 0;  // standard output, flushed at once

    // Serial communications: CreateFileA with GetLastError, and the comm-state calls.
    virtual HANDLE OpenPort(const std::string& path, uint32_t& lastError) = 0;
    virtual bool IsCharacterDevice(HANDLE port) = 0;  // GetFileType
    virtual bool GetPortState(HANDLE port, DCB& dcb) = 0;
    virtual bool SetPortState(HANDLE port, const DCB& dcb) = 0;
    virtual bool SetPortTimeouts(HANDLE port, const COMMTIMEOUTS& timeouts) = 0;
    virtual bool PurgePort(HANDLE port, uint32_t flags) = 0;
    virtual bool ClearPortErrors(HANDLE port, uint32_t& errors, COMSTAT& status) = 0;
    virtual bool ReadPort(HANDLE port, uint8_t* buffer, uint32_t count, uint32_t& read) = 0;
    // A write that times out succeeds with fewer bytes written than asked.
    virtual bool WritePort(HANDLE port, const uint8_t* bytes, uint32_t count, uint32_t& written) = 0;
    virtual bool ClosePort(HANDLE port) = 0;

    // Windows Sockets.
    virtual bool StartSockets() = 0;  // WSAStartup 2.2
    virtual void StopSockets() = 0;   // WSACleanup
    virtual int32_t Resolve(const std::string& node, const std::string& service, std::vector<Endpoint>& out) = 0;
    virtual SOCKET OpenSocket(int32_t family, int32_t type, int32_t protocol) = 0;
    // False when the connection is refused, fails or is not made within the time.
    virtual bool ConnectSocket(SOCKET s, const Endpoint& to, uint32_t timeoutMs) = 0;
    virtual bool SetBlocking(SOCKET s) = 0;
    virtual int32_t Send(SOCKET s, const uint8_t* bytes, int32_t count) = 0;
    virtual int32_t Receive(SOCKET s, uint8_t* buffer, int32_t size) = 0;
    // 1 when data (or the end of the connection) can be read, 0 when the time ran out, -1 on error.
    virtual int32_t WaitReadable(SOCKET s, uint32_t timeoutMs) = 0;
    // Bytes that can be read without blocking (FIONREAD); 0 on error.
    virtual uint32_t BytesWaiting(SOCKET s) = 0;
    virtual void CloseSocket(SOCKET s) = 0;
};

// The platform in use: the real one unless a test has put another in its place.
Platform& Sys();
// Puts a platform in place (null: the real one again); returns the previous one.
Platform* SetPlatform(Platform* platform);

}  // namespace corvalink

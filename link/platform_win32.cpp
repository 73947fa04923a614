// The seam on the real Windows calls.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "link/platform.h"

namespace corvalink {
namespace {

// Splits milliseconds for select: 2500 ms becomes 2 seconds and 500000 microseconds.
timeval Timeval(uint32_t ms) {
    timeval tv{};
    tv.tv_sec = static_cast<decltype(tv.tv_sec)>(ms / 1000);
    tv.tv_usec = static_cast<decltype(tv.tv_usec)>((ms % 1000) * 1000);
    return tv;
}

// Each method forwards to the Win32 or Winsock call for the same job and turns its result into a
// bool, a count or a code; DWORD outputs are copied into the uint32_t references.
class Win32Platform final : public Platform {
public:
    void SleepMs(uint32_t ms) override { ::Sleep(ms); }

    uint64_t NowUs() override {
        using namespace std::chrono;
        // steady_clock never goes backwards, so the difference of two readings measures elapsed
        // time even when the wall clock is changed.
        return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
    }

    void Print(const char* text) override {
        // The C runtime would otherwise keep it in its buffer.
        std::fputs(text, stdout);
        std::fflush(stdout);
    }

    HANDLE OpenPort(const std::string& path, uint32_t& lastError) override {
        // Share mode 0 opens the port exclusively. No overlapped flag is set, so every read and
        // write on the handle is synchronous.
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        // lastError is set to 0 on success, so a caller never sees an error left over from an
        // earlier call.
        lastError = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        return h;
    }
    bool IsCharacterDevice(HANDLE port) override { return GetFileType(port) == FILE_TYPE_CHAR; }
    bool GetPortState(HANDLE port, DCB& dcb) override {
        // GetCommState requires DCBlength to be filled in before the call.
        dcb.DCBlength = sizeof dcb;
        return GetCommState(port, &dcb) != 0;
    }
    bool SetPortState(HANDLE port, const DCB& dcb) override {
        // SetCommState takes a non-const pointer, and SetCommTimeouts below does too, hence the
        // local copies.
        DCB copy = dcb;
        return SetCommState(port, &copy) != 0;
    }
    bool SetPortTimeouts(HANDLE port, const COMMTIMEOUTS& timeouts) override {
        COMMTIMEOUTS copy = timeouts;
        return SetCommTimeouts(port, &copy) != 0;
    }
    bool PurgePort(HANDLE port, uint32_t flags) override { return PurgeComm(port, flags) != 0; }
    bool ClearPortErrors(HANDLE port, uint32_t& errors, COMSTAT& status) override {
        DWORD e = 0;
        const bool ok = ClearCommError(port, &e, &status) != 0;
        errors = e;
        return ok;
    }
    bool ReadPort(HANDLE port, uint8_t* buffer, uint32_t count, uint32_t& read) override {
        DWORD n = 0;
        // With no OVERLAPPED structure the call returns when the port timeouts end it. ok can then
        // be true while n is less than count, even 0.
        const bool ok = ReadFile(port, buffer, count, &n, nullptr) != 0;
        read = n;
        return ok;
    }
    bool WritePort(HANDLE port, const uint8_t* bytes, uint32_t count, uint32_t& written) override {
        DWORD n = 0;
        const bool ok = WriteFile(port, bytes, count, &n, nullptr) != 0;
        written = n;
        return ok;
    }
    bool ClosePort(HANDLE port) override { return CloseHandle(port) != 0; }

    bool StartSockets() override {
        WSADATA data;
        // WSAStartup counts its calls, so each successful start needs its own StopSockets.
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    void StopSockets() override { WSACleanup(); }
    int32_t Resolve(const std::string& node, const std::string& service, std::vector<Endpoint>& out) override {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_protocol = IPPROTO_TCP;
        addrinfo* list = nullptr;
        const int rc = getaddrinfo(node.c_str(), service.c_str(), &hints, &list);
        // On failure the getaddrinfo code is returned and out is left as it was. On success the
        // addresses are appended to what out already holds.
        if (rc != 0) return rc;
        for (addrinfo* a = list; a != nullptr; a = a->ai_next) {
            Endpoint e;
            e.family = a->ai_family;
            e.socketType = a->ai_socktype;
            e.protocol = a->ai_protocol;
            // The length is clamped to sockaddr_storage so that the memcpy stays inside e.address.
            e.addressLength = static_cast<int32_t>(std::min<size_t>(a->ai_addrlen, sizeof e.address));
            memcpy(&e.address, a->ai_addr, static_cast<size_t>(e.addressLength));
            out.push_back(e);
        }
        // This is reached only on success, the one case where getaddrinfo allocated the list.
        freeaddrinfo(list);
        return 0;
    }
    SOCKET OpenSocket(int32_t family, int32_t type, int32_t protocol) override {
        return socket(family, type, protocol);
    }
    bool ConnectSocket(SOCKET s, const Endpoint& to, uint32_t timeoutMs) override {
        // Without a bound a host that never answers holds the caller for as long as the system
        // retries (20 s and more): connect without blocking and wait for the outcome ourselves.
        u_long on = 1;
        // The socket is left non-blocking when this method returns; SetBlocking switches it back
        // for blocking Send and Receive.
        if (ioctlsocket(s, FIONBIO, &on) != 0) return false;
        if (connect(s, reinterpret_cast<const sockaddr*>(&to.address), to.addressLength) == 0) return true;
        // Any error other than WSAEWOULDBLOCK means the connect failed outright.
        if (WSAGetLastError() != WSAEWOULDBLOCK) return false;
        fd_set writable;
        fd_set failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(s, &writable);
        FD_SET(s, &failed);
        timeval tv = Timeval(timeoutMs);
        // Winsock ignores the first argument of select. It returns 0 on time-out and -1 on error,
        // and it reports a failed non-blocking connect in the exception set.
        if (select(0, nullptr, &writable, &failed, &tv) <= 0 || FD_ISSET(s, &failed)) return false;
        int error = 0;
        int size = sizeof error;
        // Writability alone does not prove success; SO_ERROR holds the outcome of the connect.
        if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0) return false;
        return error == 0;
    }
    bool SetBlocking(SOCKET s) override {
        u_long off = 0;
        return ioctlsocket(s, FIONBIO, &off) == 0;
    }
    int32_t Send(SOCKET s, const uint8_t* bytes, int32_t count) override {
        return send(s, reinterpret_cast<const char*>(bytes), count, 0);
    }
    int32_t Receive(SOCKET s, uint8_t* buffer, int32_t size) override {
        return recv(s, reinterpret_cast<char*>(buffer), size, 0);
    }
    int32_t WaitReadable(SOCKET s, uint32_t timeoutMs) override {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(s, &readable);
        timeval tv = Timeval(timeoutMs);
        const int rc = select(0, &readable, nullptr, nullptr, &tv);
        // Only one socket is watched, so the count from select collapses to 1, 0 or -1.
        return rc < 0 ? -1 : (rc == 0 ? 0 : 1);
    }
    uint32_t BytesWaiting(SOCKET s) override {
        u_long n = 0;
        // A failed call and an empty queue both give 0.
        if (ioctlsocket(s, FIONREAD, &n) != 0) return 0;
        return static_cast<uint32_t>(n);
    }
    void CloseSocket(SOCKET s) override { closesocket(s); }
};

// The one real platform, a static that lives for the whole process.
Win32Platform real;
// current is never null, because SetPlatform puts &real back when it is given null.
Platform* current = &real;

}  // namespace

Platform& Sys() { return *current; }

Platform* SetPlatform(Platform* platform) {
    Platform* previous = current;
    current = platform != nullptr ? platform : &real;
    // Returning null rather than &real means that passing the result back to SetPlatform restores
    // the real platform in either case.
    return previous == &real ? nullptr : previous;
}

}  // namespace corvalink

// A platform on virtual time (microseconds) with scripted serial ports and TCP boards, so the
// links, the registry and the exchange can be checked exactly, faults included.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "link/platform.h"

struct TimedBytes {
    uint64_t at;  // microseconds
    std::string bytes;
};

// Bytes as a serial line at 115200 baud brings them, 10 bit times each, from `startUs` on, in
// pieces of about a millisecond; `pauseAfter` bytes in, the line stops for `pauseMs`.
std::vector<TimedBytes> AtLineSpeed(uint64_t startUs, const std::string& bytes,
                                    size_t pauseAfter = std::string::npos, uint32_t pauseMs = 0);

inline std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

class FakePlatform : public corvalink::Platform {
public:
    struct Port {
        std::deque<TimedBytes> arrivals;  // become readable at their time
        std::string input;                // readable now
        std::vector<TimedBytes> writes;
        std::vector<uint64_t> reads;      // times of ReadFile calls
        DCB dcb{};
        bool notCharacterDevice = false;  // a file or disk given as a port name
        bool getStateFails = false;
        bool setStateFails = false;
        bool clearErrorsFails = false;
        bool readFails = false;
        int writeFailures = 0;  // the next so many writes fail
        // The port takes no data (flow control held, a hung USB chip): a write waits for its
        // time-out and writes nothing. Without a write time-out it would never return.
        bool stuck = false;
        COMMTIMEOUTS timeouts{};
        int purges = 0;
        int opens = 0;
        bool open = false;
        uint32_t openError = 0;  // CreateFileA fails with this when not 0
        // The board: sees each write (with its index, from 0) and may schedule arrivals.
        std::function<void(Port&, const std::string&, size_t)> onWrite;
        void ArriveAfterMs(uint64_t now, uint32_t ms, const std::string& bytes) {
            arrivals.push_back({now + uint64_t{ms} * 1000, bytes});
        }
        void ArriveAtLineSpeed(uint64_t startUs, const std::string& bytes, size_t pauseAfter = std::string::npos,
                               uint32_t pauseMs = 0) {
            for (const TimedBytes& t : AtLineSpeed(startUs, bytes, pauseAfter, pauseMs)) arrivals.push_back(t);
        }
    };

    struct Socket {
        std::string peer;
        std::string input;
        std::deque<TimedBytes> arrivals;
        bool peerClosed = false;
        bool reset = false;  // the peer reset the connection: readable, but every call fails
        bool open = true;
        void ArriveAfterMs(uint64_t now, uint32_t ms, const std::string& bytes) {
            arrivals.push_back({now + uint64_t{ms} * 1000, bytes});
        }
    };

    // A TCP board: sees each send (index from 0) and may schedule arrivals on the socket or close it.
    using OnSend = std::function<void(FakePlatform&, Socket&, const std::string&, size_t)>;

    struct Board {
        bool listening = true;
        // Switched off: connection attempts go unanswered until the connect's own time runs out.
        bool dark = false;
        std::vector<TimedBytes> received;  // each send, on any socket
        int connects = 0;
        OnSend onSend;
    };

    uint64_t now = 0;
    std::string printed;
    std::map<std::string, Port> ports;  // by device path, "\\.\COM3"
    std::map<std::string, Board> boards;  // by dotted address
    std::map<SOCKET, Socket> sockets;
    int startups = 0;
    int cleanups = 0;
    bool startupFails = false;
    int sendFailures = 0;
    int badCloses = 0;  // closesocket of a socket that is not open

    // Device names are not case-sensitive, as on Windows.
    static std::string Key(const std::string& path);
    Port& AddPort(const std::string& name) { return ports[Key("\\\\.\\" + name)]; }
    Port& PortOf(const std::string& name) { return ports.at(Key("\\\\.\\" + name)); }
    int OpenSockets() const;
    uint64_t ms() const { return now / 1000; }

    void SleepMs(uint32_t ms) override { now += uint64_t{ms} * 1000; }
    uint64_t NowUs() override { return now; }
    void Print(const char* text) override { printed += text; }

    HANDLE OpenPort(const std::string& path, uint32_t& lastError) override;
    bool IsCharacterDevice(HANDLE port) override {
        Port* p = Find(port);
        return p != nullptr && !p->notCharacterDevice;
    }
    bool GetPortState(HANDLE port, DCB& dcb) override;
    bool SetPortState(HANDLE port, const DCB& dcb) override;
    bool SetPortTimeouts(HANDLE port, const COMMTIMEOUTS& timeouts) override;
    bool PurgePort(HANDLE port, uint32_t flags) override;
    bool ClearPortErrors(HANDLE port, uint32_t& errors, COMSTAT& status) override;
    bool ReadPort(HANDLE port, uint8_t* buffer, uint32_t count, uint32_t& read) override;
    bool WritePort(HANDLE port, const uint8_t* bytes, uint32_t count, uint32_t& written) override;
    bool ClosePort(HANDLE port) override;

    bool StartSockets() override;
    void StopSockets() override { ++cleanups; }
    int32_t Resolve(const std::string& node, const std::string& service, std::vector<corvalink::Endpoint>& out) override;
    SOCKET OpenSocket(int32_t family, int32_t type, int32_t protocol) override;
    bool ConnectSocket(SOCKET s, const corvalink::Endpoint& to, uint32_t timeoutMs) override;
    bool SetBlocking(SOCKET) override { return true; }
    int32_t Send(SOCKET s, const uint8_t* bytes, int32_t count) override;
    int32_t Receive(SOCKET s, uint8_t* buffer, int32_t size) override;
    int32_t WaitReadable(SOCKET s, uint32_t timeoutMs) override;
    uint32_t BytesWaiting(SOCKET s) override;
    void CloseSocket(SOCKET s) override;

private:
    Port* Find(HANDLE h);
    void Deliver(Port& p);
    void Deliver(Socket& s);
    std::map<HANDLE, std::string> handles_;
    uintptr_t nextHandle_ = 0x100;
    SOCKET nextSocket_ = 0x200;
};

// A board that echoes each send `ms` after it arrives.
inline FakePlatform::OnSend EchoAfterMs(uint32_t ms) {
    return [ms](FakePlatform& f, FakePlatform::Socket& s, const std::string& sent, size_t) {
        s.ArriveAfterMs(f.now, ms, sent);
    };
}

// Puts the fake in place for one test.
class UseFakePlatform {
public:
    explicit UseFakePlatform(FakePlatform& fake) { corvalink::SetPlatform(&fake); }
    ~UseFakePlatform() { corvalink::SetPlatform(nullptr); }
};

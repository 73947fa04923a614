/*
 * Serves the platform's serial-port and socket calls from in-memory state, on the virtual
 * microsecond clock `now`. Scheduled `arrivals` become readable only when Deliver moves the ones
 * due by `now` into `input`, and reads, byte counts and waits call it first. Handles reach ports
 * through `handles_`, so a closed port's handle stops resolving. Calls that would block on real
 * hardware instead advance `now` or raise ADD_FAILURE. A socket's Send goes to the Board named by
 * its peer, whose onSend may schedule replies.
 */
#include "tests/unit/fake_platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Null for an unknown handle and for a port already closed, so every port call after ClosePort
// fails.
FakePlatform::Port* FakePlatform::Find(HANDLE h) {
    auto it = handles_.find(h);
    if (it == handles_.end()) return nullptr;
    Port& p = ports.at(it->second);
    return p.open ? &p : nullptr;
}

void FakePlatform::Deliver(Port& p) {
    // Stops at the first arrival not yet due, so an entry queued behind a later one waits for it.
    while (!p.arrivals.empty() && p.arrivals.front().at <= now) {
        p.input += p.arrivals.front().bytes;
        p.arrivals.pop_front();
    }
}

void FakePlatform::Deliver(Socket& s) {
    while (!s.arrivals.empty() && s.arrivals.front().at <= now) {
        s.input += s.arrivals.front().bytes;
        s.arrivals.pop_front();
    }
}

// Each byte takes 10 bit times at 115200 baud, about 86.8 µs. Bytes join a piece while they end in
// the same millisecond as its first byte. Example with startUs 0: byte 10 ends at 954 µs and byte
// 11 at 1041 µs, so the first piece holds bytes 0 to 10 and becomes readable at 954.
std::vector<TimedBytes> AtLineSpeed(uint64_t startUs, const std::string& bytes, size_t pauseAfter, uint32_t pauseMs) {
    std::vector<TimedBytes> pieces;
    const auto byteEnd = [&](size_t i) {
        return startUs + (uint64_t{i} + 1) * 10'000'000 / 115200 + (i >= pauseAfter ? uint64_t{pauseMs} * 1000 : 0);
    };
    for (size_t from = 0; from < bytes.size();) {
        size_t to = from + 1;
        while (to < bytes.size() && to != pauseAfter && byteEnd(to) / 1000 == byteEnd(from) / 1000) ++to;
        pieces.push_back({byteEnd(to - 1), bytes.substr(from, to - from)});
        from = to;
    }
    return pieces;
}

std::string FakePlatform::Key(const std::string& path) {
    std::string key = path;
    // Going through unsigned char keeps toupper defined for bytes above 127.
    for (char& c : key) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return key;
}

HANDLE FakePlatform::OpenPort(const std::string& path, uint32_t& lastError) {
    auto it = ports.find(Key(path));
    if (it == ports.end()) {
        lastError = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    Port& p = it->second;
    // A configured openError wins over the already-open refusal.
    if (p.openError != 0 || p.open) {  // no sharing: a port already open is refused
        lastError = p.openError != 0 ? p.openError : ERROR_ACCESS_DENIED;
        return INVALID_HANDLE_VALUE;
    }
    p.open = true;
    ++p.opens;
    // Handles count up from 0x100 and are never reused within one fake.
    auto h = reinterpret_cast<HANDLE>(nextHandle_++);
    // Stores the upper-cased map key, so Find reaches the same port whatever case the caller used.
    handles_[h] = it->first;
    lastError = 0;
    return h;
}

bool FakePlatform::GetPortState(HANDLE port, DCB& dcb) {
    Port* p = Find(port);
    if (p == nullptr || p->getStateFails) return false;
    dcb = p->dcb;
    return true;
}

bool FakePlatform::SetPortState(HANDLE port, const DCB& dcb) {
    Port* p = Find(port);
    if (p == nullptr || p->setStateFails) return false;
    p->dcb = dcb;
    return true;
}

bool FakePlatform::SetPortTimeouts(HANDLE port, const COMMTIMEOUTS& timeouts) {
    Port* p = Find(port);
    if (p == nullptr) return false;
    p->timeouts = timeouts;
    return true;
}

bool FakePlatform::PurgePort(HANDLE port, uint32_t flags) {
    Port* p = Find(port);
    if (p == nullptr) return false;
    ++p->purges;
    // Only bytes already delivered are dropped; arrivals not yet due survive the purge.
    if ((flags & PURGE_RXCLEAR) != 0) p->input.clear();
    return true;
}

bool FakePlatform::ClearPortErrors(HANDLE port, uint32_t& errors, COMSTAT& status) {
    Port* p = Find(port);
    // The error mask is always reported as 0.
    errors = 0;
    if (p == nullptr || p->clearErrorsFails) return false;
    // Delivers first, so cbInQue counts every byte due by `now`.
    Deliver(*p);
    status.cbInQue = static_cast<DWORD>(p->input.size());
    return true;
}

bool FakePlatform::ReadPort(HANDLE port, uint8_t* buffer, uint32_t count, uint32_t& read) {
    Port* p = Find(port);
    read = 0;
    if (p == nullptr) return false;
    // Logged before the failure check, so failed reads still appear in `reads`.
    p->reads.push_back(now);
    if (p->readFails) return false;
    // A real ReadFile without time-outs would wait for bytes that are not there.
    if (count > p->input.size()) ADD_FAILURE() << "ReadFile asked for bytes that are not waiting";
    read = static_cast<uint32_t>(std::min<size_t>(count, p->input.size()));
    memcpy(buffer, p->input.data(), read);
    p->input.erase(0, read);
    return true;
}

bool FakePlatform::WritePort(HANDLE port, const uint8_t* bytes, uint32_t count, uint32_t& written) {
    Port* p = Find(port);
    written = 0;
    if (p == nullptr) return false;
    // Counts down, so the write after the last scripted failure goes through.
    if (p->writeFailures > 0) {
        --p->writeFailures;
        return false;
    }
    if (p->stuck) {
        // Total write time-out in ms: multiplier × count + constant. Example: multiplier 10, count
        // 5, constant 100 advances 150 ms and returns true with written still 0.
        const uint64_t boundMs =
            uint64_t{p->timeouts.WriteTotalTimeoutMultiplier} * count + p->timeouts.WriteTotalTimeoutConstant;
        if (boundMs == 0) {
            ADD_FAILURE() << "WriteFile without a write time-out on a port that takes no data never returns";
            return false;
        }
        now += boundMs * 1000;
        return true;
    }
    written = count;
    const std::string data(reinterpret_cast<const char*>(bytes), count);
    p->writes.push_back({now, data});
    if (p->onWrite) p->onWrite(*p, data, p->writes.size() - 1);
    return true;
}

bool FakePlatform::ClosePort(HANDLE port) {
    Port* p = Find(port);
    if (p == nullptr) return false;
    p->open = false;
    handles_.erase(port);
    return true;
}

bool FakePlatform::StartSockets() {
    if (startupFails) return false;
    ++startups;
    return true;
}

int32_t FakePlatform::Resolve(const std::string& node, const std::string& service,
                              std::vector<corvalink::Endpoint>& out) {
    // Dotted numbers only, each up to 255, as a resolver would take them; nothing is looked up.
    unsigned a = 0, b = 0, c = 0, d = 0;
    char tail = 0;
    if (sscanf(node.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) != 4 || a > 255 || b > 255 || c > 255 ||
        d > 255)
        return WSAHOST_NOT_FOUND;
    corvalink::Endpoint e;
    e.family = AF_INET;
    e.socketType = SOCK_STREAM;
    e.protocol = IPPROTO_TCP;
    auto* in = reinterpret_cast<sockaddr_in*>(&e.address);
    in->sin_family = AF_INET;
    // A service that is not a number makes std::stoi throw.
    in->sin_port = htons(static_cast<u_short>(std::stoi(service)));
    in->sin_addr.s_addr = htonl((a << 24) | (b << 16) | (c << 8) | d);
    e.addressLength = sizeof(sockaddr_in);
    out.push_back(e);
    return 0;
}

SOCKET FakePlatform::OpenSocket(int32_t, int32_t, int32_t) {
    // Ignores its arguments and never fails; socket numbers count up from 0x200.
    const SOCKET s = nextSocket_++;
    sockets[s] = Socket{};
    return s;
}

bool FakePlatform::ConnectSocket(SOCKET s, const corvalink::Endpoint& to, uint32_t timeoutMs) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&to.address);
    const uint32_t addr = ntohl(in->sin_addr.s_addr);
    // Any port other than 5001 is refused at once, without time passing.
    if (ntohs(in->sin_port) != 5001) return false;
    const std::string peer = std::to_string(addr >> 24) + "." + std::to_string((addr >> 16) & 255) + "." +
                             std::to_string((addr >> 8) & 255) + "." + std::to_string(addr & 255);
    auto it = boards.find(peer);
    // A dark board costs the whole connect time-out, while an unknown or non-listening address
    // fails immediately.
    if (it != boards.end() && it->second.dark) {
        now += uint64_t{timeoutMs} * 1000;
        return false;
    }
    if (it == boards.end() || !it->second.listening) return false;
    ++it->second.connects;
    sockets.at(s).peer = peer;
    return true;
}

int32_t FakePlatform::Send(SOCKET s, const uint8_t* bytes, int32_t count) {
    auto it = sockets.find(s);
    // A socket that never connected has an empty peer and fails here.
    if (it == sockets.end() || !it->second.open || it->second.peer.empty() || it->second.reset) return SOCKET_ERROR;
    if (sendFailures > 0) {
        --sendFailures;
        return SOCKET_ERROR;
    }
    Board& board = boards.at(it->second.peer);
    const std::string data(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
    // Recorded before onSend, so the index passed is this send's own.
    board.received.push_back({now, data});
    if (board.onSend) board.onSend(*this, it->second, data, board.received.size() - 1);
    return count;
}

int32_t FakePlatform::WaitReadable(SOCKET s, uint32_t timeoutMs) {
    auto it = sockets.find(s);
    if (it == sockets.end() || !it->second.open) return -1;
    Socket& sock = it->second;
    Deliver(sock);
    // Something already readable returns at once, without time passing.
    if (!sock.input.empty() || sock.peerClosed || sock.reset) return 1;
    const uint64_t until = now + uint64_t{timeoutMs} * 1000;
    // Jumps to the first arrival if it is due within the wait. Example: now 1000, time-out 10 ms;
    // an arrival at 4000 sets now to 4000 and returns 1, while one at 20000 leaves now at 11000
    // and returns 0.
    if (!sock.arrivals.empty() && sock.arrivals.front().at <= until) {
        now = sock.arrivals.front().at;
        Deliver(sock);
        return 1;
    }
    now = until;
    return 0;
}

int32_t FakePlatform::Receive(SOCKET s, uint8_t* buffer, int32_t size) {
    auto it = sockets.find(s);
    if (it == sockets.end() || !it->second.open || it->second.reset) return SOCKET_ERROR;
    Socket& sock = it->second;
    Deliver(sock);
    // With the peer closed, 0 reports the orderly end; otherwise a real recv would block, so the
    // test fails.
    if (sock.input.empty()) {
        if (!sock.peerClosed) ADD_FAILURE() << "recv would block";
        return 0;
    }
    const size_t n = std::min<size_t>(static_cast<size_t>(size), sock.input.size());
    memcpy(buffer, sock.input.data(), n);
    sock.input.erase(0, n);
    return static_cast<int32_t>(n);
}

uint32_t FakePlatform::BytesWaiting(SOCKET s) {
    auto it = sockets.find(s);
    if (it == sockets.end() || !it->second.open || it->second.reset) return 0;
    Deliver(it->second);
    return static_cast<uint32_t>(it->second.input.size());
}

void FakePlatform::CloseSocket(SOCKET s) {
    auto it = sockets.find(s);
    // A second close or an unknown socket is counted rather than failing.
    if (it == sockets.end() || !it->second.open) {
        ++badCloses;
        return;
    }
    it->second.open = false;
}

int FakePlatform::OpenSockets() const {
    // Closed sockets stay in the map, so only the open flag is counted.
    return static_cast<int>(std::count_if(sockets.begin(), sockets.end(), [](const auto& kv) { return kv.second.open; }));
}

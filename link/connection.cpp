#include "link/connection.h"

#include <cstring>

#include "protocol/error_codes.h"
#include "protocol/frame.h"

namespace corvalink {
namespace {

// One error mask and status record serve every link; only cbInQue is read, right after the call.
uint32_t commErrors = 0;
COMSTAT commStatus{};

// Bytes waiting in the port's input queue; a failed query counts as none, so that a read
// never asks for bytes that are not there (which would block).
uint32_t BytesQueued(HANDLE port) {
    commStatus = COMSTAT{};
    if (!Sys().ClearPortErrors(port, commErrors, commStatus)) return 0;
    return commStatus.cbInQue;
}

// The port's time-outs, for a write of this many bytes; a port that refuses them (not a real
// comm device) is used as it is.
void BoundWrites(HANDLE port, uint32_t bytes) { Sys().SetPortTimeouts(port, SerialTimeouts(bytes)); }

}  // namespace

COMMTIMEOUTS SerialTimeouts(uint32_t bytes) {
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = MAXDWORD;  // with both read totals 0: return at once
    const uint64_t lineMs = (uint64_t{bytes} * kSerialBitsPerByte * 1000u + kSerialBaudRate - 1) / kSerialBaudRate;
    t.WriteTotalTimeoutConstant = static_cast<DWORD>(kSerialWriteBoundMs + lineMs);
    return t;
}

int16_t Connection::OpenSerial() {
    Platform& sys = Sys();
    uint32_t error = 0;
    serialHandle = sys.OpenPort("\\\\.\\" + name, error);
    if (serialHandle == INVALID_HANDLE_VALUE) {
        if (error != ERROR_FILE_NOT_FOUND) sys.Print("ERROR!!!");
        return kErrSerialOpen;
    }
    // A connectionID may name any device or file; only a character device is a port we may
    // write requests to (a file, disk or pipe would be overwritten by the probe).
    if (!sys.IsCharacterDevice(serialHandle)) {
        sys.ClosePort(serialHandle);
        serialHandle = INVALID_HANDLE_VALUE;
        return kErrSerialOpen;
    }
    BoundWrites(serialHandle, 0);  // each write sets the bound for its own bytes
    DCB dcb{};
    if (!sys.GetPortState(serialHandle, dcb)) {
        sys.Print("failed to get current serial parameters");
        return kErrNone;
    }
    dcb.BaudRate = kSerialBaudRate;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    if (!sys.SetPortState(serialHandle, dcb)) return kErrNone;
    sys.PurgePort(serialHandle, PURGE_RXCLEAR | PURGE_TXCLEAR);
    sys.SleepMs(kSerialSettleMs);
    return kErrNone;
}

int16_t Connection::ReadSerial(uint8_t* buffer, uint32_t length, uint32_t* received) {
    if (received != nullptr) *received = 0;
    const uint32_t waiting = BytesQueued(serialHandle);
    const uint32_t n = waiting < length ? waiting : length;
    uint32_t got = 0;
    if (!Sys().ReadPort(serialHandle, buffer, n, got)) return kErrSerialRead;
    if (got > n) got = n;
    if (received != nullptr) *received = got;
    if (EndsWithTerminator(buffer, got)) return kErrNone;
    return kErrSerialOpen;
}

int16_t Connection::WriteSerial(const uint8_t* bytes, uint32_t length) {
    Platform& sys = Sys();
    BoundWrites(serialHandle, length);
    uint32_t written = 0;
    // A timed-out write succeeds with fewer bytes written.
    if (sys.WritePort(serialHandle, bytes, length, written) && written >= length) return kErrNone;
    BytesQueued(serialHandle);  // clears the port's error state so later calls work
    // Half a request must not reach the board ahead of the next one.
    sys.PurgePort(serialHandle, PURGE_TXABORT | PURGE_TXCLEAR);
    return kErrSerialWrite;
}

int16_t Connection::CloseSerial() {
    if (serialHandle != INVALID_HANDLE_VALUE) Sys().ClosePort(serialHandle);
    serialHandle = INVALID_HANDLE_VALUE;
    return kErrNone;
}

int16_t Connection::ConnectTcp(int32_t port) {
    Platform& sys = Sys();
    CloseTcp();  // a reconnect must not leave the old socket (or its start) behind
    if (!sys.StartSockets()) return kErrLostConnection;
    socketsStarted = true;
    std::vector<Endpoint> endpoints;
    if (sys.Resolve(name, std::to_string(port), endpoints) != 0) {
        CloseTcp();
        return kErrLostConnection;
    }
    const uint64_t deadline = sys.NowUs() + uint64_t{kTcpConnectBoundMs} * 1000u;
    for (const Endpoint& e : endpoints) {
        const uint64_t now = sys.NowUs();
        if (now >= deadline) break;
        tcpSocket = sys.OpenSocket(e.family, e.socketType, e.protocol);
        if (tcpSocket == INVALID_SOCKET) break;
        if (sys.ConnectSocket(tcpSocket, e, static_cast<uint32_t>((deadline - now + 999u) / 1000u))) break;
        sys.CloseSocket(tcpSocket);
        tcpSocket = INVALID_SOCKET;
    }
    if (tcpSocket == INVALID_SOCKET) {
        CloseTcp();
        return kErrLostConnection;
    }
    sys.SetBlocking(tcpSocket);
    return kErrNone;
}

int16_t Connection::SendTcp(const uint8_t* bytes, uint32_t length) {
    Platform& sys = Sys();
    if (tcpSocket == INVALID_SOCKET) return kErrLostConnection;
    // A late reply to an earlier request must never pass for the reply to this one.
    uint8_t stale[256];
    for (int round = 0; round < kTcpDrainRounds; ++round) {
        const uint32_t waiting = sys.BytesWaiting(tcpSocket);
        if (waiting == 0) break;
        const int32_t chunk = static_cast<int32_t>(waiting < sizeof stale ? waiting : sizeof stale);
        if (sys.Receive(tcpSocket, stale, chunk) <= 0) break;
    }
    if (sys.Send(tcpSocket, bytes, static_cast<int32_t>(length)) != SOCKET_ERROR) return kErrNone;
    CloseTcp();
    return kErrLostConnection;
}

int16_t Connection::ReceiveTcp(uint8_t* buffer, uint32_t size, uint32_t* received) {
    Platform& sys = Sys();
    if (received != nullptr) *received = 0;
    memset(buffer, 0, size);
    const uint64_t start = sys.NowUs();  // the bound counts the first wait too
    sys.SleepMs(kTcpReceiveWaitMs);
    if (tcpSocket == INVALID_SOCKET) return kErrLostConnection;
    const uint64_t bound = uint64_t{kTcpReceiveBoundMs} * 1000u;
    for (uint32_t tries = 0; tries < kTcpReceiveTries; ++tries) {
        const uint64_t elapsed = sys.NowUs() - start;
        if (elapsed >= bound) break;
        const auto leftMs = static_cast<uint32_t>((bound - elapsed + 999u) / 1000u);
        const int32_t ready = sys.WaitReadable(tcpSocket, leftMs);
        if (ready < 0) return kErrLostConnection;
        if (ready == 0) break;
        const int32_t n = sys.Receive(tcpSocket, buffer, static_cast<int32_t>(size));
        if (n < 0) return kErrLostConnection;
        if (n > 0) {
            if (received != nullptr) *received = static_cast<uint32_t>(n);
            return kErrNone;
        }
        sys.SleepMs(1);  // the board closed the connection
    }
    return kErrNone;
}

int16_t Connection::CloseTcp() {
    Platform& sys = Sys();
    if (tcpSocket != INVALID_SOCKET) sys.CloseSocket(tcpSocket);
    tcpSocket = INVALID_SOCKET;
    if (socketsStarted) sys.StopSockets();
    socketsStarted = false;
    return kErrNone;
}

}  // namespace corvalink

// One board link: a serial port or a TCP connection to port 5001, and the operations that move
// bytes over it. They know nothing of the message format.
#pragma once

#include <cstdint>
#include <string>

#include "link/platform.h"

namespace corvalink {

inline constexpr uint32_t kSerialBaudRate = 115200;
inline constexpr uint32_t kSerialSettleMs = 2000;
inline constexpr int32_t kTcpPort = 5001;
// A serial write gives up after this plus its bytes' time on the line (10 bit times a byte), so
// a port that takes no data (flow control, a hung USB chip) cannot hold the host.
inline constexpr uint32_t kSerialWriteBoundMs = 1000;
inline constexpr uint32_t kSerialBitsPerByte = 10;
// A connection attempt that no host answers (a board switched off) ends after this.
inline constexpr uint32_t kTcpConnectBoundMs = 3000;
// A TCP receive ends within this bound, then counts as nothing arrived.
inline constexpr uint32_t kTcpReceiveBoundMs = 2000;
inline constexpr uint32_t kTcpReceiveWaitMs = 100;
inline constexpr uint32_t kTcpReceiveTries = 5000;
// Bytes drained before a send: up to 1 MiB, far beyond any reply, so the loop stays bounded.
inline constexpr int kTcpDrainRounds = 4096;

// The time-outs a port gets for a write of `bytes`: reads return at once with what is waiting;
// the write ends within kSerialWriteBoundMs plus the bytes' time at kSerialBaudRate.
COMMTIMEOUTS SerialTimeouts(uint32_t bytes);

// A plain value: copies share the port or socket; nothing is closed implicitly.
struct Connection {
    Connection() = default;
    explicit Connection(std::string linkName) : name(std::move(linkName)) {}

    std::string name;
    SOCKET tcpSocket = INVALID_SOCKET;
    HANDLE serialHandle = INVALID_HANDLE_VALUE;
    // Whether this link holds a Windows Sockets start that its close must release.
    bool socketsStarted = false;

    bool operator==(const Connection& other) const { return name == other.name; }

    // Also sets the port's time-outs: reads return at once with what is waiting, and writes
    // end within their bound.
    int16_t OpenSerial();
    // Reads what is waiting, at most length bytes; 0 when the read ends with 0D 0A and brought
    // more than two bytes. `received` tells how many bytes were read.
    int16_t ReadSerial(uint8_t* buffer, uint32_t length, uint32_t* received = nullptr);
    // 0 once every byte is written; -9 when the write fails or times out.
    int16_t WriteSerial(const uint8_t* bytes, uint32_t length);
    int16_t CloseSerial();

    // Gives up after kTcpConnectBoundMs in all.
    int16_t ConnectTcp(int32_t port);
    // Drops what already waits on the socket, then sends; a failed send closes the link.
    int16_t SendTcp(const uint8_t* bytes, uint32_t length);
    // Clears size bytes of the buffer and receives one burst; nothing within the bound leaves
    // the buffer all 00 and answers 0.
    int16_t ReceiveTcp(uint8_t* buffer, uint32_t size, uint32_t* received = nullptr);
    int16_t CloseTcp();
};

}  // namespace corvalink

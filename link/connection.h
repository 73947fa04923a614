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
// A TCP receive ends within this bound, then counts as nothing arrived.
inline constexpr uint32_t kTcpReceiveBoundMs = 2000;
inline constexpr uint32_t kTcpReceiveWaitMs = 100;
inline constexpr uint32_t kTcpReceiveTries = 5000;
// Bytes drained before a send: up to 1 MiB, far beyond any reply, so the loop stays bounded.
inline constexpr int kTcpDrainRounds = 4096;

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

    int16_t OpenSerial();
    // Reads what is waiting, at most length bytes; 0 when the read ends with 0D 0A and brought
    // more than two bytes. `received` tells how many bytes were read.
    int16_t ReadSerial(uint8_t* buffer, uint32_t length, uint32_t* received = nullptr);
    int16_t WriteSerial(const uint8_t* bytes, uint32_t length);
    int16_t CloseSerial();

    int16_t ConnectTcp(int32_t port);
    // Drops what already waits on the socket, then sends; a failed send closes the link.
    int16_t SendTcp(const uint8_t* bytes, uint32_t length);
    // Clears size bytes of the buffer and receives one burst; nothing within the bound leaves
    // the buffer all 00 and answers 0.
    int16_t ReceiveTcp(uint8_t* buffer, uint32_t size, uint32_t* received = nullptr);
    int16_t CloseTcp();
};

}  // namespace corvalink

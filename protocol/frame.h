// The frame every request and reply share: a kind byte, a code byte, a payload and 0D 0A.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace corvalink {

enum MessageKind : uint8_t {
    kMsgRead = 2,
    kMsgWrite = 3,
    kMsgQuery = 4,
    kMsgSet = 5,
    kMsgReboot = 6,
};

// How a reply value is rendered; only EEPROM reads look at it.
enum class ValueType : uint8_t { text = 1, number = 2 };

inline constexpr uint32_t kRequestBufferSize = 2048;
// The highest EEPROM address a read or write may name.
inline constexpr uint32_t kEepromLimit = 700;
using RequestBuffer = std::array<uint8_t, kRequestBufferSize>;

inline constexpr uint8_t kCR = 0x0D;
inline constexpr uint8_t kLF = 0x0A;
inline constexpr uint8_t kReplyErrorMarker = 0x45;  // 'E'
inline constexpr char kEchoMismatchText[] = "Invalid response from Zetnilo";
inline constexpr char kUnparsableText[] = "Could not parse response from Zentilo";

// A reply as the exchange received it: only the first `length` bytes are real, and a parser
// never reads beyond them.
struct Reply {
    const uint8_t* bytes;
    uint32_t length;

    bool Holds(uint32_t count) const { return length >= count; }
    uint8_t operator[](uint32_t i) const {
        __glibcxx_assert(i < length);  // checked test builds stop at a read beyond what arrived
        return bytes[i];
    }
};

// More than two bytes, the last two 0D 0A: how every reply and every request ends.
inline bool EndsWithTerminator(const uint8_t* bytes, uint32_t count) {
    return count > 2 && bytes[count - 2] == kCR && bytes[count - 1] == kLF;
}

// Writes 0D 0A at `at` and returns the position after them.
inline uint32_t Terminate(uint8_t* request, uint32_t at) {
    request[at] = kCR;
    request[at + 1] = kLF;
    return at + 2;
}

// Terminate, then a 00 after 0D 0A; returns the same position, so the 00 goes out only where
// a caller counts it in.
inline uint32_t TerminateWithNul(uint8_t* request, uint32_t at) {
    const uint32_t end = Terminate(request, at);
    request[end] = 0x00;
    return end;
}

// What a request builder leaves besides its code: on success the number of bytes to send
// (through 0D 0A); on a refusal the message to store, or nothing for the code's own message.
struct BuiltRequest {
    uint32_t length = 0;
    std::string message;
    ValueType valueType = ValueType::number;  // how the reply renders; only EEPROM reads set it
};

}  // namespace corvalink

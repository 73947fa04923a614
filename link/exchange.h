// The frame every request and reply share, and the one request/reply exchange with a board.
#pragma once

#include <cstdint>
#include <string>

#include "link/registry.h"

namespace corvalink {

enum MessageKind : uint8_t {
    kMsgRead = 2,
    kMsgWrite = 3,
    kMsgQuery = 4,
    kMsgSet = 5,
    kMsgReboot = 6,
};

enum class ValueType : uint8_t { text = 1, number = 2 };

inline constexpr uint32_t kRequestBufferSize = 2048;
inline constexpr uint32_t kTcpReceiveSize = 255;
inline constexpr uint8_t kReplyErrorMarker = 0x45;  // 'E'
inline constexpr uint32_t kReplyPollMs = 100;
inline constexpr int32_t kReplyPolls = 20;
inline constexpr int32_t kReplyPollsLanType = 300;
inline constexpr int32_t kReplyPollsAfterResend = 50;
inline constexpr char kEchoMismatchText[] = "Invalid response from Zetnilo";

// A reply as the exchange received it: `length` bytes of `bytes` are real.
struct Reply {
    const uint8_t* bytes;
    uint32_t length;
};

// The parsers of the reply kinds. `length` is the request's length less the 0D 0A.
int16_t ParseReadReply(ConnectionRegistry&, const uint8_t*, uint32_t, const Reply&, std::string&, ValueType);
int16_t ParseWriteReply(ConnectionRegistry&, const uint8_t*, uint32_t, const Reply&, std::string&, ValueType);
int16_t ParseQueryReply(ConnectionRegistry&, const uint8_t*, uint32_t, const Reply&, std::string&, ValueType);

// Sends the request on the link and judges or parses the reply. The text receives the reply's
// value or message; it is left alone when the exchange fails before a parser runs.
int16_t Exchange(ConnectionRegistry& registry, Connection& link, const uint8_t* request, uint32_t length,
                 std::string& text, ValueType valueType);

}  // namespace corvalink

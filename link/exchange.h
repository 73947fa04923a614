// The one request/reply exchange with a board: polling, resending and reconnecting as the link
// needs, then the header check and the parser of the reply's kind.
#pragma once

#include <cstdint>
#include <string>

#include "link/connection.h"
#include "protocol/frame.h"

namespace corvalink {

inline constexpr uint32_t kTcpReceiveSize = 255;
inline constexpr uint32_t kReplyPollMs = 100;
inline constexpr int32_t kReplyPolls = 20;
inline constexpr int32_t kReplyPollsLanType = 300;
inline constexpr int32_t kReplyPollsAfterResend = 50;

// Sends the request on the link and judges or parses the reply. The text receives the reply's
// value or message; it is left alone when the exchange fails before a parser runs.
int16_t Exchange(Connection& link, const uint8_t* request, uint32_t length,
                 std::string& text, ValueType valueType);

}  // namespace corvalink

// Query messages (kind 4): the two requests and the text every reply is rendered as.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/frame.h"

namespace corvalink {

enum QueryCode : uint8_t {
    kQueryFirmwareVersion = 1,
    kQueryLanType = 2,
    kQueryEthernet = 3,
    kQuerySubnetMask = 4,
    kQueryBoardInfo = 5,
    kQueryLcdSetting = 6,
    kQueryLcdEnabled = 7,
    kQueryStepperSetting = 8,
    kQueryStepperEnabled = 9,
    kQueryPinSetting = 10,
    kQueryText = 13,
    kQueryEthernetMac = 14,
    kQueryStepperSpeed = 15,
    kQueryStepperAcceleration = 16,
    kQueryStepperMaxSpeed = 17,
    kQueryStepperMode = 18,
    kQueryWifi = 19,
};

// The firmware-version query without its 00: what a serial board is greeted with when its
// port is opened.
inline constexpr uint8_t kConnectProbe[] = {kMsgQuery, kQueryFirmwareVersion, kCR, kLF};

// Both query requests are sent with the 00 after their terminator.
inline constexpr uint32_t kQueryRequestLength = 5;
inline constexpr uint32_t kPinQueryRequestLength = 6;
inline constexpr char kInvalidPinNumber[] = "Invalid pin number";

// Writes 04, the low byte of the code (-1 goes out as FF), 0D 0A and 00; returns 5.
uint32_t BuildQueryRequest(int32_t code, uint8_t* request);
// For a pin text: writes 04 0A pin 0D 0A 00, sets code 0 and an empty text, returns 6. For any
// other text: code -50, "Invalid pin number", 0 bytes to send and nothing written.
uint32_t BuildPinQueryRequest(std::string pinText, uint8_t* request, int32_t& code, std::string& text);

// The reply to a query, by its code byte: 0 and the value's text, or a failure code (the text
// then holds a message or is left as it was). A reply too short for what its code reads is -22.
int16_t ParseQueryReply(const uint8_t* request, uint32_t length, const Reply& reply, std::string& text,
                        ValueType valueType);

}  // namespace corvalink

// Set messages (kind 5): the selector words of Zentilo_Set, their codes, and the builders that
// turn a value text into the payload of a set request.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "protocol/frame.h"

namespace corvalink {

// Lower-case, matched without regard to case; a board selector's code is its index + 1.
inline constexpr std::array<const char*, 20> kSetSelectors{
    "cursoron",        "cursorblink",    "lantype",         "ethernetip",          "ethernetsubnetmask",
    "wifisetting",     "wifissid",       "wifipassword",    "ethernetmac",         "lcdsetting",
    "lcdenabled",      "steppersetting", "stepperenabled",  "pinsetting",          "steppervelocity",
    "stepperacceleration", "steppermaxvelocity", "stepperengaged", "steppermode", "inlinedocumentation",
};

enum SetCode : uint8_t {
    kSetCursorOn = 1,
    kSetCursorBlink = 2,
    kSetLanType = 3,
    kSetEthernetIp = 4,
    kSetEthernetSubnetMask = 5,
    kSetWifiSetting = 6,
    kSetWifiSsid = 7,
    kSetWifiPassword = 8,
    kSetEthernetMac = 9,
    kSetLcdSetting = 10,
    kSetLcdEnabled = 11,
    kSetStepperSetting = 12,
    kSetStepperEnabled = 13,
    kSetPinSetting = 14,
    kSetStepperVelocity = 15,
    kSetStepperAcceleration = 16,
    kSetStepperMaxVelocity = 17,
    kSetStepperEngaged = 18,
    kSetStepperMode = 19,
};
// The one selector that changes the plug-in instead of a board: it has no code.
inline constexpr uint32_t kSetInlineDocumentationIndex = 19;
inline constexpr uint32_t kSetPayloadOffset = 2;

// Every builder writes its payload from `offset` (the caller has written 05 and the code before
// it), then 0D 0A and a 00 that is not sent, and returns 0 with the length to send (through
// 0D 0A). A value it does not take is -50, mostly without a message of its own; bytes from the
// offset on may already be written then, never past the buffer.
using PayloadBuilder = int16_t (*)(const std::string& value, RequestBuffer& request, uint32_t offset,
                                   BuiltRequest& out);

// Exactly "0" or "1": 00 or 01.
int16_t BuildBooleanPayload(const std::string& value, RequestBuffer& request, uint32_t offset, BuiltRequest& out);
// Exactly "none", "ethernet" or "wifi": 01, 02 or 03.
int16_t BuildLanTypePayload(const std::string& value, RequestBuffer& request, uint32_t offset, BuiltRequest& out);
// Exactly "step" or "run": 01 or 02.
int16_t BuildStepperModePayload(const std::string& value, RequestBuffer& request, uint32_t offset,
                                BuiltRequest& out);
// A leading decimal integer that 16 bits hold (-32768 .. 65535), high byte first: -1 is FF FF.
int16_t BuildU16Payload(const std::string& value, RequestBuffer& request, uint32_t offset, BuiltRequest& out);
// Exactly four parts split at "."; each a leading decimal integer 0 .. 255.
int16_t BuildIpv4Payload(const std::string& value, RequestBuffer& request, uint32_t offset, BuiltRequest& out);
// Six hexadecimal pairs, each of the first five followed by ":" or "-", and nothing else.
int16_t BuildMacPayload(const std::string& value, RequestBuffer& request, uint32_t offset, BuiltRequest& out);
// "key=pin" pairs split at ";", keys in any case, over the defaults RS 12, E 11, D4 5, D5 4,
// D6 3, D7 2: none or all six pairs.
int16_t BuildLcdSettingPayload(const std::string& value, RequestBuffer& request, uint32_t offset,
                               BuiltRequest& out);
// As the LCD, exactly four pairs "in1" to "in4" over the defaults 8, 9, 10, 11.
int16_t BuildStepperSettingPayload(const std::string& value, RequestBuffer& request, uint32_t offset,
                                   BuiltRequest& out);
// Exactly two pairs "rx" and "tx", no defaults: a pin not named keeps what the buffer holds.
int16_t BuildWifiSettingPayload(const std::string& value, RequestBuffer& request, uint32_t offset,
                                BuiltRequest& out);
// 00, the text, 00: any text that fits the buffer.
int16_t BuildTextPayload(const std::string& value, RequestBuffer& request, uint32_t offset, BuiltRequest& out);
// The pin byte, then the mode byte; analogOutput only on PWM pins, analogInput only on A0-A5.
int16_t BuildPinSettingPayload(const std::string& pinText, const std::string& modeText, RequestBuffer& request,
                               uint32_t offset, BuiltRequest& out);

}  // namespace corvalink

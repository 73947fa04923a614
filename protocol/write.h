// Write messages (kind 3): the valueIDs a user writes, the request each one sends, and the
// board's reply.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/frame.h"

namespace corvalink {

enum WriteCode : uint8_t {
    kWriteOutputState = 1,
    kWriteAnalog = 2,
    kWriteMotorPosition = 3,
    kWriteDisplayString = 4,
    kWriteEeprom = 5,
    kWriteIic = 6,
    kWriteSpi = 7,
    kWriteTone = 9,
};
inline constexpr uint8_t kWriteNeverSent = 0;

enum MotorKind : uint8_t { kMotorNone = 0, kMotorServo = 1, kMotorStepper = 2 };
// "servo" or "stepper" in any case; kMotorNone for any other word.
MotorKind MotorKindFromWord(const std::string& word);

// The valueIDs in index order, lower-case, and the code each sends ("steppercontinuously" none).
inline constexpr std::array<const char*, 9> kWriteValueIDs{
    "outputstate", "analogwrite", "motorposition", "displaystring", "eeprom",
    "iic",         "spi",         "steppercontinuously", "tone",
};
inline constexpr std::array<uint8_t, 9> kWriteCodeOf{
    kWriteOutputState, kWriteAnalog, kWriteMotorPosition, kWriteDisplayString, kWriteEeprom,
    kWriteIic,         kWriteSpi,    kWriteNeverSent,     kWriteTone,
};

inline constexpr uint32_t kEepromChunk = 55;   // data bytes one request carries at most
inline constexpr int32_t kMaxToneMs = 1000;
// The payload room of a request: kind and code before it, 0D 0A and the unsent 00 after it.
inline constexpr uint32_t kWritePayloadRoom = kRequestBufferSize - 5;
inline constexpr uint32_t kMaxDisplayText = kWritePayloadRoom - 2;  // the line byte and the 00
inline constexpr uint32_t kMaxSpiBytes = kWritePayloadRoom - 1;     // the chip-select pin

inline constexpr char kDisplayTextTooLong[] = "Display text longer than 2041 bytes";
inline constexpr char kSpiDataTooLong[] = "SPI data longer than 2042 bytes";
inline constexpr char kEepromDataTooLong[] = "EEPROM data beyond address 700";

// One request: `length` bytes to send, through 0D 0A; the 00 after them is never sent.
struct WriteRequest {
    RequestBuffer bytes{};
    uint32_t length = 0;
};

// What a builder makes of the call's parameters (p[0] connectionID, p[1] valueID, then its
// own): the requests in sending order, or -50. Only EEPROM data longer than one request gives
// more than one. `message` says why, where "Wrong Parameter" would not.
// A number goes out only when its field holds it, signed or unsigned (positions -32768 .. 65535;
// I2C address and values, SPI data and the tone's pin -128 .. 255), or lies within the field's
// own range (I2C count 0 .. 255, tone 0 .. 65535 Hz and 0 .. 1000 ms, EEPROM address and size
// 0 .. 700); anything else is -50, never its low bits.
struct WriteBuild {
    std::vector<WriteRequest> requests;
    std::string message;
};
using Parameters = std::vector<std::string>;

int16_t BuildOutputStatePayload(const Parameters& p, WriteBuild& out);
int16_t BuildAnalogWritePayload(const Parameters& p, WriteBuild& out);
int16_t BuildMotorPositionPayload(const Parameters& p, WriteBuild& out);
int16_t BuildDisplayStringPayload(const Parameters& p, WriteBuild& out);
// Windows of at most 55 data bytes, each at its own address (start + 55 per window).
int16_t BuildEepromWritePayload(const Parameters& p, WriteBuild& out);
int16_t BuildIicWritePayload(const Parameters& p, WriteBuild& out);
int16_t BuildSpiWritePayload(const Parameters& p, WriteBuild& out);
int16_t BuildTonePayload(const Parameters& p, WriteBuild& out);

// The builder of the valueID at `index` of kWriteValueIDs; -50 for one that sends nothing.
int16_t BuildWriteRequests(uint32_t index, const Parameters& p, WriteBuild& out);

// Appends the reply's value to the text, by the request's code: 0, -22 for a display reply
// that does not repeat the request's line or a reply too short for the bytes its code reads, -4
// for a code without a parser. Counted data is rendered only as far as it arrived.
int16_t ParseWriteReply(const uint8_t* request, uint32_t length, const Reply& reply, std::string& text,
                        ValueType valueType);

}  // namespace corvalink

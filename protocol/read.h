// Read messages (kind 2): the requests of Zentilo_Read, the decoder of their replies, and the
// conversions of a raw analog value into a temperature or a voltage.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "protocol/frame.h"

namespace corvalink {

enum ReadCode : uint8_t {
    kReadInputState = 1,
    kReadAnalog = 2,
    kReadEeprom = 3,
    kReadIic = 4,
    kReadSpi = 5,
};

// The valueIDs, lower-case, matched without regard to case; the index selects the builder.
inline constexpr std::array<const char*, 7> kReadValueIDs{
    "inputstate", "sensorrawvalue", "temperature", "voltage", "eeprom", "iic", "spi",
};
enum ReadValueIndex : uint32_t {
    kReadInputStateIndex = 0,
    kReadSensorRawIndex = 1,
    kReadTemperatureIndex = 2,
    kReadVoltageIndex = 3,
    kReadEepromIndex = 4,
    kReadIicIndex = 5,
    kReadSpiIndex = 6,
};

// iic and spi: 02, code, device or CS, count, the data, 0D 0A must fit one request buffer.
inline constexpr uint32_t kMaxReadDataBytes = kRequestBufferSize - 6;

// The parameters are the call's own, from the connectionID on. Each builder tests the count and
// then its parameters in order and, when all pass, writes the whole request (02, code, payload,
// 0D 0A) from byte 0 and returns 0 with the length to send (EEPROM also with its typeOfData,
// which renders the reply). A refusal is -50 with its message;
// bytes already written stay, nothing is written past the buffer.
using ReadBuilder = int16_t (*)(std::span<const std::string> params, RequestBuffer& request, BuiltRequest& out);
int16_t BuildReadInputStateRequest(std::span<const std::string> params, RequestBuffer& request, BuiltRequest& out);
int16_t BuildReadAnalogRequest(std::span<const std::string> params, RequestBuffer& request, BuiltRequest& out);
int16_t BuildReadEepromRequest(std::span<const std::string> params, RequestBuffer& request, BuiltRequest& out);
int16_t BuildReadIicRequest(std::span<const std::string> params, RequestBuffer& request, BuiltRequest& out);
int16_t BuildReadSpiRequest(std::span<const std::string> params, RequestBuffer& request, BuiltRequest& out);
// The builder of a kReadValueIDs index.
ReadBuilder ReadBuilderFor(uint32_t index);

// "text" gives 1 and "number" 2, in any case, answering true; any other text leaves 2 (number)
// and answers false.
bool ValueTypeFromText(const std::string& text, ValueType& valueType);
// Exactly "a0" to "a5" (already lower-case) give the pins 14 to 19; anything else 0.
uint8_t AnalogPinFromText(const std::string& text);

// An EEPROM reply, read or write alike: the count of data bytes in bytes 4 and 5 (big-endian),
// the data from byte 6. The count of a reply that holds at least 6 bytes:
inline constexpr uint32_t kEepromDataAt = 6;
inline uint32_t EepromReplyCount(const Reply& reply) { return reply[4] * 256u + reply[5]; }

// The value of a read reply: the pin state (byte 3, signed), the raw analog value (bytes 3 and 4,
// big-endian) or the EEPROM bytes (count in bytes 4 and 5, data from byte 6) as text or as a
// signed number. I2C and SPI replies are not decoded (-4). A reply shorter than what its code
// reads, or than the count it promises, is -22.
int16_t ParseReadReply(const uint8_t* request, uint32_t length, const Reply& reply, std::string& text,
                       ValueType valueType);

// raw * 500 / 1023 - 0.5 and raw * 5 / 1023, printed with six decimals and a point whatever the
// locale.
std::string TemperatureFromRaw(const std::string& raw);
std::string VoltageFromRaw(const std::string& raw);

}  // namespace corvalink

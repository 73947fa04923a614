// Read messages (kind 2).
#pragma once

#include <cstdint>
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

// The value of a read reply: the pin state (byte 3, signed), the raw analog value (bytes 3 and 4,
// big-endian) or the EEPROM bytes (count in bytes 4 and 5, data from byte 6) as text or as a
// signed number. I2C and SPI replies are not decoded (-4). A reply shorter than what its code
// reads, or than the count it promises, is -22.
int16_t ParseReadReply(const uint8_t* request, uint32_t length, const Reply& reply, std::string& text,
                       ValueType valueType);

}  // namespace corvalink

// Pins and pin modes between the words users write and the bytes of board messages, and the
// splitter that takes list-valued parameters apart. Failures are answered, never thrown.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace corvalink {

inline constexpr int32_t kPinCount = 20;
inline constexpr int32_t kFirstAnalogPin = 14;  // A0
inline constexpr std::array<int32_t, 6> kPwmPins{3, 5, 6, 9, 10, 11};

enum PinMode : uint8_t {
    kModeNone = 1,
    kModeDigitalInput = 2,
    kModeDigitalOutput = 3,
    kModeAnalogInput = 4,
    kModeAnalogOutput = 5,
    kModeIic = 6,
    kModeLcd = 7,
    kModeStepper = 8,
    kModeServo = 9,
    kModeEthernetShield = 10,
    kModeSpi = 11,
    kModeInternalPullup = 12,
    kModeWifiRx = 13,
    kModeWifiTx = 14,
};

bool IsPwmPin(int32_t pin);
bool IsAnalogPin(int32_t pin);

// "0".."13", "A0".."A5"; empty for anything else.
std::string PinName(int32_t pin);
// 0..19 for exactly "0".."19" or "a0".."a5" in either case; -1 for every other text.
int32_t PinNumberFromText(std::string text);
// As PinNumberFromText; on success writes the pin as one byte at buffer[offset].
bool PinByteFromText(std::string text, uint8_t* buffer, int32_t offset);

// The code of a lower-case mode name a user may set; -1 for any other text.
int32_t ModeCodeFromName(const std::string& name);
// The name a board's mode byte is reported as; "unknown" outside the table.
std::string ModeNameFromCode(uint8_t code);

// Cuts at every occurrence of the delimiter: an empty text gives no pieces, a delimiter at the
// end gives a trailing empty piece. An empty delimiter gives the whole text as one piece.
std::vector<std::string> SplitString(std::string text, std::string delimiter);

// ASCII lower-casing, byte by byte; other bytes stay.
std::string LowerAscii(std::string text);

}  // namespace corvalink

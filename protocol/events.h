// Watched pins: the event words, the poll request that reads a watched pin, and when a reading
// starts the watch's script.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace corvalink {

// Index order matters: 0 watches a digital input, 1 a raw analog value.
inline constexpr std::array<const char*, 2> kEventNames{"oninputchange", "onsensorchange"};
inline constexpr uint32_t kEventInputChange = 0;
inline constexpr uint32_t kEventSensorChange = 1;

inline constexpr uint32_t kPollRequestLength = 5;

// 02, the read code of the event (input state or analog value), the pin's low byte, 0D 0A;
// returns 5. Nothing follows the terminator.
uint32_t BuildPollRequest(uint32_t eventIndex, int32_t pin, uint8_t* request);

// Whether a reading starts the script: it has moved at least changeAmount away from the value
// of the last start and is at least the threshold. A comparison with NaN counts as false.
bool EventFires(double lastValue, double value, double changeAmount, double threshold);

// connectionID, CR, the pin's name, CR, the value as the board's reply was rendered.
std::string ScriptParameter(const std::string& connectionId, int32_t pin, const std::string& valueText);

}  // namespace corvalink

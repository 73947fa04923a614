/*
 * Builds the read request that polls a watched pin, decides from a new reading whether the script
 * of the watch starts, and forms the text that script receives.
 */
#include "protocol/events.h"

#include "protocol/frame.h"
#include "protocol/pins.h"
#include "protocol/read.h"

namespace corvalink {

uint32_t BuildPollRequest(uint32_t eventIndex, int32_t pin, uint8_t* request) {
    request[0] = kMsgRead;
    // Any index other than kEventInputChange reads the analog value.
    request[1] = eventIndex == kEventInputChange ? kReadInputState : kReadAnalog;
    request[2] = static_cast<uint8_t>(pin & 0xFF);
    return Terminate(request, 3);
}

bool EventFires(double lastValue, double value, double changeAmount, double threshold) {
    // Written as the three refusals, in this order: a comparison with NaN is false.
    if (lastValue >= value && changeAmount > lastValue - value) return false;
    if (value > lastValue && changeAmount > value - lastValue) return false;
    // With last 10, change 1 and threshold 0, a reading of 10.5 is refused by the second test,
    // while 11 passes all three and fires. A NaN reading fails every test and so fires.
    if (threshold > value) return false;
    return true;
}

std::string ScriptParameter(const std::string& connectionId, int32_t pin, const std::string& valueText) {
    // "COM3", pin 15 and "512" give "COM3\rA1\r512".
    return connectionId + '\r' + PinName(pin) + '\r' + valueText;
}

}  // namespace corvalink

/*
 * Encodes the value text of a set call into payload bytes at a given offset of a request buffer.
 * Each builder validates the text, writes its bytes from offset, and ends in Finish, which appends
 * the terminator and records the length to send. Words map through small tables, and pin lists go
 * through PinListPayload with per-list keys and defaults. A refusal returns kErrWrongParameter
 * and, except for a text that is too long, sets no message, so out.message keeps what it held.
 */
#include "protocol/set_payloads.h"

#include <algorithm>
#include <span>

#include "protocol/error_codes.h"
#include "protocol/numbers.h"
#include "protocol/pins.h"

namespace corvalink {
namespace {

constexpr char kTextTooLong[] = "value can be at most 2041 bytes long";

struct Word {
    const char* text;
    uint8_t byte;
};
constexpr std::array<Word, 2> kBooleanWords{{{"0", 0x00}, {"1", 0x01}}};
// The LAN-type and stepper-mode bytes start at 1, the same numbering the query parser decodes.
constexpr std::array<Word, 3> kLanTypeWords{{{"none", 0x01}, {"ethernet", 0x02}, {"wifi", 0x03}}};
constexpr std::array<Word, 2> kStepperModeWords{{{"step", 0x01}, {"run", 0x02}}};

// "key=pin" lists: the keys in payload order, their defaults, and how many pairs are taken.
struct PinList {
    std::span<const char* const> keys;
    std::span<const uint8_t> defaults;  // empty: the buffer's bytes stay where no pin is named
    bool noPairAllowed;                 // an empty value sends the defaults
};
constexpr std::array<const char*, 6> kLcdKeys{"rs", "e", "d4", "d5", "d6", "d7"};
constexpr std::array<uint8_t, 6> kLcdDefaults{12, 11, 5, 4, 3, 2};
constexpr std::array<const char*, 4> kStepperKeys{"in1", "in2", "in3", "in4"};
constexpr std::array<uint8_t, 4> kStepperDefaults{8, 9, 10, 11};
constexpr std::array<const char*, 2> kWifiKeys{"rx", "tx"};

constexpr uint32_t kMacPairs = 6;
constexpr uint32_t kIpv4Parts = 4;

// The length recorded is end + 2: the 0D 0A are sent, the 00 written after them is not.
int16_t Finish(RequestBuffer& request, uint32_t end, BuiltRequest& out) {
    out.length = TerminateWithNul(request.data(), end);
    out.message.clear();
    return kErrNone;
}

template <size_t N>
int16_t WordPayload(const std::array<Word, N>& words, const std::string& value, RequestBuffer& request,
                    uint32_t offset, BuiltRequest& out) {
    // Matching is exact and case-sensitive, so "Run" or "1 " is refused.
    for (const Word& w : words) {
        if (value == w.text) {
            request[offset] = w.byte;
            return Finish(request, offset + 1, out);
        }
    }
    return kErrWrongParameter;
}

int16_t PinListPayload(const PinList& list, const std::string& value, RequestBuffer& request, uint32_t offset,
                       BuiltRequest& out) {
    const auto pairs = SplitString(value, ";");
    // An empty value passes only where noPairAllowed is set; otherwise there must be one pair per
    // key.
    if (pairs.size() != list.keys.size() && !(pairs.empty() && list.noPairAllowed)) return kErrWrongParameter;
    // Defaults go in first, so each pair overwrites only its own slot.
    for (size_t i = 0; i < list.defaults.size(); ++i) request[offset + i] = list.defaults[i];
    for (const std::string& pair : pairs) {
        const auto pieces = SplitString(pair, "=");
        if (pieces.size() != 2) return kErrWrongParameter;
        // Keys are lowered before lookup and found by name, so "RS=7" fills the rs slot and pairs
        // may come in any order.
        const std::string key = LowerAscii(pieces[0]);
        size_t slot = 0;
        while (slot < list.keys.size() && key != list.keys[slot]) ++slot;
        if (slot == list.keys.size()) return kErrWrongParameter;
        if (!PinByteFromText(pieces[1], request.data(), static_cast<int32_t>(offset + slot))) return kErrWrongParameter;
    }
    // The payload is always as long as the key list: "rs=7;e=6;d4=5;d5=4;d6=3;d7=2" gives 07 06 05
    // 04 03 02.
    return Finish(request, offset + static_cast<uint32_t>(list.keys.size()), out);
}

}  // namespace

int16_t BuildBooleanPayload(const std::string& value, RequestBuffer& request, uint32_t offset, BuiltRequest& out) {
    return WordPayload(kBooleanWords, value, request, offset, out);
}

int16_t BuildLanTypePayload(const std::string& value, RequestBuffer& request, uint32_t offset, BuiltRequest& out) {
    return WordPayload(kLanTypeWords, value, request, offset, out);
}

int16_t BuildStepperModePayload(const std::string& value, RequestBuffer& request, uint32_t offset,
                                BuiltRequest& out) {
    return WordPayload(kStepperModeWords, value, request, offset, out);
}

int16_t BuildU16Payload(const std::string& value, RequestBuffer& request, uint32_t offset, BuiltRequest& out) {
    const auto number = ParseInt32(value);
    if (!number || !FitsField(*number, 16)) return kErrWrongParameter;
    // Big-endian: 1000 gives 03 E8.
    request[offset] = static_cast<uint8_t>(*number >> 8);
    request[offset + 1] = static_cast<uint8_t>(*number);
    return Finish(request, offset + 2, out);
}

int16_t BuildIpv4Payload(const std::string& value, RequestBuffer& request, uint32_t offset, BuiltRequest& out) {
    const auto parts = SplitString(value, ".");
    if (parts.size() != kIpv4Parts) return kErrWrongParameter;
    for (uint32_t i = 0; i < kIpv4Parts; ++i) {
        // An octet has no negative reading.
        const auto part = ParseInt32(parts[i]);
        if (!part || *part < 0 || *part > 255) return kErrWrongParameter;
        request[offset + i] = static_cast<uint8_t>(*part);
    }
    return Finish(request, offset + kIpv4Parts, out);
}

int16_t BuildMacPayload(const std::string& value, RequestBuffer& request, uint32_t offset, BuiltRequest& out) {
    // Six pairs of two hex digits with a separator after all but the last make 17 characters, as
    // in "00:1A:2B:3C:4D:5E"; ':' and '-' may be mixed.
    if (value.size() != kMacPairs * 3 - 1) return kErrWrongParameter;
    std::array<uint8_t, kMacPairs> mac{};
    for (uint32_t i = 0; i < kMacPairs; ++i) {
        const int32_t high = HexDigitValue(value[3 * i]);
        const int32_t low = HexDigitValue(value[3 * i + 1]);
        if (high < 0 || low < 0) return kErrWrongParameter;
        if (i + 1 < kMacPairs && value[3 * i + 2] != ':' && value[3 * i + 2] != '-') return kErrWrongParameter;
        mac[i] = static_cast<uint8_t>(high * 16 + low);
    }
    // All pairs are decoded into the local array first, so a bad pair leaves the request
    // untouched.
    for (uint32_t i = 0; i < kMacPairs; ++i) request[offset + i] = mac[i];
    return Finish(request, offset + kMacPairs, out);
}

int16_t BuildLcdSettingPayload(const std::string& value, RequestBuffer& request, uint32_t offset,
                               BuiltRequest& out) {
    return PinListPayload({kLcdKeys, kLcdDefaults, true}, value, request, offset, out);
}

int16_t BuildStepperSettingPayload(const std::string& value, RequestBuffer& request, uint32_t offset,
                                   BuiltRequest& out) {
    return PinListPayload({kStepperKeys, kStepperDefaults, false}, value, request, offset, out);
}

int16_t BuildWifiSettingPayload(const std::string& value, RequestBuffer& request, uint32_t offset,
                                BuiltRequest& out) {
    // With no defaults, a repeated key passes the count check and leaves the other slot holding
    // whatever byte the buffer had.
    return PinListPayload({kWifiKeys, {}, false}, value, request, offset, out);
}

int16_t BuildTextPayload(const std::string& value, RequestBuffer& request, uint32_t offset, BuiltRequest& out) {
    // 00, the text, 00, 0D 0A and the unsent 00.
    if (offset + value.size() + 5 > request.size()) {
        out.message = kTextTooLong;
        return kErrWrongParameter;
    }
    // The text is framed by 00 on both sides and copied byte for byte.
    request[offset] = 0x00;
    std::copy(value.begin(), value.end(), request.begin() + offset + 1);
    const auto end = static_cast<uint32_t>(offset + 1 + value.size());
    request[end] = 0x00;
    return Finish(request, end + 1, out);
}

int16_t BuildPinSettingPayload(const std::string& pinText, const std::string& modeText, RequestBuffer& request,
                               uint32_t offset, BuiltRequest& out) {
    const int32_t mode = ModeCodeFromName(LowerAscii(modeText));
    const int32_t pin = PinNumberFromText(pinText);
    // Pin and mode are both parsed before either is tested. The pin must then suit the mode:
    // analog output only on a PWM pin, analog input only on an analog pin.
    if (pin < 0 || mode < 0) return kErrWrongParameter;
    if (mode == kModeAnalogOutput && !IsPwmPin(pin)) return kErrWrongParameter;
    if (mode == kModeAnalogInput && !IsAnalogPin(pin)) return kErrWrongParameter;
    request[offset] = static_cast<uint8_t>(pin);
    request[offset + 1] = static_cast<uint8_t>(mode);
    return Finish(request, offset + 2, out);
}

}  // namespace corvalink

/*
 * Builds the two query requests and renders each query reply as text. ParseQueryReply makes sure
 * the code byte is there and looks the code up in kLayouts. It then checks that the reply holds
 * every byte that code's parser reads, and only then calls the parser, which writes the text and
 * returns the outcome. The parsers share small formatters (Joined, LabelledPins, Word,
 * FormatBooleanByte). They read the value from byte 2 on, after the kind and the code.
 */
#include "protocol/query.h"

#include <array>
#include <new>

#include "protocol/error_codes.h"
#include "protocol/numbers.h"
#include "protocol/pins.h"

namespace corvalink {
namespace {

using Parser = int16_t (*)(const Reply&, std::string&);

std::string Joined(const Reply& reply, uint32_t first, uint32_t count, bool asSigned) {
    std::string text;
    for (uint32_t i = first; i < first + count; ++i) {
        if (i > first) text += '.';
        text += asSigned ? std::to_string(static_cast<int8_t>(reply[i])) : std::to_string(reply[i]);
    }
    return text;
}

// Labelled pins: "RS=12;E=11;..." with an empty pin after a byte above 19.
template <size_t N>
std::string LabelledPins(const Reply& reply, const std::array<const char*, N>& labels) {
    std::string text;
    for (size_t i = 0; i < N; ++i) {
        if (i > 0) text += ';';
        text += labels[i];
        text += '=';
        text += PinName(reply[static_cast<uint32_t>(2 + i)]);
    }
    return text;
}

// One of the words for bytes 1, 2, ...; any other byte is -22.
template <size_t N>
int16_t Word(const Reply& reply, const std::array<const char*, N>& words, std::string& text, bool withMessage) {
    // For the LAN type, 01 is "none" and 03 is "wifi". Without withMessage a refused byte leaves
    // the text as it was.
    const uint8_t b = reply[2];
    if (b >= 1 && b <= N) {
        text = words[b - 1];
        return kErrNone;
    }
    if (withMessage) text = kUnparsableText;
    return kErrInvalidResponse;
}

int16_t FormatBooleanByte(const Reply& reply, uint32_t position, std::string& text) {
    const uint8_t b = reply[position];
    if (b > 1) {
        text = kUnparsableText;
        return kErrInvalidResponse;
    }
    text = b == 1 ? "1" : "0";
    return kErrNone;
}

int16_t ParseFirmwareVersionReply(const Reply& r, std::string& text) {
    text = Joined(r, 2, 4, true);
    return kErrNone;
}

int16_t ParseLanTypeReply(const Reply& r, std::string& text) {
    return Word(r, std::array{"none", "ethernet", "wifi"}, text, true);
}

int16_t ParseIpv4Reply(const Reply& r, std::string& text) {
    text = Joined(r, 2, 4, false);
    return kErrNone;
}

int16_t ParseBoardInfoReply(const Reply& r, std::string& text) {
    text.clear();
    for (uint32_t pin = 0; pin < kPinCount; ++pin) {
        // Pins below kFirstAnalogPin are named by number, the rest as a0, a1, ... counted from
        // kFirstAnalogPin. Each entry ends with a carriage return, giving one line per pin.
        text += pin < kFirstAnalogPin ? "pin " + std::to_string(pin) : "pin a" + std::to_string(pin - kFirstAnalogPin);
        text += ": ";
        text += ModeNameFromCode(r[2 + pin]);
        text += '\r';
    }
    return kErrNone;
}

int16_t ParseLcdSettingReply(const Reply& r, std::string& text) {
    text = LabelledPins(r, std::array{"RS", "E", "D4", "D5", "D6", "D7"});
    return kErrNone;
}

int16_t ParseStepperSettingReply(const Reply& r, std::string& text) {
    text = LabelledPins(r, std::array{"IN1", "IN2", "IN3", "IN4"});
    return kErrNone;
}

int16_t ParseEnabledReply(const Reply& r, std::string& text) { return FormatBooleanByte(r, 2, text); }

int16_t ParsePinSettingReply(const Reply& r, std::string& text) {
    // The mode is in byte 3. A code that ModeNameFromCode renders as "unknown" fails but leaves
    // that word in the text.
    text = ModeNameFromCode(r[3]);
    return text == "unknown" ? kErrInvalidResponse : kErrNone;
}

// From byte 2 up to the first 00, and never beyond what was received.
int16_t ParseTextReply(const Reply& r, std::string& text) {
    text.clear();
    for (uint32_t i = 2; i < r.length && r[i] != 0; ++i) text += static_cast<char>(r[i]);
    return kErrNone;
}

int16_t ParseMacReply(const Reply& r, std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    text.clear();
    for (uint32_t i = 2; i < 8; ++i) {
        if (i > 2) text += ':';
        // The high digit is written only for bytes of 16 or more, so 0A gives "A" and 1F gives
        // "1F"; 00 1A ... gives "0:1A:...".
        if (r[i] >= 16) text += kHex[r[i] >> 4];
        text += kHex[r[i] & 0x0F];
    }
    return kErrNone;
}

// Little-endian, unlike every other 16-bit field of the protocol.
int16_t FormatU16LittleEndian(const Reply& reply, uint32_t position, std::string& text) {
    // The byte after position is passed as the high byte, so E8 03 in bytes 2 and 3 is read as
    // 0x03E8, that is 1000.
    text = FormatU16BigEndian(reply[position + 1], reply[position]);
    return kErrNone;
}

int16_t ParseStepperValueReply(const Reply& r, std::string& text) { return FormatU16LittleEndian(r, 2, text); }

// Unlike the LAN type, an unknown mode byte leaves the text untouched.
int16_t ParseStepperModeReply(const Reply& r, std::string& text) { return Word(r, std::array{"step", "run"}, text, false); }

// bytesRead covers every byte the parser reads by fixed index; the MAC, for example, needs 8
// because its bytes sit at 2 to 7. The text codes stop at the reply's length, so they need only
// the kind and code.
struct ReplyLayout {
    Parser parse;        // null: the code has no parser
    uint32_t bytesRead;  // the reply must hold bytes 0 .. bytesRead - 1
    bool textOnFailure;  // out of memory is reported with kUnparsableText
};

// Indexed by the code byte; codes beyond the table have no parser.
constexpr std::array<ReplyLayout, 20> kLayouts{{
    {nullptr, 0, false},                    // 0
    {ParseFirmwareVersionReply, 6, true},   // 1
    {ParseLanTypeReply, 3, true},           // 2
    {ParseIpv4Reply, 6, true},              // 3 ethernet
    {ParseIpv4Reply, 6, true},              // 4 subnet mask
    {ParseBoardInfoReply, 22, false},       // 5
    {ParseLcdSettingReply, 8, true},        // 6
    {ParseEnabledReply, 3, true},           // 7
    {ParseStepperSettingReply, 6, true},    // 8
    {ParseEnabledReply, 3, true},           // 9
    {ParsePinSettingReply, 4, false},       // 10
    {nullptr, 0, false},                    // 11
    {nullptr, 0, false},                    // 12
    {ParseTextReply, 2, false},             // 13
    {ParseMacReply, 8, true},               // 14
    {ParseStepperValueReply, 4, true},      // 15
    {ParseStepperValueReply, 4, true},      // 16
    {ParseStepperValueReply, 4, true},      // 17
    {ParseStepperModeReply, 3, false},      // 18
    {ParseTextReply, 2, false},             // 19
}};

}  // namespace

uint32_t BuildQueryRequest(int32_t code, uint8_t* request) {
    request[0] = kMsgQuery;
    request[1] = static_cast<uint8_t>(code);
    TerminateWithNul(request, 2);
    return kQueryRequestLength;
}

uint32_t BuildPinQueryRequest(std::string pinText, uint8_t* request, int32_t& code, std::string& text) {
    uint8_t pin = 0;
    // The pin is parsed into a local byte, so a refused text writes nothing to the request.
    if (!PinByteFromText(std::move(pinText), &pin, 0)) {
        code = kErrWrongParameter;
        text = kInvalidPinNumber;
        return 0;
    }
    request[0] = kMsgQuery;
    request[1] = kQueryPinSetting;
    request[2] = pin;
    TerminateWithNul(request, 3);
    code = kErrNone;
    text.clear();
    return kPinQueryRequestLength;
}

int16_t ParseQueryReply(const uint8_t*, uint32_t, const Reply& reply, std::string& text, ValueType) {
    if (!reply.Holds(2)) return kErrInvalidResponse;
    const uint8_t code = reply[1];
    if (code >= kLayouts.size()) return kErrNotImplemented;
    const ReplyLayout& layout = kLayouts[code];
    if (layout.parse == nullptr) return kErrNotImplemented;
    // Checked before the call, so no parser indexes past what arrived.
    if (!reply.Holds(layout.bytesRead)) return kErrInvalidResponse;
    // Only allocation failure is caught. The text then becomes kUnparsableText for layouts flagged
    // textOnFailure, and otherwise keeps whatever the parser had written.
    try {
        return layout.parse(reply, text);
    } catch (const std::bad_alloc&) {
        if (layout.textOnFailure) text = kUnparsableText;
        return kErrInvalidResponse;
    }
}

}  // namespace corvalink

/*
 * Turns the parameters of a write call into framed requests and renders the board's reply to them.
 * BuildWriteRequests picks a builder by the valueID's index in kWriteValueIDs. Each builder checks
 * its parameters and then feeds bytes to a RequestWriter, whose Finish appends the request to the
 * WriteBuild only when every byte fitted. A builder that refuses returns before Finish, so it
 * appends nothing; only EEPROM data is split over several requests. ParseWriteReply reads a reply
 * by the code byte of the request it answers.
 */
#include "protocol/write.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "protocol/error_codes.h"
#include "protocol/numbers.h"
#include "protocol/read.h"
#include "protocol/pins.h"

namespace corvalink {
namespace {

// The payload starts after the kind byte and the code byte.
constexpr uint32_t kPayloadAt = 2;
// A signed copy of kEepromLimit, so it can bound the int32 values that InRange compares.
constexpr auto kEepromMax = static_cast<int32_t>(kEepromLimit);

// Assembles one request; a payload that would not leave room for 0D 0A and the 00 is refused
// instead of written.
class RequestWriter {
public:
    // Bytes 0 and 1 are set here; every Put then writes from index 2 on.
    explicit RequestWriter(uint8_t code) {
        request_.bytes[0] = kMsgWrite;
        request_.bytes[1] = code;
    }
    void Put(uint32_t byte) {
        // Only payload bytes are counted. Once kWritePayloadRoom bytes are in, each further byte
        // is dropped and the flag stays set, so Finish refuses the whole request instead of
        // sending it cut short.
        if (at_ - kPayloadAt >= kWritePayloadRoom) {
            overflow_ = true;
            return;
        }
        // Only the low byte is kept, which is why Put16 can pass value >> 8 without masking it.
        request_.bytes[at_++] = static_cast<uint8_t>(byte & 0xFF);
    }
    // Big-endian; the builders have made sure that 16 bits hold the value.
    void Put16(uint32_t value) {
        // A negative value arrives as its 32-bit pattern and each shift keeps one low byte: -1
        // becomes FF FF, and 300 becomes 01 2C.
        Put(value >> 8);
        Put(value);
    }
    void PutText(const std::string& bytes, size_t count) {
        // Requires count <= bytes.size(); both callers pass the length of the string they hand in.
        for (size_t i = 0; i < count; ++i) Put(static_cast<uint8_t>(bytes[i]));
    }
    int16_t Finish(WriteBuild& out) {
        // A request that overflowed is never appended, so out.requests holds only complete
        // requests.
        if (overflow_) return kErrWrongParameter;
        // The terminator goes after the last payload byte, and the length reported here is what
        // gets sent.
        request_.length = TerminateWithNul(request_.bytes.data(), at_);
        out.requests.push_back(request_);
        return kErrNone;
    }

private:
    WriteRequest request_;
    uint32_t at_ = kPayloadAt;
    bool overflow_ = false;
};

// Null for a parameter the caller did not pass, so each builder can treat a missing parameter like
// a malformed one.
const std::string* At(const Parameters& p, size_t i) { return i < p.size() ? &p[i] : nullptr; }

std::optional<int32_t> IntAt(const Parameters& p, size_t i) {
    const std::string* text = At(p, i);
    return text != nullptr ? ParseInt32(*text) : std::nullopt;
}

// A decimal integer that a field of `bits` bits holds, read as signed or as unsigned.
std::optional<int32_t> FieldAt(const Parameters& p, size_t i, uint32_t bits) {
    const auto value = IntAt(p, i);
    return value && FitsField(*value, bits) ? value : std::nullopt;
}

std::optional<int32_t> InRange(std::optional<int32_t> value, int32_t low, int32_t high) {
    return value && *value >= low && *value <= high ? value : std::nullopt;
}

int32_t PinAt(const Parameters& p, size_t i) {
    const std::string* text = At(p, i);
    // A missing pin gives -1, which is below the 2 that the output-state and SPI builders require.
    return text != nullptr ? PinNumberFromText(*text) : -1;
}

// Decimal fraction with "," read as the point, truncated toward zero; only a result that a
// 32-bit integer holds is taken (infinities, NaN and huge values are refused).
std::optional<int32_t> TruncatedFraction(const std::string* text, double scale) {
    if (text == nullptr) return std::nullopt;
    std::string dotted = *text;
    // Commas become points, so "0,25" parses as 0.25, and with a scale of 1000 that gives 250.
    std::replace(dotted.begin(), dotted.end(), ',', '.');
    const auto value = ParseDouble(dotted);
    if (!value) return std::nullopt;
    const double truncated = std::trunc(*value * scale);
    // The range test is negated so that NaN, for which both comparisons are false, is refused as
    // well.
    if (!(truncated >= -2147483648.0 && truncated <= 2147483647.0)) return std::nullopt;
    return static_cast<int32_t>(truncated);
}

// The return value is the plain -50; only out.message tells these refusals apart from the others.
int16_t Refuse(WriteBuild& out, const char* message) {
    out.message = message;
    return kErrWrongParameter;
}

// EEPROM data in windows of at most kEepromChunk bytes; no data still writes one empty request.
int16_t EepromRequests(uint32_t address, const std::string& data, WriteBuild& out) {
    size_t offset = 0;
    // A do/while loop, so that empty data still yields one request with a count of 0.
    do {
        // Example: address 10 with 100 bytes gives a window at 10 with 55 bytes, then one at 65
        // with 45 bytes.
        const size_t count = std::min<size_t>(kEepromChunk, data.size() - offset);
        RequestWriter w(kWriteEeprom);
        w.Put16(static_cast<uint32_t>(address + offset));
        w.Put16(static_cast<uint32_t>(count));
        w.PutText(data.substr(offset, count), count);
        // Requests from earlier windows stay in out when a later window fails.
        if (const int16_t rc = w.Finish(out); rc != kErrNone) return rc;
        offset += count;
    } while (offset < data.size());
    return kErrNone;
}

// Checks signed ranges only, unlike FieldAt: with width 1, the value 200 is refused. Width 8 takes
// any int64.
bool NumberFits(int64_t value, int32_t width) {
    if (width == 1) return value >= -128 && value <= 127;
    if (width == 2) return value >= -32768 && value <= 32767;
    return true;
}

using Builder = int16_t (*)(const Parameters&, WriteBuild&);
// The index order must match kWriteValueIDs. The nullptr slot is steppercontinuously, which
// BuildWriteRequests refuses.
constexpr std::array<Builder, 9> kBuilders{
    BuildOutputStatePayload, BuildAnalogWritePayload, BuildMotorPositionPayload,
    BuildDisplayStringPayload, BuildEepromWritePayload, BuildIicWritePayload,
    BuildSpiWritePayload, nullptr, BuildTonePayload,
};
// Keeps the three index-parallel tables the same length at compile time.
static_assert(kBuilders.size() == kWriteValueIDs.size() && kWriteCodeOf.size() == kWriteValueIDs.size());

}  // namespace

int16_t BuildOutputStatePayload(const Parameters& p, WriteBuild& out) {
    const int32_t pin = PinAt(p, 2);
    const std::string* value = At(p, 3);
    // The state must be exactly "0" or "1"; " 1" and "01" are refused.
    if (pin < 2 || pin > 13 || value == nullptr || (*value != "0" && *value != "1")) return kErrWrongParameter;
    RequestWriter w(kWriteOutputState);
    w.Put(static_cast<uint32_t>(pin));
    w.Put(*value == "1" ? 1 : 0);
    return w.Finish(out);
}

int16_t BuildAnalogWritePayload(const Parameters& p, WriteBuild& out) {
    const int32_t pin = PinAt(p, 2);
    const auto value = IntAt(p, 3);
    // Payload: the pin, then the duty value 0 .. 255 as a single byte.
    if (!IsPwmPin(pin) || !value || *value < 0 || *value > 255) return kErrWrongParameter;
    RequestWriter w(kWriteAnalog);
    w.Put(static_cast<uint32_t>(pin));
    w.Put(static_cast<uint32_t>(*value));
    return w.Finish(out);
}

int16_t BuildMotorPositionPayload(const Parameters& p, WriteBuild& out) {
    const std::string* kind = At(p, 2);
    // The position is read before the kind is known, so both motor kinds share the 16-bit check.
    const auto position = FieldAt(p, 3, 16);
    if (kind == nullptr || !position) return kErrWrongParameter;
    const MotorKind motor = MotorKindFromWord(*kind);
    RequestWriter w(kWriteMotorPosition);
    if (motor == kMotorServo) {
        // Only a servo needs a fourth parameter; for a stepper, p[4] is never read.
        const int32_t pin = PinAt(p, 4);
        if (!IsPwmPin(pin)) return kErrWrongParameter;
        // The servo payload is 01, the position high and low, then the pin; for example, "servo"
        // and "-1" give 01 FF FF before the pin. A stepper sends 02 and the position.
        w.Put(kMotorServo);
        w.Put16(static_cast<uint32_t>(*position));
        w.Put(static_cast<uint32_t>(pin));
    } else if (motor == kMotorStepper) {
        w.Put(kMotorStepper);
        w.Put16(static_cast<uint32_t>(*position));
    } else {
        // Any other word leaves the writer unfinished, so nothing is appended.
        return kErrWrongParameter;
    }
    return w.Finish(out);
}

int16_t BuildDisplayStringPayload(const Parameters& p, WriteBuild& out) {
    const auto line = IntAt(p, 2);
    const std::string* text = At(p, 3);
    if (!line || (*line != 1 && *line != 2) || text == nullptr) return kErrWrongParameter;
    // kMaxDisplayText leaves room for the line byte and the closing 00, so an accepted text can
    // never set the overflow flag.
    if (text->size() > kMaxDisplayText) return Refuse(out, kDisplayTextTooLong);
    RequestWriter w(kWriteDisplayString);
    w.Put(static_cast<uint32_t>(*line));
    w.PutText(*text, text->size());
    w.Put(0);
    return w.Finish(out);
}

int16_t BuildEepromWritePayload(const Parameters& p, WriteBuild& out) {
    const auto start = InRange(IntAt(p, 3), 0, kEepromMax);
    // p[3] and p[4] are checked first. When both exist, p[2] exists too, which makes the unchecked
    // *At(p, 2) below valid.
    const auto length = InRange(IntAt(p, 4), 0, kEepromMax);
    if (!start || !length) return kErrWrongParameter;
    const auto address = static_cast<uint32_t>(*start);
    const auto size = static_cast<uint32_t>(*length);
    // Example: start 690 with length 11 ends at 701 and is refused; start 690 with length 10 is
    // taken.
    if (address + size > kEepromLimit) return kErrWrongParameter;
    const std::string type = LowerAscii(*At(p, 2));

    std::string data;
    if (type == "text") {
        const std::string* text = At(p, 5);
        if (text == nullptr) return kErrWrongParameter;
        // A text shorter than the length gives fewer bytes; it is not padded.
        data = text->substr(0, size);
    } else if (type == "number") {
        // For numbers, the length parameter is the width of each value in bytes, not a byte count.
        const auto width = static_cast<int32_t>(size);
        const size_t values = p.size() > 5 ? p.size() - 5 : 0;
        // With no values, the width is not checked and one empty request goes out.
        if (values > 0 && width != 1 && width != 2 && width != 8) return kErrWrongParameter;
        // Example: address 690 with three 8-byte values needs 24 bytes and would end at 714, so it
        // is refused with a message.
        if (values > 0 && address + values * static_cast<size_t>(width) > kEepromLimit)
            return Refuse(out, kEepromDataTooLong);
        for (size_t i = 5; i < p.size(); ++i) {
            const auto value = ParseInt64(p[i]);
            if (!value || !NumberFits(*value, width)) return kErrWrongParameter;
            // Each value is written big-endian over `width` bytes, and the char cast keeps each
            // shifted low byte: width 2 with -2 gives FF FE.
            for (int32_t shift = (width - 1) * 8; shift >= 0; shift -= 8)
                data.push_back(static_cast<char>(static_cast<uint64_t>(*value) >> shift));
        }
    } else {
        return kErrWrongParameter;
    }
    return EepromRequests(address, data, out);
}

int16_t BuildIicWritePayload(const Parameters& p, WriteBuild& out) {
    // p[2] is not read; the device address comes from p[3].
    const auto device = FieldAt(p, 3, 8);
    const auto count = InRange(IntAt(p, 4), 0, 255);
    if (!device || !count) return kErrWrongParameter;
    RequestWriter w(kWriteIic);
    w.Put(static_cast<uint32_t>(*device));
    const auto n = static_cast<uint32_t>(*count);
    // Exactly `count` values are taken from p[5] on. A missing value refuses the call, and extra
    // values are ignored.
    for (uint32_t i = 0; i < n; ++i) {
        const auto value = FieldAt(p, 5 + i, 8);
        if (!value) return kErrWrongParameter;
        w.Put(static_cast<uint32_t>(*value));
    }
    return w.Finish(out);
}

int16_t BuildSpiWritePayload(const Parameters& p, WriteBuild& out) {
    const int32_t pin = PinAt(p, 2);
    const std::string* data = At(p, 3);
    if (pin < 2 || pin > 10 || data == nullptr) return kErrWrongParameter;
    // Each part may be in any base that ParseIntAnyBase reads, and it must fit 8 bits, signed or
    // unsigned.
    const std::vector<std::string> parts = SplitString(*data, ";");
    std::vector<uint8_t> bytes;
    for (const std::string& part : parts) {
        const auto value = ParseIntAnyBase(part);
        if (!value || !FitsField(*value, 8)) return kErrWrongParameter;
        bytes.push_back(static_cast<uint8_t>(*value));
    }
    // This is checked after parsing, so a malformed part is refused as -50 without the message.
    if (bytes.size() > kMaxSpiBytes) return Refuse(out, kSpiDataTooLong);
    RequestWriter w(kWriteSpi);
    w.Put(static_cast<uint32_t>(pin));
    for (uint8_t b : bytes) w.Put(b);
    return w.Finish(out);
}

int16_t BuildTonePayload(const Parameters& p, WriteBuild& out) {
    // A negative frequency or duration has no meaning; -0.5 s must not reach the board as 65 s.
    const auto frequency = InRange(TruncatedFraction(At(p, 3), 1.0), 0, 0xFFFF);
    if (!frequency) return kErrWrongParameter;
    // The duration is given in seconds and sent in milliseconds: "0,25" becomes 250.
    const auto ms = InRange(TruncatedFraction(At(p, 4), 1000.0), 0, kMaxToneMs);
    if (!ms) return kErrWrongParameter;
    const auto pin = FieldAt(p, 2, 8);
    if (!pin) return kErrWrongParameter;
    // Example: a pin with 440 Hz and 0.25 s gives the pin byte, then 01 B8, then 00 FA.
    RequestWriter w(kWriteTone);
    w.Put(static_cast<uint32_t>(*pin));
    w.Put16(static_cast<uint32_t>(*frequency));
    w.Put16(static_cast<uint32_t>(*ms));
    return w.Finish(out);
}

MotorKind MotorKindFromWord(const std::string& word) {
    const std::string motor = LowerAscii(word);
    if (motor == "servo") return kMotorServo;
    if (motor == "stepper") return kMotorStepper;
    return kMotorNone;
}

int16_t BuildWriteRequests(uint32_t index, const Parameters& p, WriteBuild& out) {
    // The bounds check comes first, then the slot with no builder; both give -50 without a
    // message.
    if (index >= kBuilders.size() || kBuilders[index] == nullptr) return kErrWrongParameter;
    return kBuilders[index](p, out);
}

int16_t ParseWriteReply(const uint8_t* request, uint32_t, const Reply& reply, std::string& text, ValueType) {
    // Bytes 0 .. n - 1 that a code reads must have arrived; counted data is rendered only as far
    // as it arrived, since a write's outcome never depends on it.
    auto counted = [&](uint32_t from, uint32_t count) { return std::min(count, reply.length - from); };
    switch (request[1]) {
        case kWriteOutputState:
        case kWriteAnalog:
            if (!reply.Holds(5)) return kErrInvalidResponse;
            // Byte 4 is read as signed, so FF renders as -1.
            text += std::to_string(static_cast<int8_t>(reply[4]));
            return kErrNone;
        case kWriteMotorPosition:
            if (!reply.Holds(6)) return kErrInvalidResponse;
            text += FormatU16BigEndian(reply[4], reply[5]);
            return kErrNone;
        case kWriteDisplayString:
            // A display reply must repeat the request's kind, code and line byte; only then is 0
            // reported.
            if (!reply.Holds(3) || reply[0] != request[0] || reply[1] != request[1] || reply[2] != request[2]) {
                text += kEchoMismatchText;
                return kErrInvalidResponse;
            }
            text += "0";
            return kErrNone;
        case kWriteEeprom: {
            if (!reply.Holds(kEepromDataAt)) return kErrInvalidResponse;
            const uint32_t n = counted(kEepromDataAt, EepromReplyCount(reply));
            text.append(reinterpret_cast<const char*>(reply.bytes + kEepromDataAt), n);
            return kErrNone;
        }
        case kWriteIic:
        case kWriteSpi: {
            if (!reply.Holds(5)) return kErrInvalidResponse;
            // Byte 4 holds the count. If 3 bytes are announced but only 2 arrived, 2 are rendered,
            // each as hex followed by a space.
            const uint32_t n = counted(5, reply[4]);
            for (uint32_t i = 0; i < n; ++i) text += FormatHexByte(reply[5 + i]) + " ";
            return kErrNone;
        }
        case kWriteTone:
            if (!reply.Holds(4)) return kErrInvalidResponse;
            // The tone's status sits one byte earlier than the others, at byte 3.
            text += std::to_string(static_cast<int8_t>(reply[3]));
            return kErrNone;
        default:
            return kErrNotImplemented;
    }
}

}  // namespace corvalink

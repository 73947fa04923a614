/*
 * Turns the parameters of a read call into a request and decodes its reply. ReadBuilderFor maps a
 * kReadValueIDs index to a builder. Each builder checks its parameters in a fixed order, returning
 * through Refuse with the first failing message, or through Finish, which terminates the request
 * and clears the message. ParseReadReply dispatches on the code byte. EepromValue renders EEPROM
 * data as text or as a signed number, by the typeOfData the EEPROM builder stored in BuiltRequest.
 * TemperatureFromRaw and VoltageFromRaw convert a raw analog value that is already text.
 */
#include "protocol/read.h"

#include <algorithm>

#include "protocol/error_codes.h"
#include "protocol/numbers.h"
#include "protocol/pins.h"

namespace corvalink {
namespace {

constexpr char kPinNotNumber[] = "pinNumber has to be number";
constexpr char kPinOutOfRange[] = "pinNumber has to be number between 2 and 13";
constexpr char kAnalogPinMessage[] = "analogPin has to be \"A0\", \"A1\", \"A2\", \"A3\", \"A4\" or \"A5\"";
constexpr char kTypeOfDataMessage[] = "typeOfData has to be \"text\" or \"number\"";
constexpr char kAddressSizeNotNumber[] = "address and size has to be number";
constexpr char kNumberSizeMessage[] = "size of data for type number can be only 1, 2, 4, or 8";
constexpr char kTextSizeMessage[] = "size of data for type text has to be number between 0 and 65535";
constexpr char kAddressOutOfRange[] = "address has to be number between 0 and 700";
constexpr char kTooManyDataBytes[] = "data to be send can be at most 2042 bytes";
constexpr char kDeviceNotHex[] = "address of device has to be hex char";
constexpr char kCountNotNumber[] = "numberOfBytes has to be number";
constexpr char kCountOutOfRange[] = "numberOfBytes has to be number between 0 and 255";
constexpr char kDataNotHex[] = "data to be send has to be hex codes";
constexpr char kCsNotNumber[] = "CS has to be number";
constexpr char kCsOutOfRange[] = "CS has to be number between 2 and 10";

constexpr std::array<int32_t, 4> kEepromNumberSizes{1, 2, 4, 8};

// Sets only the message; out.length keeps its earlier value.
int16_t Refuse(BuiltRequest& out, const char* message) {
    out.message = message;
    return kErrWrongParameter;
}

int16_t Finish(RequestBuffer& request, uint32_t end, BuiltRequest& out) {
    out.length = Terminate(request.data(), end);
    out.message.clear();
    return kErrNone;
}

void Head(RequestBuffer& request, ReadCode code) {
    request[0] = kMsgRead;
    request[1] = code;
}

// iic and spi from byte 3 on: numberOfBytes (parameter 4), the data bytes, 0D 0A.
int16_t CountAndData(std::span<const std::string> params, RequestBuffer& request, BuiltRequest& out) {
    // Parameter k, from 4 on, becomes request byte k, so the data follow the count directly. The
    // count byte is sent as given and is not compared with the number of data bytes.
    const auto n = ParseInt32(params[3]);
    if (!n) return Refuse(out, kCountNotNumber);
    if (*n < 0 || *n > 255) return Refuse(out, kCountOutOfRange);
    request[3] = static_cast<uint8_t>(*n);
    uint32_t at = 4;
    for (size_t k = 4; k < params.size(); ++k, ++at)
        if (!HexByteFromText(params[k], request[at])) return Refuse(out, kDataNotHex);
    return Finish(request, at, out);
}

// Both callers first require at least 4 parameters, so the subtraction is exactly the number of
// data bytes.
bool TooManyDataBytes(std::span<const std::string> params) { return params.size() - 4 > kMaxReadDataBytes; }

// Follows kReadValueIDs order: sensorrawvalue, temperature and voltage all build the same analog
// request.
constexpr std::array<ReadBuilder, kReadValueIDs.size()> kReadBuilders{
    BuildReadInputStateRequest, BuildReadAnalogRequest, BuildReadAnalogRequest, BuildReadAnalogRequest,
    BuildReadEepromRequest,     BuildReadIicRequest,    BuildReadSpiRequest,
};

int16_t EepromValue(const Reply& reply, std::string& text, ValueType valueType) {
    const uint32_t count = EepromReplyCount(reply);
    if (!reply.Holds(kEepromDataAt + count)) return kErrInvalidResponse;
    if (valueType == ValueType::text) {
        // Raw bytes, 00 included, exactly count of them.
        text.assign(reinterpret_cast<const char*>(reply.bytes + kEepromDataAt), count);
        return kErrNone;
    }
    // Sign-extended from the first byte; with more than 8 bytes only the last 8 count.
    const bool negative = reply.Holds(kEepromDataAt + 1) && (reply[kEepromDataAt] & 0x80) != 0;
    uint64_t value = negative ? ~uint64_t{0} : 0;
    for (uint32_t i = 0; i < count; ++i) value = (value << 8) | reply[kEepromDataAt + i];
    text = std::to_string(static_cast<int64_t>(value));
    return kErrNone;
}

}  // namespace

int16_t BuildReadInputStateRequest(std::span<const std::string> params, RequestBuffer& request, BuiltRequest& out) {
    if (params.size() != 3) return Refuse(out, kParameterCountMessage);
    Head(request, kReadInputState);
    const auto pin = ParseInt32(params[2]);
    if (!pin) return Refuse(out, kPinNotNumber);
    if (*pin < 2 || *pin > 13) return Refuse(out, kPinOutOfRange);
    request[2] = static_cast<uint8_t>(*pin);
    return Finish(request, 3, out);
}

int16_t BuildReadAnalogRequest(std::span<const std::string> params, RequestBuffer& request, BuiltRequest& out) {
    if (params.size() != 3) return Refuse(out, kParameterCountMessage);
    Head(request, kReadAnalog);
    // Only "a0" to "a5" pass after lowering; 0 from AnalogPinFromText marks a refusal.
    const uint8_t pin = AnalogPinFromText(LowerAscii(params[2]));
    if (pin == 0) return Refuse(out, kAnalogPinMessage);
    request[2] = pin;
    return Finish(request, 3, out);
}

int16_t BuildReadEepromRequest(std::span<const std::string> params, RequestBuffer& request, BuiltRequest& out) {
    if (params.size() != 5) return Refuse(out, kParameterCountMessage);
    ValueType typeOfData = ValueType::number;
    // typeOfData is tested before Head, so a bad type writes nothing. Refusals after Head leave
    // bytes 0 and 1 written.
    if (!ValueTypeFromText(params[2], typeOfData)) return Refuse(out, kTypeOfDataMessage);
    Head(request, kReadEeprom);
    const auto address = ParseInt32(params[3]);
    const auto size = ParseInt32(params[4]);
    if (!address || !size) return Refuse(out, kAddressSizeNotNumber);
    // A number may be 1, 2, 4 or 8 bytes long; a text may be any count that fits two size bytes.
    if (typeOfData == ValueType::number) {
        if (std::find(kEepromNumberSizes.begin(), kEepromNumberSizes.end(), *size) == kEepromNumberSizes.end())
            return Refuse(out, kNumberSizeMessage);
    } else if (*size < 0 || *size > 0xFFFF) {
        return Refuse(out, kTextSizeMessage);  // the request carries 16 bits of it
    }
    // The address is tested after the size, so when both are bad the size message is the one
    // reported.
    if (*address < 0 || static_cast<uint32_t>(*address) > kEepromLimit) return Refuse(out, kAddressOutOfRange);
    // Address and size go out big-endian: address 300 and size 4 give 01 2C 00 04.
    request[2] = static_cast<uint8_t>(*address >> 8);
    request[3] = static_cast<uint8_t>(*address);
    request[4] = static_cast<uint8_t>(*size >> 8);
    request[5] = static_cast<uint8_t>(*size);
    out.valueType = typeOfData;
    return Finish(request, 6, out);
}

int16_t BuildReadIicRequest(std::span<const std::string> params, RequestBuffer& request, BuiltRequest& out) {
    if (params.size() < 4) return Refuse(out, kParameterCountMessage);
    // Tested before any byte is written.
    if (TooManyDataBytes(params)) return Refuse(out, kTooManyDataBytes);
    Head(request, kReadIic);
    if (!HexByteFromText(params[2], request[2])) return Refuse(out, kDeviceNotHex);
    return CountAndData(params, request, out);
}

int16_t BuildReadSpiRequest(std::span<const std::string> params, RequestBuffer& request, BuiltRequest& out) {
    if (params.size() < 4) return Refuse(out, kParameterCountMessage);
    if (TooManyDataBytes(params)) return Refuse(out, kTooManyDataBytes);
    Head(request, kReadSpi);
    const auto cs = ParseInt32(params[2]);
    if (!cs) return Refuse(out, kCsNotNumber);
    if (*cs < 2 || *cs > 10) return Refuse(out, kCsOutOfRange);
    request[2] = static_cast<uint8_t>(*cs);
    return CountAndData(params, request, out);
}

// Indexes past the table give null, which the caller must test.
ReadBuilder ReadBuilderFor(uint32_t index) { return index < kReadBuilders.size() ? kReadBuilders[index] : nullptr; }

bool ValueTypeFromText(const std::string& text, ValueType& valueType) {
    valueType = ValueType::number;
    const std::string word = LowerAscii(text);
    if (word == "text") valueType = ValueType::text;
    return word == "text" || word == "number";
}

uint8_t AnalogPinFromText(const std::string& text) {
    // The pin codec also takes "A0" and "14" for these pins; here only the lower-case word counts.
    const int32_t pin = PinNumberFromText(text);
    return IsAnalogPin(pin) && text[0] == 'a' ? static_cast<uint8_t>(pin) : 0;
}

int16_t ParseReadReply(const uint8_t*, uint32_t, const Reply& reply, std::string& text, ValueType valueType) {
    if (!reply.Holds(2)) return kErrInvalidResponse;
    switch (reply[1]) {
        case kReadInputState:
            // Each code checks only the bytes it reads: byte 3 for the pin state, bytes 3 and 4
            // for the analog value.
            if (!reply.Holds(4)) return kErrInvalidResponse;
            text = std::to_string(static_cast<int8_t>(reply[3]));
            return kErrNone;
        case kReadAnalog:
            if (!reply.Holds(5)) return kErrInvalidResponse;
            text = FormatU16BigEndian(reply[3], reply[4]);
            return kErrNone;
        case kReadEeprom:
            // Bytes 4 and 5 must be there before EepromValue reads the count from them.
            if (!reply.Holds(kEepromDataAt)) return kErrInvalidResponse;
            return EepromValue(reply, text, valueType);
        default:
            return kErrNotImplemented;
    }
}

std::string TemperatureFromRaw(const std::string& raw) {
    // A raw text that does not parse counts as 0, giving -0.500000; 1023 gives 499.500000.
    const double x = ParseDouble(raw).value_or(0.0);
    return FormatFixed6(x * 500.0 / 1023.0 - 0.5);
}

std::string VoltageFromRaw(const std::string& raw) {
    // Read as an integer here, unlike the temperature; 512 gives about 2.502444 and 1023 gives
    // 5.000000.
    const double v = ParseInt32(raw).value_or(0);
    return FormatFixed6(v * 5.0 / 1023.0);
}

}  // namespace corvalink

// Generated and hostile inputs for every pure piece of the protocol: parameter texts for the
// codecs and request builders, byte strings for the reply parsers. Buffers are sized exactly and
// live on the heap, so the sanitizers see any access outside them. Bounded: a fixed number of
// rounds from a fixed seed, so a failure repeats.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "protocol/error_codes.h"
#include "protocol/events.h"
#include "protocol/frame.h"
#include "protocol/numbers.h"
#include "protocol/pins.h"
#include "protocol/query.h"
#include "protocol/read.h"
#include "protocol/reply.h"
#include "protocol/reboot.h"
#include "protocol/set_payloads.h"
#include "protocol/write.h"

using namespace corvalink;

namespace {

// Up to n values for an SPI write, ";" between them.
std::string SpiList(size_t n) {
    std::string list;
    for (size_t i = 0; i < n; ++i) list += i ? ";1" : "1";
    return list;
}

class Inputs {
public:
    explicit Inputs(uint64_t seed) : rng_(seed) {}

    uint32_t Below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(rng_() % n); }

    // A parameter text: a word of the protocol, a number of any size or form, a list, blanks,
    // bytes outside ASCII, or plain noise of up to a few thousand bytes.
    std::string Text() {
        static const std::string kWords[] = {
            "", " ", "0", "1", "-1", "+7", "7abc", "13", "19", "20", "A0", "a5", "A6", "0x0D", "0X4f", "0x",
            "010", "08", "2147483647", "2147483648", "-2147483649", "4294967295", "4294967296",
            "9223372036854775807", "-9223372036854775808", "99999999999999999999999", "1e300", "-1e300",
            "inf", "nan", "-0", "0.5", "440,5", "1.0005", "text", "number", "TEXT", "servo", "stepper",
            "on", "off", "none", "ethernet", "wifi", "step", "run", "digitalOutput", "analogoutput",
            "internalpullup", "rs=1;e=2;d4=3;d5=4;d6=5;d7=6", "in1=2;in2=3;in3=4;in4=5", "rx=2;tx=3",
            "rx=2;rx=3", ";", ";;", "=", "a=b=c", "192.168.0.1", "1.2.3", "300.256.-1.9.9",
            "de:ad:be:ef:00:01", "DE-AD:BE-EF:00-01", "0x1F;17;010", "1;2;", "\xE9\xFF\x80", "\r\n",
            "\x0D\x0A\x0D\x0A", std::string("1\0" "2", 3)};
        switch (Below(6)) {
            case 0:
            case 1:
            case 2:
                return kWords[Below(sizeof kWords / sizeof kWords[0])];
            case 3: {  // a list of words
                std::string s;
                const uint32_t n = Below(12);
                for (uint32_t i = 0; i < n; ++i) s += (i ? ";" : "") + kWords[Below(20)];
                return s;
            }
            case 4:
                return std::string(Below(2) ? 2041 + Below(16) : Below(5000), static_cast<char>('A' + Below(26)));
            default: {
                std::string s(Below(64), '\0');
                for (char& c : s) c = static_cast<char>(Below(256));
                return s;
            }
        }
    }

    std::vector<std::string> Parameters(uint32_t maxCount) {
        std::vector<std::string> p(Below(maxCount + 1));
        for (auto& s : p) s = Text();
        if (Below(50) == 0) p.resize(2046 + Below(8), "0x01");  // more than a request can hold
        return p;
    }

    // A write's parameters: a connectionID and the valueID at `index`, then mostly texts that
    // valueID takes at each place (pins, words, addresses, sizes, values, long texts), so that
    // many calls are built and the limits are met.
    std::vector<std::string> WriteParameters(uint32_t index) {
        using Pool = std::vector<std::string>;
        static const Pool kPins{"2", "3", "9", "13", "1", "14", "A0"};
        static const Pool kNumbers{"0", "1", "-1", "127", "128", "-128", "-129", "255", "256", "32767", "-32768",
                                   "-32769", "65535", "65536", "2147483647", "-2147483648", "9223372036854775807",
                                   "-9223372036854775808"};
        static const Pool kSizes{"0", "1", "2", "8", "55", "56", "110", "645", "700", "701"};
        static const Pool kTexts{"", "Hi", std::string(55, 't'), std::string(700, 'e'), std::string(2041, 'x'),
                                 std::string(2042, 'x')};
        static const Pool kLists{"1;2;3", "0x1F;17;010", "-1;255;-128", "256;1", "0x100", "-0x81", "4294967295", "",
                                 ";", std::string(3000, '7'), SpiList(2042), SpiList(2043)};
        static const Pool kFractions{"440,5", "0,25", "1", "1,0011", "-0.001", "-0,0009", "-0,5", "1000.4",
                                     "65535,9", "1e300", "nan", "65536"};
        static const std::vector<std::vector<Pool>> kByValue{
            {kPins, {"0", "1"}},
            {kPins, kNumbers},
            {{"servo", "stepper", "STEPPER"}, kNumbers, kPins},
            {{"1", "2", "3"}, kTexts},
            {{"text", "number"}, kSizes, kSizes, kTexts, kNumbers, kNumbers},
            {{"x"}, kNumbers, kSizes, kNumbers, kNumbers, kNumbers},
            {kPins, kLists},
            {},
            {kPins, kFractions, kFractions},
        };
        std::vector<std::string> p{"COM3", "valueID"};
        const std::vector<Pool> none;
        const auto& places = index < kByValue.size() ? kByValue[index] : none;
        const uint32_t n = Below(4) ? static_cast<uint32_t>(places.size()) + Below(2) : Below(9);
        for (uint32_t i = 0; i < n; ++i) {
            const bool taken = i < places.size() && Below(5) != 0;
            p.push_back(taken ? places[i][Below(static_cast<uint32_t>(places[i].size()))] : Text());
        }
        if (Below(20) == 0) p.resize(p.size() + Below(800), Below(2) ? "1" : "-1");  // values past the EEPROM
        return p;
    }

    // Reply bytes: mostly well-framed for the kind and code, sometimes cut short, sometimes
    // noise; up to the 2048 bytes an exchange can receive.
    std::vector<uint8_t> ReplyFor(uint8_t kind, uint8_t code) {
        std::vector<uint8_t> r;
        const uint32_t length = Below(4) == 0 ? Below(kRequestBufferSize + 1) : Below(40);
        r.resize(length);
        for (auto& b : r) b = static_cast<uint8_t>(Below(4) == 0 ? 0xFF : Below(256));
        if (r.size() >= 2 && Below(5) != 0) {
            r[0] = kind;
            r[1] = code;
        }
        return r;
    }

private:
    std::mt19937_64 rng_;
};

using Parser = int16_t (*)(const uint8_t*, uint32_t, const Reply&, std::string&, ValueType);

// A parser sees only the bytes received, in a buffer of exactly that size.
void FuzzParser(Inputs& in, Parser parse, uint8_t kind, uint8_t maxCode) {
    const auto code = static_cast<uint8_t>(in.Below(4) == 0 ? in.Below(256) : in.Below(maxCode + 1u));
    const std::vector<uint8_t> bytes = in.ReplyFor(kind, code);
    auto owned = std::make_unique<uint8_t[]>(bytes.size() + 1);  // never empty, never read past size
    std::copy(bytes.begin(), bytes.end(), owned.get());
    const uint8_t request[] = {kind, code, 0x0D, 0x0A, 0x00};
    std::string text = in.Below(2) ? "" : "before";
    const Reply reply{owned.get(), static_cast<uint32_t>(bytes.size())};
    ReplyComplete(reply);  // reads as far as a count taken from the reply says
    parse(request, 2 + in.Below(3), reply, text, in.Below(2) ? ValueType::text : ValueType::number);
}

void FuzzCodecs(Inputs& in) {
    const std::string t = in.Text();
    auto buffer = std::make_unique<uint8_t[]>(1);
    PinByteFromText(t, buffer.get(), 0);
    const int32_t pin = PinNumberFromText(t);
    if (pin < -1 || pin > 19) std::abort();
    PinName(static_cast<int32_t>(in.Below(64)) - 32);
    ModeCodeFromName(LowerAscii(t));
    ModeNameFromCode(static_cast<uint8_t>(in.Below(256)));
    SplitString(t, in.Below(8) == 0 ? "" : (in.Below(2) ? ";" : "="));
    ParseInt32(t);
    ParseInt64(t);
    ParseIntAnyBase(t);
    if (auto d = ParseDouble(t)) FormatFixed6(*d);
}

void FuzzQueryBuilders(Inputs& in) {
    auto request = std::make_unique<RequestBuffer>();
    BuildQueryRequest(static_cast<int32_t>(in.Below(600)) - 300, request->data());
    int32_t code = 0;
    std::string text;
    const uint32_t n = BuildPinQueryRequest(in.Text(), request->data(), code, text);
    if ((code == kErrNone) != (n == kPinQueryRequestLength)) std::abort();
    BuildRebootRequest(request->data());
}

void FuzzReadRequests(Inputs& in) {
    auto request = std::make_unique<RequestBuffer>();
    const auto params = in.Parameters(8);
    BuiltRequest out;
    const uint32_t index = in.Below(static_cast<uint32_t>(kReadValueIDs.size()));
    if (ReadBuilderFor(index)(params, *request, out) == kErrNone && (out.length < 5 || out.length > request->size()))
        std::abort();
    ValueType type = ValueType::number;
    ValueTypeFromText(in.Text(), type);
    AnalogPinFromText(in.Text());
    TemperatureFromRaw(in.Text());
    VoltageFromRaw(in.Text());
}

// The number a field carries, high byte first, read as the two's complement of `given`: only a
// field that holds `given` (signed or unsigned) may carry it. Never its low bits.
bool Carries(const uint8_t* field, uint32_t width, int64_t given) {
    const int64_t span = int64_t{1} << (8 * width);
    if (given < -span / 2 || given >= span) return false;
    int64_t sent = 0;
    for (uint32_t i = 0; i < width; ++i) sent = sent * 256 + field[i];
    return sent == (given < 0 ? given + span : given);
}

int64_t Given(const std::string& text) { return ParseInt32(text).value_or(INT64_MIN); }

int64_t GivenFraction(std::string text, double scale) {
    for (char& c : text) c = c == ',' ? '.' : c;
    const double value = std::trunc(ParseDouble(text).value_or(NAN) * scale);
    return value >= -1e15 && value <= 1e15 ? static_cast<int64_t>(value) : INT64_MIN;
}

// A set payload that was built carries its numbers as they were given.
void CheckSetNumbers(PayloadBuilder build, const std::string& value, const RequestBuffer& request) {
    const uint8_t* payload = request.data() + kSetPayloadOffset;
    if (build == BuildU16Payload && !Carries(payload, 2, Given(value))) std::abort();
    if (build == BuildIpv4Payload) {
        const auto parts = SplitString(value, ".");
        if (parts.size() != 4) std::abort();
        for (size_t i = 0; i < 4; ++i)
            if (Given(parts[i]) < 0 || !Carries(payload + i, 1, Given(parts[i]))) std::abort();
    }
}

void FuzzSetPayloads(Inputs& in) {
    static const PayloadBuilder kBuilders[] = {
        BuildBooleanPayload,    BuildLanTypePayload,        BuildStepperModePayload, BuildU16Payload,
        BuildIpv4Payload,       BuildMacPayload,            BuildLcdSettingPayload,  BuildStepperSettingPayload,
        BuildWifiSettingPayload, BuildTextPayload,
    };
    auto request = std::make_unique<RequestBuffer>();
    BuiltRequest out;
    const PayloadBuilder build = kBuilders[in.Below(10)];
    const std::string value = in.Text();
    if (build(value, *request, kSetPayloadOffset, out) == kErrNone) {
        // The unsent 00 after 0D 0A must lie inside the buffer too.
        if (out.length >= request->size()) std::abort();
        CheckSetNumbers(build, value, *request);
    }
    BuildPinSettingPayload(in.Text(), in.Text(), *request, kSetPayloadOffset, out);
}

uint64_t acceptedWrites = 0;

// The numbers of a write that was built, as they were given: a 16-bit position, 8-bit I2C and
// SPI bytes, a tone's pin, frequency and milliseconds, the start address of EEPROM data.
void CheckWriteNumbers(const std::vector<std::string>& p, const WriteRequest& r, bool first) {
    const uint8_t* b = r.bytes.data();
    switch (b[1]) {
        case kWriteMotorPosition:
            if (!Carries(b + 3, 2, Given(p[3]))) std::abort();
            break;
        case kWriteEeprom:
            if (first && (Given(p[3]) > static_cast<int64_t>(kEepromLimit) || !Carries(b + 2, 2, Given(p[3]))))
                std::abort();
            break;
        case kWriteIic: {
            const uint32_t n = r.length - 5;
            if (!Carries(b + 2, 1, Given(p[3])) || Given(p[4]) != static_cast<int64_t>(n)) std::abort();
            for (uint32_t i = 0; i < n; ++i)
                if (!Carries(b + 3 + i, 1, Given(p[5 + i]))) std::abort();
            break;
        }
        case kWriteSpi: {
            const auto parts = SplitString(p[3], ";");
            if (parts.size() != r.length - 5) std::abort();
            for (size_t i = 0; i < parts.size(); ++i)
                if (!Carries(b + 3 + i, 1, ParseIntAnyBase(parts[i]).value_or(INT64_MIN))) std::abort();
            break;
        }
        case kWriteTone: {
            const int64_t frequency = GivenFraction(p[3], 1.0);
            const int64_t ms = GivenFraction(p[4], 1000.0);
            if (!Carries(b + 2, 1, Given(p[2])) || frequency < 0 || !Carries(b + 3, 2, frequency) || ms < 0 ||
                ms > kMaxToneMs || !Carries(b + 5, 2, ms))
                std::abort();
            break;
        }
        default:
            break;
    }
}

// Each request of a write: a whole frame inside the buffer with room for its unsent 00; the
// reply parser then sees exactly the bytes that would be sent.
void FuzzWriteRequests(Inputs& in) {
    const uint32_t index = in.Below(static_cast<uint32_t>(kWriteValueIDs.size()) + 2);
    const auto params = in.WriteParameters(index);
    WriteBuild build;
    if (BuildWriteRequests(index, params, build) != kErrNone) return;
    ++acceptedWrites;
    if (build.requests.empty() || build.requests.size() > kEepromLimit / kEepromChunk + 1) std::abort();
    for (const WriteRequest& r : build.requests) {
        if (r.length < 4 || r.length > kRequestBufferSize - 1) std::abort();
        if (r.bytes[0] != kMsgWrite || r.bytes[r.length - 2] != kCR || r.bytes[r.length - 1] != kLF) std::abort();
        CheckWriteNumbers(params, r, &r == &build.requests.front());
        auto sent = std::make_unique<uint8_t[]>(r.length);
        std::memcpy(sent.get(), r.bytes.data(), r.length);
        const std::vector<uint8_t> bytes = in.ReplyFor(kMsgWrite, r.bytes[1]);
        auto reply = std::make_unique<uint8_t[]>(bytes.size() + 1);
        std::copy(bytes.begin(), bytes.end(), reply.get());
        std::string text;
        ParseWriteReply(sent.get(), r.length - 2, Reply{reply.get(), static_cast<uint32_t>(bytes.size())}, text,
                        ValueType::number);
    }
}

double AnyDouble(Inputs& in) {
    static const double kEdges[] = {0.0, -0.0, 1.0, -1.0, 0.5, 1023.0, 1e300, -1e300,
                                    std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
                                    std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::infinity(),
                                    -std::numeric_limits<double>::infinity(), std::nan("")};
    if (in.Below(2)) return kEdges[in.Below(sizeof kEdges / sizeof kEdges[0])];
    return ParseDouble(in.Text()).value_or(static_cast<double>(in.Below(2000)) - 1000.0);
}

void FuzzEvents(Inputs& in) {
    auto request = std::make_unique<uint8_t[]>(kPollRequestLength);
    const auto pin = static_cast<int32_t>(in.Below(2) ? in.Below(20) : in.Below(0xFFFFFFFFu));
    if (BuildPollRequest(in.Below(3), pin, request.get()) != kPollRequestLength) std::abort();
    EventFires(AnyDouble(in), AnyDouble(in), AnyDouble(in), AnyDouble(in));
    ScriptParameter(in.Text(), pin, in.Text());
}

void FuzzFormatting(Inputs& in) {
    const std::string fixed = FormatFixed6(AnyDouble(in));
    if (fixed.empty() || fixed.size() > 330) std::abort();
    if (FormatHexByte(static_cast<uint8_t>(in.Below(256))).size() > 4) std::abort();
    FormatU16BigEndian(static_cast<uint8_t>(in.Below(256)), static_cast<uint8_t>(in.Below(256)));
    uint8_t byte = 0;
    HexByteFromText(in.Text(), byte);
    const std::string t = in.Text();
    for (char c : t)
        if (HexDigitValue(c) < -1 || HexDigitValue(c) > 15) std::abort();
}

}  // namespace

int main(int argc, char** argv) {
    const uint64_t rounds = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 20000;
    Inputs in(0xC0FFEE);
    const std::vector<std::pair<const char*, std::function<void(Inputs&)>>> targets = {
        {"codecs and numbers", FuzzCodecs},
        {"query requests", FuzzQueryBuilders},
        {"query replies", [](Inputs& i) { FuzzParser(i, ParseQueryReply, kMsgQuery, 20); }},
        {"read requests", FuzzReadRequests},
        {"read replies", [](Inputs& i) { FuzzParser(i, ParseReadReply, kMsgRead, 6); }},
        {"set payloads", FuzzSetPayloads},
        {"write replies", [](Inputs& i) { FuzzParser(i, ParseWriteReply, kMsgWrite, 10); }},
        {"write requests", FuzzWriteRequests},
        {"replies of every kind", [](Inputs& i) { FuzzParser(i, ParseReply, static_cast<uint8_t>(2 + i.Below(6)), 20); }},
        {"script events", FuzzEvents},
        {"formatting", FuzzFormatting},
    };
    for (const auto& [name, run] : targets) {
        for (uint64_t r = 0; r < rounds; ++r) run(in);
        std::printf("%-18s %llu rounds\n", name, static_cast<unsigned long long>(rounds));
    }
    std::printf("%llu of the writes built\n", static_cast<unsigned long long>(acceptedWrites));
    return 0;
}

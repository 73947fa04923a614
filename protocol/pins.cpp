/*
 * Converts pin texts to pin numbers and back, and mode names to mode codes and back, through one
 * table indexed by code minus one. It also splits delimited lists. PinNumberFromText lower-cases
 * its input itself, but ModeCodeFromName compares exactly, so callers must lower-case mode names
 * first.
 */
#include "protocol/pins.h"

#include <algorithm>

namespace corvalink {
namespace {

struct ModeEntry {
    const char* reported;
    // reported is the camel-case word used in results; accepted is the lower-case word a user may
    // set.
    const char* accepted;  // null: only a board reports it
};

// Indexed by code - 1.
constexpr std::array<ModeEntry, 14> kModes{{
    {"none", "none"},
    {"digitalInput", "digitalinput"},
    {"digitalOutput", "digitaloutput"},
    {"analogInput", "analoginput"},
    {"analogOutput", "analogoutput"},
    {"iic", nullptr},
    {"lcd", nullptr},
    {"stepper", nullptr},
    {"servo", "servo"},
    {"ethernetShield", nullptr},
    {"spi", nullptr},
    {"internalPullup", "internalpullup"},
    {"wifiRx", nullptr},
    {"wifiTx", nullptr},
}};

}  // namespace

bool IsPwmPin(int32_t pin) { return std::find(kPwmPins.begin(), kPwmPins.end(), pin) != kPwmPins.end(); }
bool IsAnalogPin(int32_t pin) { return pin >= kFirstAnalogPin && pin < kPinCount; }

std::string LowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string PinName(int32_t pin) {
    if (pin >= 0 && pin < kFirstAnalogPin) return std::to_string(pin);
    if (IsAnalogPin(pin)) return "A" + std::to_string(pin - kFirstAnalogPin);
    return {};
}

int32_t PinNumberFromText(std::string text) {
    text = LowerAscii(std::move(text));
    if (text.size() == 1 && text[0] >= '0' && text[0] <= '9') return text[0] - '0';
    if (text.size() != 2) return -1;
    // Two-character texts are "10".."19" or "a0".."a5", so "a5" gives 19, while "07" and "20" give
    // -1.
    if (text[0] == '1' && text[1] >= '0' && text[1] <= '9') return 10 + (text[1] - '0');
    if (text[0] == 'a' && text[1] >= '0' && text[1] <= '5') return kFirstAnalogPin + (text[1] - '0');
    return -1;
}

bool PinByteFromText(std::string text, uint8_t* buffer, int32_t offset) {
    const int32_t pin = PinNumberFromText(std::move(text));
    if (pin < 0) return false;
    buffer[offset] = static_cast<uint8_t>(pin);
    return true;
}

int32_t ModeCodeFromName(const std::string& name) {
    for (size_t i = 0; i < kModes.size(); ++i)
        if (kModes[i].accepted != nullptr && name == kModes[i].accepted) return static_cast<int32_t>(i + 1);
    return -1;
}

std::string ModeNameFromCode(uint8_t code) {
    // Code 0 and codes above 14 fall outside the table.
    if (code >= 1 && code <= kModes.size()) return kModes[code - 1].reported;
    return "unknown";
}

std::vector<std::string> SplitString(std::string text, std::string delimiter) {
    std::vector<std::string> pieces;
    if (delimiter.empty()) {
        if (!text.empty()) pieces.push_back(std::move(text));
        return pieces;
    }
    size_t from = 0;
    while (from < text.size()) {
        const size_t at = text.find(delimiter, from);
        if (at == std::string::npos) {
            // ",a" gives "" and then "a".
            pieces.push_back(text.substr(from));
            break;
        }
        pieces.push_back(text.substr(from, at - from));
        from = at + delimiter.size();
        // The loop stops once from reaches the end, so without this a trailing delimiter would add
        // nothing: "a,b," gives "a", "b", "".
        if (from == text.size()) pieces.emplace_back();
    }
    return pieces;
}

}  // namespace corvalink

// A board on the fake platform's TCP that answers reads of inputs, analog values and its EEPROM,
// queries of the LCD, stepper and pin-mode state, echoes every write and set request and applies
// the LCD, stepper and pin-mode ones; tests may script the next replies.
#pragma once

#include <algorithm>
#include <array>
#include <deque>
#include <string>

#include "tests/unit/fake_platform.h"
#include "tests/unit/protocol_bytes.h"

// The LCD and stepper pre-check queries as the board receives them, in hex.
inline const std::string kLcdQuery = "04 07 0D 0A 00";
inline const std::string kStepperQuery = "04 09 0D 0A 00";

struct FakeBoard {
    uint8_t lcd = 0;
    uint8_t stepper = 0;
    std::array<uint8_t, 20> modes{};
    std::array<uint8_t, 20> digital{};
    std::array<uint16_t, 6> analog{};
    std::array<uint8_t, 1024> eeprom{};
    // Replies given before the board's own, one per request; "" lets the board answer.
    std::deque<std::string> scripted;

    std::string Answer(const std::string& request) {
        if (!scripted.empty()) {
            std::string next = scripted.front();
            scripted.pop_front();
            if (!next.empty()) return next;
        }
        const auto byte = [&](size_t i) -> uint8_t {
            return i < request.size() ? static_cast<uint8_t>(request[i]) : 0;
        };
        const std::string crlf = "\r\n";
        const std::string head = request.substr(0, 2);
        if (byte(0) == 4 && (byte(1) == 7 || byte(1) == 9))
            return head + static_cast<char>(byte(1) == 7 ? lcd : stepper) + crlf;
        if (byte(0) == 4 && byte(1) == 10 && byte(2) < 20)
            return request.substr(0, 3) + static_cast<char>(modes[byte(2)]) + crlf;
        if (byte(0) == 2 && byte(1) == 1 && byte(2) < 20)
            return request.substr(0, 3) + static_cast<char>(digital[byte(2)]) + crlf;
        if (byte(0) == 2 && byte(1) == 2 && byte(2) >= 14 && byte(2) < 20) {
            const uint16_t v = analog[byte(2) - 14];
            return request.substr(0, 3) + static_cast<char>(v >> 8) + static_cast<char>(v & 255) + crlf;
        }
        if (byte(0) == 2 && byte(1) == 3) {
            // The count asked for, but no more data than one TCP receive takes.
            const size_t address = byte(2) * 256u + byte(3);
            const size_t count = std::min<size_t>(byte(4) * 256u + byte(5), 247);
            std::string data;
            for (size_t i = 0; i < count; ++i) data += static_cast<char>(eeprom[(address + i) % eeprom.size()]);
            return request.substr(0, 6) + data + crlf;
        }
        if (byte(0) == 2 && (byte(1) == 4 || byte(1) == 5)) return head + '\0' + crlf;  // I2C and SPI
        if (byte(0) == 5 && byte(1) == 11) lcd = byte(2);
        if (byte(0) == 5 && byte(1) == 13) stepper = byte(2);
        if (byte(0) == 5 && byte(1) == 14 && byte(2) < 20) modes[byte(2)] = byte(3);
        return request;  // writes and sets: the echo
    }

    // Answers at `address` 5 ms after each request.
    void Attach(FakePlatform& fake, const std::string& address) {
        fake.boards[address].onSend = [this](FakePlatform& f, FakePlatform::Socket& s, const std::string& d, size_t) {
            s.ArriveAfterMs(f.now, 5, Answer(d));
        };
    }
};

// Everything the board at `address` received since `from`, " | " between requests.
inline std::string ReceivedSince(FakePlatform& fake, const std::string& address, size_t from) {
    std::string out;
    const auto& received = fake.boards[address].received;
    for (size_t i = from; i < received.size(); ++i) out += (out.empty() ? "" : " | ") + HexBytes(received[i].bytes);
    return out;
}

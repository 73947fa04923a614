// A board on the fake platform's TCP that answers the queries of the LCD and stepper state,
// reads of inputs and analog values, and echoes every write; tests may script the next replies.
#pragma once

#include <array>
#include <deque>
#include <string>

#include "tests/unit/fake_platform.h"
#include "tests/unit/protocol_bytes.h"

struct FakeBoard {
    uint8_t lcd = 0;
    uint8_t stepper = 0;
    std::array<uint8_t, 20> digital{};
    std::array<uint16_t, 6> analog{};
    // Replies given before the board's own, one per request; "" lets the board answer.
    std::deque<std::string> scripted;

    std::string Answer(const std::string& request) {
        if (!scripted.empty()) {
            std::string next = scripted.front();
            scripted.pop_front();
            if (!next.empty()) return next;
        }
        const auto byte = [&](size_t i) { return i < request.size() ? static_cast<uint8_t>(request[i]) : 0; };
        const std::string crlf = "\r\n";
        if (byte(0) == 4 && (byte(1) == 7 || byte(1) == 9))
            return request.substr(0, 2) + static_cast<char>(byte(1) == 7 ? lcd : stepper) + crlf;
        if (byte(0) == 2 && byte(1) == 1 && byte(2) < 20)
            return request.substr(0, 3) + static_cast<char>(digital[byte(2)]) + crlf;
        if (byte(0) == 2 && byte(1) == 2 && byte(2) >= 14 && byte(2) < 20) {
            const uint16_t v = analog[byte(2) - 14];
            return request.substr(0, 3) + static_cast<char>(v >> 8) + static_cast<char>(v & 255) + crlf;
        }
        return request;  // writes: the echo
    }

    // Answers at `address` 5 ms after each request.
    void Attach(FakePlatform& fake, const std::string& address) {
        fake.boards[address].onSend = [this](FakePlatform& f, FakePlatform::Socket& s, const std::string& d, size_t) {
            s.arrivals.push_back({f.now + 5000, Answer(d)});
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

// Boards on the fake platform that answer every request from a seeded generator: mostly with a
// well-formed reply of the request's kind and code, otherwise with one of the faults a real line
// or board produces (noise, cut or split replies, counts beyond the bytes sent, the E marker,
// replies over one TCP receive, silence, late or doubled replies, closed and reset connections,
// failing port calls).
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/unit/fake_platform.h"

// The one source of randomness of a run: a fixed seed gives the same calls and the same replies.
class Dice {
public:
    explicit Dice(uint64_t seed) : rng_(seed) {}
    uint32_t Below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(rng_() % n); }
    bool OneIn(uint32_t n) { return Below(n) == 0; }
    std::string Bytes(size_t n, uint32_t below = 256) {
        std::string s(n, '\0');
        for (char& c : s) c = static_cast<char>(Below(below));
        return s;
    }
    template <class C>
    auto Pick(const C& items) -> decltype(items[0]) {
        return items[Below(static_cast<uint32_t>(std::size(items)))];
    }

private:
    std::mt19937_64 rng_;
};

enum class Fault {
    none,
    noise,            // random bytes of random length
    headerThenNoise,  // the request's kind and code, then random bytes
    truncated,        // a well-formed reply cut short
    countTooLarge,    // a counted reply whose count promises more than follows
    errorMarker,      // 45 0D 0A
    errorMarkerBare,  // 45 alone
    wrongHeader,
    split,            // a well-formed reply in two parts, the second later
    overOneReceive,   // more than one TCP receive of 255 bytes takes
    silence,
    late,             // a well-formed reply after the polls or the receive bound
    twice,            // the reply, and the same reply again later (a stale reply for the next request)
    zeroFirst,        // a reply whose first byte is 00 (TCP reads it as nothing arrived)
    close,            // TCP: the board closes the connection
    reset,            // TCP: the board resets the connection
    readFails,        // serial: ReadFile fails from now on in this call
    writeFails,       // serial: the next write fails
    queueFails,       // serial: ClearCommError fails from now on in this call
    sendFails,        // TCP: the next send fails
    lineSpeed,        // serial: a well-formed reply at 115200 baud, perhaps with a pause in it
    writeStalls,      // serial: the port takes no data for the rest of this call
    count
};

inline const char* FaultName(Fault f) {
    static const char* const kNames[] = {
        "none",   "noise", "headerThenNoise", "truncated", "countTooLarge", "errorMarker", "errorMarkerBare",
        "wrongHeader", "split", "overOneReceive", "silence", "late", "twice", "zeroFirst", "close", "reset",
        "readFails", "writeFails", "queueFails", "sendFails", "lineSpeed", "writeStalls"};
    static_assert(sizeof kNames / sizeof kNames[0] == static_cast<size_t>(Fault::count));
    return kNames[static_cast<size_t>(f)];
}

// A reply of the request's kind and code as a board sends it, with generated values.
inline std::string WellFormedReply(const std::string& request, Dice& dice) {
    const auto b = [&](size_t i) { return i < request.size() ? static_cast<uint8_t>(request[i]) : uint8_t{0}; };
    const std::string head = request.substr(0, std::min<size_t>(2, request.size()));
    const std::string crlf = "\r\n";
    const auto one = [](uint32_t v) { return std::string(1, static_cast<char>(v)); };
    const auto counted = [&](size_t n) { return dice.Bytes(std::min<size_t>(n, 2000)); };
    switch (b(0)) {
        case 4:
            switch (b(1)) {
                case 1: case 3: case 4: return head + dice.Bytes(4) + crlf;
                case 2: return head + one(1 + dice.Below(3)) + crlf;
                case 5: return head + dice.Bytes(20, 15) + crlf;
                case 6: return head + dice.Bytes(6, 22) + crlf;
                case 7: case 9: return head + one(dice.Below(2)) + crlf;
                case 8: return head + dice.Bytes(4, 22) + crlf;
                case 10: return head + one(b(2)) + one(1 + dice.Below(14)) + crlf;
                case 13: case 19: return head + dice.Bytes(dice.Below(40), 255) + '\0' + crlf;
                case 14: return head + dice.Bytes(6) + crlf;
                case 15: case 16: case 17: return head + dice.Bytes(2) + crlf;
                case 18: return head + one(1 + dice.Below(2)) + crlf;
                default: return request;
            }
        case 2:
            switch (b(1)) {
                case 1: return head + one(b(2)) + one(dice.Below(2)) + crlf;
                case 2: return head + one(b(2)) + dice.Bytes(2) + crlf;
                case 3: return request.substr(0, 6) + counted(b(4) * 256u + b(5)) + crlf;
                case 4: case 5: return head + one(b(2)) + one(b(3)) + counted(b(3)) + crlf;
                default: return request;
            }
        case 3:
            switch (b(1)) {
                case 1: case 2: return head + one(b(2)) + '\0' + one(b(3)) + crlf;
                case 3: return head + one(b(2)) + '\0' + dice.Bytes(2) + crlf;
                case 4: return head + one(b(2)) + crlf;
                case 5: return request.substr(0, 6) + counted(b(4) * 256u + b(5)) + crlf;
                case 6: case 7: {
                    const uint32_t n = dice.Below(12);
                    return head + one(b(2)) + '\0' + one(n) + dice.Bytes(n) + crlf;
                }
                case 9: return head + one(b(2)) + '\0' + crlf;
                default: return request;
            }
        default:
            return request;  // set and reboot requests are echoed
    }
}

// What a board does with one request: bytes at times, and for TCP a close or a reset.
struct ReplyPlan {
    Fault fault = Fault::none;
    std::vector<TimedBytes> arrivals;
};

inline ReplyPlan PlanReply(const std::string& request, uint64_t now, bool tcp, Dice& dice) {
    ReplyPlan plan;
    const std::string good = WellFormedReply(request, dice);
    const auto at = [&](uint32_t ms) { return now + uint64_t{ms} * 1000; };
    const auto prompt = [&] { return at(1 + dice.Below(dice.OneIn(4) ? 2500 : 95)); };
    // About half the requests are answered well, so calls also get far enough to succeed.
    plan.fault = dice.OneIn(2) ? Fault::none : static_cast<Fault>(1 + dice.Below(static_cast<uint32_t>(Fault::count) - 1));
    const std::string head = request.substr(0, std::min<size_t>(2, request.size()));
    switch (plan.fault) {
        case Fault::noise:
            plan.arrivals.push_back({prompt(), dice.Bytes(dice.Below(dice.OneIn(4) ? 3000 : 40))});
            break;
        case Fault::headerThenNoise:
            plan.arrivals.push_back({prompt(), head + dice.Bytes(dice.Below(dice.OneIn(4) ? 600 : 30))});
            break;
        case Fault::truncated: {
            // Half the time just short of the end: the terminator and up to two bytes before it go.
            const auto n = static_cast<uint32_t>(good.size());
            const uint32_t cut = dice.OneIn(2) && n >= 3 ? n - 2 - dice.Below(std::min<uint32_t>(3, n - 2)) : dice.Below(n);
            plan.arrivals.push_back({prompt(), good.substr(0, cut)});
            break;
        }
        case Fault::countTooLarge: {
            // The count fields of read and write replies, and the text of others, promise more.
            std::string r = good;
            if (r.size() >= 6) {
                r[4] = static_cast<char>(dice.Below(256));
                r[5] = static_cast<char>(dice.Below(256));
                if (r[0] == 3 && (r[1] == 6 || r[1] == 7)) r[4] = static_cast<char>(0xFF);
            }
            plan.arrivals.push_back({prompt(), r});
            break;
        }
        case Fault::errorMarker: plan.arrivals.push_back({prompt(), "E\r\n"}); break;
        case Fault::errorMarkerBare: plan.arrivals.push_back({prompt(), "E"}); break;
        case Fault::wrongHeader: {
            std::string r = good;
            if (r.size() >= 2) r[1] = static_cast<char>(r[1] ^ (1 + dice.Below(255)));
            plan.arrivals.push_back({prompt(), r});
            break;
        }
        case Fault::split: {
            const size_t cut = dice.Below(static_cast<uint32_t>(good.size()) + 1);
            const uint64_t first = prompt();
            plan.arrivals.push_back({first, good.substr(0, cut)});
            plan.arrivals.push_back({first + uint64_t{1 + dice.Below(3000)} * 1000, good.substr(cut)});
            break;
        }
        case Fault::overOneReceive:
            plan.arrivals.push_back({prompt(), good.substr(0, good.size() - 2) + dice.Bytes(250 + dice.Below(400)) +
                                                   "\r\n"});
            break;
        case Fault::silence: break;
        case Fault::late: plan.arrivals.push_back({at(2000 + dice.Below(9000)), good}); break;
        case Fault::twice: {
            const uint64_t first = prompt();
            plan.arrivals.push_back({first, good});
            plan.arrivals.push_back({first + uint64_t{1 + dice.Below(500)} * 1000, good});
            break;
        }
        case Fault::zeroFirst: plan.arrivals.push_back({prompt(), std::string(1, '\0') + good.substr(1)}); break;
        case Fault::close:
        case Fault::reset:
        case Fault::sendFails:
            if (!tcp) plan.arrivals.push_back({prompt(), good});
            break;
        case Fault::lineSpeed:
            if (tcp) {
                plan.arrivals.push_back({prompt(), good});
            } else {
                const uint64_t start = prompt();
                const size_t pauseAt = dice.OneIn(2) ? dice.Below(static_cast<uint32_t>(good.size())) : std::string::npos;
                const uint32_t pauseMs = dice.Below(300);
                plan.arrivals = AtLineSpeed(start, good, pauseAt, pauseMs);
            }
            break;
        case Fault::readFails:
        case Fault::writeFails:
        case Fault::writeStalls:
        case Fault::queueFails:
        case Fault::none:
        case Fault::count:
            plan.arrivals.push_back({prompt(), good});
            break;
    }
    return plan;
}

// Keeps arrivals in time order, as the fake delivers them front first; nothing is no arrival.
inline void Schedule(std::deque<TimedBytes>& arrivals, const TimedBytes& bytes) {
    if (bytes.bytes.empty()) return;
    const auto it = std::upper_bound(arrivals.begin(), arrivals.end(), bytes.at,
                                     [](uint64_t at, const TimedBytes& t) { return at < t.at; });
    arrivals.insert(it, bytes);
}

// The hostile boards of one run: TCP boards by address and serial boards by port name, all
// answering from the run's dice. `faults` lists what was done, for the trace of a failure.
class HostileBoards {
public:
    HostileBoards(FakePlatform& fake, Dice& dice) : fake_(fake), dice_(dice) {}

    void AddTcp(const std::string& address) {
        fake_.boards[address].onSend = [this](FakePlatform& f, FakePlatform::Socket& s, const std::string& d, size_t) {
            if (s.peerClosed || s.reset) return;
            const ReplyPlan plan = PlanReply(d, f.now, true, dice_);
            Note(plan.fault);
            if (plan.fault == Fault::close) s.peerClosed = true;
            if (plan.fault == Fault::reset) s.reset = true;
            if (plan.fault == Fault::sendFails) f.sendFailures = 1;
            for (const TimedBytes& t : plan.arrivals) Schedule(s.arrivals, t);
        };
    }

    void AddSerial(const std::string& name) {
        fake_.AddPort(name).onWrite = [this](FakePlatform::Port& p, const std::string& d, size_t) {
            const ReplyPlan plan = PlanReply(d, fake_.now, false, dice_);
            Note(plan.fault);
            if (plan.fault == Fault::readFails) p.readFails = true;
            if (plan.fault == Fault::writeFails) p.writeFailures = 1;
            if (plan.fault == Fault::queueFails) p.clearErrorsFails = true;
            if (plan.fault == Fault::writeStalls) p.stuck = true;
            for (const TimedBytes& t : plan.arrivals) Schedule(p.arrivals, t);
        };
    }

    // Port failures last for the call that met them.
    void EndCall() {
        for (auto& [name, port] : fake_.ports) {
            port.readFails = false;
            port.writeFailures = 0;
            port.clearErrorsFails = false;
            port.stuck = false;
        }
        fake_.sendFailures = 0;
        faults.clear();
    }

    std::string faults;

private:
    void Note(Fault f) {
        if (!faults.empty()) faults += ",";
        faults += FaultName(f);
    }
    FakePlatform& fake_;
    Dice& dice_;
};

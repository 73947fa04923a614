// Measures the plug-in: its CPU time per call on a transport that answers at once, the wall
// time of a TCP read against a simulated board, the process's memory over many calls and the
// size of the shipped DLL. Prints each figure with its target; not a test.
//
//   bench.exe [--board ADDRESS] [--serial COMn] [--refused ADDRESS] [--quick]
//
// --board: a simulated board listening there (port 5001) for the TCP figure; without it that
// figure is left out. --serial: a simulated board on that port, sending at the line's speed,
// for the figure of a long serial read; without it that figure is left out. --refused: an address where nothing listens, so that connects refused by
// the real Windows calls join the memory run. --quick: a few calls of each kind, results
// checked, nothing judged (a smoke run for the test suite).
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "frame/entry.h"
#include "link/connection.h"
#include "link/errors.h"
#include "link/exchange.h"
#include "link/platform.h"
#include "link/registry.h"
#include "protocol/frame.h"
#include "testing/standin/standin_control.h"
#include "testing/testhost/plugin_host.h"
#include "tests/bench/instant_platform.h"
#include "tests/unit/linked_plugin.h"

namespace {

constexpr double kBoardCallTargetUs = 50.0;
constexpr double kLastErrorTargetUs = 10.0;
constexpr double kTcpFloorMs = 100.0;
// Judged on the median: single calls are stretched by whatever else the machine does, as the
// same exchange made without the plug-in shows.
constexpr double kTcpMarginMs = 5.0;
constexpr int kTcpCalls = 20;
constexpr int kSerialReadBytes = 1500;
constexpr int kSerialCalls = 10;
// A 1,500-byte reply takes longer than one poll on the line: it is whole at the second poll.
constexpr double kSerialFloorMs = 200.0;
constexpr double kSerialMarginMs = 10.0;
constexpr int kMemoryEarlyCalls = 100;
constexpr int kMemoryCalls = 10000;
constexpr uint64_t kMemoryGrowthTarget = 1u << 20;
// Thread times under Wine move in steps of several milliseconds: each CPU figure runs until
// this much CPU time has been spent, so that the step is below 1 % of it.
constexpr double kMinCpuSeconds = 2.0;
constexpr double kMaxWallSeconds = 30.0;
constexpr int kQuickCalls = 20;

struct Options {
    std::string board = "127.0.0.2";  // also the in-process board's name
    bool tcp = false;
    std::string refused;
    std::string serial;
    bool quick = false;
};

struct Call {
    const char* name;
    std::vector<std::string> params;
    std::string expected;  // the result; "*" for any
    bool realPlatform = false;  // through the real Windows calls, not the instant transport
};

int failures = 0;
int missed = 0;

void Fail(const Call& call, const std::string& result) {
    if (++failures <= 10) {
        std::string line = call.name;
        for (const auto& p : call.params) line += " \"" + p + "\"";
        std::printf("  UNEXPECTED: %s answered \"%s\", not \"%s\"\n", line.c_str(), result.c_str(),
                    call.expected.c_str());
    }
}

bool Run(const Call& call) {
    std::string result;
    int32_t answer = -1;
    if (!testhost::CallRegistered(call.name, call.params, 11, result, &answer) || answer != 0 ||
        (call.expected != "*" && result != call.expected)) {
        Fail(call, result);
        return false;
    }
    return true;
}

uint64_t ThreadCpu100ns() {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
    const auto value = [](const FILETIME& f) { return (uint64_t{f.dwHighDateTime} << 32) | f.dwLowDateTime; };
    return value(kernel) + value(user);
}

double NowSeconds() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) / frequency;
}

// The smallest step the thread's CPU clock moves by, in microseconds, over a few steps.
double CpuClockStepUs() {
    const double end = NowSeconds() + 1.0;
    uint64_t step = UINT64_MAX;
    uint64_t last = ThreadCpu100ns();
    for (int seen = -1; seen < 5 && NowSeconds() < end;) {
        const uint64_t now = ThreadCpu100ns();
        if (now == last) continue;
        if (++seen > 0) step = std::min(step, now - last);  // the first change ends a partial step
        last = now;
    }
    return step == UINT64_MAX ? 0.0 : static_cast<double>(step) / 10.0;
}

const char* Verdict(bool met) {
    if (!met) ++missed;
    return met ? "met" : "MISSED";
}

void PrintCpuFigure(const char* what, const Call& call, double targetUs, const Options& options) {
    for (int i = 0; i < kQuickCalls; ++i) Run(call);  // warm
    const int batch = options.quick ? kQuickCalls : 200;
    int calls = 0;
    const uint64_t cpuStart = ThreadCpu100ns();
    const double wallStart = NowSeconds();
    double cpuSeconds = 0;
    double wallSeconds = 0;
    do {
        for (int i = 0; i < batch; ++i) Run(call);
        calls += batch;
        cpuSeconds = static_cast<double>(ThreadCpu100ns() - cpuStart) / 1e7;
        wallSeconds = NowSeconds() - wallStart;
    } while (!options.quick && cpuSeconds < kMinCpuSeconds && wallSeconds < kMaxWallSeconds);
    const double cpuUs = cpuSeconds * 1e6 / calls;
    const double wallUs = wallSeconds * 1e6 / calls;
    std::printf("%s\n  %.2f us CPU per call (%.2f us wall), %d calls; target below %.0f us: %s\n", what, cpuUs,
                wallUs, calls, targetUs, options.quick ? "not judged (quick run)" : Verdict(cpuUs < targetUs));
}

struct Spread {
    double min, median, max;
};

Spread SpreadOf(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    const size_t n = ms.size();
    return {ms.front(), n % 2 == 1 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2, ms.back()};
}

// The same exchange straight on Windows Sockets (send, the protocol's wait, select, recv), so
// that what the machine and the simulator add shows apart from the plug-in.
std::vector<double> DirectExchangesMs(const std::string& address) {
    std::vector<double> ms;
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return ms;
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<u_short>(corvalink::kTcpPort));
    if (s != INVALID_SOCKET && inet_pton(AF_INET, address.c_str(), &to.sin_addr) == 1 &&
        connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
        const char request[] = {corvalink::kMsgRead, 1, 7, 0x0D, 0x0A};  // input 7
        char reply[256];
        for (int i = 0; i < kTcpCalls; ++i) {
            const double start = NowSeconds();
            send(s, request, sizeof request, 0);
            Sleep(corvalink::kTcpReceiveWaitMs);
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(s, &readable);
            timeval bound{2, 0};
            if (select(0, &readable, nullptr, nullptr, &bound) != 1 || recv(s, reply, sizeof reply, 0) <= 0) break;
            ms.push_back((NowSeconds() - start) * 1e3);
        }
    }
    if (s != INVALID_SOCKET) closesocket(s);
    WSACleanup();
    return ms;
}

void PrintTcpFigure(const Options& options) {
    std::printf("Zentilo_Read(\"%s\"; \"inputState\"; 7) over TCP to the simulated board, wall time\n",
                options.board.c_str());
    corvalink::SetPlatform(nullptr);
    const Call connect{"Zentilo_Connect", {options.board}, "0"};
    const Call read{"Zentilo_Read", {options.board, "inputState", "7"}, "1"};
    const Call disconnect{"Zentilo_Disconnect", {options.board}, "0"};
    if (!Run(connect)) {
        std::printf("  not measured: no board answers at %s\n", options.board.c_str());
        ++missed;
        return;
    }
    std::vector<double> ms;
    for (int i = 0; i < kTcpCalls; ++i) {
        const double start = NowSeconds();
        Run(read);
        ms.push_back((NowSeconds() - start) * 1e3);
    }
    Run(disconnect);
    const Spread plugin = SpreadOf(ms);
    std::printf("  min %.2f ms, median %.2f ms, max %.2f ms over %d calls; the protocol's floor is %.0f ms\n",
                plugin.min, plugin.median, plugin.max, kTcpCalls, kTcpFloorMs);
    std::printf("  target within %.0f ms of the floor, judged on the median: %s (median %+.2f ms, max %+.2f ms)\n",
                kTcpMarginMs, Verdict(plugin.median - kTcpFloorMs <= kTcpMarginMs), plugin.median - kTcpFloorMs,
                plugin.max - kTcpFloorMs);
    const std::vector<double> direct = DirectExchangesMs(options.board);
    if (direct.size() == static_cast<size_t>(kTcpCalls)) {
        const Spread d = SpreadOf(direct);
        std::printf("  for comparison, the same exchange straight on Windows Sockets without the plug-in:\n"
                    "  min %.2f ms, median %.2f ms, max %.2f ms\n",
                    d.min, d.median, d.max);
    }
}

void PrintSerialFigure(const Options& options) {
    const std::string size = std::to_string(kSerialReadBytes);
    std::printf("Zentilo_Read(\"%s\"; \"eeprom\"; \"text\"; 0; %s) over a serial line at 115200 baud, wall time\n",
                options.serial.c_str(), size.c_str());
    corvalink::SetPlatform(nullptr);
    if (!Run({"Zentilo_Connect", {options.serial}, "0"})) {
        std::printf("  not measured: %s could not be opened\n", options.serial.c_str());
        ++missed;
        return;
    }
    std::vector<double> ms;
    for (int i = 0; i < kSerialCalls; ++i) {
        std::string result;
        int32_t answer = -1;
        const double start = NowSeconds();
        testhost::CallRegistered("Zentilo_Read", {options.serial, "eeprom", "text", "0", size}, 11, result, &answer);
        ms.push_back((NowSeconds() - start) * 1e3);
        // Text up to the first zero byte: the simulated board's EEPROM holds no zero there.
        if (answer != 0 || result.size() != static_cast<size_t>(kSerialReadBytes)) {
            Fail({"Zentilo_Read", {options.serial, "eeprom", "text", "0", size}, "1500 bytes"}, result.substr(0, 40));
        }
    }
    Run({"Zentilo_Disconnect", {options.serial}, "0"});
    // The request's 8 bytes and the reply's 8 + 1500, 10 bit times each.
    const double lineMs = (8.0 + 8.0 + kSerialReadBytes) * 10.0 * 1000.0 / corvalink::kSerialBaudRate;
    const Spread serial = SpreadOf(ms);
    std::printf("  min %.2f ms, median %.2f ms, max %.2f ms over %d calls; the line itself takes %.1f ms for\n"
                "  those bytes, and polls come every %u ms, so the reply is whole at the poll at %.0f ms\n",
                serial.min, serial.median, serial.max, kSerialCalls, lineMs, corvalink::kReplyPollMs, kSerialFloorMs);
    std::printf("  target within %.0f ms of that poll, judged on the median: %s (median %+.2f ms)\n", kSerialMarginMs,
                Verdict(serial.median - kSerialFloorMs <= kSerialMarginMs), serial.median - kSerialFloorMs);
}

struct Memory {
    uint64_t privateBytes;
    uint64_t workingSet;
};

Memory ProcessMemory() {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                         sizeof counters);
    // Both are the commit charge on Windows; Wine fills only PagefileUsage.
    const uint64_t privateBytes = counters.PrivateUsage != 0 ? counters.PrivateUsage : counters.PagefileUsage;
    return {privateBytes, counters.WorkingSetSize};
}

std::string Kib(uint64_t bytes) { return std::to_string(bytes / 1024) + " KiB"; }

std::string Growth(uint64_t before, uint64_t after) {
    if (after >= before) return "+" + std::to_string((after - before) / 1024) + " KiB";
    return "-" + std::to_string((before - after) / 1024) + " KiB";
}

// Every board function, answered and refused, watches polled on idle, boards connected,
// rebooted and disconnected; connects refused by the real Windows calls when an address is given.
std::vector<Call> MemoryMix(const Options& o) {
    const std::string& b = o.board;
    std::vector<Call> mix{
        {"Zentilo_Connect", {b}, "0"},
        {"Zentilo_Read", {b, "inputState", "7"}, "1"},
        {"Zentilo_Read", {b, "noSuchValue", "7"}, "?"},
        {"Zentilo_Read", {b, "inputState", "99"}, "?"},
        {"Zentilo_Read", {b, "eeprom", "0", "4"}, "?"},  // the board answers E
        {"Zentilo_Read", {"COM77", "inputState", "7"}, "?"},
        {"Zentilo_Read", {"", "inputState", "7"}, "?"},
        {"Zentilo_Get", {"firmwareVersion", b}, "1.0.1.0"},
        {"Zentilo_Get", {"lastErrorMessage"}, "No error"},
        {"Zentilo_Get", {"lastError"}, "0"},
        {"Zentilo_Get", {"connectedDevices"}, b},
        {"Zentilo_Get", {"noSuchSelector"}, "?"},
        {"Zentilo_Get", {"stepperSpeed", b}, "?"},  // the board answers E to the stepper check
        {"Zentilo_Write", {b, "outputState", "13", "1"}, "0"},
        {"Zentilo_Write", {b, "outputState", "x", "1"}, "?"},
        {"Zentilo_Set", {"lanType", "wifi", b}, "wifi"},
        {"Zentilo_Set", {"lanType", "carrierPigeon", b}, "?"},
        {"Zentilo_SetScriptEvent", {b, "onInputChange", "Changed", "7"}, "0"},
        {"Zentilo_SetScriptEvent", {b, "onInputChange", ""}, "0"},
        {"Zentilo_Connect", {b}, "?"},  // already connected
        {"Zentilo_Connect", {"COM78"}, "?"},
        {"Zentilo_Reboot", {b}, "0"},
        {"Zentilo_Disconnect", {b}, "0"},
        {"Zentilo_Disconnect", {b}, "?"},
    };
    if (!o.refused.empty()) {
        mix.push_back({"Zentilo_Connect", {o.refused}, "?", true});
        mix.push_back({"Zentilo_Connect", {"COM79"}, "?", true});
    }
    return mix;
}

void PrintMemoryFigure(LinkedPlugin& plugin, InstantPlatform& instant, const Options& options) {
    const std::vector<Call> mix = MemoryMix(options);
    const int total = options.quick ? 2 * static_cast<int>(mix.size()) : kMemoryCalls;
    const int early = options.quick ? static_cast<int>(mix.size()) : kMemoryEarlyCalls;
    Memory atEarly{};
    for (int i = 0; i < total;) {
        const Call& call = mix[static_cast<size_t>(i) % mix.size()];
        corvalink::SetPlatform(call.realPlatform ? nullptr : &instant);
        Run(call);
        ++i;
        if (std::string(call.name) == "Zentilo_SetScriptEvent" && call.params.back() == "7") {
            plugin.Send(corvalink::kHostMsgIdle, corvalink::kIdleUserIdle);  // polls the watch, starts its script
        }
        // The stand-in host logs each script start and evaluation: its bookkeeping, not ours.
        if (i % static_cast<int>(mix.size()) == 0) Standin_ClearLog();
        if (i == early) atEarly = ProcessMemory();
    }
    corvalink::SetPlatform(&instant);
    const Memory atEnd = ProcessMemory();
    std::printf("Memory after %d and after %d calls: a mix of %zu board calls, answers and failures%s\n", early,
                total, mix.size(), options.refused.empty() ? "" : ",\n  connects refused through Windows Sockets");
    const bool privateMet = atEnd.privateBytes <= atEarly.privateBytes + kMemoryGrowthTarget;
    const bool workingMet = atEnd.workingSet <= atEarly.workingSet + kMemoryGrowthTarget;
    const char* judged = "not judged (quick run)";
    std::printf("  private bytes %s -> %s (%s); target growth at most 1024 KiB: %s\n",
                Kib(atEarly.privateBytes).c_str(), Kib(atEnd.privateBytes).c_str(),
                Growth(atEarly.privateBytes, atEnd.privateBytes).c_str(), options.quick ? judged : Verdict(privateMet));
    std::printf("  working set   %s -> %s (%s); target growth at most 1024 KiB: %s\n",
                Kib(atEarly.workingSet).c_str(), Kib(atEnd.workingSet).c_str(),
                Growth(atEarly.workingSet, atEnd.workingSet).c_str(), options.quick ? judged : Verdict(workingMet));
}

void PrintDllSize() {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dll(path, n);
    dll = dll.substr(0, dll.find_last_of(L"\\/") + 1) + L"Corvalink.fmx64";
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(dll.c_str(), GetFileExInfoStandard, &data)) {
        std::printf("Corvalink.fmx64: not found beside the benchmark\n");
        return;
    }
    const uint64_t size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    std::printf("Corvalink.fmx64: %llu bytes (%s); target below 2048 KiB, as the binary check requires\n",
                static_cast<unsigned long long>(size), Kib(size).c_str());
}

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--quick") {
            options.quick = true;
        } else if (arg == "--board" && i + 1 < argc) {
            options.board = argv[++i];
            options.tcp = true;
        } else if (arg == "--serial" && i + 1 < argc) {
            options.serial = argv[++i];
        } else if (arg == "--refused" && i + 1 < argc) {
            options.refused = argv[++i];
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: bench.exe [--board ADDRESS] [--serial COMn] [--refused ADDRESS] [--quick]\n");
        return 2;
    }
    const int64_t liveAtStart = Standin_LiveObjects();
    LinkedPlugin plugin;
    const int64_t initResult = plugin.Init(55, 0);
    if (initResult != corvalink::kPluginApiVersion) {
        std::fprintf(stderr, "the plug-in did not initialise (%lld)\n", static_cast<long long>(initResult));
        return 1;
    }
    InstantPlatform instant(options.board);
    corvalink::SetPlatform(&instant);
    std::printf("Corvalink benchmark%s.\n"
                "Calls go through the stand-in host, as in the tests: every figure includes the stand-in's\n"
                "own work (its host objects, the parameters and the result). CPU figures use a transport\n"
                "inside the process that answers at once; the thread's CPU clock moves in steps of %.0f us.\n\n",
                options.quick ? " (quick run: a few calls, nothing judged)" : "", CpuClockStepUs());

    PrintMemoryFigure(plugin, instant, options);
    corvalink::SetPlatform(&instant);
    Run({"Zentilo_Disconnect", {options.board}, "*"});  // where the mix stopped, it may be connected
    Run({"Zentilo_Connect", {options.board}, "0"});
    PrintCpuFigure("Zentilo_Read(board; \"inputState\"; 7), instant transport",
                   {"Zentilo_Read", {options.board, "inputState", "7"}, "1"}, kBoardCallTargetUs, options);
    PrintCpuFigure("Zentilo_Get(\"firmwareVersion\"; board), instant transport",
                   {"Zentilo_Get", {"firmwareVersion", options.board}, "1.0.1.0"}, kBoardCallTargetUs, options);
    PrintCpuFigure("Zentilo_Get(\"lastError\")", {"Zentilo_Get", {"lastError"}, "0"}, kLastErrorTargetUs, options);
    Run({"Zentilo_Disconnect", {options.board}, "0"});

    if (options.tcp)
        PrintTcpFigure(options);
    else
        std::printf("TCP read against a simulated board: not run (no --board given)\n");
    if (!options.serial.empty())
        PrintSerialFigure(options);
    else
        std::printf("Serial read against a simulated board: not run (no --serial given)\n");
    PrintDllSize();

    plugin.Send(corvalink::kHostMsgShutdown, 0);
    corvalink::SetPlatform(nullptr);
    const int64_t left = Standin_LiveObjects() - liveAtStart;
    std::printf("\nHost objects left alive: %lld; unexpected results: %d; targets missed: %d\n",
                static_cast<long long>(left), failures, missed);
    return failures > 0 || left != 0 ? 1 : (missed > 0 ? 3 : 0);
}

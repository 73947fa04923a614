// Every registered function called as the host calls it, with generated parameter lists, against
// boards on the fake platform that answer with generated or hostile replies; idle messages,
// connects and disconnects, and host operations that fail on the n-th call, interleaved. After
// every step: the host got 0, a failure answered "?" with a stored code and message, a success
// stored {0, "No error"}, no host object is left alive, no port, socket or Windows Sockets start
// is leaked, and the call ended within the protocol's waits. Virtual time, fixed seeds: the seed
// of a failure is printed, and CORVALINK_ROBUST_SEED=<seed> runs that one alone.
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame/entry.h"
#include "frame/version.h"
#include "functions/get.h"
#include "link/errors.h"
#include "link/registry.h"
#include "protocol/events.h"
#include "protocol/pins.h"
#include "protocol/read.h"
#include "protocol/set_payloads.h"
#include "protocol/write.h"
#include "testing/standin/standin_control.h"
#include "testing/text_codec.h"
#include "tests/robustness/hostile_board.h"
#include "tests/unit/handler_fixture.h"
#include "tests/unit/fake_board.h"
#include "tests/unit/linked_plugin.h"
#include "tests/unit/standin_fixture.h"

using namespace corvalink;

namespace {

using Units = std::u16string;
using Pool = std::vector<Units>;

// kSeeds seeds of kSteps steps each. Two sessions, so the last error is checked per session and a
// call in one session must not disturb the other's entry.
constexpr uint64_t kSeeds = 300;
constexpr int kSteps = 100;
constexpr uint64_t kSessions[] = {11, 12};
// These are stored before every call. A call that must leave the last error alone keeps them, and
// every other call must replace them.
constexpr int32_t kSentinelCode = -31337;
constexpr char kSentinelMessage[] = "left by the test";
// The longest call: "availableBoards" probing nine silent ports, or thirteen EEPROM windows
// each answered at the last poll.
constexpr uint64_t kCallBoundUs = 130'000'000;

const char* const kTcpBoards[] = {"127.0.0.2", "127.0.0.3"};
const char* const kSerialBoards[] = {"COM1", "COM3", "COM4"};

// After every step AllRegistered checks that each of these is still registered with the host.
const char* const kFunctions[] = {"Zentilo_Version", "Zentilo_Get",     "Zentilo_Set",
                                  "Zentilo_Read",    "Zentilo_Write",   "Zentilo_Connect",
                                  "Zentilo_Disconnect", "Zentilo_SetScriptEvent", "Zentilo_Reboot"};

// Candidates for the host operation that throws on its n-th call in a step.
const char* const kHostOperations[] = {
    "FM_Text_Constructor1", "FM_Text_Assign",      "FM_Text_AssignUnicode", "FM_Text_AppendText",
    "FM_Text_GetSize",      "FM_Text_GetUnicode",  "FM_Text_Find",          "FM_Text_DeleteText",
    "FM_Text_Lowercase",    "FM_Text_operatorEQ",  "FM_Data_Constructor1",  "FM_Data_GetLocale",
    "FM_Data_SetAsText",    "FM_Data_GetAsText",   "FM_DataVect_Size",      "FM_DataVect_AtAsText",
    "FM_ExprEnv_RegisterExternalFunction", "FM_ExprEnv_UnRegisterExternalFunction", "FM_ExprEnv_Evaluate",
    "FM_ExprEnv_SessionID", "FM_QuadChar_Constructor2"};

Units U(const std::string& utf8) { return testing_text::FromUtf8(utf8); }
std::string Utf8(const Units& units) { return testing_text::ToUtf8(units); }

Pool FromWords(std::initializer_list<const char*> words) {
    Pool pool;
    for (const char* w : words) pool.push_back(U(w));
    return pool;
}

// Accepts any array or container of C strings, such as the selector tables of the functions.
template <class Table>
Pool FromTable(const Table& table) {
    Pool pool;
    for (const char* w : table) pool.push_back(U(w));
    return pool;
}

Pool Joined(std::initializer_list<Pool> pools) {
    Pool all;
    for (const Pool& p : pools) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Texts no function expects: blanks, characters outside ASCII and outside the ANSI code page
// (which the host's text turns into "?" or a look-alike), lone surrogates, long texts.
Pool Hostile() {
    Pool pool = FromWords({"", " ", "\t \r\n", "\xC3\xA9", "\xC3\xBF\xE2\x82\xAC", "\xE4\xB8\xAD\xE6\x96\x87",
                           "\xF0\x9F\x98\x80", "\xEF\xBC\x93", "\xC4\xB0", "\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x97."
                           "\xEF\xBC\x90.\xEF\xBC\x90.\xEF\xBC\x92", "?", "0\xE2\x80\x8B", "\r\n"});
    // Lone surrogates, one high and one low, plus a port name that ends in a high surrogate, none
    // of which can be converted as UTF-16 pairs.
    pool.push_back(Units(1, char16_t(0xD800)));
    pool.push_back(Units(1, char16_t(0xDFFF)));
    pool.push_back(u"COM3" + Units(1, char16_t(0xDBFF)));
    // Two adjacent lengths of one-unit text, then longer texts of digits and of a non-ASCII
    // character.
    pool.push_back(Units(2041, u'x'));
    pool.push_back(Units(2042, u'x'));
    pool.push_back(Units(5000, u'7'));
    pool.push_back(Units(3000, u'\u4E2D'));
    // 1500 repetitions of "1;" make a 3000-unit list with 1500 entries.
    Units list;
    for (int i = 0; i < 1500; ++i) list += u"1;";
    pool.push_back(list);
    return pool;
}

const Pool& Ids() {
    // "-1" is listed twice, so Pick returns it twice as often as any other id. The list also holds
    // unknown ports, a lowercase port name, an address with an octet above 255, and forms with a
    // leading blank or a leading zero.
    static const Pool pool = FromWords({"127.0.0.2", "127.0.0.3", "127.0.0.4", "COM1", "COM3", "COM4", "-1", "-1",
                                        "COM9", "com3", "999.1.1.1", " 127.0.0.2", "all", "127.0.0.02"});
    return pool;
}

const Pool& Numbers() {
    // Values at and just beyond the 8-, 16-, 32- and 64-bit limits, plus hex, comma and period
    // fractions, exponents that overflow or underflow, inf and nan, trailing letters, blanks and
    // signs.
    static const Pool pool = FromWords({"0", "1", "2", "3", "5", "7", "9", "10", "13", "14", "19", "20", "-1", "-7",
                                        "-128", "-129", "-32768", "-32769", "55", "255", "256", "1000", "1001",
                                        "65535", "65536", "699", "700", "701",
                                        "2147483647", "2147483648", "-2147483648", "-2147483649", "4294967296",
                                        "9223372036854775807", "-9223372036854775809", "99999999999999999999",
                                        "1e300", "-1e300", "inf", "nan", "0x1F", "0.5", "0,25", "440,5", "12abc",
                                        " 7", "7 ", "+5", "-0", "3.9e-320", "1e-400"});
    return pool;
}

const Pool& Pins() {
    static const Pool pool = FromWords({"A0", "a1", "A5", "A6", "a9", "0", "2", "3", "7", "9", "13", "14", "19"});
    return pool;
}

const Pool& Words() {
    static const Pool pool = FromWords({"text", "number", "TEXT", "servo", "Stepper", "on", "off", "none",
                                        "ethernet", "wifi", "step", "run", "digitalOutput", "analogoutput",
                                        "internalPullup", "analogInput", "0", "1", "Hello"});
    return pool;
}

const Pool& Lists() {
    static const Pool pool = FromWords({"1;2;3", "0x1F;17;010", ";;", "rs=12;e=11;d4=5;d5=4;d6=3;d7=2",
                                        "in1=8;in2=9;in3=10;in4=11", "rx=2;tx=3", "rx=2;rx=3", "DE:AD:BE:EF:FE:ED",
                                        "de-ad-be-ef-fe-0d", "192.168.0.177", "255.255.255", "1.2.3.4.5", "0x0D",
                                        "0x0a", "0xZZ", "0x"});
    return pool;
}

// The parameters each function takes, by position: words it knows, in any case.
struct Shape {
    const char* function;
    // One pool per parameter index; an index past the end draws from every pool.
    std::vector<Pool> positions;
};

std::vector<Shape> Shapes() {
    // Every word a value parameter might take, shared by Set and Write.
    const Pool values = Joined({Numbers(), Pins(), Words(), Lists()});
    const Pool scripts = FromWords({"Pressed", "Level", "", "\xE4\xB8\xAD\xE6\x96\x87 script"});
    // Built once through ShapeOf; each entry's first pool is the function's own selector table
    // from its header.
    return {
        {"Zentilo_Version", {FromTable(kVersionFormats)}},
        {"Zentilo_Get", {FromTable(kGetSelectors), Ids(), Pins()}},
        {"Zentilo_Set", {FromTable(kSetSelectors), values, Ids(), Pins()}},
        {"Zentilo_Read", {Ids(), FromTable(kReadValueIDs), Joined({Pins(), Words(), Lists()}), Numbers(), Numbers()}},
        {"Zentilo_Write", {Ids(), FromTable(kWriteValueIDs), Joined({Pins(), Words(), Numbers()}), values, Numbers(),
                           values}},
        {"Zentilo_Connect", {Ids()}},
        {"Zentilo_Disconnect", {Ids()}},
        {"Zentilo_Reboot", {Ids()}},
        {"Zentilo_SetScriptEvent", {Ids(), FromTable(kEventNames), scripts, Pins(), Numbers(), Numbers()}},
    };
}

// ASCII letters flipped at random: the host matches words without regard to case.
Units AnyCase(Units word, Dice& dice) {
    // Each unit has a one-in-three chance of being flipped, and only ASCII letters change. "long"
    // might become "lOnG".
    for (char16_t& c : word) {
        if (!dice.OneIn(3)) continue;
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        else if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return word;
}

// Calls that do what a user would do, one per value word; "@" stands for a board's connectionID.
struct Template {
    const char* function;
    std::vector<const char*> params;
};

const std::vector<Template>& Templates() {
    // Each template is a call a user could make. "@" is filled in by GenerateParameters and never
    // sent as it is.
    static const std::vector<Template> templates{
        {"Zentilo_Version", {"long"}},
        {"Zentilo_Version", {}},
        {"Zentilo_Get", {"lastError"}},
        {"Zentilo_Get", {"lastErrorMessage"}},
        {"Zentilo_Get", {"connectedDevices"}},
        {"Zentilo_Get", {"availableBoards"}},
        {"Zentilo_Get", {"firmwareVersion", "@"}},
        {"Zentilo_Get", {"lanType"}},
        {"Zentilo_Get", {"ethernet", "@"}},
        {"Zentilo_Get", {"ethernetSubnetMask"}},
        {"Zentilo_Get", {"ethernetMAC", "@"}},
        {"Zentilo_Get", {"boardInfo", "@"}},
        {"Zentilo_Get", {"lcdSetting"}},
        {"Zentilo_Get", {"lcdEnabled", "@"}},
        {"Zentilo_Get", {"stepperSetting"}},
        {"Zentilo_Get", {"stepperEnabled", "@"}},
        {"Zentilo_Get", {"pinSetting", "@", "13"}},
        {"Zentilo_Get", {"stepperSpeed", "@"}},
        {"Zentilo_Get", {"stepperAcceleration"}},
        {"Zentilo_Get", {"stepperMaxSpeed", "@"}},
        {"Zentilo_Get", {"stepperMode", "@"}},
        {"Zentilo_Get", {"wifi", "@"}},
        {"Zentilo_Set", {"cursorOn", "1", "@"}},
        {"Zentilo_Set", {"cursorBlink", "0"}},
        {"Zentilo_Set", {"lanType", "wifi", "@"}},
        {"Zentilo_Set", {"ethernetIP", "192.168.0.10", "@"}},
        {"Zentilo_Set", {"ethernetSubnetMask", "255.255.255.0"}},
        {"Zentilo_Set", {"wifiSetting", "rx=2;tx=3", "@"}},
        {"Zentilo_Set", {"wifiSSID", "net", "@"}},
        {"Zentilo_Set", {"wifiPassword", "secret"}},
        {"Zentilo_Set", {"ethernetMAC", "DE:AD:BE:EF:FE:ED", "@"}},
        {"Zentilo_Set", {"lcdSetting", "rs=12;e=11;d4=5;d5=4;d6=3;d7=2", "@"}},
        {"Zentilo_Set", {"lcdEnabled", "1", "@"}},
        {"Zentilo_Set", {"stepperSetting", "in1=8;in2=9;in3=10;in4=11", "@"}},
        {"Zentilo_Set", {"stepperEnabled", "1"}},
        {"Zentilo_Set", {"pinSetting", "digitalOutput", "@", "7"}},
        {"Zentilo_Set", {"stepperVelocity", "300", "@"}},
        {"Zentilo_Set", {"stepperAcceleration", "100"}},
        {"Zentilo_Set", {"stepperMaxVelocity", "500", "@"}},
        {"Zentilo_Set", {"stepperEngaged", "1", "@"}},
        {"Zentilo_Set", {"stepperMode", "run", "@"}},
        {"Zentilo_Set", {"inlineDocumentation", "on"}},
        {"Zentilo_Read", {"@", "inputState", "7"}},
        {"Zentilo_Read", {"@", "sensorRawValue", "A0"}},
        {"Zentilo_Read", {"@", "temperature", "A1"}},
        {"Zentilo_Read", {"@", "voltage", "A5"}},
        {"Zentilo_Read", {"@", "eeprom", "text", "0", "40"}},
        {"Zentilo_Read", {"@", "eeprom", "number", "10", "8"}},
        {"Zentilo_Read", {"@", "iic", "0x20", "2", "0x01"}},
        {"Zentilo_Read", {"@", "spi", "10", "1", "0xFF"}},
        {"Zentilo_Write", {"@", "outputState", "13", "1"}},
        {"Zentilo_Write", {"@", "analogWrite", "9", "128"}},
        {"Zentilo_Write", {"@", "motorPosition", "servo", "90", "9"}},
        {"Zentilo_Write", {"@", "motorPosition", "stepper", "-1"}},
        {"Zentilo_Write", {"@", "displayString", "1", "Hi"}},
        {"Zentilo_Write", {"@", "eeprom", "text", "0", "700", "0123456789abcdefghijklmnopqrstuvwxyz"}},
        {"Zentilo_Write", {"@", "eeprom", "number", "0", "2", "1000", "-2"}},
        {"Zentilo_Write", {"@", "iic", "x", "32", "2", "1", "255"}},
        {"Zentilo_Write", {"@", "spi", "10", "0x1F;17;010"}},
        {"Zentilo_Write", {"@", "tone", "8", "440,5", "0,25"}},
        {"Zentilo_SetScriptEvent", {"@", "onInputChange", "Pressed", "7"}},
        {"Zentilo_SetScriptEvent", {"@", "onSensorChange", "Level", "A0", "10", "500"}},
        {"Zentilo_SetScriptEvent", {"@", "onSensorChange", ""}},
        {"Zentilo_SetScriptEvent", {"all", "", ""}},
        {"Zentilo_Connect", {"@"}},
        {"Zentilo_Disconnect", {"@"}},
        {"Zentilo_Reboot", {"@"}},
    };
    return templates;
}

const Shape& ShapeOf(const std::string& function) {
    static const std::vector<Shape> shapes = Shapes();
    for (const Shape& s : shapes)
        if (function == s.function) return s;
    // A name not in the shapes gets the first shape. Every template's function has a shape of its
    // own.
    return shapes.front();
}

// A text for position i of the function: a word it knows there, anything, or something hostile.
Units ParameterFor(const Shape& shape, size_t i, Dice& dice) {
    // Built once per process; the same seed still gives the same picks because only the dice
    // choose from them.
    static const Pool hostile = Hostile();
    static const Pool anything = Joined({Numbers(), Pins(), Words(), Lists(), Ids()});
    // One parameter in four is hostile. Otherwise it is a word from that position's pool, or from
    // all pools when the position is beyond the shape, with its case scrambled.
    if (dice.OneIn(4)) return dice.Pick(hostile);
    return AnyCase(dice.Pick(i < shape.positions.size() ? shape.positions[i] : anything), dice);
}

// A user's call with a few parameters changed, added or dropped, or a list made from the
// function's words alone; counts from 0 to 8, now and then more than a request can hold.
std::vector<Units> GenerateParameters(const Template& call, const std::vector<std::string>& connected,
                                      Dice& dice) {
    const Shape& shape = ShapeOf(call.function);
    std::vector<Units> params;
    // One call in five ignores the template and takes 0 to 8 parameters from ParameterFor alone.
    if (dice.OneIn(5)) {
        const auto count = dice.Below(9);
        for (uint32_t i = 0; i < count; ++i) params.push_back(ParameterFor(shape, i, dice));
    } else {
        for (const char* p : call.params) {
            // When boards are connected, "@" becomes one of their names four times in five.
            // Otherwise it is "-1" half the time, or any id.
            if (std::string(p) != "@") params.push_back(AnyCase(U(p), dice));
            else if (!connected.empty() && !dice.OneIn(5)) params.push_back(U(dice.Pick(connected)));
            else params.push_back(dice.OneIn(2) ? u"-1" : dice.Pick(Ids()));
        }
        // One call in three keeps the template unchanged; the others get 1 to 3 edits. An at equal
        // to the size appends on insert and does nothing on erase or replace.
        for (uint32_t changes = dice.OneIn(3) ? 0 : 1 + dice.Below(3); changes > 0; --changes) {
            const auto at = dice.Below(static_cast<uint32_t>(params.size()) + 1);
            switch (dice.Below(4)) {
                case 0:
                    if (at < params.size()) params.erase(params.begin() + at);
                    break;
                case 1:
                    // Inserts stop at 8 parameters, so edits alone never go past 8.
                    if (params.size() < 8) params.insert(params.begin() + at, ParameterFor(shape, at, dice));
                    break;
                default:
                    // Two of the four outcomes replace a parameter, so replacing is as likely as
                    // erasing and inserting together.
                    if (at < params.size()) params[at] = ParameterFor(shape, at, dice);
                    break;
            }
        }
    }
    // One call in 150 is grown to 2040 to 2051 parameters. The new ones are all "0x01" or all "1",
    // and the existing ones are kept at the front.
    if (dice.OneIn(150)) params.resize(2040 + dice.Below(12), dice.OneIn(2) ? u"0x01" : u"1");
    return params;
}

// The selector is lowercased with CharLowerBuffW so it can be compared to lowercase literals
// whatever case the generator gave it.
Units HostLowercase(Units text) {
    if (text.empty()) return text;
    std::wstring w(text.begin(), text.end());
    CharLowerBuffW(w.data(), static_cast<DWORD>(w.size()));
    return Units(w.begin(), w.end());
}

// Only for the failure trace. It shows at most ten parameters, each escaped and cut after 40 bytes
// with its unit count. Example: 5000 sevens show as forty sevens, then "...(5000 units)".
std::string Shown(const std::vector<Units>& params) {
    std::string out;
    for (size_t i = 0; i < params.size() && i < 10; ++i) {
        std::string p = testing_text::Escape(Utf8(params[i]));
        if (p.size() > 40) p = p.substr(0, 40) + "...(" + std::to_string(params[i].size()) + " units)";
        out += (i ? ", " : "") + ("\"" + p + "\"");
    }
    if (params.size() > 10) out += ", ... " + std::to_string(params.size()) + " in all";
    return out;
}

std::vector<std::string> ConnectedNames() {
    // The registry joins connected names with "\r"; no names gives an empty list.
    return SplitString(ConnectionRegistry::Instance().ConnectedDeviceNames(), "\r");
}

class Robustness : public StandinFixture {
protected:
    struct Outcome {
        // What the handler returned to the host, apart from the text it wrote.
        int32_t answer = 0;
        Units result;
    };

    // The registry and its events belong to the process, so they are emptied before the platform
    // is removed and the base fixture tears down.
    void TearDown() override {
        ConnectionRegistry::Instance().ForgetAllForTesting();
        ConnectionRegistry::Instance().events.clear();
        SetPlatform(nullptr);
        StandinFixture::TearDown();
    }

    // A host failure during re-registration can leave a function out, and RunSeed checks this
    // after every step.
    static bool AllRegistered() {
        for (const char* f : kFunctions)
            if (Standin_Handler(f) == nullptr) return false;
        return true;
    }

    static Outcome CallUnits(const char* name, uint64_t session, const std::vector<Units>& params) {
        std::vector<const uint16_t*> pointers;
        // The pointers point into params, which outlives the call, and each parameter ends in its
        // NUL.
        for (const Units& p : params) pointers.push_back(reinterpret_cast<const uint16_t*>(p.c_str()));
        // A 65536-unit result buffer. The result is read up to the first NUL, so a written empty
        // text and no write at all look the same.
        Units out(1u << 16, u'\0');
        Outcome o;
        o.answer = Standin_Call(name, session, static_cast<int32_t>(pointers.size()), pointers.data(),
                                reinterpret_cast<uint16_t*>(out.data()), static_cast<uint32_t>(out.size()));
        o.result = Units(out.c_str());
        return o;
    }

    // Ports, sockets and Windows Sockets starts held exactly by the connected links.
    static void CheckResources(const FakePlatform& fake) {
        ConnectionRegistry& registry = ConnectionRegistry::Instance();
        int started = 0;
        int sockets = 0;
        int ports = 0;
        // Every connected name must resolve to a real link, and each link counts the resources it
        // holds.
        for (const std::string& name : ConnectedNames()) {
            const Connection& link = registry.FindConnection(name);
            ASSERT_FALSE(registry.IsNoConnection(link)) << name;
            started += link.socketsStarted ? 1 : 0;
            sockets += link.tcpSocket != INVALID_SOCKET ? 1 : 0;
            ports += link.serialHandle != INVALID_HANDLE_VALUE ? 1 : 0;
        }
        int openPorts = 0;
        for (const auto& [path, port] : fake.ports) openPorts += port.open ? 1 : 0;
        // Starts minus cleanups must equal the links that started Windows Sockets, so both a start
        // left behind and a cleanup too many fail.
        EXPECT_EQ(fake.startups - fake.cleanups, started) << "Windows Sockets starts";
        EXPECT_EQ(fake.OpenSockets(), sockets) << "open sockets";
        EXPECT_EQ(openPorts, ports) << "open ports";
        EXPECT_EQ(fake.badCloses, 0) << "sockets closed twice";
    }

    // One generated call and what must hold after it.
    void CallAndCheck(const char* function, const std::vector<Units>& params, uint64_t session, bool hostFails,
                      FakePlatform& fake) {
        // The sentinel makes any write to this session's last error visible, even a write of the
        // same code.
        LastErrorStore::Instance().Store(session, {kSentinelCode, kSentinelMessage});
        // The baseline is the count before the call, so objects already alive before it do not
        // count against it.
        const int64_t live = Standin_LiveObjects();
        const uint64_t start = fake.now;
        const Outcome o = CallUnits(function, session, params);
        const auto stored = LastErrorStore::Instance().Find(session);
        ASSERT_TRUE(stored.has_value());
        ++calls_;
        // Only the fake clock measures time, so waits inside the call add nothing to the run's
        // real time.
        virtualUs_ += fake.now - start;
        succeeded_ += stored->code == 0 ? 1 : 0;
        if (fake.now - start > longestUs_) {
            longestUs_ = fake.now - start;
            longest_ = std::string(function) + "(" + Shown(params) + ")";
        }

        EXPECT_EQ(o.answer, 0) << "answer to the host";
        EXPECT_EQ(Standin_LiveObjects(), live) << "host objects left alive";
        EXPECT_LE(fake.now - start, kCallBoundUs) << "virtual time of the call";

        const std::string name = function;
        // An empty parameter list gives an empty selector, which is not a reader of the last
        // error.
        const Units selector = params.empty() ? Units() : HostLowercase(params[0]);
        const bool readsLastError = name == "Zentilo_Get" && (selector == u"lasterror" || selector == u"lasterrormessage");
        if (name == "Zentilo_Version" || readsLastError) {
            EXPECT_EQ(stored->code, kSentinelCode) << "the last error is never written here";
            EXPECT_EQ(stored->message, kSentinelMessage);
            // With a host failure armed, the reader's result may be "?" or short, so only the
            // store is checked then.
            if (readsLastError && !hostFails) {
                EXPECT_EQ(Utf8(o.result), selector == u"lasterror" ? std::to_string(kSentinelCode) : kSentinelMessage);
            }
            if (name == "Zentilo_Version" && !hostFails) {
                EXPECT_FALSE(o.result.empty());
            }
            return;
        }
        // All other functions, including Disconnect and Connect, must replace the sentinel whether
        // they succeed or fail.
        EXPECT_FALSE(stored->code == kSentinelCode && stored->message == kSentinelMessage) << "no last error stored";
        // A failure answers "?" with a non-empty message, and a success stores the no-error
        // message with code 0.
        if (stored->code != 0) {
            EXPECT_EQ(o.result, u"?") << "a failure answers \"?\"";
            EXPECT_FALSE(stored->message.empty()) << "a failure stores a message";
        } else {
            EXPECT_EQ(stored->message, kNoErrorMessage);
        }
    }

    void RunSeed(uint64_t seed, int steps) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " (CORVALINK_ROBUST_SEED=" + std::to_string(seed) +
                     " repeats it)");
        FakePlatform fake;
        UseFakePlatform use(fake);
        Dice dice(seed);
        HostileBoards boards(fake, dice);
        for (const char* b : kTcpBoards) boards.AddTcp(b);
        for (const char* p : kSerialBoards) boards.AddSerial(p);
        fake.boards["127.0.0.4"].listening = false;

        Standin_Reset();
        SetHostFileName(u"Demo");
        LastErrorStore::Instance().Clear();
        ConnectionRegistry::Instance().ForgetAllForTesting();
        ConnectionRegistry::Instance().events.clear();
        // Init with host version 55 must be accepted with 65 before any call is made.
        ASSERT_EQ(plugin_.Init(55, 0), 65);
        // Boards connected from the start, so that most calls reach a board.
        for (const char* id : {kTcpBoards[0], kSerialBoards[1]}) {
            // Both boards are already hostile here, so a seed whose replies make either connect
            // fail stops the run at this point.
            const Outcome o = CallUnits("Zentilo_Connect", kSessions[0], {U(id)});
            ASSERT_EQ(o.result, u"0") << id;
        }

        for (int step = 0; step < steps; ++step) {
            std::string trace = "step " + std::to_string(step) + ": ";
            const char* failing = nullptr;
            // One step in five arms a failing operation. A third of those fail on call 1 to 3, the
            // rest on call 1 to 40, which a short call may never reach.
            if (dice.OneIn(5)) {
                failing = dice.Pick(kHostOperations);
                const auto nth = static_cast<int32_t>(1 + dice.Below(dice.OneIn(3) ? 3 : 40));
                const int32_t code = dice.OneIn(2) ? kXcptGeneral : kXcptOutOfMemory;
                Standin_FailOperation(failing, nth, code);
                trace += std::string("host fails ") + failing + " #" + std::to_string(nth) + "; ";
            }
            // Now and then a TCP board stops or starts listening, or goes dark or comes back; dark
            // is chosen one time in three.
            if (dice.OneIn(40)) fake.boards[dice.Pick(kTcpBoards)].listening = dice.OneIn(2);
            if (dice.OneIn(60)) fake.boards[dice.Pick(kTcpBoards)].dark = dice.OneIn(3);
            // Windows Sockets startup fails in about one step in thirty, and the flag is set again
            // every step.
            fake.startupFails = dice.OneIn(30);
            const uint64_t session = dice.Pick(kSessions);
            // kind below 15 is an idle message, 15–21 a connect, 22–24 a disconnect, 25–37 a
            // script event, and 38–99 a template call.
            const uint32_t kind = dice.Below(100);
            std::string function;
            std::vector<Units> params;
            if (kind < 15) {
                const auto level = static_cast<uint8_t>(dice.Below(5));
                trace += "idle " + std::to_string(level);
                const int64_t live = Standin_LiveObjects();
                plugin_.Send(kHostMsgIdle, level);
                // An idle poll, with or without watches, must also leave no host object behind.
                EXPECT_EQ(Standin_LiveObjects(), live) << "host objects left alive by the idle poll";
            } else {
                if (kind < 22) {
                    function = "Zentilo_Connect";
                    params = {U(dice.OneIn(2) ? dice.Pick(kTcpBoards) : dice.Pick(kSerialBoards))};
                } else if (kind < 25) {
                    function = "Zentilo_Disconnect";
                    params = {dice.OneIn(2) ? u"-1" : dice.Pick(Ids())};
                } else if (kind < 38) {
                    function = "Zentilo_SetScriptEvent";
                    const auto connected = ConnectedNames();
                    params = {connected.empty() || dice.OneIn(4) ? dice.Pick(Ids()) : U(dice.Pick(connected)),
                              AnyCase(U(dice.Pick(kEventNames)), dice), u"Watch",
                              dice.OneIn(2) ? u"" : dice.Pick(Pins())};
                } else {
                    const Template& call = dice.Pick(Templates());
                    function = call.function;
                    params = GenerateParameters(call, ConnectedNames(), dice);
                }
                trace += function + "(" + Shown(params) + ") in session " + std::to_string(session);
                CallAndCheck(function.c_str(), params, session, failing != nullptr, fake);
            }
            // The board faults are taken before EndCall clears them.
            trace += "; board faults: " + boards.faults;
            // The armed failure is cleared before the resource check and the re-registration, so
            // Init below runs with a working host.
            if (failing != nullptr) Standin_FailOperation(failing, 0, 0);
            boards.EndCall();
            CheckResources(fake);
            // Only these two messages may appear, removed wherever they occur; any other printed
            // text fails the step.
            std::string printed = fake.printed;
            for (const std::string allowed : {"ERROR!!!", "failed to get current serial parameters"})
                for (size_t at; (at = printed.find(allowed)) != std::string::npos;) printed.erase(at, allowed.size());
            EXPECT_EQ(printed, "") << "printed";
            if (!AllRegistered()) {  // a failed re-registration of "inlineDocumentation"
                // Shutdown then Init re-registers every function, and the ASSERT stops the seed if
                // even that leaves one out.
                plugin_.Send(kHostMsgShutdown, 0);
                plugin_.Init(55, 0);
                ASSERT_TRUE(AllRegistered());
            }
            // The trace is added once, at the first failing step, and the seed ends there; the
            // test loop then runs no further seeds.
            if (HasFailure()) {
                ADD_FAILURE() << trace;
                return;
            }
        }
        plugin_.Send(kHostMsgShutdown, 0);
    }

    LinkedPlugin plugin_;
    uint64_t calls_ = 0;
    uint64_t virtualUs_ = 0;
    uint64_t succeeded_ = 0;
    uint64_t longestUs_ = 0;
    std::string longest_;
};

TEST_F(Robustness, GeneratedCallsAgainstHostileBoards) {
    const char* only = std::getenv("CORVALINK_ROBUST_SEED");
    if (only != nullptr) {
        // strtoull reads base 10, and text that is not a number gives seed 0.
        RunSeed(std::strtoull(only, nullptr, 10), kSteps);
        return;
    }
    // Seeds run in order from 1, and the first seed with a failure is the last one run.
    for (uint64_t seed = 1; seed <= kSeeds && !HasFailure(); ++seed) RunSeed(seed, kSteps);
    // The summary counts calls across every seed run, including the virtual time of the longest
    // call.
    std::printf("%llu calls (%llu succeeded), %llu s of virtual time, the longest %.1f s: %s\n",
                static_cast<unsigned long long>(calls_), static_cast<unsigned long long>(succeeded_),
                static_cast<unsigned long long>(virtualUs_ / 1000000), static_cast<double>(longestUs_) / 1e6,
                longest_.c_str());
}

// Faults the generated calls found, each on the smallest call that shows it.
class FoundFaults : public HandlerFixture {
protected:
    // Each test starts with one fake TCP board attached and connected, and Requests() counts what
    // that board received.
    void SetUp() override {
        HandlerFixture::SetUp();
        SetHostFileName(u"Demo");
        board.Attach(fake, kTcpBoards[0]);
        ASSERT_EQ(Call("Zentilo_Connect", {kTcpBoards[0]}), "0");
    }
    size_t Requests() { return fake.boards[kTcpBoards[0]].received.size(); }
    FakeBoard board;
};

// A reader of the last error whose selector the host fails to match wrote -50 over the error
// it was asked for; a selector that cannot be one still stores -50.
TEST_F(FoundFaults, GetLeavesTheLastErrorAloneWhenTheHostFailsTheSelectorOfAReader) {
    // -20 is stored first, so each case can show the error it was asked for survived.
    LastErrorStore::Instance().Store(kSession, {-20, "Device is not connected"});
    // Each operation fails on its first call, while the handler is matching the selector. Both
    // reader selectors must answer "?" and leave -20 as it is.
    for (const char* op : {"FM_Text_Lowercase", "FM_Text_operatorEQ", "FM_Text_AppendText", "FM_DataVect_AtAsText"}) {
        for (const char* selector : {"lastError", "LASTERRORMESSAGE"}) {
            Standin_FailOperation(op, 1, kXcptGeneral);
            EXPECT_EQ(Call("Zentilo_Get", {selector}), "?") << op << " " << selector;
            EXPECT_EQ(StoredText(), "-20 Device is not connected") << op << " " << selector;
        }
    }
    // A selector that is not a reader still stores -50 when its lowercasing fails.
    Standin_FailOperation("FM_Text_Lowercase", 1, kXcptOutOfMemory);
    EXPECT_EQ(Call("Zentilo_Get", {"firmwareVersion"}), "?");
    EXPECT_EQ(StoredText(), "-50 Wrong Parameter");
    LastErrorStore::Instance().Store(kSession, {0, "No error"});
    // When the parameter count itself cannot be read, the call stores -50 as if no selector were
    // given.
    Standin_FailOperation("FM_DataVect_Size", 1, kXcptGeneral);
    EXPECT_EQ(Call("Zentilo_Get", {}), "?");
    EXPECT_EQ(StoredText(), "-50 Wrong Parameter") << "no selector at all";
    // No case in this test may reach the board.
    EXPECT_EQ(Requests(), 0u);
}

// A parameter whose units the host could not deliver was read as an empty text: the board got an
// empty SSID and the call reported success; an empty script name removed the watches.
TEST_F(FoundFaults, AParameterTheHostCannotDeliverFailsTheCall) {
    const struct {
        const char* function;
        std::vector<std::string> params;
        // For example, 2 makes the second FM_Text_GetUnicode call of that handler throw.
        int32_t failingUnits;  // which FM_Text_GetUnicode call of the handler fails
    } cases[] = {
        {"Zentilo_Set", {"wifiSSID", "net", kTcpBoards[0]}, 2},
        {"Zentilo_Write", {kTcpBoards[0], "eeprom", "text", "0", "3", "abc"}, 6},
        {"Zentilo_Read", {kTcpBoards[0], "inputState", "7"}, 3},
        {"Zentilo_Get", {"pinSetting", kTcpBoards[0], "7"}, 3},
        {"Zentilo_Connect", {kSerialBoards[1]}, 1},
    };
    for (const auto& c : cases) {
        const size_t sent = Requests();
        Standin_FailOperation("FM_Text_GetUnicode", c.failingUnits, kXcptOutOfMemory);
        EXPECT_EQ(Call(c.function, c.params), "?") << c.function;
        EXPECT_EQ(StoredText(), "-50 Wrong Parameter") << c.function;
        // Comparing against the count taken before the call shows that nothing was sent in this
        // case.
        EXPECT_EQ(Requests(), sent) << c.function << " sent nothing";
        Standin_FailOperation("FM_Text_GetUnicode", 0, 0);
    }
    // One watch is set first, so the failing call below has something to remove.
    ASSERT_EQ(Call("Zentilo_SetScriptEvent", {kTcpBoards[0], "onInputChange", "Pressed", "7"}), "0");
    Standin_FailOperation("FM_Text_GetUnicode", 3, kXcptGeneral);
    EXPECT_EQ(Call("Zentilo_SetScriptEvent", {kTcpBoards[0], "onInputChange", "Pressed"}), "?");
    EXPECT_EQ(StoredText(), "-50 Wrong Parameter");
    // The failed call with its empty script must leave the one watch in place.
    EXPECT_EQ(ConnectionRegistry::Instance().events.size(), 1u) << "the watch stays";
}

}  // namespace

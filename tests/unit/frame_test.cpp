// The entry point's gating and the registration, with the plug-in's code linked in and the
// stand-in host library beneath it.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "frame/entry.h"
#include "frame/registration.h"
#include "testing/standin/standin_control.h"
#include "tests/unit/linked_plugin.h"
#include "tests/unit/standin_fixture.h"

namespace {

// The counters and the plug-in pointer live at file level because the hooks are plain function
// pointers with no context. SetUp resets all of them before each test.
int idlePolls = 0;
int windowsOpened = 0;
LinkedPlugin* thePlugin = nullptr;

// This is the idle-poll hook. Each call the plug-in makes counts as one poll.
void CountPoll() { ++idlePolls; }

// Opens "the window" and, while it is open, receives another preferences message.
void CountWindowAndNest() {
    ++windowsOpened;
    // The nested Send runs while the first preferences message is still inside this hook. If a
    // second window were counted here, the nested message was not refused.
    thePlugin->Send(corvalink::kHostMsgPreferences, 0);
}

// This preferences hook counts the opening and then throws. It checks that the busy state is
// released when the window fails.
void ThrowingWindow() {
    ++windowsOpened;
    throw std::runtime_error("window failed");
}

class Frame : public StandinFixture {
protected:
    void SetUp() override {
        StandinFixture::SetUp();
        // The hooks reach the fixture's plug-in through this pointer, so it must be set before any
        // message can call them.
        thePlugin = &plugin;
        idlePolls = 0;
        windowsOpened = 0;
        corvalink::SetIdlePollHook(CountPoll);
        corvalink::SetPreferencesWindowHook(CountWindowAndNest);
    }
    void TearDown() override {
        // Shutdown runs first, while the hooks are still installed. The hooks are then cleared and
        // inline documentation is switched back on, so the next test starts from the default.
        plugin.Send(corvalink::kHostMsgShutdown, 0);
        corvalink::SetIdlePollHook(nullptr);
        corvalink::SetPreferencesWindowHook(nullptr);
        corvalink::SetInlineDocumentation();
        StandinFixture::TearDown();
    }
    LinkedPlugin plugin;
};

TEST_F(Frame, IdlePollsOnlyAtLevelsZeroAndOneWhileEnabled) {
    // Idle messages at levels 0 to 5, sent before Init, must not poll at all.
    for (uint8_t level = 0; level <= 5; ++level) plugin.Send(corvalink::kHostMsgIdle, level);
    EXPECT_EQ(idlePolls, 0) << "before Init";

    ASSERT_EQ(plugin.Init(55, 0), 65);
    for (uint8_t level = 0; level <= 5; ++level) plugin.Send(corvalink::kHostMsgIdle, level);
    // Only 2 of the six messages poll. Once Init has returned 65, only levels 0 and 1 reach the
    // hook.
    EXPECT_EQ(idlePolls, 2);

    plugin.Send(corvalink::kHostMsgShutdown, 0);
    plugin.Send(corvalink::kHostMsgIdle, 0);
    EXPECT_EQ(idlePolls, 2) << "after Shutdown";

    // Refusing function id 5 makes registration fail. Init then returns -2 and idle polling stays
    // off.
    Standin_RefuseFunction(5);
    ASSERT_EQ(plugin.Init(55, 0), -2);
    plugin.Send(corvalink::kHostMsgIdle, 0);
    EXPECT_EQ(idlePolls, 2) << "after a failed Init";
}

TEST_F(Frame, PreferencesOpenTheWindowOnlyForClientApplicationsAndIgnoreANestedMessage) {
    const struct {
        uint8_t appType;
        int opened;
    } cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 0}, {4, 0}};
    for (const auto& c : cases) {
        windowsOpened = 0;
        ASSERT_EQ(plugin.Init(55, c.appType), 65);
        plugin.Send(corvalink::kHostMsgPreferences, 0);
        EXPECT_EQ(windowsOpened, c.opened) << "application type " << int(c.appType);
        // The busy flag is back at 0 after each message, whether or not a window opened.
        EXPECT_EQ(corvalink::CurrentFrameFlags().preferencesBusy, 0);
        plugin.Send(corvalink::kHostMsgShutdown, 0);
    }
    // Once closed it opens again.
    windowsOpened = 0;
    ASSERT_EQ(plugin.Init(55, 2), 65);
    plugin.Send(corvalink::kHostMsgPreferences, 0);
    // Two messages in a row, each sent after the previous window closed, open two windows.
    plugin.Send(corvalink::kHostMsgPreferences, 0);
    EXPECT_EQ(windowsOpened, 2);
}

TEST_F(Frame, AFailingWindowLeavesPreferencesFree) {
    corvalink::SetPreferencesWindowHook(ThrowingWindow);
    ASSERT_EQ(plugin.Init(55, 0), 65);
    // ThrowingWindow's exception does not leave Send, and the second message opens the window
    // again. The result is 2 windows and a free flag.
    plugin.Send(corvalink::kHostMsgPreferences, 0);
    plugin.Send(corvalink::kHostMsgPreferences, 0);
    EXPECT_EQ(windowsOpened, 2);
    EXPECT_EQ(corvalink::CurrentFrameFlags().preferencesBusy, 0);
}

TEST_F(Frame, RejectedVersionLeavesTheFlagsAlone) {
    ASSERT_EQ(plugin.Init(55, 0), 65);
    ASSERT_EQ(corvalink::CurrentFrameFlags().clientHost, 1);
    // Version 256 is refused with -1. The flags set by the earlier successful Init stay as they
    // were.
    EXPECT_EQ(plugin.Init(256, 3), -1);
    EXPECT_EQ(corvalink::CurrentFrameFlags().clientHost, 1);
    EXPECT_EQ(corvalink::CurrentFrameFlags().idleEnabled, 1);
}

// ---- registration ----

const std::vector<std::string> kPrototypes = {
    "1 VEXO Zentilo_Version|Zentilo_Version( { versionFormat } )|0|1|0xFF01",
    "3 VEXO Zentilo_Get|Zentilo_Get( what { ; connectionID ; more ; index } )|1|4|0xFF01",
    "4 VEXO Zentilo_Set|Zentilo_Set( what ; value { ; connectionID  { ; index } )|2|4|0xFF01",
    "5 VEXO Zentilo_Read|Zentilo_Read( connectionID ; valueID { ; param1 ... } )|0|-1|0xFF01",
    "6 VEXO Zentilo_Write|Zentilo_Write( connectionID ; valueID { ; param1 ... } )|0|-1|0xFF01",
    "7 VEXO Zentilo_Connect|Zentilo_Connect( connectionID )|1|1|0xFF01",
    "8 VEXO Zentilo_Disconnect|Zentilo_Disconnect( connectionID )|1|1|0xFF01",
    "9 VEXO Zentilo_SetScriptEvent|Zentilo_SetScriptEvent( connectionID ; event/time ; scriptName { ; index { ; "
    "changeAmount { ; threshold } } } )|3|6|0xFF01",
    "10 VEXO Zentilo_Reboot|Zentilo_Reboot( connectionID )|1|1|0xFF01",
};

// The expected help strings hold backslash and n as two literal characters. This escaped break is
// the form the registration logs.
const char kVersionHelp[] =
    "\\n/*\\nGet version of Plug-In in format based on versionFormat parameter\\n\\nversionFormat - possibleValues: "
    "\"long\", \"short\", \"platform\" or \"autoupdate\"\\n\\nResult is string containing version of Plug-In\\n*/";
const char kRebootHelp[] = "\\n/*\\nReboots the Zentilo \\n\\nconnectionID - possible values are usb port or url\\n*/";

TEST_F(Frame, RegistersTheNineFunctionsWithHelpOnlyFromHost55AndWhileSwitchedOn) {
    // Versions 50 and 54 register without help. Versions 55 and 255 carry help only while inline
    // documentation is on, as expectHelp computes.
    for (int16_t version : {int16_t{50}, int16_t{54}, int16_t{55}, int16_t{255}}) {
        for (bool inlineDoc : {true, false}) {
            if (inlineDoc)
                corvalink::SetInlineDocumentation();
            else
                corvalink::ClearInlineDocumentation();
            Standin_ClearLog();
            ASSERT_EQ(plugin.Init(version, 0), 65);
            const auto regs = Registrations();
            ASSERT_EQ(regs.size(), kPrototypes.size());
            const bool expectHelp = version >= 55 && inlineDoc;
            for (size_t i = 0; i < regs.size(); ++i) {
                std::string help;
                // WithoutHelp splits the help text off a logged registration line. What remains
                // must match the prototype at the same index.
                EXPECT_EQ(WithoutHelp(regs[i], &help), "register " + kPrototypes[i]) << "host " << version;
                EXPECT_EQ(!help.empty(), expectHelp) << regs[i];
                if (expectHelp) {
                    // Every help text ends with an escaped break followed by the comment closer.
                    EXPECT_EQ(help.substr(help.size() - 4), "\\n*/");
                    if (i == 0) {
                        EXPECT_EQ(help, kVersionHelp);
                    }
                    // Index 8 is the ninth prototype, the one for Zentilo_Reboot.
                    if (i == 8) {
                        EXPECT_EQ(help, kRebootHelp);
                    }
                }
            }
            Standin_ClearLog();
            plugin.Send(corvalink::kHostMsgShutdown, 0);
            // Shutdown logs exactly kUnregisterAll, whether or not help was registered.
            EXPECT_EQ(StandinLogLines(), kUnregisterAll);
        }
    }
}

TEST_F(Frame, ARefusalOrAHostExceptionUndoesWhatWasRegisteredInReverseOrder) {
    const int16_t ids[] = {1, 3, 4, 5, 6, 7, 8, 9, 10};
    for (int16_t version : {int16_t{54}, int16_t{55}}) {
        // Each of the nine registrations fails in turn, at host versions 54 and 55. The failure is
        // either a refusal by id or a host exception on that call.
        for (size_t refused = 0; refused < 9; ++refused) {
            for (bool asException : {false, true}) {
                Standin_Reset();
                if (asException)
                    Standin_FailOperation("FM_ExprEnv_RegisterExternalFunction", static_cast<int32_t>(refused + 1),
                                          kXcptGeneral);
                else
                    Standin_RefuseFunction(ids[refused]);
                EXPECT_EQ(plugin.Init(version, 0), -2);
                std::vector<std::string> expected;
                // A refused registration is still logged as "register"; one that raised an
                // exception is not. For example, refused = 2 (id 4) gives register 1, 3, 4 and
                // then unregister 3, 1. By exception it gives register 1, 3 and then unregister 3,
                // 1.
                for (size_t i = 0; i <= refused; ++i)
                    if (!(asException && i == refused)) expected.push_back("register " + std::to_string(ids[i]));
                // Unregisters cover everything before the failed registration, in reverse order.
                // When refused = 0 there are none.
                for (size_t i = refused; i-- > 0;) expected.push_back("unregister " + std::to_string(ids[i]));
                std::vector<std::string> got;
                for (const auto& line : StandinLogLines()) {
                    // Keeps only the first two words of each log line, such as "register 4", and
                    // drops the prototype.
                    std::string head = line.substr(0, line.find(' ', line.find(' ') + 1));
                    got.push_back(head);
                }
                EXPECT_EQ(got, expected) << "host " << version << ", refused id " << ids[refused]
                                         << (asException ? " by exception" : "");
                EXPECT_EQ(corvalink::CurrentFrameFlags().idleEnabled, 0);
                // After the undo, no host object made during Init is still alive.
                EXPECT_EQ(Standin_LiveObjects(), 0);
            }
        }
    }
}

TEST_F(Frame, APrototypeWithoutParenthesisIsRegisteredWhole) {
    // Resource 3 (id -97) holds "1.0": no "(" to cut at.
    ASSERT_EQ(plugin.Init(55, 0), 65);
    Standin_ClearLog();
    // Called directly, RegisterFunction returns 0 and logs one registration. Both its name and its
    // prototype are the whole string.
    EXPECT_EQ(corvalink::RegisterFunction(-97, 0, 0, corvalink::kFunctionFlags, nullptr), 0);
    ASSERT_EQ(Registrations().size(), 1u);
    EXPECT_EQ(Registrations()[0], "register -97 VEXO 1.0|1.0|0|0|0xFF01");
}

TEST_F(Frame, TheDescriptionIsStoredAsUtf8BytesWithEscapedBreaks) {
    plugin.record.hostVersion = 55;
    plugin.Send(corvalink::kHostMsgIdle, 9);  // any message sets the record
    wchar_t units[256] = {};
    // Reads string resource 2 of the running module. n is the number of UTF-16 units copied, at
    // most 255 because the buffer also holds the terminator.
    const int n = LoadStringW(GetModuleHandleW(nullptr), 2, units, 256);
    const std::wstring stored(units, static_cast<size_t>(n));
    // The description keeps its breaks as escaped backslash-n. It stores a non-ASCII sign as its
    // UTF-8 bytes, each byte in its own wide unit.
    EXPECT_NE(stored.find(L"functions.\\n\\n\u00C2\u00A9 2021 "), std::wstring::npos);
    EXPECT_EQ(stored.substr(stored.size() - 16), L".\\n\\nVersion 1.0");
}

}  // namespace

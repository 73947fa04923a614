// The built plug-in, loaded by its file name, driven by host messages and function calls.
#include <gtest/gtest.h>

#include <memory>

#include "testing/standin/standin_control.h"
#include "testing/testhost/plugin_host.h"

using testhost::PluginHost;

namespace {

class Plugin : public testing::Test {
protected:
    void SetUp() override {
        // The reset comes before the host is created, so live-object counts and armed failures
        // from an earlier test don't carry into this one.
        Standin_Reset();
        host_ = std::make_unique<PluginHost>();
        // An ASSERT in SetUp keeps the test body from running when the library did not load;
        // TearDown still runs.
        ASSERT_TRUE(host_->loaded());
    }
    void TearDown() override {
        // This is checked before Shutdown, so any host object the plug-in still holds after the
        // test body counts as left alive.
        EXPECT_EQ(Standin_LiveObjects(), 0) << "host objects left alive";
        // A test may already have sent Shutdown; it is sent again whenever the library is still
        // loaded.
        if (host_->loaded()) host_->Shutdown();
        host_.reset();
    }
    PluginHost& host() { return *host_; }
    std::unique_ptr<PluginHost> host_;
};

// The table brackets both edges: 49 and 50, and 255 and 256. Only versions 50 through 255 get 65;
// negatives, 0 and 256 get -1. The answer is compared as int64_t, so -1 must come back across all
// 64 bits.
TEST_F(Plugin, InitAnswersByHostVersionAsA64BitValue) {
    const struct {
        int16_t version;
        int64_t answer;
    } cases[] = {{-1, -1}, {-32768, -1}, {0, -1}, {49, -1}, {50, 65}, {54, 65}, {55, 65}, {255, 65}, {256, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(host().Init(c.version, 0), c.answer) << "host version " << c.version;
        // Every Init, accepted or refused, must leave no host object alive.
        EXPECT_EQ(Standin_LiveObjects(), 0);
        // Each case shuts down so that the next case's Init starts from a plug-in that was not
        // initialised.
        host().Shutdown();
    }
}

// The text is cut to size-1 units plus a NUL. For example, id 128 with size 5 gives "Corv" and a
// NUL. Size 0 writes nothing, not even the NUL, and ids 130 and 132 give an empty text.
TEST_F(Plugin, GetStringWritesNoFurtherThanTheHostsBuffer) {
    host().Init(55, 0);
    const struct {
        uint8_t id;
        uint32_t size;
        std::u16string expected;  // the buffer's contents, NUL included; guard units follow
    } cases[] = {
        {128, 0, u""},
        {128, 1, std::u16string(u"\0", 1)},
        {128, 5, std::u16string(u"Corv\0", 5)},
        {128, 100, std::u16string(u"Corvalink\0", 10)},
        {131, 0, u""},
        {131, 1, std::u16string(u"\0", 1)},
        {131, 5, std::u16string(u"VEXO\0", 5)},
        {131, 11, std::u16string(u"VEXO1YnYYn\0", 11)},
        {131, 12, std::u16string(u"VEXO1YnYYnn\0", 12)},
        {131, 200, std::u16string(u"VEXO1YnYYnn\0", 12)},
        {129, 0, u""},
        {129, 1, std::u16string(u"\0", 1)},
        {129, 5, std::u16string(u"This\0", 5)},
        // The cut falls inside the two bytes of the copyright sign: the sign is dropped. So few
        // lines are left that the doubled break stays doubled.
        {129, 79, u"This plug-in extends FileMaker applications by adding external functions.\r\n\r\n" + std::u16string(1, u'\0')},
        {129, 80, u"This plug-in extends FileMaker applications by adding external functions.\r\n\r\n\u00A9" + std::u16string(1, u'\0')},
        {130, 100, u""},
        {132, 100, u""},
    };
    for (const auto& c : cases) {
        const size_t guard = 4;
        std::u16string buffer = host().GetString(c.id, c.size, guard, u'#');
        std::u16string expected = c.expected;
        // The expectation is padded with '#' to size + guard, so every unit the text did not
        // reach, in the buffer or in the guard, must still hold the fill.
        expected.resize(c.size + guard, u'#');
        // The text with its NUL and the rest of the buffer are checked separately, so a write past
        // the NUL is reported on its own.
        EXPECT_EQ(buffer.substr(0, c.expected.size()), c.expected) << "string " << int(c.id) << ", size " << c.size;
        EXPECT_EQ(buffer.substr(c.expected.size()), expected.substr(c.expected.size()))
            << "string " << int(c.id) << ", size " << c.size << ": written past the text";
    }
}

TEST_F(Plugin, TheDescriptionHasFourLinesWithTheHostsLineBreak) {
    const std::u16string lines[] = {u"This plug-in extends FileMaker applications by adding external functions.",
                                    u"\u00A9 2021 Vexoria Labs. All rights reserved.",
                                    u"Developed by the Vexoria Labs team.", u"Version 1.0"};
    for (int16_t version : {int16_t{54}, int16_t{55}}) {
        host().Init(version, 0);
        // Of the two versions tried, 54 gets a bare LF and 55 gets CR LF.
        const std::u16string br = version >= 55 ? u"\r\n" : u"\n";
        const std::u16string expected = lines[0] + br + lines[1] + br + lines[2] + br + lines[3];
        std::u16string buffer = host().GetString(129, 1000, 0, u'#');
        // c_str() stops at the first NUL, so only the written text is compared, not the unused
        // part of the 1000-unit buffer.
        EXPECT_EQ(std::u16string(buffer.c_str()), expected) << "host " << version;
        // An implausibly large size writes just the text.
        buffer = host().GetString(129, 1000, 0, u'#', 0xFFFFFFFFu);
        EXPECT_EQ(std::u16string(buffer.c_str()), expected);
        host().Shutdown();
    }
}

// The format is matched without regard to case but is not trimmed: " long", "" and unknown words
// all give the short answer. Only the first parameter counts.
TEST_F(Plugin, VersionAnswersInItsFourFormats) {
    host().Init(55, 0);
    const struct {
        std::vector<std::string> params;
        const char* result;
    } cases[] = {
        {{}, "1.0"},         {{"short"}, "1.0"},    {{""}, "1.0"},           {{"wifi"}, "1.0"},
        {{"LONG"}, "Corvalink 1.0"}, {{"lOnG"}, "Corvalink 1.0"}, {{" long"}, "1.0"}, {{"Platform"}, "Windows"},
        {{"autoupdate"}, "01000100"}, {{"AutoUpdate"}, "01000100"}, {{"long", "x"}, "Corvalink 1.0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host().Call("Zentilo_Version", c.params), c.result) << (c.params.empty() ? "(none)" : c.params[0]);
        EXPECT_EQ(Standin_LiveObjects(), 0);
    }
}

// Each of four functions is called while one of seven host operations is armed to throw. Call
// returning true means the plug-in answered the host instead of letting the exception escape.
TEST_F(Plugin, NoHostExceptionReachesTheHost) {
    host().Init(55, 0);
    const char* ops[] = {"FM_DataVect_Size", "FM_DataVect_AtAsText", "FM_Text_Constructor1", "FM_Text_Lowercase",
                         "FM_Data_GetLocale", "FM_Data_SetAsText", "FM_Text_Assign"};
    for (const char* op : ops) {
        for (const char* fn : {"Zentilo_Version", "Zentilo_Get", "Zentilo_Connect", "Zentilo_Reboot"}) {
            // The failure is armed just before each call and cleared just after it, so it never
            // spreads to the next function's call.
            Standin_FailOperation(op, 0, kXcptGeneral);
            std::string result;
            EXPECT_TRUE(host().Call(fn, {"long"}, result)) << fn;
            Standin_FailOperation(op, 0, 0);
            EXPECT_EQ(Standin_LiveObjects(), 0) << fn << " with " << op << " failing";
        }
    }
    // Messages too: an exception in every text operation during Init and Shutdown.
    host().Shutdown();
    Standin_FailOperation("FM_Text_AssignUnicode", 0, kXcptOutOfMemory);
    // An out-of-memory exception while Init assigns text makes Init answer -2 instead of 65.
    EXPECT_EQ(host().Init(55, 0), -2);
    host().Shutdown();
    Standin_FailOperation("FM_Text_AssignUnicode", 0, 0);
    Standin_FailOperation("FM_QuadChar_Constructor2", 0, kXcptGeneral);
    // The exception is armed only around this Shutdown; TearDown sends Shutdown again after it has
    // been cleared.
    host().Shutdown();
    Standin_FailOperation("FM_QuadChar_Constructor2", 0, 0);
}

TEST_F(Plugin, BoardFunctionsNotBuiltYetAnswerQuestionMark) {
    host().Init(55, 0);
    // Each of these answers "?" even when given three parameters.
    for (const char* fn : {"Zentilo_Get", "Zentilo_Set", "Zentilo_Read", "Zentilo_Write", "Zentilo_SetScriptEvent"})
        EXPECT_EQ(host().Call(fn, {"a", "b", "c"}), "?") << fn;
}

TEST_F(Plugin, ShutdownUnregistersAndIdleAndPreferencesAreHarmless) {
    // A second Init argument of 3 still gets 65.
    EXPECT_EQ(host().Init(55, 3), 65);
    host().Idle(0);
    host().Idle(1);
    host().Preferences();  // a server host opens no window
    EXPECT_EQ(host().Call("Zentilo_Version", {"long"}), "Corvalink 1.0");
    host().Shutdown();
    // After Shutdown the test host finds no registration for the function and answers "<not
    // registered>".
    EXPECT_EQ(host().Call("Zentilo_Version", {"long"}), "<not registered>");
}

}  // namespace

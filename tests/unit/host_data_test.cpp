// The host data helpers against the stand-in host.
#include <gtest/gtest.h>
#include <windows.h>

#include <array>

#include "frame/entry.h"
#include "frame/host_data.h"
#include "frame/host_objects.h"
#include "testing/testhost/plugin_host.h"
#include "tests/unit/linked_plugin.h"
#include "tests/unit/standin_fixture.h"

using namespace corvalink;

namespace {

class HostDataTest : public StandinFixture {
protected:
    void SetUp() override {
        StandinFixture::SetUp();
        plugin.Send(9, 0);  // ignored message: only stores the record
    }
    LinkedPlugin plugin;
};

// Reads back the text the host holds for a result.
std::string ResultOf(const Data& d) { return testhost::DataText(d.get()); }

TEST_F(HostDataTest, SetResultFromIntCoversTheWholeRange) {
    const struct {
        int32_t value;
        const char* text;
    } cases[] = {{0, "0"}, {-50, "-50"}, {65, "65"}, {2147483647, "2147483647"}, {-2147483647 - 1, "-2147483648"}};
    for (const auto& c : cases) {
        Data d;
        SetResultFromInt(c.value, d.get());
        EXPECT_EQ(ResultOf(d), c.text);
    }
    Data empty;
    SetResultFromString("", empty.get());
    EXPECT_EQ(ResultOf(empty), "");
}

TEST_F(HostDataTest, FindSelectorMatchesWholeWordsCaseInsensitively) {
    // The table repeats "lasterror", and LASTERROR gets index 0, so the first matching entry wins.
    // The entries are lower case, and matching ignores the parameter's case.
    constexpr std::array<const char*, 3> table{"lasterror", "lasterrormessage", "lasterror"};
    const struct {
        const char16_t* parameter;
        uint32_t index;
    } cases[] = {{u"lastErrorMessage", 1},
                 {u"LASTERROR", 0},
                 {u"lastErrorMessage ", kSelectorNotFound},
                 {u"", kSelectorNotFound},
                 {u"\u0130", kSelectorNotFound}};
    for (const auto& c : cases) {
        Text p;
        p.AssignUnicode(c.parameter);
        EXPECT_EQ(FindSelector(p.get(), table), c.index);
        EXPECT_EQ(FindSelector(p.get(), std::span<const char* const>()), kSelectorNotFound);
    }
}

TEST_F(HostDataTest, TextToStringUsesTheAnsiCodePageAndStopsAtNul) {
    const struct {
        std::u16string units;
        std::string bytes;
    } cases[] = {{u"COM3", "COM3"},
                 {u"caf\u00E9", "caf\xE9"},
                 {u"\u20AC", "\x80"},
                 {u"a\u4E2Db", "a?b"},
                 {u"", ""}};
    // These expectations need an ANSI code page that maps é to E9 and the euro sign to 80. A
    // character the code page cannot map becomes "?".
    for (const auto& c : cases) {
        Text t;
        t.AssignUnicode(c.units);
        EXPECT_EQ(TextToString(t.get()), c.bytes);
    }
}

TEST_F(HostDataTest, TextToStringPassesOnWhatTheHostCannotDeliver) {
    for (const char* op : {"FM_Text_GetSize", "FM_Text_GetUnicode"}) {
        for (int32_t code : {kXcptOutOfMemory, kXcptGeneral}) {
            Text t;
            t.AssignUnicode(u"COM3");
            // Only the first call of op fails, so the retry below returns the text.
            Standin_FailOperation(op, 1, code);
            // Out-of-memory from the host arrives as std::bad_alloc; any other host failure
            // arrives as HostError.
            if (code == kXcptOutOfMemory)
                EXPECT_THROW(TextToString(t.get()), std::bad_alloc) << op;
            else
                EXPECT_THROW(TextToString(t.get()), HostError) << op;
            EXPECT_EQ(TextToString(t.get()), "COM3");
        }
    }
}

TEST_F(HostDataTest, HostExceptionsPassOutOfTheHelpersWithoutLeaks) {
    Standin_FailOperation("FM_Data_SetAsText", 1, kXcptGeneral);
    Data d;
    EXPECT_THROW(SetResultFromString("x", d.get()), HostError);
    Standin_FailOperation("FM_Text_Constructor1", 1, kXcptOutOfMemory);
    EXPECT_THROW(SetResultFromInt(1, d.get()), std::bad_alloc);
    // The second equality call fails, so FindSelector throws in the middle of its scan.
    Standin_FailOperation("FM_Text_operatorEQ", 2, kXcptGeneral);
    Text p;
    p.AssignUnicode(u"b");
    constexpr std::array<const char*, 2> table{"a", "b"};
    EXPECT_THROW(FindSelector(p.get(), table), HostError);
}

TEST_F(HostDataTest, EvaluateGetAsksForGetFileNameAndConvertsTheAnswer) {
    // The file name comes back converted to ANSI bytes, as TextToString converts it.
    SetHostFileName(u"Inventar\u00E9");
    EXPECT_EQ(EvaluateGet(nullptr, "FileName"), "Inventar\xE9");
    // An expression the host was not told about answers an error and stores nothing.
    EXPECT_EQ(EvaluateGet(nullptr, "AccountName"), "");
    // The log holds one evaluation per call, each a Get expression with the requested name.
    const auto log = StandinLogLines();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "evaluate Get ( FileName)");
    EXPECT_EQ(log[1], "evaluate Get ( AccountName)");
}

TEST_F(HostDataTest, StartScriptPassesTheCallbackResultThrough) {
    // The values 0, 3 and -1 come back from the host callback unchanged.
    for (int16_t answer : {int16_t{0}, int16_t{3}, int16_t{-1}}) {
        Standin_ClearLog();
        Standin_SetStartScriptResult(answer);
        EXPECT_EQ(StartScript("Inventory", "On Change", 0, "COM3\rA0\r517"), answer);
        ASSERT_EQ(StandinLogLines().size(), 1u);
        // The log shows the "\r" separators of the parameter escaped as backslash-r.
        EXPECT_EQ(StandinLogLines()[0], "script Inventory|On Change|0|COM3\\rA0\\r517");
    }
}

}  // namespace

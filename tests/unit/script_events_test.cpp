// Watches added and removed through Zentilo_SetScriptEvent, and the idle poll that reads them
// on the fake platform and starts their scripts through the stand-in host.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "functions/script_events.h"
#include "protocol/events.h"
#include "tests/unit/handler_fixture.h"
#include "tests/unit/fake_board.h"
#include "tests/unit/protocol_bytes.h"

using namespace corvalink;

namespace {

const char kBoard[] = "127.0.0.2";

// A reference into the registry singleton, so tests can read the queue and also replace it
// wholesale without going through Zentilo_SetScriptEvent.
std::deque<ScriptEvent>& Queue() { return ConnectionRegistry::Instance().events; }

// "connectionID/event/script/file/index/changeAmount/threshold/lastValue", " ; " between watches.
std::string Shown() {
    std::string out;
    for (const ScriptEvent& w : Queue()) {
        std::ostringstream s;
        s << w.connectionID << "/" << w.event << "/" << w.scriptName << "/" << w.fileName << "/" << w.index << "/"
          << w.changeAmount << "/" << w.threshold << "/" << w.lastValue;
        // The separator goes only between entries, so an empty queue shows "".
        out += (out.empty() ? "" : " ; ") + s.str();
    }
    return out;
}

ScriptEvent Watch(const char* id, const char* event, const char* script) {
    // Uses the same defaults that a watch added with only three parameters gets: index 0,
    // changeAmount 1, threshold 0, lastValue 0.
    return ScriptEvent{id, event, script, "Demo", 0, 1.0, 0.0, 0.0};
}

TEST(ScriptEventRules, FireCondition) {
    // The rows pin down the rule: a watch fires when the value has moved at least changeAmount
    // from lastValue, in either direction, and is at or above threshold. For example, 517 to 522
    // with changeAmount 10 moves only 5, and 527 to 480 moves 47 but 480 is under 500. A
    // changeAmount of 0 or -1 fires even with no change, and a NaN changeAmount or threshold does
    // not block firing.
    const struct {
        double lastValue, value, changeAmount, threshold;
        bool fires;
    } cases[] = {
        {0, 0, 1, 0, false},      {0, 1, 1, 0, true},       {1, 0, 1, 0, true},      {0, 512, 1, 0, true},
        {517, 522, 10, 500, false}, {517, 527, 10, 500, true}, {527, 480, 10, 500, false},
        {0, 599, 1, 600, false},  {0, 600, 1, 600, true},   {5, 5, 0, 0, true},      {5, 3, 0, 4, false},
        {10, 7.5, 2.5, 0, true},  {0, -1, 1, 0, false},     {5, 5, -1, 0, true},
        {0, 5, std::nan(""), 0, true}, {0, 5, 1, std::nan(""), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EventFires(c.lastValue, c.value, c.changeAmount, c.threshold), c.fires)
            << c.lastValue << " " << c.value << " " << c.changeAmount << " " << c.threshold;
}

TEST(ScriptEventRules, PollRequestAndScriptParameter) {
    uint8_t request[8] = {};
    // The request is five bytes: 02, then 01 for an input watch or 02 for a sensor watch, then the
    // pin as a raw byte (13 is 0D), then 0D 0A.
    ASSERT_EQ(BuildPollRequest(kEventInputChange, 13, request), 5u);
    // Six bytes are read so the 00 after the request shows the builder wrote nothing past its
    // returned length.
    EXPECT_EQ(HexBytes(request, 6), "02 01 0D 0D 0A 00");
    ASSERT_EQ(BuildPollRequest(kEventSensorChange, 14, request), 5u);
    EXPECT_EQ(HexBytes(request, 5), "02 02 0E 0D 0A");
    // The parameter is the id, CR, the pin, CR, then the value text; pin 14 is written as "A0",
    // while pin 7 stays decimal.
    EXPECT_EQ(ScriptParameter("COM3", 14, "517"), "COM3\rA0\r517");
    EXPECT_EQ(ScriptParameter("COM3", 7, "-1"), "COM3\r7\r-1");
}

class ScriptEvents : public HandlerFixture {
protected:
    // "Demo" is what every added watch stores as its fileName and what each started script's log
    // line begins with.
    void SetUp() override {
        HandlerFixture::SetUp();
        SetHostFileName(u"Demo");
        board.Attach(fake, kBoard);
    }
    // "result code message"
    std::string Set(const std::vector<std::string>& params) {
        // Call gives "0" on success and "?" on refusal; StoredText adds the stored code and
        // message, e.g. "? -50 Wrong Parameter".
        const std::string result = Call("Zentilo_SetScriptEvent", params);
        return result + " " + StoredText();
    }
    // One idle message: what the board received and the scripts started.
    std::string Idle(uint8_t level = 0) {
        // Counting first lets ReceivedSince report only the requests this idle message caused.
        const size_t before = fake.boards[kBoard].received.size();
        // Clearing the log keeps script lines from earlier calls out of this result.
        Standin_ClearLog();
        plugin.Send(kHostMsgIdle, level);
        std::string scripts;
        for (const std::string& line : StandinLogLines())
            if (line.rfind("script ", 0) == 0) scripts += " " + line;
        // With nothing sent and nothing started, the result is just " =>".
        return ReceivedSince(fake, kBoard, before) + " =>" + scripts;
    }
    FakeBoard board;
};

TEST_F(ScriptEvents, AddingWatches) {
    const char* ok = "0 0 No error";
    // Event words match in any case and are stored lower-cased; an input watch with no index gets
    // 0.
    EXPECT_EQ(Set({"COM3", "onInputChange", "Pressed"}), ok);
    // "a2" becomes index 16, counting A0 as 14, and the two optional numbers fill changeAmount and
    // threshold.
    EXPECT_EQ(Set({"COM3", "ONSENSORCHANGE", "Level", "a2", "2.5", "100"}), ok);
    // A sensor watch with no index gets 14, the index of "A0".
    EXPECT_EQ(Set({"COM4", "onSensorChange", "Level"}), ok);
    // Empty optional parameters take their defaults, 1 and 0.
    EXPECT_EQ(Set({"COM4", "onInputChange", "Pressed", "13", "", ""}), ok);
    // "-1" is taken as a connectionID, and a changeAmount of 0 and a negative threshold are both
    // accepted.
    EXPECT_EQ(Set({"-1", "oninputchange", "X", "2", "0", "-3"}), ok);
    // Numbers are read from their leading part: "2,5" stops at the comma and gives 2, and " 1e3x"
    // skips the space and stops at x, giving 1000.
    EXPECT_EQ(Set({"COM3", "onInputChange", "P", "", "2,5", " 1e3x"}), ok);
    EXPECT_EQ(Shown(),
              "COM3/oninputchange/Pressed/Demo/0/1/0/0 ; COM3/onsensorchange/Level/Demo/16/2.5/100/0 ; "
              "COM4/onsensorchange/Level/Demo/14/1/0/0 ; COM4/oninputchange/Pressed/Demo/13/1/0/0 ; "
              "-1/oninputchange/X/Demo/2/0/-3/0 ; COM3/oninputchange/P/Demo/0/2/1000/0");
    const std::string before = Shown();

    // These are refused: "A0" for an input watch and a plain "5" for a sensor watch; "-1", a
    // leading zero, 20 or a leading space as index; non-numeric, overflowing, NaN or infinite
    // numbers; any other event word, or one with a trailing space; fewer than three or more than
    // six parameters.
    const std::vector<std::vector<std::string>> refused = {
        {"COM3", "onInputChange", "P", "A0"},     {"COM3", "onSensorChange", "P", "5"},
        {"COM3", "onInputChange", "P", "-1"},     {"COM3", "onInputChange", "P", "07"},
        {"COM3", "onInputChange", "P", "20"},     {"COM3", "onInputChange", "P", " 5"},
        {"COM3", "onInputChange", "P", "3", "abc"}, {"COM3", "onInputChange", "P", "3", "1", "x"},
        {"COM3", "onInputChange", "P", "3", "1e400"}, {"COM3", "onInputChange", "P", "3", "nan"},
        {"COM3", "onInputChange", "P", "3", "1", "inf"},
        {"COM3", "onTimer", "P"},                 {"COM3", "onInputChange ", "P"},
        {"COM3", "onInputChange"},                {"COM3", "onInputChange", "P", "3", "1", "0", "x"},
    };
    for (const auto& params : refused) EXPECT_EQ(Set(params), "? -50 Wrong Parameter") << params.size();
    // No refusal adds, changes or reorders a watch.
    EXPECT_EQ(Shown(), before);
    int evaluations = 0;
    // The host is asked for the file name only for watches actually added, never for a refused
    // call.
    for (const std::string& line : StandinLogLines()) evaluations += line == "evaluate Get ( FileName)";
    EXPECT_EQ(evaluations, 6) << "once per watch added";
}

TEST_F(ScriptEvents, RemovingWatches) {
    // Four watches with scripts A, B, C, A, re-created before each case because each case edits
    // the queue.
    auto fill = [] {
        Queue() = {Watch("COM3", "oninputchange", "A"), Watch("COM3", "onsensorchange", "B"),
                   Watch("COM4", "onsensorchange", "C"), Watch("COM4", "oninputchange", "A")};
    };
    // The rows show these outcomes. An unknown event word is refused and removes nothing. An empty
    // connectionID, or exactly "all" in lower case, clears every watch once the event word passes.
    // Otherwise a watch goes when it matches the event word and the script, each checked only if
    // non-empty. With both empty, every watch goes; a match of nothing still returns 0.
    const struct {
        const char* id;
        const char* event;
        const char* script;
        int32_t code;
        const char* left;  // scripts of the watches left, in order
    } cases[] = {
        {"COM3", "ontimer", "", -50, "ABCA"},
        {"all", "ontimer", "", -50, "ABCA"},
        {"COM9", "onsensorchange", "", 0, "AA"},  // the connectionID takes no part
        {"ALL", "onsensorchange", "", 0, "AA"},
        {"all", "onsensorchange", "", 0, ""},
        {"", "oninputchange", "", 0, ""},
        {"COM3", "", "", 0, ""},
        {"COM3", "oninputchange", "A", 0, "BC"},
        {"COM3", "", "C", 0, "ABA"},
        {"COM3", "onsensorchange", "A", 0, "ABCA"},
    };
    for (const auto& c : cases) {
        fill();
        // Called directly on the singleton, so only the result code is checked here.
        EXPECT_EQ(RemoveScriptEvents(ConnectionRegistry::Instance(), c.id, c.event, c.script), c.code) << c.id;
        std::string left;
        for (const ScriptEvent& w : Queue()) left += w.scriptName;
        EXPECT_EQ(left, c.left) << c.id << " " << c.event << " " << c.script;
    }

    // Through the function: the event word lower-cased, the optional parameters still judged.
    fill();
    // An empty script name turns Zentilo_SetScriptEvent into removal; the event word is still
    // checked, so "onTimer" is refused.
    EXPECT_EQ(Set({"COM3", "onTimer", ""}), "? -50 Wrong Parameter");
    EXPECT_EQ(Set({"COM3", "onInputChange", "", "A9"}), "? -50 Wrong Parameter");
    EXPECT_EQ(Queue().size(), 4u);
    // Both input watches go, COM3's and COM4's alike, leaving the two sensor watches in their
    // order.
    EXPECT_EQ(Set({"COM3", "OnInputChange", "", "", "", ""}), "0 0 No error");
    EXPECT_EQ(Shown(), "COM3/onsensorchange/B/Demo/0/1/0/0 ; COM4/onsensorchange/C/Demo/0/1/0/0");
    // An empty connectionID clears what is left.
    EXPECT_EQ(Set({"", "onInputChange", ""}), "0 0 No error");
    EXPECT_EQ(Shown(), "");
}

TEST_F(ScriptEvents, IdleMessagesPollOneWatchEach) {
    // The board must be connected for a poll to reach it.
    ASSERT_EQ(Call("Zentilo_Connect", {kBoard}), "0");
    ASSERT_EQ(Set({kBoard, "onInputChange", "Pressed", "7"}), "0 0 No error");
    ASSERT_EQ(Set({kBoard, "onSensorChange", "Level", "A0", "10", "500"}), "0 0 No error");
    const std::string input = "02 01 07 0D 0A";
    const std::string analog = "02 02 0E 0D 0A";

    // First poll: pin 7 reads 0, the same as lastValue 0, so a move of 0 is under changeAmount 1
    // and nothing starts.
    EXPECT_EQ(Idle(), input + " =>");
    board.analog[0] = 517;
    // 517 has moved 517 from 0 and is at least 500, so Level starts and 517 becomes its lastValue.
    EXPECT_EQ(Idle(), analog + " => script Demo|Level|0|127.0.0.2\\rA0\\r517");
    board.digital[7] = 1;
    EXPECT_EQ(Idle(), input + " => script Demo|Pressed|0|127.0.0.2\\r7\\r1");
    board.analog[0] = 522;
    // lastValue changes only on a start, so 522 is compared with 517.
    EXPECT_EQ(Idle(), analog + " =>") << "5 from the last start";
    // Idle levels 2 to 5 poll nothing and the queue does not turn, so the level-1 poll that
    // follows still takes the input watch.
    for (uint8_t level : {uint8_t{2}, uint8_t{3}, uint8_t{4}, uint8_t{5}}) EXPECT_EQ(Idle(level), " =>");
    EXPECT_EQ(Idle(1), input + " =>");
    board.analog[0] = 527;
    // 527 is exactly 10 from 517, which meets changeAmount 10.
    EXPECT_EQ(Idle(), analog + " => script Demo|Level|0|127.0.0.2\\rA0\\r527");
    board.scripted = {"E\r\n", "E\r\n"};
    // The first E is followed by one resend; after the second E the poll gives up without a value.
    EXPECT_EQ(Idle(), input + " | " + input + " =>") << "no reply: the watch stays";
    board.analog[0] = 480;
    EXPECT_EQ(Idle(), analog + " =>") << "below the threshold";
    board.digital[7] = 0;
    // 0 is 1 away from the input watch's lastValue of 1, so it fires with value 0.
    EXPECT_EQ(Idle(), input + " => script Demo|Pressed|0|127.0.0.2\\r7\\r0");
    EXPECT_EQ(Shown(), "127.0.0.2/onsensorchange/Level/Demo/14/10/500/527 ; "
                       "127.0.0.2/oninputchange/Pressed/Demo/7/1/0/0");

    // The poll's own results: the host's answer to a start, 0 otherwise, 1 with nothing queued.
    ConnectionRegistry& registry = ConnectionRegistry::Instance();
    Standin_SetStartScriptResult(3);
    board.analog[0] = 600;
    // A start makes the poll return the host's answer, 3 here; 600 is 73 from 527 and above 500.
    EXPECT_EQ(PollScriptEvent(registry), 3);
    // The new watch goes to the back, behind the two already queued.
    ASSERT_EQ(Set({"-1", "onInputChange", "Lost"}), "0 0 No error");
    board.digital[7] = 0xFF;
    EXPECT_EQ(PollScriptEvent(registry), 0) << "-1 is below the threshold 0";
    EXPECT_EQ(PollScriptEvent(registry), 0) << "600 again";
    // After two polls, the "-1" watch has reached the front.
    EXPECT_EQ(Queue().front().scriptName, "Lost");
    const size_t polled = fake.boards[kBoard].received.size();
    EXPECT_EQ(PollScriptEvent(registry), 0);
    // Nothing is sent for it.
    EXPECT_EQ(fake.boards[kBoard].received.size(), polled);
    EXPECT_EQ(Shown(), "127.0.0.2/oninputchange/Pressed/Demo/7/1/0/0 ; "
                       "127.0.0.2/onsensorchange/Level/Demo/14/10/500/600")
        << "the watch of \"-1\" is dropped: no board goes by that name";

    ASSERT_EQ(Call("Zentilo_Disconnect", {kBoard}), "0");
    const size_t sent = fake.boards[kBoard].received.size();
    // Each poll after the disconnect drops one watch and sends nothing.
    EXPECT_EQ(PollScriptEvent(registry), 0);
    EXPECT_EQ(PollScriptEvent(registry), 0);
    EXPECT_EQ(Shown(), "") << "watches of a board that is gone are dropped";
    // With the queue empty, the poll returns 1.
    EXPECT_EQ(PollScriptEvent(registry), 1);
    EXPECT_EQ(fake.boards[kBoard].received.size(), sent);
}

TEST_F(ScriptEvents, IdleDoesNothingWhileDisabled) {
    ASSERT_EQ(Call("Zentilo_Connect", {kBoard}), "0");
    ASSERT_EQ(Set({kBoard, "onSensorChange", "Level"}), "0 0 No error");
    // After shutdown, the idle message neither polls nor starts anything.
    plugin.Send(kHostMsgShutdown, 0);
    EXPECT_EQ(Idle(), " =>");
    EXPECT_EQ(Queue().size(), 1u) << "shutting down keeps the queue";
    // Init re-enables polling with the watch's lastValue still 0, so 512 fires.
    plugin.Send(kHostMsgInit, 0);
    board.analog[0] = 512;
    EXPECT_EQ(Idle(), "02 02 0E 0D 0A => script Demo|Level|0|127.0.0.2\\rA0\\r512");
}

TEST_F(ScriptEvents, AStartThatFailsInTheHostStillCountsAsAStart) {
    ASSERT_EQ(Call("Zentilo_Connect", {kBoard}), "0");
    ASSERT_EQ(Set({kBoard, "onSensorChange", "Level"}), "0 0 No error");
    // Each operation is made to fail once during the start, while the analog value rises by 100
    // each round: 100, 200, then 300.
    for (const char* op : {"FM_Text_Assign", "FM_Data_SetAsText", "FM_Data_Constructor1"}) {
        board.analog[0] = static_cast<uint16_t>(board.analog[0] + 100);
        Standin_FailOperation(op, 1, kXcptGeneral);
        // The poll still returns 0, and the next checks show it records the new value as
        // lastValue, just as a start that succeeded would.
        EXPECT_EQ(PollScriptEvent(ConnectionRegistry::Instance()), 0) << op;
        Standin_FailOperation(op, 0, 0);
        ASSERT_EQ(Queue().size(), 1u) << op;
        EXPECT_EQ(Queue().front().lastValue, board.analog[0]) << op;
    }
    // Because 300 was recorded, polling it again moves 0 and starts nothing.
    EXPECT_EQ(Idle(), "02 02 0E 0D 0A =>") << "300 again: no start";
    // The idle message itself: nothing escapes to the host either.
    board.analog[0] = 400;
    // With the failure armed during the idle message, the poll still goes out and lastValue still
    // becomes 400.
    Standin_FailOperation("FM_Text_Assign", 0, kXcptGeneral);
    EXPECT_EQ(Idle(), "02 02 0E 0D 0A =>");
    Standin_FailOperation("FM_Text_Assign", 0, 0);
    EXPECT_EQ(Queue().front().lastValue, 400);
}

}  // namespace

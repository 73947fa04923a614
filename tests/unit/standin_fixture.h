// Every test starts with a clean stand-in host and ends with no host object left alive.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/standin/standin_control.h"
#include "testing/testhost/plugin_host.h"

inline std::vector<std::string> StandinLogLines() { return testhost::StandinLog(); }

// The stand-in host answers "Get ( FileName)" with `name`, as the host of that file would.
inline void SetHostFileName(const char16_t* name) {
    Standin_SetEvaluateAnswer(reinterpret_cast<const uint16_t*>(u"Get ( FileName)"),
                              reinterpret_cast<const uint16_t*>(name));
}

// The log's "register <id> VEXO <name>|<prototype>|<min>|<max>|<flags>" lines.
inline std::vector<std::string> Registrations() {
    std::vector<std::string> out;
    for (const auto& line : StandinLogLines())
        if (line.rfind("register ", 0) == 0) out.push_back(line);
    return out;
}

// The log's "register" and "unregister <id> VEXO" lines, in their order.
inline std::vector<std::string> RegistrationLog() {
    std::vector<std::string> out;
    for (const auto& line : StandinLogLines())
        if (line.rfind("register ", 0) == 0 || line.rfind("unregister ", 0) == 0) out.push_back(line);
    return out;
}

// The registration line with the help comment taken out of the prototype; `help` gets the comment.
inline std::string WithoutHelp(const std::string& line, std::string* help = nullptr) {
    const auto bar = line.find('|');
    const auto end = line.find('|', bar + 1);
    const auto open = line.find("\\n/*", bar);
    if (help != nullptr) help->clear();
    if (open == std::string::npos || open > end) return line;
    if (help != nullptr) *help = line.substr(open, end - open);
    return line.substr(0, open) + line.substr(end);
}

// What Shutdown logs: the nine functions unregistered, the last registered first.
inline const std::vector<std::string> kUnregisterAll = {
    "unregister 10 VEXO", "unregister 9 VEXO", "unregister 8 VEXO", "unregister 7 VEXO", "unregister 6 VEXO",
    "unregister 5 VEXO",  "unregister 4 VEXO", "unregister 3 VEXO", "unregister 1 VEXO"};

class StandinFixture : public testing::Test {
protected:
    void SetUp() override {
        Standin_Reset();
        liveAtStart_ = Standin_LiveObjects();
    }
    void TearDown() override { EXPECT_EQ(Standin_LiveObjects(), liveAtStart_) << "host objects left alive"; }

private:
    int64_t liveAtStart_ = 0;
};

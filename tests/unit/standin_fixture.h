// Every test starts with a clean stand-in host and ends with no host object left alive.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/standin/standin_control.h"

inline std::vector<std::string> StandinLogLines() {
    const uint32_t n = Standin_Log(nullptr, 0);
    std::string text(n + 1, '\0');
    Standin_Log(text.data(), n + 1);
    text.resize(n);
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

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

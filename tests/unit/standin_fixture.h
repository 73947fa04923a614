// Every test starts with a clean stand-in host and ends with no host object left alive.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/standin/standin_control.h"
#include "testing/testhost/plugin_host.h"

inline std::vector<std::string> StandinLogLines() { return testhost::StandinLog(); }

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

// Board functions called as the host calls them: the plug-in initialised in the stand-in host,
// the fake platform in place, an empty registry and last-error store.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "frame/entry.h"
#include "link/errors.h"
#include "link/registry.h"
#include "tests/unit/fake_platform.h"
#include "tests/unit/standin_fixture.h"
#include "testing/testhost/plugin_host.h"

class HandlerFixture : public StandinFixture {
protected:
    void SetUp() override {
        StandinFixture::SetUp();
        corvalink::LastErrorStore::Instance().Clear();
        corvalink::ConnectionRegistry::Instance().ForgetAllForTesting();
        record_.moduleInstance = GetModuleHandleW(nullptr);
        record_.hostVersion = 55;
        record_.messageCode = corvalink::kHostMsgInit;
        FMExternCallProc(&record_);
        ASSERT_EQ(record_.messageResult, 65);
    }
    void TearDown() override {
        record_.messageCode = corvalink::kHostMsgShutdown;
        FMExternCallProc(&record_);
        corvalink::ConnectionRegistry::Instance().ForgetAllForTesting();
        StandinFixture::TearDown();
    }
    std::string Call(const char* name, const std::vector<std::string>& params, uint64_t session = 11) {
        std::string result;
        int32_t answer = -1;
        EXPECT_TRUE(testhost::CallRegistered(name, params, session, result, &answer)) << name;
        EXPECT_EQ(answer, 0) << name;
        return result;
    }
    corvalink::LastError Stored(uint64_t session = 11) {
        return corvalink::LastErrorStore::Instance().Find(session).value_or(corvalink::LastError{999, "nothing stored"});
    }
    HostCallRecord record_{};
    FakePlatform fake;
    UseFakePlatform use{fake};
};

// Board functions called as the host calls them: the plug-in initialised in the stand-in host,
// the fake platform in place, an empty registry, watch queue and last-error store.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/entry.h"
#include "link/errors.h"
#include "link/registry.h"
#include "tests/unit/fake_platform.h"
#include "tests/unit/linked_plugin.h"
#include "tests/unit/standin_fixture.h"
#include "testing/testhost/plugin_host.h"

class HandlerFixture : public StandinFixture {
protected:
    // Call and the store readers use this session unless a test passes another.
    static constexpr uint64_t kSession = 11;

    void SetUp() override {
        StandinFixture::SetUp();
        // Each test starts with no stored errors, no connections and no events. Every code and
        // name it sees therefore comes from that test alone.
        corvalink::LastErrorStore::Instance().Clear();
        Forget();
        // Init must return 65 before the registered functions can be called.
        ASSERT_EQ(plugin.Init(55, 0), 65);
    }
    void TearDown() override {
        plugin.Send(corvalink::kHostMsgShutdown, 0);
        // Forget runs after shutdown, so no connection outlives the test's fake platform.
        Forget();
        StandinFixture::TearDown();
    }
    static void Forget() {
        corvalink::ConnectionRegistry::Instance().ForgetAllForTesting();
        corvalink::ConnectionRegistry::Instance().events.clear();
    }
    std::string Call(const char* name, const std::vector<std::string>& params, uint64_t session = kSession) {
        std::string result;
        int32_t answer = -1;
        // CallRegistered must find the function, and the host's answer code must be 0. Failures
        // show up in the result and the stored error instead.
        EXPECT_TRUE(testhost::CallRegistered(name, params, session, result, &answer)) << name;
        EXPECT_EQ(answer, 0) << name;
        return result;
    }
    corvalink::LastError Stored(uint64_t session = kSession) {
        // The code 999 with "nothing stored" marks a session that has no entry.
        return corvalink::LastErrorStore::Instance().Find(session).value_or(corvalink::LastError{999, "nothing stored"});
    }
    // "<code> <message>" of the session's last error.
    std::string StoredText(uint64_t session = kSession) {
        const auto stored = corvalink::LastErrorStore::Instance().Find(session);
        return stored ? std::to_string(stored->code) + " " + stored->message : "nothing stored";
    }

    LinkedPlugin plugin;
    FakePlatform fake;
    // use is declared after fake, so it is built after fake and destroyed before it. The platform
    // is therefore switched back while fake still exists.
    UseFakePlatform use{fake};
};

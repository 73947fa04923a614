// Error messages, the last-error store and the call that ends every board function.
#include <gtest/gtest.h>

#include "link/errors.h"
#include "testing/testhost/plugin_host.h"
#include "tests/unit/standin_fixture.h"

using namespace corvalink;

namespace {

using testhost::DataText;

// Runs on StandinFixture; envs_ and results_ collect every handle made, so TearDown can free them
// all.
class ErrorsTest : public StandinFixture {
protected:
    void SetUp() override {
        StandinFixture::SetUp();
        // The store is a process-wide instance, so without this a test would see codes left by the
        // one before.
        LastErrorStore::Instance().Clear();
    }
    void TearDown() override {
        for (auto* e : envs_) Standin_DeleteEnv(e);
        for (auto* d : results_) Standin_DeleteResult(d);
        StandinFixture::TearDown();
    }
    HostExprEnv* Env(uint64_t session) { return envs_.emplace_back(Standin_NewEnv(session)); }
    HostData* Result() { return results_.emplace_back(Standin_NewResult()); }
    // Reads through the exported getters: message selects GetLastErrorMessage, otherwise
    // GetLastErrorCode, and the result comes back as text.
    std::string Read(uint64_t session, bool message) {
        HostData* r = Result();
        if (message)
            GetLastErrorMessage(Env(session), r);
        else
            GetLastErrorCode(Env(session), r);
        return DataText(r);
    }
    std::vector<HostExprEnv*> envs_;
    std::vector<HostData*> results_;
};

// The table is keyed on the low 16 bits as a signed value. 65486 is 65536 - 50, so it reads as
// -50; 65536 has low bits 0, so it gets the empty message of code 0.
TEST(ErrorMessages, FollowTheTableByTheLow16Bits) {
    const struct {
        int32_t code;
        const char* message;
    } cases[] = {
        {0, ""},
        {-1, "Lost connection with Zentilo."},
        {-4, "Not Implemented"},
        {-8, "Serial port couldn't be opened"},
        {-9, "Could not get option from serial port"},
        {-10, "Could not set option from serial port"},
        {-11, "Could not set input stream baud rate for serial port"},
        {-12, "Could not set output stream baud rate for serial port"},
        {-13, "Could not set mode for serial port"},
        {-20, "Device is not connected"},
        {-21, "Device is already connected"},
        {-22, "Invalid response from Zentilo"},
        {-23, "Error code has no Error Message"},
        {-24, "You have to enable stepper to get access to this value"},
        {-25, "You have to disenable stepper to get access to this value"},
        {-26, "You have to enable LCD to get access to this value"},
        {-27, "You have to disenable LCD to get access to this value"},
        {-28, "Pin you are trying to use is already used by other Zentilo part"},
        {-50, "Wrong Parameter"},
        {65486, "Wrong Parameter"},
        {-2, "Error code has no Error Message"},
        {5, "Error code has no Error Message"},
        {65536, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorMessageFor(c.code), c.message) << c.code;
}

// A nonzero code replaces the result with ? and stores the code. Given text overrides the table
// message in the store, as with -50. Code 0 passes the text through and stores No error.
TEST_F(ErrorsTest, SetResultAndErrorSetsTheResultThenStoresTheSessionsLastError) {
    const struct {
        int32_t code;
        const char* text;
        const char* result;
        int32_t storedCode;
        const char* storedMessage;
    } cases[] = {
        {0, "0", "0", 0, "No error"},
        {0, "", "", 0, "No error"},
        {0, "COM3\rCOM4", "COM3\rCOM4", 0, "No error"},
        {-20, "", "?", -20, "Device is not connected"},
        {-50, "Selector not recognized", "?", -50, "Selector not recognized"},
        {-23, "", "?", -23, "Error code has no Error Message"},
        {65486, "", "?", -50, "Wrong Parameter"},
    };
    const uint64_t session = 7;
    for (const auto& c : cases) {
        HostData* r = Result();
        SetResultAndError(c.code, c.text, r, Env(session));
        EXPECT_EQ(DataText(r), c.result) << c.code;
        EXPECT_EQ(Read(session, false), std::to_string(c.storedCode));
        EXPECT_EQ(Read(session, true), c.storedMessage);
        EXPECT_EQ(Read(session, false), std::to_string(c.storedCode)) << "reading must not reset";
    }
}

TEST_F(ErrorsTest, SessionsAreKeptApartAndReadingCreatesNoEntry) {
    const uint64_t a = 1;
    const uint64_t b = (uint64_t{1} << 32) + 1;  // same low 32 bits as a
    // c is never written, so it must read 0 even while a and b hold errors.
    const uint64_t c = ~uint64_t{0};
    EXPECT_EQ(Read(b, false), "0");
    EXPECT_EQ(Read(b, true), "No error");
    // Reading an unknown session gives 0 and No error without adding an entry to the store.
    EXPECT_FALSE(LastErrorStore::Instance().Find(b).has_value());

    SetResultAndError(-21, "", Result(), Env(a));
    SetResultAndError(-8, "", Result(), Env(b));
    EXPECT_EQ(Read(a, false), "-21");
    EXPECT_EQ(Read(b, false), "-8");
    EXPECT_EQ(Read(c, false), "0");
    // Code 0 overwrites a's -21 but leaves b's -8 and its message in place.
    SetResultAndError(0, "0", Result(), Env(a));
    EXPECT_EQ(Read(a, false), "0");
    EXPECT_EQ(Read(b, true), "Serial port couldn't be opened");
}

TEST_F(ErrorsTest, AHostFailureLeavesTheStoreAsItWas) {
    SetResultAndError(-20, "", Result(), Env(3));
    // Arms a failure of the named host operation. Neither failing call may change the -20 stored
    // first, which the last read checks.
    Standin_FailOperation("FM_ExprEnv_SessionID", 1, kXcptGeneral);
    EXPECT_THROW(SetResultAndError(-50, "", Result(), Env(3)), std::exception);
    Standin_FailOperation("FM_Data_SetAsText", 1, kXcptOutOfMemory);
    // An out-of-memory failure from the host surfaces as std::bad_alloc rather than a general
    // exception.
    EXPECT_THROW(SetResultAndError(-8, "", Result(), Env(3)), std::bad_alloc);
    EXPECT_EQ(Read(3, false), "-20");
}

}  // namespace

// Error codes with their messages, the per-session last error, and the call that ends every
// board function: its result and the session's last error in one step.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "host/host_api.h"
#include "protocol/error_codes.h"

namespace corvalink {

inline constexpr char kNoErrorMessage[] = "No error";
inline constexpr char kNoMessageForCode[] = "Error code has no Error Message";
// -20's message; Set and Write store it with -50.
inline constexpr char kNotConnectedMessage[] = "Device is not connected";

// The table's message; only the low 16 bits of the code count, read as signed.
std::string ErrorMessageFor(int32_t code);

struct LastError {
    int32_t code;
    std::string message;
};

// One last error per host session, kept until the library is unloaded.
class LastErrorStore {
public:
    static LastErrorStore& Instance();
    std::optional<LastError> Find(uint64_t session) const;
    void Store(uint64_t session, LastError error);
    void Clear();  // for tests

private:
    std::map<uint64_t, LastError> lastErrors_;
};

// Sets the function's result ("?" on failure, else the text) and then stores the session's
// last error; an empty text falls back to the table's message.
void SetResultAndError(int32_t code, const std::string& text, HostData* result, const HostExprEnv* env);

void GetLastErrorCode(const HostExprEnv* env, HostData* result);
void GetLastErrorMessage(const HostExprEnv* env, HostData* result);

// Runs a board function's body; whatever the host raises ends as "?" with -50 where that can
// still be stored. Always answers 0 to the host.
template <class Body>
int16_t GuardBoardCall(const HostExprEnv* env, HostData* result, Body&& body) {
    try {
        body();
    } catch (...) {
        try {
            SetResultAndError(kErrWrongParameter, "", result, env);
        } catch (...) {
        }
    }
    return 0;
}

}  // namespace corvalink

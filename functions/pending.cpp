// Board functions whose work is not built yet answer "?".
#include "frame/host_data.h"
#include "functions/handlers.h"

namespace corvalink {
namespace {

int16_t AnswerUnknown(HostData* result) {
    try {
        SetResultFromString("?", result);
    } catch (...) {
    }
    return 0;
}

}  // namespace

int16_t HandleSet(int16_t, const HostExprEnv*, const HostDataVect*, HostData* result) { return AnswerUnknown(result); }
int16_t HandleRead(int16_t, const HostExprEnv*, const HostDataVect*, HostData* result) { return AnswerUnknown(result); }

}  // namespace corvalink

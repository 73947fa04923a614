// One watched pin of a board, queued until a removal takes it out or its board is gone.
#pragma once

#include <cstdint>
#include <string>

namespace corvalink {

struct ScriptEvent {
    std::string connectionID;  // as the caller gave it; looked up only when polled
    std::string event;         // "oninputchange" or "onsensorchange"
    std::string scriptName;
    std::string fileName;      // the file of the caller, where the script is started
    int32_t index = 0;         // pin: 0..13 for inputs, 14..19 for analog values
    double changeAmount = 1.0;
    double threshold = 0.0;
    double lastValue = 0.0;    // the reading at the last script start
};

}  // namespace corvalink

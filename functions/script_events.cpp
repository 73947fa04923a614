#include "functions/script_events.h"

namespace corvalink {

// Script events are not queued yet, so there is nothing to poll.
void PollScriptEvents() {}

}  // namespace corvalink

// The idle-time poll of the queued script events.
#pragma once

namespace corvalink {

// Examines at most one queued script event.
void PollScriptEvents();

}  // namespace corvalink

// Watches on board pins that start a script when the pin's value moves: adding and removing
// them, and the idle-time poll that reads one watch per idle message.
#pragma once

#include <cstdint>
#include <string>

#include "link/registry.h"

namespace corvalink {

inline constexpr char kAllConnections[] = "all";

// -50 for an event filter other than the two event words and ""; otherwise removes every watch
// when the connectionID is "" or "all", else the watches matching both filters (an empty filter
// matches all) whatever their board. 0.
int32_t RemoveScriptEvents(ConnectionRegistry& registry, const std::string& connectionID,
                           const std::string& eventFilter, const std::string& scriptFilter);
// Takes the front watch: dropped when no link of exactly its name is connected; otherwise its
// pin is read and the watch goes back to the end, its script started when the reading fires.
// 1 for an empty queue, the host's answer to a script start, else 0. Nothing escapes.
int16_t PollScriptEvent(ConnectionRegistry& registry);

}  // namespace corvalink

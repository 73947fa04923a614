// Rebooting a board: the reboot request, then the link dropped and connected again.
#pragma once

#include <cstdint>
#include <string>

#include "link/registry.h"

namespace corvalink {

inline constexpr int kRebootReconnectAttempts = 3;
inline constexpr uint32_t kRebootReconnectWaitMs = 1000;

// Sends the reboot request; when the board echoes it, disconnects and makes up to three
// attempts, a second apart, to connect it again under its own name.
int16_t RebootBoard(ConnectionRegistry& registry, const std::string& connectionId);

}  // namespace corvalink

// Registration of the nine external functions with the host's calculation engine.
#pragma once

#include <cstdint>

#include "host/host_api.h"

namespace corvalink {

inline constexpr char kPluginId[] = "VEXO";
inline constexpr uint32_t kFunctionFlags = 0xFF01;

// True when all nine are registered; after a refusal (or a host exception) whatever was
// registered is undone in reverse order and nothing is left registered.
bool RegisterFunctions();
void UnregisterFunctions();

// The prototype is string resource 100 + id; a help text, when given, follows it while inline
// documentation is on.
int16_t RegisterFunction(int16_t id, int16_t minArgs, int16_t maxArgs, uint32_t flags,
                         ExternalFunctionHandler handler, const char* help = nullptr);
int16_t UnregisterFunction(int16_t id);

bool IsInlineDocumentation();
void SetInlineDocumentation();
void ClearInlineDocumentation();

}  // namespace corvalink

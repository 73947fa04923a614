// Zentilo_Version: the plug-in's version in one of four formats.
#pragma once

#include <array>
#include <string>

#include "host/host_api.h"

namespace corvalink {

inline constexpr std::array<const char*, 4> kVersionFormats{"short", "long", "platform", "autoupdate"};
inline constexpr char kShortVersion[] = "1.0";
inline constexpr char kPlatformName[] = "Windows";
inline constexpr std::array<int, 4> kVersionNumbers{1, 0, 1, 0};

// "%02d%02d%02d%02d" of the four version numbers: "01000100".
std::string AutoUpdateVersion();

int16_t HandleVersion(int16_t functionId, const HostExprEnv* env, const HostDataVect* params, HostData* result);

}  // namespace corvalink

// Zentilo_Get: the session's last error, the connected and the attached boards, and a board's
// settings, one query message each.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "frame/host_data.h"

namespace corvalink {

// The selector words, lower case; a word's index drives the dispatch.
inline constexpr std::array<const char*, 23> kGetSelectors{
    "lasterror",       "lasterrormessage",    "connecteddevices", "firmwareversion", "lantype",
    "ethernet",        "ethernetsubnetmask",  "wifisettings",     "wifissid",        "wifipassword",
    "ethernetmac",     "boardinfo",           "lcdsetting",       "lcdenabled",      "steppersetting",
    "stepperenabled",  "pinsetting",          "stepperspeed",     "stepperacceleration",
    "steppermaxspeed", "availableboards",     "steppermode",      "wifi",
};

enum GetSelector : uint32_t {
    kGetLastError = 0,
    kGetLastErrorMessage = 1,
    kGetConnectedDevices = 2,
    kGetFirmwareVersion = 3,
    kGetPinSetting = 16,
    kGetStepperSpeed = 17,
    kGetStepperMaxSpeed = 19,
    kGetAvailableBoards = 20,
};

inline constexpr std::array<const char*, 9> kProbePortNames{"COM1", "COM2", "COM3", "COM4", "COM5",
                                                            "COM6", "COM7", "COM8", "COM9"};
inline constexpr uint32_t kProbeAnswerWaitMs = 100;
inline constexpr uint32_t kProbeDrainBytes = 8;

// The query code a selector sends; -1 (sent as FF) for every selector without one.
int32_t QueryCodeForSelector(uint32_t index);

// One board value: the selector alone asks the first connected board, with a connectionID that
// board. The stepper's speed, acceleration and maximum speed are asked only while it is on.
int16_t QueryBoardValue(uint32_t index, const ParameterList& params, std::string& text);

// The names of the ports COM1 to COM9 where a board answers the firmware query, CR between them.
// Each is opened on a link of its own and closed again; a port already open elsewhere is skipped.
std::string ProbeAvailableBoards();

}  // namespace corvalink

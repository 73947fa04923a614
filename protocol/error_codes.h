// The plug-in's error codes: 0 for success, small negative numbers for failures. Their
// messages and the per-session last error live with the board links; here only the texts
// that parameter checks store in place of those messages.
#pragma once

#include <cstdint>

namespace corvalink {

inline constexpr int16_t kErrNone = 0;
inline constexpr int16_t kErrLostConnection = -1;
inline constexpr int16_t kErrNotImplemented = -4;
inline constexpr int16_t kErrSerialOpen = -8;
inline constexpr int16_t kErrSerialWrite = -9;
inline constexpr int16_t kErrSerialSetOption = -10;
inline constexpr int16_t kErrSerialInputBaud = -11;
inline constexpr int16_t kErrSerialOutputBaud = -12;
inline constexpr int16_t kErrSerialMode = -13;
inline constexpr int16_t kErrNotConnected = -20;
inline constexpr int16_t kErrAlreadyConnected = -21;
inline constexpr int16_t kErrInvalidResponse = -22;
inline constexpr int16_t kErrSerialRead = -23;
inline constexpr int16_t kErrStepperNotEnabled = -24;
inline constexpr int16_t kErrStepperEnabled = -25;
inline constexpr int16_t kErrLcdNotEnabled = -26;
inline constexpr int16_t kErrLcdEnabled = -27;
inline constexpr int16_t kErrPinInUse = -28;
inline constexpr int16_t kErrWrongParameter = -50;

// Stored with -50 for a call with the wrong number of parameters; Get and Reboot say
// "parameters".
inline constexpr char kParameterCountMessage[] = "Invalid parameter count";
inline constexpr char kParametersCountMessage[] = "Invalid parameters count";

}  // namespace corvalink

// The helpers through which the external functions exchange values with the host: parameters
// in as ANSI byte strings, selector words, results out as text, Get() evaluations, script starts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/host_api.h"

namespace corvalink {

using ByteString = std::string;
using ParameterList = std::vector<ByteString>;

inline constexpr uint32_t kSelectorNotFound = 0xFFFFFFFFu;

// Decimal text of a 32-bit value, independent of the locale.
std::string FormatInt32(int32_t value);

void SetResultFromInt(int32_t value, HostData* result);
void SetResultFromString(const ByteString& bytes, HostData* result);

// Index of the parameter in the table of lower-case words, compared by the host's own
// lower-casing; kSelectorNotFound when no entry matches.
uint32_t FindSelector(const HostText* parameter, std::span<const char* const> table);

// Starts a script through the host's callback; returns the callback's result.
int16_t StartScript(const ByteString& fileName, const ByteString& scriptName, uint8_t control,
                    const ByteString& parameter);

// Host text to bytes in the ANSI code page. When the host cannot deliver the units its failure
// passes on: read as an empty text, a parameter would set an empty SSID or remove watches.
ByteString TextToString(const HostText* text);
uint32_t ParameterCount(const HostDataVect* params);
ByteString ParameterAt(const HostDataVect* params, uint32_t index);
ParameterList ParametersToStrings(const HostDataVect* params);
// FindSelector on parameter `index`.
uint32_t SelectorAt(const HostDataVect* params, uint32_t index, std::span<const char* const> table);

int16_t EvaluateGetToData(const HostExprEnv* env, const ByteString& name, HostData* value);
ByteString EvaluateGet(const HostExprEnv* env, const ByteString& name);

// Units of a UTF-16 text in the ANSI code page, up to the first NUL.
ByteString UnitsToAnsi(const std::u16string& units);

}  // namespace corvalink

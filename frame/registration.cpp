/*
 * Registers the plug-in's nine external functions with the host, each named and prototyped from a
 * string resource and optionally followed by a help comment. RegisterFunctions walks the table in
 * order and stops at the first refusal or exception. It then unregisters the functions already
 * registered, in reverse order, so registration is all or nothing. A help text is attached only
 * when the host version is at least 55 and the inline-documentation flag is set.
 * UnregisterFunctions asks the host to remove every table entry and ignores failures.
 */
#include "frame/registration.h"

#include <array>

#include "frame/entry.h"
#include "frame/host_objects.h"
#include "frame/version.h"
#include "functions/handlers.h"

namespace corvalink {
namespace {

// Starts at 1, so help is attached unless ClearInlineDocumentation runs before registration.
uint8_t inlineDocumentation = 1;

struct FunctionSpec {
    int16_t id;  // the prototype is string resource 100 + id
    int16_t minArgs;
    int16_t maxArgs;  // -1: no limit
    ExternalFunctionHandler handler;
    const char* help;  // comment shown after the prototype from host version 55 on
};

// Buffer size in UTF-16 units for a loaded prototype; LoadStringW truncates a longer resource to
// fit this buffer.
constexpr int32_t kPrototypeUnits = 1024;

// Each help text begins on a new line and opens a comment block, so it follows the prototype on
// lines of its own.
#define HELP_OPEN "\n/*\n"
#define HELP_CLOSE "*/"

constexpr const char kHelpVersion[] = HELP_OPEN
    "Get version of Plug-In in format based on versionFormat parameter\n"
    "\n"
    "versionFormat - possibleValues: \"long\", \"short\", \"platform\" or \"autoupdate\"\n"
    "\n"
    "Result is string containing version of Plug-In\n" HELP_CLOSE;

constexpr const char kHelpGet[] = HELP_OPEN
    "Get values from plugin\n"
    "\n"
    "what - possible values:\"lastError\", \"lastErrorMessage\", \"connectedDevices\", \"availableBoards\", "
    "\"firmwareVersion\", \"lanType\", \"ethernet\", \"wifi\", \"boardInfo\", \"lcdSetting\", \"lcdEnabled\", "
    "\"stepperSetting\", \"stepperEnabled\", \"pinSetting\"\n"
    "connectionID - possible values are usb port or url\n"
    "more - additional specifier to concretize the request\n"
    "index - additional specifier to get data for specific part\n"
    "\n"
    "Result is requested value or error code\n" HELP_CLOSE;

constexpr const char kHelpSet[] = HELP_OPEN
    "Set values in Zentiol or plugin\n"
    "\n"
    "what - possible values: \"cursorOn\", \"cursorBlink\", \"lanType\", \"ethernetIP\", \"ethernetSubnetMask\", "
    "\"wifiSetting\", \"wifiSSID\", \"wifiPassword\", \"ethernetMAC\", \"lcdSetting\", \"lcdEnabled\", "
    "\"stepperSetting\", \"stepperEnabled\", \"stepperVelocity\", \"stepperMaxVelocity\", \"stepperAcceleration\", "
    "\"stepperEngaged\", \"stepperMode\", \"pinSetting\"\n"
    "value - the new value\n"
    "connectionID - possible values are usb port or url\n"
    "index - index of changed value\n"
    "\n"
    "Result is value or \"?\"\n" HELP_CLOSE;

constexpr const char kHelpRead[] = HELP_OPEN
    "Read values from Zentilo \n"
    "\n"
    "connectionID - possible values are usb port or url\n"
    "valueID - possible values:  \"inputState\", \"sensorRawValue\", \"temperature\", \"voltage\", \"eeprom\"\n"
    "index - number of port on device\n"
    "\n"
    "Result is requested data or error code\n"
    "param1 ... paramN - additional specifiers\n"
    "\n"
    "Result is requested data or error code\n" HELP_CLOSE;

constexpr const char kHelpWrite[] = HELP_OPEN
    "Write value to Zentilo\n"
    "\n"
    "connectionID - possible values are usb port or url\n"
    "valueID - possible values: \"outputState\", \"analogWrite\", \"motorPosition\", \"displayString\", "
    "\"eeprom\", \"tone\"\n"
    "param1 ... paramN - additional specifiers\n"
    "\n"
    "Result is 0 or error code\n" HELP_CLOSE;

constexpr const char kHelpConnect[] = HELP_OPEN
    "Connect to Zentilo \n"
    "\n"
    "connectionID - possible values are usb port or url\n"
    "\n"
    "Result is 0 or \"?\" in case of an error\n" HELP_CLOSE;

constexpr const char kHelpDisconnect[] = HELP_OPEN
    "Disconnect from Zentilo\n"
    "\n"
    "connectionID - possible values are usb port or url\n"
    "\n"
    "Result is 0 for success or an error code\n" HELP_CLOSE;

constexpr const char kHelpSetScriptEvent[] = HELP_OPEN
    "Set FM script to be performed for Zentilo action\n"
    "\n"
    "connectionID - possible values are usb port or url\n"
    "event - possible values: \"onInputChange\", \"onSensorChange\"\n"
    "scriptName - name of FileMaker script to be performed\n"
    "index - number of port on Zentilo\n"
    "changeAmount - amount of value which has to change for the event to be triggered, possible value is number\n"
    "threshold - minimal value which has to be reached for the event to be triggered, possible value is number\n"
    "\n"
    "Result is 0 or error code\n" HELP_CLOSE;

constexpr const char kHelpReboot[] = HELP_OPEN
    "Reboots the Zentilo \n"
    "\n"
    "connectionID - possible values are usb port or url\n" HELP_CLOSE;

#undef HELP_OPEN
#undef HELP_CLOSE

// In registration order; id 2 is not assigned.
constexpr std::array<FunctionSpec, 9> kFunctions{{
    {1, 0, 1, HandleVersion, kHelpVersion},
    {3, 1, 4, HandleGet, kHelpGet},
    {4, 2, 4, HandleSet, kHelpSet},
    {5, 0, -1, HandleRead, kHelpRead},
    {6, 0, -1, HandleWrite, kHelpWrite},
    {7, 1, 1, HandleConnect, kHelpConnect},
    {8, 1, 1, HandleDisconnect, kHelpDisconnect},
    {9, 3, 6, HandleSetScriptEvent, kHelpSetScriptEvent},
    {10, 1, 1, HandleReboot, kHelpReboot},
}};

// Fills the text with string resource id; with cut set, drops everything from the first "(".
void LoadResourceText(uint32_t id, Text& text, bool cut) {
    // The zeroed buffer means that, if the load writes nothing, AssignUnicode stops at the first
    // unit and the text is empty.
    std::array<char16_t, kPrototypeUnits> units{};
    LoadResourceString(units.data(), kPrototypeUnits, id);
    text.AssignUnicode(units.data());
    if (!cut) return;
    Text paren;
    paren.Assign("(");
    // For example, "Fn ( a ; b )" has its "(" at 3 and a size of 12, so 9 units are deleted and
    // the name is "Fn ", keeping the space.
    const uint32_t at = CallHost([&](HostXcpt* x) { return FM_Text_Find(text.get(), paren.get(), 0, x); });
    const uint32_t size = CallHost([&](HostXcpt* x) { return FM_Text_GetSize(text.get(), x); });
    // 0xFFFFFFFF means no "(" was found, and the whole resource text then stays as the name.
    if (at == 0xFFFFFFFFu || at > size) return;
    CallHost([&](HostXcpt* x) { FM_Text_DeleteText(text.get(), at, size - at, x); });
}

}  // namespace

int16_t RegisterFunction(int16_t id, int16_t minArgs, int16_t maxArgs, uint32_t flags,
                         ExternalFunctionHandler handler, const char* help) {
    // For example, id 3 reads resource 103 twice: once cut down to the name, once in full as the
    // prototype.
    const uint32_t resource = 100 + static_cast<uint32_t>(id);
    QuadChar pluginId(kPluginId);
    Text name;
    LoadResourceText(resource, name, true);
    Text prototype;
    if (help == nullptr) {
        LoadResourceText(resource, prototype, false);
    } else {
        // Starting from an empty host text, the loaded prototype and then the comment are appended
        // in that order.
        prototype.Assign("");
        Text loaded;
        LoadResourceText(resource, loaded, false);
        prototype.Append(loaded.get());
        // The host-version check happens in the caller, which passes a null help for older hosts;
        // here only the flag decides.
        if (IsInlineDocumentation()) {
            Text comment;
            comment.Assign(help);
            prototype.Append(comment.get());
        }
    }
    return CallHost([&](HostXcpt* x) {
        return FM_ExprEnv_RegisterExternalFunction(pluginId.get(), id, name.get(), prototype.get(), minArgs, maxArgs,
                                                   flags, handler, x);
    });
}

int16_t UnregisterFunction(int16_t id) {
    QuadChar pluginId(kPluginId);
    return CallHost([&](HostXcpt* x) { return FM_ExprEnv_UnRegisterExternalFunction(pluginId.get(), id, x); });
}

bool RegisterFunctions() {
    const HostCallRecord* record = HostCall();
    // Before the first message, or for hosts below version 55, the functions get bare prototypes.
    const bool withHelp = record != nullptr && record->hostVersion >= kHelpHostVersion;
    size_t registered = 0;
    for (const FunctionSpec& f : kFunctions) {
        int16_t error = 0;
        try {
            error = RegisterFunction(f.id, f.minArgs, f.maxArgs, kFunctionFlags, f.handler,
                                     withHelp ? f.help : nullptr);
        } catch (...) {
            // An exception counts as a nonzero code, so it stops the loop just as a refusal does.
            error = -1;  // a host exception counts as a refusal
        }
        // The first failure ends registration; the functions after it in the table are not tried.
        if (error != 0) break;
        ++registered;
    }
    if (registered == kFunctions.size()) return true;
    // registered counts the successes, so exactly the entries before the failing one are undone,
    // last first. For example, a refusal at Set (index 2) unregisters Get, then Version.
    while (registered > 0) {
        --registered;
        try {
            // The return code and any exception from unregistering are ignored, so the rollback
            // always finishes.
            UnregisterFunction(kFunctions[registered].id);
        } catch (...) {
        }
    }
    return false;
}

void UnregisterFunctions() {
    QuadChar pluginId(kPluginId);
    // Reverse registration order; entries that were never registered are also asked for, and every
    // refusal or exception is ignored.
    for (auto f = kFunctions.rbegin(); f != kFunctions.rend(); ++f) {
        try {
            CallHost([&](HostXcpt* x) { return FM_ExprEnv_UnRegisterExternalFunction(pluginId.get(), f->id, x); });
        } catch (...) {
        }
    }
}

// The flag is read only while registering, so changing it later affects only later registrations.
bool IsInlineDocumentation() { return inlineDocumentation != 0; }
void SetInlineDocumentation() { inlineDocumentation = 1; }
void ClearInlineDocumentation() { inlineDocumentation = 0; }

}  // namespace corvalink

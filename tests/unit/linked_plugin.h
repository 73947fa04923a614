// The plug-in's entry point called as the host calls it, with the plug-in's code linked into the
// test and the stand-in host library beneath it. One record is kept across messages.
#pragma once

#include <windows.h>

#include <cstdint>

#include "frame/entry.h"
#include "testing/standin/standin_control.h"

struct LinkedPlugin {
    LinkedPlugin() {
        record.moduleInstance = GetModuleHandleW(nullptr);
        record.startScriptCallback = Standin_StartScript;
    }
    // Sends one message; the other fields keep what earlier messages left.
    void Send(uint8_t code, uint8_t arg) {
        record.messageCode = code;
        record.messageArg = arg;
        FMExternCallProc(&record);
    }
    // The Init message's result.
    int64_t Init(int16_t version, uint8_t appType) {
        record.hostVersion = version;
        record.messageResult = 0x5A5A5A5A5A5A5A5A;  // so a result left unwritten shows
        Send(corvalink::kHostMsgInit, appType);
        return record.messageResult;
    }

    HostCallRecord record{};
};

// The version 6 common controls for our own windows.
//
// A DLL in someone else's process gets them only through an activation context of its own: this
// one is made from the manifest in our resources and is active while the object lives. The
// library is loaded and its tab and link classes registered inside it, so the dialogs created
// meanwhile find the version 6 classes (SysLink, and statics that draw alpha).
#pragma once

#include <windows.h>

#include <cstdint>

namespace corvalink::about {

class CommonControlsScope {
public:
    CommonControlsScope(HMODULE module, uint16_t manifestId);
    ~CommonControlsScope();
    CommonControlsScope(const CommonControlsScope&) = delete;
    CommonControlsScope& operator=(const CommonControlsScope&) = delete;

private:
    HANDLE context_ = INVALID_HANDLE_VALUE;
    ULONG_PTR cookie_ = 0;
    bool activated_ = false;
    HMODULE library_ = nullptr;
};

}  // namespace corvalink::about

// One opening of the About window through the real plug-in: a thread of its own plays the host's
// thread, sends the preferences message and stays in the window's modal loop until it closes.
#pragma once

#include <windows.h>

#include "testing/testhost/plugin_host.h"

class AboutOpening {
public:
    // Sends the preferences message and waits (bounded) for the window to appear.
    explicit AboutOpening(testhost::PluginHost& host);
    // Closes the window if it is still open; ends the process when it will not close.
    ~AboutOpening();
    AboutOpening(const AboutOpening&) = delete;
    AboutOpening& operator=(const AboutOpening&) = delete;

    bool opened() const { return dialog != nullptr; }
    // Whether the preferences message has returned (the window has closed), waiting up to `ms`.
    bool Returned(DWORD ms = 0) const;
    // Sends a second preferences message from inside the window's modal loop, as a host might;
    // false when it did not return within the bound.
    bool NestedPreferences();
    // Returns once the host thread has handled every message posted to its windows before, or
    // the window has closed.
    bool Settle() const;
    HWND Control(int id) const { return GetDlgItem(page, id); }
    DWORD threadId() const { return threadId_; }

    HWND dialog = nullptr;
    HWND tabs = nullptr;
    HWND page = nullptr;
    HWND link = nullptr;

private:
    static DWORD WINAPI HostThread(void* param);
    static LRESULT CALLBACK MessageWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    testhost::PluginHost& host_;
    HANDLE thread_ = nullptr;
    HANDLE ready_ = nullptr;
    HANDLE returned_ = nullptr;
    DWORD threadId_ = 0;
    HWND messageWindow_ = nullptr;
    HANDLE settled_ = nullptr;
};

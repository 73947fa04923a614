// Our small layer over plain Win32 dialogs: a dialog from a template in our own module whose
// messages go to a C++ object. No exception leaves a dialog procedure.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace corvalink::about {

// UTF-8 to UTF-16; invalid bytes become U+FFFD.
std::wstring Widen(std::string_view utf8);

class DialogWindow {
public:
    DialogWindow(HMODULE module, uint16_t templateId) : module_(module), templateId_(templateId) {}
    virtual ~DialogWindow() = default;
    DialogWindow(const DialogWindow&) = delete;
    DialogWindow& operator=(const DialogWindow&) = delete;

    HWND hwnd() const { return hwnd_; }
    HMODULE module() const { return module_; }

    // Runs the dialog modally under `owner` (may be null) until EndDialog; returns its code,
    // or -1 when the dialog could not be created.
    INT_PTR RunModal(HWND owner);
    // Creates the dialog as a child of `parent`; it stays hidden unless its template says not.
    bool CreateChild(HWND parent);

protected:
    // Answers as a dialog procedure does: TRUE when the message was handled.
    virtual INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    HWND Item(int id) const { return GetDlgItem(hwnd_, id); }

private:
    static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HMODULE module_;
    uint16_t templateId_;
    HWND hwnd_ = nullptr;
};

}  // namespace corvalink::about

/*
 * Converts UTF-8 to UTF-16 and routes each dialog's messages to its C++ object. RunModal and
 * CreateChild pass the object's address as the creation parameter. Procedure stores that address
 * in the window's DWLP_USER slot at WM_INITDIALOG, then forwards each later message to OnMessage
 * until WM_NCDESTROY clears the slot and the object's handle.
 */
#include "frame/about/dialog_window.h"

namespace corvalink::about {

std::wstring Widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    // The first call asks only for the length in UTF-16 units; the second fills a string of
    // exactly that size.
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring out(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), units);
    return out;
}

INT_PTR DialogWindow::RunModal(HWND owner) {
    return DialogBoxParamW(module_, MAKEINTRESOURCEW(templateId_), owner, Procedure, reinterpret_cast<LPARAM>(this));
}

bool DialogWindow::CreateChild(HWND parent) {
    return CreateDialogParamW(module_, MAKEINTRESOURCEW(templateId_), parent, Procedure,
                              reinterpret_cast<LPARAM>(this)) != nullptr;
}

INT_PTR CALLBACK DialogWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages before WM_INITDIALOG (the font, creation) get the default handling.
    auto* self = reinterpret_cast<DialogWindow*>(GetWindowLongPtrW(window, DWLP_USER));
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<DialogWindow*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->hwnd_ = window;
    }
    if (self == nullptr) return FALSE;
    INT_PTR handled = FALSE;
    try {
        handled = self->OnMessage(message, wParam, lParam);
    } catch (...) {
        // Unwinding through the system's frames is not allowed; the default handling follows.
    }
    // This runs after OnMessage, so the object still has its handle during WM_NCDESTROY, and any
    // later message finds no object.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, DWLP_USER, 0);
        self->hwnd_ = nullptr;
    }
    return handled;
}

}  // namespace corvalink::about

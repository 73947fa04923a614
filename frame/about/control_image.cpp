#include "frame/about/control_image.h"

namespace corvalink::about {
namespace {

// A static control sizes its window to the picture, border included, which then covers the
// picture's edges: size it so the border goes around the picture.
void FitClientTo(HWND control, HBITMAP bitmap) {
    BITMAP info{};
    if (GetObjectW(bitmap, sizeof info, &info) == 0) return;
    RECT frame{0, 0, info.bmWidth, info.bmHeight};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(control, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(control, GWL_EXSTYLE)));
    SetWindowPos(control, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

void ControlImage::Show(HWND control, HBITMAP bitmap) {
    Release();
    if (bitmap == nullptr) return;
    control_ = control;
    bitmap_ = bitmap;
    if (control == nullptr) return;
    SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
    FitClientTo(control, bitmap);
}

int ControlImage::Release() {
    int deleted = 0;
    HANDLE held = nullptr;
    if (control_ != nullptr && IsWindow(control_) != FALSE)
        held = reinterpret_cast<HANDLE>(SendMessageW(control_, STM_SETIMAGE, IMAGE_BITMAP, 0));
    if (held != nullptr && held != bitmap_ && DeleteObject(held) != FALSE) ++deleted;
    if (bitmap_ != nullptr && DeleteObject(bitmap_) != FALSE) ++deleted;
    control_ = nullptr;
    bitmap_ = nullptr;
    return deleted;
}

}  // namespace corvalink::about

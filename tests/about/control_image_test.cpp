// Freeing a static control's picture, whether the control keeps our bitmap or a copy of it.
#include <gtest/gtest.h>
#include <windows.h>

#include "frame/about/control_image.h"

using corvalink::about::ControlImage;

namespace {

// Keeps a copy of each bitmap it is given and hands the copy back at the next STM_SETIMAGE, as
// a version 6 static control does with bitmaps that have alpha.
LRESULT CALLBACK CopyingStatic(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // On STM_SETIMAGE the window keeps a DIB-section copy in GWLP_USERDATA and returns the handle
    // it held before. It never keeps the caller's bitmap, so the caller's bitmap and every copy
    // each need freeing by someone else.
    if (message == STM_SETIMAGE) {
        const LONG_PTR previous = GetWindowLongPtrW(window, GWLP_USERDATA);
        HANDLE copy = lParam != 0 ? CopyImage(reinterpret_cast<HANDLE>(lParam), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)
                                  : nullptr;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(copy));
        return previous;
    }
    if (message == STM_GETIMAGE) return GetWindowLongPtrW(window, GWLP_USERDATA);
    return DefWindowProcW(window, message, wParam, lParam);
}

// Builds a 4 by 4, 32-bit DIB with a negative height, so rows run from the top. Even pixels get a
// value with a nonzero top byte and odd pixels get zero, so the bitmap carries alpha.
HBITMAP AlphaBitmap() {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 4;
    info.bmiHeader.biHeight = -4;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* pixels = static_cast<uint32_t*>(bits);
    for (int i = 0; i < 16; ++i) pixels[i] = i % 2 == 0 ? 0x80400040u : 0u;
    return bitmap;
}

TEST(ControlImage, FreesOurBitmapAndTheControlsCopyEachOnce) {
    WNDCLASSW type{};
    type.lpfnWndProc = CopyingStatic;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"CopyingStatic";
    // The result is not checked, so a failed repeat registration of the class in the same process
    // does not stop the test.
    RegisterClassW(&type);

    const struct {
        const char* name;
        const wchar_t* control;
        bool copies;
        bool destroyFirst;
    } cases[] = {
        {"a static control", L"STATIC", false, false},
        {"a control that copies", L"CopyingStatic", true, false},
        {"a control already gone", L"STATIC", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HWND control = CreateWindowExW(0, c.control, L"", WS_POPUP | SS_BITMAP, 0, 0, 10, 10, nullptr, nullptr,
                                       GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(control, nullptr);
        // A fresh bitmap for each case, since a passing case leaves the previous one deleted.
        HBITMAP ours = AlphaBitmap();
        ControlImage image;
        image.Show(control, ours);
        // Whatever the control now holds, which may be our bitmap or its own copy; this is what
        // Release must free too.
        auto held = reinterpret_cast<HBITMAP>(SendMessageW(control, STM_GETIMAGE, IMAGE_BITMAP, 0));
        ASSERT_NE(held, nullptr);
        if (c.copies) {
            EXPECT_NE(held, ours);
        }
        if (c.destroyFirst) DestroyWindow(control);

        // Release reports how many bitmaps it deleted. With a copying control still alive, held
        // differs from ours, so the expected count is 2. When the window was destroyed first, or
        // the control kept ours, it is 1.
        EXPECT_EQ(image.Release(), held != ours && !c.destroyFirst ? 2 : 1);
        // GetObjectType returns 0 once a handle is no longer a GDI object, so this checks that
        // both bitmaps are really gone.
        EXPECT_EQ(GetObjectType(ours), 0u);
        EXPECT_EQ(GetObjectType(held), 0u);
        // A second Release must find nothing left and delete nothing.
        EXPECT_EQ(image.Release(), 0) << "released twice";
        if (!c.destroyFirst) {
            // Besides deleting, Release must have taken the image out of a live control.
            EXPECT_EQ(SendMessageW(control, STM_GETIMAGE, IMAGE_BITMAP, 0), 0) << "the control still shows it";
            DestroyWindow(control);
        }
    }
}

TEST(ControlImage, ANullBitmapIsNotShown) {
    HWND control = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | SS_BITMAP, 0, 0, 10, 10, nullptr, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
    ControlImage image;
    // A null bitmap is never sent to the control, so the control shows nothing and Release has
    // nothing to free.
    image.Show(control, nullptr);
    EXPECT_EQ(SendMessageW(control, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
    EXPECT_EQ(image.Release(), 0);
    DestroyWindow(control);
}

}  // namespace

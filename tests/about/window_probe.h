// Looking at and driving a window of another thread of this process, with bounded waits, and
// pictures of the screen.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace probe {

// Polls `ready` every 10 ms until it holds or `milliseconds` have passed.
bool WaitUntil(const std::function<bool()>& ready, DWORD milliseconds = 5000);

// The visible top-level dialogs of a thread with this caption.
std::vector<HWND> DialogsOfThread(DWORD threadId, const std::wstring& caption);

std::wstring Text(HWND window);
// A window's rectangle in the client coordinates of another window.
RECT RectIn(HWND window, HWND reference);

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows from the top
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
// What the screen shows in a window's rectangle (frame included), once it has painted and the
// display has settled.
Picture Capture(HWND window);
// The pixel at a point of a window's client area, taken from a capture of `frame`; 0xFFFFFFFF
// for a point outside that client area.
uint32_t ClientPixel(const Picture& picture, HWND frame, HWND window, POINT point);
// Writes a picture as PNG with GDI+; false when it could not.
bool SavePng(const Picture& picture, const std::wstring& path);

}  // namespace probe

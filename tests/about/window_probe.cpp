/*
 * Lets tests find, read and photograph windows of another thread. WaitUntil is the bounded polling
 * loop used here and by callers. Capture repaints a window, uses Sync to wait until its thread has
 * handled that, then grabs the screen under the window's rectangle repeatedly until the pixels
 * stop changing. ClientPixel reads one client point from such a picture, and SavePng writes one to
 * disk.
 */
#include "tests/about/window_probe.h"

#include <objidl.h>
#include <gdiplus.h>

#include <memory>

namespace probe {

namespace {

std::wstring ClassName(HWND window) {
    wchar_t buffer[256] = {};
    // The name is cut to the buffer and the buffer starts zeroed, so the result is always
    // terminated.
    GetClassNameW(window, buffer, 256);
    return buffer;
}

// Messages sent to the window's thread before this have been handled when it returns (posted
// ones need not have been).
void Sync(HWND window) {
    DWORD_PTR ignored = 0;
    // SMTO_BLOCK with a 5000 ms bound: a hung thread delays the caller by at most that, and the
    // outcome is ignored.
    SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 5000, &ignored);
}

}  // namespace

bool WaitUntil(const std::function<bool()>& ready, DWORD milliseconds) {
    const ULONGLONG end = GetTickCount64() + milliseconds;
    // The round count bounds the loop even if the tick count stalls. For example, 5000 ms allows
    // at most 502 rounds.
    for (DWORD rounds = 0; rounds <= milliseconds / 10 + 1; ++rounds) {
        if (ready()) return true;
        if (GetTickCount64() >= end) break;
        Sleep(10);
    }
    // One last check after the deadline, so a condition met during the final sleep still counts.
    return ready();
}

std::vector<HWND> DialogsOfThread(DWORD threadId, const std::wstring& caption) {
    struct Search {
        const std::wstring* caption;
        std::vector<HWND> found;
    } search{&caption, {}};
    EnumThreadWindows(
        threadId,
        [](HWND window, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            // Only visible windows of the standard dialog class whose caption matches exactly are
            // kept.
            if (IsWindowVisible(window) && ClassName(window) == L"#32770" && Text(window) == *s->caption)
                s->found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring Text(HWND window) {
    wchar_t buffer[512] = {};
    GetWindowTextW(window, buffer, 512);
    return buffer;
}

RECT RectIn(HWND window, HWND reference) {
    RECT r{};
    GetWindowRect(window, &r);
    // The two corners are mapped as two points, from screen coordinates into the reference's
    // client coordinates.
    MapWindowPoints(nullptr, reference, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

namespace {

Picture CaptureOnce(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    Picture picture;
    picture.width = r.right - r.left;
    picture.height = r.bottom - r.top;
    // A window with no area yields an empty picture (0 by 0, no pixels).
    if (picture.width <= 0 || picture.height <= 0) return {};

    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = picture.width;
    // A negative height makes the DIB top-down, matching the row order of Picture.
    info.bmiHeader.biHeight = -picture.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, dib);
    // Copies from the screen, not the window, so it shows whatever is on top at that spot.
    BitBlt(memory, 0, 0, picture.width, picture.height, screen, r.left, r.top, SRCCOPY);
    // The blit must be finished before its bits are read.
    GdiFlush();
    const auto* p = static_cast<const uint32_t*>(bits);
    picture.pixels.assign(p, p + static_cast<size_t>(picture.width) * picture.height);
    // The top byte is cleared so pixels are 0x00RRGGBB and compare equal whatever the blit left
    // there.
    for (auto& px : picture.pixels) px &= 0xFFFFFF;
    SelectObject(memory, old);
    DeleteObject(dib);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return picture;
}

}  // namespace

Picture Capture(HWND window) {
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Sync(window);
    // What the display shows settles a little after painting, and the window's surface reaches
    // the display only now and then: take it once it has stayed the same for a while.
    Picture last = CaptureOnce(window);
    ULONGLONG since = GetTickCount64();
    WaitUntil(
        [&] {
            Picture now = CaptureOnce(window);
            if (now.pixels != last.pixels) {
                last = std::move(now);
                since = GetTickCount64();
                return false;
            }
            // Done once the picture has stayed the same for 250 ms. After 3000 ms the latest
            // picture is returned even if it never settled.
            return GetTickCount64() - since >= 250;
        },
        3000);
    return last;
}

uint32_t ClientPixel(const Picture& picture, HWND frame, HWND window, POINT point) {
    RECT client{};
    GetClientRect(window, &client);
    // PtInRect leaves out the right and bottom edges, so a point on them counts as outside.
    if (PtInRect(&client, point) == FALSE) return 0xFFFFFFFF;
    RECT f{};
    GetWindowRect(frame, &f);
    ClientToScreen(window, &point);
    // The picture covers the frame's window rectangle, so the screen point is taken relative to
    // the frame's top-left corner.
    const int x = point.x - f.left;
    const int y = point.y - f.top;
    if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) return 0xFFFFFFFF;
    return picture.At(x, y);
}

bool SavePng(const Picture& picture, const std::wstring& path) {
    namespace gp = Gdiplus::DllExports;
    if (picture.pixels.empty()) return false;
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return false;
    bool saved = false;
    // Works on a copy with alpha forced to 0xFF, so the ARGB bitmap is opaque and the caller's
    // pixels are not changed.
    std::vector<uint32_t> opaque(picture.pixels);
    for (auto& px : opaque) px |= 0xFF000000;
    Gdiplus::GpBitmap* bitmap = nullptr;
    if (gp::GdipCreateBitmapFromScan0(picture.width, picture.height, picture.width * 4, PixelFormat32bppARGB,
                                      reinterpret_cast<BYTE*>(opaque.data()), &bitmap) == Gdiplus::Ok) {
        UINT count = 0;
        UINT bytes = 0;
        // The first call only sizes the buffer, which holds the codec array together with its
        // strings.
        gp::GdipGetImageEncodersSize(&count, &bytes);
        std::vector<BYTE> buffer(bytes);
        auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
        if (bytes > 0 && gp::GdipGetImageEncoders(count, bytes, codecs) == Gdiplus::Ok) {
            for (UINT i = 0; i < count; ++i) {
                // Saves with the first encoder whose MIME type is image/png; if there is none,
                // saved stays false.
                if (std::wstring(codecs[i].MimeType) != L"image/png") continue;
                saved = gp::GdipSaveImageToFile(bitmap, path.c_str(), &codecs[i].Clsid, nullptr) == Gdiplus::Ok;
                break;
            }
        }
        gp::GdipDisposeImage(bitmap);
    }
    // Each successful startup is matched by a shutdown, after the bitmap has been disposed.
    Gdiplus::GdiplusShutdown(token);
    return saved;
}

}  // namespace probe

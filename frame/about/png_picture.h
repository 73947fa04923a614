// PNG pictures from our own resources, decoded by GDI+ into bitmaps that keep their alpha.
#pragma once

#include <windows.h>

#include <cstdint>

namespace corvalink::about {

// GDI+ for one opening of the window: started here and shut down again, on the thread that
// shows the window. Never tied to loading or unloading the library, whose loader lock forbids it.
class GdiplusSession {
public:
    GdiplusSession();
    ~GdiplusSession();
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;

private:
    ULONG_PTR token_ = 0;
};

// Decodes the resource `id` of type "PNG" in `module` into a 32-bit top-down DIB section with
// premultiplied alpha, as static controls and AlphaBlend expect. Null when the resource is
// missing or empty, or GDI+ cannot decode it; the caller owns the bitmap.
HBITMAP LoadPngResource(HMODULE module, uint16_t id);

}  // namespace corvalink::about

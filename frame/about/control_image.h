// A bitmap shown in a static control, freed with whatever copy the control made of it.
//
// A version 6 static control copies a bitmap with alpha and hands the copy back, not ours, when
// its image is replaced; an older one keeps ours. Release takes the image out of the control and
// deletes what it held and our bitmap, each once, whichever way the control worked.
#pragma once

#include <windows.h>

namespace corvalink::about {

class ControlImage {
public:
    ControlImage() = default;
    ~ControlImage() { Release(); }
    ControlImage(const ControlImage&) = delete;
    ControlImage& operator=(const ControlImage&) = delete;

    // Shows `bitmap` in `control`, whose client area takes the picture's size, and owns the bitmap
    // from now on; a null bitmap is not shown.
    void Show(HWND control, HBITMAP bitmap);
    // Empties the control while it still exists; returns how many GDI objects were deleted.
    int Release();

private:
    HWND control_ = nullptr;
    HBITMAP bitmap_ = nullptr;
};

}  // namespace corvalink::about

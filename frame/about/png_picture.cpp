/*
 * Loads a PNG resource into a GDI bitmap through GDI+'s flat API. The resource bytes are copied
 * into global memory, wrapped in an IStream, decoded into a GDI+ bitmap, and their pixels copied
 * row by row into a 32-bit top-down DIB section in premultiplied ARGB. Each intermediate object is
 * held by a unique_ptr with a matching deleter, so every early return frees what was made so far.
 * GDI+ must be started, as GdiplusSession does, before LoadPngResource is called.
 */
#include "frame/about/png_picture.h"

#include <objidl.h>
#include <gdiplus.h>

#include <cstring>
#include <memory>

namespace corvalink::about {
namespace {

namespace gp = Gdiplus::DllExports;

// Larger pictures than this are not ours: refuse rather than allocate.
constexpr UINT kMaxSide = 4096;

struct GlobalFreer {
    void operator()(void* memory) const { GlobalFree(memory); }
};
struct StreamReleaser {
    void operator()(IStream* stream) const { stream->Release(); }
};
struct ImageDisposer {
    void operator()(Gdiplus::GpBitmap* bitmap) const { gp::GdipDisposeImage(bitmap); }
};

// The resource's bytes in movable global memory, which a stream over them may need.
std::unique_ptr<void, GlobalFreer> CopyResource(HMODULE module, uint16_t id) {
    HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(id), L"PNG");
    if (info == nullptr) return nullptr;
    const DWORD size = SizeofResource(module, info);
    if (size == 0) return nullptr;
    HGLOBAL loaded = LoadResource(module, info);
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr) return nullptr;
    std::unique_ptr<void, GlobalFreer> memory(GlobalAlloc(GMEM_MOVEABLE, size));
    if (!memory) return nullptr;
    void* target = GlobalLock(memory.get());
    // Returning null here lets the unique_ptr free the block.
    if (target == nullptr) return nullptr;
    std::memcpy(target, bytes, size);
    GlobalUnlock(memory.get());
    return memory;
}

HBITMAP ToPremultipliedDib(Gdiplus::GpBitmap* bitmap) {
    UINT width = 0;
    UINT height = 0;
    gp::GdipGetImageWidth(bitmap, &width);
    gp::GdipGetImageHeight(bitmap, &height);
    // A zero side would give an empty DIB, and the cap bounds the DIB at 4096 × 4096 × 4 bytes,
    // which is 64 MiB.
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return nullptr;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top-down, like GDI+'s rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dib == nullptr || bits == nullptr) {
        if (dib != nullptr) DeleteObject(dib);
        return nullptr;
    }

    Gdiplus::GpRect all(0, 0, static_cast<INT>(width), static_cast<INT>(height));
    Gdiplus::BitmapData data{};
    // Requesting PixelFormat32bppPARGB makes GDI+ convert and premultiply the pixels while
    // locking, whatever format the PNG itself uses.
    if (gp::GdipBitmapLockBits(bitmap, &all, Gdiplus::ImageLockModeRead, PixelFormat32bppPARGB, &data) != Gdiplus::Ok) {
        DeleteObject(dib);
        return nullptr;
    }
    // Rows are copied one at a time because GDI+'s Stride may differ from the DIB's packed rows of
    // width × 4 bytes; a width of 3 gives 12 bytes per DIB row.
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    for (UINT y = 0; y < height; ++y) {
        const auto* from = static_cast<const uint8_t*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride;
        std::memcpy(static_cast<uint8_t*>(bits) + y * rowBytes, from, rowBytes);
    }
    gp::GdipBitmapUnlockBits(bitmap, &data);
    // Flushes batched GDI calls so the section is consistent before it is used.
    GdiFlush();
    return dib;
}

}  // namespace

GdiplusSession::GdiplusSession() {
    Gdiplus::GdiplusStartupInput input;
    // A zero token marks failure, so the destructor shuts down only a session that started.
    if (Gdiplus::GdiplusStartup(&token_, &input, nullptr) != Gdiplus::Ok) token_ = 0;
}

GdiplusSession::~GdiplusSession() {
    if (token_ != 0) Gdiplus::GdiplusShutdown(token_);
}

HBITMAP LoadPngResource(HMODULE module, uint16_t id) {
    auto memory = CopyResource(module, id);
    if (!memory) return nullptr;
    IStream* raw = nullptr;
    // The stream leaves the memory to us: it is freed after the stream is released.
    if (FAILED(CreateStreamOnHGlobal(memory.get(), FALSE, &raw)) || raw == nullptr) return nullptr;
    std::unique_ptr<IStream, StreamReleaser> stream(raw);
    Gdiplus::GpBitmap* decoded = nullptr;
    if (gp::GdipCreateBitmapFromStream(stream.get(), &decoded) != Gdiplus::Ok || decoded == nullptr) return nullptr;
    std::unique_ptr<Gdiplus::GpBitmap, ImageDisposer> bitmap(decoded);
    // Only the DIB is returned; the GDI+ bitmap, the stream and the global memory are then freed,
    // in that order.
    return ToPremultipliedDib(bitmap.get());
}

}  // namespace corvalink::about

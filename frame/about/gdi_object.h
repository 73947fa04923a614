// Ownership of GDI objects: each is deleted exactly once.
#pragma once

#include <windows.h>

namespace corvalink::about {

// Holds one GDI handle and deletes it with DeleteObject when reset or destroyed. Moving hands the
// handle over and leaves the source empty; copying is not allowed.
template <class Handle>
class GdiObject {
public:
    GdiObject() = default;
    ~GdiObject() { reset(); }
    GdiObject(GdiObject&& other) noexcept : handle_(other.release()) {}
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

    Handle get() const { return handle_; }
    // Gives up ownership without deleting; the caller must then free the handle.
    Handle release() {
        Handle handle = handle_;
        handle_ = nullptr;
        return handle;
    }
    void reset(Handle handle = nullptr) {
        if (handle_ != nullptr) DeleteObject(handle_);
        handle_ = handle;
    }

private:
    Handle handle_ = nullptr;
};

}  // namespace corvalink::about

#include "frame/about/common_controls.h"

#include <commctrl.h>

#include <initializer_list>

namespace corvalink::about {

CommonControlsScope::CommonControlsScope(HMODULE module, uint16_t manifestId) {
    ACTCTXW request{};
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.hModule = module;
    request.lpResourceName = MAKEINTRESOURCEW(manifestId);
    context_ = CreateActCtxW(&request);
    if (context_ != INVALID_HANDLE_VALUE) activated_ = ActivateActCtx(context_, &cookie_) != FALSE;

    // Loaded by name inside the context, this is the version 6 library whatever the process
    // loaded before; its registration goes with the context.
    library_ = LoadLibraryW(L"comctl32.dll");
    if (library_ == nullptr) return;
    using InitFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    auto init =
        reinterpret_cast<InitFunction>(reinterpret_cast<void*>(GetProcAddress(library_, "InitCommonControlsEx")));
    if (init == nullptr) return;
    // One at a time: a library without the link class must still register the tab class.
    for (DWORD set : {DWORD{ICC_TAB_CLASSES}, DWORD{ICC_LINK_CLASS}}) {
        INITCOMMONCONTROLSEX classes{sizeof classes, set};
        init(&classes);
    }
}

CommonControlsScope::~CommonControlsScope() {
    if (library_ != nullptr) FreeLibrary(library_);
    if (activated_) DeactivateActCtx(0, cookie_);
    if (context_ != INVALID_HANDLE_VALUE) ReleaseActCtx(context_);
}

}  // namespace corvalink::about

#include "frame/about_launch.h"

#include <windows.h>

#include "frame/about/about_dialog.h"
#include "frame/about/common_controls.h"
#include "frame/about/png_picture.h"
#include "resources/about_ids.h"

namespace corvalink {
namespace {

// The module this code lives in: its resources hold the window, whatever the host reports.
HMODULE OwnModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&OwnModule), &module);
    return module;
}

}  // namespace

void ShowAboutWindow() {
    const HMODULE module = OwnModule();
    // Destroyed in reverse: the window and its objects, then GDI+, then the context.
    about::CommonControlsScope controls(module, IDM_ABOUT_MANIFEST);
    about::GdiplusSession gdiplus;
    about::AboutDialog dialog(module);
    dialog.RunModal(GetActiveWindow());
}

}  // namespace corvalink

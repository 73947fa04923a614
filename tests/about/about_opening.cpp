/*
 * Runs one opening of the plug-in's About window on a thread of its own. That thread creates a
 * hidden message-only window, signals ready_, then stays inside the preferences message until the
 * window closes, and signals returned_. The constructor waits for ready_, then for the dialog to
 * appear on that thread or the message to return, and then looks up the tab control, its page and
 * the link. The message-only window is how the test reaches the host thread while it sits in the
 * modal loop: Settle posts a marker behind earlier posts, and NestedPreferences sends a message
 * that calls Preferences there.
 */
#include "tests/about/about_opening.h"

#include <cstdio>

#include "resources/about_ids.h"
#include "tests/about/window_probe.h"

namespace {

constexpr wchar_t kMessageClass[] = L"AboutTestHostMessages";
// Private messages in the WM_APP range, handled only by the message-only window.
constexpr UINT kSendPreferences = WM_APP + 1;
constexpr UINT kSettle = WM_APP + 2;

}  // namespace

AboutOpening::AboutOpening(testhost::PluginHost& host) : host_(host) {
    // ready_ and returned_ are manual-reset, so they stay signalled for every later wait. settled_
    // resets itself after each wait that sees it.
    ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    returned_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    settled_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, HostThread, this, 0, &threadId_);
    if (thread_ == nullptr || WaitForSingleObject(ready_, 5000) != WAIT_OBJECT_0) return;
    // Waits up to 15 seconds, ending early if the preferences message has already returned without
    // showing anything.
    probe::WaitUntil([&] { return Returned() || !probe::DialogsOfThread(threadId_, L"Corvalink").empty(); }, 15000);
    const auto found = probe::DialogsOfThread(threadId_, L"Corvalink");
    // Exactly one matching dialog must be found. Otherwise `dialog` stays null and opened() is
    // false.
    if (found.size() != 1) return;
    dialog = found[0];
    tabs = GetDlgItem(dialog, IDC_ABOUT_TABS);
    // The page is the tab control's child dialog, whose window class is "#32770".
    page = FindWindowExW(tabs, nullptr, L"#32770", nullptr);
    link = FindWindowExW(page, nullptr, L"SysLink", nullptr);
    // Lets the host thread handle whatever was already posted to it before the test looks at the
    // window.
    Settle();
}

AboutOpening::~AboutOpening() {
    if (thread_ != nullptr) {
        // Posts WM_CLOSE only when the window is still open and was found; otherwise the wait
        // below just joins the thread.
        if (!Returned() && dialog != nullptr) PostMessageW(dialog, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(thread_, 10000) != WAIT_OBJECT_0) {
            std::fprintf(stderr, "the About window did not close; giving up\n");
            std::fflush(stderr);
            // The thread still runs with this object and its events, so the process ends rather
            // than freeing them underneath it.
            ExitProcess(3);
        }
        CloseHandle(thread_);
    }
    CloseHandle(ready_);
    CloseHandle(returned_);
    CloseHandle(settled_);
}

bool AboutOpening::Returned(DWORD ms) const { return WaitForSingleObject(returned_, ms) == WAIT_OBJECT_0; }

bool AboutOpening::Settle() const {
    // The thread's posted messages are handled in order, whichever of its windows they are for;
    // once the window has closed none are handled any more.
    ResetEvent(settled_);
    // Posting fails once the thread has destroyed the message window; the answer is then whether
    // the message has returned.
    if (PostMessageW(messageWindow_, kSettle, 0, 0) == FALSE) return Returned();
    const HANDLE either[] = {settled_, returned_};
    // True when the marker was handled or the window closed within 5 seconds.
    return WaitForMultipleObjects(2, either, FALSE, 5000) != WAIT_TIMEOUT;
}

bool AboutOpening::NestedPreferences() {
    DWORD_PTR answer = 0;
    // The host thread handles sent messages inside its modal loop, so Preferences runs nested
    // there. True only when the call completes within 5 seconds and the handler answers 1.
    return SendMessageTimeoutW(messageWindow_, kSendPreferences, 0, 0, SMTO_NORMAL, 5000, &answer) != 0 && answer == 1;
}

DWORD WINAPI AboutOpening::HostThread(void* param) {
    auto* self = static_cast<AboutOpening*>(param);
    WNDCLASSW type{};
    type.lpfnWndProc = MessageWindow;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = kMessageClass;
    RegisterClassW(&type);  // fails harmlessly when already registered
    self->messageWindow_ = CreateWindowExW(0, kMessageClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                           GetModuleHandleW(nullptr), nullptr);
    // `this` is stored before ready_ is signalled. Messages that arrive earlier, during creation,
    // take the default branch and never use the still-null pointer.
    SetWindowLongPtrW(self->messageWindow_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    SetEvent(self->ready_);
    // Blocks for as long as the plug-in keeps the About window open.
    self->host_.Preferences();
    SetEvent(self->returned_);
    // Destroying the message window makes later posts from Settle fail, which Settle treats as the
    // window being closed.
    DestroyWindow(self->messageWindow_);
    return 0;
}

LRESULT CALLBACK AboutOpening::MessageWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<AboutOpening*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
        case kSendPreferences:
            self->host_.Preferences();
            return 1;
        case kSettle:
            SetEvent(self->settled_);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}
